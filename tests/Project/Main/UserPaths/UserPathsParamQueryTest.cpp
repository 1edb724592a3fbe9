// The tool windows of the main window as a user reaches them: the parameterised-query window
// runs one statement per row of a page of another main window (selected rows, in and outside the
// user's transaction, a failing row, a missing field), the field list's "View定義" shows a
// view's definition in the SQL viewer, and the key map lists exactly the strokes the SQL editor
// of a page honours.
#include "UserPathFixture.h"

#include "Platform/Editor/SyntCompletion.h"
#include "Platform/Editor/SyntKeyMapping.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/page/ParamQueryUnit.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/TableListUnit.h"
#include "Project/Main/workspace/editor/FormSqlViewUnit.h"
#include "Project/Main/workspace/editor/KeyMapUnit.h"
#include "Project/Main/workspace/ui/FrameParam.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QToolBar>

namespace {

using namespace user_paths;

const QString kSummary3of6 = QStringLiteral("3件実行し、6レコード影響を受けました。");

class UserPathParamQuery : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        if (FSkipped || HasFatalFailure())
            return;
        // Groups 1 to 4 of two rows each; the data page gives one row per group.
        Sql(QStringLiteral(
            "CREATE TABLE pq_target (id INTEGER NOT NULL PRIMARY KEY, grp INTEGER, val VARCHAR(40))"));
        for (int i = 1; i <= 8; ++i)
            Sql(QStringLiteral("INSERT INTO pq_target VALUES (%1, %2, 'old')").arg(i).arg((i + 1) / 2));
        Sql(QStringLiteral("CREATE TABLE pq_src (g INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))"));
        for (int g = 1; g <= 4; ++g)
            Sql(QStringLiteral("INSERT INTO pq_src VALUES (%1, '新%1')").arg(g));
        FWindow = ConnectWindow();
        ASSERT_TRUE(FWindow && FWindow->Connected());
        FDataWindow = ConnectWindow();
        ASSERT_TRUE(FDataWindow && FDataWindow->Connected());
        ScriptedDialogs().Clear();
        FDataPage = NewSqlPage(*FDataWindow);
        ASSERT_TRUE(FDataPage);
        ASSERT_TRUE(Select(*FDataPage, QStringLiteral("SELECT g, v FROM pq_src ORDER BY g")));
        ASSERT_TRUE(Ds(*FDataPage) && Ds(*FDataPage)->RecordCount() == 4);
    }

    // "パラメータクエリ一括実行" of the main window, as its tool menu runs it.
    TFormParamQuery* OpenParamQuery(TFormMain& w) {
        w.ActParamQuery->Update();
        if (!w.ActParamQuery->Enabled())
            return nullptr;
        w.ActParamQuery->Action()->trigger();
        Settle();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFormParamQuery*>(top);
                f && f->DatMod() == w.DatMod() && f->isVisible())
                return f;
        return nullptr;
    }
    // Opens the chooser's list and picks the entry with that caption.
    static bool ChooseData(TFormParamQuery& f, const QString& caption) {
        f.FillDataList();
        const int i = f.CmbData->findText(caption);
        if (i < 0)
            return false;
        f.CmbData->setCurrentIndex(i);
        emit f.CmbData->activated(i);
        Settle();
        return true;
    }
    static void Click(TFormParamQuery& f, TAction* a) {
        f.ActionList1->UpdateActions();
        ASSERT_TRUE(a->Enabled()) << a->Caption().toStdString();
        a->Action()->trigger();
        Settle();
    }
    // The statement typed and prepared ("パラメータ設定").
    static void Prepare(TFormParamQuery& f, const QString& sql) {
        f.FrSql->Editor1->SetText(sql);
        Click(f, f.ActParam);
    }
    static QStringList ParamNames(const TFormParamQuery& f) {
        QStringList l;
        for (const TParamInfo& p : f.ParamList())
            l << p.ParamName.toLower();
        return l;
    }
    // Selects grid rows first..last of the data grid, as a drag over the indicator does.
    static void SelectRows(TFormParamQuery& f, int first, int last) {
        f.GrvMain->ClearSelection();
        f.GrvMain->Selection().Add(first, last);
        f.GrvMain->SetFocusedRow(last);
    }
    QString ValOf(int id) {
        return Scalar(QStringLiteral("SELECT val FROM pq_target WHERE id = %1").arg(id));
    }
    // Ready to run: the window open, the other window's page chosen, three rows selected.
    TFormParamQuery* Ready() {
        TFormParamQuery* f = OpenParamQuery(*FWindow);
        if (!f)
            return nullptr;
        f->resize(980, 720);
        if (!ChooseData(*f, u' ' + FDataPage->Caption()))
            return nullptr;
        SelectRows(*f, 0, 2);
        return f;
    }

    TFormMain* FWindow = nullptr;
    TFormMain* FDataWindow = nullptr;
    TFormDataSet* FDataPage = nullptr;
};

