#pragma once
// Named display styles and the style sheets of the grids, and their text file.
//
// Contract:
// - TStyle: a named style with a background colour, a text colour and a font; each part may be
//   unset (an invalid colour, no font) and then the drawing widget's own applies.
// - TStyleSheet: a named, captioned set of styles by role ("Content", "ContentOdd", "Header",
//   ...), of one kind (the view it is made for). Roles are kept in sorted order.
// - TStyleRepository owns its styles and sheets; pointers it hands out stay valid until that
//   item is removed or the repository is destroyed.
// - StyleSheetsToIni / StyleSheetsFromIni: our own readable ini text, UTF-8. One section per
//   sheet, "[StyleSheet]" repeated; keys Name, Caption, Kind, then "<Role>.Color",
//   "<Role>.TextColor" (#RRGGBB), "<Role>.FontName", "<Role>.FontSize" (points),
//   "<Role>.FontStyle" (words among bold, italic, underline, strikeout, separated by spaces).
//   Lines starting with ';' or '#' and blank lines are comments. Unknown keys are skipped (a newer
//   program may write more). Anything else that does not parse (text that is not UTF-8, a line
//   without '=', a key before the first section, an unknown kind or section, a bad colour, size or
//   font style) makes the whole text damaged: StyleSheetsFromIni raises EConvertError and adds
//   nothing.
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct TStyle {
    QString Name;
    QColor Color;
    QColor TextColor;
    std::optional<QFont> Font;
    bool operator==(const TStyle&) const = default;
};

enum class TStyleSheetKind { skBandedTable, skTable, skCard };

// "BandedTable", "Table", "Card".
QString StyleSheetKindName(TStyleSheetKind kind);

struct TStyleSheet {
    QString Name;
    QString Caption;
    TStyleSheetKind Kind = TStyleSheetKind::skBandedTable;
    QMap<QString, TStyle> Styles;
    // Copies the caption-independent content (kind and styles) of another sheet.
    void CopyFrom(const TStyleSheet& other) {
        Kind = other.Kind;
        Styles = other.Styles;
    }
    bool operator==(const TStyleSheet&) const = default;
};

class TStyleRepository {
public:
    TStyle* AddStyle(const QString& name);
    TStyle* StyleByName(const QString& name) const;
    TStyleSheet* CreateStyleSheet(TStyleSheetKind kind);
    void RemoveStyleSheet(TStyleSheet* sheet);
    // The sheet whose caption equals caption; nullptr when there is none.
    TStyleSheet* StyleSheetByCaption(const QString& caption) const;
    std::vector<TStyleSheet*> StyleSheets() const;
    int StyleCount() const { return static_cast<int>(FStyles.size()); }

private:
    std::vector<std::unique_ptr<TStyle>> FStyles;
    std::vector<std::unique_ptr<TStyleSheet>> FSheets;
};

QByteArray StyleSheetsToIni(const std::vector<const TStyleSheet*>& sheets);
// Appends the sheets of the text to the repository; raises EConvertError for a damaged text.
void StyleSheetsFromIni(const QByteArray& text, TStyleRepository& repository);
