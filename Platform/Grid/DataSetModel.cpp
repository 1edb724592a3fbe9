/*
 * Presents a dataset's records and fields as a flat Qt table, with one extra row while a record is
 * being inserted. FRecordCount, FFieldCount and FInsertRow are the shape the views have been told
 * about; it can lag behind the dataset's live counts, so lookups check both. Dataset events reach
 * DataEvent through FSource and become a row insert, a row removal, a row change or a full reset.
 * Writes go through setData or PostRecordValues, which set FInWrite so that data changes are only
 * noted in FWriteChanged and published once the write is over.
 */
#include "Platform/Grid/DataSetModel.h"

#include "Platform/Core/Exception.h"

#include <algorithm>

namespace {

// The text may come back empty, so callers put in their own: an empty failure string means success
// to them.
QString MessageOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {
    FSource.OnDataEvent = [this](TDataSource&, TDataEvent event, intptr_t info) { DataEvent(event, info); };
    FSource.OnDataSetGone = [this](TDataSource&) { Reset(); };
}

// Both callbacks capture this, so they are cleared first; an event raised while FSource goes away
// then cannot reach a half-destroyed model.
TDataSetModel::~TDataSetModel() {
    FSource.OnDataEvent = nullptr;
    FSource.OnDataSetGone = nullptr;
}

void TDataSetModel::SetDataSet(TDataSet* dataSet) {
    // The data source tells its new observer about the new dataset (a state and a data change),
    // which resets the model.
    FSource.SetDataSet(dataSet);
}

TDataSet* TDataSetModel::DataSet() const {
    return FSource.DataSet();
}

// Tests the published and the live field count, since the dataset may have lost or gained fields
// before the reset that publishes them. Null for a column outside either.
TField* TDataSetModel::FieldAt(int column) const {
    TDataSet* ds = DataSet();
    if (!ds || column < 0 || column >= FFieldCount || column >= ds->FieldCount())
        return nullptr;
    return ds->Fields()[column];
}

int TDataSetModel::FieldIndex(const QString& fieldName) const {
    TDataSet* ds = DataSet();
    if (!ds)
        return -1;
    TField* f = ds->FindField(fieldName);
    // A field beyond the published columns counts as not found, so a result of 0 or more is a
    // column the views know.
    return f && f->Index() < FFieldCount ? f->Index() : -1;
}

// Maps a model row to a record index by leaving out the inserting row. With FInsertRow 2, rows 0
// and 1 stay, row 2 gives -1 and row 3 gives record 2.
int TDataSetModel::DataIndex(int row) const {
    if (FInsertRow < 0)
        return row;
    if (row == FInsertRow)
        return -1;
    return row > FInsertRow ? row - 1 : row;
}

TRowId TDataSetModel::RowIdAt(int row) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= rowCount())
        return InvalidRowId;
    int index = DataIndex(row);
    if (index < 0 || index >= ds->RecordCount())
        return InvalidRowId;
    return ds->RowIdAt(index);
}

int TDataSetModel::RowOfRowId(TRowId id) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || id == InvalidRowId)
        return -1;
    int index = ds->IndexOfRow(id);
    if (index < 0 || index >= FRecordCount)
        return -1;
    // The reverse of DataIndex: with FInsertRow 2, record 1 is row 1 and record 2 is row 3.
    return FInsertRow >= 0 && index >= FInsertRow ? index + 1 : index;
}