TEST_P(UserPathParamQuery, ThreeSelectedRowsOfAnotherWindowsPageEachUpdateTwoRows) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), FWindow->windowTitle() + QStringLiteral(":パラメータクエリ実行"));
    // The chooser names both windows and the data page under its window.
    QStringList entries;
    for (int i = 0; i < f->CmbData->count(); ++i)
        entries << f->CmbData->itemText(i);
    EXPECT_TRUE(entries.contains(u'[' + FWindow->windowTitle() + u']')) << entries.join(u'/').toStdString();
    EXPECT_TRUE(entries.contains(u'[' + FDataWindow->windowTitle() + u']'));
    EXPECT_EQ(entries.indexOf(u' ' + FDataPage->Caption()),
              entries.lastIndexOf(u'[' + FDataWindow->windowTitle() + u']') + 1);
    EXPECT_EQ(f->DataPage(), FDataPage);
    EXPECT_EQ(f->GrvMain->RowCount(), 4);
    // Not prepared: nothing to run.
    f->ActionList1->UpdateActions();
    EXPECT_FALSE(f->ActExcuteSelection->Enabled());

    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = :v WHERE grp = :g"));
    EXPECT_EQ(ParamNames(*f), (QStringList{"v", "g"}));
    ASSERT_TRUE(f->FrParam);
    EXPECT_TRUE(f->FrParam->isVisibleTo(f));
    EXPECT_FALSE(f->FrParam->ToolBar1->isVisibleTo(f->FrParam));

    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    ASSERT_FALSE(MessagesShown().isEmpty());
    EXPECT_EQ(MessagesShown().back(), kSummary3of6);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val LIKE '新%'")),
              QStringLiteral("6"));
    EXPECT_EQ(ValOf(1), QStringLiteral("新1"));
    EXPECT_EQ(ValOf(6), QStringLiteral("新3"));
    EXPECT_EQ(ValOf(7), QStringLiteral("old"));
    EXPECT_EQ(ValOf(8), QStringLiteral("old"));

    // An edit of the statement asks for a new prepare before anything runs.
    f->FrSql->Editor1->SetText(QStringLiteral("UPDATE pq_target SET val = :v WHERE grp = :g AND 1 = 1"));
    f->ActionList1->UpdateActions();
    EXPECT_FALSE(f->ActExcuteSelection->Enabled());
    EXPECT_FALSE(f->ActExcuteAll->Enabled());

    // Cancelling the question of "全行実行" runs nothing.
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = 'all' WHERE grp = :g"));
    ScriptedDialogs().ExpectMessage(mrCancel);
    Click(*f, f->ActExcuteAll);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val = 'all'")),
              QStringLiteral("0"));
    ScriptedDialogs().ExpectMessage(mrOk);
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteAll);
    EXPECT_EQ(MessagesShown().back(), QStringLiteral("4件実行し、8レコード影響を受けました。"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val = 'all'")),
              QStringLiteral("8"));
}

