/*
 * Turns a cell's number or text into the string a spreadsheet format code asks for. The code is
 * split into sections and each is parsed into tokens; PickSection chooses one by the value, and
 * the date or the number formatter then walks its tokens and writes the result. Decimal digits
 * come from RoundDigits, so rounding is the same in plain, scientific and General output. Nothing
 * is kept between calls: each one parses its code again. Conversions between serial day numbers
 * and TDateTime stand at the end.
 */
#include "Platform/Workbook/NumberFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <charconv>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// ---- Sections ---------------------------------------------------------------------------------

// Splits a format code at the ';' that stand outside quotes, brackets and escapes.
QStringList SplitSections(const QString& code) {
    // Quotes, brackets and escapes are copied with their marks, because ParseSection still has to
    // read them. An unclosed quote or bracket runs to the end of the code.
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            cur += code.mid(i, stop - i);
            i = stop - 1;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The character after the mark is taken along unseen, so an escaped semicolon does not
            // split.
            cur += code.mid(i, 2);
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            cur += code.mid(i, stop - i);
            i = stop - 1;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Added even when empty, so there is at least one section. In "0;" the second one is empty and
    // a negative number shows nothing.
    out << cur;
    return out;
}

// The first pass of ParseSection gives out provisional kinds: an m is a Month until its neighbours
// are known, and in a date section digit signs, points, commas, percents and bars become literals
// again.
enum class TTok {
    Literal,
    Digit,    // Ch: '0', '#' or '?'
    Point,    // decimal point
    Comma,    // grouping or scaling, decided later
    Percent,  // multiplies by 100
    Exponent, // Ch: '+' or '-'; Text: "E" or "e"
    Slash,    // fraction bar between digit signs
    At,       // the cell's text
    General,
    Year,
    Month,
    Minute,
    Day,
    WeekdayJa,
    Hour,
    Second,
    Fraction, // fractions of a second, N digits
    Elapsed,  // Ch: 'h', 'm' or 's'; N: width
    AmPm,     // Text: "AM/PM" or "A/P" as written
    Era,
    EraYear,
};

// N is the length of the letter run for date parts, the number of digits for Fraction and the
// minimum width for Elapsed.
struct TToken {
    TTok Kind;
    QChar Ch;
    int N = 0;
    QString Text;
};

// Tests the signed value, before any scaling by percent signs or commas.
struct TCondition {
    bool Has = false;
    QString Op;
    double Value = 0;
    bool Test(double v) const {
        if (Op == u"<")
            return v < Value;
        if (Op == u"<=")
            return v <= Value;
        if (Op == u">")
            return v > Value;
        if (Op == u">=")
            return v >= Value;
        if (Op == u"<>")
            return v != Value;
        return v == Value;
    }
};

// IsDate decides which formatter gets the section; it is set by any date letter, elapsed tag or
// AM/PM mark outside quotes.
struct TSection {
    std::vector<TToken> Tokens;
    TCondition Condition;
    bool IsDate = false;
    bool HasText = false;
    bool HasSign = false; // writes a '-' of its own (then a negative is shown without ours)
};

// Neighbouring literals are joined into one token and empty text adds none.
void AddLiteral(std::vector<TToken>& t, const QString& s) {
    if (s.isEmpty())
        return;
    if (!t.empty() && t.back().Kind == TTok::Literal)
        t.back().Text += s;
    else
        t.push_back({TTok::Literal, QChar(), 0, s});
}

// Counts both cases, so "Mm" is a run of 2. The letter passed in must be lower case.
int RunLength(const QString& s, qsizetype i, QChar lower) {
    int n = 0;
    while (i + n < s.size() && s[i + n].toLower() == lower)
        ++n;
    return n;
}

