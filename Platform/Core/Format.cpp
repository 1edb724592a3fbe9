/*
 * Builds text from values in two ways. Format() walks its string once, taking arguments from left
 * to right, and pads each converted piece to its width. FormatFloat() picks a section of the
 * pattern, parses it into a Picture, rounds the value to decimal digits and merges those digits
 * with the section's literals. Separators come from the settings passed in, or from
 * FormatSettings() where a function takes none.
 */
#include "Platform/Core/Format.h"

#include "Platform/Core/Exception.h"

#include <cmath>
#include <vector>

namespace {

// Being noreturn, it lets the type checks in Format() end here without giving their local variable
// a value.
[[noreturn]] void invalidFormat(const QString& format) {
    throw EConvertError(QStringLiteral("書式 '%1' が無効か、引数と一致しません").arg(format));
}

// Text already at or over the width is returned whole, never cut.
QString pad(const QString& s, int width, bool left) {
    if (s.size() >= width)
        return s;
    const QString blanks(width - s.size(), QLatin1Char(' '));
    return left ? s + blanks : blanks + s;
}

// A precision of -1 (none given) leaves the digits alone; "7" with precision 3 becomes "007".
QString withMinDigits(const QString& digits, int precision) {
    return precision > digits.size() ? QString(precision - digits.size(), QLatin1Char('0')) + digits : digits;
}

// ---- FormatFloat --------------------------------------------------------------------------

QStringList splitSections(const QString& pattern) {
    QStringList sections;
    QString cur;
    QChar quote;
    // A semicolon inside quotes does not split. The quote marks stay in the section because
    // parsePicture needs them to recognise literals.
    for (QChar ch : pattern) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            cur += ch;
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
            cur += ch;
        } else if (ch == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // The last section is added even when empty, so the list has at least one entry and "0;" gives
    // two.
    sections << cur;
    return sections;
}

// Text is filled for literals only; a placeholder gets its digit later, in applyPicture.
struct Item {
    enum Kind { Zero, Hash, Literal } K;
    QString Text;
};

// One parsed section. MinInt and MinDec are the digits that must show even when they are zeros;
// MaxDec is the number of decimals to round to.
struct Picture {
    std::vector<Item> Int;
    std::vector<Item> Frac;
    bool HasPoint = false;
    bool Grouping = false;
    int MaxDec = 0;
    int MinDec = 0;
    int IntPlaceholders = 0;
    int MinInt = 0;
};

Picture parsePicture(const QString& section) {
    Picture p;
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        std::vector<Item>& items = p.HasPoint ? p.Frac : p.Int;
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // A quote that is never closed takes the rest of the section as its literal.
            int j = i + 1;
            while (j < section.size() && section[j] != ch)
                ++j;
            items.push_back({Item::Literal, section.mid(i + 1, j - i - 1)});
            i = j;
        } else if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            // Only placeholders are counted below, so literals between them do not shift digit
            // positions.
            items.push_back({ch == QLatin1Char('0') ? Item::Zero : Item::Hash, QString()});
        } else if (ch == QLatin1Char('.') && !p.HasPoint) {
            p.HasPoint = true;
        } else if (ch == QLatin1Char(',')) {
            if (!p.HasPoint)
                p.Grouping = true;
        } else {
            // A second decimal point also lands here and is copied as text.
            items.push_back({Item::Literal, QString(ch)});
        }
    }
    // Every placeholder from the first "0" on shows a digit.
    int index = 0;
    int firstZero = -1;
    for (const Item& it : p.Int) {
        if (it.K == Item::Literal)
            continue;
        if (it.K == Item::Zero && firstZero < 0)
            firstZero = index;
        ++index;
    }
    p.IntPlaceholders = index;
    // "#,##0" has four placeholders with the first 0 at index 3, so MinInt is 1; "0##" gives 3.
    p.MinInt = firstZero >= 0 ? index - firstZero : 0;
    index = 0;
    for (const Item& it : p.Frac) {
        if (it.K == Item::Literal)
            continue;
        ++index;
        // The last 0 decides: "0.0##" has MinDec 1 and MaxDec 3, while "0.#0" has 2 for both.
        if (it.K == Item::Zero)
            p.MinDec = index;
    }
    p.MaxDec = index;
    return p;
}

