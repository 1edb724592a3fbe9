// The user paths of damaged files the program meets on its own: a schema cache that is damaged or
// holds more rows than any schema (reconnecting fetches the schema again, with nothing in the
// user's way) and a help file whose directory loops (the help command says the file is damaged
// and opens no window), through the real frame and main window.
#include "UserPathFixture.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Data/RowStore.h"
#include "Platform/Ui/HelpViewer.h"
#include "Project/Main/data-access/SchemaCache.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "tests/Platform/Ui/ChmWriter.h"
#include "tests/support/NullRowsPacket.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

using namespace user_paths;

class UserPathHostileFiles : public UserPath {
protected:
    static bool Lists(TFormMain& w, const QString& table) {
        for (const TTableInfo& t : w.ConnectionMod()->DBTableList())
            if (t.TableName == table)
                return true;
        return false;
    }
};

TEST_P(UserPathHostileFiles, ADamagedOrOversizedSchemaCacheIsFetchedAgainWithoutAMessage) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Lists(*w, QStringLiteral("社員")));
    const QString file = w->ConnectionMod()->GetSchemaFileName();
    const QByteArray rows = NullRowsPacket(w->ConnectionMod()->TableSchemaClt(), MaxSchemaCacheRows + 1);
    struct TCase {
        const char* Name;
        std::function<void()> Damage;
    };
    const TCase cases[] = {
        {"a container cut short",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("BackupStreams and nothing after");
         }},
        {"more table rows than any schema",
         [&] {
             TStreamBackup out;
             out.SetFileName(file);
             out.SetCheckOverWrite(false);
             out.SetValue(QStringLiteral("FILE_VERSION"), QStringLiteral("3.00"));
             out.SetValue(QStringLiteral("SOURCE_PATH"), SchemaCacheSourcePath(*w->ConnectionMod()));
             out.AddStream(QStringLiteral("TableSchemaClt"), rows);
             out.SaveExecue();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The disconnect writes the cache; it is damaged before the next connect reads it.
        w->ActionList1->UpdateActions();
        ASSERT_TRUE(w->ActDisConnect->Execute());
        Settle();
        ASSERT_TRUE(QFileInfo(file).isFile());
        c.Damage();
        ScriptedDialogs().Clear();
        w->ActionList1->UpdateActions();
        ASSERT_TRUE(w->ActReconnect->Execute());
        Settle();
        ASSERT_TRUE(w->Connected());
        EXPECT_TRUE(ScriptedDialogs().Shown().empty());
        EXPECT_TRUE(Lists(*w, QStringLiteral("社員")));
        EXPECT_TRUE(Lists(*w, QStringLiteral("部署")));
        EXPECT_EQ(w->ConnectionMod()->TableSchemaClt().RecordCount(),
                  int(w->ConnectionMod()->DBTableList().size()));
    }
}

TEST_P(UserPathHostileFiles, HelpOnAFileWhoseDirectoryLoopsSaysItIsDamaged) {
    // The listing chunk's next pointer names itself: the help reader would list it for ever.
    const QByteArray looping = Patched(ChmImage(SampleHelpObjects()), 0x78 + 0x54 + 0x10, 0, 4);
    ASSERT_TRUE(WriteFileBytes(HelpFilePath(), looping));
    ScriptedDialogs().ExpectMessage(mrOk);
    FFrame->ActShowHelp->Execute();
    Settle();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown().front().DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(
        ScriptedDialogs().Shown().front().Text.contains(QStringLiteral("ヘルプファイルが壊れています")))
        << ScriptedDialogs().Shown().front().Text.toStdString();
    EXPECT_TRUE(FFrame->HelpViewer().Windows().isEmpty());
    QFile::remove(HelpFilePath());
}

INSTANTIATE_TEST_SUITE_P(All, UserPathHostileFiles, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
