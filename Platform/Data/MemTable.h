#pragma once
// TMemTable: the in-memory table that holds results, schema tables, parameter and filter lists.
//
// Made from field definitions (CreateDataSet) or loaded from a data packet (LoadFromFile /
// LoadFromStream / LoadFromBytes: our binary format or our XML, recognised by content). Packets
// carry field definitions, rows, NULLs, the change log and the optional parameters.
// CloneCursor makes another cursor over the same rows with its own order, filter and position.
// BeginAppend gives loaders a fast path that writes typed values straight into the columns.
#include "Platform/Data/DataSet.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class TDataPacketFormat : uint8_t { dfBinary, dfXML };

class TMemTable;

// Appends rows to a memory table without fields or variants: set the columns of one row (by
// field definition index; columns not set stay NULL), Post it, repeat. The cursors over the
// table see the new rows when Finish runs (also on destruction). Setters convert between the
// numeric kinds; text goes to text columns, bytes to byte columns. An appender is finished before
// its table is closed or destroyed.
class TRowAppender {
public:
    explicit TRowAppender(TMemTable& table, size_t expectedRows = 0);
    ~TRowAppender();
    TRowAppender(TRowAppender&& other) noexcept;
    TRowAppender(const TRowAppender&) = delete;
    TRowAppender& operator=(const TRowAppender&) = delete;
    TRowAppender& operator=(TRowAppender&&) = delete;

    int ColumnCount() const { return FStore ? FStore->ColumnCount() : 0; }
    // The setters of the common cases (the value's own kind of column) are inline: a bulk fetch
    // calls one per cell. Every other case goes through the out-of-line conversions.
    void SetNull(int col) { FStore->Column(col).SetNull(Row()); }
    void SetBool(int col, bool v) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skBoolean)
            c.SetBool(Row(), v);
        else
            SetValue(col, v);
    }
    void SetInt32(int col, int32_t v) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skInt32)
            c.SetInt32(Row(), v);
        else
            SetInt32Other(c, col, v);
    }
    void SetInt64(int col, int64_t v) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skInt64)
            c.SetInt64(Row(), v);
        else
            SetInt64Other(c, col, v);
    }
    void SetFloat(int col, double v) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skFloat)
            c.SetFloat(Row(), v);
        else if (c.Kind() == TStorageKind::skVariant)
            c.SetVariantReal(Row(), v);
        else
            SetValue(col, v);
    }
    // A TDateTime number, rounded to the microsecond.
    void SetDateTime(int col, TDateTime v);
    void SetExact(int col, const TExactDateTime& v) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skDateTime)
            c.SetExact(Row(), v);
        else
            SetValue(col, QVariant::fromValue(v));
    }
    // A value of a variant column in its class (text or bytes); other columns take it as
    // SetUtf8 or SetBytes would.
    void SetVariantBytes(int col, TVariantClass cls, const char* data, size_t size);
    TStorageKind Kind(int col) const;
    // The column becomes a variant column (TMemTable::ConvertColumnToVariant), the rows already
    // appended and the one being set included.
    void ConvertToVariant(int col);
    void SetText(int col, QStringView v);
    void SetUtf8(int col, const char* data, size_t size) {
        TColumnStore& c = FStore->Column(col);
        if ((c.Kind() == TStorageKind::skText && !IsDecimalColumn(col)) || c.Kind() == TStorageKind::skBytes)
            c.SetBytes(Row(), data, size);
        else
            SetUtf8Other(c, col, data, size);
    }
    void SetBytes(int col, const char* data, size_t size);
    // Decimal text already in normal form (as DataConvert::TryNormaliseDecimal gives it, ASCII),
    // stored as it stands in a BCD column; other columns take it as SetUtf8 would.
    void SetNormalDecimal(int col, const char* data, size_t size) {
        TColumnStore& c = FStore->Column(col);
        if (c.Kind() == TStorageKind::skText && IsDecimalColumn(col))
            c.SetBytes(Row(), data, size);
        else
            SetUtf8(col, data, size);
    }
    // Slow path for odd types (BCD text, conversions): as TField::SetValue would convert.
    void SetValue(int col, const QVariant& v);
    void Post() {
        FLast = Row();
        FRow = InvalidRowId;
        ++FPosted;
    }
    void Finish();
    size_t Posted() const { return FPosted; }
    // The row the last Post ended (InvalidRowId before the first).
    TRowId LastPosted() const { return FLast; }

