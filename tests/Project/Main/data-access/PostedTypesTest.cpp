// The result-set module posts an edit with the column types of the result it shows, whichever
// way that result came (synchronous or asynchronous open, native fetch, loaded result file) and
// whatever result the module showed before. A PostgreSQL double precision key 0.1 bound with the
// type of an earlier real column would find the row whose key is the real 0.1 instead. Checked on
// a session of the test's own.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacThread.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include "tests/support/QtPrint.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

enum class TWay { Sync, Async, Native, LoadedFile };

const char* WayName(TWay w) {
    switch (w) {
    case TWay::Sync:
        return "sync";
    case TWay::Async:
        return "async";
    case TWay::Native:
        return "native";
    case TWay::LoadedFile:
        return "loaded file";
    }
    return "?";
}

class PostedTypesTest : public ::testing::TestWithParam<TUnidacTestCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        if (!FDb.Start(
                GetParam(), NewSetting(), QStringLiteral("型の接続"),
                [](TXMLConnectionType& node) { node.SetRecordCountLimiter(false); }, why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FConn = FDb.Conn.get();
        FNode = FDb.Node;
    }
    void TearDown() override {
        FreeModule();
        FDb.Stop();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
        ScriptedDialogs().Clear();
    }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FConn); }
    void FreeModule() { FModule.Free(); }
    // Opens sql in the module the way given (a loaded file was saved before from that SELECT).
    void Open(TWay way, const QString& sql, const QString& file) {
        if (way == TWay::LoadedFile) {
            Mod().LoadFromFile(file);
            return;
        }
        TUnidacConnectionMod::SetAsyncExec(FNode, way == TWay::Async);
        Mod().SetCurrentMaxRecordCount(way == TWay::Native ? TCurrentMaxRecordCount::cmrNative
                                                           : TCurrentMaxRecordCount::cmrAll);
        OpenModuleResult(Mod(), sql);
    }

    // The first column of the first row on a session of the test's own ("<none>", "<null>").
    QString Own(const QString& sql) {
        std::unique_ptr<TUniConnection> c = CloneAsyncConnection(FConn->MainConnection);
        c->Connect();
        const TRowsSink r = Fetch(*c, sql);
        if (r.Rows.empty() || r.Rows[0].empty())
            return QStringLiteral("<none>");
        return r.Rows[0][0].IsNull() ? QStringLiteral("<null>") : r.Rows[0][0].ToText();
    }
    void OwnSql(const QString& sql) {
        std::unique_ptr<TUniConnection> c = CloneAsyncConnection(FConn->MainConnection);
        c->Connect();
        Exec(*c, sql);
    }

    TUnidacTestConnection FDb;
    TXMLConnectionType FNode;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    TModuleHolder<TUnidacCleintDsMod> FModule;
    bool FOldAutoSave = false;
};

