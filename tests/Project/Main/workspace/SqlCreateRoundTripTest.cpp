// INSERT statements generated with the values of a result set, run back on the engine the result
// came from, store the same rows again: quotes, backslashes, line breaks, trailing blanks,
// Japanese text, NULL, bytes of every kind, 64-bit integers, floats, decimals and timestamps with
// their fractions. The result is opened through the connection's own result-set module, as a
// page opens it, and the statements take the connection's style.
#include "Project/Main/workspace/SqlCreateUnit.h"

#include "Platform/Data/DataConvert.h"
#include "Project/Main/data-access/UnidacCleintDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>

namespace {

// One entry of the engine table that every test in this file runs on. The text members point at
// string literals, so copying an entry is cheap and the pointers stay valid for the whole run.
struct TRoundTripEngine {
    TUnidacTestCase Case;
    // The column types of: id, txt, bin, fl, ts, dec.
    const char* Types[6];
    // The decimal value and the timestamp text the engine keeps exactly.
    const char* Decimal;
    const char* Timestamp;
    // The identifier quote that SetUp stores in the connection's settings. Quoted() and the style
    // of the generated statements both take it from the connection, so the test's own SQL and the
    // generated SQL name the tables alike.
    const char* Kakoi;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TRoundTripEngine& e, std::ostream* os) {
    *os << e.Case.Name;
}

// The connection text is built inside the lambda, not when the parameter list is built, so listing
// the tests needs no server. Returning false with the reason in why makes SetUp skip the engine.
TUnidacTestCase RoundTripMySqlCase() {
    return {"MySQL", [](const QString&, QString& param, QString&, QString& why, std::shared_ptr<void>&) {
                if (!MyServerConfigured(&why))
                    return false;
                // MyFreshDatabase() is called only after the configuration check has passed.
                param =
                    UnidacTestLines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                                     "Port=" + TestServerValue("MY", "PORT"), "Database=" + MyFreshDatabase(),
                                     "Username=" + TestServerValue("MY", "USER"),
                                     "Password=" + TestServerValue("MY", "PASSWORD")});
                return true;
            }};
}

TUnidacTestCase RoundTripFirebirdCase() {
    return {"Firebird",
            [](const QString&, QString& param, QString&, QString& why, std::shared_ptr<void>& keep) {
                if (!FbServerConfigured(&why))
                    return false;
                auto db = std::make_shared<TFbTestDatabase>();
                // The caller's shared_ptr<void> keeps the database object alive after the lambda
                // returns and still destroys it as its real type. Without it the object would be
                // gone while param still names its Path.
                keep = db;
                param = UnidacTestLines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                                         "Port=" + TestServerValue("FB", "PORT"), "Database=" + db->Path,
                                         "Username=" + TestServerValue("FB", "USER"),
                                         "Password=" + TestServerValue("FB", "PASSWORD")});
                return true;
            }};
}

// The first two engines are taken from UnidacTestCases() by position, so reordering that list
// would pair these column types with the wrong engine. Each decimal fits its column: the MySQL
// value uses 28 + 10 digits and fills DECIMAL(38,10), the Firebird one uses 12 + 6 and fills
// NUMERIC(18,6). A longer value would be rounded or refused on the way in and could not be
// compared.
std::vector<TRoundTripEngine> RoundTripEngines() {
    const auto& uni = UnidacTestCases();
    return {
        {uni[0],
         {"INTEGER", "TEXT", "BLOB", "REAL", "TIMESTAMP", "TEXT"},
         "12345678901234567890.123456789",
         "2024-02-29 13:45:06.123456",
         "\""},
        {uni[1],
         {"BIGINT", "TEXT", "BYTEA", "DOUBLE PRECISION", "TIMESTAMP(6)", "NUMERIC(38,10)"},
         "12345678901234567890.1234567890",
         "2024-02-29 13:45:06.123456",
         "\""},
        {RoundTripMySqlCase(),
         {"BIGINT", "TEXT", "LONGBLOB", "DOUBLE", "DATETIME(6)", "DECIMAL(38,10)"},
         "1234567890123456789012345678.1234567890",
         "2024-02-29 13:45:06.123456",
         "`"},
        {RoundTripFirebirdCase(),
         {"BIGINT", "VARCHAR(200)", "BLOB SUB_TYPE BINARY", "DOUBLE PRECISION", "TIMESTAMP", "NUMERIC(18,6)"},
         "123456789012.123456",
         "2024-02-29 13:45:06.1234",
         "\""},
    };
}

