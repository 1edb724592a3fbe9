#pragma once
// The rewriting of "@" and "?" parameter markers into the ":name" parameters the data access layer
// binds, and the comparison form of a statement that tells a table's own SELECT from new SQL.
//
// Contract:
// - Markers are rewritten only in the statement's code: text inside string literals ('...' with
//   '' for a quote), quoted names ("...", `...`, [...]), line comments (-- to the end of the line)
//   and block comments (/* ... */) stays as it is, so 'a@b.com' or a "?" in a comment survive.
//   A literal or comment that is not closed runs to the end of the text.
// - AtMarkToColon: every "@" of the code becomes ":".
// - QuestionMarkToParams: every "?" of the code becomes ":P" and a counter that starts at 1 and
//   runs on across lines; the text is then split into lines and joined again, each line ended by
//   CR LF (so the result ends with a line break, and an empty text stays empty).
// - NormalizeSqlForCompare: each line trimmed and appended, with one blank before it whenever the
//   text built so far is not empty (blank lines add nothing but that blank).
#include <QString>

QString AtMarkToColon(const QString& sql);
QString QuestionMarkToParams(const QString& sql);
QString NormalizeSqlForCompare(const QString& sql);
