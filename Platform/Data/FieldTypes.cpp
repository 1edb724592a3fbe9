/*
 * Answers questions about field types from one constant table and a few explicit type lists. The
 * table is indexed by the ordinal of TFieldType and gives both names and the storage kind; the
 * searches by name run over the same rows and turn the row index back into a type. The predicates
 * do not consult the storage kind, because types held alike can behave differently.
 */
#include "Platform/Data/FieldTypes.h"

#include "Platform/Core/DateUtils.h"

#include <array>

namespace {

struct TypeNames {
    const char* member;
    const char* display;
    TStorageKind kind;
};

using enum TStorageKind;
// Rows must stand in the order of TFieldType: ftSmallint has ordinal 2, so its row is the third.
// Too many rows fail to compile, but a missing one compiles and leaves null names at the end.
// ftLongWord is held in 64 bits because its upper half, up to 4294967295, does not fit a signed
// 32-bit integer.
constexpr std::array<TypeNames, FieldTypeCount> Names = {{
    {"ftUnknown", "Unknown", skText},
    {"ftString", "String", skText},
    {"ftSmallint", "SmallInt", skInt32},
    {"ftInteger", "Integer", skInt32},
    {"ftWord", "Word", skInt32},
    {"ftBoolean", "Boolean", skBoolean},
    {"ftFloat", "Float", skFloat},
    {"ftCurrency", "Currency", skFloat},
    {"ftBCD", "BCD", skText},
    {"ftDate", "Date", skDateTime},
    {"ftTime", "Time", skDateTime},
    {"ftDateTime", "DateTime", skDateTime},
    {"ftBytes", "Bytes", skBytes},
    {"ftVarBytes", "VarBytes", skBytes},
    {"ftAutoInc", "AutoInc", skInt32},
    {"ftBlob", "Blob", skBytes},
    {"ftMemo", "Memo", skText},
    {"ftGraphic", "Graphic", skBytes},
    {"ftFmtMemo", "FmtMemo", skText},
    {"ftParadoxOle", "ParadoxOle", skBytes},
    {"ftDBaseOle", "DBaseOle", skBytes},
    {"ftTypedBinary", "TypedBinary", skBytes},
    {"ftCursor", "Cursor", skBytes},
    {"ftFixedChar", "FixedChar", skText},
    {"ftWideString", "WideString", skText},
    {"ftLargeint", "LargeInt", skInt64},
    {"ftADT", "ADT", skBytes},
    {"ftArray", "Array", skBytes},
    {"ftReference", "Reference", skBytes},
    {"ftDataSet", "DataSet", skBytes},
    {"ftOraBlob", "OraBlob", skBytes},
    {"ftOraClob", "OraClob", skText},
    {"ftVariant", "Variant", skVariant},
    {"ftInterface", "Interface", skBytes},
    {"ftIDispatch", "IDispatch", skBytes},
    {"ftGuid", "Guid", skText},
    {"ftTimeStamp", "SQLTimeStamp", skDateTime},
    {"ftFMTBcd", "FMTBcdField", skText},
    {"ftFixedWideChar", "FixedWideChar", skText},
    {"ftWideMemo", "WideMemo", skText},
    {"ftOraTimeStamp", "OraTimeStamp", skDateTime},
    {"ftOraInterval", "OraInterval", skText},
    {"ftLongWord", "LongWord", skInt64},
    {"ftShortint", "ShortInt", skInt32},
    {"ftByte", "Byte", skInt32},
    {"ftExtended", "Extended", skFloat},
    {"ftConnection", "Connection", skBytes},
    {"ftParams", "Params", skBytes},
    {"ftStream", "Stream", skBytes},
    {"ftTimeStampOffset", "TimeStampOffset", skText},
    {"ftObject", "Object", skBytes},
    {"ftSingle", "Single", skFloat},
}};

const TypeNames& Entry(TFieldType type) {
    // An ordinal past the table, such as 200 cast to the enum, reads row 0 and so acts as
    // ftUnknown with text storage.
    return Names[size_t(type) < Names.size() ? size_t(type) : 0];
}

} // namespace

QString FieldTypeMemberName(TFieldType type) {
    return QString::fromLatin1(Entry(type).member);
}
QString FieldTypeName(TFieldType type) {
    return QString::fromLatin1(Entry(type).display);
}

std::optional<TFieldType> FieldTypeFromMemberName(QStringView name) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (name == QLatin1String(Names[i].member))
            return TFieldType(i);
    // An empty result keeps an unknown name apart from "ftUnknown", which is itself a match.
    return std::nullopt;
}

TFieldType FieldTypeFromName(QStringView name) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (name == QLatin1String(Names[i].display))
            return TFieldType(i);
    return TFieldType::ftUnknown;
}

bool IsValidFieldType(int ordinal) {
    // Test the integer before casting it: the enum has one byte, so 257 would wrap to 1 and pass
    // for ftString.
    return ordinal >= 0 && ordinal < FieldTypeCount;
}

TStorageKind StorageKindOf(TFieldType type) {
    return Entry(type).kind;
}

bool IsStringFieldType(TFieldType t) {
    using enum TFieldType;
    // Narrower than text storage: BCD, memo and interval types are held as text too, but are not
    // strings here.
    return t == ftString || t == ftWideString || t == ftFixedChar || t == ftFixedWideChar || t == ftGuid;
}

bool IsMemoFieldType(TFieldType t) {
    using enum TFieldType;
    return t == ftMemo || t == ftFmtMemo || t == ftWideMemo || t == ftOraClob;
}

bool IsBlobFieldType(TFieldType t) {
    using enum TFieldType;
    // Not the same as byte storage: ftBytes and ftVarBytes are left out, while the memo types,
    // held as text, count.
    return IsMemoFieldType(t) || t == ftBlob || t == ftGraphic || t == ftParadoxOle || t == ftDBaseOle ||
           t == ftTypedBinary || t == ftOraBlob;
}

bool IsNumericFieldType(TFieldType t) {
    using enum TFieldType;
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    // BCD types count as numbers although their values are held as decimal text.
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeFieldType(TFieldType t) {
    using enum TFieldType;
    // ftTimeStampOffset is left out, as its values are held as text and not as TExactDateTime.
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp || t == ftOraTimeStamp;
}

bool IsFixedCharFieldType(TFieldType t) {
    return t == TFieldType::ftFixedChar || t == TFieldType::ftFixedWideChar;
}

bool IsDecimalFieldType(TFieldType t) {
    return t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
}

TExactKind ExactKindOf(TFieldType t) {
    // Any other type gives ekDateTime, even one that is no date, so the result does not show that
    // the type is a date type.
    return t == TFieldType::ftDate   ? TExactKind::ekDate
           : t == TFieldType::ftTime ? TExactKind::ekTime
                                     : TExactKind::ekDateTime;
}
