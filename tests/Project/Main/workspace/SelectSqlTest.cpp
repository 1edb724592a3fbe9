// The SELECT texts of the schema panes: names quoted and values written for the server that reads
// them, so that neither a name nor a value can change what the statement does.
#include "Project/Main/workspace/SelectSql.h"

#include "Platform/Core/Exception.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniRowSink.h"
#include "Platform/Uni/UniSql.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include "tests/support/QtPrint.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A server's way of quoting names and writing text values, as its connection hands them over.
struct TDialect {
    const char* Name;
    const char* Open;
    const char* Close;
    TUniLiteralStyle Literal;
};

// The first test finds an entry by its name, the others take index 0 (standard) or 1 (MySQL), so a
// new dialect belongs at the end.
const TDialect Dialects[] = {
    {"standard", "\"", "\"", TUniLiteralStyle::lsStandard},
    {"MySQL", "`", "`", TUniLiteralStyle::lsBackslashEscapes},
    {"SQL Server", "[", "]", TUniLiteralStyle::lsStandard},
    {"PostgreSQL", "\"", "\"", TUniLiteralStyle::lsPostgresEscape},
};

// Builds a writer whose callbacks quote as the given dialect does. QuoteName captures this to
// reach Info, so the object has to stay where it was built: a copy's callback would still point to
// the first object.
struct TWriterOf {
    TConnectionInfo Info;
    TSelectSqlWriter Writer;
    explicit TWriterOf(const TDialect& d) {
        Info.SetKakoi1(QString::fromUtf8(d.Open));
        Info.SetKakoi2(QString::fromUtf8(d.Close));
        // The style is copied into a local so that the StringLiteral callback holds its own value
        // and needs neither the dialect nor this object.
        const TUniLiteralStyle style = d.Literal;
        Writer.QuoteName = [this](const QString& n) { return Info.AddKakoi(n); };
        Writer.StringLiteral = [style](const QString& v) { return UniStringLiteral(v, style); };
    }
};

// The first column of every row a statement answers.
struct TIdSink : TUniRowSink {
    std::vector<qint64> Ids;
    void Start(const std::vector<TUniColumnInfo>&) override { Ids.clear(); }
    // Reads the integer member of column 0 alone, so a statement passed to Ids has to answer an
    // integer id first.
    void Append(const std::vector<TUniValue>& row) override { Ids.push_back(row.at(0).Int); }
    void FetchRoundEnd(bool) override {}
};

std::vector<qint64> Ids(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    TIdSink sink;
    q.Open(sink);
    q.FetchAll();
    return sink.Ids;
}

void Exec(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Execute();
}

// The text on one line, blanks folded, so the layout of the formatter does not matter.
QString Flat(const QString& sql) {
    QString s = sql.simplified();
    // After simplified() only a dot or comma with a blank on both sides is closed up: "a , b"
    // becomes "a,b", while "a, b" stays. Quoted names and values are folded too, so an expected
    // text cannot show a run of blanks inside them.
    for (const char* p : {".", ","})
        s.replace(QStringLiteral(" %1 ").arg(QLatin1String(p)), QLatin1String(p));
    return s;
}

TEST(SelectSql, TableNamesAreQuotedForEachServerAndEmptyPartsLeftOut) {
    struct TCase {
        const char* Dialect;
        QStringList Parts;
        const char* Expected;
    };
    // Only the closing quote is doubled inside a name: for SQL Server a]b becomes [a]]b]. A dot
    // within a part stays inside its quotes, so s.t is one name and not two.
    const TCase cases[] = {
        {"standard", {"", "", "顧客"}, "SELECT * FROM \"顧客\""},
        {"standard", {"cat", "sch", "a\"b"}, "SELECT * FROM \"cat\".\"sch\".\"a\"\"b\""},
        {"standard", {"", "s.t", "a.b"}, "SELECT * FROM \"s.t\".\"a.b\""},
        {"MySQL", {"db", "", "a`b"}, "SELECT * FROM `db`.`a``b`"},
        {"SQL Server", {"", "dbo", "a]b"}, "SELECT * FROM [dbo].[a]]b]"},
        {"PostgreSQL", {"", "スキーマ", "表 1"}, "SELECT * FROM \"スキーマ\".\"表 1\""},
    };
    for (const TCase& c : cases) {
        const TDialect* d = nullptr;
        for (const TDialect& x : Dialects)
            if (QLatin1String(x.Name) == QLatin1String(c.Dialect))
                d = &x;
        // Stops the test on a misspelt dialect name, before the null pointer is dereferenced
        // below.
        ASSERT_NE(d, nullptr);
        TWriterOf w(*d);
        EXPECT_EQ(Flat(MakeTableSelectSql(c.Parts, w.Writer)), QString::fromUtf8(c.Expected))
            << c.Dialect << " " << c.Parts.join('|').toStdString();
    }
    // With every part empty the answer is an empty text, not a SELECT that lacks its table.
    TWriterOf w(Dialects[0]);
    EXPECT_TRUE(MakeTableSelectSql({"", "", ""}, w.Writer).isEmpty());
}

