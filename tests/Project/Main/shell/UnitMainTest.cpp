// The main window over a small sample database (SQLite in process, PostgreSQL on the test server):
// connecting through the frame, disconnecting and reconnecting, the close query with an open
// transaction, a commit that fails while closing, dropped files, the position the last window
// stores, the information window, and screenshots in two skins. Questions are answered by the
// scripted dialog double; the connect dialog's choice is set by the frame's dialog hook.
#include "Project/Main/shell/UnitMain.h"

#include "Platform/Ado/AdoConnection.h"
#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/DockManager.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/Ribbon.h"
#include "Platform/Ui/StatusBar.h"
#include "Platform/Uni/UniConnection.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Key of the saved connection node and also the text expected in captions and in the first status
// panel, so changing it moves both together.
const QString ConnName = QStringLiteral("サンプル接続");

// Builds the name=value text the connection settings take. The last line is ended too: {"a=1",
// "b=2"} gives "a=1\nb=2\n".
QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// Where a case's database lives and how the test reaches it on a connection of its own.
struct TDb {
    // Param and Options hold name=value lines for the saved node. Schema is filled by the
    // PostgreSQL case alone. Password is repeated on its own so that a test can search shown text
    // for it.
    QString Param, Options, Schema, Password;
    // Hands out a new connection object at each call, not yet connected; the callers call Connect
    // themselves.
    std::function<std::unique_ptr<TUniConnection>()> Open;
    // SQLite leaves the transaction open when COMMIT fails on a deferred key, so the user can
    // still roll back. PostgreSQL ends the transaction with the failed COMMIT, and there is
    // nothing left to roll back.
    bool DeferredCommitFailureKeepsTransaction = false;
};

// One database the parameterized tests run on: how to make it ready, and the two statements that
// prepare and then provoke a failing commit.
struct TMainCase {
    const char* Name;
    // Fills db and returns true, or returns false with the reason in why when the database cannot
    // be used. Whatever has to outlive the call, such as a temporary folder, goes into keep.
    std::function<bool(TDb& db, QString& why, std::shared_ptr<void>& keep)> Make;
    // Makes a commit fail at COMMIT: a constraint checked only then.
    const char* DeferredTable;
    // Inserts a child whose parent 999 does not exist. The statement itself succeeds because the
    // key is deferred; the error comes only at COMMIT.
    const char* DeferredViolation;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the bytes of the struct.
void PrintTo(const TMainCase& c, std::ostream* os) {
    *os << c.Name;
}

// Tests count on these contents: two rows in each of the first two tables, and memo_t empty. The
// statements run in order, so a table stands before its rows.
const char* const SampleTables[] = {
    "CREATE TABLE 部署 (部署コード INTEGER NOT NULL PRIMARY KEY, 部署名 VARCHAR(40))",
    "CREATE TABLE 社員 (社員番号 INTEGER NOT NULL PRIMARY KEY, 氏名 VARCHAR(40), 部署コード INTEGER)",
    "INSERT INTO 部署 VALUES (1, '営業'), (2, '開発')",
    "INSERT INTO 社員 VALUES (1, '山田 太郎', 1), (2, '佐藤 花子', 2)",
    "CREATE TABLE memo_t (id INTEGER NOT NULL PRIMARY KEY, note VARCHAR(40))",
};

// The order is fixed: MainWindowSqlite takes element 0 and MainWindowPostgres element 1. The
// function-local static is built at the first call, so it is ready even when the suite is
// instantiated during static initialization.
const std::vector<TMainCase>& Cases() {
    static const std::vector<TMainCase> cases = {
        {"SQLite",
         [](TDb& db, QString&, std::shared_ptr<void>& keep) {
             auto dir = std::make_shared<QTemporaryDir>();
             // The shared_ptr<void> still deletes a QTemporaryDir, because it keeps the deleter of
             // the pointer it was made from. The folder therefore lasts as long as the fixture
             // holds keep.
             keep = dir;
             const QString file = dir->filePath(QStringLiteral("sample.db"));
             db.Param = Lines({"ProviderName=SQLite", "Database=" + file, "Username=sampleuser",
                               "Password=sqlite-secret-1"});
             db.Options = Lines({"ForceCreateDatabase=True"});
             db.Password = QStringLiteral("sqlite-secret-1");
             // Captured by value, since Open is called long after this lambda and its local file
             // name are gone.
             db.Open = [file] { return MakeSqliteConnection(file); };
             db.DeferredCommitFailureKeepsTransaction = true;
             return true;
         },
         "CREATE TABLE child_t (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES 部署(部署コード) "
         "DEFERRABLE INITIALLY DEFERRED)",
         "INSERT INTO child_t VALUES (1, 999)"},
        {"PostgreSQL",
         [](TDb& db, QString& why, std::shared_ptr<void>&) {
             // Leaves before a schema is made, so an unconfigured server costs nothing and the
             // call can be repeated just to read the reason.
             if (!PgServerConfigured(&why))
                 return false;
             // A schema of its own lets the sample tables have fixed names on a server that other
             // tests use too. The window reaches it through the Schema option, the test's own
             // connections through MakePgConnection.
             db.Schema = PgFreshSchema();
             db.Password = TestServerValue("PG", "PASSWORD");
             db.Param =
                 Lines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                        "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
                        "Username=" + TestServerValue("PG", "USER"), "Password=" + db.Password});
             db.Options = Lines({"Schema=" + db.Schema});
             const QString schema = db.Schema;
             db.Open = [schema] { return MakePgConnection(schema); };
             return true;
         },
         "CREATE TABLE child_t (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES 部署(部署コード) "
         "DEFERRABLE INITIALLY DEFERRED)",
         "INSERT INTO child_t VALUES (1, 999)"},
    };
    return cases;
}

// A result-set module that only records whether the connection asked it to break.
class TBreakProbe : public QObject, public IConnectionDsMod {
public:
    int Breaks = 0;
    void BreakAsyncExec() override { ++Breaks; }
};

