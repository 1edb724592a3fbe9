/*
 * Fills the encoding and code-page pick lists and guesses the encoding of a text from its leading
 * bytes. For a file, DetectFileEncoding reads the head and hands it to DetectEncoding, which runs
 * its tests from the most telling evidence to the weakest and returns at the first match. That
 * order matters, because the later byte patterns also accept much text that belongs to the earlier
 * ones. The pattern helpers look only at the bytes they are given, and the tables and captions are
 * constant, so no state is kept between calls.
 */
#include "Project/Main/foundation/EncodingList.h"

#include "Platform/Core/SafeFile.h"

#include <array>

namespace {

struct CodePageRow {
    int CodePage;
    const char16_t* Name;
};

// Rows appear in the list in this order. Keep the array size equal to the number of rows: too
// small a size does not compile, while too large a one adds rows with code page 0, the value that
// stands for automatic detection.
constexpr std::array<CodePageRow, 40> kCodePageRows{{
    {932, u"日本語 (シフト JIS)"},
    {1200, u"Unicode (UTF-16)"},
    {65001, u"Unicode (UTF-8)"},
    {708, u"アラビア語 (ASMO 708)"},
    {720, u"アラビア語 (DOS)"},
    {852, u"中央ヨーロッパ言語 (DOS)"},
    {862, u"ヘブライ語 (DOS)"},
    {866, u"キリル言語 (DOS)"},
    {874, u"タイ語 (Windows)"},
    {936, u"簡体字中国語 (GB2312)"},
    {949, u"韓国語"},
    {950, u"繁体字中国語 (Big5)"},
    {1201, u"Unicode (UTF-16 BE)"},
    {1250, u"中央ヨーロッパ言語 (Windows)"},
    {1251, u"キリル言語 (Windows)"},
    {1252, u"西ヨーロッパ言語"},
    {1253, u"ギリシャ語 (Windows)"},
    {1254, u"トルコ語 (Windows)"},
    {1255, u"ヘブライ語 (Windows)"},
    {1256, u"アラビア語 (Windows)"},
    {1257, u"バルト言語 (Windows)"},
    {1258, u"ベトナム語 (Windows)"},
    {20866, u"キリル言語 (KOI8-R)"},
    {21866, u"キリル言語 (KOI8-U)"},
    {28592, u"中央ヨーロッパ言語 (ISO)"},
    {28593, u"ラテン 3 (ISO)"},
    {28594, u"バルト言語 (ISO)"},
    {28595, u"キリル言語 (ISO)"},
    {28596, u"アラビア語 (ISO)"},
    {28597, u"ギリシャ語 (ISO)"},
    {28598, u"ヘブライ語 (ISO-Visual)"},
    {38598, u"ヘブライ語 (ISO-Logical)"},
    {50220, u"日本語 (JIS)"},
    {50221, u"日本語 (JIS 1 バイト カタカナ可)"},
    {50222, u"日本語 (JIS 1 バイト カタカナ可 - SO/SI)"},
    {50225, u"韓国語 (ISO)"},
    {51932, u"日本語 (EUC)"},
    {51949, u"韓国語 (EUC)"},
    {52936, u"簡体字中国語 (HZ)"},
    {65000, u"Unicode (UTF-7)"},
}};

const QString kAuto = QStringLiteral("自動判定");
const QString kWithBom = QStringLiteral("　(BOM付)");

inline bool In(unsigned char b, unsigned char lo, unsigned char hi) {
    return b >= lo && b <= hi;
}

// Looks for ESC followed by "$@", "$B", "$D", "(B", "(I" or "(J", the sequences that switch
// character sets in ISO-2022 Japanese text. The loop bound keeps both following bytes inside the
// data.
bool HasIso2022Escape(const unsigned char* p, qsizetype n) {
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (p[i] != 0x1B)
            continue;
        const unsigned char a = p[i + 1], b = p[i + 2];
        if ((a == 0x24 && (b == 0x40 || b == 0x42 || b == 0x44)) ||
            (a == 0x28 && (b == 0x42 || b == 0x49 || b == 0x4A)))
            return true;
    }
    return false;
}

