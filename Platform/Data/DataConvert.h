#pragma once
// Value conversions of the dataset layer: TDateTime to and from text and Qt's date types, floats
// and BCD text. Text forms follow the process format settings.
#include "Platform/Data/FieldTypes.h"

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
// Checks and normalises decimal text in the point form ("-12.50", "3"); false when it is not a
// decimal number.
bool TryNormaliseDecimal(const QString& text, QString& normal);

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
// bool, int, qlonglong, double (floats and TDateTime), QString (text, BCD) and QByteArray.
QVariant RawToPublic(TFieldType type, const QVariant& raw);
// Raises EConvertError when the value does not fit the type.
QVariant PublicToRaw(TFieldType type, const QVariant& value);
// Text of a raw value as AsString gives it.
QString RawToText(TFieldType type, const QVariant& raw);

} // namespace DataConvert
