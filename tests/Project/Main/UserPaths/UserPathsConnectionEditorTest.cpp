// Saved connections made by a person from the program: the connect dialog's "新規" opens the
// saved-connection editor, the person chooses the provider and types the server's coordinates,
// "テスト" connects for real, "保存" writes the settings file, and the connect dialog then opens a
// main window on the new connection, which runs a query. Also "修正" renaming a connection and
// the main window's "接続設定" changing the record limit of the open connection, and deleting the
// connection an open window uses being refused. Each server case skips when its server is missing.
#include "Platform/Secret/Secret.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/PropertyInspector.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/ui/ConnectSetteiUnit.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"
#include "Project/Main/data-access/ui/UniConnectSetteiUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TEditorCase {
    const char* Name;
    const char* Provider; // as the provider chooser lists it
    const char* Server;   // test-server prefix: PG, MY, FB; "" for SQLite, "ODBC" for a data source
    bool Async;
    const char* Query; // one row whose first value is 1
};

void PrintTo(const TEditorCase& c, std::ostream* os) {
    *os << c.Name;
}

const TEditorCase EditorCases[] = {
    {"SQLite_async", "SQLite", "", true, "SELECT 1"},
    {"SQLite_sync", "SQLite", "", false, "SELECT 1"},
    {"PostgreSQL_async", "PostgreSQL", "PG", true, "SELECT 1"},
    {"PostgreSQL_sync", "PostgreSQL", "PG", false, "SELECT 1"},
    {"MariaDB_async", "MySQL", "MY", true, "SELECT 1"},
    {"Firebird_async", "InterBase", "FB", true, "SELECT 1 FROM RDB$DATABASE"},
    {"ODBC_PostgreSQL_async", "ODBC", "ODBC", true, "SELECT 1"},
    {"ODBC_PostgreSQL_sync", "ODBC", "ODBC", false, "SELECT 1"},
};

void Settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool WaitIdle(TFormDataSet* page) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        Settle();
        if (!page || !page->DsMod() || !page->DsMod()->AsyncExecuting())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return false;
}