// |value| rounded half away from zero to decimals places, as integer and fraction digits.
void roundedDigits(double value, int decimals, QString& intDigits, QString& fracDigits) {
    // Rounding works on 15 decimal digits, not on the binary value. The double nearest 1.005 lies
    // slightly below it, yet its digits read 100500000000000, so two decimals give 1.01.
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    int point = e.mid(ePos + 1).toInt() + 1; // digits before the decimal point
    // Small values get leading zeros until one digit stands before the point: 0.05 starts with
    // point -1 and becomes "005..." with point 1.
    while (point < 1) {
        digits.prepend(QLatin1Char('0'));
        ++point;
    }
    // Guarantees that digits[cut], the digit that decides the rounding, exists.
    while (digits.size() < point + decimals + 1)
        digits.append(QLatin1Char('0'));
    const int cut = point + decimals;
    const bool up = digits[cut] >= QLatin1Char('5');
    digits.truncate(cut);
    if (up) {
        int i = cut - 1;
        // Carries through nines. 9.99 to one decimal keeps "99", turns it into "00", then gets a
        // leading 1 and a moved point: "10" and "0".
        while (i >= 0 && digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        }
        if (i >= 0) {
            digits[i] = QChar(digits[i].unicode() + 1);
        } else {
            digits.prepend(QLatin1Char('1'));
            ++point;
        }
    }
    intDigits = digits.left(point);
    // A value below 1 leaves no integer digits at all; applyPicture puts zeros back as far as
    // MinInt asks.
    while (!intDigits.isEmpty() && intDigits[0] == QLatin1Char('0'))
        intDigits.remove(0, 1);
    fracDigits = digits.mid(point);
}

QString applyPicture(const Picture& p, double value, const TFormatSettings& s, bool& nonZero) {
    QString intDigits, frac;
    roundedDigits(value, p.MaxDec, intDigits, frac);
    // Drops zeros that only # placeholders would show: 1.5 in "0.0##" goes from "500" to "5".
    while (frac.size() > p.MinDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Judged on the rounded digits and before zero padding, so FormatFloat can leave the minus off
    // a result such as 0.00 from -0.001.
    nonZero = !intDigits.isEmpty();
    for (QChar c : frac)
        nonZero = nonZero || c != QLatin1Char('0');
    if (intDigits.size() < p.MinInt)
        intDigits = QString(p.MinInt - intDigits.size(), QLatin1Char('0')) + intDigits;

    const int len = intDigits.size();
    QString out;
    auto emitDigit = [&](int fromLeft) {
        out += intDigits[fromLeft];
        // The separator follows a digit that has a multiple of three digits after it: in 1234567,
        // after the 1 and the 4.
        const int fromRight = len - 1 - fromLeft;
        if (p.Grouping && fromRight > 0 && fromRight % 3 == 0)
            out += s.ThousandSeparator;
    };
    // Without integer placeholders the integer digits still appear, after the literals: ".0" shows
    // 12.5 as "12.5" and 0.5 as ".5".
    if (p.IntPlaceholders == 0) {
        for (const Item& it : p.Int)
            out += it.Text;
        for (int i = 0; i < len; ++i)
            emitDigit(i);
    } else {
        int ph = 0;
        bool emitted = false;
        for (const Item& it : p.Int) {
            if (it.K == Item::Literal) {
                // A literal between placeholders waits for a digit before it: "#-#" shows 57 as
                // "5-7" but 5 as "5". Literals before the first or after the last placeholder
                // always appear.
                if (ph == 0 || emitted || ph == p.IntPlaceholders)
                    out += it.Text;
                continue;
            }
            const int fromRight = p.IntPlaceholders - 1 - ph;
            if (ph == 0) {
                // Digits beyond the placeholders go out at the first one, so none is lost: "0-0"
                // shows 1234 as "123-4".
                for (int i = 0; i < len - p.IntPlaceholders; ++i) {
                    emitDigit(i);
                    emitted = true;
                }
            }
            if (fromRight < len) {
                emitDigit(len - 1 - fromRight);
                emitted = true;
            }
            ++ph;
        }
    }
    // With no decimals left the separator goes too: "0.##" shows 3 as "3".
    if (!frac.isEmpty())
        out += s.DecimalSeparator;
    int fi = 0;
    // Placeholders past the trimmed digits print nothing, while literals are still copied.
    for (const Item& it : p.Frac) {
        if (it.K == Item::Literal)
            out += it.Text;
        else if (fi < frac.size())
            out += frac[fi++];
    }
    return out;
}

} // namespace

