/*
 * Implements a dataset as one cursor over a row store that several cursors can share: FView lists
 * the visible row ids in order and FIndex is the position in it. Edit and insert work on FBuffer,
 * and nothing reaches the store until Post, which then tells the other cursors registered with
 * that store. Fields read through ReadPoint, which chooses between the stored row and the buffer
 * by state. Moves, deletes and applying updates first settle or drop a pending edit, and SendEvent
 * reports the results to the attached data sources.
 */
#include "Platform/Data/DataSet.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/FilterExpression.h"

#include <algorithm>

// ---------------------------------------------------------------- index definitions

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options,
                           const QString& descFields) {
    // Names are compared without case, as Find does, so a name can lead to one definition only.
    for (TIndexDef& d : FItems)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("Duplicate index name '%1'").arg(name));
    TIndexDef d;
    d.Name = name;
    d.Fields = fields;
    d.Options = options;
    d.DescFields = descFields;
    FItems.push_back(d);
    return FItems.back();
}

// Returns nullptr for an unknown name; the caller decides whether that is an error.
const TIndexDef* TIndexDefs::Find(const QString& name) const {
    for (const TIndexDef& d : FItems)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// ---------------------------------------------------------------- life

TDataSet::TDataSet() = default;

// The sources are told first, then this cursor leaves the store's list. The store may outlive it
// through other cursors, and a pointer left in the list would be followed by the next
// ForEachOtherCursor.
TDataSet::~TDataSet() {
    // No virtual calls here: the store and the fields are let go directly.
    for (TDataSource* s : FSources)
        s->DataSetGone();
    FSources.clear();
    if (FStore) {
        auto& cursors = FStore->Cursors();
        cursors.erase(std::remove(cursors.begin(), cursors.end(), this), cursors.end());
    }
    FFilterExpr.reset();
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBrowse() const {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in browse mode"));
}

// With no store attached yet, starts an empty one with the columns in FFieldDefs. Open checks
// FStore after this call, so leaving it null is reported there as an error.
void TDataSet::InternalOpen() {
    if (!FStore)
        AttachStore(std::make_shared<TRowStore>(FFieldDefs));
}

void TDataSet::InternalClose() {
    DetachStore();
}

// Detaching first keeps this cursor in one store's list at a time. The store is taken by value, so
// attaching the current store again does not free it in between.
void TDataSet::AttachStore(std::shared_ptr<TRowStore> store) {
    DetachStore();
    FStore = std::move(store);
    if (FStore)
        FStore->Cursors().push_back(this);
}

// Does nothing without a store, so it may be called again after InternalClose has already let the
// store go.
void TDataSet::DetachStore() {
    if (!FStore)
        return;
    FFilterExpr.reset(); // it reads the rows of the store it was compiled for
    auto& cursors = FStore->Cursors();
    cursors.erase(std::remove(cursors.begin(), cursors.end(), this), cursors.end());
    FStore.reset();
}

// The order matters: the store comes first, then the fields made from its definitions, then the
// keys and the filter that refer to them, and last the view. A failure while fields, keys or
// filter are being set up takes those steps back and leaves the dataset closed.
void TDataSet::Open() {
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    InternalOpen();
    if (!FStore)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    try {
        CreateFields();
        FState = TDataSetState::dsBrowse;
        RebuildKeys();
        if (FFiltered)
            CompileFilter();
    } catch (...) {
        FState = TDataSetState::dsInactive;
        FFilterExpr.reset();
        FKeys.clear();
        DestroyDataFields();
        InternalClose();
        throw;
    }
    RebuildView(InvalidRowId);
    SendEvent(TDataEvent::deUpdateState, 0);
    if (AfterOpen)
        AfterOpen(*this);
}

// Everything tied to the store is dropped before the events go out, so sources that react to them
// already find a closed dataset. Calculated fields survive and are there again at the next Open.
void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    FBuffer.clear();
    FModified = false;
    FState = TDataSetState::dsInactive;
    InternalClose();
    DetachStore();
    FFilterExpr.reset();
    FKeys.clear();
    FView.clear();
    FPositions.clear();
    FPositionsValid = false;
    FIndex = -1;
    FEof = FBof = true;
    FCalcValid = false;
    DestroyDataFields();
    SendEvent(TDataEvent::deUpdateState, 0);
    SendEvent(TDataEvent::deDataSetChange, 0);
    if (AfterClose)
        AfterClose(*this);
}

// Copies a column's new type from the store into this cursor's definition and its live field. The
// TField object is kept rather than rebuilt, so pointers to it stay valid. Cached calculated
// values may depend on the column and are recomputed.
void TDataSet::RetypeColumn(int col) {
    const TFieldDef& d = FStore->Defs()[col];
    if (col < FFieldDefs.Count()) {
        FFieldDefs[col].DataType = d.DataType;
        FFieldDefs[col].Size = d.Size;
        FFieldDefs[col].Precision = d.Precision;
    }
    if (size_t(col) < FDataFields.size()) {
        TField& f = *FDataFields[size_t(col)];
        f.FDataType = d.DataType;
        f.FSize = d.Size;
        f.FPrecision = d.Precision;
    }
    FCalcValid = false;
}

// Data fields come first and calculated fields after them, and FIndex is the position in that
// joint list. FieldCalcValue relies on this: with 3 data fields, the calculated field at index 4
// uses value slot 4 - 3 = 1.
void TDataSet::CreateFields() {
    DestroyDataFields();
    FFieldDefs = FStore->Defs();
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef& d = FFieldDefs[i];
        auto f = std::make_unique<TField>(this, static_cast<TFieldHost*>(this), d.Name, d.DataType, d.Size,
                                          TFieldKind::fkData, i);
        f->SetPrecision(d.Precision);
        f->SetRequired(d.Required);
        f->SetReadOnly(d.ReadOnly);
        f->SetHidden(d.Hidden);
        if (!d.DisplayLabel.isEmpty())
            f->SetDisplayLabel(d.DisplayLabel);
        FDataFields.push_back(std::move(f));
    }
    FFields.FItems.clear();
    for (auto& f : FDataFields)
        FFields.FItems.push_back(f.get());
    for (auto& f : FCalcFields)
        FFields.FItems.push_back(f.get());
    for (size_t i = 0; i < FFields.FItems.size(); ++i)
        FFields.FItems[i]->FIndex = int(i);
    FCalcValues.assign(FCalcFields.size(), QVariant());
}

