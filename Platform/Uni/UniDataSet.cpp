#include "Platform/Uni/UniDataSet.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace {
bool IsDecimalType(TFieldType t) { return t == TFieldType::ftFMTBcd || t == TFieldType::ftBCD; }
} // namespace

TFieldType UniFieldType(const TUniColumnInfo& c) {
    switch (c.DataType) {
    case TUniDataType::dtBoolean: return TFieldType::ftBoolean;
    case TUniDataType::dtSmallInt: return TFieldType::ftSmallint;
    case TUniDataType::dtInteger: return TFieldType::ftInteger;
    case TUniDataType::dtLargeInt: return TFieldType::ftLargeint;
    case TUniDataType::dtFloat: return TFieldType::ftFloat;
    case TUniDataType::dtNumeric: return TFieldType::ftFMTBcd;
    case TUniDataType::dtString: return c.Size > 0 ? TFieldType::ftWideString : TFieldType::ftWideMemo;
    case TUniDataType::dtFixedChar: return TFieldType::ftFixedWideChar;
    case TUniDataType::dtMemo: return TFieldType::ftWideMemo;
    case TUniDataType::dtBlob: return TFieldType::ftBlob;
    case TUniDataType::dtDate: return TFieldType::ftDate;
    case TUniDataType::dtTime: return TFieldType::ftTime;
    case TUniDataType::dtDateTime: return TFieldType::ftDateTime;
    case TUniDataType::dtGuid: return TFieldType::ftGuid;
    case TUniDataType::dtUnknown: break;
    }
    return TFieldType::ftWideMemo;
}

TUniDataType UniDataTypeOfField(TFieldType t) {
    switch (t) {
    case TFieldType::ftBoolean: return TUniDataType::dtBoolean;
    case TFieldType::ftSmallint: case TFieldType::ftShortint: case TFieldType::ftByte: return TUniDataType::dtSmallInt;
    case TFieldType::ftInteger: case TFieldType::ftWord: case TFieldType::ftAutoInc: return TUniDataType::dtInteger;
    case TFieldType::ftLargeint: case TFieldType::ftLongWord: return TUniDataType::dtLargeInt;
    case TFieldType::ftFloat: case TFieldType::ftSingle: case TFieldType::ftExtended: return TUniDataType::dtFloat;
    case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftFMTBcd: return TUniDataType::dtNumeric;
    case TFieldType::ftString: case TFieldType::ftWideString: return TUniDataType::dtString;
    case TFieldType::ftFixedChar: case TFieldType::ftFixedWideChar: return TUniDataType::dtFixedChar;
    case TFieldType::ftMemo: case TFieldType::ftWideMemo: case TFieldType::ftFmtMemo: case TFieldType::ftOraClob: return TUniDataType::dtMemo;
    case TFieldType::ftBlob: case TFieldType::ftGraphic: case TFieldType::ftBytes: case TFieldType::ftVarBytes:
    case TFieldType::ftOraBlob: case TFieldType::ftTypedBinary: return TUniDataType::dtBlob;
    case TFieldType::ftDate: return TUniDataType::dtDate;
    case TFieldType::ftTime: return TUniDataType::dtTime;
    case TFieldType::ftDateTime: case TFieldType::ftTimeStamp: case TFieldType::ftOraTimeStamp: return TUniDataType::dtDateTime;
    case TFieldType::ftGuid: return TUniDataType::dtGuid;
    default: return TUniDataType::dtUnknown;
    }
}

void UniColumnToFieldDef(const TUniColumnInfo& c, TFieldDef& def) {
    def.Name = c.Name;
    def.DataType = UniFieldType(c);
    def.Size = 0;
    def.Precision = 0;
    switch (def.DataType) {
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
        def.Size = c.Size;
        break;
    case TFieldType::ftGuid: def.Size = 38; break;
    case TFieldType::ftFMTBcd:
        def.Size = c.Scale;
        def.Precision = c.Precision;
        break;
    default: break;
    }
}

void TUniMemTableSink::Start(const std::vector<TUniColumnInfo>& columns) {
    FAppender.reset();
    FTable.Close();
    FTable.FieldDefs().Clear();
    FKinds.clear();
    FTypes.clear();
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
            int& n = nextSuffix[base];
            do {
                unique = QStringLiteral("%1_%2").arg(name).arg(++n);
                folded = unique.toCaseFolded();
            } while (used.contains(folded));
        }
        used.insert(folded);
        TFieldDef& added = FTable.FieldDefs().Add(unique, def.DataType, def.Size);
        added.Precision = def.Precision;
        FKinds.push_back(StorageKindOf(def.DataType));
        FTypes.push_back(def.DataType);
    }
    FTable.CreateDataSet();
}

