#pragma once
// TDataSetModel: a table model over one dataset, for every grid of the program.
//
// Contract:
// - Columns are the dataset's fields in field order (hidden ones too: the views decide what they
//   show). Rows are the dataset's view rows in view order, plus one while a record is being
//   inserted, shown at its insert position (RowIdAt gives InvalidRowId for it).
// - Cells are read on demand from the dataset (TField::ValueAt / DisplayTextAt of the row), never
//   copied; the row being edited or inserted shows the edit buffer. DisplayRole is the field's
//   display text (NULL: empty), EditRole the value (NULL: invalid QVariant), and GridRole gives
//   IsNull, UpdateStatus, RowId, FieldType and Inserting.
// - The model hears the dataset through its own TDataSource: a change of rows, order, filter or
//   fields resets it; rows appended at the end of the view (a fetch, a bulk load) arrive as
//   inserted rows and RowsAppended, never as a reset; the start and end of an insert add and
//   remove the inserting row; field changes of the edited record change its cells. While the
//   dataset's controls are disabled the model hears nothing; the last EnableControls gives one
//   reset. A destroyed dataset leaves the model empty.
// - setData (EditRole or DisplayRole) moves the dataset to the row (posting a pending edit of
//   another row), edits, assigns (invalid QVariant: NULL; QString: the field's set-text with its
//   conversion; anything else: the value) and posts. A failure cancels the edit, is reported
//   through OnError and returns false.
#include "Platform/Data/DataSource.h"
#include "Platform/Grid/GridTypes.h"

#include <QAbstractTableModel>
#include <QVariantList>
#include <functional>

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    // Not owned; nullptr unbinds.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const;
    // The model's own observer of the dataset.
    TDataSource& DataSource() { return FSource; }
    TField* FieldAt(int column) const;
    // -1 when none; matching ignores case, as TDataSet::FindField does.
    int FieldIndex(const QString& fieldName) const;
    // InvalidRowId for the inserting row and for rows out of range.
    TRowId RowIdAt(int row) const;
    // -1 when not in view.
    int RowOfRowId(TRowId id) const;
    // The row of the inserting record, -1 when none is being inserted.
    int InsertingRow() const { return FInsertRow; }
    // The model row of the dataset's current record (the inserting row while inserting), -1 when none.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Writes one record's values and posts (used by paste): the caller has put the dataset in
    // edit or insert state on the record. Values go to the columns in order as setData assigns
    // them; read-only and calculated columns are skipped, columns beyond the list keep their
    // values. A failure cancels, reports through OnError and returns false.
    bool PostRecordValues(const QVariantList& values);

    std::function<void(const QString& message)> OnError;

signals:
    // Rows [first, first + count) were appended at the end (in addition to beginInsertRows /
    // endInsertRows).
    void RowsAppended(int first, int count);

private:
    void DataEvent(TDataEvent event, intptr_t info);
    void Reset();
    void Recount();
    // The dataset's view index of a model row; -1 for the inserting row.
    int DataIndex(int row) const;
    void AssignValue(TField* field, const QVariant& value);
    void Fail(const QString& message);
    void RowChanged(int row, int firstColumn = -1, int lastColumn = -1);

    TDataSource FSource;
    // What the model has published: the dataset's rows and fields at the last reset or change
    // signal (the dataset itself may already be ahead while an event is being handled).
    int FRecordCount = 0;
    int FFieldCount = 0;
    int FInsertRow = -1;
    // Inside setData: the dataset's change events are gathered and judged after the post.
    bool FInWrite = false;
    bool FWriteChanged = false;
};
