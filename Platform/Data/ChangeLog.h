#pragma once
// Cached updates: what a resolver sees of one logged change, and the apply rule.
//
// ApplyUpdates walks the change log in the order of first change and hands each entry to the
// resolver (the back end turns it into SQL). The apply is all or nothing for the log: when the
// resolver raises, the error propagates and every entry stays in the log with its original and
// current values, so the caller can roll its transaction back and the user can correct and apply
// again. Only when every entry went through does the log empty (the changes become the data).
#include "Platform/Data/RowStore.h"

#include <QString>
#include <QVariant>
#include <functional>

class TDeltaRecord {
public:
    TDeltaRecord(const TRowStore& store, TRowId row) : FStore(store), FRow(row) {}
    TUpdateStatus Status() const { return FStore.Status(FRow); }
    TRowId Row() const { return FRow; }
    int FieldCount() const { return FStore.ColumnCount(); }
    QString FieldName(int i) const { return FStore.Defs()[i].Name; }
    TFieldType FieldType(int i) const { return FStore.Defs()[i].DataType; }
    int FieldIndex(const QString& name) const { return FStore.Defs().IndexOf(name); }
    // Public values (as TField::Value gives them). OldValue is NULL for inserted rows; NewValue is
    // the current value (for deleted rows the values when deleted).
    QVariant OldValue(int i) const;
    QVariant NewValue(int i) const;
    // The same values as stored, exactly (TExactDateTime for dates and times, a variant cell in
    // its own class; see RowStore.h): what a resolver binds to find and change the row.
    QVariant OldRawValue(int i) const;
    QVariant NewRawValue(int i) const;
    // Whether the field's current value differs from its original (always true for inserted
    // rows' non-NULL values, false for deleted rows).
    bool Changed(int i) const;

private:
    const TRowStore& FStore;
    TRowId FRow;
};

// Raises to refuse an entry; the message reaches the caller of ApplyUpdates unchanged.
using TResolver = std::function<void(const TDeltaRecord& delta)>;
