#pragma once
// How the style module fills and colours the SQL analyzers of the editors.
//
// - AddKeywordTableWords: "Keyword" takes every word of every entry of the SQL workspace's keyword
//   tables (ClauseKeywords, LineKeywords, StatementHeads, InlineKeywords, JoinWords,
//   PartitionKeyword; entries split at blanks, lower-cased, each word once; entries that are
//   punctuation, such as ";" or "/*", are not words), "Function" every function name.
// - SqlStyleTextColor(style, class): the colour table by editor luminance class (0-4); invalid for
//   a style the table does not colour. For "Marked block" it is the background.
// - ColorSqlAnalyzer: the table's text colours for the class, "Marked block" background from the
//   table, "Current Line" background editorBackground. Without keepFormats "Default",
//   "Identifier", "Symbol Ext" and "Table" take editorText too; with it they keep theirs (an
//   unset colour: the editor's own). Font styles are never changed.
#include <QColor>

class TSyntAnalyzer;

void AddKeywordTableWords(TSyntAnalyzer& analyzer);
QColor SqlStyleTextColor(int style, int editorClass);
void ColorSqlAnalyzer(TSyntAnalyzer& analyzer, int editorClass, const QColor& editorBackground,
                      const QColor& editorText, bool keepFormats);
