#pragma once
// The text a spreadsheet shows for a number under a cell's number format.
//
// Contract:
// - A format code has up to four sections separated by ';' (positive; negative; zero; text). With
//   two sections the second serves negative numbers (shown without their sign unless the section
//   writes one); with three the third serves zero. Conditions in brackets ([>100]) choose a
//   section by their test instead.
// - Number sections: 0 (digit, always shown), # (digit, only when significant), ? (digit or a
//   blank), '.' (the decimal point), ',' between digit signs (thousands grouping) or after the last
//   one (divides by 1000), % (multiplies by 100), E+ E- e+ e- (scientific notation); values are
//   rounded half away from zero to the shown decimals.
// - Date and time sections (a section holding y, m, d, h, s, e, g, a or b outside quotes): yy yyyy,
//   m mm (the minute right after an hour or right before a second), mmm mmmm mmmmm (English
//   month names), d dd, ddd dddd (English day names), aaa aaaa (Japanese day names), h hh, s ss
//   with .0 .00 .000 fractions, [h] [m] [s] (elapsed), AM/PM and A/P (12-hour clock), g gg ggg
//   and e ee (Japanese era and era year). The time is rounded to the smallest unit shown.
// - "text", \c, and any other character are literal; _c shows a blank; *c repeats nothing;
//   [Red] and other colours, [$-411] and other locale tags are ignored; [$￥-411] shows its
//   symbol. @ stands for the cell's text.
// - "General" (any case) and an empty code show the number in at most 11 characters, switching
//   to scientific notation (1.23457E+12) for numbers too large or too small for that.
// - Date serial numbers count days from 1899-12-31 (1900 system, where day 60 is the
//   non-existent 1900-02-29 of spreadsheet tradition) or from 1904-01-01 (1904 system).
#include "Platform/Core/DateUtils.h"

#include <QString>

// The code of a built-in number format (ids 0 to 58, as shown by a Japanese spreadsheet
// application); empty for ids that have none (General is id 0 and gives "General").
QString BuiltInNumberFormat(int id);

// True when the format shows its number as a date or a time.
bool IsDateNumberFormat(const QString& code);

// The displayed text of value under code.
QString FormatCellNumber(double value, const QString& code, bool date1904 = false);

// The displayed text of a text cell under code (its text section, or the text itself).
QString FormatCellText(const QString& text, const QString& code);

// The date-time of a serial number (see the contract); false when it is out of range.
bool SerialToDateTime(double serial, bool date1904, TDateTime& result);
// The serial number of a date-time in the 1900 system.
double DateTimeToSerial(TDateTime value);