// The chosen page goes with its window's "閉じる": the window lets go of its rows and has nothing
// to run.
TEST_P(UserPathParamQuery, TheChosenPageClosedLeavesNoRowsToRun) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = :v WHERE grp = :g"));
    f->ActionList1->UpdateActions();
    ASSERT_TRUE(f->ActExcuteSelection->Enabled());
    const QString caption = u' ' + FDataPage->Caption();
    FDataWindow->SelectPage(FDataPage);
    FDataWindow->ActDeletePage->Update();
    FDataWindow->ActDeletePage->Action()->trigger();
    Settle();
    FDataPage = nullptr;
    ASSERT_TRUE(FDataWindow->FormDataSetList().empty());
    EXPECT_EQ(f->DataPage(), nullptr);
    EXPECT_EQ(f->DSrcMoto.DataSet(), nullptr);
    f->ActionList1->UpdateActions();
    EXPECT_FALSE(f->ActExcuteSelection->Enabled());
    EXPECT_FALSE(f->ActExcuteAll->Enabled());
    EXPECT_EQ(f->GrvMain->RowCount(), 0);
    // The page is no longer offered.
    f->FillDataList();
    EXPECT_EQ(f->CmbData->findText(caption), -1);
}

TEST_P(UserPathParamQuery, AParameterWithoutAFieldFailsOnTheFirstRow) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = :nope WHERE grp = :g"));
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& d = ScriptedDialogs().Shown().back();
    EXPECT_EQ(d.DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(d.Text.startsWith(QStringLiteral("1行目でエラーが発生しました。"))) << d.Text.toStdString();
    EXPECT_TRUE(d.Text.contains(QStringLiteral("nope"))) << d.Text.toStdString();
    EXPECT_FALSE(d.Text.contains(kSummary3of6));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val <> 'old'")),
              QStringLiteral("0"));
}

// The second row breaks the primary key: the first stays run. Inside the user's transaction the
// message says so and a rollback takes it back; without one it says it was committed.
TEST_P(UserPathParamQuery, AFailingRowStopsTheRunAndSaysWhatHappenedToTheRowsBeforeIt) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    const QString insert =
        QStringLiteral("INSERT INTO pq_target (id, grp, val) VALUES (100 + :g * 0, :g, :v)");
    Prepare(*f, insert);
    Click(*f, f->ActTranStart);
    TCustomConnectionMod* conn = FWindow->ConnectionMod();
    ASSERT_TRUE(conn->InTransaction());
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    QString text = ScriptedDialogs().Shown().back().Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("2行目でエラーが発生しました。以降の行は実行していません。")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("それまでの1行は実行済みで、開いているトランザクションの中にあります。")))
        << text.toStdString();
    EXPECT_TRUE(conn->InTransaction());
    // Gone after the rollback.
    Click(*f, f->ActTranRollBack);
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE id = 100")), QStringLiteral("0"));

    // Without a transaction the first row is committed and the message says so.
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    text = ScriptedDialogs().Shown().back().Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("2行目でエラーが発生しました。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("それまでの1行は実行済みで、コミットされています。")))
        << text.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT val FROM pq_target WHERE id = 100")), QStringLiteral("新1"));
}

// Inside the user's transaction the runs wait for its end: a rollback takes all six rows back, a
// commit keeps them.
TEST_P(UserPathParamQuery, RunsInsideTheUsersTransactionEndWithIt) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = :v WHERE grp = :g"));
    Click(*f, f->ActTranStart);
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    EXPECT_EQ(MessagesShown().back(), kSummary3of6);
    Click(*f, f->ActTranRollBack);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val LIKE '新%'")),
              QStringLiteral("0"));
    Click(*f, f->ActTranStart);
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    Click(*f, f->ActTranCommit);
    EXPECT_FALSE(FWindow->ConnectionMod()->InTransaction());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val LIKE '新%'")),
              QStringLiteral("6"));
}

