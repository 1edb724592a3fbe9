#include "Project/Main/schema/SchemaPaneCommon.h"

#include "Platform/Ui/ProgramImages.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Grid/GridBandedView.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QWidget>

namespace SchemaPane {

namespace {

// Without the style module (tools and tests start without it), and on a dark skin, whose text
// colour the style module's pictures do not take, the panes draw pictures of their own. They live
// as long as the application object.
TProgramImageLists& OwnImages(const QColor& textColor) {
    static QPointer<TProgramImageLists> lists;
    static QColor made;
    if (!lists || made != textColor) {
        delete lists.data();
        lists = new TProgramImageLists(QCoreApplication::instance(), textColor);
        made = textColor;
    }
    return *lists;
}

// A skin whose content text is light is a dark one.
QColor DarkSkinTextColor() {
    const QColor text = SkinColors.ContentTextColor;
    return text.isValid() && text.lightness() > 128 ? text : QColor();
}

} // namespace

TImageList* AllImages() {
    const QColor dark = DarkSkinTextColor();
    if (!dark.isValid() && ComMod && ComMod->ImLAll)
        return ComMod->ImLAll;
    return OwnImages(dark).ImLAll;
}

TImageList* KeyImages() {
    if (ComMod && ComMod->ImageLists)
        return ComMod->ImageLists->ImageList1;
    return OwnImages(DarkSkinTextColor()).ImageList1;
}

int TableImageIndex(const QString& tableTypeName) {
    const QString t = tableTypeName.toUpper();
    if (t.contains(QStringLiteral("TABLE")))
        return 86;
    if (t.contains(QStringLiteral("VIEW")))
        return 87;
    return 49;
}

QFont AppFont() {
    return FontOfValues(ApplicationSettei.Font);
}

QFont GridFont() {
    return FontOfValues(SimpleGridSettei.Font);
}

void AssignAppFontToBars(QWidget* frame) {
    const QFont f = AppFont();
    frame->setFont(f);
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        bar->setFont(f);
}

QString OpenAllCaption(bool limiter, int maxRecordCount) {
    if (!limiter)
        return QStringLiteral("すべて取得");
    return QStringLiteral("すべて取得 (リミッター:%1件)").arg(maxRecordCount);
}

QColor CellBackground(const TGridBandedTableView& view, const TGridCellInfo& info) {
    const TGridPalette& pal = view.GridPalette();
    const bool active = view.hasFocus() || view.isAncestorOf(QApplication::focusWidget());
    if (info.Selected) {
        const QColor sel = active ? pal.Selection : pal.Inactive;
        if (sel.isValid())
            return sel;
        return view.palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    }
    return pal.Content.isValid() ? pal.Content : view.palette().color(QPalette::Base);
}

void PaintCheckCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info, bool on) {
    p.fillRect(info.Rect, CellBackground(view, info));
    QStyleOptionButton opt;
    opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    opt.palette = view.palette();
    const int side = std::min(13, info.Rect.height() - 2);
    opt.rect = QRect(info.Rect.x() + (info.Rect.width() - side) / 2,
                     info.Rect.y() + (info.Rect.height() - side) / 2, side, side);
    view.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, &view);
}

void PaintTextCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info,
                   const QFont& font, Qt::Alignment alignment) {
    p.fillRect(info.Rect, CellBackground(view, info));
    const TGridPalette& pal = view.GridPalette();
    const bool active = view.hasFocus() || view.isAncestorOf(QApplication::focusWidget());
    QColor text = info.Selected ? (active ? pal.SelectionText : pal.InactiveText) : pal.StringText;
    if (!text.isValid())
        text = info.Selected
                   ? view.palette().color(QPalette::HighlightedText)
                   : (pal.ContentText.isValid() ? pal.ContentText : view.palette().color(QPalette::Text));
    p.save();
    p.setFont(font);
    p.setPen(text);
    p.drawText(info.Rect.adjusted(3, 0, -3, 0), int(alignment), info.DisplayText);
    p.restore();
}

} // namespace SchemaPane
