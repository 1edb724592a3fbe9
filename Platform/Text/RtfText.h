#pragma once
// A small reader and writer of RTF text, for values that databases hold as RTF: the text, its
// paragraphs, bold, italic, underline, colour, \uN characters and the document code page's bytes.
//
// Contract:
// - ReadRtf never throws. It answers IsRtf false for bytes that do not open with "{\rtf" (blanks
//   before it allowed). For RTF it gives the document and Editable: true only when writing the
//   document again keeps every control it holds. Editable is false, with Problem saying why (a
//   Japanese sentence), for damaged input (unbalanced braces, a cut \'hh or \bin, a parameter out of
//   range, nesting deeper than MaxRtfDepth, text after the closing brace) and for controls whose
//   meaning a rewrite would lose (tables, fields, sections, \bin outside a kept group). The
//   document then still holds what could be read, for showing.
// - Kept as they are, byte for byte: the header (everything between "{\rtf1" and the first text or
//   formatting, font table, style sheet, generator and the other header groups included; the colour
//   table is read into Colors and written back from there) and every group the reader does not
//   model (an ignorable "{\*\...}" destination, pictures, objects, header and footer texts, list
//   texts, ...), in the header or in the text at the position it was found.
// - Character controls other than bold, italic, underline and colour (font, size, language,
//   highlight, ...) travel with their run in Extra, paragraph controls (alignment, indents,
//   spacing, tabs, ...) with their paragraph; both are written again before the run or paragraph.
// - WriteRtf writes a document in one canonical form: "{" Prolog, the colour table where it stood,
//   "\uc1", then per paragraph "\pard" + Extra, per run "\plain" + Extra + \b \i \ul \cfN and the
//   text (ASCII as is with \ \{ \} escaped, tab as \tab, U+2028 as \line, everything else \uN?),
//   "\par" after each paragraph but the last (and after the last when EndsWithPar), then "}".
//   Reading what WriteRtf wrote gives the same document again.
// - Every length and offset of the input is checked; no recursion, so the depth of the input never
//   reaches the stack.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

inline constexpr int MaxRtfDepth = 200;

struct TRtfColor {
    int Red = 0, Green = 0, Blue = 0;
    bool operator==(const TRtfColor&) const = default;
};

struct TRtfCharFormat {
    bool Bold = false, Italic = false, Underline = false;
    int Color = -1;   // index into TRtfDocument::Colors, -1: the default colour (no \cf)
    QByteArray Extra; // the other character controls in effect, as written ("\f1\fs22\lang1041")
    bool operator==(const TRtfCharFormat&) const = default;
};

struct TRtfRun {
    QString Text; // empty for a kept group
    TRtfCharFormat Format;
    QByteArray Kept; // a group (or a control such as \page) kept as written; empty for text
    bool operator==(const TRtfRun&) const = default;
};

struct TRtfParagraph {
    QByteArray Extra; // the paragraph controls in effect ("\qc\sa200")
    std::vector<TRtfRun> Runs;
    bool operator==(const TRtfParagraph&) const = default;
};

struct TRtfDocument {
    // What follows "{" up to the text: "\rtf1\ansi\ansicpg932\deff0{\fonttbl...}{\*\generator...}".
    QByteArray Prolog;
    // Where the colour table stood in Prolog (a byte offset), -1: it had none (written at the end of
    // Prolog when colours are used).
    int ColorTableAt = -1;
    std::vector<std::optional<TRtfColor>> Colors; // an empty entry (the "auto" colour) is nullopt
    // The colour table as read ("{\colortbl;\red255\green0\blue0;}"): written again as it stands,
    // with the entries added to Colors since appended; empty when there was none.
    QByteArray ColorTable;
    int ColorTableCount = 0; // the entries of ColorTable
    std::vector<TRtfParagraph> Paragraphs;
    bool EndsWithPar = false; // the last paragraph was closed by \par
    bool operator==(const TRtfDocument&) const = default;

    // The text as one string: paragraphs joined by "\n", \line as U+2028.
    QString PlainText() const;
    // The index of an entry of that colour, appended when none has it.
    int ColorIndex(const TRtfColor& color);
};

struct TRtfReadResult {
    bool IsRtf = false;
    bool Editable = false;
    QString Problem; // why it is not editable; empty when it is
    TRtfDocument Document;
};

bool LooksLikeRtf(const QByteArray& bytes);
TRtfReadResult ReadRtf(const QByteArray& bytes);
QByteArray WriteRtf(const TRtfDocument& document);