// "＠ﾊﾟﾗﾒｰﾀ" reads the markers of the code only: an address in a literal stays a literal.
TEST_P(UserPathParamQuery, AtMarkersOutsideLiteralsOnlyBecomeParameters) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    f->ActAtHennkann->Action()->trigger();
    ASSERT_TRUE(f->ActAtHennkann->Checked());
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = 'a@b.com' WHERE grp = @g -- to x@y"));
    EXPECT_EQ(ParamNames(*f), (QStringList{"g"}));
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    EXPECT_EQ(MessagesShown().back(), kSummary3of6);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val = 'a@b.com'")),
              QStringLiteral("6"));
}

// A page's line-by-line run on the same connection between the prepare and the run changes the
// connection's shared command; the window runs what it prepared.
TEST_P(UserPathParamQuery, APagesRunBetweenPrepareAndRunDoesNotChangeWhatTheWindowRuns) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    Prepare(*f, QStringLiteral("UPDATE pq_target SET val = :v WHERE grp = :g"));
    TFormDataSet* page = NewSqlPage(*FWindow);
    ASSERT_TRUE(page);
    Type(*page, QStringLiteral("UPDATE pq_target SET val = 'page' WHERE id = 8"));
    ScriptedDialogs().ExpectMessage(mrYes);
    ASSERT_TRUE(Run(*page, page->FrSql->ActLineExecute));
    EXPECT_EQ(ValOf(8), QStringLiteral("page"));
    Sql(QStringLiteral("UPDATE pq_target SET val = 'old' WHERE id = 8"));
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(*f, f->ActExcuteSelection);
    EXPECT_EQ(MessagesShown().back(), kSummary3of6);
    EXPECT_EQ(ValOf(8), QStringLiteral("old"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM pq_target WHERE val LIKE '新%'")),
              QStringLiteral("6"));
}

// The window answers the connection's parameter requests while it exists and gives the event
// back when it goes: a page's run afterwards never reaches the freed window (ASan sees a call).
TEST_P(UserPathParamQuery, APagesRunAfterTheWindowWentDoesNotReachIt) {
    TCustomConnectionMod* conn = FWindow->ConnectionMod();
    ASSERT_FALSE(bool(conn->OnDataSetParam));
    TFormParamQuery* f = OpenParamQuery(*FWindow);
    ASSERT_TRUE(f);
    EXPECT_TRUE(bool(conn->OnDataSetParam));
    f->close();
    delete f;
    Settle();
    EXPECT_FALSE(bool(conn->OnDataSetParam));
    TFormDataSet* page = NewSqlPage(*FWindow);
    ASSERT_TRUE(page);
    Type(*page, QStringLiteral("UPDATE pq_target SET val = 'after' WHERE id = 1"));
    ScriptedDialogs().ExpectMessage(mrYes);
    ASSERT_TRUE(Run(*page, page->FrSql->ActLineExecute));
    EXPECT_EQ(ValOf(1), QStringLiteral("after"));
    // The command opens a new window, which takes the event again.
    TFormParamQuery* again = OpenParamQuery(*FWindow);
    ASSERT_TRUE(again);
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(bool(conn->OnDataSetParam));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathParamQuery, ::testing::ValuesIn(UserCases()), UserCaseName);

// One picture of the window is enough.
const std::vector<TUserCase>& SqliteSyncCase() {
    static const std::vector<TUserCase> cases = {{"SQLite_sync", "SQLite", false}};
    return cases;
}

class UserPathParamQueryPicture : public UserPathParamQuery {};

TEST_P(UserPathParamQueryPicture, TheWindowReadyToRun) {
    TFormParamQuery* f = Ready();
    ASSERT_TRUE(f);
    Prepare(*f, QStringLiteral("UPDATE pq_target\n   SET val = :v\n WHERE grp = :g"));
    const QString path = SaveScreenshot(f, QStringLiteral("UserPathParamQuery-Window"));
    EXPECT_TRUE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Picture, UserPathParamQueryPicture, ::testing::ValuesIn(SqliteSyncCase()),
                         UserCaseName);