// Works in two passes: the first reads the code from left to right, the second runs only for dates
// and settles what depends on neighbours. The order of the tests matters: "general" must be tried
// before the era letter g, "am/pm" before the single letters, and "E+" before e as an era year.
TSection ParseSection(const QString& s) {
    TSection sec;
    std::vector<TToken>& t = sec.Tokens;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        const QChar lc = c.toLower();
        if (c == u'"') {
            qsizetype end = s.indexOf(u'"', i + 1);
            if (end < 0)
                end = s.size();
            AddLiteral(t, s.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == u'\\') {
            AddLiteral(t, s.mid(i + 1, 1));
            i += 2;
        } else if (c == u'_') {
            // The mark asks for a gap as wide as the next character; one blank stands in for it.
            AddLiteral(t, QStringLiteral(" "));
            i += 2;
        } else if (c == u'*') {
            // The fill character is dropped together with its mark, since the result has no cell
            // width to fill.
            i += 2;
        } else if (c == u'[') {
            qsizetype end = s.indexOf(u']', i + 1);
            if (end < 0)
                end = s.size();
            const QString body = s.mid(i + 1, end - i - 1);
            i = end + 1;
            const QString lb = body.toLower();
            // Only a run of one letter counts as elapsed time: "[hh]" does, "[hm]" does not.
            if (!lb.isEmpty() &&
                (lb.count(u'h') == lb.size() || lb.count(u'm') == lb.size() || lb.count(u's') == lb.size())) {
                t.push_back({TTok::Elapsed, lb[0], int(lb.size()), {}});
                sec.IsDate = true;
            } else if (body.startsWith(u'$')) {
                // The text between $ and the dash is the currency sign, the rest a locale:
                // "[$¥-411]" shows ¥ and "[$-411]" nothing. Without a dash the whole rest is
                // shown.
                const qsizetype dash = body.indexOf(u'-');
                AddLiteral(t, body.mid(1, dash < 0 ? -1 : dash - 1));
            } else if (!body.isEmpty() && QStringLiteral("<>=").contains(body[0])) {
                // Splits operator and number: "[>=100]" gives ">=" and 100. A tag whose number
                // cannot be read sets no condition.
                qsizetype k = 0;
                while (k < body.size() && QStringLiteral("<>=").contains(body[k]))
                    ++k;
                bool ok = false;
                const double v = body.mid(k).trimmed().toDouble(&ok);
                if (ok) {
                    sec.Condition.Has = true;
                    sec.Condition.Op = body.left(k);
                    sec.Condition.Value = v;
                }
            }
            // Colours and other tags show nothing.
        } else if (s.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            t.push_back({TTok::General, QChar(), 0, {}});
            i += 7;
        } else if (s.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            t.push_back({TTok::AmPm, QChar(), 0, s.mid(i, 5)});
            sec.IsDate = true;
            i += 5;
        } else if (s.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            t.push_back({TTok::AmPm, QChar(), 0, s.mid(i, 3)});
            sec.IsDate = true;
            i += 3;
        } else if (lc == u'e' && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            // The sign and the case of the letter are kept, as both affect the output.
            t.push_back({TTok::Exponent, s[i + 1], 0, QString(c)});
            i += 2;
        } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u's' || lc == u'g' ||
                   lc == u'e' || (lc == u'a' && RunLength(s, i, u'a') >= 3)) {
            // The length of the run selects the form later, such as m for 1, mm for 01 and mmm for
            // Jan. Fewer than three a's do not get here and stay literal.
            const int n = RunLength(s, i, lc);
            TTok kind = TTok::Year;
            switch (lc.unicode()) {
            case 'y':
                kind = TTok::Year;
                break;
            case 'm':
                kind = TTok::Month;
                break;
            case 'd':
                kind = TTok::Day;
                break;
            case 'h':
                kind = TTok::Hour;
                break;
            case 's':
                kind = TTok::Second;
                break;
            case 'g':
                kind = TTok::Era;
                break;
            case 'e':
                kind = TTok::EraYear;
                break;
            default:
                kind = TTok::WeekdayJa;
                break;
            }
            t.push_back({kind, lc, n, {}});
            sec.IsDate = true;
            i += n;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            t.push_back({TTok::Digit, c, 0, {}});
            ++i;
        } else if (c == u'.') {
            t.push_back({TTok::Point, c, 0, {}});
            ++i;
        } else if (c == u',') {
            t.push_back({TTok::Comma, c, 0, {}});
            ++i;
        } else if (c == u'%') {
            t.push_back({TTok::Percent, c, 0, {}});
            ++i;
        } else if (c == u'/') {
            t.push_back({TTok::Slash, c, 0, {}});
            ++i;
        } else if (c == u'@') {
            t.push_back({TTok::At, c, 0, {}});
            sec.HasText = true;
            ++i;
        } else {
            // The sign is still written as a literal; the flag only stops a second one. So -5
            // under "-0" gives "-5".
            if (c == u'-')
                sec.HasSign = true;
            AddLiteral(t, QString(c));
            ++i;
        }
    }
    if (sec.IsDate) {
        // m is a minute right after an hour or right before a second; a point followed by zeros
        // right after a second is its fraction; everything else of the number syntax is literal.
        std::vector<TToken> out;
        for (size_t k = 0; k < t.size(); ++k) {
            TToken tok = t[k];
            // Covers both "ss.00" and "[s].00".
            if (tok.Kind == TTok::Point && !out.empty() &&
                (out.back().Kind == TTok::Second ||
                 (out.back().Kind == TTok::Elapsed && out.back().Ch == u's'))) {
                int n = 0;
                // Takes all the zeros, though at most three digits are shown: the fourth zero of
                // "ss.0000" vanishes. With no zero after it, the point falls through and becomes a
                // literal.
                while (k + 1 < t.size() && t[k + 1].Kind == TTok::Digit && t[k + 1].Ch == u'0') {
                    ++n;
                    ++k;
                }
                if (n > 0) {
                    out.push_back({TTok::Fraction, QChar(), std::min(n, 3), {}});
                    continue;
                }
            }
            // This is how the bars of "yyyy/m/d" end up as plain text and not as a fraction.
            if (tok.Kind == TTok::Digit || tok.Kind == TTok::Point || tok.Kind == TTok::Comma ||
                tok.Kind == TTok::Percent || tok.Kind == TTok::Slash) {
                AddLiteral(out, QString(tok.Ch));
                continue;
            }
            out.push_back(tok);
        }
        for (size_t k = 0; k < out.size(); ++k) {
            // Three or more m's name a month, whatever stands beside them.
            if (out[k].Kind != TTok::Month || out[k].N > 2)
                continue;
            bool minute = false;
            // Looks back past literals to the nearest real token. In "yyyy/m/d h:mm" the first m
            // finds a year and the second an hour, so only the second is a minute.
            for (size_t p = k; p-- > 0;) {
                if (out[p].Kind == TTok::Literal)
                    continue;
                minute = out[p].Kind == TTok::Hour || (out[p].Kind == TTok::Elapsed && out[p].Ch == u'h');
                break;
            }
            // Looks ahead only when looking back did not decide, as for the m's of "mm:ss".
            for (size_t q = k + 1; !minute && q < out.size(); ++q) {
                if (out[q].Kind == TTok::Literal)
                    continue;
                minute = out[q].Kind == TTok::Second || (out[q].Kind == TTok::Elapsed && out[q].Ch == u's');
                break;
            }
            if (minute)
                out[k].Kind = TTok::Minute;
        }
        t = std::move(out);
    }
    return sec;
}

