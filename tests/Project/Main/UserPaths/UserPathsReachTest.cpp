// What a user reaches in the main window and the SQL editor: closing a window that holds SQL, the
// project commands, the workbook export's file choice, the editor's find, replace and popup, the
// select menu of a page over a connection, and the editor-kind chooser of the result grid.
#include "UserPathFixture.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/Backstage.h"
#include "Project/Main/shell/ExcelOutOption.h"
#include "Project/Main/workspace/editor/FormSelectEditer.h"
#include "Project/Main/workspace/editor/MyEditActions.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SkinScreenshot.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace user_paths;

namespace {

// Answers the modal windows that come up, one step each, in order: a step sees the active modal
// window and answers whether it took it (it is then done). The steps run from the event loop, so
// they reach windows that a command opens with exec(), also one that a step's own click opens.
class TModalScript {
public:
    using TStep = std::function<bool(QWidget* modal)>;
    explicit TModalScript(std::vector<TStep> steps) : FSteps(std::move(steps)) {
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            if (FNext >= FSteps.size()) {
                FTimer.stop();
                return;
            }
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || FRunning)
                return;
            FRunning = true;
            // Out of the timer's own call: a step that opens a modal window waits in it, and a
            // timer never fires while its own call is running.
            QTimer::singleShot(0, &FTimer, [this, modal] {
                FRunning = false;
                const size_t step = FNext++;
                if (!modal || !FSteps[step](modal))
                    FNext = step;
            });
        });
        FTimer.start(20);
    }
    size_t Done() const { return FNext; }

private:
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    bool FRunning = false;
    QTimer FTimer;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList MenuTexts(const QMenu* menu) {
    QStringList l;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            l << a->text();
    return l;
}

QMenu* SubMenu(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

class ReachUserPath : public UserPath {
protected:
    // The style module of the program (the editors' key map, the skin) for the whole test, as
    // the start-up makes it before any window.
    void SetUp() override {
        FSkin = std::make_unique<TSkinScope>(DefaultSkinName);
        UserPath::SetUp();
    }
    void TearDown() override {
        UserPath::TearDown();
        FSkin.reset();
    }
    std::unique_ptr<TSkinScope> FSkin;
    TFormMain* StartWindow() const { return dynamic_cast<TFormMain*>(FFrame->MainForms().value(0)); }
    // Makes the window the active one, so its shortcuts see the keys a user types.
    static void Activate(QWidget* w) {
        w->show();
        w->raise();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        Settle();
    }
    // What the exit command does ("終了" of the application menu), with the answer the
    // confirmation gets.
    void ExitWith(TFormMain& w, int answer) {
        ScriptedDialogs().ExpectMessage(answer);
        w.ActExit->Execute();
        Settle();
    }
};

// A window that holds a page with SQL asks before the program ends: the window "接続無し"
// opens and the start window, both once the user opened a page and typed into it.
TEST_P(ReachUserPath, AWindowWithAPageAsksBeforeTheProgramEnds) {
    struct TCase {
        const char* Name;
        bool ViaConnectNon;
    };
    for (const TCase& c : {TCase{"StartWindow", false}, TCase{"接続無し", true}}) {
        SCOPED_TRACE(c.Name);
        TFormMain* w = StartWindow();
        ASSERT_TRUE(w);
        if (c.ViaConnectNon) {
            ASSERT_TRUE(w->ActConnectNon->Execute());
            Settle();
            ASSERT_EQ(FFrame->MainForms().size(), 1) << "the empty start window is the one reused";
            w = StartWindow();
            EXPECT_EQ(w->windowTitle(), QStringLiteral("未接続"));
            EXPECT_FALSE(w->EmptyMode());
        }
        TFormDataSet* page = NewSqlPage(*w);
        ASSERT_TRUE(page);
        Type(*page, QStringLiteral("SELECT * FROM 部署"));
        QPointer<TFormMain> alive(w);
        ScriptedDialogs().Clear();
        ExitWith(*w, mrNo);
        EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("終了してよろしいですか？")});
        EXPECT_FALSE(alive.isNull()) << "No keeps the window";
        EXPECT_FALSE(FFrame->Closed());
        EXPECT_EQ(page->FrSql->Editor1->Text(), QStringLiteral("SELECT * FROM 部署"));
        if (c.ViaConnectNon) {
            // Yes ends the program.
            ExitWith(*w, mrYes);
            EXPECT_TRUE(FFrame->Closed());
            EXPECT_TRUE(alive.isNull());
        } else {
            w->ClosePages(false);
            Settle();
        }
    }
}

