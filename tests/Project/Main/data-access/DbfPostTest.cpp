// Edits posted through the result-set module to a folder of DBF files, the result opened
// synchronously (on the page's session) or asynchronously (on a second session that reads the
// files): a C field keeps no trailing blanks, so after 'ab ' was saved both sessions show and
// find 'ab', and a row the file cannot tell from another is never posted as if it could. The
// files are checked with the file reader itself.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DbfPostTest : public ::testing::TestWithParam<bool>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        ASSERT_TRUE(FDir.isValid());
        // The table is made on a session of the test's own, before the module's connects.
        TUniConnection own;
        own.SetProviderName(QStringLiteral("DBF"));
        own.SetDatabase(FDir.path());
        own.Connect();
        Exec(own, "CREATE TABLE t (c CHAR(10), v CHAR(5))");
        Exec(own, "INSERT INTO t VALUES ('ab', 'x'), ('cd', 'x')");
        own.Disconnect();
        FDb.Connect(NewSetting(), QStringLiteral("DBF接続"),
                    UnidacTestLines({"ProviderName=DBF", "Database=" + FDir.path()}), QString(),
                    [](TXMLConnectionType& node) { TUnidacConnectionMod::SetWhereAll(node, true); });
        TUnidacConnectionMod::SetAsyncExec(FDb.Node, GetParam());
    }
    void TearDown() override {
        FModule.Free();
        FDb.Stop();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
        ScriptedDialogs().Clear();
    }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FDb.Conn); }
    // Opens (or, with refresh, opens again) the module's select, waiting for a worker's run.
    TDataSet& Open(bool refresh) {
        QEventLoop loop;
        bool finished = false;
        if (refresh) {
            Mod().DataSetRefresh();
        } else {
            Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
            Mod().SetSQL(QStringLiteral("SELECT c, v FROM t"));
            Mod().DataSetOpen([&] {
                finished = true;
                loop.quit();
            });
            if (GetParam() && !finished)
                loop.exec();
        }
        while (Mod().AsyncExecuting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return *Mod().DataSet();
    }
    // The rows of t.dbf as the file reader gives them: "c|v" each.
    QStringList FileRows() {
        QStringList rows;
        const QByteArray bytes =
            ReadRegularFile(QDir(FDir.path()).filePath(QStringLiteral("t.dbf")), 1 << 20);
        ReadDbf(bytes, QByteArray(), TDbfReadOptions(),
                [&](std::vector<TUniValue>& row) { rows << row[0].ToText() + u'|' + row[1].ToText(); });
        return rows;
    }

    QTemporaryDir FDir;
    TUnidacTestConnection FDb;
    TModuleHolder<TUnidacCleintDsMod> FModule;
    bool FOldAutoSave = false;
};

INSTANTIATE_TEST_SUITE_P(Modes, DbfPostTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Async" : "Sync"); });

TEST_P(DbfPostTest, TrailingBlanksOfACFieldAreNeitherShownNorPostedAsIfTheFileKeptThem) {
    TDataSet* ds = &Open(false);
    ASSERT_TRUE(ds->Active());
    ASSERT_EQ(ds->RecordCount(), 2);
    ds->Last();
    ASSERT_EQ(ds->FieldByName("c")->AsString(), "cd");
    ds->Edit();
    ds->FieldByName("c")->SetAsString(QStringLiteral("ab "));
    ds->Post();
    ScriptedDialogs().Clear();
    ASSERT_TRUE(Mod().ApplyUpdates());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    // The file pads C fields with blanks: it holds 'ab' twice.
    EXPECT_EQ(FileRows(), (QStringList{"ab|x", "ab|x"}));

    // Opened again, on either session, both rows are what the file holds.
    ds = &Open(true);
    ASSERT_TRUE(ds->Active());
    ASSERT_EQ(ds->RecordCount(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName("c")->AsString(), "ab");
    ds->Next();
    EXPECT_EQ(ds->FieldByName("c")->AsString(), "ab");

    // An edit of the second row cannot be told from one of the first: it is refused, and neither
    // row of the file changes.
    ds->Edit();
    ds->FieldByName("v")->SetAsString(QStringLiteral("z"));
    ds->Post();
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(Mod().ApplyUpdates());
    EXPECT_EQ(FileRows(), (QStringList{"ab|x", "ab|x"}));
    EXPECT_EQ(ds->ChangeCount(), 1);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("2 行")))
        << ScriptedDialogs().Shown()[0].Text.toStdString();
}

} // namespace
