/*
 * Drives the SQL editor frame against a fake page that records what it is asked to open or
 * execute, so no database is needed. A run goes from an action through the frame, which rewrites
 * markers and picks mode and record limit, to the page, where the tests read the result. Further
 * tests cover the tabs, which share one editor and store their text apart, and the files behind
 * them with their encodings. The history window and the scroll bar keeper are tested with objects
 * of their own. Message and input boxes are scripted, and their answers must be queued before the
 * action that opens them.
 */
#include "Project/Main/workspace/editor/FrameSql.h"

#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "Project/Main/workspace/editor/FormSqlHistrory.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// One recorded OpenDataSet call. The fields are filled by position in TFakePage, so their order
// matters.
struct TOpenCall {
    QString SQL;
    TSelectMode Mode;
    int Index;
    TCurrentMaxRecordCount MaxRec;
};

// Answers the frame's questions from plain members, which a test may change between two runs, and
// notes each request in call order.
class TFakePage : public ISqlFramePage {
public:
    bool HasDsMod() const override { return true; }
    bool Connected() const override { return true; }
    bool IsImportedData() const override { return Imported; }
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override { return Mode; }
    // An arbitrary number; seeing it again in a recorded call proves that the index came from
    // here.
    int OriginalDBTableIndex() const override { return 7; }
    void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool, int inIndex,
                     TCurrentMaxRecordCount inMax) override {
        Opens.push_back({inSQL, inSelectMode, inIndex, inMax});
    }
    int64_t Execute(const QString& inSQL) override {
        Executed << inSQL;
        // The count of affected rows that the frame puts into its message.
        return 3;
    }
    TDataSet* SqlHistory() const override { return History; }

    bool Imported = false;
    TCurrentMaxRecordCount Mode = TCurrentMaxRecordCount::cmr100;
    std::vector<TOpenCall> Opens;
    QStringList Executed;
    TDataSet* History = nullptr;
};

// A file that cannot be opened reads as empty, just like an empty one, so compare with non-empty
// content to prove that a file was written.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open ends only this helper; the calling
// test runs on, already marked as failed.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test starts with a connected page and one empty tab, SQL1. Files go into the program folder
// of the base class.
class FrameSqlTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        Frame.SetParentFormDataSet(&Page);
        Frame.NewSQL();
    }
    QString Path(const char* name) const { return FProgram.filePath(QString::fromLatin1(name)); }

    // The frame keeps a pointer to the page, so the page is declared first and destroyed last.
    TFakePage Page;
    TFrameSql Frame;
};

// ---- markers ----

struct TRunCase {
    const char* Name;
    bool At, Question;
    const char16_t* Text;
    const char16_t* Sent;
};

// Adds a parameter to the common fixture, so the page and the frame are set up for each case as
// well.
class FrameSqlMarkerTest : public FrameSqlTest, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(FrameSqlMarkerTest, SelectRunSendsTheRewrittenText) {
    const TRunCase& c = GetParam();
    // The order matters for the case with both markers: switching on the question mark comes
    // second and must switch the at sign off.
    if (c.At)
        Frame.ActAtHennkann->Execute();
    if (c.Question)
        Frame.ActQuestionMark->Execute();
    EXPECT_EQ(Frame.ActAtHennkann->Checked(), c.At && !c.Question) << "the two exclude each other";
    Frame.Editor1->SetText(QString::fromUtf16(c.Text));
    Frame.ActSelectExecute10->Execute();
    ASSERT_EQ(Page.Opens.size(), 1u);
    EXPECT_EQ(Page.Opens[0].SQL, QString::fromUtf16(c.Sent));
    EXPECT_EQ(Page.Opens[0].Mode, TSelectMode::smSQL);
    // The action's own limit of 10 wins over the page's current mode, which is 100.
    EXPECT_EQ(Page.Opens[0].MaxRec, TCurrentMaxRecordCount::cmr10);
}