// The result has at least one section, which the callers rely on when they take the first without
// a check.
std::vector<TSection> ParseFormat(const QString& code) {
    std::vector<TSection> out;
    for (const QString& s : SplitSections(code))
        out.push_back(ParseSection(s));
    return out;
}

// ---- Numbers ----------------------------------------------------------------------------------

// abs / 10^exp without passing through a power of ten that does not exist as a double (below
// 1e-308 they become zero, and the quotient infinite).
double Mantissa(double abs, int exp) {
    // Scales both sides by 1e300: 4e-310 with exponent -310 becomes 4e-10 / 1e-10 = 4.
    if (exp < -300)
        return abs * 1e300 / std::pow(10.0, exp + 300);
    return abs / std::pow(10.0, exp);
}

// The decimal digits of abs rounded half away from zero to frac decimals, after rounding to the
// 15 significant digits a spreadsheet keeps: the integer digits (no leading zeros, empty for
// zero) and exactly frac fraction digits.
void RoundDigits(double abs, int frac, QString& intDigits, QString& fracDigits) {
    intDigits.clear();
    fracDigits.clear();
    std::vector<int> digits; // of 0.d1d2... x 10^point
    int point = 0;
    // Callers keep abs finite; should one slip, it shows as zero rather than reading past the
    // digits of "inf".
    if (abs != 0 && std::isfinite(abs)) {
        std::array<char, 64> buf{};
        // One digit before the point and 14 after it make the 15 significant digits.
        const auto res =
            std::to_chars(buf.data(), buf.data() + buf.size(), abs, std::chars_format::scientific, 14);
        const std::string s(buf.data(), res.ptr);
        const size_t e = s.find('e');
        for (size_t i = 0; i < e; ++i)
            if (s[i] >= '0' && s[i] <= '9')
                digits.push_back(s[i] - '0');
        // The digits are read as 0.d1d2..., so the point is one more than the printed exponent:
        // 123.456 is 1.23456e+02 and gets point 3.
        point = std::stoi(s.substr(e + 1)) + 1;
    }
    // Keep point + frac digits, rounding at the next one.
    const int keep = point + frac;
    // The value is too small to reach even the rounding digit: 0.05 without decimals has point -1
    // and becomes zero.
    if (keep < 0) {
        digits.clear();
    } else {
        // One digit decides. 0.5 without decimals has keep 0 and first digit 5, so it rounds up to
        // 1.
        const bool up = size_t(keep) < digits.size() && digits[size_t(keep)] >= 5;
        if (size_t(keep) < digits.size())
            digits.resize(size_t(keep));
        while (digits.size() < size_t(keep))
            digits.push_back(0);
        if (up) {
            // Carries through the nines. 9.96 to one decimal keeps 9 and 9, both turn to 0, a 1 is
            // put in front and the point moves on, giving 10 and 0.
            int i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == 9) {
                digits[size_t(i)] = 0;
                --i;
            }
            if (i >= 0) {
                ++digits[size_t(i)];
            } else {
                digits.insert(digits.begin(), 1);
                ++point;
            }
        }
    }
    for (int i = 0; i < point; ++i)
        intDigits += QChar(u'0' + (size_t(i) < digits.size() ? digits[size_t(i)] : 0));
    for (int i = 0; i < frac; ++i) {
        // The index is negative for the zeros right after the point: 0.05 to two decimals reads -1
        // and 0 and gives "05".
        const int idx = point + i;
        fracDigits += QChar(u'0' + (idx >= 0 && size_t(idx) < digits.size() ? digits[size_t(idx)] : 0));
    }
    while (intDigits.size() > 0 && intDigits[0] == u'0')
        intDigits.remove(0, 1);
}

// An empty whole part becomes "0", so no digits and "500" give "0.5". The fraction is taken by
// value because it is shortened here.
QString TrimFraction(const QString& intDigits, QString fracDigits) {
    while (!fracDigits.isEmpty() && fracDigits.back() == u'0')
        fracDigits.chop(1);
    const QString whole = intDigits.isEmpty() ? QStringLiteral("0") : intDigits;
    return fracDigits.isEmpty() ? whole : whole + u'.' + fracDigits;
}

QString Scientific(double abs, int decimals, bool trim, int minExpDigits) {
    // Zero has no logarithm, so its exponent is set to 0.
    int exp = abs == 0 ? 0 : int(std::floor(std::log10(abs)));
    QString i, f;
    RoundDigits(Mantissa(abs, exp), decimals, i, f);
    // 999999.6 to five decimals has mantissa 9.999996, which rounds to 10.00000; with the exponent
    // raised to 6 it is written as 1E+06 when trimmed.
    if (i.size() > 1) { // rounded up to 10
        ++exp;
        RoundDigits(Mantissa(abs, exp), decimals, i, f);
    }
    QString m = trim ? TrimFraction(i, f)
                     : (i.isEmpty() ? QStringLiteral("0") : i) + (f.isEmpty() ? QString() : u'.' + f);
    QString e = QString::number(std::abs(exp)).rightJustified(minExpDigits, u'0');
    return m + u'E' + (exp < 0 ? u'-' : u'+') + e;
}

