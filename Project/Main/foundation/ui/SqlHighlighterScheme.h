#pragma once
// The SQL highlighter's definition as the style module keeps it: the named styles with their
// colours and fonts, and the word lists the editor's lexer matches identifiers against.
//
// Contract:
// - NewSqlHighlighterScheme() gives the definition of a fresh highlighter: lexer "SQL",
//   extension "sql", line comment "--"; every style the editors colour (SqlStyleNames) with no
//   colour and no font yet (the editor's own apply until the style module colours it); the word
//   rules "Keyword", "Expression", "Function", "Function Ex" (style
//   "Function Ext") and "Symbol Ext", with the base words. Words are lower case, each once, in the
//   order they were added.
// - AddKeywordTableWords fills "Keyword" with every word of every entry of the keyword tables of
//   the SQL workspace (entries split at spaces, lower-cased; entries that are punctuation, such as
//   ";" or "/*", are not words) and "Function" with the function names.
// - SqlStyleTextColor(style, class) is the colour table by editor luminance class (0-4); invalid
//   for a style the table does not colour. "Marked block" gives a background colour.
// - ColorSqlScheme(scheme, class, editorBackground, editorText, keepFormats) colours the scheme
//   for the class: the table's text colours, "Marked block" background from the table, "Current
//   Line" background editorBackground; without keepFormats "Default", "Identifier", "Symbol Ext"
//   and "Table" take editorText as well.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

struct TSyntaxStyle {
    QString Name;
    QColor TextColor;
    QColor BackColor;
    QString FontName;
    int FontSize = 0;
    bool operator==(const TSyntaxStyle&) const = default;
};

struct TSyntaxWordRule {
    QString Name;
    QString Style;
    QStringList Words;
    // The rule closes at the end of the text (a word at the very end still counts).
    bool CloseAtEnd = false;
    bool operator==(const TSyntaxWordRule&) const = default;
};

struct TSqlHighlighterScheme {
    QString LexerName = QStringLiteral("SQL");
    QString Extension = QStringLiteral("sql");
    QString LineComment = QStringLiteral("--");
    std::vector<TSyntaxStyle> Styles;
    std::vector<TSyntaxWordRule> WordRules;

    TSyntaxStyle* Style(const QString& name);
    const TSyntaxStyle* Style(const QString& name) const;
    TSyntaxWordRule* WordRule(const QString& name);
    const TSyntaxWordRule* WordRule(const QString& name) const;
    bool operator==(const TSqlHighlighterScheme&) const = default;
};

const QStringList& SqlStyleNames();
TSqlHighlighterScheme NewSqlHighlighterScheme();
void AddKeywordTableWords(TSqlHighlighterScheme& scheme);
QColor SqlStyleTextColor(const QString& style, int editorClass);
void ColorSqlScheme(TSqlHighlighterScheme& scheme, int editorClass, const QColor& editorBackground,
                    const QColor& editorText, bool keepFormats);