// Acts on the first shown top-level widget of type T once its modal loop runs.
template <class T> void OnceShown(std::function<void(T&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<T*>(w); dlg && dlg->isVisible()) {
                act(*dlg);
                return;
            }
        ADD_FAILURE() << "the dialog is not shown";
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

QStringList Shown() {
    QStringList l;
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        l << d.Text;
    return l;
}

class ConnectionEditorPath : public ::testing::TestWithParam<TEditorCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        ScriptedDialogs().Clear();
        const TEditorCase& c = GetParam();
        const QString server = QString::fromLatin1(c.Server);
        if (server == QLatin1String("ODBC")) {
            FDsn = qEnvironmentVariable("ORVANTA_TEST_ODBC_PG_DSN");
            if (FDsn.isEmpty() || qEnvironmentVariableIsEmpty("ODBCSYSINI"))
                UNI_SKIP_FOR_MISSING_SERVER(QStringLiteral(
                    "ODBC data source for PostgreSQL not available: ORVANTA_TEST_ODBC_PG_DSN is not set"));
        } else if (!server.isEmpty() &&
                   qEnvironmentVariableIsEmpty(("ORVANTA_TEST_" + server + "_HOST").toLatin1())) {
            UNI_SKIP_FOR_MISSING_SERVER(
                QStringLiteral("%1 test server not configured (run the tests through ./test)").arg(server));
        }
        // A table where the new connection will look, so its schema fetch finds something.
        if (server == QLatin1String("ODBC")) {
            // The data source has a database of its own on the PostgreSQL server: the schema is
            // made there, through the data source itself.
            FSchema = TestSchemaName();
            auto conn = std::make_unique<TUniConnection>();
            conn->SetProviderName("ODBC");
            conn->SetServer(QStringLiteral("DSN=") + FDsn);
            conn->SetUsername(TestServerValue("PG", "USER"));
            conn->SetPassword(TestServerValue("PG", "PASSWORD"));
            conn->Connect();
            const QString schema = UniQuoteIdentifier(FSchema);
            Exec(*conn, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
            Exec(*conn, QStringLiteral("CREATE SCHEMA %1").arg(schema));
            Exec(*conn, QStringLiteral("CREATE TABLE %1.t (n INTEGER)").arg(schema));
        } else if (server == QLatin1String("PG")) {
            FSchema = PgFreshSchema();
            std::unique_ptr<TUniConnection> conn = MakePgConnection(FSchema);
            conn->Connect();
            Exec(*conn, QStringLiteral("CREATE TABLE t (n INTEGER)"));
        } else if (server == QLatin1String("MY")) {
            FDatabase = MyFreshDatabase();
            std::unique_ptr<TUniConnection> conn = MakeMyConnection(FDatabase);
            conn->Connect();
            Exec(*conn, QStringLiteral("CREATE TABLE t (n INTEGER)"));
        } else if (server == QLatin1String("FB")) {
            FFbDatabase = std::make_unique<TFbTestDatabase>();
            FDatabase = FFbDatabase->Path;
            std::unique_ptr<TUniConnection> conn = MakeFbConnection(FDatabase);
            conn->Connect();
            Exec(*conn, QStringLiteral("CREATE TABLE t (n INTEGER)"));
        }
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FFrame = std::make_unique<TFormMdiMain>();
        FFrame->SetMainFormFactory(MakeFormMain);
        FFrame->OnCloseFrame = [] {};
        Settle();
        FStarted = true;
    }
    void TearDown() override {
        if (!FStarted)
            return;
        ScriptedDialogs().Clear();
        FFrame.reset();
        Settle();
        SettingInfo = FOldSetting;
        FSetting.reset();
        ScriptedDialogs().Clear();
        FFbDatabase.reset();
    }
    QString Env(const char* what) const {
        return qEnvironmentVariable(
            ("ORVANTA_TEST_" + QString::fromLatin1(GetParam().Server) + u'_' + what).toLatin1());
    }
    // What a person types on the UniDAC page for the case's server.
    void FillUniDacPage(TFormUniConnectSettei& u, const QString& password) {
        const TEditorCase& c = GetParam();
        u.CmbProvider->setCurrentText(QString::fromUtf8(c.Provider));
        u.CmbProviderChange();
        const QString server = QString::fromLatin1(c.Server);
        if (server.isEmpty()) {
            // "ファイル指定" on an existing database file.
            const QString file = FData.filePath(QStringLiteral("made.db"));
            {
                std::unique_ptr<TUniConnection> conn = MakeSqliteConnection(file);
                conn->Connect();
                Exec(*conn, QStringLiteral("CREATE TABLE IF NOT EXISTS t (n INTEGER)"));
            }
            u.OnChooseFile = [file](QWidget*, const QString&) { return file; };
            u.ActFileDialog->Execute();
            EXPECT_EQ(u.edDatabase->currentText(), file);
        } else if (server == QLatin1String("ODBC")) {
            u.edServer->setCurrentText(FDsn);
            u.edUserName->setText(TestServerValue("PG", "USER"));
            u.edPassword->setText(TestServerValue("PG", "PASSWORD"));
        } else {
            u.edServer->setCurrentText(Env("HOST"));
            u.edPort->setText(Env("PORT"));
            u.edDatabase->setCurrentText(FDatabase.isEmpty() ? Env("DB") : FDatabase);
            u.edUserName->setText(Env("USER"));
            u.edPassword->setText(password);
        }
        // The schema the test's table is in, as the search path and as the schema fetch's filter.
        if (!FSchema.isEmpty()) {
            u.EditSchema->setText(FSchema);
            if (u.EdShema->isEnabled()) {
                u.EdShema->clear();
                QTest::keyClicks(u.EdShema, FSchema);
            }
        }
        u.ChbAsyncExec->setChecked(c.Async);
    }
    TFormMain* ConnectedWindow() {
        for (IMainForm* f : FFrame->MainForms())
            if (auto* m = dynamic_cast<TFormMain*>(f); m && m->ConnectionMod() && m->Connected())
                return m;
        return nullptr;
    }

    QTemporaryDir FData;
    QString FDsn, FSchema, FDatabase;
    std::unique_ptr<TFbTestDatabase> FFbDatabase;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TFormMdiMain> FFrame;
    bool FStarted = false;
};