// Common ground of the three suites below. A derived SetUp calls SetUpFor with its case, which
// fills the database, writes the saved connection and starts the frame; FSkipped tells it and
// TearDown that none of this happened.
class MainWindowTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUpFor(const TMainCase& c) {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        if (!c.Make(FDb, why, FKeep)) {
            FSkipped = true;
            return;
        }
        {
            // The block destroys this connection before the window makes its own, so preparing the
            // tables leaves no second session on the database.
            std::unique_ptr<TUniConnection> conn = FDb.Open();
            conn->Connect();
            for (const char* sql : SampleTables)
                Exec(*conn, QString::fromUtf8(sql));
            // Comes after the sample tables because its foreign key refers to one of them.
            Exec(*conn, QString::fromUtf8(c.DeferredTable));
        }
        // The global must point at the test's settings before the node is written and before the
        // frame is constructed. TearDown puts the old pointer back.
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(ConnName, true);
        node.SetConnectionName(ConnName);
        node.SetConnectionType(QStringLiteral("UniDAC"));
        node.SetKakoi(QStringLiteral("\""));
        node.SetCatalog(QStringLiteral("カタログ"));
        node.SetSchema(FDb.Schema);
        // With synchronous runs a test can look at the result right after the call.
        // MainWindowPostgres turns the flag on again for its own case.
        TUnidacConnectionMod::SetAsyncExec(node, false);
        TUnidacConnectionMod::SetConnectionNode(node, FDb.Param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(node, FDb.Options);
        // Rebuilds the connect list from the XML, so it has to follow the lines that fill the
        // node; the dialog hook below picks the connection from that list by name.
        SettingInfo->GetConnectListFromXML();

        FFrame = std::make_unique<TFormMdiMain>();
        FFrame->SetMainFormFactory(MakeFormMain);
        // Closing the last window has no effect outside the frame; tests read the outcome from
        // Closed() and CancelClose().
        FFrame->OnCloseFrame = [] {};
        // Stands in for the user: no dialog is shown, the hook selects the database panel and the
        // saved connection and answers OK. Tests that need another choice assign their own
        // function.
        FFrame->ShowConnectDialog = [](TFormConnect& dialog) {
            dialog.SetPanelMode(TPanelMode::smDB);
            dialog.ListConnectNames(QString(), ConnName);
            return int(mrOk);
        };
        Settle(); // the start window
    }
    // A skipped case has neither frame nor replaced settings, so there is nothing to put back.
    // Otherwise the windows go first, and their deferred deletes are run while SettingInfo still
    // points at the settings they were made with.
    void TearDown() override {
        if (FSkipped)
            return;
        FFrame.reset();
        Settle();
        SettingInfo = FOldSetting;
        FSetting.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
        // An answer that no dialog took must not be left for the next test to consume.
        ScriptedDialogs().Clear();
    }
    // Lets posted events, deferred deletes and ordinary events run until the windows are quiet.
    // Four rounds are used because handling one event can post the next.
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            // Named explicitly because Qt holds back deferred deletes posted outside an event
            // loop; without this line a closed window would still exist and the QPointer checks
            // would fail.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Connects a window through the frame, as the application menu's database command does.
    TFormMain* ConnectWindow() {
        // Takes the window to connect from the frame, then looks for the first connected one that
        // no earlier call returned. The first call yields the start window, a later one a further
        // window. The result is null when nothing new has connected, so callers check it.
        FFrame->NewConnectionExecute(nullptr, TPanelMode::smDB);
        Settle();
        for (IMainForm* f : FFrame->MainForms())
            if (auto* m = dynamic_cast<TFormMain*>(f); m && m->ConnectionMod())
                if (std::find(FSeen.begin(), FSeen.end(), m) == FSeen.end()) {
                    FSeen.push_back(m);
                    return m;
                }
        return nullptr;
    }
    // Counts on a connection of its own, so rows the window has not committed are not included.
    int Rows(const QString& sql) {
        std::unique_ptr<TUniConnection> conn = FDb.Open();
        conn->Connect();
        return int(Fetch(*conn, sql).Rows.size());
    }
    // Runs on the window's own connection and therefore inside whatever transaction the window has
    // open.
    static void Sql(TFormMain& w, const QString& text) {
        QString sql = text;
        w.ConnectionMod()->Execute(sql, TParamList());
    }
    // Texts of the dialogs shown since the last Clear, for counting them and for naming them in
    // failure messages.
    QStringList MessagesShown() const {
        QStringList l;
        for (const TShownDialog& d : ScriptedDialogs().Shown())
            l << d.Text;
        return l;
    }

    TDb FDb;
    // Released with the fixture, that is after TearDown has closed the windows that have the
    // database file in this folder open.
    std::shared_ptr<void> FKeep;
    bool FSkipped = false;
    bool FOldAutoSave = false;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TFormMdiMain> FFrame;
    // Windows already handed out by ConnectWindow. The pointers may outlive their windows and are
    // only compared, not dereferenced.
    std::vector<TFormMain*> FSeen;
};

class MainWindow : public MainWindowTest, public ::testing::WithParamInterface<TMainCase> {
protected:
    // SetUpFor keeps the reason for a skip to itself, so Make runs once more to fetch it. The skip
    // is raised in this body, as GoogleTest leaves only the function that skips.
    void SetUp() override {
        SetUpFor(GetParam());
        if (FSkipped) {
            QString why;
            GetParam().Make(FDb, why, FKeep);
            UNI_SKIP_FOR_MISSING_SERVER(why);
        }
    }
};

