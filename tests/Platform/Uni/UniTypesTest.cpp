/*
 * Checks how values are converted to and from text: ISO dates to exact microseconds, floats to
 * decimal text, values to PostgreSQL COPY fields, SQLite type declarations to data types, and
 * passwords to masks in monitored SQL. The tests call the conversion functions directly and need
 * no database. Where a second way to the same answer exists, as with QDate or the general decimal
 * conversion, it serves as the reference over many inputs; the other tests compare against fixed
 * expectations.
 */
#include "Platform/Uni/UniTypes.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniMonitor.h"

#include <QDate>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// Every calendar day of the years 1 to 9999 (every 13th day outside the centuries around
// today) reads as the day QDate counts for it.
TEST(ExactDateTime, EveryCalendarDayMatchesTheJulianDayCount) {
    constexpr qint64 julianOf2000 = 2451545; // the day exact values count from
    int failed = 0;
    // QDate uses the Gregorian calendar for all years, also before 1582, and the conversion has to
    // agree with that. A step of 13 days is shorter than any month, so no month is passed over.
    for (QDate d(1, 1, 1); d.year() <= 9999; d = d.addDays(d.year() < 1590 || d.year() > 2110 ? 13 : 1)) {
        const QByteArray t = d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        TExactDateTime v;
        const bool ok = TryIsoToExact(t.constData(), int(t.size()), TExactKind::ekDate, v);
        // 2000-01-01 must give 0, 2000-01-02 one MicrosPerDay and 1999-12-31 minus one
        // MicrosPerDay.
        if (!ok || v.Micros != (d.toJulianDay() - julianOf2000) * MicrosPerDay) {
            ADD_FAILURE() << t.constData() << " reads as " << (ok ? v.Micros : -1);
            // Stops at the sixth failure, so a systematic error does not flood the log with
            // thousands of dates.
            if (++failed > 5)
                break;
        }
    }
}

TEST(UniValue, FloatsGoStraightToTheDecimalTextTheNormalisedTextFormGives) {
    auto viaText = [](double v) {
        QString normal;
        return DataConvert::TryNormaliseDecimal(TUniValue::FromFloat(v).ToText(), normal)
                   ? normal
                   : QStringLiteral("<none>");
    };
    auto direct = [](double v) {
        char out[32];
        // The result is the number of characters written, and 0 means the value was refused. The
        // text is taken by that length, without relying on a terminator.
        const int n = UniFloatToDecimalText(v, out);
        return n ? QString::fromLatin1(out, n) : QString();
    };
    struct TCase {
        double Value;
        const char* Text;
    };
    const TCase common[] = {{0.0, "0"},
                            {-0.0, "0"},
                            {123.45, "123.45"},
                            {-123.45, "-123.45"},
                            {0.1, "0.1"},
                            {-0.5, "-0.5"},
                            {0.001, "0.001"},
                            {0.000123, "0.000123"},
                            {1234567.891, "1234567.891"},
                            {1.0 / 3, "0.3333333333333333"},
                            {12345678901234568.0, "12345678901234568"},
                            {123456789012345680000.0, "123456789012345680000"},
                            {-9.87654321e-4, "-0.000987654321"},
                            {42.0, "42"},
                            {1e9 + 0.5, "1000000000.5"},
                            {10000.0, "10000"}};
    for (const auto& c : common) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(direct(c.Value), c.Text);
        EXPECT_EQ(viaText(c.Value), c.Text);
    }
    // Exponent spellings and values that are not numbers are left to the general conversion.
    const double general[] = {1e-5,
                              -1.5e-7,
                              1e-300,
                              5e-324,
                              1e21,
                              -1.7976931348623157e308,
                              100000.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    // Size alone does not decide what is refused: 100000.0 is in this list, while 10000.0 and
    // 123456789012345680000.0 are answered above.
    for (double v : general) {
        SCOPED_TRACE(v);
        EXPECT_EQ(direct(v), QString());
    }
    // Wherever the direct path answers, it answers as the text form does.
    std::mt19937_64 rng(20261215);
    std::uniform_int_distribution<int> exps(-30, 30);
    std::uniform_int_distribution<long long> mant(1, 99999999999999999LL);
    int answered = 0;
    for (int i = 0; i < 200000; ++i) {
        // Dividing by a power from 10^0 to 10^16 varies the number of digits, where a plain
        // uniform draw would nearly always give 16 or 17. For example 12345678901234567 / 10^14
        // gives 123, which the exponent -2 then turns into about 1.23. The quotient may also be 0.
        const long long m = mant(rng) / (long long)std::pow(10.0, double(rng() % 17));
        const double v = (rng() & 1 ? -1.0 : 1.0) * double(m) * std::pow(10.0, exps(rng));
        const QString d = direct(v);
        if (d.isEmpty())
            continue;
        ++answered;
        if (d != viaText(v)) {
            ADD_FAILURE() << "value " << v << ": " << d.toStdString() << " vs " << viaText(v).toStdString();
            break;
        }
    }
    // Refused values are skipped above, so without this bound a direct path that refused
    // everything would pass. After a mismatch the loop ends early, and this check may then fail as
    // well.
    EXPECT_GT(answered, 50000) << "most of these values are spelt plain";
}