// Strict UTF-8: at least one multi-byte sequence and no malformed one. When the text goes on past
// the sample, a sequence whose valid beginning runs into the end of the sample counts as a
// well-formed one: the sample cut it, not the writer. It may be the first one met, as in a file
// that is plain text up to the sample's end. When the sample is the whole text, a cut sequence is
// malformed.
bool IsUtf8(const unsigned char* p, qsizetype n, bool cut) {
    bool multi = false;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more;
        // Allowed range of the second byte. Some lead bytes narrow it to shut out overlong forms,
        // surrogates and values above U+10FFFF: E0 80 80 fails because 80 is below A0, and ED A0
        // 80 fails because A0 is above 9F.
        unsigned char lo = 0x80, hi = 0xBF;
        if (In(b, 0xC2, 0xDF)) {
            more = 1;
        } else if (b == 0xE0) {
            more = 2;
            lo = 0xA0;
        } else if (In(b, 0xE1, 0xEC) || In(b, 0xEE, 0xEF)) {
            more = 2;
        } else if (b == 0xED) {
            more = 2;
            hi = 0x9F;
        } else if (b == 0xF0) {
            more = 3;
            lo = 0x90;
        } else if (In(b, 0xF1, 0xF3)) {
            more = 3;
        } else if (b == 0xF4) {
            more = 3;
            hi = 0x8F;
        } else {
            return false;
        }
        // The bytes that are present are checked before the end is reached. With cut set, a sample
        // ending in E3 81 passes, but one ending in E3 41 is still rejected.
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n)
                return cut; // cut by the end of the sample, or by the writer
            const unsigned char c = p[i + k];
            if (k == 1 ? !In(c, lo, hi) : !In(c, 0x80, 0xBF))
                return false;
        }
        multi = true;
        i += more + 1;
    }
    // Plain ASCII gives false here, and in IsEucJp too, so it is left to the Shift-JIS test.
    return multi;
}

// Accepts 8E plus one byte, 8F plus two bytes, and pairs of bytes from A1 to FE. As in IsUtf8, at
// least one multi-byte character is required, so ASCII alone does not count as EUC-JP.
bool IsEucJp(const unsigned char* p, qsizetype n) {
    bool multi = false;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
        } else if (b == 0x8E) {
            if (i + 1 >= n || !In(p[i + 1], 0xA1, 0xDF))
                return false;
            i += 2;
            multi = true;
        } else if (b == 0x8F) {
            if (i + 2 >= n || !In(p[i + 1], 0xA1, 0xFE) || !In(p[i + 2], 0xA1, 0xFE))
                return false;
            i += 3;
            multi = true;
        } else if (In(b, 0xA1, 0xFE)) {
            if (i + 1 >= n || !In(p[i + 1], 0xA1, 0xFE))
                return false;
            i += 2;
            multi = true;
        } else {
            return false;
        }
    }
    return multi;
}

