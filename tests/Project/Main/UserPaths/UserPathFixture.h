#pragma once
// The user-path suite's fixture: the real application frame and main window, connected through
// the frame's connect dialog to a saved UniDAC connection, over SQLite in a temporary folder or a
// fresh schema on the PostgreSQL test server, in the asynchronous mode (the default) or the
// synchronous one. Every test of the suite drives what a user drives (commands, the editor, the
// grid's model, the dialogs' scripted answers) and checks the database on a connection of its
// own. Without the PostgreSQL server its cases skip, saying so.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Uni/UniConnection.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace user_paths {

inline const QString ConnName = QStringLiteral("ユーザー接続");

inline QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// Where a case's database lives and how the test reaches it on a connection of its own.
struct TUserDb {
    QString Param, Options, Schema;
    std::function<std::unique_ptr<TUniConnection>()> Open;
};

struct TUserCase {
    const char* Name;   // readable: engine and mode
    const char* Engine; // "SQLite", "PostgreSQL", "ODBC_SQLite", "MySQL" (MariaDB), "Firebird" or "DBF"
    bool Async;
};

inline void PrintTo(const TUserCase& c, std::ostream* os) {
    *os << c.Name;
}

inline std::string UserCaseName(const ::testing::TestParamInfo<TUserCase>& info) {
    return info.param.Name;
}

inline const std::vector<TUserCase>& UserCases() {
    static const std::vector<TUserCase> cases = {
        {"SQLite_async", "SQLite", true},
        {"SQLite_sync", "SQLite", false},
        {"PostgreSQL_async", "PostgreSQL", true},
        {"PostgreSQL_sync", "PostgreSQL", false},
    };
    return cases;
}

// Makes the case's database; false with a reason when its server is missing.
inline bool MakeUserDb(const TUserCase& c, TUserDb& db, QString& why, std::shared_ptr<void>& keep) {
    if (std::string(c.Engine) == "SQLite") {
        auto dir = std::make_shared<QTemporaryDir>();
        keep = dir;
        const QString file = dir->filePath(QStringLiteral("user.db"));
        db.Param = Lines({"ProviderName=SQLite", "Database=" + file});
        db.Options = Lines({"ForceCreateDatabase=True"});
        db.Open = [file] { return MakeSqliteConnection(file); };
        return true;
    }
    if (std::string(c.Engine) == "DBF") {
        // A folder of .dbf files (empty: the test writes its files).
        auto dir = std::make_shared<QTemporaryDir>();
        keep = dir;
        const QString folder = dir->path();
        db.Param = Lines({"ProviderName=DBF", "Database=" + folder});
        db.Open = [folder] {
            auto conn = std::make_unique<TUniConnection>();
            conn->SetProviderName(QStringLiteral("DBF"));
            conn->SetDatabase(folder);
            return conn;
        };
        return true;
    }
    if (std::string(c.Engine) == "ODBC_SQLite") {
        // The same kind of file reached through the SQLite ODBC data source of scripts/test-servers;
        // the test's own connection reads it natively.
        const QString dsn = qEnvironmentVariable("ORVANTA_TEST_ODBC_SQLITE_DSN");
        if (dsn.isEmpty() || qEnvironmentVariableIsEmpty("ODBCSYSINI")) {
            why =
                QStringLiteral("ODBC data source for SQLite not available: ORVANTA_TEST_ODBC_SQLITE_DSN and "
                               "ODBCSYSINI are not set (run the tests through ./test)");
            return false;
        }
        auto dir = std::make_shared<QTemporaryDir>();
        keep = dir;
        const QString file = dir->filePath(QStringLiteral("user.db"));
        db.Param = Lines({"ProviderName=ODBC", "Server=DSN=" + dsn + ";Database={" + file + "}"});
        db.Open = [file] { return MakeSqliteConnection(file); };
        return true;
    }
    if (std::string(c.Engine) == "MySQL") {
        // A database of the test's own on the MariaDB test server; suites that list such a case
        // know its dialect.
        if (!MyServerConfigured(&why))
            return false;
        const QString database = MyFreshDatabase();
        db.Param = Lines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                          "Port=" + TestServerValue("MY", "PORT"), "Database=" + database,
                          "Username=" + TestServerValue("MY", "USER"),
                          "Password=" + TestServerValue("MY", "PASSWORD")});
        db.Open = [database] { return MakeMyConnection(database); };
        return true;
    }
    if (std::string(c.Engine) == "Firebird") {
        // A database of the test's own on the Firebird test server, dropped when the case ends.
        if (!FbServerConfigured(&why))
            return false;
        auto fdb = std::make_shared<TFbTestDatabase>();
        keep = fdb;
        const QString path = fdb->Path;
        db.Param = Lines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                          "Port=" + TestServerValue("FB", "PORT"), "Database=" + path,
                          "Username=" + TestServerValue("FB", "USER"),
                          "Password=" + TestServerValue("FB", "PASSWORD")});
        db.Open = [path] { return MakeFbConnection(path); };
        return true;
    }
    if (!PgServerConfigured(&why))
        return false;
    db.Schema = PgFreshSchema();
    db.Param =
        Lines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
               "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
               "Username=" + TestServerValue("PG", "USER"), "Password=" + TestServerValue("PG", "PASSWORD")});
    db.Options = Lines({"Schema=" + db.Schema});
    const QString schema = db.Schema;
    db.Open = [schema] { return MakePgConnection(schema); };
    return true;
}