// Aims at the roughly eleven characters of a General cell: fixed notation where the digits fit,
// otherwise scientific with up to five decimals.
QString GeneralText(double v) {
    if (v == 0)
        return QStringLiteral("0");
    if (std::isnan(v) || std::isinf(v))
        return QStringLiteral("#NUM!");
    const double abs = std::fabs(v);
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    if (abs >= 1e11 || abs < 1e-9)
        return sign + Scientific(abs, 5, true, 2);
    // k is the number of whole digits, and they share ten places with the decimals: 12345.678 has
    // k = 5 and may show 5 decimals. Below 1 there are 9.
    const int k = int(std::floor(std::log10(abs))) + 1;
    QString i, f;
    RoundDigits(abs, k >= 1 ? std::max(0, 10 - k) : 9, i, f);
    // Rounding can add a twelfth digit: 99999999999.6 becomes 100000000000 and is written as
    // 1E+11.
    if (i.size() > 11)
        return sign + Scientific(abs, 5, true, 2);
    const QString fixed = TrimFraction(i, f);
    if (abs < 1) {
        // Scientific notation when the fixed form would drop significant digits it could show.
        QString si, sf;
        // 0.0000123456 keeps five significant digits in fixed form, 0.000012346, but six as
        // 1.23456, so it is written as 1.23456E-05. 0.000123456 keeps six both ways and stays
        // fixed.
        RoundDigits(abs / std::pow(10.0, k - 1), 5, si, sf);
        const QString sci = TrimFraction(si, sf);
        qsizetype sigFixed = 0;
        bool started = false;
        for (QChar c : fixed) {
            // Zeros before the first other digit are not significant and are not counted.
            if (c.isDigit() && (started || c != u'0')) {
                started = true;
                ++sigFixed;
            }
        }
        const qsizetype sigSci = sci.count(QRegularExpression(QStringLiteral("\\d")));
        if (sigFixed < sigSci)
            return sign + Scientific(abs, 5, true, 2);
    }
    return sign + fixed;
}

// A comma goes in where a multiple of three digits is left: 1234567 gets one with 6 left and one
// with 3. The text must hold digits alone, since blanks would be counted too.
QString GroupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// Works on the absolute value; the caller puts the sign in front.
QString FormatFraction(double abs, const TSection& sec) {
    // "# ?/?": the whole part where a digit sign stands before a blank, then the nearest fraction
    // with a denominator of as many digits as the signs after the bar.
    int denDigits = 0;
    bool afterSlash = false, wholePart = false;
    // Only the signs after the bar set the size of the denominator. A blank before the bar asks
    // for a separate whole part.
    for (size_t k = 0; k < sec.Tokens.size(); ++k) {
        const TToken& t = sec.Tokens[k];
        if (t.Kind == TTok::Slash)
            afterSlash = true;
        else if (t.Kind == TTok::Digit && afterSlash)
            ++denDigits;
        else if (!afterSlash && t.Kind == TTok::Literal && t.Text.contains(u' '))
            wholePart = true;
    }
    // Denominators of more than four digits are searched no further: a format may ask for any
    // number of signs, and each digit multiplies the search by ten.
    const int maxDen = int(std::pow(10, std::clamp(denDigits, 1, 4))) - 1;
    double whole = wholePart ? std::floor(abs) : 0;
    const double rest = abs - whole;
    // Numerators as doubles: without a whole part the number itself is the numerator, of any size.
    double bestN = 0;
    int bestD = 1;
    // The starting candidate is 0/1, whose error is the whole remainder.
    double bestErr = rest;
    // Denominators rise, and a later one must be better by more than 1e-12, so the smallest of
    // equals wins: 0.5 stays 1/2. For 1.75 under "# ?/?" the best goes from 1/1 over 2/3 to 3/4,
    // giving "1 3/4".
    for (int d = 1; d <= maxDen; ++d) {
        const double n = std::round(rest * d);
        const double err = std::fabs(rest - n / d);
        if (err < bestErr - 1e-12) {
            bestErr = err;
            bestN = n;
            bestD = d;
        }
    }
    if (bestN == bestD) {
        whole += 1;
        bestN = 0;
    }
    QString out;
    // A zero whole part is left out beside a fraction: 0.5 under "# ?/?" gives "1/2", while 0
    // itself gives "0".
    if (wholePart && (whole != 0 || bestN == 0))
        out += QString::number(whole, 'f', 0);
    if (bestN != 0) {
        if (!out.isEmpty())
            out += u' ';
        out += QStringLiteral("%1/%2").arg(QString::number(bestN, 'f', 0)).arg(bestD);
    }
    return out.isEmpty() ? QStringLiteral("0") : out;
}

