/*
 * Appends rows straight into columns and opens, clones, loads and saves tables over a shared row
 * store. CreateDataSet, CloneCursor and LoadFromBytes leave a store in FPendingStore and call
 * Open, whose InternalOpen step attaches it. An appender writes to that store without telling the
 * cursors until Finish announces the whole range of new rows. Since several tables may hold one
 * store, a change of rows or of a column's type has to reach every cursor over it.
 */
#include "Platform/Data/MemTable.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/DataPacket.h"
#include "Platform/Data/Utf8Text.h"

#include <new>

// ---------------------------------------------------------------- appender

TRowAppender::TRowAppender(TMemTable& table, size_t expectedRows) : FTable(&table), FStore(table.Store()) {
    if (!FStore)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Reserve takes a total, so the rows already present are added to the expected ones.
    if (expectedRows)
        FStore->Reserve(size_t(FStore->RowSpan()) + expectedRows);
}

TRowAppender::TRowAppender(TRowAppender&& other) noexcept
    : FTable(other.FTable), FStore(std::move(other.FStore)), FFirst(other.FFirst), FRow(other.FRow),
      FLast(other.FLast), FPosted(other.FPosted) {
    // With FTable null, Finish on the moved-from appender returns at once, so its destructor
    // neither hides the row in progress nor announces the rows a second time.
    other.FTable = nullptr;
    other.FFirst = other.FRow = InvalidRowId;
}

TRowAppender::~TRowAppender() {
    try {
        Finish();
    } catch (...) {
        // A destructor must not throw; the rows stay in the store and the next rebuild shows them.
    }
}

// Runs on the first use of Row() after construction or after a Post. FFirst keeps the first row of
// the whole run, where Finish begins its announcement.
TRowId TRowAppender::NewRow() {
    FRow = FStore->NewRow();
    if (FFirst == InvalidRowId)
        FFirst = FRow;
    return FRow;
}

void TRowAppender::SetInt32Other(TColumnStore& c, int col, int32_t v) {
    switch (c.Kind()) {
    case TStorageKind::skInt64:
        c.SetInt64(Row(), v);
        break;
    case TStorageKind::skFloat:
        c.SetFloat(Row(), v);
        break;
    case TStorageKind::skVariant:
        c.SetVariantInteger(Row(), v);
        break;
    default:
        SetValue(col, v);
    }
}

void TRowAppender::SetInt64Other(TColumnStore& c, int col, int64_t v) {
    switch (c.Kind()) {
    case TStorageKind::skFloat:
        c.SetFloat(Row(), double(v));
        break;
    case TStorageKind::skVariant:
        c.SetVariantInteger(Row(), v);
        break;
    // 2147483647 still fits and is stored directly; 2147483648 does not, and falls through to
    // SetValue, whose conversion decides the outcome instead of a silent cut to 32 bits.
    case TStorageKind::skInt32:
        if (v >= INT32_MIN && v <= INT32_MAX) {
            c.SetInt32(Row(), int32_t(v));
            break;
        }
        [[fallthrough]];
    default:
        SetValue(col, qlonglong(v));
    }
}

void TRowAppender::SetDateTime(int col, TDateTime v) {
    TColumnStore& c = FStore->Column(col);
    if (c.Kind() == TStorageKind::skDateTime)
        c.SetExact(Row(), ExactFromDateTime(v, ExactKindOf(FStore->ColumnType(col))));
    else
        SetValue(col, v);
}

void TRowAppender::SetVariantBytes(int col, TVariantClass cls, const char* data, size_t size) {
    TColumnStore& c = FStore->Column(col);
    if (c.Kind() == TStorageKind::skVariant)
        c.SetVariantBytes(Row(), cls, data, size);
    else if (cls == TVariantClass::vcBlob)
        SetBytes(col, data, size);
    else
        SetUtf8(col, data, size);
}

TStorageKind TRowAppender::Kind(int col) const {
    return FStore->Column(col).Kind();
}

void TRowAppender::ConvertToVariant(int col) {
    FTable->ConvertColumnToVariant(col);
}