TEST_P(MainWindow, ConnectingTheStartWindowShowsTheConnectionInCaptionPanelsAndSidePanes) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(FFrame->MainForms().size(), 1) << "the empty start window is the one that connects";
    ASSERT_TRUE(w->Connected());
    EXPECT_EQ(w->windowTitle(), ConnName);
    EXPECT_FALSE(w->StatusBar1->isHidden());
    EXPECT_FALSE(w->DPnlSyutoku->isHidden());
    EXPECT_EQ(w->StatusBar1->PanelText(0), ConnName);
    EXPECT_EQ(w->StatusBar1->PanelText(1), w->ConnectionMod()->UserID());
    EXPECT_FALSE(w->StatusBar1->PanelText(1).isEmpty());
    // The catalog comes from the saved node and not from the server, so both databases expect the
    // same text.
    EXPECT_EQ(w->StatusBar1->PanelText(2), QStringLiteral("カタログ"));
    EXPECT_EQ(w->StatusBar1->PanelText(3), FDb.Schema);
    // The tests refresh the actions before reading Enabled, since the state may still be the one
    // from before connecting.
    w->ActionList1->UpdateActions();
    EXPECT_TRUE(w->ActDisConnect->Enabled());
    EXPECT_TRUE(w->ActBeginTrans->Enabled());
    EXPECT_FALSE(w->ActCommit->Enabled());
    // Image 0 stands for a connected window; after a disconnect the same action shows image 1.
    EXPECT_EQ(w->ActConnect->ImageIndex(), 0);
}

TEST_P(MainWindow, TheSidePanesOpenWideEnoughToReadTheirTabsAndKeepTheUsersWidth) {
    ASSERT_EQ(FFrame->MainForms().size(), 1);
    auto* start = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(start);
    EXPECT_LE(start->BackstageView->minimumSizeHint().width(), 800)
        << "the application menu fits a window of the default width";
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    Settle();
    EXPECT_GE(w->DPnlSyutoku->width(), 260) << "window " << w->width();
    // The two panes are tabs of one dock; neither caption may be cut.
    bool found = false;
    for (QTabBar* bar : w->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == QStringLiteral("取得設定") ||
                bar->tabText(i) == QStringLiteral("ツリー表示")) {
                found = true;
                // The tab must be at least as wide as its text measured in the bar's own font, so
                // the check holds for whatever font the machine has.
                EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                    << bar->tabText(i).toStdString();
            }
    EXPECT_TRUE(found);
    // A width the user chose outlives a reconnect.
    w->resizeDocks({w->DPnlSyutoku}, {300}, Qt::Horizontal);
    Settle();
    const int chosen = w->DPnlSyutoku->width();
    // Makes sure the resize really took effect. If the dock had stayed at its opening width, the
    // comparison after the reconnect would pass without showing that a chosen width is kept.
    EXPECT_EQ(chosen, 300);
    ASSERT_TRUE(w->ActDisConnect->Execute());
    ASSERT_TRUE(w->ActReconnect->Execute());
    Settle();
    EXPECT_EQ(w->DPnlSyutoku->width(), chosen);
}

TEST_P(MainWindow, ANewSqlPageTakesTheTypingInItsEditor) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    w->activateWindow();
    // A widget reports focus only inside the active window, so hasFocus below would be false for
    // an inactive one however the page behaves.
    QApplication::setActiveWindow(w);
    w->FrTableList->setFocus(); // where the focus was left after choosing a table
    Settle();
    ASSERT_TRUE(w->ActNewSQLPage->Execute());
    Settle();
    TFormDataSet* page = w->ActivePage();
    ASSERT_TRUE(page && page->FrSql);
    EXPECT_TRUE(page->FrSql->Editor1->hasFocus());
}

TEST_P(MainWindow, TheCountsAndTimesOfARunFitTheirStatusPanels) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    // The run is synchronous, so the record count and the time are in their panels once Settle has
    // returned.
    TFormDataSet* page = w->ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true);
    page->OpenDataSet(QStringLiteral("SELECT 部署名 FROM 部署 ORDER BY 部署コード"), TSelectMode::smSQL, true,
                      -1, TCurrentMaxRecordCount::cmrNon);
    Settle();
    ASSERT_TRUE(page->DsMod() && page->DsMod()->DataSet() && page->DsMod()->DataSet()->Active());
    const QFontMetrics fm(w->StatusBar1->font());
    for (int i : {6, 7}) {
        const QString text = w->StatusBar1->PanelText(i);
        // An empty text would fit a panel of any width, so the width check means something only
        // after this one.
        ASSERT_FALSE(text.isEmpty()) << "panel " << i;
        // Eight pixels of the panel are kept free: a panel 100 pixels wide may hold a text of at
        // most 92.
        EXPECT_LE(fm.horizontalAdvance(text), w->StatusBar1->PanelWidth(i) - 8) << text.toStdString();
    }
}

TEST_P(MainWindow, DisconnectingMarksTheCaptionAndClearsAllNinePanelsAndReconnectingComesBack) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    // Gives each panel a known text first, so an empty panel afterwards was cleared and not merely
    // unused.
    for (int i = 0; i < MainStatusPanelCount; ++i)
        w->SetMainStatusText(i, QStringLiteral("panel%1").arg(i));
    w->ActionList1->UpdateActions();
    ASSERT_TRUE(w->ActDisConnect->Execute());
    EXPECT_FALSE(w->Connected());
    EXPECT_EQ(w->windowTitle(), ConnName + QStringLiteral(":切断"));
    for (int i = 0; i < MainStatusPanelCount; ++i)
        EXPECT_EQ(w->StatusBar1->PanelText(i), QString()) << "panel " << i;
    w->ActionList1->UpdateActions();
    EXPECT_FALSE(w->ActDisConnect->Enabled());
    EXPECT_TRUE(w->ActReconnect->Enabled()) << "the module is still there to connect again";
    EXPECT_EQ(w->ActConnect->ImageIndex(), 1);

    ASSERT_TRUE(w->ActReconnect->Execute());
    Settle();
    EXPECT_TRUE(w->Connected());
    EXPECT_EQ(w->windowTitle(), ConnName);
    EXPECT_EQ(w->StatusBar1->PanelText(0), ConnName);
}

