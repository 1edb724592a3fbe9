/*
 * Links role names to the style members of a view, turns a skin into a grid palette and picks the
 * colour of a row or cell. The role table is the one link between names and members: lookup, name
 * list and clearing walk it, and ApplyGridStyleSheet works through Clear and Role. The colour
 * functions layer their sources, a set style part before the palette, and pass an invalid colour
 * on when no layer has a valid one.
 */
#include "Platform/Grid/GridStyles.h"

#include "Platform/Ui/ColorKit.h"
#include "Platform/Ui/Skin.h"

#include <QStringList>

namespace {

struct TRoleMember {
    const QString* Name;
    std::optional<TStyle> TGridViewStyles::*Member;
};

// A role missing here can't be found by Role, isn't listed by RoleNames and is left standing by
// Clear, so a new member of TGridViewStyles needs its row. The table order is also the order of
// RoleNames.
const TRoleMember RoleMembers[] = {
    {&GridStyleRole::Content, &TGridViewStyles::Content},
    {&GridStyleRole::ContentOdd, &TGridViewStyles::ContentOdd},
    {&GridStyleRole::ContentEven, &TGridViewStyles::ContentEven},
    {&GridStyleRole::Header, &TGridViewStyles::Header},
    {&GridStyleRole::BandHeader, &TGridViewStyles::BandHeader},
    {&GridStyleRole::Footer, &TGridViewStyles::Footer},
    {&GridStyleRole::Group, &TGridViewStyles::Group},
    {&GridStyleRole::GroupByBox, &TGridViewStyles::GroupByBox},
    {&GridStyleRole::Indicator, &TGridViewStyles::Indicator},
    {&GridStyleRole::Selection, &TGridViewStyles::Selection},
    {&GridStyleRole::Inactive, &TGridViewStyles::Inactive},
    {&GridStyleRole::IncSearch, &TGridViewStyles::IncSearch},
    {&GridStyleRole::Preview, &TGridViewStyles::Preview},
    {&GridStyleRole::CaptionRow, &TGridViewStyles::CaptionRow},
    {&GridStyleRole::CardBorder, &TGridViewStyles::CardBorder},
    {&GridStyleRole::Modified, &TGridViewStyles::Modified},
};

// Halfway between two colours: NULL markers are read as quieter than the values around them in
// every skin, light or dark.
QColor Blend(const QColor& a, const QColor& b) {
    // Integer halves round down: 255 and 0 give 127. Alpha is not carried over, so the result is
    // opaque.
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

} // namespace

// Compares names exactly, case included. The pointer leads into this object, so it must not
// outlive it.
std::optional<TStyle>* TGridViewStyles::Role(const QString& role) {
    for (const TRoleMember& m : RoleMembers)
        if (*m.Name == role)
            return &(this->*m.Member);
    return nullptr;
}

const std::optional<TStyle>* TGridViewStyles::Role(const QString& role) const {
    // Casting const away only shares the search: the lookup changes nothing, and the result is
    // const again.
    return const_cast<TGridViewStyles*>(this)->Role(role);
}

const QStringList& TGridViewStyles::RoleNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const TRoleMember& m : RoleMembers)
            out << *m.Name;
        return out;
    }();
    return names;
}

void TGridViewStyles::Clear() {
    for (const TRoleMember& m : RoleMembers)
        (this->*m.Member).reset();
}

void ApplyGridStyleSheet(const TStyleSheet* sheet, TGridViewStyles& styles) {
    // Clearing comes first, so roles of an earlier sheet don't linger when the new one lacks them
    // or is null.
    styles.Clear();
    if (!sheet)
        return;
    for (auto it = sheet->Styles.begin(); it != sheet->Styles.end(); ++it)
        if (std::optional<TStyle>* member = styles.Role(it.key()))
            *member = it.value();
}