// Works in three steps: count the signs, compute the digits for those counts, then walk the tokens
// and put the digits in. The sign of v is ignored; negative alone decides whether a minus is
// written.
QString FormatNumberSection(double v, const TSection& sec, bool negative) {
    const std::vector<TToken>& t = sec.Tokens;
    double abs = std::fabs(v);
    // A bar gives the digit signs another meaning, so such a section is handed over before they
    // are counted.
    for (const TToken& k : t)
        if (k.Kind == TTok::Slash)
            return (negative ? QStringLiteral("-") : QString()) + FormatFraction(abs, sec);

    // Classify digit signs and commas.
    int intCount = 0, fracCount = 0, expCount = 0;
    bool seenPoint = false, seenExp = false, grouping = false;
    int percents = 0, scaling = 0;
    int lastIntDigit = -1;
    // "0.00E+00" counts as 1 whole, 2 decimal and 2 exponent signs.
    for (size_t k = 0; k < t.size(); ++k) {
        switch (t[k].Kind) {
        case TTok::Digit:
            if (seenExp)
                ++expCount;
            else if (seenPoint)
                ++fracCount;
            else {
                ++intCount;
                lastIntDigit = int(k);
            }
            break;
        case TTok::Point:
            if (!seenExp)
                seenPoint = true;
            break;
        case TTok::Exponent:
            seenExp = true;
            break;
        case TTok::Percent:
            ++percents;
            break;
        default:
            break;
        }
    }
    // Needs lastIntDigit from the loop above. In "#,##0," the first comma groups and the last one
    // scales, so 1234567 becomes 1234.567 and shows as "1,235".
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k].Kind != TTok::Comma)
            continue;
        // Between two digit signs of the whole part: grouping; right after the last digit sign
        // (before the point or the end): each divides by 1000.
        bool digitBefore = false, digitAfter = false;
        for (size_t p = k; p-- > 0;)
            if (t[p].Kind == TTok::Digit) {
                digitBefore = true;
                break;
            } else if (t[p].Kind == TTok::Point) {
                break;
            }
        for (size_t q = k + 1; q < t.size(); ++q)
            if (t[q].Kind == TTok::Digit) {
                digitAfter = true;
                break;
            } else if (t[q].Kind == TTok::Point || t[q].Kind == TTok::Exponent) {
                break;
            }
        if (digitBefore && digitAfter)
            grouping = true;
        else if (digitBefore && int(k) > lastIntDigit)
            ++scaling;
    }
    // Scaling comes before rounding, so that the decimals apply to the number as shown: 0.256
    // under "0%" is 25.6 and gives "26%".
    for (int i = 0; i < percents; ++i)
        abs *= 100;
    for (int i = 0; i < scaling; ++i)
        abs /= 1000;
    if (!std::isfinite(abs))
        return QStringLiteral("#NUM!"); // a percentage of a number near the largest there is

    QString intDigits, fracDigits, expText;
    if (seenExp) {
        // The exponent is a multiple of the whole part's digit signs when there are several
        // (engineering notation), else whatever leaves one digit before the point.
        int exp = abs == 0 ? 0 : int(std::floor(std::log10(abs)));
        const int step = std::max(1, intCount);
        // Rounds down to a multiple, for negative exponents too. Under "##0.0E+0", 12345 has
        // exponent 4, which becomes 3, and shows "12.3E+3"; 0.5 has -1, which becomes -3, and
        // shows "500.0E-3".
        if (step > 1)
            exp = int(std::floor(double(exp) / step)) * step;
        else if (intCount == 0)
            exp += 1;
        RoundDigits(Mantissa(abs, exp), fracCount, intDigits, fracDigits);
        // Rounding may add a digit: 999.96 under "##0.0E+0" would become 1000.0, so the exponent
        // rises to 3 and the result is "1.0E+3".
        if (intDigits.size() > std::max(1, step)) {
            exp += step;
            RoundDigits(Mantissa(abs, exp), fracCount, intDigits, fracDigits);
        }
        // Padded to the signs after the E. A minus is kept in front for the Exponent token to pick
        // up.
        expText = QString::number(std::abs(exp)).rightJustified(std::max(1, expCount), u'0');
        if (exp < 0)
            expText.prepend(u'-');
    } else {
        RoundDigits(abs, fracCount, intDigits, fracDigits);
    }

    // Whole part: digits fill the signs from the right; the leftmost sign takes any excess.
    std::vector<QString> intParts(static_cast<size_t>(intCount));
    {
        const qsizetype n = intDigits.size();
        // p counts the signs from the left and the digits are matched from the right. 7 under
        // "000" gives 0, 0, 7; 12345 under "00" gives 1234 and 5.
        for (int p = 0; p < intCount; ++p) {
            const int fromRight = intCount - 1 - p;
            // Finds the token of the p-th sign, because a place without a digit depends on it: 0
            // writes a zero, ? a blank and # nothing.
            size_t idx = 0;
            int seen = 0;
            for (size_t k = 0; k < t.size(); ++k)
                if (t[k].Kind == TTok::Digit && !(k > size_t(lastIntDigit))) {
                    if (seen == p) {
                        idx = k;
                        break;
                    }
                    ++seen;
                }
            QString s;
            if (fromRight < n)
                s = intDigits[n - 1 - fromRight];
            else if (t[idx].Ch == u'0')
                s = QStringLiteral("0");
            else if (t[idx].Ch == u'?')
                s = QStringLiteral(" ");
            if (p == 0 && n > intCount)
                s = intDigits.left(n - intCount) + s;
            intParts[size_t(p)] = s;
        }
    }
    // The minus goes before any literal: -5 under a quoted ¥ followed by 0 gives "-¥5".
    QString out;
    if (negative)
        out += u'-';
    int intSeen = 0, fracSeen = 0;
    bool inExp = false, pointSeen = false;
    bool intEmitted = false;
    for (size_t k = 0; k < t.size(); ++k) {
        const TToken& tok = t[k];
        switch (tok.Kind) {
        case TTok::Literal:
            // The grouped number is written whole at its first sign, so a literal between its
            // signs has no place left to stand.
            if (grouping && intEmitted == false && intSeen > 0 && intSeen < intCount)
                break; // inside the grouped whole part
            out += tok.Text;
            break;
        case TTok::Digit:
            // The digits of the exponent were written along with the E.
            if (inExp) {
                break;
            } else if (!pointSeen && intSeen < intCount) {
                if (grouping) {
                    // Commas depend on the whole number, so all parts are joined at the first sign
                    // and the later ones write nothing.
                    if (intSeen == 0) {
                        QString all;
                        for (const QString& s : intParts)
                            all += s;
                        const QString trimmed = all.trimmed();
                        const qsizetype lead =
                            all.size() - QString(all).remove(QRegularExpression("^ +")).size();
                        out += QString(lead, u' ') + GroupThousands(trimmed);
                    }
                    // From the last sign on, literals are shown again.
                    if (intSeen == intCount - 1)
                        intEmitted = true;
                } else {
                    out += intParts[size_t(intSeen)];
                }
                ++intSeen;
            } else {
                const int i = fracSeen++;
                const QChar d = i < fracDigits.size() ? fracDigits[i] : u'0';
                // A # or ? gives up its digit only when no other digit than zero follows. 1.5
                // under "0.0#" stays "1.5", and under "0.0?" it gets a blank so that columns line
                // up.
                bool restZero = true;
                for (qsizetype j = i; j < fracDigits.size(); ++j)
                    restZero = restZero && fracDigits[j] == u'0';
                if (tok.Ch == u'0' || !restZero)
                    out += d;
                else if (tok.Ch == u'?')
                    out += u' ';
            }
            break;
        case TTok::Point:
            if (!inExp) {
                // The point is written even if no decimals follow it: 5 under "0.##" gives "5.".
                pointSeen = true;
                out += u'.';
            }
            break;
        // Its effect is already in the scaling or the grouping.
        case TTok::Comma:
            break;
        case TTok::Percent:
            out += u'%';
            break;
        case TTok::Exponent: {
            inExp = true;
            out += tok.Text;
            // A minus is shown for either form, a plus only for "E+".
            const bool neg = expText.startsWith(u'-');
            if (neg)
                out += u'-';
            else if (tok.Ch == u'+')
                out += u'+';
            out += neg ? expText.mid(1) : expText;
            break;
        }
        case TTok::General:
            // The absolute value, since the sign was written at the front.
            out += GeneralText(abs);
            break;
        default:
            break;
        }
    }
    return out;
}