// The side panes: the table list is filled on connect and opens its selected table in a table
// page with the table's rows; the database tree opens its focused table in a new page too, and
// both are emptied on disconnect.
TEST_P(MainWindow, TheTableListAndTheTreeOpenTheirTableInAPage) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    ASSERT_TRUE(w->FrTableList && w->FFormDBTreeView);
    QStringList listed;
    for (const TTableInfo& t : w->ConnectionMod()->DBTableList())
        listed << t.TableName;
    ASSERT_TRUE(listed.contains(QStringLiteral("社員"))) << listed.join(", ");
    int index = -1;
    // The selection works with positions in DBTableList, whose order depends on the database, so
    // the position is looked up by name.
    for (size_t i = 0; i < w->ConnectionMod()->DBTableList().size(); ++i)
        if (w->ConnectionMod()->DBTableList()[i].TableName == QStringLiteral("社員"))
            index = int(i);
    w->FrTableList->SetSelectedTableIndex(index);
    ASSERT_EQ(w->FrTableList->SelectedTableIndex(), index);
    w->FrTableList->ActOpenTable->Execute();
    Settle();
    TFormDataSet* page = nullptr;
    for (TFormDataSet* p : w->FormDataSetList())
        if (p->DBTableName() == QStringLiteral("社員"))
            page = p;
    ASSERT_TRUE(page) << "a table page for the selected table";
    ASSERT_TRUE(page->DsMod() && page->DsMod()->DataSet() && page->DsMod()->DataSet()->Active());
    EXPECT_EQ(page->DsMod()->DataSet()->RecordCount(), 2);

    // The tree asks the database itself when its top node opens.
    QTreeWidgetItem* top = w->FFormDBTreeView->VTree->topLevelItem(0);
    ASSERT_TRUE(top);
    w->FFormDBTreeView->ExpandNode(top);
    QTreeWidgetItem* dept = nullptr;
    // Searches depth first and stops visiting children once dept is set. It is a std::function
    // because a lambda held in an auto variable cannot name itself.
    std::function<void(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) {
        if (n->text(0) == QStringLiteral("部署"))
            dept = n;
        for (int i = 0; i < n->childCount() && !dept; ++i)
            find(n->child(i));
    };
    find(top);
    ASSERT_TRUE(dept) << "the tree lists the table";
    w->FFormDBTreeView->VTree->setCurrentItem(dept);
    // The page count before the command shows that the tree opened a page of its own: it must grow
    // by exactly one, and the new page is the last in the list.
    const size_t before = w->FormDataSetList().size();
    w->FFormDBTreeView->ActSelectExecute->Execute();
    Settle();
    ASSERT_EQ(w->FormDataSetList().size(), before + 1);
    TFormDataSet* treePage = w->FormDataSetList().back();
    ASSERT_TRUE(treePage->DsMod() && treePage->DsMod()->DataSet() && treePage->DsMod()->DataSet()->Active());
    EXPECT_EQ(treePage->DsMod()->DataSet()->RecordCount(), 2);

    w->ActDisConnect->Execute();
    Settle();
    // The two panes are emptied differently: the table list has no items left, while the tree
    // keeps its single top node without children.
    EXPECT_EQ(w->FrTableList->VTreeTableList->topLevelItemCount(), 0);
    ASSERT_EQ(w->FFormDBTreeView->VTree->topLevelItemCount(), 1);
    EXPECT_EQ(w->FFormDBTreeView->VTree->topLevelItem(0)->childCount(), 0);
}

struct TTransAnswer {
    const char* Name;
    int Answer;    // to "コミットしますか？"
    bool Closes;   // the window goes
    int RowsAfter; // rows of memo_t seen from outside afterwards
};

// Runs the three answers one after another in the same frame. Each round connects a window,
// inserts one row in a transaction, closes, and then counts the rows from outside.
TEST_P(MainWindow, ClosingDuringATransactionCommitsRollsBackOrStaysOpen) {
    const TTransAnswer answers[] = {
        {"Commit", mrYes, true, 1},
        {"RollBack", mrNo, true, 0},
        {"Cancel", mrCancel, false, 0},
    };
    // Grows over all rounds, so each insert uses a new primary key whatever became of the row
    // before.
    int id = 0;
    for (const TTransAnswer& a : answers) {
        SCOPED_TRACE(a.Name);
        TFormMain* w = ConnectWindow();
        if (!w && !FFrame->MainForms().isEmpty()) {
            // The previous case left its window open: connect a second one.
            w = ConnectWindow();
        }
        ASSERT_TRUE(w && w->Connected());
        // Turns null when the window is deleted. From the close on, w may be used only while alive
        // is still set.
        QPointer<TFormMain> alive(w);
        // Runs before the transaction begins and so takes effect at once. Without it the row
        // committed in the first round would still be counted in the second.
        Sql(*w, QStringLiteral("DELETE FROM memo_t"));
        w->ActionList1->UpdateActions();
        ASSERT_TRUE(w->ActBeginTrans->Execute());
        ASSERT_TRUE(w->ConnectionMod()->InTransaction());
        EXPECT_EQ(w->ActTrans->Caption(), QStringLiteral("トランザクション中"));
        // Image 18 marks an open transaction and image 20, checked after the rollback, none.
        EXPECT_EQ(w->ActTrans->ImageIndex(), 18);
        Sql(*w, QStringLiteral("INSERT INTO memo_t VALUES (%1, 'メモ')").arg(++id));

        ScriptedDialogs().Clear();
        // Answers are queued in the order the questions come: the transaction first, then the
        // exit. Cancel ends the close at the first question, so a second answer would be left
        // over.
        ScriptedDialogs().ExpectMessage(a.Answer);
        if (a.Closes)
            ScriptedDialogs().ExpectMessage(mrYes); // "終了してよろしいですか？"
        w->close();
        Settle();
        ASSERT_GE(ScriptedDialogs().Shown().size(), 1u);
        const TShownDialog& q = ScriptedDialogs().Shown().front();
        EXPECT_EQ(q.Text, QStringLiteral("トランザクション中です。\nコミットしますか？"));
        EXPECT_EQ(q.Buttons, mbYesNoCancel);
        EXPECT_EQ(q.DlgType, TMsgDlgType::mtCustom);
        EXPECT_EQ(q.Caption, ConnName);
        EXPECT_EQ(FFrame->CancelClose(), !a.Closes);
        EXPECT_EQ(alive.isNull(), a.Closes);
        if (!a.Closes) {
            ASSERT_TRUE(alive);
            EXPECT_TRUE(w->Connected());
            EXPECT_TRUE(w->ConnectionMod()->InTransaction());
            EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u) << "Cancel asks nothing more";
            // The cancelled close left the transaction open; rolling it back drops the inserted
            // row, and the count from outside is 0.
            ASSERT_TRUE(w->ActRollBack->Execute());
            EXPECT_EQ(w->ActTrans->Caption(), QStringLiteral("トランザクション"));
            EXPECT_EQ(w->ActTrans->ImageIndex(), 20);
        }
        EXPECT_EQ(Rows(QStringLiteral("SELECT id FROM memo_t")), a.RowsAfter);
    }
}

