/*
 * Builds and recolours a plain data description of the SQL highlighter: styles, word rules and
 * their words. A scheme starts in NewSqlHighlighterScheme, gets its further words from
 * AddKeywordTableWords and its colours from ColorSqlScheme, which can be run again when the
 * editor's colours change. Styles and rules are found by name, so the same spelling has to be used
 * in the style list, the rules and the colour table.
 */
#include "Project/Main/foundation/ui/SqlHighlighterScheme.h"

#include "Project/Main/workspace/SqlKeywords.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The styles of a row share its five colours, one for each luminance class; nullptr fills the
// unused name places.
struct TColorRow {
    const char* Styles[3];
    const char* ByClass[5];
};

// clang-format off
const TColorRow ColorTable[] = {
    {{"Keyword", "Function", "Function Ext"}, {"#7788FF", "#77AAFF", "#000080", "#000080", "#000080"}},
    {{"Number", "String", "Expression"},      {"#55BBFF", "#44BBFF", "#0000FF", "#0000FF", "#0000FF"}},
    {{"Identifier Ext", nullptr, nullptr},    {"#FF9977", "#FF9977", "#FF5555", "#FF0000", "#FF0000"}},
    {{"Symbol", nullptr, nullptr},            {"#FF5555", "#FF88AA", "#FF5555", "#FF0000", "#FF0000"}},
    {{"Alias", nullptr, nullptr},             {"#FF7777", "#FF7777", "#FF5555", "#FF0000", "#FF0000"}},
    {{"Comment", nullptr, nullptr},           {"#50A0A0", "#50A0A0", "#20A0A0", "#008080", "#008080"}},
    {{"Current Block", nullptr, nullptr},     {"#33CC33", "#33CC33", "#33CC33", "#00FF00", "#00FF00"}},
    {{"Marked block", nullptr, nullptr},      {"#6F6628", "#6F6628", "#C8E9F9", "#C8E9F9", "#C8E9F9"}},
};
// clang-format on

void addWord(QStringList& words, const QString& word) {
    // Lower-casing comes before the duplicate check, so "SELECT" is not added to a list that
    // already holds "select".
    const QString w = word.toLower();
    if (!words.contains(w))
        words << w;
}

// Appends to the given list, keeping its order. An entry "GROUP BY" would be tried as "group" and
// "by"; parts with characters other than letters, digits and underscores are skipped.
template <class Table> void addEntryWords(QStringList& words, const Table& table) {
    static const QRegularExpression wordPattern(QStringLiteral("^\\w+$"));
    for (const char* entry : table)
        for (const QString& part : QString::fromLatin1(entry).split(' ', Qt::SkipEmptyParts))
            if (wordPattern.match(part).hasMatch())
                addWord(words, part);
}

} // namespace

// The list is built on the first call and shared afterwards. Its order becomes the order of Styles
// in a new scheme.
const QStringList& SqlStyleNames() {
    static const QStringList names = {
        QStringLiteral("Default"),      QStringLiteral("Identifier"),   QStringLiteral("Keyword"),
        QStringLiteral("Function"),     QStringLiteral("Function Ext"), QStringLiteral("Number"),
        QStringLiteral("String"),       QStringLiteral("Expression"),   QStringLiteral("Identifier Ext"),
        QStringLiteral("Symbol"),       QStringLiteral("Symbol Ext"),   QStringLiteral("Alias"),
        QStringLiteral("Comment"),      QStringLiteral("Table"),        QStringLiteral("Current Block"),
        QStringLiteral("Marked block"), QStringLiteral("Current Line"),
    };
    return names;
}

// Exact, case-sensitive lookup: "Marked block" is found, "Marked Block" is not and gives null. The
// pointer goes into the Styles vector, so adding or removing styles can leave it dangling.
TSyntaxStyle* TSqlHighlighterScheme::Style(const QString& name) {
    auto it =
        std::find_if(Styles.begin(), Styles.end(), [&name](const TSyntaxStyle& s) { return s.Name == name; });
    return it == Styles.end() ? nullptr : &*it;
}

// Borrows the non-const lookup, which changes nothing in the scheme.
const TSyntaxStyle* TSqlHighlighterScheme::Style(const QString& name) const {
    return const_cast<TSqlHighlighterScheme*>(this)->Style(name);
}

// Works like Style: null for an unknown name, and the pointer holds only while WordRules keeps its
// elements in place.
TSyntaxWordRule* TSqlHighlighterScheme::WordRule(const QString& name) {
    auto it = std::find_if(WordRules.begin(), WordRules.end(),
                           [&name](const TSyntaxWordRule& r) { return r.Name == name; });
    return it == WordRules.end() ? nullptr : &*it;
}

