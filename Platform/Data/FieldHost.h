#pragma once
// TFieldHost: what a field needs of the dataset that owns it, and nothing more. Internal to the
// dataset layer: TDataSet implements it privately and hands it to the fields it makes, so no other
// code reaches these operations and a field sees only the cells, the edit buffer and the
// calculated values of its own dataset, never the dataset's view or its bookkeeping.
//
// The operations keep the dataset's rules: writes go through the edit buffer only while the
// dataset edits or inserts, calculated values are set only inside OnCalcFields, and every change
// is announced to the dataset's observers.
#include "Platform/Data/RowStore.h"

#include <QVariant>

class TField;

class TFieldHost {
public:
    // Where a field reads now.
    struct TReadPoint {
        const TRowStore* Store = nullptr; // null while the dataset is closed
        // The row fields read (the record under the cursor, or the one being filtered or
        // calculated); InvalidRowId when there is none.
        TRowId Row = InvalidRowId;
        // The record being edited or inserted, one raw value per column, when data fields read it
        // (rather than Row); null otherwise.
        const QVariant* EditBuffer = nullptr;
    };
    virtual TReadPoint FieldReadPoint() const = 0;
    // The same for the typed reads of a data field, which run once per cell: the column `col` of
    // the store with `row` set when the field reads a stored row; null when it reads the edit
    // buffer, when there is no row, or while the dataset is closed.
    virtual const TColumnStore* FieldStoredCell(int col, TRowId& row) const = 0;

    // The stored original of the current record (its values before the logged changes);
    // InvalidRowId while inserting, without a record, or when the record has no original.
    virtual TRowId FieldOriginalRow() const = 0;

    // Makes `row` the one fields read (handlers such as OnGetText and OnCalcFields see it) and
    // drops the calculated values; returns the row read before, which is given back the same way.
    virtual TRowId FieldFocusRow(TRowId row) = 0;

    // The edit buffer's cell of store column `col`; null unless the dataset edits or inserts.
    virtual QVariant* FieldEditCell(int col) = 0;
    // A field's new value is in the edit buffer (its validation passed): the record counts as
    // modified.
    virtual void FieldEdited() = 0;
    // Observers hear that the field's value changed (after its OnChange).
    virtual void FieldChanged(TField& field) = 0;
    // Observers hear that the field's visibility changed.
    virtual void FieldLayoutChanged() = 0;

    // A calculated field's value at the record fields read (OnCalcFields runs when needed).
    virtual QVariant FieldCalcValue(const TField& field) const = 0;
    // Sets a calculated field's value; false (nothing set) outside OnCalcFields.
    virtual bool FieldSetCalcValue(const TField& field, const QVariant& raw) = 0;

protected:
    TFieldHost() = default;
    ~TFieldHost() = default;
};
