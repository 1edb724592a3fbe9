#pragma once
// Value conversions of the dataset layer: exact date-time values and TDateTime to and from text
// and Qt's date types, floats and BCD text. Text forms follow the process format settings.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/FieldTypes.h"

#include <string>
#include <string_view>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace DataConvert {

QDateTime ToQDateTime(TDateTime value); // local wall-clock time, no zone arithmetic
TDateTime FromQDateTime(const QDateTime& value);
TDateTime FromQDate(const QDate& value);
TDateTime FromQTime(const QTime& value);

// The display text of a date-time value of the given type (date only for ftDate, time only for
// ftTime, the time part left out of a date-time at midnight).
QString DateTimeToText(TFieldType type, TDateTime value);
// Reads a date, a time or both with the process format settings (year-first forms such as
// "2024-02-29 13:45" are read as well); false when the text is none of them.
bool TryTextToDateTime(const QString& text, TDateTime& value);

QString FloatToText(double value);
// Reads NumberTextToPointForm(text) (so "1,5" too where the settings' decimal separator is ",").
bool TryTextToFloat(const QString& text, double& value);
// Checks and normalises decimal text in the point form ("-12.50", "3", "1e-20" ->
// "0.00000000000000000001": an exponent is applied to the digits, never through a float); "NaN",
// "Infinity" and "-Infinity" (any case, also "inf") are decimal values too, as PostgreSQL numerics
// have them. False when it is not a decimal number (or an exponent would give more than a few
// thousand digits).
bool TryNormaliseDecimal(const QString& text, QString& normal);
// Exact order of two normal decimal texts: -Infinity < numbers < Infinity < NaN (NaN equals only
// NaN), numbers by value whatever their trailing zeros ("1.50" equals "1.5").
int CompareDecimal(std::string_view a, std::string_view b);
// The exact plain decimal text of a finite double from its shortest round-trip digits
// ("0.00000000000000000001" for 1e-20); false for NaN and the infinities.
bool RealToDecimal(double value, std::string& out);
// The same text written at out (room for RealToDecimalMaxChars); answers its end, nullptr for NaN
// and the infinities.
constexpr int RealToDecimalMaxChars = 400;
char* RealToDecimal(double value, char* out);
// Decimal text that spells a 64-bit integer exactly ("42", "-7"; not "42.0"), or a double exactly
// (the text RealToDecimal gives for it): how a dynamically typed engine would have stored it.
bool TryExactInteger(std::string_view text, int64_t& value);
bool TryExactReal(std::string_view text, double& value);
// The text a variant cell shows: integers and reals as numbers, text as it is, bytes as text when
// they are valid UTF-8, else as X'..' hex (never replacement characters).
QString VariantText(const QVariant& raw);

// Numbers as text follow the process format settings both ways. Values (what Value gives, raw
// values, what drivers and packets hand over) are in the point form ("-12.5", "1E20"), which is
// always read; where the settings' decimal separator is another character, text that holds it
// once and no point is read with it as the decimal point. No form accepts thousands separators.
QString NumberTextToPointForm(const QString& text);
// Text a user typed (SetAsString): the settings' decimal separator is the decimal point. A point
// is read as one only while it cannot mean the thousands separator (when the settings group
// thousands with "." a typed "1.500" may mean 1500 and is refused), and text holding both is
// refused. Gives the point form; false when refused.
bool TryTypedNumberToPointForm(const QString& text, QString& pointForm);
// A normalised decimal ("-12.5") as AsString shows it, with the settings' decimal separator.
QString DecimalToText(const QString& normal);

// A public value (what TField::Value hands out) from a stored raw value, and back. Raw values are
// bool, int, qlonglong, double (floats), QString (text, BCD), QByteArray and TExactDateTime (dates
// and times; see RowStore.h). Public date-time values are QDate / QTime / QDateTime (a zone as an
// offset from UTC, microseconds cut to milliseconds); what Qt cannot hold (infinity, 24:00:00)
// is its ISO text. PublicToRaw takes any of these, a TExactDateTime, a TDateTime number or text.
QVariant RawToPublic(TFieldType type, const QVariant& raw);
// Raises EConvertError when the value does not fit the type.
QVariant PublicToRaw(TFieldType type, const QVariant& value);
// Text of a raw value as AsString gives it.
QString RawToText(TFieldType type, const QVariant& raw);
// The exact date-time value of a public or raw value for a field of the type; false when it is none.
bool TryToExact(TFieldType type, const QVariant& value, TExactDateTime& exact);
// Exact order of two raw values of a field of the type (both non-NULL): numbers by value, decimals
// exactly, dates exactly, text by code point, variants by class (integers and reals by value
// before text before bytes). A float NaN equals only NaN and sorts after every number.
int CompareRaw(TFieldType type, const QVariant& a, const QVariant& b);
// Whether two raw values are the same stored value: same class and same value (a NaN is the same
// as a NaN; the integer 2 is not the real 2.0).
bool SameRaw(const QVariant& a, const QVariant& b);

} // namespace DataConvert