const TSyntaxWordRule* TSqlHighlighterScheme::WordRule(const QString& name) const {
    return const_cast<TSqlHighlighterScheme*>(this)->WordRule(name);
}

TSqlHighlighterScheme NewSqlHighlighterScheme() {
    TSqlHighlighterScheme scheme;
    // The empty colours are invalid QColors, which stand for "not set" until ColorSqlScheme fills
    // them.
    for (const QString& name : SqlStyleNames())
        scheme.Styles.push_back(TSyntaxStyle{name, {}, {}, {}, 0});
    // The first name is what WordRule looks up, the second the style the words are shown in; they
    // differ for "Function Ex", which uses the style "Function Ext".
    auto rule = [&scheme](const char* name, const char* style, QStringList words, bool closeAtEnd) {
        scheme.WordRules.push_back(TSyntaxWordRule{QString::fromLatin1(name), QString::fromLatin1(style),
                                                   std::move(words), closeAtEnd});
    };
    // These base words are already lower case and free of repeats, as they go in without passing
    // addWord.
    rule("Keyword", "Keyword",
         {"all",   "and",    "any",   "as",    "between", "by",   "concat", "cross",  "distinct", "exists",
          "from",  "full",   "grant", "group", "having",  "in",   "index",  "inner",  "is",       "join",
          "left",  "like",   "max",   "min",   "not",     "null", "on",     "option", "or",       "order",
          "outer", "select", "some",  "table", "union",   "view", "where"},
         true);
    rule("Expression", "Expression", {"case", "else", "end", "then", "when"}, false);
    rule("Function", "Function",
         {"avg", "bitand", "count", "date_format", "decode", "substr", "timediff", "userenv"}, true);
    // These three words are in the "Function" rule as well.
    rule("Function Ex", "Function Ext", {"bitand", "decode", "userenv"}, false);
    // The brackets and signs would fail the word pattern of addEntryWords, so these two are given
    // here directly.
    rule("Symbol Ext", "Symbol Ext", {"(-)", "(+)"}, false);
    return scheme;
}

// Expects a scheme that has the rules "Keyword" and "Function", as NewSqlHighlighterScheme makes
// them, because the lookups are dereferenced at once. A second call adds nothing, since addWord
// skips words already present.
void AddKeywordTableWords(TSqlHighlighterScheme& scheme) {
    // The reference stays good through the calls below: they grow the word list, not the WordRules
    // vector.
    QStringList& keywords = scheme.WordRule(QStringLiteral("Keyword"))->Words;
    addEntryWords(keywords, ClauseKeywords);
    addEntryWords(keywords, LineKeywords);
    addEntryWords(keywords, StatementHeads);
    addEntryWords(keywords, InlineKeywords);
    addEntryWords(keywords, JoinWords);
    addEntryWords(keywords, PartitionKeyword);
    addEntryWords(scheme.WordRule(QStringLiteral("Function"))->Words, FunctionNames);
}

QColor SqlStyleTextColor(const QString& style, int editorClass) {
    // Out-of-range classes take the nearest column: "Function Ext" with class 9 is read as class 4
    // and gives "#000080".
    editorClass = std::clamp(editorClass, 0, 4);
    for (const TColorRow& row : ColorTable)
        for (const char* s : row.Styles)
            if (s && style == QLatin1String(s))
                return QColor(QString::fromLatin1(row.ByClass[editorClass]));
    // No row names the style; ColorSqlScheme takes the invalid colour as the sign to fall back on
    // the editor's text colour.
    return QColor();
}

// Changes only colours, and just one of the two for a style. With keepFormats a style without a
// table colour keeps what it has, including an editorText left by an earlier call without
// keepFormats.
void ColorSqlScheme(TSqlHighlighterScheme& scheme, int editorClass, const QColor& editorBackground,
                    const QColor& editorText, bool keepFormats) {
    for (TSyntaxStyle& s : scheme.Styles) {
        const QColor c = SqlStyleTextColor(s.Name, editorClass);
        // The two background styles are tested first: "Marked block" has a valid table colour that
        // would otherwise become its text colour, and "Current Line" has none and would otherwise
        // take editorText.
        if (s.Name == QLatin1String("Marked block"))
            s.BackColor = c;
        else if (s.Name == QLatin1String("Current Line"))
            s.BackColor = editorBackground;
        else if (c.isValid())
            s.TextColor = c;
        else if (!keepFormats)
            s.TextColor = editorText;
    }
}
