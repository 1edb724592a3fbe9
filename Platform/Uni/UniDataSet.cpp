/*
 * Turns result columns into field definitions, driver rows into table rows, and stored field
 * values back into driver values. On the way in, Start builds the fields and records a storage
 * kind and field type per column. Append then tries PutTyped on each non-null value and falls back
 * to PutVariant, switching the column to variant the first time its type refuses a value.
 * FetchRoundEnd finishes the bulk append, so Start must come before the rows and a round end after
 * them. On the way out, UniValueOfRaw does the conversion for logged changes and for fields that
 * are not calculated.
 */
#include "Platform/Uni/UniDataSet.h"

#include "Platform/Data/ChangeLog.h"
#include "Platform/Data/DataConvert.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <cstring>

namespace {
// These two types are stored as text, so code that switches on the storage kind has to ask this
// first to tell a number from ordinary text.
bool IsDecimalType(TFieldType t) {
    return t == TFieldType::ftFMTBcd || t == TFieldType::ftBCD;
}

// Decimal text exactly as a decimal field keeps it: "-12.50", "0.5", "7", "NaN", "Infinity",
// "-Infinity"; no exponent, no blank, no leading zero, no sign on zero-free spellings like "+1".
bool IsHeldDecimal(const char* p, size_t n) {
    if (n == 0)
        return false;
    // The match is exact in case and length: "nan" or "+Infinity" falls through to the digit scan
    // and fails there for want of a leading digit.
    if ((n == 3 && std::memcmp(p, "NaN", 3) == 0) || (n == 8 && std::memcmp(p, "Infinity", 8) == 0) ||
        (n == 9 && std::memcmp(p, "-Infinity", 9) == 0))
        return true;
    size_t i = p[0] == '-' ? 1 : 0;
    const size_t intStart = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    const size_t intLen = i - intStart;
    // At least one digit must stand before the point and a zero may only stand alone: "0.5"
    // passes, while ".5" and "007" are refused.
    if (intLen == 0 || (intLen > 1 && p[intStart] == '0'))
        return false;
    if (i == n)
        return true;
    if (p[i] != '.')
        return false;
    const size_t fracStart = ++i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    // The scan must reach the end with at least one fraction digit: "12.50" passes, while "5." and
    // "1.5e3" are refused.
    return i == n && i > fracStart;
}
} // namespace

TFieldType UniFieldType(const TUniColumnInfo& c) {
    // A column keeps what the parameter of its type would hold, except that unbounded text is a
    // memo and a column without a type keeps each value in its own storage class.
    switch (c.DataType) {
    case TUniDataType::dtString:
        return c.Size > 0 ? TFieldType::ftWideString : TFieldType::ftWideMemo;
    // Must be caught here, because FieldTypeOfUniDataType gives ftUnknown for the same input.
    case TUniDataType::dtUnknown:
        return TFieldType::ftVariant;
    default:
        return FieldTypeOfUniDataType(c.DataType);
    }
}

// Several field types share one result, so a round trip through FieldTypeOfUniDataType can change
// the type: ftCurrency becomes dtNumeric and comes back as ftFMTBcd, ftTimeStamp becomes
// dtDateTime and comes back as ftDateTime. Types without a case, ftVariant among them, give
// dtUnknown.
TUniDataType UniDataTypeOfField(TFieldType t) {
    switch (t) {
    case TFieldType::ftBoolean:
        return TUniDataType::dtBoolean;
    case TFieldType::ftSmallint:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
        return TUniDataType::dtSmallInt;
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return TUniDataType::dtInteger;
    case TFieldType::ftLargeint:
    case TFieldType::ftLongWord:
        return TUniDataType::dtLargeInt;
    case TFieldType::ftFloat:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
        return TUniDataType::dtFloat;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return TUniDataType::dtNumeric;
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        return TUniDataType::dtString;
    case TFieldType::ftFixedChar:
    case TFieldType::ftFixedWideChar:
        return TUniDataType::dtFixedChar;
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
        return TUniDataType::dtMemo;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftOraBlob:
    case TFieldType::ftTypedBinary:
        return TUniDataType::dtBlob;
    case TFieldType::ftDate:
        return TUniDataType::dtDate;
    case TFieldType::ftTime:
        return TUniDataType::dtTime;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
        return TUniDataType::dtDateTime;
    case TFieldType::ftGuid:
        return TUniDataType::dtGuid;
    default:
        return TUniDataType::dtUnknown;
    }
}