// ---- "View定義" of the field list

class UserPathViewDef : public UserPath {
protected:
    bool IsFirebird() const { return std::string(GetParam().Engine) == "Firebird"; }
    static void ChooseTable(TFormMain& w, const QString& table) {
        w.FrTableList->SetSelectedTableIndex(TableIndex(w, table));
        w.FrTableList->SetNeedSetFieldList(true);
        w.IdleWork();
        Settle();
    }
};

TEST_P(UserPathViewDef, TheFieldListShowsTheViewsDefinitionInTheViewer) {
    if (IsFirebird())
        Sql(QStringLiteral(
            "CREATE VIEW \"部署一覧\" AS SELECT \"部署コード\", \"部署名\" FROM \"部署\" WHERE "
            "\"部署コード\" > 0"));
    else
        Sql(QStringLiteral(
            "CREATE VIEW 部署一覧 AS SELECT 部署コード, 部署名 FROM 部署 WHERE 部署コード > 0"));
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    ScriptedDialogs().Clear();
    ASSERT_GE(TableIndex(*w, QStringLiteral("部署一覧")), 0);
    ASSERT_TRUE(w->FrFieldList);
    // A table has no definition to show.
    ChooseTable(*w, QStringLiteral("部署"));
    TAction* act = w->FrFieldList->ActShowVeiwDef;
    act->Update();
    EXPECT_TRUE(act->Visible());
    EXPECT_FALSE(act->Enabled());
    w->ActShowVeiwDefForm->Update();
    EXPECT_FALSE(w->ActShowVeiwDefForm->Visible());

    ChooseTable(*w, QStringLiteral("部署一覧"));
    act->Update();
    ASSERT_TRUE(act->Enabled());
    act->Action()->trigger();
    Settle();
    TFormSqlView* v = w->FrFieldList->SqlViewForm();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("VIEW定義"));
    ASSERT_EQ(v->TabCount(), 1);
    EXPECT_EQ(v->TabCaption(0), QStringLiteral("部署一覧"));
    const QString definition = v->Editor1->Text();
    EXPECT_TRUE(definition.contains(QStringLiteral("部署名"))) << definition.toStdString();
    EXPECT_TRUE(definition.contains(QStringLiteral("> 0"))) << definition.toStdString();
    for (const QString& line : definition.split(u'\n'))
        EXPECT_FALSE(line.trimmed().isEmpty()) << definition.toStdString();
    // Formatted on demand.
    v->ActionList1->UpdateActions();
    ASSERT_TRUE(v->ActSQLSlice->Enabled());
    v->ActSQLSlice->Execute();
    const QString formatted = v->Editor1->Text();
    EXPECT_NE(formatted, definition);
    EXPECT_TRUE(formatted.contains(QStringLiteral("部署名"))) << formatted.toStdString();
    // The main window's command reaches the viewer now, and restores it when minimised.
    w->ActShowVeiwDefForm->Update();
    EXPECT_TRUE(w->ActShowVeiwDefForm->Visible());
    v->showMinimized();
    w->ActShowVeiwDefForm->Action()->trigger();
    Settle();
    EXPECT_FALSE(v->isMinimized());
    // A second show of the same view keeps one tab.
    act->Action()->trigger();
    Settle();
    EXPECT_EQ(v->TabCount(), 1);
    if (std::string(GetParam().Engine) == "SQLite") {
        v->resize(720, 420);
        EXPECT_TRUE(QFile::exists(SaveScreenshot(v, QStringLiteral("UserPathViewDef-Viewer"))));
    }
}