TEST_P(MainWindow, AnsweringNoToTheExitQuestionStillBreaksTheRunningWork) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TBreakProbe probe;
    // Registered like a result-set module, the probe receives the break that the connection sends
    // to its modules when the window is asked to close.
    w->ConnectionMod()->AddDsMod(&probe);
    ScriptedDialogs().ExpectMessage(mrNo);
    w->close();
    Settle();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("終了してよろしいですか？"));
    // The break was sent exactly once although the user then refused to exit; the window stays
    // open and connected all the same.
    EXPECT_EQ(probe.Breaks, 1);
    EXPECT_TRUE(FFrame->CancelClose());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Connected());
}

TEST_P(MainWindow, ACommitThatFailsWhileClosingRefusesTheClose) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    QPointer<TFormMain> alive(w);
    if (QString::fromUtf8(GetParam().Name) == QStringLiteral("SQLite"))
        Sql(*w, QStringLiteral("PRAGMA foreign_keys = ON"));
    w->ActionList1->UpdateActions();
    ASSERT_TRUE(w->ActBeginTrans->Execute());
    Sql(*w, QString::fromUtf8(GetParam().DeferredViolation));
    ScriptedDialogs().ExpectMessage(mrYes); // commit
    ScriptedDialogs().ExpectMessage(IDOK);  // the commit's error
    w->close();
    Settle();
    ASSERT_TRUE(alive) << "the window closed although its commit failed";
    EXPECT_TRUE(FFrame->CancelClose());
    const QStringList shown = MessagesShown();
    // Exactly the commit question and the commit's error. A third message would be the exit
    // question, which must not follow a failed commit.
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|');
    EXPECT_FALSE(shown.contains(QStringLiteral("終了してよろしいですか？")));
    EXPECT_TRUE(w->Connected());
    if (FDb.DeferredCommitFailureKeepsTransaction) {
        EXPECT_TRUE(w->ConnectionMod()->InTransaction()) << "the user's transaction is still open";
        w->ActionList1->UpdateActions();
        ASSERT_TRUE(w->ActRollBack->Execute());
    }
}

TEST_P(MainWindow, TheInformationWindowShowsNoPassword) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    QString info, setting;
    // Execute blocks in the modal window until that is closed. The timer, armed beforehand, fires
    // inside the modal loop, copies both texts and rejects the window. Capturing the locals by
    // reference works because they are still in scope while Execute runs.
    QTimer::singleShot(0, w, [&] {
        auto* dlg = dynamic_cast<TFormConnectionInfo*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        info = dlg->MemoInfo->toPlainText();
        setting = dlg->MemoSetting->toPlainText();
        dlg->reject();
    });
    w->ActionList1->UpdateActions();
    ASSERT_TRUE(w->ActConnectionInfo->Execute());
    // Empty text would trivially contain no password, so both memos are first shown to have
    // content.
    EXPECT_FALSE(info.isEmpty());
    EXPECT_TRUE(setting.contains(ConnName));
    EXPECT_FALSE((info + setting).contains(FDb.Password)) << info << "\n" << setting;
    EXPECT_FALSE((info + setting).contains(QStringLiteral("ovp1:")));
}

TEST_P(MainWindow, ScreenshotsInTheDefaultAndADarkSkin) {
    // This test brings its own style module, as the fixture sets none. The global points at this
    // local object, so it must be cleared before the function returns.
    TComMod com;
    ComMod = &com;
    com.DataModuleCreate();
    for (const char* skin : {"MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"}) {
        com.SetSKin(QString::fromLatin1(skin));
        // Each skin gets a newly connected window: the start window in the first round, a second
        // one in the next.
        TFormMain* w = ConnectWindow();
        ASSERT_TRUE(w && w->Connected());
        w->ApplySkin();
        w->resize(1100, 700);
        w->ActNewSQLPage->Execute();
        Settle();
        const QString path =
            SaveScreenshot(w, QStringLiteral("main_window_%1_%2")
                                  .arg(QString::fromUtf8(GetParam().Name), QString::fromLatin1(skin)));
        EXPECT_TRUE(QFile::exists(path));
    }
    // The windows go before the style module is destroyed. TearDown resets FFrame again, which
    // does nothing on an empty pointer.
    FFrame.reset();
    Settle();
    com.DataModuleDestroy();
    ComMod = nullptr;
}

// The last argument names each instance after its database, as in
// Databases/MainWindow.<test>/SQLite. GoogleTest wants such names unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, MainWindow, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- SQLite only: files and positions ----

class MainWindowSqlite : public MainWindowTest {
protected:
    void SetUp() override { SetUpFor(Cases()[0]); }
};