TFieldType FieldTypeOfUniDataType(TUniDataType t) {
    switch (t) {
    case TUniDataType::dtBoolean:
        return TFieldType::ftBoolean;
    case TUniDataType::dtSmallInt:
        return TFieldType::ftSmallint;
    case TUniDataType::dtInteger:
        return TFieldType::ftInteger;
    case TUniDataType::dtLargeInt:
        return TFieldType::ftLargeint;
    case TUniDataType::dtFloat:
        return TFieldType::ftFloat;
    case TUniDataType::dtNumeric:
        return TFieldType::ftFMTBcd;
    case TUniDataType::dtString:
        return TFieldType::ftWideString;
    case TUniDataType::dtFixedChar:
        return TFieldType::ftFixedWideChar;
    case TUniDataType::dtMemo:
        return TFieldType::ftWideMemo;
    case TUniDataType::dtBlob:
        return TFieldType::ftBlob;
    case TUniDataType::dtDate:
        return TFieldType::ftDate;
    case TUniDataType::dtTime:
        return TFieldType::ftTime;
    case TUniDataType::dtDateTime:
        return TFieldType::ftDateTime;
    case TUniDataType::dtGuid:
        return TFieldType::ftGuid;
    // Listed by name instead of under a default, so a compiler that checks switches can report an
    // enumerator added later; the return after the switch covers values outside the enumeration.
    case TUniDataType::dtUnknown:
        return TFieldType::ftUnknown;
    }
    return TFieldType::ftUnknown;
}

void UniColumnToFieldDef(const TUniColumnInfo& c, TFieldDef& def) {
    def.Name = c.Name;
    def.BaseSchema = c.BaseSchema;
    def.BaseTable = c.BaseTable;
    def.BaseColumn = c.BaseColumn;
    def.InKey = c.IsKey;
    def.TypeCode = c.TypeCode;
    def.DataType = UniFieldType(c);
    def.Size = 0;
    def.Precision = 0;
    // Size means different things by field type, so the switch goes by the mapped type and not the
    // column's own. A string column of Size 0 has already become a memo here and keeps 0.
    switch (def.DataType) {
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
        def.Size = c.Size;
        break;
    case TFieldType::ftGuid:
        def.Size = 38;
        break;
    case TFieldType::ftFMTBcd:
        // For decimals Size carries the scale: a column of precision 10 and scale 2 gets Size 2
        // and Precision 10.
        def.Size = c.Scale;
        def.Precision = c.Precision;
        break;
    default:
        break;
    }
}

