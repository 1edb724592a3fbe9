#pragma once
// The SQL formatter: re-lays out an SQL text with one clause per line and a fixed indentation
// scheme, and the small helpers around it.
//
// Contract:
// - SQLSlice never rejects input and never throws for any text. It only re-lays text out: apart
//   from keyword casing, it keeps every non-blank character in order, except that it turns the
//   "'#$D#$A'" / "'#$D#$A" markers and backslash-t sequences outside string literals, quoted names
//   and comments into line breaks, and drops the outer quotes of a text that is one quoted string.
// - String literals, quoted names and comments come out as they went in: no trimming, rewriting or
//   name conversion touches them, and a literal that spans lines keeps its line breaks.
// - A bracketed or back-quoted name ([x and y], `a, b`) that closes is part of the word it stands
//   in (t.[x y] is one word): never split, re-cased, rewritten or converted. One that closes on a
//   later line keeps its line breaks; one that never closes is ordinary text.
// - A literal keeps the prefix written against its quote: N'..', E'..', X'..', B'..', U&'..',
//   U&"..", _charset'..'. An E'..' string takes backslash escapes (E'it\'s' is one literal).
// - The finishing step's rewrites apply to whole words only, as the tokens were read: (selectivity)
//   and (select#tmp) stay as written.
// - The result ends every line with CR LF; an empty or blank text gives an empty result.
// - converter, when given, is applied to names (ordinary words that are not keywords, numbers or
//   operators, and double-quoted names), never to literals, comments, keywords or words holding
//   a bracketed or back-quoted name.
#include <QString>
#include <QStringList>
#include <functional>

using TSqlNameConverter = std::function<QString(const QString&)>;

// Formats inText into outText.
// noCaseBreak: CASE expressions are written inline. noCaseWhenBreak: THEN stays on the WHEN line.
// orOnNewLine: OR starts a line of its own. noCommaSubSelectBreak: a sub-select that follows a
// comma stays on one line.
void SQLSlice(const QString& inText, QString& outText, bool noCaseBreak = false, bool noCaseWhenBreak = false,
              bool orOnNewLine = false, bool noCommaSubSelectBreak = false,
              const TSqlNameConverter& converter = {});

// Formats the text of source and replaces target's lines with the result. source and target may
// be the same list.
void SQLSliceStrings(const QStringList& source, QStringList& target, bool noCaseBreak = false,
                     bool noCaseWhenBreak = false, bool orOnNewLine = false,
                     bool noCommaSubSelectBreak = false, const TSqlNameConverter& converter = {});

// text with every occurrence of marker (exact, left to right, without overlap) replaced by CR LF.
// An empty marker leaves the text as it is.
QString ReplaceMarkerWithLineBreak(const QString& text, const QString& marker);

// The formatter's indentation: level x 5 spaces, followed, unless keywordLine, by (5 - width)
// further spaces. A negative level counts as 0, a level past 64 as 64: deeper lines keep the
// indentation of the 64th level.
QString Indent(int level, bool keywordLine, int width = 0);
