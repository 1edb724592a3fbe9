/*
 * Reads one logged change from a TRowStore by pairing the row's current cells with those of the
 * row OriginalOf names. The record keeps a reference and a row id, so each call looks the values
 * up again and the store must outlive it.
 */
#include "Platform/Data/ChangeLog.h"

#include "Platform/Data/DataConvert.h"

QVariant TDeltaRecord::OldValue(int i) const {
    TRowId orig = FStore.OriginalOf(FRow);
    if (orig == InvalidRowId)
        return QVariant();
    return DataConvert::RawToPublic(FieldType(i), FStore.CellValue(orig, i));
}

QVariant TDeltaRecord::NewValue(int i) const {
    return DataConvert::RawToPublic(FieldType(i), FStore.CellValue(FRow, i));
}

bool TDeltaRecord::Changed(int i) const {
    switch (Status()) {
    case TUpdateStatus::usInserted:
        return FStore.CellValue(FRow, i).isValid();
    case TUpdateStatus::usModified:
        // Stored cells are compared directly, without the conversion OldValue and NewValue make.
        return !DataConvert::SameRaw(FStore.CellValue(FStore.OriginalOf(FRow), i), FStore.CellValue(FRow, i));
    default:
        return false;
    }
}

QVariant TDeltaRecord::OldRawValue(int i) const {
    TRowId orig = FStore.OriginalOf(FRow);
    if (orig == InvalidRowId)
        return QVariant();
    return FStore.CellValue(orig, i);
}

QVariant TDeltaRecord::NewRawValue(int i) const {
    return FStore.CellValue(FRow, i);
}
