/*
 * Feeds the SQL keyword tables to a syntax analyzer and colours its styles to suit the editor's
 * brightness. Colours come from one table, looked up by style number and luminance class, and
 * ColorSqlAnalyzer walks the styles through that lookup. Words and colours are independent of each
 * other, so the two steps can run in either order.
 */
#include "Project/Main/foundation/ui/SqlHighlighterColors.h"

#include "Platform/Editor/SyntAnalyzer.h"
#include "Project/Main/foundation/SqlKeywords.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// One row gives up to three styles the same five colours, one for each luminance class; -1 fills
// the unused style places.
struct TColorRow {
    int Styles[3];
    const char* ByClass[5];
};

// clang-format off
const TColorRow ColorTable[] = {
    {{ssKeyword, ssFunction, ssFunctionExt}, {"#7788FF", "#77AAFF", "#000080", "#000080", "#000080"}},
    {{ssNumber, ssString, ssExpression},     {"#55BBFF", "#44BBFF", "#0000FF", "#0000FF", "#0000FF"}},
    {{ssIdentifierExt, -1, -1},              {"#FF9977", "#FF9977", "#FF5555", "#FF0000", "#FF0000"}},
    {{ssSymbol, -1, -1},                     {"#FF5555", "#FF88AA", "#FF5555", "#FF0000", "#FF0000"}},
    {{ssAlias, -1, -1},                      {"#FF7777", "#FF7777", "#FF5555", "#FF0000", "#FF0000"}},
    {{ssComment, -1, -1},                    {"#50A0A0", "#50A0A0", "#20A0A0", "#008080", "#008080"}},
    {{ssCurrentBlock, -1, -1},               {"#33CC33", "#33CC33", "#33CC33", "#00FF00", "#00FF00"}},
    {{ssMarkedBlock, -1, -1},                {"#6F6628", "#6F6628", "#C8E9F9", "#C8E9F9", "#C8E9F9"}},
};
// clang-format on

// The styles that take the editor's text colour when the text formats are not kept.
const int PlainStyles[] = {ssDefault, ssIdentifier, ssSymbolExt, ssTable};

template <class Table> QStringList entryWords(const Table& table) {
    static const QRegularExpression wordPattern(QStringLiteral("^\\w+$"));
    QStringList words;
    for (const char* entry : table)
        for (const QString& part : QString::fromLatin1(entry).split(' ', Qt::SkipEmptyParts))
            if (wordPattern.match(part).hasMatch())
                words << part;
    return words;
}

} // namespace

void AddKeywordTableWords(TSyntAnalyzer& analyzer) {
    QStringList keywords;
    keywords << entryWords(ClauseKeywords) << entryWords(LineKeywords) << entryWords(StatementHeads)
             << entryWords(InlineKeywords) << entryWords(JoinWords) << entryWords(PartitionKeyword);
    analyzer.AddWords(TSyntWordRule::wrKeyword, keywords);
    analyzer.AddWords(TSyntWordRule::wrFunction, entryWords(FunctionNames));
}

QColor SqlStyleTextColor(int style, int editorClass) {
    // Keeps the index inside ByClass: class 7 reads column 4 and class -2 column 0. For example,
    // ssString with class 1 gives "#44BBFF".
    editorClass = std::clamp(editorClass, 0, 4);
    for (const TColorRow& row : ColorTable)
        for (int s : row.Styles)
            if (s == style)
                return QColor(QString::fromLatin1(row.ByClass[editorClass]));
    // An invalid colour tells the caller that the table has no row for this style.
    return QColor();
}

void ColorSqlAnalyzer(TSyntAnalyzer& analyzer, int editorClass, const QColor& editorBackground,
                      const QColor& editorText, bool keepFormats) {
    // One repaint of the editors for the whole recolouring.
    struct TUpdate {
        TSyntAnalyzer& A;
        explicit TUpdate(TSyntAnalyzer& a) : A(a) { A.BeginUpdate(); }
        // The destructor ends the update on every way out of the function, so BeginUpdate is never
        // left without its EndUpdate.
        ~TUpdate() { A.EndUpdate(); }
    } update(analyzer);
    for (int style = 0; style < ssStyleCount; ++style) {
        const QColor c = SqlStyleTextColor(style, editorClass);
        // The marked block's table colour is a background, so it must be caught before the general
        // branch, which would set it as text colour.
        if (style == ssMarkedBlock)
            analyzer.SetStyleBgColor(style, c);
        else if (style == ssCurrentLine)
            analyzer.SetStyleBgColor(style, editorBackground);
        else if (c.isValid())
            analyzer.SetStyleTextColor(style, c);
    }
    // None of the plain styles has a row in ColorTable, so this pass overwrites no colour set by
    // the loop above.
    if (!keepFormats)
        for (int style : PlainStyles)
            analyzer.SetStyleTextColor(style, editorText);
}