int TDataSetModel::CurrentRow() const {
    if (FInsertRow >= 0)
        return FInsertRow;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return -1;
    // RecNo counts from 1, rows from 0.
    int index = ds->RecNo() - 1;
    return index >= 0 && index < FRecordCount ? index : -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FRecordCount + (FInsertRow >= 0 ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FFieldCount;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    TField* field = FieldAt(index.column());
    if (!field)
        return QVariant();
    const bool inserting = index.row() == FInsertRow;
    TRowId id = InvalidRowId;
    // The record being edited or inserted shows what is typed, not what is stored.
    bool buffer = inserting;
    if (inserting) {
        // The dataset may have left insert state while the extra row is still published; the row
        // then shows nothing until its removal is announced.
        if (ds->State() != TDataSetState::dsInsert)
            return QVariant();
    } else {
        int at = DataIndex(index.row());
        if (at < 0 || at >= ds->RecordCount())
            return QVariant();
        id = ds->RowIdAt(at);
        buffer = ds->State() == TDataSetState::dsEdit && id == ds->CurrentRowId();
    }
    try {
        switch (role) {
        case Qt::DisplayRole:
            // Null and an empty text both display as an empty string; GridRole::IsNull tells them
            // apart.
            if (buffer)
                return field->IsNull() ? QString() : field->DisplayText();
            return field->IsNullAt(id) ? QString() : field->DisplayTextAt(id);
        case Qt::EditRole:
            return buffer ? field->Value() : field->ValueAt(id);
        case GridRole::IsNull:
            return buffer ? field->IsNull() : field->IsNullAt(id);
        case GridRole::UpdateStatus:
            return int(ds->UpdateStatusOf(id));
        case GridRole::RowId:
            return qulonglong(id);
        case GridRole::FieldType:
            return int(field->DataType());
        case GridRole::Inserting:
            return inserting;
        case GridRole::Text:
            if (buffer)
                return field->IsNull() ? QString() : field->AsString();
            return field->IsNullAt(id) ? QString() : field->AsStringAt(id);
        default:
            return QVariant();
        }
    } catch (const std::exception&) {
        // A value that cannot be shown (an OnGetText handler that raised) paints as nothing
        // rather than tearing down the paint of the whole grid.
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        TField* field = FieldAt(section);
        return field ? QVariant(field->DisplayLabel()) : QVariant();
    }
    if (section < 0 || section >= rowCount())
        return QVariant();
    return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    TField* field = FieldAt(index.column());
    // Only the field decides here. Whether the dataset accepts the edit shows when setData tries
    // it.
    if (field && !field->ReadOnly() && !field->Calculated())
        f |= Qt::ItemIsEditable;
    return f;
}

// An invalid variant makes the field null, while an empty string is a valid variant and goes
// through SetText like other typed text. Exceptions pass to the callers, which cancel the record.
void TDataSetModel::AssignValue(TField* field, const QVariant& value) {
    if (!value.isValid())
        field->Clear();
    else if (value.typeId() == QMetaType::QString)
        field->SetText(value.toString());
    else
        field->SetValue(value);
}

void TDataSetModel::Fail(const QString& message) {
    if (OnError)
        OnError(message);
}

// Writes one cell as a complete edit: go to the record, edit, assign, post. On the inserting row
// this posts the whole new record.
bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole && role != Qt::DisplayRole)
        return false;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || !index.isValid() || index.row() >= rowCount())
        return false;
    TField* field = FieldAt(index.column());
    if (!field)
        return false;
    const int row = index.row();
    const bool inserting = row == FInsertRow;
    // The id is taken before the write because posting can move the record to another row.
    TRowId id = inserting ? InvalidRowId : RowIdAt(row);
    if (!inserting && id == InvalidRowId)
        return false;
    // The post of this one row is judged afterwards: a row that stayed where it was is one
    // changed row, not a reset of the whole grid.
    bool single = inserting || ds->State() == TDataSetState::dsBrowse ||
                  (ds->State() == TDataSetState::dsEdit && ds->CurrentRowId() == id);
    // Until this is cleared, DataEvent holds back data changes and appended rows, which would
    // otherwise reset the model in the middle of the write. State and field events still go
    // through at once.
    FInWrite = true;
    FWriteChanged = false;
    QString failure;
    try {
        // A record already in edit is not reopened, so values typed in its other fields are posted
        // together with this one.
        if (!inserting && !(ds->State() == TDataSetState::dsEdit && ds->CurrentRowId() == id)) {
            ds->GotoBookmark(TBookmark{id}); // posts a pending edit of another record first
            ds->Edit();
        }
        AssignValue(field, value);
        ds->Post();
    } catch (const std::exception& e) {
        failure = MessageOf(e);
        if (failure.isEmpty())
            failure = QStringLiteral("Cannot write the value");
        try {
            ds->Cancel();
        } catch (const std::exception&) {
            // The write's own failure is what the caller reports; a cancel that fails too leaves the record
            // as the dataset holds it.
        }
    }
    FInWrite = false;
    if (FWriteChanged) {
        // The row update is used only if the shape is unchanged and the record is still at its
        // row. If posting moved it from row 3 to row 7, the rows between shifted as well and the
        // model is reset.
        if (single && !inserting && failure.isEmpty() && FInsertRow < 0 && ds->Active() &&
            ds->RecordCount() == FRecordCount && ds->FieldCount() == FFieldCount && ds->IndexOfRow(id) == row)
            RowChanged(row);
        else
            Reset();
    }
    // Reported last, so an OnError handler finds the model up to date and FInWrite cleared.
    if (!failure.isEmpty()) {
        Fail(failure);
        return false;
    }
    return true;
}