TEST_F(MainWindowSqlite, DroppedFilesOpenInOneNewSqlPageInOrderWhateverTheirPathLength) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    // A folder deep enough that the whole path is far beyond 260 characters.
    QString deep = dir.path();
    // Each step adds 29 characters with its slash, so ten steps add 290. A single name has only 80
    // bytes in UTF-8, well below the 255 that common file systems allow.
    for (int i = 0; i < 10; ++i)
        deep += QStringLiteral("/とても長いフォルダーの名前とても長いフォルダーの名前_%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    const QStringList files = {dir.filePath(QStringLiteral("一.sql")), deep + QStringLiteral("/二.sql"),
                               dir.filePath(QStringLiteral("missing.sql")),
                               dir.filePath(QStringLiteral("三.sql"))};
    ASSERT_GT(files[1].size(), 260);
    // Runs parallel to files by index. The empty entry belongs to missing.sql, which is not
    // written, so the drop contains one path that does not exist.
    const QStringList texts = {QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2"), QString(),
                               QStringLiteral("SELECT 3")};
    for (int i = 0; i < files.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        QFile f(files[i]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texts[i].toUtf8());
    }
    ASSERT_EQ(w->PageCont->count(), 0);

    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // As a drag does: the window accepts the entering drag, then receives the drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    Settle();

    ASSERT_EQ(w->PageCont->count(), 1) << "one new SQL page for all the files";
    TFormDataSet* page = w->FormDataSetList().front();
    QStringList opened;
    for (const auto& sql : page->FrSql->SqlList())
        if (!sql->FileName().isEmpty())
            opened << sql->FileName();
    page->FrSql->SaveMemo();
    // The files open in the order of the drop, and index 2, the missing one, is passed over
    // without a message.
    EXPECT_EQ(opened, (QStringList{files[0], files[1], files[3]}));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

TEST_F(MainWindowSqlite, ClosingOneOfTwoWindowsLeavesTheFileAndTheLastWindowStoresItsPosition) {
    TFormMain* first = ConnectWindow();
    TFormMain* second = ConnectWindow();
    ASSERT_TRUE(first && second && first != second);
    first->move(40, 30);
    second->setGeometry(200, 150, 900, 640);
    Settle();
    const QString file = SettingInfo->SettingPath();
    // With the file gone, its mere existence later tells which of the two closes wrote the
    // settings.
    QFile::remove(file);
    ScriptedDialogs().ExpectMessage(mrYes);
    first->close();
    Settle();
    EXPECT_FALSE(QFile::exists(file)) << "one of two windows wrote the settings file";
    // Read back instead of reusing the numbers given above, because the platform may adjust a
    // geometry, and before the close, because the window is then deleted.
    const QRect last = second->geometry();
    ScriptedDialogs().ExpectMessage(mrYes);
    second->close();
    Settle();
    ASSERT_TRUE(QFile::exists(file));
    // A second settings object reads what was stored, so the check does not rest on values the
    // running settings hold in memory.
    TSettingInfo read{QStringList()};
    const TXMLMainFormType pos = read.IXMLSetting().System().MainForm();
    EXPECT_EQ(QRect(pos.Left(), pos.Top(), pos.Width(), pos.Height()), last);
    EXPECT_TRUE(FFrame->Closed()) << "the frame did not hear that its last window went";
}

TEST_F(MainWindowSqlite, ClosingTheProjectInTheLastWindowLeavesANewEmptyWindow) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    QPointer<TFormMain> alive(w);
    // Closing the last window would otherwise close the frame as well. With this flag the frame
    // stays open and gets a new empty window.
    w->SetClosingProject(true);
    ScriptedDialogs().ExpectMessage(mrYes);
    w->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
    ASSERT_EQ(FFrame->MainForms().size(), 1);
    EXPECT_TRUE(FFrame->MainForms().front()->EmptyMode());
    EXPECT_FALSE(FFrame->Closed());
}

struct TSelectCase {
    const char* Name;
    int Result;
    bool Connects;
};

TEST_F(MainWindowSqlite, TheSelectConnectionCommandConnectsOrLeavesTheWindowAsItWas) {
    // Cancel comes first and OK second on the same window, which also shows that a cancelled
    // choice leaves it able to connect.
    const TSelectCase cases[] = {{"Cancel", mrCancel, false}, {"Ok", mrOk, true}};
    auto* w = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(w);
    const QString caption = w->windowTitle();
    for (const TSelectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool withCurrent = false;
        // This is the window's own hook, not the one on the frame. It records that the command
        // passes false for the mode, checks that the dialog belongs to this window, and returns
        // the answer of the current case.
        w->ShowConnectDialog = [&](TFormConnect& dialog, TCustomConnectionMod*, bool inWithMode) {
            withCurrent = !inWithMode;
            EXPECT_EQ(dialog.ParentFrom(), w);
            dialog.SetPanelMode(TPanelMode::smDB);
            dialog.ListConnectNames(QString(), ConnName);
            return c.Result;
        };
        w->ActionList1->UpdateActions();
        ASSERT_TRUE(w->ActSelectConnect->Execute());
        Settle();
        EXPECT_TRUE(withCurrent);
        EXPECT_EQ(w->Connected(), c.Connects);
        EXPECT_EQ(w->windowTitle(), c.Connects ? ConnName : caption);
        EXPECT_EQ(w->StatusBar1->isHidden(), !c.Connects);
    }
    w->ActionList1->UpdateActions();
    EXPECT_EQ(w->ActEditConnect->Enabled(), w->ConnectionMod() != nullptr)
        << "the saved-connection editor opens on the window's connection";
}

TEST_F(MainWindowSqlite, AnEmptyWindowClosesWithoutQuestions) {
    ASSERT_EQ(FFrame->MainForms().size(), 1);
    auto* w = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(w && w->EmptyMode());
    QPointer<TFormMain> alive(w);
    w->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
    // No answer was queued either, so an empty window must close without asking for one.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

TEST_F(MainWindowSqlite, TheFirstWindowOpensItsApplicationMenuOnTheConnectionTabAndASecondDoesNot) {
    auto* first = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->AppMenuVisible());
    EXPECT_EQ(first->BackstageView->ActiveTab(), first->BackstageTabConnect);
    // The start window has used up the first show, which is why the second window below keeps its
    // application menu closed.
    EXPECT_FALSE(FFrame->IsFirstShow());
    ASSERT_EQ(ConnectWindow(), first); // no longer empty: the next window is a new one
    FFrame->CreateNewMainForm();
    Settle();
    ASSERT_EQ(FFrame->MainForms().size(), 2);
    auto* second = dynamic_cast<TFormMain*>(FFrame->MainForms().back());
    ASSERT_TRUE(second && second != first);
    EXPECT_FALSE(second->AppMenuVisible());
}

