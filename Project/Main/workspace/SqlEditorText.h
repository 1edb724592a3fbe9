#pragma once
// Text helpers of the SQL editor's tool commands, free of any widget: quote un-doubling, the
// re-indenting of a formatted selection, and the reading of an SQL text that the column
// completion needs (which table a name before a "." stands for).
//
// Contract:
// - UndoublePairs: every pair of the quote character, left to right without overlap, becomes one;
//   nothing else in the text changes (a lone quote stays, three in a row become two).
// - IndentToSelection: lines formatted from a selection that starts at column x of a line whose
//   first non-blank character is at column indent (0 for a line of blanks only): with indent < x
//   the first line stays as it is and every further line gets x blanks; otherwise the first line
//   gets indent - x blanks and every further line indent blanks. Trailing white space of every
//   line is removed.
// - SqlTableReferences: the table references of the text that follow FROM or JOIN (and the
//   commas of a FROM list), each with its catalog and schema where the text gives them
//   (catalog.schema.table, schema.table) and its alias: the identifier that follows the
//   reference, with or without AS. A reserved word (WHERE, JOIN, ON, LEFT, ...) is never taken
//   for an alias. Names may be plain, "double-quoted", [bracketed] or `back-quoted`; a quoted
//   name is given without its quotes (doubled closing quotes made single) and marked Quoted.
//   String literals and comments are skipped; a sub-select in parentheses is no table.
// - SqlCompletionTarget: the dotted name that ends at the "." just before the caret
//   (caretPos - 1 holds the "."): its last part is the name, the parts before it its schema and
//   catalog. Empty when the character before the caret is not "." or no name precedes it.
// - ResolveCompletionTable: an alias (matched without regard to case unless quoted) gives the
//   table it stands for; otherwise the name is a table name with the schema and catalog the
//   target gives, or, when it gives none, those of a reference to that table in the text.
#include <QString>
#include <QVector>

QString UndoublePairs(const QString& inText, QChar inQuote);

QStringList IndentToSelection(const QStringList& inLines, int inX, const QString& inSelectionLine);

struct TSqlName {
    QString Text;
    bool Quoted = false;
    bool operator==(const TSqlName&) const = default;
};

struct TSqlTableRef {
    TSqlName Catalog, Schema, Table, Alias;
    bool IsEmpty() const { return Table.Text.isEmpty(); }
    bool operator==(const TSqlTableRef&) const = default;
};

QVector<TSqlTableRef> SqlTableReferences(const QString& inText);

// Name: the part before the "."; Schema and Catalog: the parts before it, when written.
TSqlTableRef SqlCompletionTarget(const QString& inText, int inCaretPos);

TSqlTableRef ResolveCompletionTable(const QString& inText, int inCaretPos);