const std::vector<TUserCase>& ViewDefCases() {
    static const std::vector<TUserCase> cases = {
        {"SQLite_sync", "SQLite", false},
        {"PostgreSQL_sync", "PostgreSQL", false},
        {"MySQL_sync", "MySQL", false},
        {"Firebird_sync", "Firebird", false},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, UserPathViewDef, ::testing::ValuesIn(ViewDefCases()), UserCaseName);

// ---- the key map against the SQL editor of a page

// What a key can change in the editor and around it.
struct TEditorShot {
    QString Text;
    int Anchor = 0, Caret = 0;
    long FirstLine = 0, XOffset = 0;
    int Zoom = 0;
    long Overtype = 0, SelectionMode = 0, Selections = 0;
    QVector<int> Bookmarks;
    QString Clip;
    bool ListActive = false;
    bool Completion = false;
    QSet<QWidget*> Tops;
    bool operator==(const TEditorShot&) const = default;
};

QSet<QWidget*> VisibleTops() {
    QSet<QWidget*> s;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            s.insert(w);
    return s;
}

TEditorShot Shot(TFrameSql& frame) {
    TSyntaxMemo& e = *frame.Editor1;
    TEditorShot s;
    s.Text = e.Text();
    s.Anchor = int(e.SendScintilla(QsciScintillaBase::SCI_GETANCHOR));
    s.Caret = int(e.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    s.FirstLine = e.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    s.XOffset = e.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
    s.Zoom = e.ZoomPercent();
    s.Overtype = e.SendScintilla(QsciScintillaBase::SCI_GETOVERTYPE);
    s.SelectionMode = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONMODE);
    s.Selections = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS);
    for (int i = 0; i < TSyntaxMemo::kBookmarkCount; ++i)
        s.Bookmarks << e.BookmarkLine(i);
    s.Clip = QApplication::clipboard()->text();
    s.ListActive = e.isListActive();
    s.Completion = frame.AutoCompletePopup && frame.AutoCompletePopup->isVisible();
    s.Tops = VisibleTops();
    return s;
}

enum class TKeySetup { Plain, Selection, AfterUndo, ListOpen, SearchMarks };

void PrepareEditor(TFrameSql& frame, TKeySetup setup) {
    TSyntaxMemo& e = *frame.Editor1;
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("    Select abc_Def, Ghi FROM tbl_x WHERE n = %1 -- row").arg(i);
    e.SendScintilla(QsciScintillaBase::SCI_CANCEL);
    e.SetText(lines.join(u'\n') + QStringLiteral("\nx"));
    e.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // One step to undo: the "x" at the end goes.
    const int end = int(e.Text().size());
    e.SetSelection(end - 1, 1);
    e.SetSelText(QString());
    if (setup == TKeySetup::AfterUndo)
        e.undo();
    e.SendScintilla(QsciScintillaBase::SCI_SETOVERTYPE, 0UL);
    e.SetZoomPercent(100);
    for (int i = 0; i < TSyntaxMemo::kBookmarkCount; ++i)
        e.SetBookmark(i, 2);
    e.ClearSearchMarks();
    QApplication::clipboard()->setText(QStringLiteral("CLIPTEXT"));
    e.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 5UL);
    e.SetCaretPos(QPoint(10, 12));
    e.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 5UL);
    if (setup == TKeySetup::Selection) {
        const int lineStart =
            int(e.Text().indexOf(QStringLiteral("    Select abc_Def, Ghi FROM tbl_x WHERE n = 12")));
        e.SetSelection(lineStart + 4, 6);
    }
    if (setup == TKeySetup::ListOpen)
        e.showUserList(1, {QStringLiteral("alpha"), QStringLiteral("beta")});
    if (setup == TKeySetup::SearchMarks) {
        e.AddSearchMark(20, 3);
        e.AddSearchMark(400, 3);
    }
    e.window()->activateWindow();
    e.setFocus();
    QCoreApplication::processEvents();
}

