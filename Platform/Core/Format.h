#pragma once
// printf-like and picture-based number formatting with the rules the program's texts rely on.
//
// Format(fmt, {args}): each "%" [ "-" ] [ width ] [ "." precision ] type directive takes the next
// argument. Types:
//   d  signed integer; precision = minimum digits (zero-padded after the sign)
//   u  unsigned integer (a negative value is shown as its 64-bit two's complement)
//   x  hexadecimal, upper-case digits; precision as for d
//   s  string; precision = maximum characters taken
//   f  fixed-point number; precision = decimals (default 2)
//   %% a percent sign
// width pads with blanks on the left ("-": on the right) up to width characters; "%0.2d" is width 0
// with precision 2. A directive whose type does not match its argument, a missing argument or an
// unknown type raises EConvertError; surplus arguments are ignored.
//
// FormatFloat(pattern, value): picture formatting.
//   0      a digit, always shown;       #  a digit, shown when significant
//   .      the decimal separator (the first one in the section)
//   ,      anywhere in the integer part: group the integer digits by thousands
//   'x' "x" literal text; other characters are copied as they stand
//   ;      separates the sections for positive;negative;zero values (the negative section carries its
//          own sign; an empty or missing section falls back to the first)
// The value is rounded half away from zero to the number of decimal placeholders, working on its
// shortest decimal form with 15 significant digits. An empty pattern gives FloatToStr(value).
#include "Platform/Core/FormatSettings.h"

#include <QString>
#include <initializer_list>
#include <variant>

class TFormatArg {
public:
    TFormatArg(int v) : FValue(qint64(v)) {}
    TFormatArg(long v) : FValue(qint64(v)) {}
    TFormatArg(long long v) : FValue(qint64(v)) {}
    TFormatArg(unsigned v) : FValue(quint64(v)) {}
    TFormatArg(unsigned long v) : FValue(quint64(v)) {}
    TFormatArg(unsigned long long v) : FValue(quint64(v)) {}
    TFormatArg(double v) : FValue(v) {}
    TFormatArg(const QString& v) : FValue(v) {}
    TFormatArg(const char* v) : FValue(QString::fromUtf8(v)) {}
    TFormatArg(QChar v) : FValue(QString(v)) {}

    const std::variant<qint64, quint64, double, QString>& Value() const { return FValue; }

private:
    std::variant<qint64, quint64, double, QString> FValue;
};

QString Format(const QString& format, std::initializer_list<TFormatArg> args);

QString FormatFloat(const QString& pattern, double value);
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings);

// Shortest text with up to 15 significant digits ("1.5", "1E20" style exponent for large values).
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);
