#pragma once
// Fields: the typed view of one column of a dataset's current record.
//
// A data field reads its dataset's active record: the edit buffer while the dataset edits or
// inserts, else the stored row under the cursor (or the row being filtered or calculated).
// A calculated field has no storage: either its row hook (SetOnCalcRow) computes the value from a
// row id on demand, which is cheap per row and works for any row without moving the cursor, or the
// dataset's OnCalcFields assigns it for the current record.
//
// Setting a value needs the dataset in edit or insert state (calculated fields: inside
// OnCalcFields). Read-only fields refuse values. Conversions that fail raise EConvertError.
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/RowStore.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TFieldHost;

enum class TFieldKind : uint8_t { fkData, fkCalculated };

class TField {
public:
    // Made by the dataset, which is also the field's host (FieldHost.h); a calculated field
    // through TDataSet::AddCalculatedField.
    TField(TDataSet* dataSet, TFieldHost* host, const QString& name, TFieldType type, int size,
           TFieldKind kind, int fieldNo);

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    // Position in the dataset's field list.
    int Index() const { return FIndex; }
    // Column of the store (data fields), -1 for calculated fields.
    int FieldNo() const { return FFieldNo; }

    int Size() const { return FSize; }
    void SetSize(int v) { FSize = v; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int v) { FPrecision = v; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& v) { FDisplayLabel = v; }
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int v) { FDisplayWidth = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; }
    // Hidden fields are left out by grids and copies whatever Visible says.
    bool Hidden() const { return FHidden; }
    void SetHidden(bool v) { FHidden = v; }
    bool IsBlob() const { return IsBlobFieldType(FDataType); }
    bool IsFixedChar() const { return IsFixedCharFieldType(FDataType); }
    // A fixed-length text field shows its value without the trailing blanks (DisplayText only:
    // the value held, AsString and what a posted edit compares keep every blank).
    bool TrimDisplay() const { return FTrimDisplay; }
    void SetTrimDisplay(bool v) { FTrimDisplay = v; }

    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    // Value as a variant: bool, int, qlonglong, double, QString (text and BCD), QByteArray,
    // QDateTime / QDate / QTime for date and time fields (see DataConvert::RawToPublic; the exact
    // value is AsExact); for ftVariant the cell's own class (qlonglong, double, QString,
    // QByteArray); invalid for NULL.
    QVariant Value() const;
    void SetValue(const QVariant& v);
    // Values of the original row of a modified or deleted record (NULL for inserted ones) and the
    // current one; for the resolver and for grids that show originals.
    QVariant OldValue() const;

    // Numbers (float, currency, BCD) as text use the format settings' decimal separator both ways;
    // SetAsString reads typed text as DataConvert::TryTypedNumberToPointForm says.
    QString AsString() const;
    void SetAsString(const QString& v);
    int AsInteger() const;
    void SetAsInteger(int v);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v);
    double AsFloat() const;
    void SetAsFloat(double v);
    // Decimal text of a BCD value (any numeric field gives its value as decimal text).
    QString AsBCD() const;
    void SetAsBCD(const QString& v);
    // A number for computations; the exact value of a date or time field is AsExact.
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v);
    // The exact value of a date or time field (microseconds, zone, BC and infinity kept); a
    // field of another type converts its value (EConvertError when it is no date).
    TExactDateTime AsExact() const;
    void SetAsExact(const TExactDateTime& v);
    // The value as stored, for resolvers and exact comparisons (see RowStore.h).
    QVariant RawData() const { return RawValue(); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& v);

    // Text shown (displayText true) or edited (false): OnGetText when set, else AsString; a BLOB
    // field shows "(BLOB)" / "(MEMO)" (lower case when NULL) as its display text.
    QString DisplayText() const;
    QString Text() const;
    // Assigns edited text: OnSetText when set, else AsString (empty text gives NULL for
    // non-string fields).
    void SetText(const QString& text);
    std::function<void(TField& sender, QString& text, bool displayText)> OnGetText;
    std::function<void(TField& sender, const QString& text)> OnSetText;
    // Raised before a new value is stored (edit buffer), with the field holding the new value.
    std::function<void(TField& sender)> OnValidate;
    std::function<void(TField& sender)> OnChange;

    // BLOB helpers: the file's bytes become the value; the value is written to the file.
    // LoadFromFile reads only a regular file of at most MaxLoadFileBytes; SaveToFile writes
    // atomically and raises EFileStreamError on any failure, leaving the old file whole.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    static constexpr qint64 MaxLoadFileBytes = qint64(1) << 30;

    // Calculated fields: computes the value of any row from its id; the result must match the
    // field's type (see Value). Reading the field calls it for the active row.
    void SetOnCalcRow(std::function<QVariant(const TDataSet& dataSet, TRowId row)> hook) {
        FOnCalcRow = std::move(hook);
    }
    bool HasRowCalc() const { return bool(FOnCalcRow); }
    // Value of this field at any row without moving the cursor (data and row-calculated fields;
    // other calculated fields give their value at the current record).
    QVariant ValueAt(TRowId row) const;
    bool IsNullAt(TRowId row) const;
    QString AsStringAt(TRowId row) const;
    // DisplayText of any row (OnGetText sees the field reading that row).
    QString DisplayTextAt(TRowId row) const;
    // The stored column of a data field, read-only (nullptr for calculated fields and while the
    // dataset is closed): for readers that scan a million rows (a grid's sort keys) without a
    // variant per cell. It holds stored rows only, never the edit buffer.
    const TColumnStore* StoredColumn() const;

private:
    friend class TDataSet;
    QVariant RawValue() const;
    // The column and row when the field reads a stored row (not an edit buffer or calculation).
    const TColumnStore* StoredCell(TRowId& row) const;
    void SetRawValue(const QVariant& raw);

    TDataSet* FDataSet; // Not owned; owns this field.
    TFieldHost* FHost;  // The same dataset: everything the field reads or writes goes through it.
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FPrecision = 0;
    TFieldKind FFieldKind;
    int FFieldNo;
    int FIndex = -1;
    QString FDisplayLabel;
    int FDisplayWidth = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FHidden = false;
    bool FTrimDisplay = false;
    std::function<QVariant(const TDataSet&, TRowId)> FOnCalcRow;
};

// The fields of a dataset in their order: data fields first (definition order), then calculated
// fields in the order they were added.
class TFields {
public:
    int Count() const { return int(FItems.size()); }
    TField* operator[](int i) const { return FItems.at(size_t(i)); }
    TField* Field(int i) const { return FItems.at(size_t(i)); }
    TField* FindField(const QString& name) const;   // none: nullptr
    TField* FieldByName(const QString& name) const; // none: EDatabaseError
    int IndexOf(const TField* field) const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TDataSet;
    std::vector<TField*> FItems; // Not owned; the dataset owns the fields.
};
