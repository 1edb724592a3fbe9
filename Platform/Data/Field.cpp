/*
 * Reads and writes one column's value for whichever row the host currently points at, and converts
 * between the raw stored form and the public types. Typed readers try the column store first
 * through StoredCell and fall back to RawValue, which also covers calculated fields and the edit
 * buffer. Writers convert their argument and end in SetRawValue, where the edit state, read-only
 * flag and validation are enforced for stored fields. The ...At methods read another row, moving
 * the host's focus for a while when handlers must see that row.
 */
#include "Platform/Data/Field.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/FieldHost.h"
#include "Platform/Data/Utf8Text.h"

#include "Platform/Core/DateUtils.h"
#include <cmath>

TField::TField(TDataSet* dataSet, TFieldHost* host, const QString& name, TFieldType type, int size,
               TFieldKind kind, int fieldNo)
    : FDataSet(dataSet), FHost(host), FFieldName(name), FDataType(type), FSize(size), FFieldKind(kind),
      FFieldNo(fieldNo) {}

void TField::SetVisible(bool v) {
    if (FVisible == v)
        return;
    // Changed before the host is told, so a layout rebuilt during the call already sees the new
    // visibility.
    FVisible = v;
    if (FHost)
        FHost->FieldLayoutChanged();
}

QVariant TField::RawValue() const {
    const TFieldHost::TReadPoint at = FHost->FieldReadPoint();
    if (!at.Store)
        return QVariant();
    if (Calculated()) {
        // A per-row handler takes precedence over the host's calculated value. Its result is in
        // public form, so it is converted to raw here, and an invalid variant stays null.
        if (FOnCalcRow) {
            QVariant v = FOnCalcRow(*FDataSet, at.Row);
            return v.isValid() ? DataConvert::PublicToRaw(FDataType, v) : QVariant();
        }
        return FHost->FieldCalcValue(*this);
    }
    // The edit buffer comes before the row check, so a record being edited shows its pending
    // values even if it has no valid row id.
    if (at.EditBuffer)
        return at.EditBuffer[FFieldNo];
    if (at.Row == InvalidRowId)
        return QVariant();
    return at.Store->CellValue(at.Row, FFieldNo);
}

void TField::SetRawValue(const QVariant& raw) {
    // Calculated fields have no edit cell. The host decides whether the value may be set now, and
    // a refusal becomes an exception; the validation and change events below do not run for them.
    if (Calculated()) {
        if (!FHost->FieldSetCalcValue(*this, raw))
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
        return;
    }
    QVariant* cell = FHost->FieldEditCell(FFieldNo);
    if (!cell)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (FReadOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
    QVariant& slot = *cell;
    QVariant old = slot;
    // The new value goes into the edit cell before OnValidate runs, so the handler can read it
    // through the field itself. If the handler throws, the old value is put back and the exception
    // travels on, with neither FieldEdited nor OnChange having run.
    slot = raw;
    if (OnValidate) {
        try {
            OnValidate(*this);
        } catch (...) {
            slot = old;
            throw;
        }
    }
    // Reached only with an accepted value. The host is marked as edited first, then the field's
    // own OnChange runs, and the host's FieldChanged comes last.
    FHost->FieldEdited();
    if (OnChange)
        OnChange(*this);
    FHost->FieldChanged(*this);
}

// Gives the typed readers a way past QVariant. On a non-null result, row holds the cell's position
// in that column; on null, callers leave row unread and go through RawValue instead.
const TColumnStore* TField::StoredCell(TRowId& row) const {
    if (Calculated())
        return nullptr;
    return FHost->FieldStoredCell(FFieldNo, row);
}

bool TField::IsNull() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row))
        return c->IsNull(row);
    return !RawValue().isValid();
}

QVariant TField::Value() const {
    return DataConvert::RawToPublic(FDataType, RawValue());
}

void TField::SetValue(const QVariant& v) {
    SetRawValue(DataConvert::PublicToRaw(FDataType, v));
}

QVariant TField::OldValue() const {
    // A calculated field has no stored original, so its old value is null, as it is when the host
    // names no original row.
    if (Calculated())
        return QVariant();
    const TRowStore* store = FHost->FieldReadPoint().Store;
    if (!store)
        return QVariant();
    TRowId orig = FHost->FieldOriginalRow();
    if (orig == InvalidRowId)
        return QVariant();
    return DataConvert::RawToPublic(FDataType, store->CellValue(orig, FFieldNo));
}