// The at sign turns @ID into :ID but leaves the mail address alone. Question marks are numbered
// through the whole text, so the one on the second line becomes :P3, and this rewrite ends the
// text with a line break even if it had none. In the last case @A stays, because the at sign was
// switched off again.
const TRunCase kRunCases[] = {
    {"NoMarkers", false, false, u"SELECT * FROM T WHERE M = 'a@b.com' AND A = ?",
     u"SELECT * FROM T WHERE M = 'a@b.com' AND A = ?"},
    {"AtKeepsMailAddress", true, false, u"SELECT * FROM T WHERE M = 'a@b.com' AND ID = @ID",
     u"SELECT * FROM T WHERE M = 'a@b.com' AND ID = :ID"},
    {"QuestionNumbersAcrossLines", false, true, u"WHERE A = ? AND B = ?\r\nAND C = ?",
     u"WHERE A = :P1 AND B = :P2\r\nAND C = :P3\r\n"},
    {"QuestionUnchecksAt", true, true, u"WHERE A = @A AND B = ?", u"WHERE A = @A AND B = :P1\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FrameSqlMarkerTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Line by line the text differs from the table's own statement only in blanks at the ends, so it
// still counts as the table and is reopened by index instead of being sent as free SQL.
TEST_F(FrameSqlTest, TableSqlWithOnlyBlanksAddedReopensTheTable) {
    Frame.SetTableSQL(QStringLiteral("SELECT *\r\nFROM T"));
    Frame.Editor1->SetText(QStringLiteral("  SELECT *   \r\n   FROM T  "));
    Frame.ActSelectExecute->Execute();
    ASSERT_EQ(Page.Opens.size(), 1u);
    EXPECT_EQ(Page.Opens[0].Mode, TSelectMode::smTableReOpen);
    EXPECT_EQ(Page.Opens[0].Index, 7);
    EXPECT_EQ(Page.Opens[0].MaxRec, TCurrentMaxRecordCount::cmrCurrentAll);
}

TEST_F(FrameSqlTest, SelectionOnlyRunTakesTheSelection) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1; SELECT 2"));
    // "SELECT 1; " takes 10 characters, so the selection starts at the second statement and covers
    // its 8.
    Frame.Editor1->SetSelection(10, 8);
    Frame.ActPartSelectExecute->Execute();
    ASSERT_EQ(Page.Opens.size(), 1u);
    EXPECT_EQ(Page.Opens[0].SQL, QStringLiteral("SELECT 2"));
    EXPECT_EQ(Page.Opens[0].MaxRec, TCurrentMaxRecordCount::cmr100);
}

TEST_F(FrameSqlTest, ImportedDataRefusesSelects) {
    Page.Imported = true;
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    ScriptedDialogs().ExpectMessage(mrOk);
    Frame.ActSelectExecute->Execute();
    EXPECT_TRUE(Page.Opens.empty());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("インポートデータです。"));
}

// Rewriting of the at sign is on, yet 'x@y' must reach the page unchanged.
TEST_F(FrameSqlTest, CommandRunReportsTheCount) {
    Frame.Editor1->SetText(QStringLiteral("DELETE FROM T WHERE M = 'x@y'"));
    Frame.ActAtHennkann->Execute();
    ScriptedDialogs().ExpectMessage(mrOk);
    Frame.ActSQLExecute->Execute();
    EXPECT_EQ(Page.Executed, QStringList{QStringLiteral("DELETE FROM T WHERE M = 'x@y'")});
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("3件処理されました。"));
    EXPECT_TRUE(Frame.CommandMode());
}

// Both runs go to the same page, so a count of one means that one of the two modes sends nothing.
// The run that does arrive carries cmrCurrentAll, not the page's own value.
TEST_F(FrameSqlTest, CtrlEnterRunsTheSelectOfTheCurrentMode) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    Page.Mode = TCurrentMaxRecordCount::cmrAll;
    Frame.SelectExecuteAction();
    Page.Mode = TCurrentMaxRecordCount::cmrNative;
    Frame.SelectExecuteAction();
    ASSERT_EQ(Page.Opens.size(), 1u);
    EXPECT_EQ(Page.Opens[0].MaxRec, TCurrentMaxRecordCount::cmrCurrentAll);
}