TEST(UniValue, FloatTextIsTheShortestThatReadsBack) {
    EXPECT_EQ(TUniValue::FromFloat(0.1).ToText(), "0.1");
    EXPECT_EQ(TUniValue::FromFloat(1.01).ToText(), "1.01");
    const double third = 1.0 / 3.0;
    // Compared as a number, with exact equality: the text must carry enough digits to give back
    // the very same double.
    EXPECT_EQ(TUniValue::FromFloat(third).ToText().toDouble(), third);
    QByteArray out;
    // COPY output has a function of its own, so it is checked separately. A fixed number of
    // decimals would turn this tiny value into 0.
    PostgresAppendCopyValue(out, TUniValue::FromFloat(2.5e-300), TUniDataType::dtFloat);
    EXPECT_EQ(out.toDouble(), 2.5e-300);
}

TEST(PostgresCopy, EscapesTabNewlineBackslashAndNull) {
    QByteArray out;
    // In COPY text a raw tab would end the column and a raw newline the row. The expected literal
    // holds a backslash followed by a letter, not the control character.
    PostgresAppendCopyValue(out, TUniValue::FromText("a\tb\nc\\d\re"), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("a\\tb\\nc\\\\d\\re"));
    // The function appends to out, so each case has to start from an empty buffer.
    out.clear();
    PostgresAppendCopyValue(out, TUniValue::FromText("\\N"), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("\\\\N")) << "the text \\N is not NULL";
    out.clear();
    PostgresAppendCopyValue(out, TUniValue(), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("\\N"));
    out.clear();
    // The explicit length is needed because the zero byte would end the literal at once. COPY
    // reads the doubled backslash as one, which leaves \x00ff, the hex form of a bytea.
    PostgresAppendCopyValue(out, TUniValue::FromBytes(QByteArray("\x00\xff", 2)), TUniDataType::dtBlob);
    EXPECT_EQ(out, QByteArray("\\\\x00ff"));
}

TEST(SqliteTypes, DeclaredTypeMapping) {
    struct TCase {
        const char* Decl;
        TUniDataType Type;
        int Size, Precision, Scale;
    };
    // Size is expected only for types with a character length, Precision and Scale only for
    // numerics that declare them, so a bare DECIMAL has zeros. FLOATING POINT counts as an integer
    // because POINT contains INT. The empty declaration stands for a column declared without a
    // type, which SQLite allows.
    const TCase cases[] = {
        {"INTEGER", TUniDataType::dtLargeInt, 0, 0, 0},
        // Any integer column of SQLite holds 64-bit values (3000000000 in an INT column).
        {"INT", TUniDataType::dtLargeInt, 0, 0, 0},
        {"SMALLINT", TUniDataType::dtLargeInt, 0, 0, 0},
        {"BIGINT", TUniDataType::dtLargeInt, 0, 0, 0},
        {"REAL", TUniDataType::dtFloat, 0, 0, 0},
        {"DOUBLE PRECISION", TUniDataType::dtFloat, 0, 0, 0},
        {"NUMERIC(10,2)", TUniDataType::dtNumeric, 0, 10, 2},
        {"DECIMAL", TUniDataType::dtNumeric, 0, 0, 0},
        {"VARCHAR(20)", TUniDataType::dtString, 20, 0, 0},
        {"NVARCHAR(5)", TUniDataType::dtString, 5, 0, 0},
        {"CHAR(3)", TUniDataType::dtFixedChar, 3, 0, 0},
        {"TEXT", TUniDataType::dtMemo, 0, 0, 0},
        {"CLOB", TUniDataType::dtMemo, 0, 0, 0},
        {"BLOB", TUniDataType::dtBlob, 0, 0, 0},
        {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0},
        {"DATE", TUniDataType::dtDate, 0, 0, 0},
        {"TIME", TUniDataType::dtTime, 0, 0, 0},
        {"DATETIME", TUniDataType::dtDateTime, 0, 0, 0},
        {"TIMESTAMP", TUniDataType::dtDateTime, 0, 0, 0},
        {"UNSIGNED BIG INT", TUniDataType::dtLargeInt, 0, 0, 0},
        {"FLOATING POINT", TUniDataType::dtLargeInt, 0, 0, 0}, // SQLite: "INT" wins
        {"", TUniDataType::dtUnknown, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Decl);
        // A fresh column for each case keeps values set by the previous declaration from hiding a
        // field the mapping leaves alone.
        TUniColumnInfo col;
        SqliteMapDeclaredType(c.Decl, col);
        // Comparing the names makes a failure show readable types instead of enum numbers.
        EXPECT_STREQ(UniDataTypeName(col.DataType), UniDataTypeName(c.Type));
        EXPECT_EQ(col.Size, c.Size);
        EXPECT_EQ(col.Precision, c.Precision);
        EXPECT_EQ(col.Scale, c.Scale);
    }
}

TEST(UniMonitor, MasksPasswordLiterals) {
    // The semicolon inside the quotes must not end the mask, or cret would stay visible; the
    // quotes are replaced too.
    EXPECT_EQ(UniMaskPasswords("ALTER USER bob PASSWORD 'se;cret'"), "ALTER USER bob PASSWORD ***");
    EXPECT_EQ(UniMaskPasswords("CREATE USER x IDENTIFIED BY hunter2"), "CREATE USER x IDENTIFIED BY ***");
    // In a connection string the value does end at the semicolon, so User=b has to survive.
    EXPECT_EQ(UniMaskPasswords("Server=a;PWD=abc;User=b"), "Server=a;PWD=***;User=b");
    EXPECT_EQ(UniMaskPasswords("SELECT 1"), "SELECT 1");
}

} // namespace