QString TField::AsString() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        if (c->IsNull(row))
            return QString();
        if (c->Kind() == TStorageKind::skText) {
            auto b = c->Bytes(row);
            // Decimals are kept as text but need their own conversion for reading; other text is
            // only decoded.
            if (FDataType == TFieldType::ftBCD || FDataType == TFieldType::ftFMTBcd)
                return DataConvert::DecimalToText(Utf8ToText(b.data(), qsizetype(b.size())));
            return Wtf8ToText(b.data(), qsizetype(b.size()));
        }
        if (c->Kind() == TStorageKind::skInt32)
            return QString::number(c->Int32(row));
    }
    return DataConvert::RawToText(FDataType, RawValue());
}

void TField::SetAsString(const QString& v) {
    // Decides what empty input means: a text field stores an empty string, while number, date and
    // decimal fields become null. The two decimal types are excluded by name because their storage
    // kind may also be text.
    bool keepsEmpty = StorageKindOf(FDataType) == TStorageKind::skText && FDataType != TFieldType::ftBCD &&
                      FDataType != TFieldType::ftFMTBcd;
    if (v.isEmpty() && !keepsEmpty) {
        SetRawValue(QVariant());
        return;
    }
    if (StorageKindOf(FDataType) == TStorageKind::skFloat || FDataType == TFieldType::ftBCD ||
        FDataType == TFieldType::ftFMTBcd) {
        // Typed text follows the format settings, as AsString does.
        QString pointForm;
        if (!DataConvert::TryTypedNumberToPointForm(v, pointForm))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid %2 value").arg(v, FieldTypeName(FDataType)));
        SetValue(pointForm);
        return;
    }
    SetValue(v);
}

namespace {
// Marked noreturn so that a switch branch may end with this call and need no return value.
[[noreturn]] void CannotConvert(const TField& f, const char* to) {
    throw EConvertError(QStringLiteral("Field '%1' (%2) cannot be read as %3")
                            .arg(f.FieldName(), FieldTypeName(f.DataType()), QLatin1String(to)));
}
} // namespace

// Null reads as 0, so callers that must tell the two apart need IsNull. Fractions round to the
// nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 TField::AsLargeInt() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        if (c->IsNull(row))
            return 0;
        if (c->Kind() == TStorageKind::skInt32)
            return c->Int32(row);
        if (c->Kind() == TStorageKind::skInt64)
            return c->Int64(row);
    }
    QVariant raw = RawValue();
    if (!raw.isValid())
        return 0;
    switch (StorageKindOf(FDataType)) {
    case TStorageKind::skBoolean:
        return raw.toBool() ? 1 : 0;
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return raw.toLongLong();
    case TStorageKind::skFloat:
    case TStorageKind::skDateTime: {
        double d = StorageKindOf(FDataType) == TStorageKind::skFloat
                       ? raw.toDouble()
                       : ExactToDateTime(raw.value<TExactDateTime>(), ExactKindOf(FDataType));
        // The limit lies just under 2^63, about 9.223e18, because llround has no defined result
        // for a value that does not fit. NaN and infinity are refused for the same reason.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            CannotConvert(*this, "an integer");
        return qint64(std::llround(d));
    }
    case TStorageKind::skVariant:
        // A variant field is judged by the type it holds now. Bytes are refused, and whatever is
        // left falls through to be parsed as text.
        if (raw.typeId() == QMetaType::LongLong)
            return raw.toLongLong();
        if (raw.typeId() == QMetaType::Double) {
            double d = raw.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                CannotConvert(*this, "an integer");
            return qint64(std::llround(d));
        }
        if (raw.typeId() == QMetaType::QByteArray)
            CannotConvert(*this, "an integer");
        [[fallthrough]];
    default: {
        bool ok = false;
        QString s = raw.toString().trimmed();
        // Whole numbers are parsed as integers first, since a double would lose digits above 2^53:
        // 9007199254740993 would come back as 9007199254740992. Only text that fails here is tried
        // as a float and rounded.
        qint64 v = s.toLongLong(&ok);
        if (!ok) {
            double d = 0;
            ok = DataConvert::TryTextToFloat(s, d);
            if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e18)
                CannotConvert(*this, "an integer");
            v = qint64(std::llround(d));
        }
        return v;
    }
    }
}

int TField::AsInteger() const {
    qint64 v = AsLargeInt();
    // Raises instead of wrapping: 2147483648 is one past the largest int and ends in an exception.
    if (v < INT32_MIN || v > INT32_MAX)
        CannotConvert(*this, "an Integer");
    return int(v);
}