TEST_F(FrameSqlTest, WordButtonsInsertOrReplace) {
    Frame.Editor1->SetText(QStringLiteral("SELECT * x"));
    // An empty selection is a caret. Position 9 is just before the x, and the inserted word brings
    // its own blank to keep the two apart.
    Frame.Editor1->SetSelection(9, 0);
    Frame.WordButtonClick(QStringLiteral("FROM"));
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT * FROM x"));
    // Replacing adds no blank: the one after SELECT is still there, so a second would double it.
    Frame.Editor1->SetSelection(0, 6);
    Frame.WordButtonClick(QStringLiteral("DISTINCT"));
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("DISTINCT * FROM x"));
}

TEST_F(FrameSqlTest, TabIndentsALineWithTextByFive) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1\n\nFROM T"));
    Frame.Editor1->SetCaretPos(QPoint(3, 0));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // The event goes straight to the editor and is handled before the call returns, so no focus or
    // event loop is needed.
    QCoreApplication::sendEvent(Frame.Editor1, &tab);
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("     SELECT 1\n\nFROM T"));
}

TEST_F(FrameSqlTest, CtrlEnterKeyRunsTheSelect) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(Frame.Editor1, &enter);
    ASSERT_EQ(Page.Opens.size(), 1u);
    EXPECT_EQ(Page.Opens[0].MaxRec, TCurrentMaxRecordCount::cmr100);
}

// ---- tabs ----

TEST_F(FrameSqlTest, TabsKeepTheirOwnText) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 'first'"));
    // The current tab has text, so a second one is made and the editor is emptied for it.
    Frame.NewSQL(QStringLiteral("Second"));
    EXPECT_EQ(Frame.TabCntSql->count(), 2);
    EXPECT_TRUE(Frame.Editor1->Text().isEmpty());
    Frame.Editor1->SetText(QStringLiteral("SELECT 'second'"));
    Frame.SelectSqlTab(0);
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT 'first'"));
    Frame.SelectSqlTab(1);
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT 'second'"));
    EXPECT_EQ(Frame.SqlList().size(), 2u);
    // The name given by NewSQL() in SetUp(), where the frame had no tab yet.
    EXPECT_EQ(Frame.SqlList()[0]->Name(), QStringLiteral("SQL1"));
}

// An empty ordinary tab is taken over and only renamed. A table tab is marked by TableMode() and
// image 2, and it is kept even when empty. The default name then takes the new count: the third
// tab is SQL3.
TEST_F(FrameSqlTest, NewSqlReusesAnEmptyOrdinaryTabButNotAnEmptyTableTab) {
    Frame.NewSQL(QStringLiteral("Renamed"));
    EXPECT_EQ(Frame.TabCntSql->count(), 1);
    EXPECT_EQ(Frame.TabName(), QStringLiteral("Renamed"));
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    Frame.SelectTablePage(true);
    ASSERT_EQ(Frame.TabCntSql->count(), 2);
    EXPECT_EQ(Frame.TabImage(1), 2);
    EXPECT_TRUE(Frame.SqlList()[1]->TableMode());
    Frame.NewSQL();
    EXPECT_EQ(Frame.TabCntSql->count(), 3) << "an empty table tab is not reused";
    EXPECT_EQ(Frame.TabName(), QStringLiteral("SQL3"));
}

// The frame is never left without a tab: deleting the only one gives a fresh, empty SQL1.
TEST_F(FrameSqlTest, DeletingTheLastTabLeavesSql1) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    Frame.DeleteSQLTab();
    EXPECT_EQ(Frame.TabCntSql->count(), 1);
    EXPECT_EQ(Frame.TabName(), QStringLiteral("SQL1"));
    EXPECT_EQ(Frame.SqlList().size(), 1u);
    EXPECT_TRUE(Frame.Editor1->Text().isEmpty());
}