void TUniMemTableSink::Append(const std::vector<TUniValue>& row) {
    if (FKinds.empty())
        return;
    if (!FAppender)
        FAppender.emplace(FTable.BeginAppend());
    TRowAppender& a = *FAppender;
    const int n = int(std::min(row.size(), FKinds.size()));
    for (int i = 0; i < n; ++i) {
        const TUniValue& v = row[size_t(i)];
        if (v.Kind == TUniValue::vkNull) {
            a.SetNull(i);
            continue;
        }
        switch (FKinds[size_t(i)]) {
        case TStorageKind::skBoolean:
            if (v.Kind == TUniValue::vkBool) a.SetBool(i, v.Bool);
            else if (v.Kind == TUniValue::vkInt) a.SetBool(i, v.Int != 0);
            else a.SetValue(i, v.ToText());
            break;
        case TStorageKind::skInt32:
        case TStorageKind::skInt64:
        case TStorageKind::skFloat:
        case TStorageKind::skDateTime:
            if (v.Kind == TUniValue::vkInt) a.SetInt64(i, v.Int);
            else if (v.Kind == TUniValue::vkFloat || v.Kind == TUniValue::vkDateTime) a.SetFloat(i, v.Float);
            else if (v.Kind == TUniValue::vkBool) a.SetInt64(i, v.Bool ? 1 : 0);
            else if (v.Kind == TUniValue::vkText || v.Kind == TUniValue::vkUtf8View) {
                // A stored value that does not fit the column's type is kept as NULL rather
                // than failing the whole result.
                try {
                    a.SetValue(i, v.ToText());
                } catch (const Exception&) {
                    a.SetNull(i);
                }
            } else a.SetNull(i);
            break;
        case TStorageKind::skText:
            if (IsDecimalType(FTypes[size_t(i)])) {
                // A value a numeric column cannot hold (text that is no number, an infinite
                // real) is kept as NULL rather than failing the whole result, as for the other
                // typed columns.
                try {
                    // Floats go straight to decimal text, skipping the general text form and its
                    // normalisation where the two agree.
                    char digits[32];
                    int len = 0;
                    if (v.Kind == TUniValue::vkFloat && (len = UniFloatToDecimalText(v.Float, digits)))
                        a.SetNormalDecimal(i, digits, size_t(len));
                    else if (v.Kind == TUniValue::vkUtf8View)
                        a.SetUtf8(i, v.View, size_t(v.ViewLength));
                    else if (v.Kind == TUniValue::vkText)
                        a.SetText(i, v.Text);
                    else
                        a.SetText(i, v.ToText());
                } catch (const Exception&) {
                    a.SetNull(i);
                }
            } else if (v.Kind == TUniValue::vkUtf8View) a.SetUtf8(i, v.View, size_t(v.ViewLength));
            else if (v.Kind == TUniValue::vkText) a.SetText(i, v.Text);
            else if (v.Kind == TUniValue::vkBytes) a.SetUtf8(i, v.Bytes.constData(), size_t(v.Bytes.size()));
            else if (v.Kind == TUniValue::vkDateTime) a.SetText(i, UniDateTimeToIso(v.Float, TUniDataType::dtDateTime));
            else a.SetText(i, v.ToText());
            break;
        case TStorageKind::skBytes:
            if (v.Kind == TUniValue::vkBytes) a.SetBytes(i, v.Bytes.constData(), size_t(v.Bytes.size()));
            else if (v.Kind == TUniValue::vkUtf8View) a.SetBytes(i, v.View, size_t(v.ViewLength));
            else {
                FScratch = v.ToText().toUtf8();
                a.SetBytes(i, FScratch.constData(), size_t(FScratch.size()));
            }
            break;
        }
    }
    a.Post();
}

void TUniMemTableSink::FetchRoundEnd(bool) {
    if (FAppender) {
        FAppender->Finish();
        FAppender.reset();
    }
}

TUniValue UniValueOfField(const TField& f) {
    if (f.IsNull())
        return TUniValue();
    switch (StorageKindOf(f.DataType())) {
    case TStorageKind::skBoolean: return TUniValue::FromBool(f.AsBoolean());
    case TStorageKind::skInt32:
    case TStorageKind::skInt64: return TUniValue::FromInt(f.AsLargeInt());
    case TStorageKind::skFloat: return TUniValue::FromFloat(f.AsFloat());
    case TStorageKind::skDateTime: return TUniValue::FromDateTime(f.AsDateTime());
    case TStorageKind::skText:
        if (f.DataType() == TFieldType::ftFMTBcd || f.DataType() == TFieldType::ftBCD)
            return TUniValue::FromText(f.AsBCD());
        return TUniValue::FromText(f.AsString());
    case TStorageKind::skBytes: return TUniValue::FromBytes(f.AsBytes());
    }
    return TUniValue();
}
