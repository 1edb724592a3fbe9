#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(UniDateTime, IsoRoundTripsIncludingDatesBeforeTheZeroDay) {
    struct TCase { const char* Text; double Value; TUniDataType Kind; };
    const TCase cases[] = {
        {"1899-12-30 00:00:00", 0.0, TUniDataType::dtDateTime},
        {"1900-01-01", 2.0, TUniDataType::dtDate},
        {"2026-12-15 12:00:00", 46371.5, TUniDataType::dtDateTime},
        {"1899-12-29 06:00:00", -1.25, TUniDataType::dtDateTime},
        {"18:00:00", 0.75, TUniDataType::dtTime},
        {"2000-02-29 23:59:59.123", 36585 + (86399123.0 / 86400000.0), TUniDataType::dtDateTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        double v = 1e9;
        ASSERT_TRUE(UniIsoToDateTime(c.Text, v));
        EXPECT_NEAR(v, c.Value, 1e-9);
        const QByteArray t(c.Text);
        ASSERT_TRUE(UniParseDateTime(t.constData(), int(t.size()), v));
        EXPECT_NEAR(v, c.Value, 1e-9);
        EXPECT_EQ(UniDateTimeToIso(c.Value, c.Kind), c.Text);
    }
    double v;
    EXPECT_TRUE(UniParseDateTime("2026-01-02 03:04:05.678901+09", 29, v)) << "server text with microseconds and a zone";
    EXPECT_EQ(UniDateTimeToIso(v, TUniDataType::dtDateTime), "2026-01-02 03:04:05.679");
    EXPECT_FALSE(UniIsoToDateTime("not a date", v));
    EXPECT_FALSE(UniIsoToDateTime("2026-02-30", v));
    EXPECT_FALSE(UniParseDateTime("infinity", 8, v));
}

TEST(UniValue, FloatTextIsTheShortestThatReadsBack) {
    EXPECT_EQ(TUniValue::FromFloat(0.1).ToText(), "0.1");
    EXPECT_EQ(TUniValue::FromFloat(1.01).ToText(), "1.01");
    const double third = 1.0 / 3.0;
    EXPECT_EQ(TUniValue::FromFloat(third).ToText().toDouble(), third);
    QByteArray out;
    PostgresAppendCopyValue(out, TUniValue::FromFloat(2.5e-300), TUniDataType::dtFloat);
    EXPECT_EQ(out.toDouble(), 2.5e-300);
}

TEST(PostgresCopy, EscapesTabNewlineBackslashAndNull) {
    QByteArray out;
    PostgresAppendCopyValue(out, TUniValue::FromText("a\tb\nc\\d\re"), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("a\\tb\\nc\\\\d\\re"));
    out.clear();
    PostgresAppendCopyValue(out, TUniValue::FromText("\\N"), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("\\\\N")) << "the text \\N is not NULL";
    out.clear();
    PostgresAppendCopyValue(out, TUniValue(), TUniDataType::dtMemo);
    EXPECT_EQ(out, QByteArray("\\N"));
    out.clear();
    PostgresAppendCopyValue(out, TUniValue::FromBytes(QByteArray("\x00\xff", 2)), TUniDataType::dtBlob);
    EXPECT_EQ(out, QByteArray("\\\\x00ff"));
}

TEST(SqliteTypes, DeclaredTypeMapping) {
    struct TCase { const char* Decl; TUniDataType Type; int Size, Precision, Scale; };
    const TCase cases[] = {
        {"INTEGER", TUniDataType::dtLargeInt, 0, 0, 0},
        {"INT", TUniDataType::dtInteger, 0, 0, 0},
        {"SMALLINT", TUniDataType::dtSmallInt, 0, 0, 0},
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
        TUniColumnInfo col;
        SqliteMapDeclaredType(c.Decl, col);
        EXPECT_STREQ(UniDataTypeName(col.DataType), UniDataTypeName(c.Type));
        EXPECT_EQ(col.Size, c.Size);
        EXPECT_EQ(col.Precision, c.Precision);
        EXPECT_EQ(col.Scale, c.Scale);
    }
}

TEST(UniMonitor, MasksPasswordLiterals) {
    EXPECT_EQ(UniMaskPasswords("ALTER USER bob PASSWORD 'se;cret'"), "ALTER USER bob PASSWORD ***");
    EXPECT_EQ(UniMaskPasswords("CREATE USER x IDENTIFIED BY hunter2"), "CREATE USER x IDENTIFIED BY ***");
    EXPECT_EQ(UniMaskPasswords("Server=a;PWD=abc;User=b"), "Server=a;PWD=***;User=b");
    EXPECT_EQ(UniMaskPasswords("SELECT 1"), "SELECT 1");
}

} // namespace