INSTANTIATE_TEST_SUITE_P(Providers, PostedTypesTest, ::testing::ValuesIn(UnidacTestCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(PostedTypesTest, AnEditIsPostedWithTheTypesOfTheResultShown) {
    // Two results of the same shape: keys of double precision, one of them the double nearest to
    // the real 0.1, and keys of real.
    struct TTable {
        const char* Name;
        const char* Create;
        const char* Insert;
        const char* Target; // the key of the row the edit is made on (v = 'a')
        const char* Other;  // the key of the row that must stay as it is (v = 'b')
    };
    const TTable dbl{"types_dbl",
                     "CREATE TABLE types_dbl (k DOUBLE PRECISION NOT NULL PRIMARY KEY, v VARCHAR(10))",
                     "INSERT INTO types_dbl VALUES (0.1, 'a'), (0.10000000149011612, 'b')",
                     "CAST(0.1 AS DOUBLE PRECISION)", "CAST(0.10000000149011612 AS DOUBLE PRECISION)"};
    // (On PostgreSQL the second key is made the exact double of the real 0.1 below.)
    const TTable real{"types_real", "CREATE TABLE types_real (k REAL NOT NULL PRIMARY KEY, v VARCHAR(10))",
                      "INSERT INTO types_real VALUES (0.1, 'a'), (0.2, 'b')", "CAST(0.1 AS REAL)",
                      "CAST(0.2 AS REAL)"};
    for (const TTable* t : {&dbl, &real}) {
        OwnSql(QString::fromLatin1(t->Create));
        OwnSql(QString::fromLatin1(t->Insert));
    }
    const bool postgres = std::string(GetParam().Name) == "PostgreSQL";
    if (postgres) // the second key is exactly the double of the real 0.1
        OwnSql("UPDATE types_dbl SET k = CAST(CAST(0.1 AS REAL) AS DOUBLE PRECISION) WHERE v = 'b'");
    const auto other = [&](const TTable& t) {
        return QString::fromLatin1(postgres && &t == &dbl ? "CAST(CAST(0.1 AS REAL) AS DOUBLE PRECISION)"
                                                          : t.Other);
    };
    auto select = [](const TTable& t) { return QStringLiteral("SELECT k, v FROM %1").arg(t.Name); };
    // Each table's result saved as a file, for the loaded-file opens.
    QTemporaryDir dir;
    for (const TTable* t : {&dbl, &real}) {
        Open(TWay::Sync, select(*t), QString());
        ASSERT_TRUE(Mod().DataSet() && Mod().DataSet()->Active());
        Mod().SaveToFile(dir.filePath(QString::fromLatin1(t->Name) + ".cds"));
        FreeModule();
    }
    const TWay earlierWays[] = {TWay::Sync, TWay::Async, TWay::Native};
    const TWay shownWays[] = {TWay::Sync, TWay::Async, TWay::Native, TWay::LoadedFile};
    int round = 0;
    for (const TTable* shown : {&dbl, &real}) {
        const TTable& earlier = shown == &dbl ? real : dbl;
        for (TWay first : earlierWays)
            for (TWay then : shownWays) {
                const QString value = QStringLiteral("e%1").arg(++round);
                SCOPED_TRACE(QStringLiteral("%1 shown %2 after %3 %4")
                                 .arg(shown->Name, WayName(then), earlier.Name, WayName(first))
                                 .toStdString());
                OwnSql(QStringLiteral("UPDATE %1 SET v = 'a' WHERE k = %2").arg(shown->Name, shown->Target));
                OwnSql(QStringLiteral("UPDATE %1 SET v = 'b' WHERE k = %2").arg(shown->Name, other(*shown)));
                FreeModule();
                Open(first, select(earlier), QString());
                ASSERT_TRUE(Mod().DataSet() && Mod().DataSet()->Active());
                Open(then, select(*shown), dir.filePath(QString::fromLatin1(shown->Name) + ".cds"));
                TDataSet* ds = Mod().DataSet();
                ASSERT_TRUE(ds && ds->Active());
                ASSERT_EQ(ds->RecordCount(), 2);
                ds->First();
                while (!ds->Eof() && ds->FieldByName("v")->AsString() != "a")
                    ds->Next();
                ASSERT_FALSE(ds->Eof());
                ds->Edit();
                ds->FieldByName("v")->SetAsString(value);
                ds->Post();
                ScriptedDialogs().Clear();
                const bool untypedReal = then == TWay::LoadedFile && shown == &real;
                if (untypedReal)
                    ScriptedDialogs().ExpectMessage(mrOk);
                const bool applied = Mod().ApplyUpdates();
                if (!untypedReal) {
                    EXPECT_TRUE(applied);
                    for (const TShownDialog& d : ScriptedDialogs().Shown())
                        ADD_FAILURE() << d.Text;
                }
                ScriptedDialogs().Clear();
                // A loaded file knows no server types: a real key compared as a double finds no
                // row, and the apply refuses, keeping the change. Never is another row written.
                EXPECT_EQ(
                    Own(QStringLiteral("SELECT v FROM %1 WHERE k = %2").arg(shown->Name, shown->Target)),
                    ds->ChangeCount() == 0 ? value : QStringLiteral("a"));
                EXPECT_TRUE(applied || untypedReal);
                EXPECT_EQ(
                    Own(QStringLiteral("SELECT v FROM %1 WHERE k = %2").arg(shown->Name, other(*shown))),
                    "b");
            }
    }
}

} // namespace