// Drops everything held for the previous result before looking at the new columns: the appender
// goes first, since it works on the table that is then closed and redefined.
void TUniMemTableSink::Start(const std::vector<TUniColumnInfo>& columns) {
    FAppender.reset();
    FTable.Close();
    FTable.FieldDefs().Clear();
    FKinds.clear();
    FTypes.clear();
    // FKinds stays empty on this path, which is what makes Append ignore rows for a statement
    // without columns.
    if (columns.empty())
        return;
    // Result columns may repeat a name ("id" of two tables); field names must be unique, ignoring
    // case. A repeated name takes the first free "name_N". The used names are a hash set and each
    // name remembers where its search for a free N stopped (every N below it is taken for good),
    // so a result of thousands of unnamed columns is named in linear time.
    QSet<QString> used;
    QHash<QString, int> nextSuffix;
    used.reserve(qsizetype(columns.size()));
    for (const auto& c : columns) {
        TFieldDef def;
        UniColumnToFieldDef(c, def);
        QString name = def.Name.isEmpty() ? QStringLiteral("COLUMN") : def.Name;
        QString unique = name;
        QString folded = unique.toCaseFolded();
        if (used.contains(folded)) {
            const QString base = name.toCaseFolded();
            // A new entry starts at 0, so the first repeat gets "_1". Columns "id", "ID", "id_1"
            // come out as "id", "ID_1", "id_1_1": the third name was already taken, ignoring case,
            // by the second.
            int& n = nextSuffix[base];
            do {
                unique = QStringLiteral("%1_%2").arg(name).arg(++n);
                folded = unique.toCaseFolded();
            } while (used.contains(folded));
        }
        used.insert(folded);
        // Add takes only name, type and size, so the other properties are carried over by hand
        // below; one newly filled in by UniColumnToFieldDef needs its own line here too.
        TFieldDef& added = FTable.FieldDefs().Add(unique, def.DataType, def.Size);
        added.Precision = def.Precision;
        added.BaseSchema = def.BaseSchema;
        added.BaseTable = def.BaseTable;
        added.BaseColumn = def.BaseColumn;
        added.InKey = def.InKey;
        added.TypeCode = def.TypeCode;
        // FKinds and FTypes run parallel, indexed by column: the kind selects the setter, the type
        // refines it for decimals and dates. They must grow and change together.
        FKinds.push_back(StorageKindOf(def.DataType));
        FTypes.push_back(def.DataType);
    }
    FTable.CreateDataSet();
    // Runs after CreateDataSet because it works on the finished fields. The flag is read only
    // here, so changing it later has no effect until the next Start.
    if (FTrimFixedChar)
        for (TField* f : FTable.Fields())
            if (f->IsFixedChar())
                f->SetTrimDisplay(true);
    if (OnFieldsCreated)
        OnFieldsCreated(FTable);
}

void TUniMemTableSink::Append(const TUniValue* row, size_t count) {
    if (FKinds.empty())
        return;
    // One appender serves all rows of a fetch round; it is made at the first row, so a round
    // without rows never opens one.
    if (!FAppender)
        FAppender.emplace(FTable.BeginAppend());
    TRowAppender& a = *FAppender;
    // Values beyond the known columns are ignored, and with a shorter row the remaining fields are
    // not set here.
    const int n = int(std::min(count, FKinds.size()));
    for (int i = 0; i < n; ++i) {
        const TUniValue& v = row[size_t(i)];
        // NULL is dealt with before any type check, so it never turns a column into a variant.
        if (v.Kind == TUniValue::vkNull) {
            a.SetNull(i);
            continue;
        }
        // A column already variant skips PutTyped. If an integer column has read 1 and 2 and then
        // gets the text "abc", PutTyped refuses it, the column is converted once, and "abc" is
        // stored by PutVariant.
        if (FKinds[size_t(i)] == TStorageKind::skVariant || !PutTyped(a, i, v)) {
            if (FKinds[size_t(i)] != TStorageKind::skVariant) {
                // A value the column's type cannot hold exactly: from now on the column keeps
                // each value in its own class, the rows already read included.
                a.ConvertToVariant(i);
                // Without this update the next row would still be written through the setter of
                // the old type, although the column is now a variant.
                FKinds[size_t(i)] = TStorageKind::skVariant;
                FTypes[size_t(i)] = TFieldType::ftVariant;
            }
            PutVariant(a, i, v);
        }
    }
    a.Post();
}