// The tables every case starts with (the test may make more with Sql()).
inline const char* const UserTables[] = {
    "CREATE TABLE 部署 (部署コード INTEGER NOT NULL PRIMARY KEY, 部署名 VARCHAR(40))",
    "CREATE TABLE 社員 (社員番号 INTEGER NOT NULL PRIMARY KEY, 氏名 VARCHAR(40), 部署コード INTEGER)",
    // One row per statement: not every engine takes a list of rows.
    "INSERT INTO 部署 VALUES (1, '営業')",
    "INSERT INTO 部署 VALUES (2, '開発')",
    "INSERT INTO 社員 VALUES (1, '山田 太郎', 1)",
    "INSERT INTO 社員 VALUES (2, '佐藤 花子', 2)",
};

// The same tables on Firebird, whose unquoted names take ASCII letters only.
inline const char* const UserTablesFirebird[] = {
    "CREATE TABLE \"部署\" (\"部署コード\" INTEGER NOT NULL PRIMARY KEY, \"部署名\" VARCHAR(40))",
    "CREATE TABLE \"社員\" (\"社員番号\" INTEGER NOT NULL PRIMARY KEY, \"氏名\" VARCHAR(40), \"部署コード\" INTEGER)",
    "INSERT INTO \"部署\" VALUES (1, '営業')",
    "INSERT INTO \"部署\" VALUES (2, '開発')",
    "INSERT INTO \"社員\" VALUES (1, '山田 太郎', 1)",
    "INSERT INTO \"社員\" VALUES (2, '佐藤 花子', 2)",
};