// Null reads as 0. A 64-bit integer beyond 2^53 may be rounded, as a double cannot hold each of
// them exactly.
double TField::AsFloat() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        if (c->IsNull(row))
            return 0;
        if (c->Kind() == TStorageKind::skFloat)
            return c->Float(row);
        if (c->Kind() == TStorageKind::skInt32)
            return c->Int32(row);
    }
    QVariant raw = RawValue();
    if (!raw.isValid())
        return 0;
    switch (StorageKindOf(FDataType)) {
    case TStorageKind::skBoolean:
        return raw.toBool() ? 1 : 0;
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return double(raw.toLongLong());
    case TStorageKind::skFloat:
        return raw.toDouble();
    case TStorageKind::skDateTime:
        return ExactToDateTime(raw.value<TExactDateTime>(), ExactKindOf(FDataType));
    // Serves variant and text storage alike: held numbers are returned directly, bytes are
    // refused, and the rest must parse as a number.
    default: {
        if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
            return raw.toDouble();
        double d = 0;
        if (raw.typeId() == QMetaType::QByteArray || !DataConvert::TryTextToFloat(raw.toString(), d))
            CannotConvert(*this, "a Float");
        return d;
    }
    }
}

QString TField::AsBCD() const {
    QVariant raw = RawValue();
    if (!raw.isValid())
        return QString();
    // Decimal fields return their raw text as it stands, with no trip through a double that could
    // cost digits.
    if (FDataType == TFieldType::ftBCD || FDataType == TFieldType::ftFMTBcd)
        return raw.toString();
    QString normal;
    // The type actually held is tested before the declared storage kind, so a variant field
    // holding a number takes the same route as a numeric field.
    if (raw.typeId() == QMetaType::LongLong)
        return QString::number(raw.toLongLong());
    if (raw.typeId() == QMetaType::Double) {
        std::string d;
        // When the double has no decimal form here, its ordinary float text is returned instead of
        // raising.
        if (!DataConvert::RealToDecimal(raw.toDouble(), d))
            return DataConvert::FloatToText(raw.toDouble());
        return QString::fromLatin1(d.data(), qsizetype(d.size()));
    }
    if (StorageKindOf(FDataType) == TStorageKind::skDateTime)
        CannotConvert(*this, "BCD");
    if (StorageKindOf(FDataType) == TStorageKind::skInt32 ||
        StorageKindOf(FDataType) == TStorageKind::skInt64)
        return QString::number(raw.toLongLong());
    if (!DataConvert::TryNormaliseDecimal(StorageKindOf(FDataType) == TStorageKind::skFloat
                                              ? QString::number(raw.toDouble(), 'g', 15)
                                              : DataConvert::NumberTextToPointForm(raw.toString()),
                                          normal))
        CannotConvert(*this, "BCD");
    return normal;
}

void TField::SetAsBCD(const QString& v) {
    // Blank input, including text of spaces only, clears the field to null.
    if (v.trimmed().isEmpty()) {
        SetRawValue(QVariant());
        return;
    }
    QString normal;
    if (!DataConvert::TryNormaliseDecimal(DataConvert::NumberTextToPointForm(v), normal))
        throw EConvertError(QStringLiteral("'%1' is not a valid BCD value").arg(v));
    SetValue(normal);
}

// Null reads as 0. A float column is taken as a date-time number without conversion, while integer
// and boolean fields are refused by the default branch below.
TDateTime TField::AsDateTime() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        if (c->IsNull(row))
            return 0;
        if (c->Kind() == TStorageKind::skFloat)
            return c->Float(row);
        if (c->Kind() == TStorageKind::skDateTime)
            return ExactToDateTime(c->Exact(row), ExactKindOf(FDataType));
    }
    QVariant raw = RawValue();
    if (!raw.isValid())
        return 0;
    switch (StorageKindOf(FDataType)) {
    case TStorageKind::skDateTime:
        return ExactToDateTime(raw.value<TExactDateTime>(), ExactKindOf(FDataType));
    case TStorageKind::skFloat:
        return raw.toDouble();
    case TStorageKind::skVariant:
        if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Double)
            return raw.toDouble();
        if (raw.typeId() == QMetaType::QByteArray)
            CannotConvert(*this, "a DateTime");
        [[fallthrough]];
    case TStorageKind::skText: {
        TDateTime d = 0;
        if (!DataConvert::TryTextToDateTime(raw.toString(), d))
            CannotConvert(*this, "a DateTime");
        return d;
    }
    default:
        CannotConvert(*this, "a DateTime");
    }
}