void CloseNewTops(const QSet<QWidget*>& before) {
    for (QWidget* w : VisibleTops())
        if (!before.contains(w))
            w->close();
    QCoreApplication::processEvents();
}

// Whether after differs from before only by one character typed over the selection (or at the
// caret): what a key the mapping does not name does.
bool OnlyTyped(const TEditorShot& before, const TEditorShot& after) {
    const int from = std::min(before.Anchor, before.Caret), to = std::max(before.Anchor, before.Caret);
    // Scintilla's positions are bytes; the test's text is ASCII up to the caret.
    const QString head = before.Text.left(from), tail = before.Text.mid(to);
    if (after.Text.size() > head.size() + tail.size() + 1 || !after.Text.startsWith(head) ||
        !after.Text.endsWith(tail))
        return false;
    TEditorShot rest = after;
    rest.Text = before.Text;
    rest.Anchor = before.Anchor;
    rest.Caret = before.Caret;
    rest.Selections = before.Selections;
    rest.SelectionMode = before.SelectionMode;
    return rest == before;
}

// Sends the stroke to the editor after the setup; answers whether anything changed (or, with
// typingCounts false, whether anything changed beyond a typed character).
bool SendStroke(TFrameSql& frame, const QKeySequence& stroke, TKeySetup setup, bool typingCounts = true) {
    PrepareEditor(frame, setup);
    const TEditorShot before = Shot(frame);
    const QKeyCombination k = stroke[0];
    QTest::keyClick(frame.Editor1, k.key(), k.keyboardModifiers());
    QCoreApplication::processEvents();
    const TEditorShot after = Shot(frame);
    CloseNewTops(before.Tops);
    if (before == after)
        return false;
    return typingCounts || !OnlyTyped(before, after);
}

// With the style module the program starts with: it holds the key mapping every editor takes.
class UserPathKeyMap : public UserPath {
protected:
    void SetUp() override {
        FColors = SkinColors;
        FStyle = std::make_unique<TComMod>();
        ComMod = FStyle.get();
        FStyle->DataModuleCreate();
        FStyle->SetSKin(QString::fromLatin1(DefaultSkinName));
        UserPath::SetUp();
    }
    void TearDown() override {
        delete TFormKeyMap::Existing();
        UserPath::TearDown();
        FStyle->DataModuleDestroy();
        ComMod = nullptr;
        FStyle.reset();
        SkinColors = FColors;
    }
    TSkinColorSet FColors;
    std::unique_ptr<TComMod> FStyle;
};

TEST_P(UserPathKeyMap, EveryListedStrokeIsHonouredByThePagesEditor) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    ScriptedDialogs().Clear();
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    TFrameSql& frame = *page->FrSql;
    w->activateWindow();
    frame.Editor1->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), frame.Editor1) << "the search commands act on the focused editor";
    frame.Editor1->setMinimumHeight(120);
    w->ActShowKeyMap->Update();
    ASSERT_TRUE(w->ActShowKeyMap->Enabled());
    w->ActShowKeyMap->Action()->trigger();
    Settle();
    TFormKeyMap* keyMap = TFormKeyMap::Existing();
    ASSERT_TRUE(keyMap && keyMap->isVisible());
    ASSERT_TRUE(ComMod);
    // The window lists the mapping the editors run with.
    TMemTable& t = keyMap->ClientDataSet1;
    ASSERT_EQ(t.RecordCount(), ComMod->SyntKeyMapping1.Items().size());
    const QSet<QWidget*> keep = VisibleTops();
    QStringList ignored;
    int checked = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const QString name = t.FieldByName(QStringLiteral("NAME"))->AsString();
        const QString keys = t.FieldByName(QStringLiteral("KEY"))->AsString();
        if (keys.isEmpty())
            continue;
        for (const QString& key : keys.split(u',')) {
            const QKeySequence stroke = QKeySequence::fromString(key, QKeySequence::PortableText);
            ASSERT_FALSE(stroke.isEmpty()) << key.toStdString();
            bool honoured = false;
            for (TKeySetup setup : {TKeySetup::Plain, TKeySetup::Selection, TKeySetup::AfterUndo,
                                    TKeySetup::ListOpen, TKeySetup::SearchMarks})
                if (SendStroke(frame, stroke, setup)) {
                    honoured = true;
                    break;
                }
            ++checked;
            if (!honoured)
                ignored << name + u' ' + key;
        }
    }
    CloseNewTops(keep);
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(ignored.isEmpty()) << ignored.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join(u'\n').toStdString();
}

