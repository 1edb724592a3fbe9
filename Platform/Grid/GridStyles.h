#pragma once
// The styles and colours a grid view paints with, in one place both views read.
//
// Contract:
// - TGridViewStyles holds one optional style per role of GridStyleRole; an unset role (or an unset
//   part of a set style: an invalid colour, no font) falls back to the view's palette.
// - ApplyGridStyleSheet replaces every role by the sheet's style of that role (roles the sheet
//   lacks become unset; roles the views do not know are ignored); a null sheet unsets them all.
// - GridPaletteFromSkin gives the colours of a skin for the grids (what the program re-applies on
//   every skin change).
// - The colour helpers answer what a cell is painted with: a row's background by parity (the
//   first row is odd), a cell's text for NULL, changed and plain cells, a style's part over the
//   palette's. An invalid answer means: the widget palette's own.
#include "Platform/Grid/GridTypes.h"

#include <optional>

class TSkin;

struct TGridViewStyles {
    std::optional<TStyle> Content, ContentOdd, ContentEven, Header, BandHeader, Footer, Group, GroupByBox,
        Indicator, Selection, Inactive, IncSearch, Preview, CaptionRow, CardBorder, Modified;

    // The member of a role; nullptr for a role the views do not know.
    std::optional<TStyle>* Role(const QString& role);
    const std::optional<TStyle>* Role(const QString& role) const;
    static const QStringList& RoleNames();
    void Clear();
};

void ApplyGridStyleSheet(const TStyleSheet* sheet, TGridViewStyles& styles);

TGridPalette GridPaletteFromSkin(const TSkin& skin);

// The background of a data row (row 0 is the first, odd row): the style of its parity, then the
// Content style, then the palette's odd/even colour, then the palette's content colour.
QColor GridRowColor(const TGridPalette& palette, const TGridViewStyles* styles, int row);
// The text of a data cell: NULL cells NullText; cells of changed rows ModifiedText (selected:
// ModifiedSelectedText; unselected ones the Modified style's text first); others the Content style's text,
// then the palette's ContentText.
QColor GridCellTextColor(const TGridPalette& palette, const TGridViewStyles* styles, bool isNull,
                         bool modified, bool selected);
// A style's colour or text colour when set, else the fallback.
QColor StyleColor(const std::optional<TStyle>& style, const QColor& fallback);
QColor StyleTextColor(const std::optional<TStyle>& style, const QColor& fallback);