struct TLoadedCase {
    const char* Name;
    // WParam 1 asks for the tab in LParam, and WParam 0 leads to the first tab whatever LParam
    // holds, so (0, 2) ends on 0. With three tabs, (1, 3) asks for one that does not exist and
    // ends on 2, the last.
    qintptr WParam, LParam;
    int Expected; // the active tab afterwards (tab 2 is active before)
};

TEST_F(MainWindowSqlite, AProjectLoadedMessageActivatesTheAskedPageOrTheFirst) {
    const TLoadedCase cases[] = {
        {"AskedPage", 1, 1, 1},
        {"AskedPageBeyondTheLast", 1, 3, 2},
        {"NoPageAsked", 0, 2, 0},
    };
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i)
        w->ActNewSQLPage->Execute();
    ASSERT_EQ(w->PageCont->count(), 3);
    for (const TLoadedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        w->PageCont->setCurrentIndex(2);
        // The message is only queued by this call; the tab changes when Settle delivers it.
        PostMessage(w, WM_PROJECTLOADED, c.WParam, c.LParam);
        Settle();
        EXPECT_EQ(w->PageCont->currentIndex(), c.Expected);
        EXPECT_FALSE(w->StatusBar1->isHidden());
    }
}

TEST_F(MainWindowSqlite, ACsvFolderConnectionShowsOnlyTheFolderNameInTheFirstPanel) {
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("売上データ"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile csv(folder + QStringLiteral("/月次.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,name\n1,a\n");
    // Closing flushes the rows to disk before the connection reads the folder.
    csv.close();
    FFrame->ShowConnectDialog = [folder](TFormConnect& dialog) {
        dialog.SetPanelMode(TPanelMode::smCSV);
        dialog.EditCsvFolder->setText(folder);
        return int(mrOk);
    };
    ScriptedDialogs().ExpectMessage(mrOk); // the file engine may warn about a sheet without a schema
    FFrame->NewConnectionExecute(nullptr, TPanelMode::smCSV);
    Settle();
    // Drops the queued answer in case the engine gave no warning.
    ScriptedDialogs().Clear();
    auto* w = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(w && w->Connected());
    EXPECT_EQ(w->StatusBar1->PanelText(0), QStringLiteral("売上データ"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("売上データ"));
}

struct TLoginCase {
    const char* Name;
    const char* ConnectionType;
};

TEST_F(MainWindowSqlite, ACancelledLoginIsACancelOnEveryAccessLayer) {
    const TLoginCase cases[] = {{"UniDAC", "UniDAC"}, {"ADO", "ADO"}};
    TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(ConnName, false);
    // The hook is shared by the whole program, so the old one is kept and put back at the end.
    const TShowLoginDialogFunc old = DatModHooks.ShowLoginDialog;
    int asked = 0;
    // Plays a user who cancels: false refuses the login, and the counter shows that the question
    // was really put.
    DatModHooks.ShowLoginDialog = [&asked](const QString&, QString&, QString&) {
        ++asked;
        return false;
    };
    for (const TLoginCase& c : cases) {
        SCOPED_TRACE(c.Name);
        node.SetConnectionType(QString::fromLatin1(c.ConnectionType));
        if (QString::fromLatin1(c.ConnectionType) == QStringLiteral("ADO"))
            TAdoConnectionMod::SetConnectionStringNode(node, QStringLiteral("Provider=MSDASQL;DSN=none"));
        SettingInfo->GetConnectListFromXML();
        // Each layer is judged on its own: the counter must go from 0 to 1 in the first round and
        // from 1 to 2 in the second.
        const int before = asked;
        ScriptedDialogs().Clear();
        FFrame->NewConnectionExecute(nullptr, TPanelMode::smDB);
        Settle();
        EXPECT_EQ(asked, before + 1) << "the login was not asked";
        EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
        for (IMainForm* f : FFrame->MainForms())
            EXPECT_FALSE(dynamic_cast<TFormMain*>(f)->Connected());
    }
    DatModHooks.ShowLoginDialog = old;
}

TEST_F(MainWindowSqlite, TheExitSequenceStopsAtTheWindowWhoseCommitFailed) {
    TFormMain* first = ConnectWindow();
    TFormMain* second = ConnectWindow();
    ASSERT_TRUE(first && second);
    Sql(*first, QStringLiteral("PRAGMA foreign_keys = ON"));
    first->ActionList1->UpdateActions();
    ASSERT_TRUE(first->ActBeginTrans->Execute());
    Sql(*first, QString::fromUtf8(Cases()[0].DeferredViolation));
    // The exit asks the windows in the screen's order: the one in use comes first.
    first->activateWindow();
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), first);
    ScriptedDialogs().ExpectMessage(mrYes); // commit
    ScriptedDialogs().ExpectMessage(IDOK);  // its error
    FFrame->ActTerminateExecute();
    Settle();
    // Both messages belong to the first window: the commit question and the commit's error. The
    // refused close ends the sequence, so the second window is not asked and both remain.
    EXPECT_EQ(MessagesShown().size(), 2) << "the second window was asked: " << MessagesShown().join(u'|');
    EXPECT_EQ(FFrame->MainForms().size(), 2);
    EXPECT_FALSE(FFrame->Closed());
    EXPECT_TRUE(first->ConnectionMod()->InTransaction());
    first->ActionList1->UpdateActions();
    ASSERT_TRUE(first->ActRollBack->Execute());
}

struct TErrorCase {
    const char* Name;
    std::function<void()> Raise;
    int Shown; // messages the user sees
};

TEST_F(MainWindowSqlite, AnErrorOfACommandIsShownOnceAndCancelsAreSilent) {
    // Two entries throw the same EADOError and differ only in text: the one that reports a
    // cancelled connection stays silent, the other is shown. The message therefore matters as well
    // as the type.
    const TErrorCase cases[] = {
        {"Error", [] { throw Exception(QStringLiteral("壊れました")); }, 1},
        {"Abort", [] { Abort(); }, 0},
        {"InvalidOperation", [] { throw EInvalidOperation(QStringLiteral("今はできません")); }, 0},
        {"CancelledAdoLogin", [] { throw EADOError(QStringLiteral("接続はキャンセルされました。")); }, 0},
        {"OtherAdoError", [] { throw EADOError(QStringLiteral("プロバイダーがありません")); }, 1},
    };
    TFormMain* first = ConnectWindow();
    // With a second window open, an error that each window reported for itself would appear twice,
    // which a single window could not reveal.
    FFrame->CreateNewMainForm();
    Settle();
    ASSERT_TRUE(first);
    ASSERT_EQ(FFrame->MainForms().size(), 2);
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAction* act = first->ActionList1->Add();
        act->OnExecute = [&c](TAction*) { c.Raise(); };
        ScriptedDialogs().Clear();
        for (int i = 0; i < c.Shown; ++i)
            ScriptedDialogs().ExpectMessage(IDOK);
        // Goes through the QAction, as a click does, so the error takes the way from a command to
        // the user and does not reach the test as an exception.
        act->Action()->trigger();
        Settle();
        EXPECT_EQ(int(ScriptedDialogs().Shown().size()), c.Shown) << MessagesShown().join(u'|');
        delete act;
    }
}