// The project commands of the window, the application menu and the recent projects are enabled;
// a file that is not a project is refused with a message and leaves the window as it was.
TEST_P(ReachUserPath, TheProjectCommandsRefuseAFileThatIsNoProject) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    const QString project = FProgram.filePath(QStringLiteral("売上.ovp"));
    WriteFile(project, "<Project/>");
    w->OnChooseFile = [project](QString& ioFileName, const QString&, const QString&, const QString&, bool) {
        ioFileName = project;
        return true;
    };
    SettingInfo->IXMLSetting().System().Application().ProjectHistory().Add(project);
    w->FillRecentLists();
    w->ActionList1->UpdateActions();
    EXPECT_TRUE(w->ActOpenProject->Enabled());
    EXPECT_TRUE(w->ActOpenProjectRibbon->Enabled());
    EXPECT_TRUE(w->ActSaveProject->Enabled());
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_TRUE(w->ActOpenProject->Execute());
    Settle();
    ASSERT_EQ(w->RbvgRecentProjectList->ItemCount(0), 1);
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_TRUE(w->RbvgRecentProjectList->Activate(0, 0));
    Settle();
    const QStringList shown = MessagesShown();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    for (const QString& text : shown)
        EXPECT_EQ(text, QStringLiteral("ファイルの形式が異なります。"));
    EXPECT_EQ(w->windowTitle(), ConnName);
    EXPECT_TRUE(w->ProjectFileName().isEmpty());
}

// Ctrl+F, Ctrl+R and F3 in the SQL editor of a page: the window's find and replace dialogs open
// on the editor, and find next selects the next occurrence.
TEST_P(ReachUserPath, FindReplaceAndFindNextWorkInTheSqlEditor) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    TSyntaxMemo* e = page->FrSql->Editor1;
    const QString sql = QStringLiteral("SELECT 氏名 FROM 社員\nWHERE 氏名 <> '' ORDER BY 氏名");
    Type(*page, sql);
    Activate(w);
    e->setFocus(Qt::OtherFocusReason);
    e->SetSelection(0, 0);
    Settle();
    w->EditActionList->UpdateActions();

    TSyntSearchDialogs::FreeDialogs();
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    Settle();
    TFindTextDlg* find = TSyntSearchDialogs::FindDialog();
    ASSERT_TRUE(find->isVisible()) << "Ctrl+F opens the find dialog";
    EXPECT_EQ(TSyntSearchDialogs::BoundEditor(), e);
    SaveScreenshot(find, QStringLiteral("UserPathsReach_FindDialog"));
    find->SetFindText(QStringLiteral("氏名"));
    find->BtnFind->click();
    Settle();
    const int first = int(sql.indexOf(QStringLiteral("氏名")));
    EXPECT_EQ(e->SelStart(), first);
    EXPECT_EQ(e->SelText(), QStringLiteral("氏名"));
    // The user closes the dialog and is back in the editor.
    find->hide();
    Activate(w);
    e->setFocus(Qt::OtherFocusReason);
    Settle();
    w->EditActionList->UpdateActions();
    QTest::keyClick(e, Qt::Key_F3);
    Settle();
    EXPECT_EQ(e->SelStart(), int(sql.indexOf(QStringLiteral("氏名"), first + 1))) << "F3 finds the next one";
    EXPECT_EQ(e->SelText(), QStringLiteral("氏名"));

    w->EditActionList->UpdateActions();
    QTest::keyClick(e, Qt::Key_R, Qt::ControlModifier);
    Settle();
    TReplaceTextDlg* replace = TSyntSearchDialogs::ReplaceDialog();
    EXPECT_TRUE(replace->isVisible()) << "Ctrl+R opens the replace dialog";
    EXPECT_EQ(TSyntSearchDialogs::BoundEditor(), e);
    SaveScreenshot(replace, QStringLiteral("UserPathsReach_ReplaceDialog"));
    replace->hide();
    TSyntSearchDialogs::FreeDialogs();
}