TEST_P(ConnectionEditorPath, ANewConnectionIsTestedSavedAndOpensAWindowThatRunsAQuery) {
    const TEditorCase& c = GetParam();
    const QString name = QStringLiteral("../私:%1/接続").arg(QString::fromLatin1(c.Name));
    const QString password =
        QString::fromLatin1(c.Server) == QLatin1String("ODBC") || !*c.Server ? QString() : Env("PASSWORD");
    bool edited = false;
    FFrame->ShowConnectDialog = [&](TFormConnect& dialog) {
        dialog.SetPanelMode(TPanelMode::smDB);
        // "新規": the name first, then the editor.
        ScriptedDialogs().ExpectInput({name});
        OnceShown<TFormConnectSettei>([&](TFormConnectSettei& f) {
            EXPECT_EQ(f.LbConnectionName->text(), name);
            EXPECT_TRUE(f.CmbBoxConnectStr->isHidden() || !f.CmbBoxConnectStr->isVisible());
            FillUniDacPage(*f.FrUniConnectSettei, password);
            // A wrong password is the server's refusal, shown as its message.
            if (!password.isEmpty()) {
                f.FrUniConnectSettei->edPassword->setText(QStringLiteral("違う") + password);
                ScriptedDialogs().ExpectMessage(mrOk);
                f.ActTest->Execute();
                EXPECT_NE(Shown().last(), QStringLiteral("成功しました。"));
                f.FrUniConnectSettei->edPassword->setText(password);
            }
            ScriptedDialogs().ExpectMessage(mrOk);
            f.ActTest->Execute();
            EXPECT_EQ(Shown().last(), QStringLiteral("成功しました。"));
            SaveScreenshot(&f, QStringLiteral("connection-editor-%1").arg(QString::fromLatin1(c.Name)));
            f.ActSave->Execute();
            edited = !f.isVisible();
            if (!edited) // never leave the modal loop waiting
                f.done(QDialog::Rejected);
        });
        dialog.BtnNew->click();
        EXPECT_TRUE(edited) << "the editor saved and closed";
        EXPECT_EQ(dialog.ConnectName(), name) << "the connect dialog lists and selects the new connection";
        return int(mrOk);
    };
    FFrame->NewConnectionExecute(nullptr, TPanelMode::smDB);
    Settle();
    TFormMain* w = ConnectedWindow();
    ASSERT_TRUE(w) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(w->ConnectionMod()->ConnectionInfo()->ConnectionName(), name);
    // The schema fetch found the test's table, in the schema the filter names.
    TMemTable& tables = w->ConnectionMod()->TableSchemaClt();
    bool found = false;
    for (tables.First(); !tables.Eof(); tables.Next())
        found = found || (tables.FieldByName(QStringLiteral("TABLE_NAME"))
                                  ->AsString()
                                  .compare(QStringLiteral("t"), Qt::CaseInsensitive) == 0 &&
                          (FSchema.isEmpty() ||
                           tables.FieldByName(QStringLiteral("TABLE_SCHEMA"))->AsString() == FSchema));
    EXPECT_TRUE(found) << "the table list lacks t";

    // The file holds the connection, its password only protected.
    QFile file(SettingInfo->SettingPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(name.toUtf8()));
    if (!password.isEmpty()) {
        EXPECT_FALSE(bytes.contains(("Password=" + password).toUtf8()));
    }

    w->ActNewSQLPageExecute();
    Settle();
    TFormDataSet* page = w->ActivePage();
    ASSERT_TRUE(page);
    page->FrSql->Editor1->SetText(QString::fromLatin1(c.Query));
    page->FrSql->ActSelectExecute->Update();
    ASSERT_TRUE(page->FrSql->ActSelectExecute->Execute());
    ASSERT_TRUE(WaitIdle(page));
    ASSERT_TRUE(page->DsMod() && page->DsMod()->DataSet());
    EXPECT_EQ(w->ConnectionMod()->AsyncMode(), c.Async) << "the editor's 非同期で実行";
    TDataSet* ds = page->DsMod()->DataSet();
    ASSERT_TRUE(ds->Active());
    ds->First();
    EXPECT_EQ(ds->Fields().Field(0)->AsInteger(), 1);

    // Deleting the connection the window uses is refused.
    bool refused = false;
    OnceShown<TFormConnectSettei>([&](TFormConnectSettei& f) {
        ScriptedDialogs().ExpectMessage(mrOk);
        f.ActDelete->Execute();
        refused = Shown().last() == QStringLiteral("現在使用されている接続です。\r\n削除できません。");
        f.ActCancel->Execute();
    });
    // "修正" of the connect dialog on the name.
    TFormConnect& dialog = *FFrame->FormConnect();
    dialog.SetPanelMode(TPanelMode::smDB);
    dialog.ListConnectNames(QString(), name);
    dialog.BtnEdit->click();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(SettingInfo->GetConnectionXMLNode(name, false).IsNull());
}