TEST(SelectSql, ColumnsConditionsAndOrderAreWrittenInColumnOrder) {
    TWriterOf w(Dialects[1]); // MySQL: backquotes, backslash escapes
    using enum TFieldType;
    // Listed out of order on purpose: the leading number decides the place in SELECT and WHERE.
    // The last two values are sort rank and direction. Rank 0 keeps a column out of ORDER BY, and
    // direction 2 gives DESC. So 名前 and x`y, both rank 1, precede id with rank 2. An empty value
    // turns into IS NULL, or IS NOT NULL under <>.
    std::vector<TSelectColumn> columns = {
        {3, "名前", true, true, "like", "山%", ftWideString, 1, 2},
        {1, "id", true, true, " >= ", "10", ftInteger, 2, 0},
        {2, "note", false, true, "", "", ftMemo, 0, 0},
        {4, "flag", true, true, "<>", "true", ftBoolean, 0, 0},
        {5, "x`y", false, true, "<>", "", ftString, 1, 0},
    };
    // The table text goes in already quoted and comes out as given, whereas the column names are
    // quoted by the writer.
    const QString sql = Flat(MakeColumnSelectSql("`t`", columns, true, w.Writer));
    EXPECT_EQ(sql,
              QStringLiteral("SELECT `id`,`名前`,`flag` FROM `t` WHERE `id` >= 10 AND `note` IS NULL AND "
                             "`名前` LIKE '山%' AND `flag` <> TRUE AND `x``y` IS NOT NULL ORDER BY `名前` "
                             "DESC,`x``y`,`id`"));
    // Conditions off: every column, no clause of the list.
    EXPECT_EQ(Flat(MakeColumnSelectSql("`t`", columns, false, w.Writer)),
              QStringLiteral("SELECT * FROM `t`"));
    // No visible column: all of them.
    for (TSelectColumn& c : columns)
        c.Visible = false;
    // Hiding the columns affects the select list only; their conditions still apply.
    EXPECT_TRUE(
        Flat(MakeColumnSelectSql("`t`", columns, true, w.Writer)).startsWith("SELECT * FROM `t` WHERE"));
}

TEST(SelectSql, AValueIsBareOnlyWhenItIsAPlainNumberOfANumberColumn) {
    struct TCase {
        TFieldType Type;
        const char* Op;
        const char* Value;
        const char* Written;
    };
    using enum TFieldType;
    // The column type and the whole value decide together: 42 is quoted for a string column, and 1
    // OR 1=1 is quoted for an integer one. In the last case both the backslash and the quote are
    // doubled. Were the backslash left single, MySQL would read \' as a quote character, the next
    // quote would end the literal, and OR 1=1 would run as SQL.
    const TCase cases[] = {
        {ftInteger, "=", " 42 ", "42"},
        {ftFloat, "=", "-1.5e3", "-1.5e3"},
        {ftInteger, "=", "1 OR 1=1", "'1 OR 1=1'"},
        {ftInteger, "=", "1; DROP TABLE t", "'1; DROP TABLE t'"},
        {ftString, "=", "42", "'42'"},
        {ftDate, "=", "2024-01-01", "'2024-01-01'"},
        {ftInteger, "LIKE", "4%", "'4%'"},
        {ftBoolean, "=", "false", "FALSE"},
        {ftInteger, "=", "true", "'true'"},
        {ftString, "=", "O'Reilly", "'O''Reilly'"},
        {ftString, "=", "a\\' OR 1=1 -- ", "'a\\\\'' OR 1=1 -- '"},
    };
    TWriterOf w(Dialects[1]);
    for (const TCase& c : cases) {
        const QString sql = MakeColumnSelectSql(
            "t", {{1, "c", false, true, QString::fromUtf8(c.Op), QString::fromUtf8(c.Value), c.Type, 0, 0}},
            true, w.Writer);
        // Sort rank 0 means no ORDER BY follows, so the condition has to be the very end of the
        // text.
        EXPECT_TRUE(
            Flat(sql).endsWith(QStringLiteral("WHERE `c` %1 %2").arg(c.Op, QString::fromUtf8(c.Written))))
            << c.Value << " -> " << sql.toStdString();
    }
}