QString Format(const QString& format, std::initializer_list<TFormatArg> args) {
    QString out;
    auto next = args.begin();
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            out += ch;
            continue;
        }
        // A lone percent sign at the end of the string is an error.
        if (++i >= n)
            invalidFormat(format);
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        bool left = false;
        if (format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        // isDigit() also accepts digits of other scripts; the test below 128 keeps to ASCII, where
        // subtracting '0' is valid.
        while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
            // The cap keeps a long run of digits from overflowing int.
            width = qMin(width * 10 + (format[i].unicode() - '0'), 100000);
            ++i;
        }
        int precision = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            // A point without digits means precision 0, not "none given": "%.s" yields an empty
            // string.
            precision = 0;
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                precision = qMin(precision * 10 + (format[i].unicode() - '0'), 100000);
                ++i;
            }
        }
        if (i >= n || next == args.end())
            invalidFormat(format);
        const auto& v = next->Value();
        ++next;
        QString text;
        // Lower-casing makes "%D" and "%d" equal.
        switch (format[i].toLower().unicode()) {
        case 'd': {
            qint64 x;
            if (const qint64* a = std::get_if<qint64>(&v))
                x = *a;
            else if (const quint64* b = std::get_if<quint64>(&v))
                x = qint64(*b);
            else
                invalidFormat(format);
            // Negating as unsigned is defined even for the smallest qint64, whose magnitude does
            // not fit the signed type. The sign is added after zero padding, so -5 with precision
            // 3 gives "-005".
            const QString digits = x < 0 ? QString::number(-(quint64)x) : QString::number(x);
            text = (x < 0 ? QStringLiteral("-") : QString()) + withMinDigits(digits, precision);
            break;
        }
        case 'u':
        case 'x': {
            quint64 x;
            if (const qint64* a = std::get_if<qint64>(&v))
                x = quint64(*a);
            else if (const quint64* b = std::get_if<quint64>(&v))
                x = *b;
            else
                invalidFormat(format);
            const bool hex = format[i].toLower() == QLatin1Char('x');
            text = withMinDigits(hex ? QString::number(x, 16).toUpper() : QString::number(x), precision);
            break;
        }
        case 's': {
            const QString* s = std::get_if<QString>(&v);
            if (!s)
                invalidFormat(format);
            text = precision >= 0 ? s->left(precision) : *s;
            break;
        }
        case 'f': {
            // Integers are not converted: an int argument for "f" raises the error.
            const double* d = std::get_if<double>(&v);
            if (!d)
                invalidFormat(format);
            // At most 18 decimals are produced, whatever precision was asked for.
            text = QString::number(*d, 'f', precision < 0 ? 2 : qMin(precision, 18));
            text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
            break;
        }
        default:
            invalidFormat(format);
        }
        out += pad(text, width, left);
    }
    return out;
}

QString FormatFloat(const QString& pattern, double value) {
    return FormatFloat(pattern, value, FormatSettings());
}

QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings) {
    // Infinities and NaN have no digits to place in a picture.
    if (pattern.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, settings);
    const QStringList sections = splitSections(pattern);
    // The section is chosen by the value before rounding, so 0.001 uses the first section even if
    // it shows as 0.00.
    int section = 0;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        section = 1;
    else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        section = 2;
    bool nonZero = false;
    const QString body = applyPicture(parsePicture(sections[section]), value, settings, nonZero);
    // The negative section brings its own sign: "0;(0)" shows -5 as "(5)", while "0" alone shows
    // "-5".
    if (value < 0 && section == 0 && nonZero)
        return QLatin1Char('-') + body;
    return body;
}

QString FloatToStr(double value) {
    return FloatToStr(value, FormatSettings());
}

QString FloatToStr(double value, const TFormatSettings& settings) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(value, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        exp.remove(0, (exp.startsWith(QLatin1Char('-')) || exp.startsWith(QLatin1Char('+'))) ? 1 : 0);
        // Qt writes at least two exponent digits; stripping zeros and the plus turns "1e+20" into
        // "1E20" and "1e-05" into "1E-5".
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), settings.DecimalSeparator);
    return s;
}