TEST_F(MainWindowSqlite, TheWindowAndItsBarsTakeTheApplicationFont) {
    auto* w = dynamic_cast<TFormMain*>(FFrame->MainForms().front());
    ASSERT_TRUE(w);
    QFont f = FFrame->font();
    // Five points more than the present size, so the result cannot be mistaken for the font the
    // window already had.
    f.setPointSize(f.pointSize() + 5);
    FFrame->setFont(f);
    w->SetFont();
    EXPECT_EQ(w->font().pointSize(), f.pointSize());
    EXPECT_EQ(w->Ribbon1->font().pointSize(), f.pointSize());
    EXPECT_EQ(w->StatusBar1->font().pointSize(), f.pointSize());
}

// ---- PostgreSQL only: a run that the server is still busy with ----

class MainWindowPostgres : public MainWindowTest {
protected:
    void SetUp() override {
        SetUpFor(Cases()[1]);
        if (FSkipped) {
            QString why;
            Cases()[1].Make(FDb, why, FKeep);
            UNI_SKIP_FOR_MISSING_SERVER(why);
        }
        // Set after SetUpFor, which switched it off. No window has connected yet, so connections
        // made by the test find the new value.
        TUnidacConnectionMod::SetAsyncExec(SettingInfo->GetConnectionXMLNode(ConnName, false), true);
    }
    // The sessions other than the asking one that are running a statement containing marker.
    int ActiveRuns(TUniConnection& watcher, const QString& marker) {
        // The argument lands between the two wildcards: marker s_sleep gives LIKE '%s_sleep%'. The
        // watcher's own statement contains the marker too, so without the pid condition it would
        // count itself.
        const TRowsSink rows =
            Fetch(watcher, QStringLiteral("SELECT pid FROM pg_stat_activity WHERE state = 'active' AND "
                                          "pid <> pg_backend_pid() AND query LIKE '%%1%'")
                               .arg(marker));
        return int(rows.Rows.size());
    }
};

TEST_F(MainWindowPostgres, APageClosedDuringAnAsynchronousRunBreaksItAndTheWindowWorksOn) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    // A separate session, because the window's connection is occupied by the statement being
    // watched.
    std::unique_ptr<TUniConnection> watcher = FDb.Open();
    watcher->Connect();
    // The schema's name makes the statement this test's own on a shared server. The sequence
    // moves only when the statement gets past its sleep: a close that waited for the end instead
    // of breaking the run would leave it moved.
    const QString marker = FDb.Schema + QStringLiteral("_sleep");
    Exec(*watcher, QStringLiteral("CREATE SEQUENCE run_end"));
    TFormDataSet* page = w->ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true);
    ASSERT_TRUE(page);
    QPointer<TFormDataSet> alive(page);
    page->OpenDataSet(QStringLiteral("SELECT nextval('run_end') AS %1 FROM pg_sleep(30)").arg(marker),
                      TSelectMode::smSQL, true, -1, TCurrentMaxRecordCount::cmrNon);
    ASSERT_TRUE(page->AsyncSelectExecuting());
    // The close must hit a statement the server is already running; closing earlier would leave
    // nothing to break.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveRuns(*watcher, marker) == 1; }, 10000))
        << "the statement never reached the server";

    // A broken run may say so.
    for (int i = 0; i < 3; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    w->ActionList1->UpdateActions();
    ASSERT_TRUE(w->ActDeletePage->Enabled());
    ASSERT_TRUE(w->ActDeletePage->Execute());
    EXPECT_TRUE(alive.isNull()) << "the page is gone at once";
    EXPECT_TRUE(w->FormDataSetList().empty());
    // Well before the statement would have ended by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveRuns(*watcher, marker) == 0; }, 20000))
        << "the server still runs the statement of the closed page";
    Settle();
    // nextval is not undone by a rollback, so is_called turns true and stays so once the statement
    // gets past its sleep. The value 'broken' therefore proves the run was cut off before that
    // point.
    const TRowsSink ended = Fetch(
        *watcher, QStringLiteral("SELECT CASE WHEN is_called THEN 'ran' ELSE 'broken' END FROM run_end"));
    ASSERT_EQ(ended.Rows.size(), 1u);
    EXPECT_EQ(ended.Rows[0][0].ToText(), QStringLiteral("broken"));

    ASSERT_TRUE(w->Connected());
    TFormDataSet* next = w->ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true);
    next->OpenDataSet(QStringLiteral("SELECT 部署名 FROM 部署 ORDER BY 部署コード"), TSelectMode::smSQL, true,
                      -1, TCurrentMaxRecordCount::cmrNon);
    // The connection is still asynchronous, so the rows are there only when the run has ended and
    // its data set is active; the wait covers both.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !next->AsyncSelectExecuting() && next->DsMod() && next->DsMod()->DataSet() &&
                   next->DsMod()->DataSet()->Active();
        },
        10000));
    Settle();
    EXPECT_EQ(next->DsMod()->DataSet()->RecordCount(), 2);
    EXPECT_EQ(next->DsMod()->DataSet()->Fields()[0]->AsString(), QStringLiteral("営業"));
}

} // namespace