// The other way round: a key with Ctrl or Alt that the map does not list does nothing in an
// editor (it does not type either).
TEST_P(UserPathKeyMap, EveryStrokeTheEditorHonoursIsListed) {
    ASSERT_TRUE(ComMod);
    TFrameSql frame;
    frame.resize(700, 400);
    frame.show();
    const TSyntKeyMapping& m = ComMod->SyntKeyMapping1;
    QList<Qt::Key> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys << Qt::Key(k);
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << Qt::Key(k);
    for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k)
        keys << Qt::Key(k);
    keys << Qt::Key_Left << Qt::Key_Right << Qt::Key_Up << Qt::Key_Down << Qt::Key_Home << Qt::Key_End
         << Qt::Key_PageUp << Qt::Key_PageDown << Qt::Key_Insert << Qt::Key_Delete << Qt::Key_Backspace
         << Qt::Key_Return << Qt::Key_Tab << Qt::Key_Space << Qt::Key_BracketLeft << Qt::Key_BracketRight
         << Qt::Key_Slash << Qt::Key_Backslash << Qt::Key_Minus << Qt::Key_Plus << Qt::Key_Escape;
    const Qt::KeyboardModifiers mods[] = {
        Qt::ControlModifier,
        Qt::AltModifier,
        Qt::ControlModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier,
        Qt::AltModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
    };
    QStringList unlisted;
    for (Qt::Key key : keys)
        for (Qt::KeyboardModifiers mod : mods) {
            const QKeySequence stroke(QKeyCombination(mod, key));
            if (m.FindKey(stroke))
                continue;
            // "+" is typed with Shift: Ctrl+Shift++ is the listed Ctrl++.
            if (key == Qt::Key_Plus && (mod & Qt::ShiftModifier) &&
                m.FindKey(QKeySequence(QKeyCombination(mod & ~Qt::ShiftModifier, key))))
                continue;
            for (TKeySetup setup : {TKeySetup::Plain, TKeySetup::Selection})
                if (SendStroke(frame, stroke, setup, false)) {
                    unlisted << stroke.toString(QKeySequence::PortableText);
                    break;
                }
        }
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(u' ').toStdString();
}

TEST_P(UserPathKeyMap, TheApplicationFramesCommandShowsTheSameWindow) {
    FFrame->ActShowKeyMap->Update();
    ASSERT_TRUE(FFrame->ActShowKeyMap->Enabled());
    FFrame->ActShowKeyMap->Execute();
    Settle();
    TFormKeyMap* first = TFormKeyMap::Existing();
    ASSERT_TRUE(first && first->isVisible());
    first->showMinimized();
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    ScriptedDialogs().Clear();
    w->ActShowKeyMap->Update();
    w->ActShowKeyMap->Action()->trigger();
    Settle();
    EXPECT_EQ(TFormKeyMap::Existing(), first);
    EXPECT_FALSE(first->isMinimized());
    first->EditField->setText(QStringLiteral("Ctrl+Shift"));
    first->resize(560, 640);
    EXPECT_TRUE(QFile::exists(SaveScreenshot(first, QStringLiteral("UserPathKeyMap-Window"))));
    delete first;
    EXPECT_EQ(TFormKeyMap::Existing(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editor, UserPathKeyMap, ::testing::ValuesIn(SqliteSyncCase()), UserCaseName);

} // namespace