TEST(SelectSql, AnOperatorOutsideTheListIsRefusedByColumn) {
    TWriterOf w(Dialects[0]);
    // The first entry starts with a permitted operator, so matching a prefix would not be enough.
    // IN and <=> are operators some servers know, yet they are refused as well.
    for (const char* op : {"= 1 OR 1", "IN", ";", "<=>"}) {
        try {
            MakeColumnSelectSql("t", {{1, "金額", false, true, op, "1", TFieldType::ftInteger, 0, 0}}, true,
                                w.Writer);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << op << " was taken";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("金額"))) << e.Message().toStdString();
        }
    }
}

// On a real server the text finds exactly the rows the conditions name, whatever the names and
// values hold.
TEST(SelectSql, TheTextRunsOnSqliteAndFindsExactlyTheNamedRows) {
    // Declared before the connection and so destroyed after it: the database is closed by the time
    // its directory is removed.
    QTemporaryDir dir;
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("SQLite");
    c->SetDatabase(dir.filePath("select.db"));
    c->SetSpecificOptions({QStringLiteral("ForceCreateDatabase=True")});
    c->Connect();
    // id comes first because SELECT * is read through TIdSink, which looks at the first column.
    Exec(*c, "CREATE TABLE \"顧 \"\"客\" (id INTEGER, \"名.前\" TEXT, \"a\"\"b\" TEXT)");
    Exec(
        *c,
        "INSERT INTO \"顧 \"\"客\" VALUES (1, 'O''Reilly', 'x'), (2, 'a\\'' OR 1=1 --', 'y'), (3, '山田', NULL)");
    TWriterOf w(Dialects[0]);
    const QString table = MakeTableSelectSql({"", "", "顧 \"客"}, w.Writer);
    EXPECT_EQ(Ids(*c, table).size(), 3u);
    struct TCase {
        const char* Column;
        const char* Op;
        const char* Value;
        std::vector<qint64> Ids;
    };
    // If the value of row 2 ended its literal early, OR 1=1 would bring back all three rows
    // instead of {2}. The empty values test NULL: only row 3 has none in a"b.
    const TCase cases[] = {
        {"名.前", "=", "O'Reilly", {1}}, {"名.前", "=", "a\\' OR 1=1 --", {2}},
        {"名.前", "LIKE", "山%", {3}},   {"a\"b", "=", "", {3}},
        {"a\"b", "<>", "", {1, 2}},      {"id", ">=", "2", {2, 3}},
    };
    for (const TCase& k : cases) {
        // Column 1 is shown and sorted but carries no condition; column 2 is hidden and carries
        // the one under test. Sorting by id fixes the row order, which the vector comparison
        // depends on.
        const QString sql =
            MakeColumnSelectSql(w.Info.AddKakoi("顧 \"客"),
                                {{1, "id", true, false, "", "", TFieldType::ftInteger, 1, 0},
                                 {2, QString::fromUtf8(k.Column), false, true, QString::fromUtf8(k.Op),
                                  QString::fromUtf8(k.Value),
                                  QLatin1String(k.Column) == QLatin1String("id") ? TFieldType::ftInteger
                                                                                 : TFieldType::ftWideString,
                                  0, 0}},
                                true, w.Writer);
        EXPECT_EQ(Ids(*c, sql), k.Ids) << sql.toStdString();
    }
}

} // namespace