// FFields holds plain pointers, so it is emptied before the data fields it points to are freed.
// The calculated fields are then put back and numbered from 0.
void TDataSet::DestroyDataFields() {
    FFields.FItems.clear();
    FDataFields.clear();
    for (auto& f : FCalcFields)
        FFields.FItems.push_back(f.get());
    for (size_t i = 0; i < FFields.FItems.size(); ++i)
        FFields.FItems[i]->FIndex = int(i);
}

// The name is looked up in the definitions too, because a closed dataset has no data fields to
// compare with. The field number -1 says that no store column stands behind it. All calculated
// values are reset, since the value list must match the field list in length.
TField* TDataSet::AddCalculatedField(const QString& name, TFieldType type, int size) {
    if (FFields.FindField(name) || FFieldDefs.IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    auto f = std::make_unique<TField>(this, static_cast<TFieldHost*>(this), name, type, size,
                                      TFieldKind::fkCalculated, -1);
    TField* p = f.get();
    FCalcFields.push_back(std::move(f));
    p->FIndex = FFields.Count();
    FFields.FItems.push_back(p);
    FCalcValues.assign(FCalcFields.size(), QVariant());
    FCalcValid = false;
    SendEvent(TDataEvent::deLayoutChange, 0);
    return p;
}

// Setting the current state again sends no event. Calculated values are dropped because the new
// state can change which row or buffer the fields read.
void TDataSet::SetState(TDataSetState state) {
    if (FState == state)
        return;
    FState = state;
    FCalcValid = false;
    SendEvent(TDataEvent::deUpdateState, 0);
}

// ---------------------------------------------------------------- rows and positions

TRowId TDataSet::CurrentRowId() const {
    if (!Active() || FIndex < 0 || size_t(FIndex) >= FView.size())
        return InvalidRowId;
    return FView[size_t(FIndex)];
}

// The row that fields refer to, by priority: a row focused by a handler, then the row being
// calculated, then the current one. A record being inserted has no row id before Post.
TRowId TDataSet::ActiveRowId() const {
    if (FFilterRow != InvalidRowId)
        return FFilterRow;
    if (FState == TDataSetState::dsCalcFields)
        return FCalcRow;
    if (FState == TDataSetState::dsInsert)
        return InvalidRowId;
    return CurrentRowId();
}

// Uses a reverse map from row id to view position, built on the first call after the view changed.
// For the view 4, 0, 2 and a row span of 5 the map is 1, -1, 2, -1, 0. Rows outside the view give
// -1.
int TDataSet::IndexOfRow(TRowId row) const {
    if (!FStore || row == InvalidRowId || row >= FStore->RowSpan())
        return -1;
    if (!FPositionsValid) {
        FPositions.assign(FStore->RowSpan(), -1);
        for (size_t i = 0; i < FView.size(); ++i)
            FPositions[FView[i]] = int32_t(i);
        FPositionsValid = true;
    }
    // A row added to the store after the map was built lies beyond its end and counts as not in
    // the view.
    return row < FPositions.size() ? FPositions[row] : -1;
}

// Sets the position without range check, flags or events; those are up to the caller.
void TDataSet::SetCurrentIndex(int index) {
    FIndex = index;
    FCalcValid = false;
}

void TDataSet::AfterMove() {
    FCalcValid = false;
    if (AfterScroll)
        AfterScroll(*this);
    SendEvent(TDataEvent::deDataSetScroll, 0);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCurrentIndex(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FView.empty();
    AfterMove();
}

void TDataSet::Last() {
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
    // An empty view gives -1, the value for no current row.
    SetCurrentIndex(int(FView.size()) - 1);
    FEof = true;
    FBof = FView.empty();
    AfterMove();
}

// Moves as far as the view allows and returns the distance covered, which can be less than asked
// for and is negative for moves back.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // On an empty view only the flag in the direction asked for is set, so a loop of Next until
    // Eof ends.
    if (distance == 0 || FView.empty()) {
        if (FView.empty()) {
            FEof = distance > 0 ? true : FEof;
            FBof = distance < 0 ? true : FBof;
        }
        return 0;
    }
    if (BeforeScroll)
        BeforeScroll(*this);
    int last = int(FView.size()) - 1;
    // With 10 rows and FIndex 7, MoveBy(5) aims at 12, is held at 9, sets FEof and returns 2.
    int target = FIndex + distance;
    FEof = FBof = false;
    if (target > last) {
        target = last;
        FEof = true;
    } else if (target < 0) {
        target = 0;
        FBof = true;
    }
    int moved = target - FIndex;
    // Next on the last row moves by 0: FEof is set, but AfterScroll and the scroll event are left
    // out.
    if (moved != 0) {
        SetCurrentIndex(target);
        AfterMove();
    }
    return moved;
}

void TDataSet::Next() {
    MoveBy(1);
}
void TDataSet::Prior() {
    MoveBy(-1);
}

// Counts from 1, with 0 for no record. During an insert it gives the unsorted place the record
// would take: with 5 rows and FIndex 2, that is 6 when appending and 3 otherwise.
int TDataSet::RecNo() const {
    if (!Active())
        return 0;
    if (FState == TDataSetState::dsInsert)
        return FAppending ? int(FView.size()) + 1 : std::max(FIndex, 0) + 1;
    return FIndex < 0 ? 0 : FIndex + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (FView.empty())
        return;
    // Numbers out of range go to the nearest end: with 5 rows, 0 becomes record 1 and 99 becomes
    // record 5.
    int target = std::clamp(recNo, 1, int(FView.size())) - 1;
    if (target == FIndex)
        return;
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCurrentIndex(target);
    FEof = FBof = false;
    AfterMove();
}

// ---------------------------------------------------------------- editing

void TDataSet::LoadEditBuffer(TRowId row) {
    // One slot for each store column. For an insert they all stay invalid, which is how NULL is
    // held here.
    FBuffer.assign(size_t(FStore->ColumnCount()), QVariant());
    if (row == InvalidRowId)
        return;
    for (int c = 0; c < FStore->ColumnCount(); ++c)
        FBuffer[size_t(c)] = FStore->CellValue(row, c);
}

void TDataSet::WriteEditBuffer(TRowId row) {
    for (int c = 0; c < FStore->ColumnCount(); ++c)
        FStore->SetCellValue(row, c, FBuffer[size_t(c)]);
}

// Does nothing if an edit or insert is already under way, so its buffer is kept. An empty view has
// no row to edit and gets an insert instead.
void TDataSet::Edit() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (FView.empty()) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    // The row id is kept rather than the position, because another cursor's changes can shift this
    // view before Post.
    FEditRow = CurrentRowId();
    LoadEditBuffer(FEditRow);
    // Post compares the buffer with this copy to find the columns this edit changed.
    FEditOriginal = FBuffer;
    FModified = false;
    SetState(TDataSetState::dsEdit);
    if (AfterEdit)
        AfterEdit(*this);
}