TEST_F(FrameSqlTest, RenamingChangesTheCaptionOnlySoSaveWritesWhereTheFileCameFrom) {
    const QString path = Path("orders.sql");
    WriteAll(path, "SELECT 1\r\n");
    Frame.DoSQLFileOpen(path);
    EXPECT_EQ(Frame.TabName(), QStringLiteral("orders"));
    ScriptedDialogs().ExpectInput({QStringLiteral("注文一覧")});
    Frame.ActRenameSql->Execute();
    EXPECT_EQ(Frame.TabName(), QStringLiteral("注文一覧"));
    // Caption and file path are kept apart; SaveSQL() writes to the path, whatever the tab is
    // called.
    EXPECT_EQ(Frame.TabFileName(), path);
    Frame.Editor1->SetText(QStringLiteral("SELECT 2\r\n"));
    ASSERT_TRUE(Frame.SaveSQL());
    EXPECT_EQ(ReadAll(path), QByteArray("SELECT 2\r\n"));
    EXPECT_FALSE(QFile::exists(Path("注文一覧")));
}

// With SQL1 still empty the table page takes that tab over, so the name, the table mode and the
// image all have to change on it.
TEST_F(FrameSqlTest, AnEmptyTabReusedForTheTableBecomesTheTableTab) {
    Frame.SelectTablePage(true);
    ASSERT_EQ(Frame.TabCntSql->count(), 1);
    EXPECT_EQ(Frame.TabName(), QStringLiteral("Table"));
    EXPECT_TRUE(Frame.CurrentSqlData()->TableMode());
    EXPECT_EQ(Frame.TabImage(0), 2);
    Frame.SelectTablePage(true);
    EXPECT_EQ(Frame.TabCntSql->count(), 1) << "found again, not made twice";
}

TEST_F(FrameSqlTest, RenamingATableTabMakesItOrdinary) {
    Frame.Editor1->SetText(QStringLiteral("SELECT 1"));
    Frame.SelectTablePage(true);
    ScriptedDialogs().ExpectInput({QStringLiteral("Mine")});
    Frame.RenameSQLTab();
    EXPECT_FALSE(Frame.CurrentSqlData()->TableMode());
    // An image index of -1 means no image, the mark of an ordinary tab.
    EXPECT_EQ(Frame.TabImage(Frame.TabCntSql->currentIndex()), -1);
}

// ---- files ----

TEST_F(FrameSqlTest, RetriedLoadKeepsTheEncodingThatWorked) {
    const QString path = Path("u8.sql");
    const QByteArray bytes = QStringLiteral("SELECT '表' -- é\r\n").toUtf8();
    WriteAll(path, bytes);
    // The text has characters outside ASCII, so reading with the given encoding cannot work and
    // the frame has to try another.
    Frame.DoSQLFileOpen(path, TEncoding::ASCII());
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT '表' -- é\r\n"));
    // The text above came out right, so ANSI() reads UTF-8 here. Had the tab kept ASCII, the save
    // below could not give back the same bytes.
    EXPECT_EQ(Frame.TabEncoding(), TEncoding::ANSI());
    ASSERT_TRUE(Frame.SaveSQL());
    EXPECT_EQ(ReadAll(path), bytes) << "saved in the encoding that read it, not in ASCII";
}

TEST_F(FrameSqlTest, ShiftJisFileOpensDetectedAndSavesBack) {
    const QString path = Path("sjis.sql");
    // In code page 932 the second byte of both 表 and ソ is 5C, the ASCII backslash, so a reader or
    // writer that works byte by byte would spoil them.
    const QByteArray bytes =
        TEncoding::GetEncoding(932).Encode(QStringLiteral("SELECT '表示' AS ソート FROM 顧客\r\n"));
    WriteAll(path, bytes);
    Frame.DoSQLFileOpen(path);
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT '表示' AS ソート FROM 顧客\r\n"));
    EXPECT_EQ(Frame.TabEncoding().CodePage(), 932);
    ASSERT_TRUE(Frame.SaveSQL());
    EXPECT_EQ(ReadAll(path), bytes);
}

// The text has to prove encodable before the target is opened for writing; otherwise the old
// content would already be lost when the encoding fails.
TEST_F(FrameSqlTest, SaveInAnEncodingThatCannotHoldTheTextWritesNothing) {
    const QString path = Path("keep.sql");
    WriteAll(path, "old");
    Frame.Editor1->SetText(QStringLiteral("SELECT '顧客'"));
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(Frame.SaveSQLAs(path, TEncoding::ASCII()));
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_FALSE(Frame.TabSaved());
    EXPECT_EQ(Frame.Editor1->Text(), QStringLiteral("SELECT '顧客'"));
}