// Unlike the two tests above, this one needs no multi-byte character, so ASCII and empty data
// pass. The trail byte has to be skipped with its lead: in 83 80 the second byte is valid as a
// trail but would be rejected as a lead.
bool IsShiftJis(const unsigned char* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80 || In(b, 0xA1, 0xDF)) {
            ++i;
        } else if (In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC)) {
            if (i + 1 >= n)
                return false;
            const unsigned char t = p[i + 1];
            if (!In(t, 0x40, 0x7E) && !In(t, 0x80, 0xFC))
                return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

void FillEncodingList(TEncodingItems& list, bool withAuto) {
    list.clear();
    if (withAuto)
        list.append({kAuto, TEncoding()});
    list.append({QStringLiteral("ANSI"), TEncoding::ANSI()});
    list.append({QStringLiteral("ASCII"), TEncoding::ASCII()});
    list.append({QStringLiteral("UNICODE"), TEncoding::Unicode()});
    list.append({QStringLiteral("Big Endian Unicode"), TEncoding::BigEndianUnicode()});
    list.append({QStringLiteral("UTF-8"), TEncoding::UTF8()});
    list.append({QStringLiteral("UTF-7"), TEncoding::UTF7()});
}

void FillCodePageList(TCodePageItems& list, bool withAuto, int& selected) {
    TCodePageItems rows;
    if (withAuto) {
        rows.append({kAuto, 0});
        rows.append({QStringLiteral("ANSI"), TEncoding::ANSI().CodePage()});
        rows.append({QStringLiteral("ASCII"), TEncoding::ASCII().CodePage()});
        // The suffix distinguishes these rows in the caption only; the item itself stores just the
        // code page number.
        rows.append({QStringLiteral("Unicode") + kWithBom, TEncoding::Unicode().CodePage()});
        rows.append(
            {QStringLiteral("Big Endian Unicode") + kWithBom, TEncoding::BigEndianUnicode().CodePage()});
        rows.append({QStringLiteral("UTF-8") + kWithBom, TEncoding::UTF8().CodePage()});
        rows.append({QStringLiteral("UTF-7"), TEncoding::UTF7().CodePage()});
    }
    for (const CodePageRow& r : kCodePageRows)
        rows.append({QStringLiteral("%1 : %2").arg(r.CodePage).arg(QString::fromUtf16(r.Name)), r.CodePage});
    list = rows;
    // Row 0 is the automatic row when withAuto is set, otherwise code page 932, the first of the
    // table.
    selected = 0;
}

TEncoding DetectEncoding(const QByteArray& sample, bool* byBom, bool cutFromLongerText) {
    // Cleared before any test, so every exit without a mark, including the one through the
    // exception handler, leaves a defined answer. The pointer may be null.
    if (byBom)
        *byBom = false;
    const auto* p = reinterpret_cast<const unsigned char*>(sample.constData());
    const qsizetype n = sample.size();
    try {
        if (n == 0)
            return TEncoding();
        TEncoding bom;
        if (TEncoding::DetectBom(sample, bom) > 0) {
            if (byBom)
                *byBom = true;
            return bom;
        }
        // These texts can consist of 7-bit bytes alone, which the Shift-JIS test would accept as
        // code page 932, so the escapes have to be looked for first.
        if (HasIso2022Escape(p, n))
            return TEncoding::GetEncoding(50221);
        // ASCII characters in UTF-16 have a zero high byte, at odd offsets in little endian ('A'
        // is 41 00) and at even offsets in big endian. An odd length cannot be whole UTF-16 units
        // and skips the test.
        if (n >= 2 && n % 2 == 0) {
            qsizetype zOdd = 0, zEven = 0;
            for (qsizetype i = 0; i < n; i += 2) {
                zEven += p[i] == 0;
                zOdd += p[i + 1] == 0;
            }
            // Zeros on one side must exceed a twentieth of the bytes and also twice the count on
            // the other side. For 100 bytes the threshold is 5: six odd zeros against two even
            // ones give little endian, but six against three do not. Below 20 bytes the threshold
            // is 0, so a single zero can decide.
            const qsizetype threshold = n / 20;
            // Past the mark rule, the text has no mark: the forms without one, so a file saved
            // in the encoding found keeps the bytes it had.
            if (zOdd > threshold && zOdd > 2 * zEven)
                return TEncoding::Unicode().WithoutPreamble();
            if (zEven > threshold && zEven > 2 * zOdd)
                return TEncoding::BigEndianUnicode().WithoutPreamble();
        }
        // Must come before Shift-JIS, since UTF-8 Japanese can pass that test as well: E3 81 82 E3
        // 81 84 also reads as the valid pairs E3 81, 82 E3 and 81 84.
        if (IsUtf8(p, n, cutFromLongerText))
            return TEncoding::UTF8().WithoutPreamble();
        // Must come before Shift-JIS, where bytes A1 to DF are valid single characters: the EUC-JP
        // pair A4 A2 would pass there as two of them.
        if (IsEucJp(p, n))
            return TEncoding::GetEncoding(20932);
        if (IsShiftJis(p, n))
            return TEncoding::GetEncoding(932);
    } catch (const Exception&) {
        // An encoding this installation lacks: nothing found.
    }
    return TEncoding();
}

TEncoding DetectFileEncoding(const QString& FileName) {
    QByteArray sample;
    qint64 fileSize = 0;
    try {
        // Only a regular file: a FIFO or a device in its place must not block or be read forever.
        sample = ReadRegularFileHead(FileName, DetectSampleSize, &fileSize);
    } catch (const Exception&) {
        return TEncoding();
    }
    // This minimum applies to files only; DetectEncoding itself also judges shorter samples.
    if (sample.size() < 4)
        return TEncoding();
    // A file larger than its sample is reported as cut. At 20000 bytes the sample is at most
    // 16384, so a UTF-8 character split at its end is tolerated; a file that fits whole gets the
    // strict check.
    return DetectEncoding(sample, nullptr, fileSize > sample.size());
}
