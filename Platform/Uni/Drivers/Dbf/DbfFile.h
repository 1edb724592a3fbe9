#pragma once
// Reading and writing one dBase-family table file (.dbf) with its memo file (.dbt or .fpt).
//
// Contract:
// - The bytes come from outside and are untrusted: the header length, record length, field count,
//   field offsets and widths, the record count and every memo block number and length are checked
//   against the bytes before use. A damaged file raises EDbfError saying what is wrong; nothing
//   is read past the end of the bytes.
// - Field types: C, N, F, L, D, M (text memo), I, B, T, Y, G/P (binary memo) and the hidden
//   _NullFlags field of Visual FoxPro. B is a double in Visual FoxPro tables and a binary memo
//   in dBase tables, as each family defines it. Deleted records are skipped.
// - Values: C trailing blanks are padding and dropped (leading blanks stay); a blank N, F, D, L
//   is NULL; NULL also where the _NullFlags bit of a nullable field says so. Numbers come as
//   exact decimal text (vkText, Decimal), Y as decimal text with four decimals, I as an integer,
//   B (Visual FoxPro) as a float, D as a date, T as a date-time to the millisecond.
// - A value that cannot be read as its field's type (a malformed number or date, text that is
//   invalid in the code page, a field type not listed above) comes as NULL or as its raw bytes,
//   and the table is marked Lossy: writing it back would change what was not understood.
// - Text is decoded with the code page of the file's language-driver byte unless the caller
//   forces one; 65001 is UTF-8. Files without the byte use the caller's default code page.
// - The writer builds the table file from field definitions and rows, and a memo file that keeps
//   the old memo file's blocks unchanged and appends what is new, so that the old table file still
//   reads correctly with the new memo file (the two files are replaced one after the other).
//   Every value is checked against its field: text too long, a number that does not fit its width
//   or decimals, a date outside 0001-9999, a NULL where the format cannot hold one raise EDbfError
//   naming the column; nothing is cut or rounded silently.
#include "Platform/Core/Exception.h"
#include "Platform/Uni/UniTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

ORVANTA_EXCEPTION_CLASS(EDbfError, Exception)

// The file families the driver writes (the DBFFormat option's values).
enum class TDbfFormat { dfdBaseIII, dfdBaseIV, dfdBaseV, dfVisualFoxPro, dfClipper };

struct TDbfField {
    QString Name;
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
    uint8_t Flags = 0; // Visual FoxPro: 0x01 system, 0x02 nullable, 0x04 binary
    int Offset = 0;    // of the field in the record, after the deletion flag byte
    int NullBit = -1;  // its bit in _NullFlags, -1 when it has none
    bool Binary() const { return (Flags & 0x04) != 0 || Type == 'G' || Type == 'P'; }
    bool Nullable() const { return NullBit >= 0; }
};

struct TDbfTableDef {
    uint8_t Version = 0x30;
    uint8_t LanguageDriver = 0;
    int CodePage = 65001;          // what text is read and written in
    std::vector<TDbfField> Fields; // the visible fields, without _NullFlags
    int NullFlagsOffset = -1;      // of _NullFlags in the record, -1 when the table has none
    int NullFlagsLength = 0;
    int RecordLength = 1; // with the deletion flag byte
    bool VisualFoxPro() const { return Version == 0x30 || Version == 0x31 || Version == 0x32; }
    bool FoxProMemo() const { return VisualFoxPro() || Version == 0xF5 || Version == 0xFB; }
    bool HasMemo() const;
    bool HasNullFlags() const;
};

struct TDbfReadOptions {
    int ForcedCodePage = 0;       // 0: the file's language-driver byte decides
    int DefaultCodePage = 65001;  // for files without a language-driver byte
    bool ClipperLongChar = false; // C fields longer than 255 (decimals byte as the high byte)
};

// What reading a table file gives besides its rows.
struct TDbfReadResult {
    TDbfTableDef Def;
    bool Lossy = false;
    QString LossyReason;
    // The memo blocks in use, by their content ('T' or 'B' then the stored bytes): a value that
    // is written back unchanged keeps its block.
    QHash<QByteArray, uint32_t> MemoBlocks;
};

// Whether a memo file belongs with a table file of this version: ".fpt" or ".dbt".
QString DbfMemoSuffix(const TDbfTableDef& def);
// The code page of a language-driver byte (0 when unknown), and the byte for a code page in a
// family (0 when none).
int DbfCodePageOfLanguageDriver(uint8_t ldid);
uint8_t DbfLanguageDriverOfCodePage(int codePage, bool visualFoxPro);

// Reads the header and every record that is not deleted; row is called once per record with one
// value per visible field. memo is the memo file's bytes (empty when there is none); a memo
// reference then raises. Raises EDbfError for a damaged file.
TDbfReadResult ReadDbf(const QByteArray& dbf, const QByteArray& memo, const TDbfReadOptions& options,
                       const std::function<void(std::vector<TUniValue>& row)>& row);

// The header alone: head holds at least the header's bytes, fileSize is the length of the whole
// file, which must hold the records the header counts. Raises EDbfError as ReadDbf does.
TDbfTableDef ReadDbfHeader(const QByteArray& head, qint64 fileSize, const TDbfReadOptions& options,
                           qint64& recordCount, qint64& headerLength);

// The bytes of a memo file where the reader needs them (a file read piece by piece).
class TDbfMemoSource {
public:
    virtual ~TDbfMemoSource() = default;
    virtual qint64 Size() const = 0;
    // n bytes at offset (inside Size()); raises when they cannot be read.
    virtual void ReadAt(qint64 offset, char* out, qint64 n) const = 0;
};

// Reads single fields of records, each value exactly as ReadDbf gives it (the header's def, the
// memo file through memo, which may be null when there is none and must outlive the reader).
// What ReadDbf reports as lossy comes as the same value here; the caller that needs to know
// reads the file with ReadDbf.
class TDbfRecordReader {
public:
    TDbfRecordReader(const TDbfTableDef& def, const TDbfMemoSource* memo);
    ~TDbfRecordReader();
    // record: the record's RecordLength bytes, deletion flag first. Raises EDbfError for a damaged
    // memo reference.
    void Read(const char* record, size_t field, TUniValue& value) const;

    struct TImpl; // the reader's state, of DbfFile.cpp alone

private:
    std::unique_ptr<TImpl> FImpl;
};

// The header's version byte for a new table of a family, with or without memo fields.
uint8_t DbfVersionOfFormat(TDbfFormat format, bool withMemo);
// Lays out offsets and _NullFlags bits of def's fields (after they were set or changed).
void DbfLayoutFields(TDbfTableDef& def);

// Builds a table file. nextRow fills row and answers false after the last one. oldMemo (the
// memo file as it is, empty when none) and memoBlocks (from ReadDbf) let unchanged memo values
// keep their blocks; newMemo receives the memo file to write (empty when the table has no memo
// field). Raises EDbfError naming the column for a value that does not fit.
QByteArray WriteDbf(const TDbfTableDef& def, const std::function<bool(std::vector<TUniValue>& row)>& nextRow,
                    const QByteArray& oldMemo, const QHash<QByteArray, uint32_t>& memoBlocks,
                    QByteArray& newMemo);