void TDataSet::Insert() {
    StartInsert(false);
}

void TDataSet::Append() {
    StartInsert(true);
}

// No store row is made here; Cancel only has to drop the buffer. FAppending is remembered for
// Post, which picks the place in the view.
void TDataSet::StartInsert(bool appending) {
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(*this);
    LoadEditBuffer(InvalidRowId);
    FAppending = appending;
    FModified = false;
    // The state changes before OnNewRecord runs, because FieldEditCell hands out the buffer only
    // in edit or insert mode and the handler needs it to fill in defaults.
    SetState(TDataSetState::dsInsert);
    if (OnNewRecord)
        OnNewRecord(*this);
    if (AfterInsert)
        AfterInsert(*this);
}

// Sources deliver their pending input first, then BeforePost may still change values, and only
// then are required fields checked. An exception from these steps leaves the edit open, so the
// input can be corrected and posted again.
void TDataSet::Post() {
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    SendEvent(TDataEvent::deUpdateRecord, 0);
    if (BeforePost)
        BeforePost(*this);
    for (auto& f : FDataFields)
        if (f->Required() && !FBuffer[size_t(f->FieldNo())].isValid())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));

    TRowId row;
    if (FState == TDataSetState::dsEdit) {
        row = FEditRow;
        if (row == InvalidRowId || !FStore->IsLive(row)) {
            // Another cursor over the same rows deleted it meanwhile: never write into a neighbour.
            FBuffer.clear();
            FModified = false;
            SetState(TDataSetState::dsBrowse);
            SendEvent(TDataEvent::deDataSetChange, 0);
            throw EDatabaseError(QStringLiteral("Record not found or changed by another user"));
        }
        // Only the fields this edit changed are written: another cursor may have changed other
        // fields of the row since Edit, and their values are not this edit's to undo.
        std::vector<int> changedColumns;
        // A column is written if it differs from both the value at Edit and the value stored now.
        // If it was 5 at Edit, the buffer says 7 and another cursor has already stored 7, nothing
        // is written or logged for it.
        for (int c = 0; c < FStore->ColumnCount(); ++c)
            if (size_t(c) < FEditOriginal.size() &&
                !DataConvert::SameRaw(FEditOriginal[size_t(c)], FBuffer[size_t(c)]) &&
                !DataConvert::SameRaw(FStore->CellValue(row, c), FBuffer[size_t(c)]))
                changedColumns.push_back(c);
        FEditOriginal.clear();
        bool changed = !changedColumns.empty();
        if (changed) {
            // Must come before the cells are written, while the row still holds its old values.
            FStore->NoteModify(row);
            for (int c : changedColumns)
                FStore->SetCellValue(row, c, FBuffer[size_t(c)]);
        }
        FBuffer.clear();
        FModified = false;
        // Back to browse before the cursors are told, so that what they read comes from the stored
        // row and not from the emptied buffer.
        SetState(TDataSetState::dsBrowse);
        if (changed) {
            StoreRowChanged(row);
            ForEachOtherCursor([row](TDataSet& c) { c.StoreRowChanged(row); });
        }
        FEof = FBof = FView.empty();
    } else {
        // The row is filled before it is logged and before the filter and the keys look at it,
        // since both depend on its values.
        row = FStore->NewRow();
        WriteEditBuffer(row);
        FStore->NoteInsert(row);
        FBuffer.clear();
        FModified = false;
        FState = TDataSetState::dsBrowse; // state event after the view holds the row
        // A row the filter rejects is still stored and logged; it just does not enter this view,
        // and the position stays where it was.
        if (PassesFilter(row)) {
            // Sort keys decide the place if there are any. Otherwise an append goes to the end and
            // an insert goes before the current row, or to 0 when there is none.
            size_t at = !FKeys.empty() ? PlaceOf(row)
                        : FAppending   ? FView.size()
                                       : size_t(std::max(FIndex, 0));
            at = std::min(at, FView.size());
            FView.insert(FView.begin() + qsizetype(at), row);
            InvalidatePositions();
            SetCurrentIndex(int(at));
            FEof = FBof = false;
        }
        FCalcValid = false;
        SendEvent(TDataEvent::deUpdateState, 0);
        ForEachOtherCursor([row](TDataSet& c) { c.StoreRowInserted(row); });
        SendEvent(TDataEvent::deDataSetChange, 0);
    }
    if (AfterPost)
        AfterPost(*this);
}

