#pragma once
// Date-time values and their text forms.
//
// Value types:
// - TDateTime is a double: whole days since 1899-12-30 plus the time of day as a fraction, so code
//   may add and subtract days as numbers. Before 1899-12-30 the fraction still counts forwards from
//   midnight (-1.25 is 1899-12-29 06:00), as the formatters and encoders here treat it.
// - TTimeStamp splits a moment into a day number (Date: 1 is 0001-01-01) and milliseconds (Time).
//   Time is a 64-bit count that is NOT reduced modulo 24 hours: a duration or a time stamp moved by
//   AddMilliseconds-style arithmetic keeps its hours beyond 24 exactly. TimeStampToDateTime folds
//   surplus days into the date.
//
// Formatting (FormatDateTime) understands these tokens, letters in any case:
//   c            ShortDateFormat, then a blank and LongTimeFormat unless the time is midnight
//   d dd         day without / with a leading zero;  ddd dddd  short / long day name
//   ddddd dddddd ShortDateFormat / LongDateFormat
//   m mm         month (minutes when the previous letter token was an hour);  mmm mmmm  month names
//   yy yyyy      two-digit / four-digit year (y behaves as yy, yyy as yyyy)
//   h hh         hour (12-hour clock when an am/pm token follows before the next hour token)
//   n nn, s ss   minute, second;  z zzz  milliseconds without padding / in three digits
//   t tt         ShortTimeFormat / LongTimeFormat
//   am/pm a/p    the letters as written in the format, for the half of the day
//   ampm         TimeAMString / TimePMString
//   /  :         DateSeparator / TimeSeparator
//   'x' "x"      literal text; every other character is copied as it stands
//
// Parsing (StrToDateTime and friends), after surrounding blanks:
// - a date is two or three numbers separated by DateSeparator, read in the order in which
//   ShortDateFormat names day, month and year (month-day-year when it names none);
//   two numbers take the current year; a year of one or two digits is placed in the
//   TwoDigitYearCenturyWindow window (window 50 in 2026: 76..99 -> 1976..1999, 00..75 -> 2000..2075);
// - a time is hours, optionally ":" minutes, optionally ":" seconds, optionally DecimalSeparator and
//   the fraction of a second (read as a fraction: ".5" is 500 ms), with AM/PM (or TimeAMString /
//   TimePMString) before or after it, in which case the hour must be 1..12;
// - StrToDateTime takes a date, a date followed by a time, or a time alone; StrToDate a date only;
//   StrToTime a time only. Anything left over makes the text invalid.
// - Invalid text raises EConvertError (the Try... forms return false instead).
#include "Platform/Core/FormatSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>

using TDateTime = double;

struct TTimeStamp {
    int Date = 0;    // days since 0000-12-31: 1 is 0001-01-01
    qint64 Time = 0; // milliseconds since midnight; not reduced modulo 24 hours
};

constexpr qint64 MSecsPerDay = 86400000;
constexpr int DateDelta = 693594; // TTimeStamp.Date of 1899-12-30

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Raise EConvertError for values out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Rounded to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// Local wall-clock time without time-zone arithmetic; an invalid QDateTime gives 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime QDateToDateTime(const QDate& value);

QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
// ShortDateFormat + " " + LongTimeFormat, the time left out at midnight.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);

bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