void TRowAppender::SetText(int col, QStringView v) {
    TColumnStore& c = FStore->Column(col);
    // Decimal columns are stored as text too, but must hold normalised digits, so they are kept
    // out of this direct path.
    if (c.Kind() == TStorageKind::skText &&
        !(FStore->ColumnType(col) == TFieldType::ftBCD || FStore->ColumnType(col) == TFieldType::ftFMTBcd)) {
        const size_t room = size_t(FEncoder.requiredSpace(v.size()));
        TRowId r = Row();
        // Short text is encoded in place at the end of the arena; long text (where the worst-case
        // room would waste a chunk's tail) goes through a reused buffer.
        if (room <= 4096) {
            // Room is asked for the worst case, but only the bytes really written are committed,
            // so the rest stays free for the next value. A null result sends the text through the
            // scratch buffer.
            if (char* at = c.BeginBytes(room)) {
                char* end = FEncoder.appendToBuffer(at, v);
                c.CommitBytes(r, size_t(end - at));
                return;
            }
        }
        FScratch.resize(room);
        char* end = FEncoder.appendToBuffer(FScratch.data(), v);
        c.SetBytes(r, FScratch.data(), size_t(end - FScratch.data()));
        return;
    }
    if (c.Kind() == TStorageKind::skText) {
        // Decimal text: normalised as SetValue would, without the round trip through variants.
        QString text = v.toString();
        QString normal;
        if (DataConvert::TryNormaliseDecimal(text, normal)) {
            QByteArray u = normal.toUtf8();
            c.SetBytes(Row(), u.constData(), size_t(u.size()));
            return;
        }
        SetValue(col, text); // raises the conversion error
        return;
    }
    SetValue(col, v.toString());
}

// Takes what the inline SetUtf8 does not store itself. Decimal columns arrive here as well, so
// that their text passes through the conversion in SetValue.
void TRowAppender::SetUtf8Other(TColumnStore& c, int col, const char* data, size_t size) {
    if (c.Kind() == TStorageKind::skVariant) {
        c.SetVariantBytes(Row(), TVariantClass::vcText, data, size);
        return;
    }
    SetValue(col, Utf8ToText(data, qsizetype(size)));
}

void TRowAppender::SetBytes(int col, const char* data, size_t size) {
    TColumnStore& c = FStore->Column(col);
    if (c.Kind() == TStorageKind::skBytes) {
        c.SetBytes(Row(), data, size);
        return;
    }
    if (c.Kind() == TStorageKind::skVariant) {
        c.SetVariantBytes(Row(), TVariantClass::vcBlob, data, size);
        return;
    }
    SetValue(col, QByteArray(data, qsizetype(size)));
}

void TRowAppender::SetValue(int col, const QVariant& v) {
    FStore->SetCellValue(Row(), col, v);
}

void TRowAppender::Finish() {
    if (!FTable)
        return;
    // FTable is cleared before anything else, so a second call, such as the destructor's after an
    // explicit Finish, does nothing even if the notification threw.
    TMemTable* table = FTable;
    FTable = nullptr;
    if (FRow != InvalidRowId) {
        // The unfinished row keeps its number in the store but is hidden before the cursors are
        // told, because the announced range runs up to RowSpan() and includes it.
        FStore->SetRowState(FRow, TUpdateStatus::usUnmodified, false); // begun, never posted
        FRow = InvalidRowId;
    }
    if (FFirst != InvalidRowId && FStore->Cursors().size() > 0)
        table->NotifyRowsAppended(FFirst, FStore->RowSpan());
    FFirst = InvalidRowId;
}

// ---------------------------------------------------------------- memory table

TMemTable::TMemTable() = default;
TMemTable::~TMemTable() = default;

// A waiting store is used once; otherwise the table starts with an empty store made from its field
// definitions, and having none of those is an error.
void TMemTable::InternalOpen() {
    if (FPendingStore) {
        AttachStore(std::move(FPendingStore));
        // The next open must not find this store again, whatever AttachStore did with its
        // argument.
        FPendingStore.reset();
    } else {
        if (FieldDefs().Count() == 0)
            throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
        AttachStore(std::make_shared<TRowStore>(FieldDefs()));
    }
    if (!FLogChangesOnOpen)
        DropChangeLog();
}

// The log is merged before logging is switched off, so that no row keeps a pending status or a
// saved original.
void TMemTable::DropChangeLog() {
    if (!Store())
        return;
    if (Active())
        MergeChangeLog(); // the cursors over the rows are told
    else if (Store()->ChangeCount() > 0)
        Store()->MergeLog(); // still opening: no cursor shows the rows yet
    Store()->SetLogChanges(false);
}

// Switching off takes effect at once on an open table; switching on only matters at the next open.
void TMemTable::SetLogChangesOnOpen(bool on) {
    FLogChangesOnOpen = on;
    if (!on && Active())
        DropChangeLog();
}

void TMemTable::InternalClose() {
    DetachStore();
}

// The table is closed before the definitions are checked, so it stays closed when they are
// missing.
void TMemTable::CreateDataSet() {
    Close();
    if (FieldDefs().Count() == 0)
        throw EDatabaseError(QStringLiteral("Field definitions missing"));
    FPendingStore = std::make_shared<TRowStore>(FieldDefs());
    Open();
}

void TMemTable::EmptyDataSet() {
    CheckActive();
    // An edit in progress refers to a row that is about to go, so it is cancelled before the store
    // is cleared.
    Cancel();
    Store()->Clear();
    NotifyStoreReset();
}