// ---- Dates ------------------------------------------------------------------------------------

struct TEra {
    // The first day of the era.
    int Y, M, D;
    const char16_t* Name;
    const char16_t* Short;
    char Letter;
};
// Newest first: EraOf takes the first era that has begun, so the order is part of the lookup.
const TEra kEras[] = {
    {2019, 5, 1, u"令和", u"令", 'R'},   {1989, 1, 8, u"平成", u"平", 'H'},
    {1926, 12, 25, u"昭和", u"昭", 'S'}, {1912, 7, 30, u"大正", u"大", 'T'},
    {1868, 1, 1, u"明治", u"明", 'M'},
};

// Compares year, then month, then day, so 30 April 2019 still falls in 平成 and the next day in 令和.
// Null for dates before the oldest entry.
const TEra* EraOf(int y, int m, int d) {
    for (const TEra& e : kEras)
        if (std::make_tuple(y, m, d) >= std::make_tuple(e.Y, e.M, e.D))
            return &e;
    return nullptr;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// Indexed by wd with Sunday as 0, like kDaysJa.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char16_t* const kDaysJa[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

// Pads but does not cut: 123 with width 2 stays 123.
QString Pad(qint64 v, int width) {
    return QString::number(v).rightJustified(width, u'0');
}

// Splits the serial into a day count and a time of day, turns the day into a date and then writes
// token by token.
QString FormatDateSection(double serial, const TSection& sec, bool date1904) {
    // A value outside the calendar fills the cell with number signs. The last day taken is 31
    // December 9999; the 1904 system reaches it 1462 days sooner.
    if (serial < 0 || (!date1904 && serial >= 2958466) || (date1904 && serial >= 2958466 - 1462))
        return QStringLiteral("########");
    // Rounded to the smallest unit shown: a fraction of a second, else the second.
    int fracDigits = 0;
    for (const TToken& t : sec.Tokens)
        if (t.Kind == TTok::Fraction)
            fracDigits = std::max(fracDigits, t.N);
    const qint64 unitsPerSecond = qint64(std::pow(10, fracDigits));
    // Rounding happens once, on the whole value, so that a carry runs through to the date:
    // 1.999999 is 172799.9136 seconds, becomes 172800 and shows as midnight of day 2.
    const qint64 units = qint64(std::llround(serial * 86400.0 * double(unitsPerSecond)));
    const qint64 unitsPerDay = 86400 * unitsPerSecond;
    qint64 day = units / unitsPerDay;
    const qint64 inDay = units % unitsPerDay;
    const qint64 secs = inDay / unitsPerSecond;
    const qint64 frac = inDay % unitsPerSecond;
    const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);

    int y = 1900, mo = 1, d = 0, wd = 0;
    if (!date1904 && day == 60) { // the 29th of February 1900 that the 1900 system counts
        y = 1900;
        mo = 2;
        d = 29;
        wd = 3;
    } else if (!date1904 && day == 0) {
        // Serial 0 has no real date; a bare time such as 0.5 shows under "yyyy/m/d" as 1900/1/0.
        y = 1900;
        mo = 1;
        d = 0;
        wd = 6;
    } else {
        // TDateTime counts from 30 December 1899 and knows no 29 February 1900. Serials below 60
        // therefore need one more day, 1 becoming 2 for 1 January 1900, and from 61 on both counts
        // agree. The 1904 system starts at TDateTime 1462.
        const double dt = date1904 ? double(day) + 1462 : (day < 60 ? double(day) + 1 : double(day));
        DecodeDate(dt, y, mo, d);
        wd = DayOfWeek(dt) - 1; // DayOfWeek: 1 is Sunday
    }
    // Has to be known before the first hour is written, since the AM/PM mark mostly follows it.
    bool twelve = false;
    for (const TToken& t : sec.Tokens)
        twelve = twelve || t.Kind == TTok::AmPm;

    QString out;
    for (const TToken& t : sec.Tokens) {
        switch (t.Kind) {
        case TTok::Literal:
            out += t.Text;
            break;
        case TTok::Year:
            // One or two letters give two digits, as 25 for 2025; more give four.
            out += t.N <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            break;
        case TTok::Month:
            // One to five letters give 1, 01, Jan, January and J; longer runs give the full name
            // again.
            if (t.N == 1)
                out += QString::number(mo);
            else if (t.N == 2)
                out += Pad(mo, 2);
            else if (t.N == 3)
                out += QString::fromLatin1(kMonths[mo - 1]).left(3);
            else if (t.N == 5)
                out += QString::fromLatin1(kMonths[mo - 1]).left(1);
            else
                out += QString::fromLatin1(kMonths[mo - 1]);
            break;
        case TTok::Minute:
            out += t.N >= 2 ? Pad(minute, 2) : QString::number(minute);
            break;
        case TTok::Day:
            // One or two letters show the day of the month, three or more the weekday: Sun, then
            // Sunday.
            if (t.N == 1)
                out += QString::number(d);
            else if (t.N == 2)
                out += Pad(d, 2);
            else if (t.N == 3)
                out += QString::fromLatin1(kDays[wd]).left(3);
            else
                out += QString::fromLatin1(kDays[wd]);
            break;
        case TTok::WeekdayJa:
            // Three letters give 月 for a Monday, four or more 月曜日.
            out += QString::fromUtf16(kDaysJa[wd]);
            if (t.N >= 4)
                out += QStringLiteral("曜日");
            break;
        case TTok::Hour: {
            int h = hour;
            if (twelve) {
                // On the twelve-hour clock 0 becomes 12 and 13 becomes 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += t.N >= 2 ? Pad(h, 2) : QString::number(h);
            break;
        }
        case TTok::Second:
            out += t.N >= 2 ? Pad(second, 2) : QString::number(second);
            break;
        case TTok::Fraction:
            // frac counts the finest unit in the section, so it is padded to that width first and
            // then cut: with 25 hundredths, a one-digit token shows .2.
            out += u'.' + Pad(frac, fracDigits).left(t.N);
            break;
        case TTok::Elapsed: {
            // Counts on across midnight: 1.5 days is 129600 seconds, which "[h]" shows as 36 and
            // "[m]" as 2160.
            const qint64 total = day * 86400 + secs;
            const qint64 v = t.Ch == u'h' ? total / 3600 : t.Ch == u'm' ? total / 60 : total;
            out += Pad(v, t.N);
            break;
        }
        case TTok::AmPm: {
            const bool pm = hour >= 12;
            // Five characters mean AM/PM, which is written in capitals. The short form takes its
            // letter from the code itself and keeps its case.
            if (t.Text.size() == 5)
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            else
                out += pm ? t.Text[2] : t.Text[0];
            break;
        }
        case TTok::Era: {
            const TEra* e = EraOf(y, mo, d);
            // A date before the first era writes no name, and its EraYear shows the Western year.
            if (e)
                out += t.N >= 3   ? QString::fromUtf16(e->Name)
                       : t.N == 2 ? QString::fromUtf16(e->Short)
                                  : QString(QChar(e->Letter));
            break;
        }
        case TTok::EraYear: {
            const TEra* e = EraOf(y, mo, d);
            // An era's first calendar year is 1: May 2019 gives 1, April 2019 gives 2019 - 1989 +
            // 1 = 31.
            const int ey = e ? y - e->Y + 1 : y;
            out += t.N >= 2 ? Pad(ey, 2) : QString::number(ey);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

// Expects at least one section. negative tells the caller that the value's minus is not expressed
// by the section chosen and still has to be written.
const TSection* PickSection(const std::vector<TSection>& secs, double v, bool& negative) {
    negative = false;
    std::vector<const TSection*> numeric;
    for (const TSection& s : secs)
        numeric.push_back(&s);
    // A fourth section is for text and is left to FormatCellText.
    if (numeric.size() > 3)
        numeric.resize(3);
    if (!numeric.empty() &&
        (numeric[0]->Condition.Has || (numeric.size() > 1 && numeric[1]->Condition.Has))) {
        // The first condition that holds wins, and otherwise the last section is used. Under
        // "[>=100]0;[>=10]0.0;0.00", 12.5 takes the second and 5 the third, showing "5.00".
        for (size_t i = 0; i < numeric.size() && i < 2; ++i)
            if (numeric[i]->Condition.Has && numeric[i]->Condition.Test(v))
                return numeric[i];
        const TSection* last = numeric.back();
        negative = v < 0 && !last->HasSign && !last->Condition.Has;
        return last;
    }
    // A single section takes every value, the first of two takes zero as well, and the first of
    // three only positive numbers. A minus is still owed only in the single case.
    if (numeric.size() == 1 || (numeric.size() >= 2 && v > 0) || (numeric.size() == 2 && v == 0)) {
        negative = v < 0;
        return numeric[0];
    }
    // The section for negatives spells the sign in its own way, so -5 under "0;(0)" is "(5)"
    // without a minus.
    if (v < 0)
        return numeric[1];
    // Only zero comes this far, and only with three sections.
    return numeric[2];
}

} // namespace

// Formats that a workbook names by number alone, in their Japanese forms. A number not listed
// gives an empty code, which FormatCellNumber shows as General.
QString BuiltInNumberFormat(int id) {
    // These four are returned for several numbers each, so they are built once and shared.
    static const QString era = QStringLiteral("[$-411]ge.m.d");
    static const QString eraLong = QStringLiteral("[$-411]ggge\"年\"m\"月\"d\"日\"");
    static const QString ym = QStringLiteral("yyyy\"年\"m\"月\"");
    static const QString md = QStringLiteral("m\"月\"d\"日\"");
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral("\"¥\"#,##0;\"¥\"\\-#,##0");
    case 6:
        return QStringLiteral("\"¥\"#,##0;[Red]\"¥\"\\-#,##0");
    case 7:
        return QStringLiteral("\"¥\"#,##0.00;\"¥\"\\-#,##0.00");
    case 8:
        return QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        // The backslash only breaks up a trigraph: two question marks and a bar would be read as
        // one backslash under older language rules. The string itself holds plain question marks.
        return QStringLiteral("# ?\?/??");
    case 14:
        return QStringLiteral("yyyy/m/d");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("yyyy/m/d h:mm");
    case 27:
    case 36:
    case 50:
    case 57:
        return era;
    case 28:
    case 29:
    case 51:
    case 54:
    case 58:
        return eraLong;
    case 30:
        return QStringLiteral("m/d/yy");
    case 31:
        return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32:
        return QStringLiteral("h\"時\"mm\"分\"");
    case 33:
        return QStringLiteral("h\"時\"mm\"分\"ss\"秒\"");
    case 34:
    case 52:
    case 55:
        return ym;
    case 35:
    case 53:
    case 56:
        return md;
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00 ;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00 ;[Red](#,##0.00)");
    case 41:
        // In this family an underscore with a blank gives one blank and a star with a blank gives
        // nothing, so zero shows as a dash between two blanks.
        return QStringLiteral("_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ");
    case 42:
        return QStringLiteral("_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ");
    case 43:
        // The two ? signs after the dash print blanks for zero, in the place of the decimals.
        return QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
    case 44:
        return QStringLiteral("_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        // The bracketed hour does not wrap at 24: 1.5 shows as 36:00:00.
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}

// Only the first section is judged, so "yyyy/m/d;@" is a date format and a date part in a later
// section does not count.
bool IsDateNumberFormat(const QString& code) {
    const std::vector<TSection> secs = ParseFormat(code);
    return !secs.empty() && secs[0].IsDate;
}

QString FormatCellNumber(double value, const QString& code, bool date1904) {
    // Stops values without digits here, since the formatters below expect a finite number.
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("#NUM!");
    // The common case, answered without parsing; GeneralText writes its own sign.
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return GeneralText(value);
    const std::vector<TSection> secs = ParseFormat(code);
    bool negative = false;
    const TSection* sec = PickSection(secs, value, negative);
    // The value goes on with its sign, so that the date formatter can refuse a negative one.
    if (sec->IsDate)
        return FormatDateSection(value, *sec, date1904);
    // An @ beside digit signs or General does not make a text format: those still show the number.
    bool onlyText = sec->HasText;
    for (const TToken& t : sec->Tokens)
        if (t.Kind == TTok::Digit || t.Kind == TTok::General)
            onlyText = false;
    if (onlyText) // a text format shows numbers as General does
        return GeneralText(value);
    bool hasNumber = false;
    for (const TToken& t : sec->Tokens)
        hasNumber = hasNumber || t.Kind == TTok::Digit || t.Kind == TTok::General;
    if (!hasNumber) { // literal only, such as "-" for zero
        QString out;
        for (const TToken& t : sec->Tokens)
            if (t.Kind == TTok::Literal)
                out += t.Text;
        return out;
    }
    // A section with a bare minus of its own gets no second one.
    return FormatNumberSection(value, *sec, negative && !sec->HasSign);
}

// Text uses the fourth section if there is one, or a single section with an @; otherwise it comes
// back unchanged. Under ";;;" the fourth section is empty and the text is hidden.
QString FormatCellText(const QString& text, const QString& code) {
    const std::vector<TSection> secs = ParseFormat(code);
    const TSection* sec = nullptr;
    if (secs.size() >= 4)
        sec = &secs[3];
    else if (secs.size() == 1 && secs[0].HasText)
        sec = &secs[0];
    if (!sec)
        return text;
    QString out;
    for (const TToken& t : sec->Tokens) {
        // Digit signs and date parts have no meaning for text and are passed over.
        if (t.Kind == TTok::Literal)
            out += t.Text;
        else if (t.Kind == TTok::At)
            out += text;
    }
    return out;
}

// On false the result is left untouched. The comparisons with NaN would all be false, hence its
// own test.
bool SerialToDateTime(double serial, bool date1904, TDateTime& result) {
    if (std::isnan(serial) || serial < 0 || serial >= 2958466)
        return false;
    // In the 1900 system serial 1 becomes 2, which is 1 January 1900, and from 61 on the numbers
    // are equal. Serials 60 and 61 both give 1 March, since TDateTime has no 29 February 1900.
    if (date1904)
        result = serial + 1462;
    else
        result = serial < 61 ? serial + 1 : serial;
    return true;
}

// The reverse for the 1900 system: 2 becomes 1, and 61 stays 61. Serial 60 is not produced for any
// whole day, because 60 becomes 59.
double DateTimeToSerial(TDateTime value) {
    return value < 61 ? value - 1 : value;
}
