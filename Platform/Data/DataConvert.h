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
bool TryTextToFloat(const QString& text, double& value);
// Checks and normalises decimal text ("-12.50", "3"); false when it is not a decimal number.
bool TryNormaliseDecimal(const QString& text, QString& normal);

// A public value (what TField::Value hands out) from a stored raw value, and back. Raw values are
// bool, int, qlonglong, double (floats and TDateTime), QString (text, BCD) and QByteArray.
QVariant RawToPublic(TFieldType type, const QVariant& raw);
// Raises EConvertError when the value does not fit the type.
QVariant PublicToRaw(TFieldType type, const QVariant& value);
// Text of a raw value as AsString gives it.
QString RawToText(TFieldType type, const QVariant& raw);

} // namespace DataConvert
