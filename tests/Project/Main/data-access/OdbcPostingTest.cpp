// Edits posted through the result-set module over a saved ODBC connection, opened synchronously
// and asynchronously: over MariaDB in the server's default SQL mode an edit goes through to the
// table it was read from, another database's table included; over SQLite a UNION of two tables
// offers nothing to edit and writes nothing. Every outcome is checked with the native driver on
// a session of its own.
#include "Platform/Uni/UniConnection.h"
#include "Project/Main/data-access/UnidacCleintDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/OdbcDriversPinned.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

QStringList Rows(TUniConnection& c, const QString& sql) {
    const TRowsSink r = Fetch(c, sql);
    QStringList out;
    for (const auto& row : r.Rows) {
        QStringList cells;
        for (const TUniValue& v : row)
            cells << (v.IsNull() ? QStringLiteral("NULL") : v.ToText());
        out << cells.join(u'|');
    }
    return out;
}

bool OdbcConfigured(const char* key, QString& why) {
    if (!qgetenv((QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN")).isEmpty() &&
        !qgetenv("ODBCSYSINI").isEmpty())
        return true;
    why =
        QStringLiteral("ODBC data source %1 not available: run the tests through ./test, which registers it "
                       "with scripts/test-servers")
            .arg(QString::fromLatin1(key));
    return false;
}

QString Dsn(const char* key) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN"));
}

class OdbcPostingTest : public ::testing::TestWithParam<bool>, protected TTestProgramFolders {
protected:
    void TearDown() override {
        FreeModule();
        FDb.Stop();
    }
    // The saved connection: ODBC through the data source, selects asynchronous when the case says.
    void Connect(const QString& server) {
        // The schema fetch of a connect may ask whether to read every table's columns without a
        // filter (no, here) before it warns that it found nothing.
        for (int i = 0; i < 3; ++i)
            ScriptedDialogs().ExpectMessage(mrCancel);
        FDb.Connect(NewSetting(), QStringLiteral("ODBC接続"),
                    UnidacTestLines({"ProviderName=ODBC", "Server=" + server}), QString(),
                    [&](TXMLConnectionType& node) {
                        node.SetRecordCountLimiter(false);
                        TUnidacConnectionMod::SetAsyncExec(node, GetParam());
                    });
    }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FDb.Conn); }
    void FreeModule() { FModule.Free(); }
    // Opens sql as a result page does, waiting for an asynchronous open to end.
    TDataSet& Open(const QString& sql) {
        Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
        OpenModuleResult(Mod(), sql);
        EXPECT_EQ(Mod().AsyncDataOpening(), false);
        return *Mod().DataSet();
    }

    TSqlLogAutoSaveOff FLogOff;
    TUnidacTestConnection FDb;
    TModuleHolder<TUnidacCleintDsMod> FModule;
};