// A page moved into a floating window keeps the same keys: the editor hands them to the window's
// commands.
TEST_P(ReachUserPath, FindWorksInTheEditorOfAFloatingPage) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    Type(*page, QStringLiteral("SELECT 1"));
    ASSERT_TRUE(w->FloatPage(page));
    Settle();
    QWidget* floating = page->window();
    ASSERT_NE(floating, w) << "the page left the main window";
    Activate(floating);
    TSyntaxMemo* e = page->FrSql->Editor1;
    e->setFocus(Qt::OtherFocusReason);
    Settle();
    TSyntSearchDialogs::FreeDialogs();
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(TSyntSearchDialogs::FindDialog()->isVisible());
    EXPECT_EQ(TSyntSearchDialogs::BoundEditor(), e);
    TSyntSearchDialogs::FreeDialogs();
}

// The editor's popup holds the window's editing commands, and they work on the editor.
TEST_P(ReachUserPath, TheEditorPopupHoldsTheEditingCommandsAndTheyWork) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    TSyntaxMemo* e = page->FrSql->Editor1;
    Type(*page, QStringLiteral("select 1\nfrom 社員"));
    Activate(w);
    e->SetSelection(0, 6);
    QMenu* menu = page->FrSql->EditorPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(MenuTexts(menu),
              (QStringList{"コピー(&C)", "切り取り(&T)", "貼り付け(&P)", "すべて選択(&A)", "元に戻す(&U)",
                           "やり直し(&R)", "インデント", "インデント解除", "ブックマークを切替",
                           "ブックマークへ移動", "大文字に変換", "小文字に変換", "レンジ"}));
    QMenu* toggle = SubMenu(menu, QStringLiteral("ブックマークを切替"));
    QMenu* go = SubMenu(menu, QStringLiteral("ブックマークへ移動"));
    QMenu* range = SubMenu(menu, QStringLiteral("レンジ"));
    ASSERT_TRUE(toggle && go && range);
    EXPECT_EQ(toggle->actions().size(), 5);
    EXPECT_EQ(go->actions().size(), 5);
    EXPECT_FALSE(range->actions().isEmpty());
    menu->popup(e->mapToGlobal(QPoint(40, 20)));
    Settle();
    SaveScreenshot(menu, QStringLiteral("UserPathsReach_EditorPopup"));
    menu->hide();

    const auto trigger = [&](QAction* a) {
        page->FrSql->EditorPopup();
        ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
        a->trigger();
        Settle();
    };
    trigger(w->ActEditUpperCase->Action());
    EXPECT_EQ(e->Text(), QStringLiteral("SELECT 1\nfrom 社員"));
    e->SetCaretPos(QPoint(0, 1));
    trigger(toggle->actions().at(1));
    EXPECT_EQ(e->BookmarkLine(2), 1) << "ブックマーク2 is on the caret line";
    e->SetCaretPos(QPoint(0, 0));
    trigger(go->actions().at(1));
    EXPECT_EQ(e->CaretPos().y(), 1) << "ブックマークへ移動 2 goes back to it";
    e->SetSelection(0, 0);
    trigger(w->ActEditIndent->Action());
    EXPECT_TRUE(e->Text().startsWith(QStringLiteral("     SELECT"))) << e->Text().toStdString();
    trigger(w->ActEditUndo->Action());
    EXPECT_TRUE(e->Text().startsWith(QStringLiteral("SELECT"))) << e->Text().toStdString();
}

// The select menu of a page over the connection shows what the connection has: the native run,
// the record count and the connection's limiter in the caption of "すべて取得".
class ReachLimiterUserPath : public ReachUserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(true);
        node.SetMaxRecordCount(500);
    }
};