// Null reads as false. Numbers are true when not 0, but only integer storage and variants holding
// a number are accepted: a field with float storage raises.
bool TField::AsBoolean() const {
    QVariant raw = RawValue();
    if (!raw.isValid())
        return false;
    switch (StorageKindOf(FDataType)) {
    case TStorageKind::skBoolean:
        return raw.toBool();
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return raw.toLongLong() != 0;
    case TStorageKind::skVariant:
        if (raw.typeId() == QMetaType::LongLong)
            return raw.toLongLong() != 0;
        if (raw.typeId() == QMetaType::Double)
            return raw.toDouble() != 0;
        if (raw.typeId() == QMetaType::QByteArray)
            CannotConvert(*this, "a Boolean");
        [[fallthrough]];
    case TStorageKind::skText: {
        // Text uses the same conversion as assigning to a Boolean field; if that yields an invalid
        // variant, toBool makes it false.
        QVariant b = DataConvert::PublicToRaw(TFieldType::ftBoolean, raw.toString());
        return b.toBool();
    }
    default:
        CannotConvert(*this, "a Boolean");
    }
}

QByteArray TField::AsBytes() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        if (c->IsNull(row))
            return QByteArray();
        // Text columns hand over their stored bytes without decoding. The QByteArray constructor
        // copies them, so the result does not depend on the column's memory.
        if (c->Kind() == TStorageKind::skBytes || c->Kind() == TStorageKind::skText) {
            auto b = c->Bytes(row);
            return QByteArray(b.data(), qsizetype(b.size()));
        }
    }
    QVariant raw = RawValue();
    if (!raw.isValid())
        return QByteArray();
    if (raw.typeId() == QMetaType::QByteArray)
        return raw.toByteArray();
    // Other values become the UTF-8 of their text, so an integer 42 gives the two bytes of "42".
    return AsString().toUtf8();
}

void TField::SetAsInteger(int v) {
    SetValue(v);
}
void TField::SetAsLargeInt(qint64 v) {
    SetValue(qlonglong(v));
}
void TField::SetAsFloat(double v) {
    SetValue(v);
}
void TField::SetAsBoolean(bool v) {
    SetValue(v);
}
void TField::SetAsBytes(const QByteArray& v) {
    SetValue(v);
}

void TField::SetAsDateTime(TDateTime v) {
    // Float and date-time storage receive the raw form directly, skipping PublicToRaw. Other kinds
    // get date-time text, which SetValue then converts to the field's own type.
    if (StorageKindOf(FDataType) == TStorageKind::skFloat)
        SetRawValue(v);
    else if (StorageKindOf(FDataType) == TStorageKind::skDateTime)
        SetRawValue(QVariant::fromValue(ExactFromDateTime(v, ExactKindOf(FDataType))));
    else
        SetValue(DataConvert::DateTimeToText(TFieldType::ftDateTime, v));
}

// An OnGetText handler replaces the rules below entirely. Its last argument is true here and false
// in Text, which lets one handler give different text for showing and for editing.
QString TField::DisplayText() const {
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    if (IsBlob()) {
        bool null = IsNull();
        QString kind = IsMemoFieldType(FDataType)           ? QStringLiteral("MEMO")
                       : FDataType == TFieldType::ftGraphic ? QStringLiteral("GRAPHIC")
                                                            : QStringLiteral("BLOB");
        // Letter case carries the null state: "(MEMO)" stands for a memo with a value and "(memo)"
        // for a null one.
        return QLatin1Char('(') + (null ? kind.toLower() : kind) + QLatin1Char(')');
    }
    // Drops trailing spaces only, so "AB  " shows as "AB". AsString and Text still return the
    // padding.
    if (FTrimDisplay && IsFixedChar()) {
        QString s = AsString();
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ')
            --n;
        s.truncate(n);
        return s;
    }
    return AsString();
}

QString TField::Text() const {
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    return AsString();
}

void TField::SetText(const QString& text) {
    if (OnSetText) {
        // The handler takes over completely: nothing is stored unless it assigns the field itself.
        OnSetText(*this, text);
        return;
    }
    SetAsString(text);
}

void TField::LoadFromFile(const QString& fileName) {
    QByteArray data = ReadRegularFile(fileName, MaxLoadFileBytes);
    // Text fields decode the file as UTF-8 and others receive its bytes. Either way the value goes
    // through SetValue, so a stored field must be in an edit or insert state.
    if (StorageKindOf(FDataType) == TStorageKind::skText)
        SetValue(Utf8ToText(data));
    else
        SetValue(data);
}

void TField::SaveToFile(const QString& fileName) const {
    SaveFileAtomically(fileName, AsBytes());
}