void TMemTable::CloneCursor(TMemTable& source, bool reset) {
    if (&source == this)
        throw EDatabaseError(QStringLiteral("A table cannot be cloned onto itself"));
    if (!source.Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    source.CheckBrowseMode();
    // The bookmark is taken while the source still stands on its record; it can serve the clone
    // because both tables number the same rows.
    TBookmark at = source.GetBookmark();
    Close();
    FieldDefs() = source.Store()->Defs();
    FParams = source.FParams;
    if (reset) {
        SetIndexFieldNames(QString());
        SetFilter(QString());
        SetFiltered(false);
    } else {
        // Order and filter are set while the table is closed, so that they are in place when Open
        // runs.
        IndexDefs() = source.IndexDefs();
        if (!source.IndexName().isEmpty())
            SetIndexName(source.IndexName());
        else
            SetIndexFieldNames(source.IndexFieldNames());
        SetFilterOptions(source.FilterOptions());
        SetFilter(source.Filter());
        SetFiltered(source.Filtered());
    }
    // Only the pointer is copied: both tables own the same store, and it lives until the last of
    // them lets go.
    FPendingStore = source.Store();
    Open();
    if (!reset && BookmarkValid(at))
        GotoBookmark(at);
}

TRowAppender TMemTable::BeginAppend(size_t expectedRows) {
    CheckBrowseMode();
    return TRowAppender(*this, expectedRows);
}

// The store changes first, then this table's definition, then the cursors, which therefore find
// the column already in its new form when they retype their fields.
void TMemTable::ConvertColumnToVariant(int col) {
    CheckActive();
    FStore->ConvertToVariant(col);
    FieldDefs()[col].DataType = TFieldType::ftVariant;
    // A copy of the list is walked, so the loop holds even if retyping a cursor alters the store's
    // own list.
    std::vector<TDataSet*> cursors = FStore->Cursors();
    for (TDataSet* c : cursors)
        c->RetypeColumn(col);
    RetypeColumn(col);
}

// Names are compared exactly, case included. A known name keeps its place and gets the new value,
// so no name occurs twice through this method.
void TMemTable::SetOptionalParam(const QString& name, const QVariant& value) {
    for (auto& p : FParams)
        if (p.first == name) {
            p.second = value;
            return;
        }
    FParams.emplace_back(name, value);
}

// An unknown name gives an invalid QVariant, which looks the same as a parameter stored with an
// invalid value.
QVariant TMemTable::GetOptionalParam(const QString& name) const {
    for (const auto& p : FParams)
        if (p.first == name)
            return p.second;
    return QVariant();
}

size_t TMemTable::MemoryBytes() const {
    return Store() ? Store()->MemoryBytes() : 0;
}

QByteArray TMemTable::SaveToBytes(TDataPacketFormat format) const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // CheckBrowseMode is not a const method, hence the cast; saving can therefore act on the
    // table's editing state.
    const_cast<TMemTable*>(this)->CheckBrowseMode();
    try {
        return format == TDataPacketFormat::dfXML ? DataPacket::WriteXml(*Store(), FParams)
                                                  : DataPacket::WriteBinary(*Store(), FParams);
    } catch (const std::bad_alloc&) {
        throw EDatabaseError(QStringLiteral("Not enough memory to save the data packet"));
    }
}

void TMemTable::SaveToStream(QIODevice& device, TDataPacketFormat format) const {
    QByteArray data = SaveToBytes(format);
    // A short write counts as a failure too, since a packet cut off in the middle is of no use.
    if (device.write(data) != data.size())
        throw EFileStreamError(QStringLiteral("Stream write error: %1").arg(device.errorString()));
}

void TMemTable::SaveToFile(const QString& fileName, TDataPacketFormat format) const {
    // The packet is complete in memory before the file is involved, so an error while building it
    // cannot touch the old file.
    SaveFileAtomically(fileName, SaveToBytes(format));
}

void TMemTable::LoadFromBytes(const QByteArray& data, uint64_t maxRows) {
    DataPacket::TPacket packet = DataPacket::Read(data, maxRows); // raises before the table changes
    Close();
    // The definitions are read from the packet's store before that store is moved away below.
    FieldDefs() = packet.Store->Defs();
    FParams = std::move(packet.Params);
    FPendingStore = std::move(packet.Store);
    // If the store is still waiting when memory runs out, it is dropped, so that a later Open does
    // not pick up these rows.
    try {
        Open();
    } catch (const std::bad_alloc&) {
        // The rows were read but there is no room for a cursor over them.
        FPendingStore.reset();
        throw EDatabaseError(QStringLiteral("Not enough memory to load the data packet"));
    }
}

void TMemTable::LoadFromStream(QIODevice& device) {
    QByteArray data;
    try {
        data = device.readAll();
    } catch (const std::bad_alloc&) {
        throw EDatabaseError(QStringLiteral("Not enough memory to read the data packet"));
    }
    LoadFromBytes(data);
}

void TMemTable::LoadFromFile(const QString& fileName) {
    LoadFromBytes(ReadRegularFile(fileName, MaxDataPacketFileBytes));
}
