#pragma once
// Text encodings addressed by Windows code page, converted with ICU.
//
// Contract:
// - TEncoding is a small value: a null TEncoding means "no encoding" (automatic, or nothing found).
//   Copies are cheap and compare equal when they stand for the same encoding object kind.
// - GetEncoding(codePage) knows every code page in SupportedCodePages(); an unknown code page, or
//   one the installed ICU lacks, raises EEncodingError naming the code page.
// - ANSI() is the platform's ANSI code page, which is UTF-8 here (code page 65001), but unlike
//   UTF8() it has no byte-order mark: a file written in ANSI starts with its text.
// - Decode never throws on bad input: invalid or truncated byte sequences become U+FFFD and are
//   counted in the optional TDecodeReport. Encode replaces characters the target cannot hold with
//   "?" (or the encoding's own substitute) and counts them in the optional TEncodeReport.
// - Preamble() is the byte-order mark written before the text (UTF-8, UTF-16 LE/BE only), empty
//   for their forms without a mark (ANSI, and WithoutPreamble()).
// - DetectBom looks for a UTF-8, UTF-16 LE or UTF-16 BE mark at the start of the bytes.
// - IsWellFormedUtf8 tells whether bytes are well-formed UTF-8 in the Unicode standard's sense (no
//   overlong form, no surrogate, nothing past U+10FFFF, no cut sequence): exactly the bytes the
//   UTF-8 decoding reads without a replacement. It checks tens of bytes per instruction on large
//   input, so a reader can check a whole file before it works on the bytes themselves.
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

ORVANTA_EXCEPTION_CLASS(EEncodingError, Exception)

struct TDecodeReport {
    qsizetype InvalidCount = 0;        // invalid or truncated byte sequences met
    qsizetype FirstInvalidOffset = -1; // byte offset of the first one, -1 when none
    bool Clean() const { return InvalidCount == 0; }
};

struct TEncodeReport {
    qsizetype UnmappableCount = 0;       // characters the target encoding cannot hold
    qsizetype FirstUnmappableIndex = -1; // UTF-16 index of the first one, -1 when none
    bool Clean() const { return UnmappableCount == 0; }
};

class TEncoding {
public:
    TEncoding() = default; // the null encoding

    static TEncoding GetEncoding(int codePage);
    static bool IsAvailable(int codePage);
    // Every code page GetEncoding knows, in ascending order.
    static QList<int> SupportedCodePages();

    static TEncoding ANSI();
    static TEncoding ASCII();            // 20127
    static TEncoding Unicode();          // UTF-16 little-endian, 1200
    static TEncoding BigEndianUnicode(); // UTF-16 big-endian, 1201
    static TEncoding UTF8();             // 65001, with byte-order mark
    static TEncoding UTF7();             // 65000
    static TEncoding Default() { return ANSI(); }

    bool IsNull() const { return FEntry == nullptr; }
    explicit operator bool() const { return FEntry != nullptr; }
    int CodePage() const;
    // The ICU converter name this encoding uses ("windows-932", "UTF-16LE", ...); empty when null.
    QString IcuName() const;
    bool IsAnsi() const { return FAnsi; }

    QByteArray Preamble() const;
    // The same encoding without its byte-order mark (UTF-8 gives ANSI, UTF-16 a form that writes
    // no mark); an encoding without a mark is returned as it is. For text read without a mark,
    // so that writing it back keeps the form it had.
    TEncoding WithoutPreamble() const;

    QString Decode(const char* data, qsizetype size, TDecodeReport* report = nullptr) const;
    QString Decode(const QByteArray& bytes, TDecodeReport* report = nullptr) const {
        return Decode(bytes.constData(), bytes.size(), report);
    }
    QByteArray Encode(QStringView text, TEncodeReport* report = nullptr) const;

    // Length of the byte-order mark at the start of bytes (0 when none); found is set to the
    // encoding the mark stands for, or left as it was when there is none.
    static int DetectBom(const QByteArray& bytes, TEncoding& found);

    bool operator==(const TEncoding& other) const {
        return FEntry == other.FEntry && FAnsi == other.FAnsi && FNoPreamble == other.FNoPreamble;
    }
    bool operator!=(const TEncoding& other) const { return !(*this == other); }

    struct Entry;

private:
    TEncoding(const Entry* entry, bool ansi) : FEntry(entry), FAnsi(ansi) {}
    const Entry* FEntry = nullptr; // Not owned; points into the static code-page table.
    bool FAnsi = false;
    bool FNoPreamble = false; // a UTF-16 form read without its mark
};

bool IsWellFormedUtf8(const char* data, qsizetype size);
