#pragma once
// Splits delimited text (CSV, TSV, clipboard text of spreadsheets) into rows of string fields.
//
// Contract:
// - LoadFromText parses the whole text at once; the rows are replaced, the two quoted-index lists
//   are not cleared (they accumulate over loads).
// - Quoting: a field that starts with a run of one quote character is quoted when the run is odd
//   long; every doubled quote is one literal quote; characters after the closing quote belong to
//   the same field; a quote inside an unquoted field is ordinary. Two quotes followed by the
//   delimiter, a line break, the last character or the end of the text are an empty field.
// - CR, LF and CR LF end a row outside quotes; inside quotes they are kept in the field. A text
//   that ends with a line break yields no further row; an empty line is a row of one empty field.
// - A row may hold at most MaxFieldCount fields; one more raises ECSVError, and the rows read
//   before the failing row stay in the reader.
// - LoadFromFile reads the file as lines in the given encoding (a null TEncoding: a byte-order
//   mark decides, else ANSI), with CR LF after every line; with CR or LF as the delimiter, which
//   separates fields there as in a text, it parses the file's text as it stands (LoadFromText).
//   Undecodable bytes raise EEncodingError, file errors EFileStreamError (only a regular file is
//   read). Running out of memory while reading or parsing raises ECSVError.
// - Rows(i) and SetRows(i, row) check i against 0..Count-1 and raise ECSVError otherwise;
//   SetRows inserts the row before row i. A row reads the same whatever delimiter, quote
//   characters or field limit are set after its load.
// - Storage: the fields' text is kept packed, one after another in one buffer, with a length per
//   field and a stretch of fields per row; Rows(i) makes the row's strings when it is asked for.
//   A file in UTF-8 (or ASCII) read with a delimiter and quote characters from ASCII, which never
//   occur inside a UTF-8 sequence, is kept as its bytes instead: the load checks the bytes are
//   well-formed and finds the rows and the fields, keeping where each row starts and each field's
//   size in bytes (one byte for a field shorter than 255 bytes); Rows(i) decodes row i's fields
//   from there, parsing again only a field with doubled quotes, text after its closing quote or
//   a line break read as CR LF. Other encodings are decoded whole and then parsed. So a load
//   costs no allocation per field, and a large file takes about its size and a byte per field.
//   The strings of a row made from the bytes share one allocation (see Rows in the source).
#include "Platform/Core/Exception.h"
#include "Platform/Text/Encoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

ORVANTA_EXCEPTION_CLASS(ECSVError, Exception)

using TCSVRow = QStringList;
using TCSVRows = QList<TCSVRow>;

// Character codes 0-255 that open a quoted field.
class TQuoteCharSet {
public:
    TQuoteCharSet() = default;
    TQuoteCharSet(std::initializer_list<char16_t> chars) {
        for (char16_t c : chars)
            Include(c);
    }
    void Include(char16_t c) {
        if (c < 256)
            FBits.set(c);
    }
    void Exclude(char16_t c) {
        if (c < 256)
            FBits.reset(c);
    }
    bool Contains(QChar c) const { return Contains(c.unicode()); }
    bool Contains(char16_t c) const { return c < 256 && FBits.test(c); }
    bool operator==(const TQuoteCharSet& other) const { return FBits == other.FBits; }

private:
    std::bitset<256> FBits;
};

class TCSVReader {
public:
    TCSVReader();

    void Clear();
    void LoadFromFile(const QString& FileName, const TEncoding& Encoding = TEncoding());
    void LoadFromText(const QString& inText);

    TCSVRow Rows(int Index) const;
    void SetRows(int Index, const TCSVRow& Row);
    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }

    const TQuoteCharSet& QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(const TQuoteCharSet& Value) { FQuoteChar = Value; }
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar Value) { FDelimiter = Value; }
    int MaxFieldCount() const { return FMaxFieldCount; }
    void SetMaxFieldCount(int Value) { FMaxFieldCount = Value; }
    int FieldBufferSize() const { return FFieldBufferSize; }
    void SetFieldBufferSize(int Value) { FFieldBufferSize = Value; }
    const QList<int>& QuatedIndexList() const { return FQuatedIndexList; }
    const QList<int>& HeaderQuatedIndexList() const { return FHeaderQuatedIndexList; }

private:
    struct TPackedRow {
        qsizetype DataStart;  // offset of the row's first field in FData
        qsizetype FirstField; // index of its first field in FFieldLengths
        int FieldCount;
    };
    // Receivers of the parse: one packs a text's fields, one finds a file's rows in its bytes.
    struct TPackSink;
    struct TByteScanSink;
    // An entry of FRows with this bit is an index into FPacked, else the row's place among the rows
    // of the loaded bytes (files are read only up to 2 GiB, so such numbers leave the bit free).
    static constexpr uint32_t PackedRow = 0x80000000u;
    // A field's size in FFieldSizes that stands for one of at least this many bytes, whose size is
    // kept in FLongFields.
    static constexpr uint8_t LongField = 255;

    void CheckIndex(int Index) const;
    void Grow();
    void ParseText(const QString& inText, bool asLines);
    // Loads a file's bytes without decoding them when their encoding and the reader's delimiter and
    // quote characters allow it and the bytes are well-formed; false (and nothing changed) when not.
    // asLines: parsed as the text read as lines and joined with CR LF.
    bool LoadBytes(const QByteArray& Bytes, const TEncoding& Encoding, bool asLines);
    // Appends a row's fields to the packed storage; the row reference is the caller's to place.
    TPackedRow PackRow(const TCSVRow& Row);

    QString FData;
    std::vector<uint32_t> FFieldLengths;
    std::vector<TPackedRow> FPacked;
    std::vector<uint32_t> FRows;
    // The bytes of the file loaded last (rows read from them start at FBytesStart, after its
    // byte-order mark) and the delimiter and quote characters they were parsed with.
    QByteArray FBytes;
    qsizetype FBytesStart = 0;
    char16_t FBytesDelimiter = u',';
    TQuoteCharSet FBytesQuoteChar;
    bool FBytesAsLines = true;
    // Each row of the bytes: where its first byte is and (with one more entry at the end) its
    // first field in FFieldSizes; each field: how many bytes it spans up to its delimiter or
    // line break, LongField standing for a size kept in FLongFields (field, size; in field order).
    std::vector<uint32_t> FByteRowStart;
    std::vector<uint32_t> FByteRowField;
    std::vector<uint8_t> FFieldSizes;
    std::vector<std::pair<uint32_t, uint32_t>> FLongFields;
    int FCount = 0;
    int FCapacity = 0;
    TQuoteCharSet FQuoteChar{u'"'};
    QChar FDelimiter = u',';
    int FMaxFieldCount = 256;
    int FFieldBufferSize = 4096;
    QList<int> FQuatedIndexList;
    QList<int> FHeaderQuatedIndexList;
};