private:
    TRowId Row() { return FRow != InvalidRowId ? FRow : NewRow(); }
    TRowId NewRow();
    bool IsDecimalColumn(int col) const {
        const TFieldType t = FStore->ColumnType(col);
        return t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
    }
    void SetInt32Other(TColumnStore& c, int col, int32_t v);
    void SetInt64Other(TColumnStore& c, int col, int64_t v);
    void SetUtf8Other(TColumnStore& c, int col, const char* data, size_t size);

    TMemTable* FTable; // Not owned.
    std::shared_ptr<TRowStore> FStore;
    TRowId FFirst = InvalidRowId;
    TRowId FRow = InvalidRowId;
    TRowId FLast = InvalidRowId;
    size_t FPosted = 0;
    std::string FScratch;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

class TMemTable : public TDataSet {
public:
    TMemTable();
    ~TMemTable() override;

    // A new, empty set of rows from the field definitions; the table opens.
    void CreateDataSet();
    // Removes every row and the change log (all cursors over the rows see it).
    void EmptyDataSet();
    // This table becomes another cursor over source's rows (source must be open). Without reset
    // it takes over source's order, filter and current record; with reset it starts unordered and
    // unfiltered at the first record.
    void CloneCursor(TMemTable& source, bool reset = false);

    TRowAppender BeginAppend(size_t expectedRows = 0);
    // The column of field definition `col` becomes ftVariant in place, every row keeping its
    // value exactly (TRowStore::ConvertToVariant); the definitions and fields of every cursor
    // over the rows follow. For a loader that meets a value the column's type cannot hold.
    void ConvertColumnToVariant(int col);

    // Named values carried with the packet (for instance the SQL a result came from).
    void SetOptionalParam(const QString& name, const QVariant& value);
    QVariant GetOptionalParam(const QString& name) const;
    const std::vector<std::pair<QString, QVariant>>& OptionalParams() const { return FParams; }

    QByteArray SaveToBytes(TDataPacketFormat format = TDataPacketFormat::dfBinary) const;
    void SaveToStream(QIODevice& device, TDataPacketFormat format = TDataPacketFormat::dfBinary) const;
    // Written atomically (SaveFileAtomically): a save that fails, a full disk included, raises
    // EFileStreamError and leaves the old file whole. The format is the caller's choice (binary
    // unless told otherwise).
    void SaveToFile(const QString& fileName, TDataPacketFormat format = TDataPacketFormat::dfBinary) const;
    // Replaces definitions, rows, log and parameters; the table opens. Damaged input, or input
    // too large for memory, raises EDatabaseError and leaves the table as it was; so does a
    // packet of more than maxRows rows (counted while reading).
    void LoadFromBytes(const QByteArray& data, uint64_t maxRows = ~uint64_t(0));
    void LoadFromStream(QIODevice& device);
    // Only a regular file of at most MaxDataPacketFileBytes is read (a FIFO, a device or a larger
    // file raises EFileStreamError without being read).
    void LoadFromFile(const QString& fileName);
    static constexpr qint64 MaxDataPacketFileBytes = qint64(2) << 30;

    // Bytes of memory held by the rows (all cursors share them).
    size_t MemoryBytes() const;

    // Whether the rows keep a change log once the table opens (the default). Off, every open
    // (made afresh, loaded from a packet that carried a log, or re-created) leaves plain rows:
    // a loaded log is merged and edits change the rows directly, so nothing ever shows as a
    // pending change. For tables the program fills itself and never applies anywhere.
    bool LogChangesOnOpen() const { return FLogChangesOnOpen; }
    void SetLogChangesOnOpen(bool on);

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    friend class TRowAppender;
    void DropChangeLog();
    std::vector<std::pair<QString, QVariant>> FParams;
    std::shared_ptr<TRowStore> FPendingStore; // set by CreateDataSet / Load / CloneCursor for the next open
    bool FAppending = false;
    bool FLogChangesOnOpen = true;
};