// Each test gets its own started connection and opens its result through a module made for that
// connection. The tests create their tables themselves, as nothing is prepared in SetUp beyond the
// connection.
class SqlCreateRoundTripTest : public ::testing::TestWithParam<TRoundTripEngine>,
                               protected TTestProgramFolders {
protected:
    void SetUp() override {
        QString why;
        // An empty database makes the connect's schema read ask for an unfiltered read or say it
        // found nothing; the answers left over are dropped once connected.
        for (int i = 0; i < 3; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        const char* kakoi = GetParam().Kakoi;
        // The lambda adjusts the connection's settings node before the tests use it. When Start
        // returns false the engine is skipped with the reason in why. GoogleTest still calls
        // TearDown after a skip in SetUp, so TearDown also runs for a connection that did not
        // start.
        if (!FDb.Start(
                GetParam().Case, NewSetting(), QStringLiteral("生成の接続"),
                [kakoi](TXMLConnectionType& node) {
                    node.SetKakoi(QString::fromLatin1(kakoi));
                    node.SetRecordCountLimiter(false);
                },
                why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
    }
    void TearDown() override {
        // The module was made from *FDb.Conn, so it has to go before the connection is stopped.
        FModule.Free();
        FDb.Stop();
        // Answers queued in SetUp that nobody asked for must not be left to answer a dialog of a
        // later test.
        ScriptedDialogs().Clear();
    }
    // The table names have mixed case. PostgreSQL folds an unquoted name to lower case and
    // Firebird to upper case, so an unquoted Src here would miss the table that a quoted "Src"
    // names.
    QString Quoted(const QString& name) const { return FDb.Info.AddKakoi(name); }
    // The six types fill %2 to %7 in the order of Types. Only id is NOT NULL, because the tests
    // store NULL in every other column.
    void CreateTable(const QString& name) {
        const auto& t = GetParam().Types;
        FDb.Sql(QStringLiteral(
                    "CREATE TABLE %1 (id %2 NOT NULL PRIMARY KEY, txt %3, bin %4, fl %5, ts %6, dec1 %7)")
                    .arg(Quoted(name), t[0], t[1], t[2], t[3], t[4], t[5]));
    }
    // The rows of the table in id order, each value as its raw value ("<null>" for NULL).
    std::vector<std::vector<QVariant>> Rows(const QString& name) {
        // The table is read back with a direct query and not through the module, so the check does
        // not depend on the path that fed the statement generator.
        auto q =
            FDb.Conn->MakeUniDirectQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Quoted(name)));
        q->Open();
        q->FetchAll();
        std::vector<std::vector<QVariant>> rows;
        TDataSet& ds = q->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<QVariant> row;
            // The marker keeps NULL apart from an empty text or empty bytes: the row with id 0
            // holds NULLs and the row with id 1 holds empty values, and the two must not compare
            // as equal.
            for (TField* f : ds.Fields())
                row.push_back(f->IsNull() ? QVariant(QStringLiteral("<null>")) : f->RawData());
            rows.push_back(row);
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the module holder declared after the connection
    // goes first. Keep this order.
    TUnidacTestConnection FDb;
    TModuleHolder<TUnidacCleintDsMod> FModule;
    TSqlLogAutoSaveOff FLogOff;
};

// The engine name becomes part of the test name, so it may hold only letters, digits and
// underscores and must be unique in the list.
INSTANTIATE_TEST_SUITE_P(Engines, SqlCreateRoundTripTest, ::testing::ValuesIn(RoundTripEngines()),
                         [](const auto& info) { return std::string(info.param.Case.Name); });

// Src is filled with bound parameters, its rows are turned into INSERT statements for Dst, and the
// two tables are compared value by value. The generator has no part in filling Src, so a mistake
// in it cannot appear on both sides and cancel out.
TEST_P(SqlCreateRoundTripTest, GeneratedInsertsStoreTheSameRows) {
    const TRoundTripEngine& e = GetParam();
    CreateTable(QStringLiteral("Src"));
    CreateTable(QStringLiteral("Dst"));
    struct TRow {
        qint64 Id;
        // An invalid QVariant stands for NULL; an empty string or byte array is a value of its
        // own.
        QVariant Text, Bytes, Float;
        bool WithTimeAndDecimal;
    };
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // The rows are not in id order. Sorted by id, rows[1] (the smallest qint64) comes first and
    // rows[0] (the largest) last, which is why the checks at the end pair dst[3] with rows[0] and
    // dst[0] with rows[1]. The byte array that starts with a zero byte needs its length of 4, or
    // it would end up empty.
    const TRow rows[] = {
        {std::numeric_limits<qint64>::max(), QStringLiteral("O'Neil said \"hi\"\r\nline 2\n\tend  "),
         QByteArray("\x00'\\\xff", 4), 0.1 + 0.2, true},
        {std::numeric_limits<qint64>::min(), QStringLiteral("日本語の値 ’ C:\\dir\\ ''"), allBytes, -1e-300,
         false},
        {0, QVariant(), QVariant(), QVariant(), false},
        {1, QStringLiteral(""), QByteArray(""), 12345.0, true},
    };
    for (const TRow& r : rows) {
        TUniQuery q(&FDb.Conn->MainConnection);
        // The timestamp and the decimal are written into the text as literals, so the engine reads
        // their digits as they stand and no client-side conversion to a double can shorten them.
        q.SetSQL(
            QStringLiteral(
                "INSERT INTO %1 (id, txt, bin, fl, ts, dec1) VALUES (:id, :txt, :bin, :fl, %2, %3)")
                .arg(Quoted(QStringLiteral("Src")),
                     r.WithTimeAndDecimal ? QStringLiteral("'%1'").arg(e.Timestamp) : QStringLiteral("NULL"),
                     r.WithTimeAndDecimal ? QStringLiteral("'%1'").arg(e.Decimal) : QStringLiteral("NULL")));
        q.ParamByName("id").SetAsInteger(r.Id);
        // For a NULL the parameter gets no value, only a data type. The bytes and the float below
        // are bound the same way.
        if (r.Text.isValid())
            q.ParamByName("txt").SetAsString(r.Text.toString());
        else
            q.ParamByName("txt").SetDataType(TUniDataType::dtString);
        if (r.Bytes.isValid())
            q.ParamByName("bin").SetAsBytes(r.Bytes.toByteArray());
        else
            q.ParamByName("bin").SetDataType(TUniDataType::dtBlob);
        if (r.Float.isValid())
            q.ParamByName("fl").SetAsFloat(r.Float.toDouble());
        else
            q.ParamByName("fl").SetDataType(TUniDataType::dtFloat);
        q.Execute();
    }

    TUnidacCleintDsMod& mod = FModule.Get(*FDb.Conn);
    ASSERT_TRUE(OpenModuleResult(mod, QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Quoted("Src"))));
    TDataSet& ds = *mod.DataSet();
    // The style carries the connection's quotes and dialect. The generator quotes names itself, so
    // it is given the bare name Dst; passing Quoted() would quote it twice.
    const TSqlCreateStyle style = SqlCreateStyleOf(FDb.Conn.get());
    QStringList statements;
    for (ds.First(); !ds.Eof(); ds.Next())
        statements << MakeInsertSql(ds, QStringLiteral("Dst"), false, false, false, true, true, style);
    // The statements are in id order like the rows read back, so statements[i] in the failure text
    // below belongs to row i.
    ASSERT_EQ(statements.size(), 4);
    for (const QString& sql : statements)
        ASSERT_NO_THROW(FDb.Sql(sql)) << sql.toStdString();

    const auto src = Rows(QStringLiteral("Src"));
    const auto dst = Rows(QStringLiteral("Dst"));
    // Both sizes are asserted because the code below indexes dst[0] to dst[3] directly.
    ASSERT_EQ(src.size(), 4u);
    ASSERT_EQ(dst.size(), src.size());
    for (size_t i = 0; i < src.size(); ++i)
        for (size_t c = 0; c < src[i].size(); ++c)
            EXPECT_TRUE(DataConvert::SameRaw(src[i][c], dst[i][c]))
                << "row " << i << " column " << c << ": " << src[i][c].toString().toStdString() << " / "
                << dst[i][c].toString().toStdString() << "\n"
                << statements[qsizetype(i)].toStdString();
    // The values are the ones put in, not only the same twice.
    EXPECT_EQ(dst[3][0].toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(dst[3][1].toString(), rows[0].Text.toString());
    EXPECT_EQ(dst[3][2].toByteArray(), rows[0].Bytes.toByteArray());
    // This is an exact comparison: 0.1 + 0.2 is 0.30000000000000004, so a statement that wrote 0.3
    // would fail here.
    EXPECT_EQ(dst[3][3].toDouble(), 0.1 + 0.2);
    EXPECT_EQ(dst[0][2].toByteArray(), allBytes);
    EXPECT_EQ(dst[0][1].toString(), rows[1].Text.toString());
}

// Each row is updated with its own values, so the table's contents stay the same and every later
// WHERE still faces all three rows.
TEST_P(SqlCreateRoundTripTest, GeneratedUpdatesFindExactlyTheirRow) {
    CreateTable(QStringLiteral("Src"));
    const TRoundTripEngine& e = GetParam();
    // Rows that differ only in the last digit of a float, a timestamp's fraction or trailing
    // blanks: a WHERE written from display text would match none of them or several.
    const QString ts = QString::fromLatin1(e.Timestamp);
    // Only the last digit changes, so the text keeps a precision the engine can store: .123456
    // becomes .123459, and on Firebird .1234 becomes .1239.
    const QString ts2 = ts.left(ts.size() - 1) + u'9';
    // Rows 1 and 2 differ in float and timestamp. Rows 1 and 3 share both and differ in trailing
    // blanks and in the decimal, which is NULL in row 3. An engine that ignores trailing blanks in
    // comparisons can therefore still tell them apart, provided the WHERE tests for NULL.
    FDb.Sql(QStringLiteral(
                "INSERT INTO %1 (id, txt, fl, ts, dec1) VALUES (1, 'a', 0.30000000000000004, '%2', '%3')")
                .arg(Quoted("Src"), ts, QString::fromLatin1(e.Decimal)));
    FDb.Sql(QStringLiteral("INSERT INTO %1 (id, txt, fl, ts, dec1) VALUES (2, 'a ', 0.3, '%2', '%3')")
                .arg(Quoted("Src"), ts2, QString::fromLatin1(e.Decimal)));
    FDb.Sql(QStringLiteral(
                "INSERT INTO %1 (id, txt, fl, ts, dec1) VALUES (3, 'a  ', 0.30000000000000004, '%2', NULL)")
                .arg(Quoted("Src"), ts));
    TUnidacCleintDsMod& mod = FModule.Get(*FDb.Conn);
    ASSERT_TRUE(OpenModuleResult(
        mod, QStringLiteral("SELECT id, txt, fl, ts, dec1 FROM %1 ORDER BY id").arg(Quoted("Src"))));
    TDataSet& ds = *mod.DataSet();
    const TSqlCreateStyle style = SqlCreateStyleOf(FDb.Conn.get());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // The key column is left out of the WHERE: the other values alone must find the row.
        ds.FieldByName(ds.Fields()[0]->FieldName())->SetVisible(false);
        // A hidden field is left out of the SET list as well as the WHERE, so the key is not
        // written either.
        const QString sql = MakeUpdateSql(ds, QStringLiteral("Src"), false, false, false, true, true, style);
        ds.Fields()[0]->SetVisible(true);
        TUniQuery q(&FDb.Conn->MainConnection);
        // The values are literals and there are no parameters, so the colons of a time such as
        // 13:45:06 must not be taken for markers. The check is turned off before the text is set.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        ASSERT_NO_THROW(q.Execute()) << sql.toStdString();
        // A count of 0 means that a value in the WHERE lost precision, and more than 1 that it no
        // longer separates the rows.
        EXPECT_EQ(q.RowsAffected(), 1) << sql.toStdString();
    }
}

} // namespace
