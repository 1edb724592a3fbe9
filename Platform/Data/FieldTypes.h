#pragma once
// Field types of the dataset layer with their two name tables.
//
// - FieldTypeMemberName: the member name as written in code and stored in files ("ftWideString").
// - FieldTypeName: the display name of the type list ("WideString", "SQLTimeStamp", "FMTBcdField").
// - TStorageKind: how a value of the type is held in a column (see RowStore.h). Date and time
//   types hold TExactDateTime (microseconds, BC years, infinities and the zone kept exactly; see
//   DateUtils.h); BCD types hold their decimal text so no digits are lost ("NaN", "Infinity" and
//   "-Infinity" included, as PostgreSQL numerics have them); memo and string types hold UTF-8
//   text; binary and opaque types hold bytes. ftVariant holds each cell in its own storage class
//   (64-bit integer, real, text or bytes), as a dynamically typed database gives it.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

enum class TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};
constexpr int FieldTypeCount = int(TFieldType::ftSingle) + 1;

// The date-time value of every date and time field, for computations (AsDateTime). The value held
// is exact: TExactDateTime.
using TDateTime = double;

enum class TStorageKind : uint8_t {
    skBoolean,
    skInt32,
    skInt64,
    skFloat,
    skDateTime,
    skText,
    skBytes,
    skVariant
};

// The storage class of a variant cell.
enum class TVariantClass : uint8_t { vcNull, vcInteger, vcReal, vcText, vcBlob };

QString FieldTypeMemberName(TFieldType type);
QString FieldTypeName(TFieldType type);
// The type whose member name is `name` (exact); none for an unknown name.
std::optional<TFieldType> FieldTypeFromMemberName(QStringView name);
// The first type of the display-name list with that name (exact); ftUnknown for an unknown name.
TFieldType FieldTypeFromName(QStringView name);
// Whether an integer read from a file names a type.
bool IsValidFieldType(int ordinal);

TStorageKind StorageKindOf(TFieldType type);
bool IsStringFieldType(TFieldType type);   // ftString, ftWideString, ftFixedChar, ftFixedWideChar, ftGuid
bool IsMemoFieldType(TFieldType type);     // ftMemo, ftFmtMemo, ftWideMemo, ftOraClob
bool IsBlobFieldType(TFieldType type);     // memo types and binary large objects
bool IsNumericFieldType(TFieldType type);  // integer, floating, currency and BCD types
bool IsDateTimeFieldType(TFieldType type); // ftDate, ftTime, ftDateTime, ftTimeStamp, ftOraTimeStamp
bool IsFixedCharFieldType(TFieldType type);
bool IsDecimalFieldType(TFieldType type); // ftBCD, ftFMTBcd
// Which parts a date-time value of the type has (ftDate: a date, ftTime: a time, else both).
enum class TExactKind : uint8_t;
TExactKind ExactKindOf(TFieldType type);