TGridPalette GridPaletteFromSkin(const TSkin& skin) {
    const TSkinColors& c = skin.Colors;
    TGridPalette p;
    p.Content = c.Content;
    p.ContentText = c.ContentText;
    p.OddRow = c.ContentOdd.isValid() ? c.ContentOdd : c.Content;
    p.EvenRow = c.ContentEven.isValid() ? c.ContentEven : c.Content;
    p.StringText = c.ContentText;
    // Both colours must be valid before blending, since an invalid QColor reads as black and would
    // skew the mean.
    p.NullText = c.Content.isValid() && c.ContentText.isValid() ? Blend(c.Content, c.ContentText)
                                                                : QColor(0xC0, 0xC0, 0xC0);
    // Changed values stand out in blue; on a dark background a light blue stays readable.
    const bool dark = IsDarkColor(c.Content);
    p.ModifiedText = dark ? QColor(0x6F, 0xB2, 0xFF) : QColor(0x00, 0x00, 0xFF);
    // Judged by the selection colour, not the content, because this text lies on the selection: a
    // light skin with a dark selection still gets the light blue.
    p.ModifiedSelectedText = IsDarkColor(c.Selection) ? QColor(0x9F, 0xCC, 0xFF) : QColor(0x00, 0x00, 0xFF);
    p.Header = c.Header;
    p.HeaderText = c.HeaderText;
    p.BandLine = c.VGridBandLine.isValid() ? c.VGridBandLine : c.Border;
    p.GridLine = c.VGridLine.isValid() ? c.VGridLine : c.Border;
    p.Selection = c.Selection;
    p.SelectionText = c.SelectionText;
    p.Inactive = c.Inactive;
    p.InactiveText = c.InactiveText;
    p.Group = c.HeaderBackground.isValid() ? c.HeaderBackground : c.Header;
    p.GroupText = c.HeaderBackgroundText.isValid() ? c.HeaderBackgroundText : c.HeaderText;
    p.Footer = c.Header;
    p.FooterText = c.HeaderText;
    p.FindHighlight = dark ? QColor(0x8A, 0x6D, 0x00) : QColor(0xFF, 0xEA, 0x95);
    p.FindHighlightText = dark ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0x00, 0x00);
    return p;
}

QColor StyleColor(const std::optional<TStyle>& style, const QColor& fallback) {
    return style && style->Color.isValid() ? style->Color : fallback;
}

QColor StyleTextColor(const std::optional<TStyle>& style, const QColor& fallback) {
    return style && style->TextColor.isValid() ? style->TextColor : fallback;
}

QColor GridRowColor(const TGridPalette& palette, const TGridViewStyles* styles, int row) {
    const bool odd = row % 2 == 0; // the first row, row 0, is the user's row 1
    QColor fallback = odd ? palette.OddRow : palette.EvenRow;
    if (!fallback.isValid())
        fallback = palette.Content;
    if (!styles)
        return fallback;
    const std::optional<TStyle>& parity = odd ? styles->ContentOdd : styles->ContentEven;
    // Resolved from the inside out: a parity style that sets only a font has no valid colour, so
    // Content's colour is used, and failing that the palette's.
    return StyleColor(parity, StyleColor(styles->Content, fallback));
}

QColor GridCellTextColor(const TGridPalette& palette, const TGridViewStyles* styles, bool isNull,
                         bool modified, bool selected) {
    // NULL wins over changed and selected; with no valid NullText the cell goes on through the
    // other rules.
    if (isNull && palette.NullText.isValid())
        return palette.NullText;
    if (modified) {
        const QColor c = selected
                             ? palette.ModifiedSelectedText
                             : StyleTextColor(styles ? styles->Modified : std::nullopt, palette.ModifiedText);
        // An invalid colour falls through, so a changed cell is then coloured as an ordinary
        // selected or plain one.
        if (c.isValid())
            return c;
    }
    if (selected)
        return StyleTextColor(styles ? styles->Selection : std::nullopt, palette.SelectionText);
    return StyleTextColor(styles ? styles->Content : std::nullopt, palette.ContentText);
}