// Does nothing in browse mode, so callers such as RevertRecord need not check the state first.
void TDataSet::Cancel() {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    bool wasInsert = FState == TDataSetState::dsInsert;
    FBuffer.clear();
    FModified = false;
    SetState(TDataSetState::dsBrowse);
    // Ending an insert takes a record away from what the sources show, so the whole set is
    // announced; ending an edit concerns the one record.
    SendEvent(wasInsert ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange, 0);
    if (AfterCancel)
        AfterCancel(*this);
}

// For a record still being inserted, deleting means cancelling, as the store has no row for it
// yet.
void TDataSet::Delete() {
    CheckActive();
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FView.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (BeforeDelete)
        BeforeDelete(*this);
    if (FState == TDataSetState::dsEdit) {
        FBuffer.clear();
        FModified = false;
        SetState(TDataSetState::dsBrowse);
    }
    TRowId row = CurrentRowId();
    FStore->DeleteRow(row);
    FView.erase(FView.begin() + FIndex);
    InvalidatePositions();
    // The row after the deleted one moves into its place, so the index usually stays. Deleting
    // index 2 of 3 rows leaves 2 and steps back to 1; deleting the only row gives -1. The second
    // branch sets the same index to drop the calculated values of the deleted row.
    if (FIndex >= int(FView.size()))
        SetCurrentIndex(int(FView.size()) - 1);
    else
        SetCurrentIndex(FIndex);
    FEof = FBof = FView.empty();
    ForEachOtherCursor([row](TDataSet& c) { c.StoreRowRemoved(row); });
    if (AfterDelete)
        AfterDelete(*this);
    if (AfterScroll)
        AfterScroll(*this);
    SendEvent(TDataEvent::deDataSetChange, 0);
}