// The record limit is the program's own: one engine shows it, in both modes.
class WindowConnectionSettingsPath : public ConnectionEditorPath {};

TEST_P(WindowConnectionSettingsPath, ChangeTheWindowsNextRun) {
    // A saved SQLite connection with a table of 30 rows.
    const QString file = FData.filePath(QStringLiteral("limit.db"));
    {
        std::unique_ptr<TUniConnection> conn = MakeSqliteConnection(file);
        conn->Connect();
        Exec(*conn, QStringLiteral("CREATE TABLE t (n INTEGER)"));
        Exec(*conn,
             QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30) "
                            "INSERT INTO t SELECT x FROM c"));
    }
    const QString name = QStringLiteral("件数");
    TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
    node.SetConnectionName(name);
    node.SetConnectionType(QStringLiteral("UniDAC"));
    TUnidacConnectionMod::SetAsyncExec(node, GetParam().Async);
    TUnidacConnectionMod::SetConnectionNode(node,
                                            QStringLiteral("ProviderName=SQLite\nDatabase=%1\n").arg(file));
    SettingInfo->GetConnectListFromXML();
    SettingInfo->SaveDocument();
    FFrame->ShowConnectDialog = [&](TFormConnect& dialog) {
        dialog.SetPanelMode(TPanelMode::smDB);
        dialog.ListConnectNames(QString(), name);
        return int(mrOk);
    };
    FFrame->NewConnectionExecute(nullptr, TPanelMode::smDB);
    Settle();
    TFormMain* w = ConnectedWindow();
    ASSERT_TRUE(w);
    w->ActNewSQLPageExecute();
    Settle();
    TFormDataSet* page = w->ActivePage();
    ASSERT_TRUE(page);
    auto run = [&] {
        page->FrSql->Editor1->SetText(QStringLiteral("SELECT n FROM t"));
        page->FrSql->ActSelectExecute->Update();
        page->FrSql->ActSelectExecute->Execute();
        WaitIdle(page);
        return page->DsMod()->DataSet()->RecordCount();
    };
    EXPECT_EQ(run(), 30);
    // "接続設定" on the window: the limiter on, at 10 rows.
    OnceShown<TFormConnectSettei>([&](TFormConnectSettei& f) {
        EXPECT_TRUE(f.CmbBoxConnectStr->isHidden() || !f.CmbBoxConnectStr->isVisible())
            << "the window's own connection is edited, without the chooser";
        TPropertyInspector& in = *f.FrUniConnectSettei->FrConnectOption->Inspector();
        EXPECT_TRUE(in.EditItem(in.FindItem(QStringLiteral("取得レコード制限")), QStringLiteral("True")));
        EXPECT_TRUE(in.EditItem(in.FindItem(QStringLiteral("取得レコード制限数")), QStringLiteral("10")));
        f.ActSave->Execute();
    });
    w->ActionList1->UpdateActions();
    ASSERT_TRUE(w->ActEditConnect->Enabled());
    w->ActEditConnect->Execute();
    Settle();
    EXPECT_EQ(SettingInfo->GetConnectionXMLNode(name, false).MaxRecordCount(), 10);
    // The next run reads the saved limit: the result is cut at 10 and the limit prompt comes.
    ScriptedDialogs().ExpectInput({QStringLiteral("10")}, false);
    EXPECT_LE(run(), 10);
    EXPECT_EQ(page->DsMod()->MaxRecordCount(), 10);
}

std::string EditorCaseName(const ::testing::TestParamInfo<TEditorCase>& info) {
    return std::string(info.param.Name);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionEditorPath, ::testing::ValuesIn(EditorCases), EditorCaseName);
INSTANTIATE_TEST_SUITE_P(SQLite, WindowConnectionSettingsPath,
                         ::testing::Values(EditorCases[0], EditorCases[1]), EditorCaseName);

} // namespace
