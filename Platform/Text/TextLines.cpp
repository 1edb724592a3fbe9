/*
 * Turns bytes into lists of lines and back. Loading runs from the byte source through DecodeText
 * to SplitLines; saving runs the other way, through JoinLines and EncodeText to the device or the
 * atomic file write. A split does not keep the kind of line break, so text that goes through both
 * directions comes back with CR LF. Running out of memory while decoding or splitting surfaces as
 * EEncodingError.
 */
#include "Platform/Text/TextLines.h"

#include "Platform/Core/SafeFile.h"

#include <new>

// Cuts at the breaks, with start marking the first character not yet put into a line:
// "a\r\nb\n\nc" gives a, b, an empty line and c.
QStringList SplitLines(QStringView text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start).toString());
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

// An empty list gives an empty text, while a list with one empty string gives a single line break.
QString JoinLines(const QStringList& lines, QStringView lineBreak) {
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + lineBreak.size();
    QString text;
    text.reserve(total);
    for (const QString& line : lines) {
        text += line;
        text += lineBreak;
    }
    return text;
}

namespace {

// Tells whether NormalizeLineBreaks would change nothing. The last two characters are tested
// first, so a text without a final CR LF is refused before the scan.
bool HasOnlyCrLfBreaks(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0)
        return true;
    if (n < 2 || text[n - 1] != u'\n' || text[n - 2] != u'\r')
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 >= n || text[i + 1] != u'\n')
                return false;
            ++i;
        } else if (c == u'\n') {
            return false;
        }
    }
    return true;
}

} // namespace

QString NormalizeLineBreaks(const QString& text) {
    if (HasOnlyCrLfBreaks(text))
        return text;
    const qsizetype n = text.size();
    QString out;
    // Room for one added character per 16 plus the final CR LF: 1600 characters reserve 1702. A
    // text with more bare breaks still works, as append grows the string.
    out.reserve(n + n / 16 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out.append(text.mid(start, i - start));
            out.append(u"\r\n");
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n) {
        out.append(text.mid(start));
        out.append(u"\r\n");
    }
    return out;
}

namespace {

// A text too large for the memory left is this layer's error, never a bare std::bad_alloc.
template <class F> auto OutOfMemoryIsAnEncodingError(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw EEncodingError(QStringLiteral("メモリが足りないため文字列に変換できません。"));
    }
}

} // namespace

QString DecodeText(const QByteArray& bytes, const TEncoding& encoding, TEncoding* used, bool strict,
                   TDecodeReport* report) {
    TEncoding enc = encoding;
    qsizetype skip = 0;
    if (enc.IsNull()) {
        enc = TEncoding::ANSI();
        skip = TEncoding::DetectBom(bytes, enc);
    } else {
        // Just the given encoding's own mark is looked for; a mark of another encoding stays in
        // the bytes to be decoded.
        const QByteArray bom = enc.Preamble();
        if (!bom.isEmpty() && bytes.startsWith(bom))
            skip = bom.size();
    }
    if (used)
        // The form the bytes were in: text without the encoding's mark is written back without.
        *used = skip == 0 ? enc.WithoutPreamble() : enc;
    TDecodeReport local;
    QString text = OutOfMemoryIsAnEncodingError(
        [&] { return enc.Decode(bytes.constData() + skip, bytes.size() - skip, &local); });
    // Copied before the strict test, so a caller that catches the error still gets the counts;
    // used is set by then too.
    if (report)
        *report = local;
    // The decoder counts from behind the mark, so skip is added back: offset 10 after a 3-byte
    // mark is reported as 13.
    if (strict && !local.Clean())
        throw EEncodingError(QStringLiteral("%1 として読み込めないバイトがあります (位置 %2)。")
                                 .arg(enc.IcuName())
                                 .arg(local.FirstInvalidOffset + skip));
    return text;
}

QByteArray EncodeText(QStringView text, const TEncoding& encoding, bool writeBom, TEncodeReport* report) {
    const TEncoding enc = encoding.IsNull() ? TEncoding::ANSI() : encoding;
    QByteArray bytes = writeBom ? enc.Preamble() : QByteArray();
    bytes += enc.Encode(text, report);
    return bytes;
}

QByteArray ReadFileBytes(const QString& fileName, qint64 maxBytes) {
    return maxBytes < 0 ? ReadRegularFile(fileName, MaxTextFileSize)
                        : ReadRegularFileHead(fileName, maxBytes);
}

QStringList LoadLinesFromBytes(const QByteArray& bytes, const TEncoding& encoding, TEncoding* used,
                               bool strict) {
    const QString text = DecodeText(bytes, encoding, used, strict);
    return OutOfMemoryIsAnEncodingError([&] { return SplitLines(text); });
}

QStringList LoadLinesFromDevice(QIODevice& device, const TEncoding& encoding, TEncoding* used, bool strict) {
    return LoadLinesFromBytes(device.readAll(), encoding, used, strict);
}

QStringList LoadLinesFromFile(const QString& fileName, const TEncoding& encoding, TEncoding* used,
                              bool strict) {
    return LoadLinesFromBytes(ReadFileBytes(fileName), encoding, used, strict);
}

void SaveLinesToDevice(QIODevice& device, const QStringList& lines, const TEncoding& encoding,
                       bool writeBom) {
    // Encoded in full before the first write, so an encoding failure leaves the device untouched.
    const QByteArray bytes = EncodeText(JoinLines(lines), encoding, writeBom);
    // A short count is as much a failure as -1; bytes the device already took are not taken back.
    if (device.write(bytes) != bytes.size())
        throw EFileStreamError(QStringLiteral("書き込みに失敗しました。%1").arg(device.errorString()));
}

void SaveBytesToFile(const QString& fileName, const QByteArray& bytes) {
    SaveFileAtomically(fileName, bytes);
}

void SaveLinesToFile(const QString& fileName, const QStringList& lines, const TEncoding& encoding,
                     bool writeBom) {
    SaveBytesToFile(fileName, EncodeText(JoinLines(lines), encoding, writeBom));
}