// Values are matched to fields by position. Read-only and calculated fields are skipped but still
// use up their value; surplus values are ignored, and fields without a value keep what they hold.
bool TDataSetModel::PostRecordValues(const QVariantList& values) {
    TDataSet* ds = DataSet();
    if (!ds || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)) {
        Fail(QStringLiteral("Dataset not in edit or insert mode"));
        return false;
    }
    FInWrite = true;
    FWriteChanged = false;
    QString failure;
    try {
        for (int c = 0; c < values.size() && c < ds->FieldCount(); ++c) {
            TField* field = ds->Fields()[c];
            if (field->ReadOnly() || field->Calculated())
                continue;
            AssignValue(field, values[c]);
        }
        ds->Post();
    } catch (const std::exception& e) {
        failure = MessageOf(e);
        if (failure.isEmpty())
            failure = QStringLiteral("Cannot write the record");
        try {
            ds->Cancel();
        } catch (const std::exception&) {
            // The write's own failure is what the caller reports; a cancel that fails too leaves the record
            // as the dataset holds it.
        }
    }
    FInWrite = false;
    if (FWriteChanged)
        Reset();
    if (!failure.isEmpty()) {
        Fail(failure);
        return false;
    }
    return true;
}

// Changes the published shape without telling the views, so it has to run between beginResetModel
// and endResetModel, as in Reset.
void TDataSetModel::Recount() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) {
        FRecordCount = FFieldCount = 0;
        FInsertRow = -1;
        return;
    }
    FFieldCount = ds->FieldCount();
    FRecordCount = ds->RecordCount();
    // The upper bound is FRecordCount, not one less, because the inserting row may stand behind
    // the last record. In an empty dataset it is row 0.
    FInsertRow = ds->State() == TDataSetState::dsInsert ? std::clamp(ds->RecNo() - 1, 0, FRecordCount) : -1;
}

void TDataSetModel::Reset() {
    beginResetModel();
    Recount();
    endResetModel();
}

// A negative firstColumn means the whole row, and lastColumn is then ignored. Rows outside the
// table, such as the -1 of CurrentRow, are dropped.
void TDataSetModel::RowChanged(int row, int firstColumn, int lastColumn) {
    if (row < 0 || row >= rowCount() || FFieldCount == 0)
        return;
    if (firstColumn < 0) {
        firstColumn = 0;
        lastColumn = FFieldCount - 1;
    }
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

void TDataSetModel::DataEvent(TDataEvent event, intptr_t info) {
    TDataSet* ds = DataSet();
    switch (event) {
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
        if (FInWrite)
            FWriteChanged = true;
        else
            Reset();
        break;
    case TDataEvent::deRowsAppended: {
        if (FInWrite) {
            FWriteChanged = true;
            break;
        }
        // The event carries the record count from before the append.
        const int before = int(info);
        const int now = ds && ds->Active() ? ds->RecordCount() : 0;
        // Anything but rows added behind the ones published (an inserting row in the way, a
        // count that does not follow on, changed fields) is re-read whole.
        if (!ds || !ds->Active() || FInsertRow >= 0 || before != FRecordCount || now < before ||
            ds->FieldCount() != FFieldCount) {
            Reset();
            break;
        }
        // With nothing added, the last row passed to beginInsertRows would lie before the first,
        // which Qt does not allow.
        if (now == before)
            break;
        // With 100 records before and 150 now, rows 100 to 149 are inserted and RowsAppended
        // reports 100 and 50. The signal follows endInsertRows, so its receivers can already read
        // the new rows.
        beginInsertRows(QModelIndex(), before, now - 1);
        FRecordCount = now;
        endInsertRows();
        emit RowsAppended(before, now - before);
        break;
    }
    case TDataEvent::deUpdateState: {
        if (!ds || !ds->Active()) {
            // A closed dataset resets the model only while something is still published, so
            // repeated state events cause no further resets.
            if (FRecordCount != 0 || FFieldCount != 0 || FInsertRow >= 0)
                Reset();
            break;
        }
        const bool inserting = ds->State() == TDataSetState::dsInsert;
        if (inserting && FInsertRow < 0) {
            // Inserting one row describes the change only if the rest of the shape still matches;
            // otherwise everything is read again.
            if (ds->RecordCount() != FRecordCount || ds->FieldCount() != FFieldCount) {
                Reset();
                break;
            }
            const int at = std::clamp(ds->RecNo() - 1, 0, FRecordCount);
            beginInsertRows(QModelIndex(), at, at);
            FInsertRow = at;
            endInsertRows();
        } else if (!inserting && FInsertRow >= 0) {
            // Posted or cancelled: the posted record's place in the view comes with the data
            // change that follows.
            const int at = FInsertRow;
            beginRemoveRows(QModelIndex(), at, at);
            FInsertRow = -1;
            endRemoveRows();
        } else {
            // Edit began or ended: the current row switches between the buffer and the store.
            RowChanged(CurrentRow());
        }
        break;
    }
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        // Calculated fields may follow a changed field: the whole row is told.
        RowChanged(CurrentRow());
        break;
    // Moving the current record alters no cell, so the views are told nothing.
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deUpdateRecord:
        break;
    }
}
