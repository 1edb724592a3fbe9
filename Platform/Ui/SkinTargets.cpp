/*
 * Colours an item view through its palette and, for tables and trees, its headers as well. Header
 * and grid colours are also stored as dynamic properties, because TSkinStyle reads those while
 * other styles go by the palette.
 */
#include "Platform/Ui/SkinTargets.h"

#include "Platform/Ui/SkinStyle.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace {

// Skipping an invalid colour leaves the role as it was in the palette the caller copied from the
// widget.
void setRole(QPalette& p, QPalette::ColorGroup group, QPalette::ColorRole role, const QColor& c) {
    if (c.isValid())
        p.setColor(group, role, c);
}

void colorHeader(QHeaderView* header, const TItemViewColors& c) {
    if (!header)
        return;
    QPalette p = header->palette();
    // The disabled group is left out, so a disabled header keeps its previous palette colours.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        setRole(p, group, QPalette::Button, c.Header);
        setRole(p, group, QPalette::Window, c.Header);
        setRole(p, group, QPalette::ButtonText, c.HeaderText);
    }
    header->setPalette(p);
    // Our skin styles draw header sections from these, whatever the palette says.
    if (c.Header.isValid())
        header->setProperty(SkinHeaderColorProperty, c.Header);
    if (c.HeaderText.isValid())
        header->setProperty(SkinHeaderTextColorProperty, c.HeaderText);
    header->update();
}

} // namespace

void ApplyItemViewColors(QAbstractItemView* view, const TItemViewColors& c) {
    if (!view)
        return;
    QPalette p = view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        setRole(p, group, QPalette::Base, c.Background);
        setRole(p, group, QPalette::Text, c.Text);
    }
    setRole(p, QPalette::Active, QPalette::Highlight, c.Selected);
    setRole(p, QPalette::Active, QPalette::HighlightedText, c.SelectedText);
    // Without a colour for the unfocused state the selection looks the same as with focus. If both
    // are invalid, setRole leaves the role alone.
    setRole(p, QPalette::Inactive, QPalette::Highlight, c.Inactive.isValid() ? c.Inactive : c.Selected);
    setRole(p, QPalette::Inactive, QPalette::HighlightedText,
            c.InactiveText.isValid() ? c.InactiveText : c.SelectedText);
    view->setPalette(p);
    if (auto* table = qobject_cast<QTableView*>(view)) {
        colorHeader(table->horizontalHeader(), c);
        colorHeader(table->verticalHeader(), c);
        if (c.Grid.isValid())
            table->setProperty(SkinGridColorProperty, c.Grid);
    } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
        colorHeader(tree->header(), c);
    }
    // Items and grid lines are painted on the viewport, and setting a dynamic property does not
    // repaint it.
    view->viewport()->update();
}