namespace {
// Points the host's fields at a row for the life of the scope, so handlers see that row's values.
class TFocus {
public:
    // FieldFocusRow returns the row focused before, which the destructor restores, even when a
    // handler throws. Scopes can therefore nest, and copying is barred because a copy would
    // restore a second time.
    TFocus(TFieldHost& host, TRowId row) : FHost(host), FSaved(host.FieldFocusRow(row)) {}
    ~TFocus() { FHost.FieldFocusRow(FSaved); }
    TFocus(const TFocus&) = delete;
    TFocus& operator=(const TFocus&) = delete;

private:
    TFieldHost& FHost;
    TRowId FSaved;
};
} // namespace

QVariant TField::ValueAt(TRowId row) const {
    const TFieldHost::TReadPoint at = FHost->FieldReadPoint();
    if (!at.Store || row == InvalidRowId)
        return QVariant();
    if (Calculated()) {
        // This handler takes the row as an argument, so the focus need not move.
        if (FOnCalcRow)
            return FOnCalcRow(*FDataSet, row);
        if (row == at.Row)
            return Value();
        // OnCalcFields runs for that row as if it were the active one; the cache follows the row.
        TFocus focus(*FHost, row);
        // The returned value is built before focus is destroyed, so it is still computed for the
        // requested row.
        return Value();
    }
    // Reads the store and not the edit buffer, so for a record being edited this can differ from
    // Value().
    return DataConvert::RawToPublic(FDataType, at.Store->CellValue(row, FFieldNo));
}

bool TField::IsNullAt(TRowId row) const {
    // Asks the column directly and avoids building a variant. With no store or an invalid row,
    // ValueAt gives an invalid variant and the answer is true.
    if (!Calculated() && row != InvalidRowId)
        if (const TRowStore* store = FHost->FieldReadPoint().Store)
            return store->Column(FFieldNo).IsNull(row);
    return !ValueAt(row).isValid();
}

QString TField::AsStringAt(TRowId row) const {
    const TRowStore* store = FHost->FieldReadPoint().Store;
    if (!store || row == InvalidRowId)
        return QString();
    // ValueAt returns the public form while RawToText expects raw, hence the conversion back.
    if (Calculated())
        return DataConvert::RawToText(FDataType, DataConvert::PublicToRaw(FDataType, ValueAt(row)));
    return DataConvert::RawToText(FDataType, store->CellValue(row, FFieldNo));
}

// Lets a caller scan the column without going through the field for each row. The pointer belongs
// to the store, and is null for calculated fields or when there is no store.
const TColumnStore* TField::StoredColumn() const {
    if (Calculated())
        return nullptr;
    const TFieldHost::TReadPoint at = FHost->FieldReadPoint();
    return at.Store ? &at.Store->Column(FFieldNo) : nullptr;
}

QString TField::DisplayTextAt(TRowId row) const {
    const TFieldHost::TReadPoint at = FHost->FieldReadPoint();
    if (!at.Store || row == InvalidRowId)
        return QString();
    // The current row needs no focus change, and its text includes pending edits.
    if (row == at.Row)
        return DisplayText();
    TFocus focus(*FHost, row);
    return DisplayText();
}

TField* TFields::FindField(const QString& name) const {
    // Linear search ignoring case: "ID" finds "id", and with two such names the earlier one wins.
    for (TField* f : FItems)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// Compares pointers, not names, and gives -1 for a field outside this list.
int TFields::IndexOf(const TField* field) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == field)
            return int(i);
    return -1;
}

TExactDateTime TField::AsExact() const {
    TRowId row;
    if (const TColumnStore* c = StoredCell(row)) {
        // Null comes back as zero without a zone, which a real value could equal; IsNull tells
        // them apart.
        if (c->IsNull(row))
            return TExactDateTime{0, TExactDateTime::NoZone};
        if (c->Kind() == TStorageKind::skDateTime)
            return c->Exact(row);
    }
    QVariant raw = RawValue();
    if (!raw.isValid())
        return TExactDateTime{0, TExactDateTime::NoZone};
    TExactDateTime r;
    // Fields with other storage are converted as ftDateTime, because their own type gives no
    // date-time kind to convert to.
    const TFieldType as =
        StorageKindOf(FDataType) == TStorageKind::skDateTime ? FDataType : TFieldType::ftDateTime;
    if (!DataConvert::TryToExact(as, raw, r))
        CannotConvert(*this, "a DateTime");
    return r;
}

void TField::SetAsExact(const TExactDateTime& v) {
    SetValue(QVariant::fromValue(v));
}