TEST_P(ReachLimiterUserPath, TheSelectMenuShowsWhatTheConnectionHas) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    TFrameSql* f = page->FrSql;
    emit f->PopSelect->aboutToShow();
    EXPECT_TRUE(f->ActSelectExecuteNative->Visible());
    EXPECT_EQ(f->ActSelectExecuteNative->Caption(), w->ConnectionMod()->NativeDatasetName());
    EXPECT_FALSE(f->ActSelectExecuteNative->Caption().isEmpty());
    EXPECT_TRUE(f->ActRecordCount->Enabled());
    EXPECT_EQ(f->ActSelectExecute->Caption(), QStringLiteral("すべて取得 (リミッター:500件)"));
    // "件数取得" sets the connection's record-count option, and the menu shows it checked.
    const bool before = w->ConnectionMod()->QueryRecCount();
    ASSERT_TRUE(f->ActRecordCount->Execute());
    EXPECT_NE(w->ConnectionMod()->QueryRecCount(), before);
    emit f->PopSelect->aboutToShow();
    EXPECT_EQ(f->ActRecordCount->Checked(), !before);
    // After a select the module's own limit speaks.
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT * FROM 部署")));
    emit f->PopSelect->aboutToShow();
    EXPECT_EQ(f->ActSelectExecute->Caption(), QStringLiteral("すべて取得 (リミッター:500件)"));
    // The native run runs.
    Type(*page, QStringLiteral("SELECT * FROM 社員"));
    ScriptedDialogs().Clear();
    if (GetParam().Async) // a native fetch cannot be cancelled, so the asynchronous page asks first
        ScriptedDialogs().ExpectMessage(mrOk);
    ASSERT_TRUE(Run(*page, f->ActSelectExecuteNative));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), 2);
    // A connection that takes no "@" parameters leaves the marker off.
    EXPECT_FALSE(f->ActAtHennkann->Checked());
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

// The ellipsis button of a BLOB cell opens the editor-kind chooser; its choice becomes the
// column's editor.
TEST_P(ReachUserPath, TheEditorKindChooserOpensFromTheGrid) {
    Sql(IsPostgres() ? QStringLiteral("CREATE TABLE 画像 (番号 INTEGER PRIMARY KEY, 中身 BYTEA)")
                     : QStringLiteral("CREATE TABLE 画像 (番号 INTEGER PRIMARY KEY, 中身 BLOB)"));
    Sql(IsPostgres() ? QStringLiteral("INSERT INTO 画像 VALUES (1, 'abc'::bytea)")
                     : QStringLiteral("INSERT INTO 画像 VALUES (1, X'616263')"));
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 番号, 中身 FROM 画像")));
    TGridBandedTableView* view = page->FrDBGrid->cxGTVSpeed;
    ASSERT_TRUE(view);
    const int col = view->Columns().IndexOfField(QStringLiteral("中身"));
    ASSERT_GE(col, 0);
    ASSERT_TRUE(view->Columns().Column(col).Properties.EllipsisButton);
    ASSERT_TRUE(view->Columns().Column(col).Properties.OnButtonClick);
    view->SetFocusedColumn(col);
    QString caption;
    TModalScript script({[&](QWidget* m) {
        auto* chooser = qobject_cast<TFormSelectEditer*>(m);
        if (!chooser)
            return false;
        caption = chooser->windowTitle();
        chooser->CmbType->setCurrentIndex(1); // テキスト
        chooser->BtnTest->click();
        SaveScreenshot(chooser, QStringLiteral("UserPathsReach_EditorKindChooser"));
        chooser->BtnOK->click();
        return true;
    }});
    view->Columns().Column(col).Properties.OnButtonClick(0);
    Settle();
    EXPECT_EQ(script.Done(), 1u) << "the chooser was shown";
    EXPECT_EQ(caption, QStringLiteral("エディタ選択 : 中身"));
    EXPECT_EQ(view->Columns().Column(col).Properties.Kind, TGridEditorKind::ekMemo);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(All, ReachUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);
INSTANTIATE_TEST_SUITE_P(All, ReachLimiterUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);