class UserPath : public ::testing::TestWithParam<TUserCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        ScriptedDialogs().Clear();
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        if (!MakeUserDb(GetParam(), FDb, why, FKeep)) {
            FSkipped = true;
            UNI_SKIP_FOR_MISSING_SERVER(why);
        }
        CreateUserTables();
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FNode = SettingInfo->GetConnectionXMLNode(ConnName, true);
        FNode.SetConnectionName(ConnName);
        FNode.SetConnectionType(QStringLiteral("UniDAC"));
        FNode.SetKakoi(QStringLiteral("\""));
        FNode.SetSchema(FDb.Schema);
        TUnidacConnectionMod::SetAsyncExec(FNode, GetParam().Async);
        TUnidacConnectionMod::SetConnectionNode(FNode, FDb.Param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, FDb.Options);
        ConfigureConnection(FNode);
        SettingInfo->GetConnectListFromXML();

        FFrame = std::make_unique<TFormMdiMain>();
        FFrame->SetMainFormFactory(MakeFormMain);
        FFrame->OnCloseFrame = [] {};
        FFrame->ShowConnectDialog = [](TFormConnect& dialog) {
            dialog.SetPanelMode(TPanelMode::smDB);
            dialog.ListConnectNames(QString(), ConnName);
            return int(mrOk);
        };
        Settle(); // the start window
    }
    void TearDown() override {
        if (FSkipped)
            return;
        // Whatever a test left pending, closing the windows must not wait for a dialog.
        ScriptedDialogs().Clear();
        FFrame.reset();
        Settle();
        SettingInfo = FOldSetting;
        FSetting.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
        ScriptedDialogs().Clear();
    }
    // The tables every case starts with; a suite that needs none of them makes its own.
    virtual void CreateUserTables() {
        if (std::string(GetParam().Engine) == "Firebird")
            for (const char* sql : UserTablesFirebird)
                Sql(QString::fromUtf8(sql));
        else
            for (const char* sql : UserTables)
                Sql(QString::fromUtf8(sql));
    }
    // A hook for a test's own connection settings (record limit, options) before the frame starts.
    virtual void ConfigureConnection(TXMLConnectionType&) {}

    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Lets the page's posted messages and the module's worker run until the page is idle
    // (at most inMs; false when it is still busy then).
    static bool WaitIdle(TFormDataSet* page, int inMs = 30000) {
        QElapsedTimer t;
        t.start();
        auto busy = [page] {
            if (!page)
                return false;
            TCustomDsMod* m = page->DsMod();
            return m && m->AsyncExecuting();
        };
        do {
            Settle();
            if (!busy())
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        } while (t.elapsed() < inMs);
        Settle();
        return !busy();
    }

    // ADO connection strings of the user paths: a folder of CSV files through the file engine, and
    // the case's own SQLite file through the SQLite ODBC data source of the test servers (empty
    // where that source is not registered).
    static QString AdoCsvFolderConnectionString(const QString& folder) {
        return AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                        {"Data Source", folder},
                                        {"Extended Properties", "text;HDR=Yes;FMT=Delimited"}});
    }
    QString AdoOdbcSqliteConnectionString() const {
        const QString dsn = qEnvironmentVariable("ORVANTA_TEST_ODBC_SQLITE_DSN");
        if (dsn.isEmpty() || qEnvironmentVariableIsEmpty("ODBCSYSINI"))
            return QString();
        QString file;
        for (const QString& line : FDb.Param.split(u'\n'))
            if (line.startsWith(QStringLiteral("Database=")))
                file = line.mid(9);
        return AdoJoinConnectionString(
            {{"Provider", "MSDASQL"},
             {"Extended Properties", QStringLiteral("DSN=%1;Database={%2}").arg(dsn, file)}});
    }
    // Connects a window to an ADO connection; the file engine may warn about a file it has no
    // schema for, which is answered.
    TFormMain* ConnectAdoWindow() {
        for (int i = 0; i < 3; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        TFormMain* w = ConnectWindow();
        ScriptedDialogs().Clear();
        return w;
    }

    // Connects a window through the frame, as the application menu's database command does.
    TFormMain* ConnectWindow() {
        FFrame->NewConnectionExecute(nullptr, TPanelMode::smDB);
        Settle();
        for (IMainForm* f : FFrame->MainForms())
            if (auto* m = dynamic_cast<TFormMain*>(f); m && m->ConnectionMod())
                if (std::find(FSeen.begin(), FSeen.end(), m) == FSeen.end()) {
                    FSeen.push_back(m);
                    m->resize(1100, 760);
                    return m;
                }
        return nullptr;
    }
    // The place of a table in the window's table list (names compared without case; the last of
    // equal names), -1 when it is not listed.
    static int TableIndex(TFormMain& w, const QString& table) {
        int index = -1;
        const auto& tables = w.ConnectionMod()->DBTableList();
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].TableName.compare(table, Qt::CaseInsensitive) == 0)
                index = int(i);
        return index;
    }
    // Opens a table of the connection's table list in its page, as the table list's open command
    // does, and waits for the fetch.
    TFormDataSet* OpenTable(TFormMain& w, const QString& table) {
        const int index = TableIndex(w, table);
        if (index < 0 || !w.FrTableList)
            return nullptr;
        w.FrTableList->SetSelectedTableIndex(index);
        w.FrTableList->ActOpenTable->Execute();
        Settle();
        TFormDataSet* page = nullptr;
        for (TFormDataSet* p : w.FormDataSetList())
            if (p->DBTableName().compare(table, Qt::CaseInsensitive) == 0)
                page = p;
        WaitIdle(page);
        return page;
    }
    // A new SQL page of the window ("新規SQL").
    static TFormDataSet* NewSqlPage(TFormMain& w) {
        w.ActNewSQLPageExecute();
        Settle();
        return w.ActivePage();
    }
    // Types the text into the page's editor (replacing what it held).
    static void Type(TFormDataSet& page, const QString& sql) { page.FrSql->Editor1->SetText(sql); }
    // Runs one of the editor frame's commands and waits until the page is idle again.
    static bool Run(TFormDataSet& page, TAction* act) {
        if (!act)
            return false;
        act->Update();
        if (!act->Enabled())
            return false;
        const bool ran = act->Execute();
        WaitIdle(&page);
        return ran;
    }
    // "すべて取得" with the text in the editor.
    static bool Select(TFormDataSet& page, const QString& sql) {
        Type(page, sql);
        return Run(page, page.FrSql->ActSelectExecute);
    }
    // "コマンド実行" with the text in the editor.
    static bool Command(TFormDataSet& page, const QString& sql) {
        Type(page, sql);
        return Run(page, page.FrSql->ActSQLExecute);
    }
    static TDataSet* Ds(TFormDataSet& page) { return page.DsMod() ? page.DsMod()->DataSet() : nullptr; }
    // The grid's model of the page (its active view).
    static TDataSetModel* Model(TFormDataSet& page) {
        return page.FrDBGrid ? page.FrDBGrid->ActiveModel() : nullptr;
    }
    // The model's column of a field, -1 when there is none.
    static int Column(TFormDataSet& page, const QString& field) {
        TDataSetModel* m = Model(page);
        for (int c = 0; m && c < m->columnCount(); ++c)
            if (m->FieldAt(c) && m->FieldAt(c)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }
    // What a user's typing into a cell does: nothing when the grid does not let the cell be edited
    // (false), otherwise the grid's own write with the field's text conversion.
    static bool EditCell(TFormDataSet& page, int row, const QString& field, const QString& text) {
        TDataSetModel* m = Model(page);
        const int col = Column(page, field);
        if (!m || col < 0 || row < 0 || row >= m->rowCount())
            return false;
        const QModelIndex idx = m->index(row, col);
        if (!(m->flags(idx) & Qt::ItemIsEditable))
            return false;
        return m->setData(idx, text, Qt::EditRole);
    }
    // The page's "保存" (apply) command, as its tool bar runs it.
    static void Apply(TFormDataSet& page) {
        page.ActApplyUpdates->Update();
        page.ActApplyUpdates->Execute();
        WaitIdle(&page);
    }

    // ---- the database seen from outside
    void Sql(const QString& sql) {
        std::unique_ptr<TUniConnection> conn = FDb.Open();
        conn->Connect();
        Exec(*conn, sql);
    }
    TRowsSink Rows(const QString& sql) {
        std::unique_ptr<TUniConnection> conn = FDb.Open();
        conn->Connect();
        return Fetch(*conn, sql);
    }
    // The first column of the first row as text ("<none>" without rows, "<null>" for NULL).
    QString Scalar(const QString& sql) {
        const TRowsSink r = Rows(sql);
        if (r.Rows.empty() || r.Rows[0].empty())
            return QStringLiteral("<none>");
        const TUniValue& v = r.Rows[0][0];
        return v.IsNull() ? QStringLiteral("<null>") : v.ToText();
    }
    static QStringList MessagesShown() {
        QStringList l;
        for (const TShownDialog& d : ScriptedDialogs().Shown())
            l << d.Text;
        return l;
    }
    bool IsPostgres() const { return std::string(GetParam().Engine) == "PostgreSQL"; }

    TUserDb FDb;
    TXMLConnectionType FNode;
    std::shared_ptr<void> FKeep;
    bool FSkipped = false;
    bool FOldAutoSave = false;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TFormMdiMain> FFrame;
    std::vector<TFormMain*> FSeen;
};

} // namespace user_paths

// Every test file of the suite instantiates its own fixtures over the four cases, e.g.
//   INSTANTIATE_TEST_SUITE_P(All, MyUserPath, ::testing::ValuesIn(user_paths::UserCases()),
//                            user_paths::UserCaseName);