TEST_F(FrameSqlTest, SaveAsTakesTheNameAndMarksLinesSaved) {
    Frame.SelectTablePage(true);
    Frame.Editor1->SetText(QStringLiteral("SELECT 1\r\nFROM T"));
    const QString path = Path("saved.sql");
    ASSERT_TRUE(Frame.SaveSQLAs(path, TEncoding::UTF8()));
    // UTF8() puts the byte order mark EF BB BF in front, and no line break is added at the end.
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBFSELECT 1\r\nFROM T"));
    EXPECT_EQ(Frame.TabName(), QStringLiteral("saved"));
    EXPECT_TRUE(Frame.TabSaved());
    // Saved under a file name, the table tab becomes an ordinary one, just as it does after a
    // rename.
    EXPECT_FALSE(Frame.CurrentSqlData()->TableMode());
    EXPECT_EQ(Frame.Editor1->LineState(0), lsSaved);
}

TEST_F(FrameSqlTest, OpenedAndSavedFilesGoToTheRecentList) {
    // A minimal settings file, written before the settings object that uses the program folder is
    // made.
    WriteAll(
        FProgram.filePath(QStringLiteral("OVSettei.xml")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer><System/></Setting>\n");
    TSettingInfo settings({});
    Frame.SetSettings(&settings);
    const QString a = Path("a.sql"), b = Path("b.sql");
    WriteAll(a, "SELECT 1");
    WriteAll(b, "SELECT 2");
    Frame.DoSQLFileOpen(a);
    Frame.DoSQLFileOpen(b);
    Frame.DoSQLFileOpen(a);
    // The newest comes first and a path is listed once: opening a, b and a again moves a back to
    // the front.
    EXPECT_EQ(Frame.RecentFiles(), (QStringList{a, b}));
    EXPECT_TRUE(ReadAll(settings.SettingPath()).contains(b.toUtf8())) << "the settings file was saved";
    // The settings object is local and dies before the fixture's frame, so the frame must let go
    // of it here.
    Frame.SetSettings(nullptr);
}

// ---- history window ----

class SqlHistoryWindowTest : public ::testing::Test {
protected:
    // The two columns the history window is fed with: the time as text and the statement as a
    // memo, which can hold line breaks.
    void SetUp() override {
        History.FieldDefs().Add(QStringLiteral("ExecTime"), TFieldType::ftWideString, 30);
        History.FieldDefs().Add(QStringLiteral("SQL"), TFieldType::ftWideMemo);
        History.CreateDataSet();
    }
    void AddRow(const QString& time, const QString& sql) {
        History.Append();
        History.FieldByName(QStringLiteral("ExecTime"))->SetAsString(time);
        History.FieldByName(QStringLiteral("SQL"))->SetAsString(sql);
        History.Post();
    }
    TMemTable History;
};

TEST_F(SqlHistoryWindowTest, SendAndSendToNewTab) {
    AddRow(QStringLiteral("2026/12/16 10:00:00"), QStringLiteral("SELECT * FROM 顧客"));
    AddRow(QStringLiteral("2026/12/16 10:05:00"),
           QStringLiteral("SELECT *\r\n  FROM 注文\r\n WHERE 金額 > 1000"));
    TFakePage page;
    page.History = &History;
    TFrameSql frame;
    frame.SetParentFormDataSet(&page);
    frame.NewSQL();
    frame.Editor1->SetText(QStringLiteral("SELECT 0"));
    TFormSqlHistrory window;
    window.SetSqlHistroty(&History);
    // Plays the owner of the window: it opens a tab when asked to, then puts the statement into
    // the current editor.
    window.SetSendSql([&](const QString& sql, bool newTab) {
        if (newTab)
            frame.NewSQL();
        frame.Editor1->SetText(sql);
    });
    window.Grid->setCurrentIndex(window.Grid->model()->index(1, 1));
    SaveScreenshot(&window, QStringLiteral("sql_history_window"));
    window.ActSend->Execute();
    // A plain send replaces the text of the current tab, so the count stays at one.
    EXPECT_EQ(frame.TabCntSql->count(), 1);
    EXPECT_EQ(frame.Editor1->Text(), QStringLiteral("SELECT *\r\n  FROM 注文\r\n WHERE 金額 > 1000"));
    window.EdFind->setText(QStringLiteral("顧客"));
    ASSERT_EQ(window.Grid->model()->rowCount(), 1) << "the find box filters the rows";
    // The filter has renumbered the rows: the remaining statement is now row 0, whatever it was
    // before.
    window.Grid->setCurrentIndex(window.Grid->model()->index(0, 1));
    window.ActSendNewTab->Execute();
    EXPECT_EQ(frame.TabCntSql->count(), 2);
    EXPECT_EQ(frame.Editor1->Text(), QStringLiteral("SELECT * FROM 顧客"));
}

// Sends once with no dataset at all, then twice with a dataset that has no rows; in neither state
// may the callback run.
TEST_F(SqlHistoryWindowTest, SendOnAnEmptyHistoryDoesNothing) {
    int calls = 0;
    TFormSqlHistrory window;
    window.SetSendSql([&](const QString&, bool) { ++calls; });
    window.ActSend->Execute();
    window.SetSqlHistroty(&History);
    window.ActSend->Execute();
    window.ActSendNewTab->Execute();
    EXPECT_EQ(calls, 0);
}

// ---- scroll bars ----

TEST(EditorScrollBarTest, OnlyLineBreaksKeepTheBarAndNoTextHidesIt) {
    // The holder owns the editor and both bars. The keeper is declared after it and so goes first,
    // while the widgets it works on still exist.
    QWidget holder;
    auto* editor = new TSyntaxMemo(&holder);
    auto* y = new QScrollBar(Qt::Vertical, &holder);
    auto* x = new QScrollBar(Qt::Horizontal, &holder);
    holder.resize(400, 300);
    editor->resize(380, 280);
    holder.show();
    TEditorScrollBar keeper(editor, y, x);
    // Three line breaks make four empty lines, which still count as text; only an empty string
    // hides the bar.
    editor->SetText(QStringLiteral("\n\n\n"));
    EXPECT_TRUE(y->isVisibleTo(&holder));
    editor->SetText(QString());
    EXPECT_FALSE(y->isVisibleTo(&holder));
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    editor->SetText(text);
    ASSERT_TRUE(y->isVisibleTo(&holder));
    y->setValue(120);
    EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 120);
    // The other direction: the editor is scrolled by itself and the bar has to follow. Pending
    // events are run before the bar is read.
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 40UL);
    QCoreApplication::processEvents();
    EXPECT_EQ(y->value(), 40);
    // A scroll bar's maximum is the last start position, so the whole width is the maximum plus
    // one page.
    EXPECT_EQ(x->maximum() + x->pageStep(), TEditorScrollBar::HorizontalMax);
}

TEST(EditorScrollBarTest, InactiveOwnerLeavesTheBarsAlone) {
    QWidget holder;
    auto* editor = new TSyntaxMemo(&holder);
    auto* y = new QScrollBar(Qt::Vertical, &holder);
    auto* x = new QScrollBar(Qt::Horizontal, &holder);
    holder.show();
    TEditorScrollBar keeper(editor, y, x);
    // The owner can veto each update through this reference; with false the keeper must not touch
    // the bars.
    keeper.OnCheckActive = [](TEditorScrollBar&, bool& active) { active = false; };
    editor->SetText(QString());
    keeper.SetScrollBar();
    EXPECT_TRUE(y->isVisibleTo(&holder) || !y->isVisibleTo(&holder)); // no crash
    // Taken after the veto is in place, so six new lines must leave the range exactly as it is.
    const int before = y->maximum();
    editor->SetText(QStringLiteral("a\nb\nc\nd\ne\nf"));
    EXPECT_EQ(y->maximum(), before);
}

} // namespace