// Settles a pending edit before the cursor moves on. The sources are asked first, since their
// input can be what sets FModified. A modified record is posted and an untouched one cancelled; if
// Post throws, the caller's move does not take place.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        SendEvent(TDataEvent::deUpdateRecord, 0);
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::AppendRecord(const QVariantList& values) {
    AddRecord(true, values);
}

void TDataSet::InsertRecord(const QVariantList& values) {
    AddRecord(false, values);
}

// Values go to the data fields by position: extra ones are ignored and missing ones keep what
// OnNewRecord gave them, or NULL. On failure the insert is cancelled, so the dataset is not left
// in insert mode.
void TDataSet::AddRecord(bool appending, const QVariantList& values) {
    StartInsert(appending);
    try {
        for (int i = 0; i < values.size() && i < int(FDataFields.size()); ++i)
            FDataFields[size_t(i)]->SetValue(values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
    // A bookmark holds the row id and not the position, so sorting or other changes to the view do
    // not make it point at a different row.
    return TBookmark{CurrentRowId()};
}

// A row that exists but is not in the current view, for instance because it is filtered out,
// counts as invalid.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return Active() && IndexOfRow(bookmark.Row) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    int index = IndexOfRow(bookmark.Row);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Record not found"));
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCurrentIndex(index);
    FEof = FBof = false;
    AfterMove();
}

// ---------------------------------------------------------------- observers

void TDataSet::DisableControls() {
    // Calls nest: each one needs its own EnableControls before events flow again.
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0)
        return;
    // Events held back are not replayed one by one. Two general ones stand in for them, and none
    // are sent if nothing happened meanwhile.
    if (--FDisableCount == 0 && FPendingChange) {
        FPendingChange = false;
        SendEvent(TDataEvent::deUpdateState, 0);
        SendEvent(TDataEvent::deDataSetChange, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    SendEvent(event, info);
}

void TDataSet::SendEvent(TDataEvent event, intptr_t info) {
    if (FDisableCount > 0) {
        FPendingChange = true;
        return;
    }
    // A source's reaction may add or remove sources. The loop therefore runs over a copy, and a
    // source no longer in the live list is skipped instead of called.
    std::vector<TDataSource*> sources = FSources;
    for (TDataSource* s : sources)
        if (std::find(FSources.begin(), FSources.end(), s) != FSources.end())
            s->Notify(event, info);
}

void TDataSet::ForEachOtherCursor(const std::function<void(TDataSet&)>& fn) {
    if (!FStore)
        return;
    // Copied because the callback may attach or detach cursors, which would upset a loop over the
    // store's own list.
    std::vector<TDataSet*> cursors = FStore->Cursors();
    for (TDataSet* c : cursors)
        if (c != this && c->Active())
            fn(*c);
}

// ---------------------------------------------------------------- what the fields see

// Every read of a field passes here. ActiveRowId is spelled out and the function is inline (code
// built position-independent calls an exported function through the symbol table instead of
// inlining it), so a typed read of a cell costs the field one call into its host.
inline TFieldHost::TReadPoint TDataSet::ReadPoint() const {
    // A closed dataset gives an empty read point, which FieldStoredCell recognises by its missing
    // store.
    if (FState == TDataSetState::dsInactive)
        return TReadPoint{};
    const TRowStore* store = FStore.get();
    // A handler looking at a row (a filter, a row hook) reads that row, not the edit buffer.
    if (FFilterRow != InvalidRowId)
        return TReadPoint{store, FFilterRow, nullptr};
    switch (FState) {
    case TDataSetState::dsCalcFields:
        return TReadPoint{store, FCalcRow, nullptr};
    case TDataSetState::dsInsert:
        return TReadPoint{store, InvalidRowId, FBuffer.data()};
    default:
        break;
    }
    // The same test as in CurrentRowId: an empty view or a position outside it reads no row.
    const TRowId row = FIndex >= 0 && size_t(FIndex) < FView.size() ? FView[size_t(FIndex)] : InvalidRowId;
    return TReadPoint{store, row, FState == TDataSetState::dsEdit ? FBuffer.data() : nullptr};
}

TFieldHost::TReadPoint TDataSet::FieldReadPoint() const {
    return ReadPoint();
}

// Gives direct access to a column for reads that need no QVariant. The row argument is set only
// when a column is returned; on nullptr the caller has to read another way.
const TColumnStore* TDataSet::FieldStoredCell(int col, TRowId& row) const {
    // The edit buffer is no stored cell: said before the row is looked up.
    if (FFilterRow == InvalidRowId && (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert))
        return nullptr;
    const TReadPoint at = ReadPoint();
    if (!at.Store || at.EditBuffer || at.Row == InvalidRowId)
        return nullptr;
    row = at.Row;
    return &at.Store->Column(col);
}

// The row holding the values from before the logged change, as the store knows it; a record being
// inserted has none.
TRowId TDataSet::FieldOriginalRow() const {
    TRowId row = CurrentRowId();
    if (!FStore || row == InvalidRowId || FState == TDataSetState::dsInsert)
        return InvalidRowId;
    return FStore->OriginalOf(row);
}

// Points field reads at a given row without moving the cursor. The previous focus is returned so
// that the caller can put it back, which lets such calls nest; InvalidRowId ends the focus.
TRowId TDataSet::FieldFocusRow(TRowId row) {
    TRowId previous = FFilterRow;
    FFilterRow = row;
    FCalcValid = false;
    return previous;
}

// The pointer leads into FBuffer and is good only until Post, Cancel or Delete clears it. Outside
// edit and insert mode there is nothing to write to.
QVariant* TDataSet::FieldEditCell(int col) {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return nullptr;
    return &FBuffer[size_t(col)];
}

void TDataSet::FieldEdited() {
    FModified = true;
}

void TDataSet::FieldChanged(TField& field) {
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

void TDataSet::FieldLayoutChanged() {
    DataEvent(TDataEvent::deLayoutChange, 0);
}

QVariant TDataSet::FieldCalcValue(const TField& field) const {
    EnsureCalc();
    size_t i = size_t(field.Index() - int(FDataFields.size()));
    return i < FCalcValues.size() ? FCalcValues[i] : QVariant();
}

// Calculated fields can be set only while OnCalcFields runs; false tells the field that the write
// was refused.
bool TDataSet::FieldSetCalcValue(const TField& field, const QVariant& raw) {
    if (!FInCalc)
        return false;
    size_t i = size_t(field.Index() - int(FDataFields.size()));
    if (i < FCalcValues.size())
        FCalcValues[i] = raw;
    return true;
}

// ---------------------------------------------------------------- calculated fields

void TDataSet::EnsureCalc() const {
    // Values are computed on demand for one row and kept until the row changes or FCalcValid is
    // cleared, so reading several calculated fields runs the handler once.
    TRowId row = ActiveRowId();
    if (FCalcValid && FCalcRow == row)
        return;
    FCalcValues.assign(FCalcFields.size(), QVariant());
    FCalcRow = row;
    // Marked valid before the handler runs. If the handler reads a calculated field, the call
    // comes back here, finds the same row valid and returns instead of starting over.
    FCalcValid = true;
    if (!OnCalcFields || row == InvalidRowId || FInCalc)
        return;
    auto& self = const_cast<TDataSet&>(*this);
    TDataSetState saved = FState;
    TRowId savedFilter = FFilterRow;
    // In this state the fields read FCalcRow. The focus row is lifted because it would take
    // priority, and both are restored afterwards, also when the handler throws.
    self.FState = TDataSetState::dsCalcFields;
    self.FFilterRow = InvalidRowId;
    FInCalc = true;
    try {
        self.OnCalcFields(self);
    } catch (...) {
        FInCalc = false;
        self.FState = saved;
        self.FFilterRow = savedFilter;
        throw;
    }
    FInCalc = false;
    self.FState = saved;
    self.FFilterRow = savedFilter;
}

// ---------------------------------------------------------------- cached updates

TUpdateStatus TDataSet::UpdateStatus() const {
    if (FState == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted;
    return UpdateStatusOf(CurrentRowId());
}

TUpdateStatus TDataSet::UpdateStatusOf(TRowId row) const {
    if (row == InvalidRowId && FState == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted; // the record being inserted, as row hooks see it
    // Row ids past the end of the store are reported as unmodified rather than passed on to it.
    if (!FStore || row == InvalidRowId || row >= FStore->RowSpan())
        return TUpdateStatus::usUnmodified;
    return FStore->Status(row);
}

int TDataSet::ChangeCount() const {
    return FStore ? FStore->ChangeCount() : 0;
}

bool TDataSet::LogChanges() const {
    // A closed dataset answers true, while setting the option needs an open one.
    return FStore ? FStore->LogChanges() : true;
}

void TDataSet::SetLogChanges(bool on) {
    CheckActive();
    FStore->SetLogChanges(on);
}

void TDataSet::ApplyUpdates(const TResolver& resolver) {
    // Posts a pending edit first, so that its change is in the log and reaches the resolver too.
    CheckBrowseMode();
    // The resolver gets the rows in log order, from a copy. If it throws, the merge below is not
    // reached and the log stays as it was.
    std::vector<TRowId> log = FStore->Log();
    for (TRowId row : log)
        resolver(TDeltaRecord(*FStore, row));
    MergeChangeLog();
}

void TDataSet::MergeChangeLog() {
    CheckActive();
    // With nothing logged, the sources are spared a needless refresh.
    if (FStore->ChangeCount() == 0)
        return;
    FStore->MergeLog();
    std::vector<TDataSet*> cursors = FStore->Cursors();
    // This cursor is in the list as well, so it is refreshed along with the others.
    for (TDataSet* c : cursors)
        if (c->Active()) {
            c->FCalcValid = false;
            c->SendEvent(TDataEvent::deDataSetChange, 0);
        }
}

void TDataSet::CancelUpdates() {
    CheckActive();
    // The pending edit goes first; its buffer was filled from values that the revert may replace.
    Cancel();
    FStore->RevertAll();
    NotifyStoreReset();
}

void TDataSet::RevertRecord() {
    CheckActive();
    Cancel();
    TRowId row = CurrentRowId();
    if (row == InvalidRowId)
        return;
    // Read before the revert, which changes it. A reverted insert takes its row out of every open
    // cursor, while other reverted rows stay and are only refreshed.
    TUpdateStatus status = FStore->Status(row);
    if (!FStore->RevertRow(row))
        return;
    std::vector<TDataSet*> cursors = FStore->Cursors();
    for (TDataSet* c : cursors) {
        if (!c->Active())
            continue;
        if (status == TUpdateStatus::usInserted)
            c->StoreRowRemoved(row);
        else
            c->StoreRowChanged(row);
    }
}