// Each refusal returns before a setter has touched the cell, so Append can convert the column and
// store the same value again with PutVariant.
bool TUniMemTableSink::PutTyped(TRowAppender& a, int i, const TUniValue& v) {
    const TFieldType type = FTypes[size_t(i)];
    switch (FKinds[size_t(i)]) {
    case TStorageKind::skBoolean:
        if (v.Kind != TUniValue::vkBool)
            return false;
        a.SetBool(i, v.Bool);
        return true;
    case TStorageKind::skInt32:
        // The range test comes before the narrowing cast: 3000000000 is refused and makes the
        // column a variant instead of wrapping to a negative number.
        if (v.Kind != TUniValue::vkInt || v.Int < INT32_MIN || v.Int > INT32_MAX)
            return false;
        a.SetInt32(i, int32_t(v.Int));
        return true;
    case TStorageKind::skInt64:
        if (v.Kind != TUniValue::vkInt)
            return false;
        a.SetInt64(i, v.Int);
        return true;
    case TStorageKind::skFloat:
        // Integers are refused as well, not widened: a double cannot hold every 64-bit integer,
        // 9007199254740993 for instance.
        if (v.Kind != TUniValue::vkFloat)
            return false;
        a.SetFloat(i, v.Float);
        return true;
    case TStorageKind::skDateTime:
        if (v.Kind != TUniValue::vkDateTime)
            return false;
        a.SetExact(i, UniExactOf(v, ExactKindOf(type)));
        return true;
    case TStorageKind::skText:
        // Has to come before the plain text cases, which refuse numbers.
        if (IsDecimalType(type)) {
            switch (v.Kind) {
            case TUniValue::vkInt: {
                // The longest 64-bit value, -9223372036854775808, takes 20 characters and a
                // terminator, so it fits. The output is already in held form and needs no
                // IsHeldDecimal check.
                char digits[24];
                const int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v.Int));
                a.SetNormalDecimal(i, digits, size_t(len));
                return true;
            }
            case TUniValue::vkFloat:
                if (!DataConvert::RealToDecimal(v.Float, FDecimal))
                    return false;
                a.SetNormalDecimal(i, FDecimal.data(), FDecimal.size());
                return true;
            case TUniValue::vkUtf8View:
                // Text such as "1e5" or "007" is refused rather than normalized, so the column
                // becomes a variant and the spelling survives.
                if (!IsHeldDecimal(v.View, size_t(v.ViewLength)))
                    return false;
                a.SetNormalDecimal(i, v.View, size_t(v.ViewLength));
                return true;
            case TUniValue::vkText: {
                FScratch = v.Text.toUtf8();
                if (!IsHeldDecimal(FScratch.constData(), size_t(FScratch.size())))
                    return false;
                a.SetNormalDecimal(i, FScratch.constData(), size_t(FScratch.size()));
                return true;
            }
            default:
                return false;
            }
        }
        switch (v.Kind) {
        case TUniValue::vkUtf8View:
            a.SetUtf8(i, v.View, size_t(v.ViewLength));
            return true;
        case TUniValue::vkText:
            a.SetText(i, v.Text);
            return true;
        // A date in a text column is kept as its text and does not convert the column.
        case TUniValue::vkDateTime:
            a.SetText(i, v.ToText());
            return true;
        default:
            return false; // numbers and bytes keep their class
        }
    case TStorageKind::skBytes:
        if (v.Kind != TUniValue::vkBytes)
            return false;
        a.SetBytes(i, v.Bytes.constData(), size_t(v.Bytes.size()));
        return true;
    case TStorageKind::skVariant:
        return false;
    }
    return false;
}

// Has a case for each kind PutTyped may refuse, so a refused value always finds a place. Booleans
// go in as the integers 1 and 0, dates as text.
void TUniMemTableSink::PutVariant(TRowAppender& a, int i, const TUniValue& v) {
    switch (v.Kind) {
    case TUniValue::vkNull:
        a.SetNull(i);
        break;
    case TUniValue::vkBool:
        a.SetInt64(i, v.Bool ? 1 : 0);
        break;
    case TUniValue::vkInt:
        a.SetInt64(i, v.Int);
        break;
    case TUniValue::vkFloat:
        a.SetFloat(i, v.Float);
        break;
    case TUniValue::vkUtf8View:
        a.SetVariantBytes(i, TVariantClass::vcText, v.View, size_t(v.ViewLength));
        break;
    case TUniValue::vkBytes:
        a.SetVariantBytes(i, TVariantClass::vcBlob, v.Bytes.constData(), size_t(v.Bytes.size()));
        break;
    case TUniValue::vkText:
    case TUniValue::vkDateTime:
        // FScratch is shared with PutTyped and overwritten by later conversions, so the pointer
        // passed on is good only for the duration of the call.
        FScratch = v.ToText().toUtf8();
        a.SetVariantBytes(i, TVariantClass::vcText, FScratch.constData(), size_t(FScratch.size()));
        break;
    }
}