INSTANTIATE_TEST_SUITE_P(Modes, OdbcPostingTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Async" : "Sync"); });

// MariaDB in its default mode: the edit reaches the table of the database it was read from, and
// the same-named table of the connection's own database keeps its row.
TEST_P(OdbcPostingTest, MariaDbEditsReachTheirOwnDatabasesTable) {
    QString why;
    if (!OdbcConfigured("MY", why) || !TestServerConfigured("MY", "MariaDB", &why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    auto native = std::make_unique<TUniConnection>();
    native->SetProviderName("MySQL");
    native->SetServer(TestServerValue("MY", "HOST"));
    native->SetPort(TestServerValue("MY", "PORT").toInt());
    native->SetUsername(TestServerValue("MY", "USER"));
    native->SetPassword(TestServerValue("MY", "PASSWORD"));
    native->Connect();
    const QString own = TestSchemaName(), other = own + QStringLiteral("_other");
    struct TDrop {
        TUniConnection& C;
        QStringList Dbs;
        ~TDrop() {
            for (const QString& db : Dbs)
                Exec(C, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        }
    } drop{*native, {own, other}};
    for (const QString& db : {own, other}) {
        Exec(*native, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        Exec(*native, QStringLiteral("CREATE DATABASE `%1`").arg(db));
        Exec(*native,
             QStringLiteral("CREATE TABLE `%1`.s17 (id int NOT NULL PRIMARY KEY, v varchar(10))").arg(db));
        Exec(*native, QStringLiteral("INSERT INTO `%1`.s17 VALUES (1, 'a'), (2, 'b')").arg(db));
    }
    Connect(QStringLiteral("DSN=%1;DATABASE=%2;UID=%3;PWD={%4}")
                .arg(Dsn("MY"), own, TestServerValue("MY", "USER"), TestServerValue("MY", "PASSWORD")));
    const struct {
        QString Sql, Db, Value;
    } cases[] = {{QStringLiteral("SELECT id, v FROM s17"), own, QStringLiteral("own")},
                 {QStringLiteral("SELECT id, v FROM `%1`.s17").arg(other), other, QStringLiteral("other")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        FreeModule();
        TDataSet& ds = Open(c.Sql);
        ASSERT_TRUE(ds.Active());
        ASSERT_TRUE(ds.Locate("id", 2));
        ASSERT_FALSE(ds.FieldByName("v")->ReadOnly());
        ds.Edit();
        ds.FieldByName("v")->SetAsString(c.Value);
        ds.Post();
        EXPECT_TRUE(Mod().ApplyUpdates());
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_EQ(Rows(*native, QStringLiteral("SELECT v FROM `%1`.s17 ORDER BY id").arg(c.Db)),
                  (QStringList{"a", c.Value}));
    }
    // Each database got only its own edit.
    EXPECT_EQ(Rows(*native, QStringLiteral("SELECT v FROM `%1`.s17 ORDER BY id").arg(own)),
              (QStringList{"a", "own"}));
    EXPECT_EQ(Rows(*native, QStringLiteral("SELECT v FROM `%1`.s17 ORDER BY id").arg(other)),
              (QStringList{"a", "other"}));
}

// SQLite: the rows of a UNION ALL come from two tables with the same keys; an edit of the second
// table's row is refused with the reason shown, and nothing reaches either table.
TEST_P(OdbcPostingTest, SqliteUnionEditIsRefused) {
    QString why;
    if (!OdbcConfigured("SQLITE", why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    QTemporaryDir dir;
    const QString file = dir.filePath("union.db");
    auto native = MakeSqliteConnection(file);
    native->Connect();
    Exec(*native, "CREATE TABLE a (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
    Exec(*native, "CREATE TABLE b (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
    Exec(*native, "INSERT INTO a VALUES (1, 'a1')");
    Exec(*native, "INSERT INTO b VALUES (1, 'b1')");
    Connect(QStringLiteral("DSN=%1;Database={%2}").arg(Dsn("SQLITE"), file));
    TDataSet& ds = Open("SELECT id, v FROM a UNION ALL SELECT id, v FROM b");
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.Last();
    ds.Edit();
    ds.FieldByName("v")->SetAsString("edited");
    ds.Post();
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(Mod().ApplyUpdates());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ds.ChangeCount(), 1);
    ScriptedDialogs().Clear();
    EXPECT_EQ(Rows(*native, "SELECT v FROM a UNION ALL SELECT v FROM b"), (QStringList{"a1", "b1"}));
    // A select of one table still posts.
    FreeModule();
    TDataSet& one = Open("SELECT id, v FROM b");
    ASSERT_FALSE(one.FieldByName("v")->ReadOnly());
    one.Edit();
    one.FieldByName("v")->SetAsString("B1");
    one.Post();
    EXPECT_TRUE(Mod().ApplyUpdates());
    EXPECT_EQ(Rows(*native, "SELECT v FROM a UNION ALL SELECT v FROM b"), (QStringList{"a1", "B1"}));
}

} // namespace
