#pragma once
// Text files as lists of lines, read and written the way the program's string lists do it.
//
// Contract:
// - SplitLines: CR, LF and CR LF each end a line; a final line break adds no empty line; the empty
//   text has no lines.
// - JoinLines: every line followed by the line break (CR LF by default), the last one included.
// - DecodeText: with a null encoding a byte-order mark decides, else ANSI (UTF-8); with an encoding
//   given, that encoding's own mark is skipped when present. `used` receives the encoding in the
//   form the bytes had: without its mark (TEncoding::WithoutPreamble) when they did not start
//   with one, so that writing the text back gives the bytes it came from. With strict (the default) a byte
//   sequence the encoding cannot read raises EEncodingError, which callers catch to retry with
//   another encoding; otherwise such bytes become U+FFFD and are counted in the report. A text
//   too large for the memory left raises EEncodingError too (as do the Load* functions).
// - EncodeText: the encoding's byte-order mark first when writeBom is set and it has one.
//   Characters the encoding cannot hold become "?" and are counted in the report.
// - The Load* functions read the whole source; LoadLinesFromFile opens the file read-only, so other
//   processes may keep it open. Files are read only when they are regular files (a FIFO or a
//   device is refused without blocking) of at most MaxTextFileSize bytes; ReadFileBytes with
//   maxBytes reads the first maxBytes bytes of one. File errors raise EFileStreamError naming
//   the file.
// - SaveLinesToFile and SaveBytesToFile replace the file through SaveFileAtomically: a failed
//   save, a full disk included, raises and leaves the old file.
#include "Platform/Text/Encoding.h"

#include <QIODevice>
#include <QStringList>

QStringList SplitLines(QStringView text);
QString JoinLines(const QStringList& lines, QStringView lineBreak = u"\r\n");
// The same text as JoinLines(SplitLines(text)): every CR, LF or CR LF becomes CR LF, and a text
// that does not end with a line break gets one. Done in one pass, for large files.
// A text that already has that form is returned as it is, without a copy.
QString NormalizeLineBreaks(const QString& text);

QString DecodeText(const QByteArray& bytes, const TEncoding& encoding, TEncoding* used = nullptr,
                   bool strict = true, TDecodeReport* report = nullptr);
QByteArray EncodeText(QStringView text, const TEncoding& encoding, bool writeBom = true,
                      TEncodeReport* report = nullptr);

inline constexpr qint64 MaxTextFileSize = qint64(0x7FFFFFFF);
QByteArray ReadFileBytes(const QString& fileName, qint64 maxBytes = -1);

QStringList LoadLinesFromBytes(const QByteArray& bytes, const TEncoding& encoding, TEncoding* used = nullptr,
                               bool strict = true);
QStringList LoadLinesFromDevice(QIODevice& device, const TEncoding& encoding, TEncoding* used = nullptr,
                                bool strict = true);
QStringList LoadLinesFromFile(const QString& fileName, const TEncoding& encoding, TEncoding* used = nullptr,
                              bool strict = true);

// A null encoding writes ANSI.
void SaveLinesToDevice(QIODevice& device, const QStringList& lines, const TEncoding& encoding,
                       bool writeBom = true);
void SaveLinesToFile(const QString& fileName, const QStringList& lines, const TEncoding& encoding,
                     bool writeBom = true);
void SaveBytesToFile(const QString& fileName, const QByteArray& bytes);