// Acts the same whether or not the fetch is complete. Resetting the appender makes the next Append
// begin a new one; a round without rows has nothing to finish.
void TUniMemTableSink::FetchRoundEnd(bool) {
    if (FAppender) {
        FAppender->Finish();
        FAppender.reset();
    }
}

// The storage kind of the declared type decides how the raw value is read; an invalid QVariant
// stands for NULL.
TUniValue UniValueOfRaw(TFieldType type, const QVariant& raw) {
    if (!raw.isValid())
        return TUniValue();
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
        return TUniValue::FromBool(raw.toBool());
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return TUniValue::FromInt(raw.toLongLong());
    case TStorageKind::skFloat:
        return TUniValue::FromFloat(raw.toDouble());
    case TStorageKind::skDateTime:
        return TUniValue::FromExact(raw.value<TExactDateTime>(), ExactKindOf(type));
    case TStorageKind::skText: {
        // Decimals share text storage but must leave through FromDecimal, or the driver would see
        // plain text instead of a number.
        if (IsDecimalType(type))
            return TUniValue::FromDecimal(raw.toString());
        return TUniValue::FromText(raw.toString());
    }
    case TStorageKind::skBytes:
        return TUniValue::FromBytes(raw.toByteArray());
    case TStorageKind::skVariant:
        // The declared type says nothing about a variant cell, so the type the QVariant carries
        // decides: a LongLong 5 leaves as an integer, a Double 5.0 as a float, and types without a
        // case as text.
        switch (raw.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return TUniValue::FromInt(raw.toLongLong());
        case QMetaType::Double:
            return TUniValue::FromFloat(raw.toDouble());
        case QMetaType::QByteArray:
            return TUniValue::FromBytes(raw.toByteArray());
        default:
            return TUniValue::FromText(raw.toString());
        }
    }
    return TUniValue();
}

TUniValue UniValueOfDelta(const TDeltaRecord& d, int field, bool original, const TUniColumnInfo* column) {
    TUniValue v = UniValueOfRaw(d.FieldType(field), original ? d.OldRawValue(field) : d.NewRawValue(field));
    // Applied to NULL values too, so a NULL also carries its column's server type. A code of 0 or
    // less leaves ServerType as it was.
    if (column && column->TypeCode > 0)
        v.ServerType = column->TypeCode;
    return v;
}

TUniValue UniValueOfField(const TField& f) {
    if (f.IsNull())
        return TUniValue();
    // Calculated fields are read through the typed accessors instead of RawData; kinds without a
    // case here go out as their AsString text.
    if (f.Calculated()) {
        switch (StorageKindOf(f.DataType())) {
        case TStorageKind::skBoolean:
            return TUniValue::FromBool(f.AsBoolean());
        case TStorageKind::skInt32:
        case TStorageKind::skInt64:
            return TUniValue::FromInt(f.AsLargeInt());
        case TStorageKind::skFloat:
            return TUniValue::FromFloat(f.AsFloat());
        case TStorageKind::skDateTime:
            return TUniValue::FromExact(f.AsExact(), ExactKindOf(f.DataType()));
        case TStorageKind::skBytes:
            return TUniValue::FromBytes(f.AsBytes());
        default:
            return TUniValue::FromText(f.AsString());
        }
    }
    return UniValueOfRaw(f.DataType(), f.RawData());
}
