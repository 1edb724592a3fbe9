// The editor frame's tool commands on a real editor: the text conversions and the formatter with
// their undo, the comment toggle, and the column completion over a real SQLite connection's
// schema tables (aliases, quoted and qualified names, a schema of 50,000 columns).
#include "Project/Main/workspace/editor/FrameSql.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Editor/SyntCompletion.h"
#include "Project/Main/workspace/editor/SqlColumnCompletion.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"
#include "tests/support/SqliteTestConnection.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class TToolsPage : public ISqlFramePage {
public:
    bool HasDsMod() const override { return true; }
    bool Connected() const override { return true; }
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override { return TCurrentMaxRecordCount::cmr100; }
    void OpenDataSet(const QString&, TSelectMode, bool, int, TCurrentMaxRecordCount) override {}
    int64_t Execute(const QString&) override { return 0; }
    // May return null although HasDsMod says true: the text command tests leave Mod unset, and the
    // completion fixture points it at its SQLite connection. The page does not own the module.
    TCustomConnectionMod* ConnectionMod() const override { return Mod; }
    TCustomConnectionMod* Mod = nullptr;
};

// Base fixture: a real frame on the fake page with one new SQL text open. Page is declared before
// Frame, so it is destroyed after it and the address given to SetParentFormDataSet stays valid for
// the frame's whole life.
class FrameSqlTools : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        Frame.SetParentFormDataSet(&Page);
        Frame.NewSQL();
    }
    QString Text() const { return Frame.Editor1->Text(); }
    void SetText(const QString& s) {
        Frame.Editor1->SetText(s);
        // What the user typed is history before the command.
        Frame.Editor1->SetSelection(0, 0);
    }

    TToolsPage Page;
    TFrameSql Frame;
};

// ---- text commands and their undo ----

struct TTextCase {
    const char* Name;
    // The action's name, looked up with Find at run time, so a renamed action fails the case at
    // the null check and not at compile time.
    const char* Command;
    const char* Before;
    // Offsets count characters from the start of the text, with a line break as one character.
    int SelStart, SelLength; // -1: no selection
    const char* After;
};

class FrameSqlToolsText : public FrameSqlTools, public ::testing::WithParamInterface<TTextCase> {};

// Each case runs one command through the action list, as a menu or button would, compares the
// whole text, then takes it back. Comparing the whole text also proves that nothing outside the
// selection was touched.
TEST_P(FrameSqlToolsText, ChangesOnlyWhatTheCommandSaysAndUndoRestores) {
    const TTextCase& c = GetParam();
    const QString before = QString::fromUtf8(c.Before);
    SetText(before);
    if (c.SelStart >= 0)
        Frame.Editor1->SetSelection(c.SelStart, c.SelLength);
    // The enabled state is computed here from the present text and page; without this call the
    // check below would read the state from before SetText.
    Frame.ActionList1->UpdateActions();
    TAction* a = Frame.ActionList1->Find(QString::fromLatin1(c.Command));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->Enabled());
    a->Execute();
    EXPECT_EQ(Text(), QString::fromUtf8(c.After));
    // One undo has to bring back the full text, so a command must group all its replacements into
    // a single undo step, however many places it changed.
    Frame.Editor1->undo();
    EXPECT_EQ(Text(), before);
}

// Quote pairs are replaced in one pass: '''' holds two pairs and becomes '', not a single quote.
// The backslash commands turn the typed characters into real line breaks and also end the
// converted part with one: the selection of 4 in "x\ny" gives "x", "y" and a break before the
// untouched rest. In FormatSelection, offset 7 is just after the bracket, so "a" stands at column
// 12, which is 7 plus the formatter's own 5. CommentOff selects 7 characters, ending inside the
// second line's "--", and that line is still uncommented as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSqlToolsText,
    ::testing::Values(TTextCase{"SingleQuotes", "ActSingle1ko", "SELECT 'it''s', \"a\"\"b\" FROM t -- ''''",
                                -1, 0, "SELECT 'it's', \"a\"\"b\" FROM t -- ''"},
                      TTextCase{"DoubleQuotes", "ActDouble1ko", "SELECT 'it''s', \"a\"\"b\" FROM t", -1, 0,
                                "SELECT 'it''s', \"a\"b\" FROM t"},
                      TTextCase{"BackslashN", "Actntokai", "SELECT 1\\nFROM t\\nWHERE 'a'", -1, 0,
                                "SELECT 1\nFROM t\nWHERE 'a'\n"},
                      TTextCase{"BackslashRN", "Actrntokai", "a\\r\\nb\\nc", -1, 0, "a\nb\\nc\n"},
                      TTextCase{"BackslashNInSelection", "Actntokai", "x\\ny\nrest\\n", 0, 4,
                                "x\ny\n\nrest\\n"},
                      TTextCase{"FormatWhole", "ActSQLSlice", "select a,b from t where a=1", -1, 0,
                                "SELECT\n     a\n   , b\nFROM\n     t\nWHERE\n     a=1\n"},
                      // A selection that starts inside an indented line keeps its first line in place and
                      // indents the others to its column.
                      TTextCase{"FormatSelection", "ActSQLSlice", "  x = (select a from t)", 7, 15,
                                "  x = (SELECT\n            a\n       FROM\n            t)"},
                      TTextCase{"CommentOn", "ActCommentOut", "a\nb\nc", 0, 3, "--a\n--b\nc"},
                      TTextCase{"CommentOff", "ActCommentOut", "  --a\n--b\nc", 0, 7, "  a\nb\nc"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The lines are trimmed and joined by one space. The empty line between the two parts adds a space
// of its own, which is why two spaces stand before FROM in the expected text.
TEST_F(FrameSqlTools, CommandTextGoesToTheClipboardAndSaysSo) {
    SetText(QStringLiteral("  SELECT a\n\n   FROM t  \n"));
    // The answer has to be queued before the command runs, because the message is shown and
    // answered inside Execute.
    ScriptedDialogs().ExpectMessage(mrOk);
    Frame.ActCommandText->Execute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SELECT a  FROM t"));
    // An assertion that stops the test, since back() on an empty list is undefined.
    ASSERT_FALSE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("クリップボードに貼り付けました。"));
    // The editor keeps its text.
    EXPECT_EQ(Text(), QStringLiteral("  SELECT a\n\n   FROM t  \n"));
}

// The page has no module here, so there is no name table to convert with: the formatter must still
// lay out the text and leave emp_name and emp as typed, even with a conversion direction switched
// on.
TEST_F(FrameSqlTools, FormatWithoutModuleDoesNotConvertNames) {
    Frame.ActSQLSliceDBToJapanese->Execute();
    EXPECT_TRUE(Frame.ActSQLSliceDBToJapanese->Checked());
    // The two directions exclude each other: switching this one on must release the one switched
    // on before.
    Frame.ActSQLSliceJapaneseToDB->Execute();
    EXPECT_TRUE(Frame.ActSQLSliceJapaneseToDB->Checked());
    EXPECT_FALSE(Frame.ActSQLSliceDBToJapanese->Checked());
    SetText(QStringLiteral("select emp_name from emp"));
    Frame.ActSQLSlice->Execute();
    EXPECT_EQ(Text(), QStringLiteral("SELECT\n     emp_name\nFROM\n     emp\n"));
    // The conversion toggles are offered only with Japanese names to convert to.
    Frame.ActionList1->UpdateActions();
    EXPECT_FALSE(Frame.ActSQLSliceJapaneseToDB->Visible());
}

TEST_F(FrameSqlTools, TheCommentKeyTogglesAndNonPrintingCharactersShowAndHide) {
    SetText(QStringLiteral("a\nb"));
    // OnCommand returns true when the frame has handled the command, so the result is checked as
    // well as the text.
    ASSERT_TRUE(Frame.Editor1->OnCommand(1000));
    // With no selection only the caret's line is commented. SetText left the caret at offset 0, so
    // "a" changes and "b" does not.
    EXPECT_EQ(Text(), QStringLiteral("--a\nb"));
    Frame.Editor1->undo();
    EXPECT_EQ(Text(), QStringLiteral("a\nb"));
    // One toggle drives two separate editor settings, the whitespace marks and the line end marks.
    // Both are checked in each state, so that they cannot drift apart.
    Frame.ActNoPrinted->Execute();
    EXPECT_TRUE(Frame.ActNoPrinted->Checked());
    EXPECT_EQ(Frame.Editor1->whitespaceVisibility(), QsciScintilla::WsVisible);
    EXPECT_TRUE(Frame.Editor1->eolVisibility());
    Frame.ActNoPrinted->Execute();
    EXPECT_EQ(Frame.Editor1->whitespaceVisibility(), QsciScintilla::WsInvisible);
    EXPECT_FALSE(Frame.Editor1->eolVisibility());
}

// The formatter and the line break conversions need text to work on and are disabled without it.
// The quote command does not follow that rule and stays enabled on an empty editor.
TEST_F(FrameSqlTools, EmptyEditorDisablesTheFormatCommands) {
    SetText(QString());
    Frame.ActionList1->UpdateActions();
    // The action's name goes into the failure message, since the loop would otherwise hide which
    // of the five failed.
    for (TAction* a : {Frame.ActSQLSlice, Frame.ActSQLSliceDontCaseKai, Frame.ActSQLSliceDontWhenKai,
                       Frame.Actntokai, Frame.Actrntokai})
        EXPECT_FALSE(a->Enabled()) << a->Name().toStdString();
    EXPECT_TRUE(Frame.ActSingle1ko->Enabled());
}

// ---- column completion over a real connection ----

class FrameSqlCompletion : public FrameSqlTools {
protected:
    // The base SetUp builds the frame while the page's module is still null, so these tests rely
    // on the frame asking the page for its module when a completion is requested.
    void SetUp() override {
        FrameSqlTools::SetUp();
        FDb.Start(QStringLiteral("補完接続"));
        Page.Mod = FDb.Conn.get();
        TMemTable& f = FDb.Conn->FieldSchemaClt();
        // The schema table must be open before its field definitions are looked up or rows are
        // added. Emptying it leaves just the rows that the test adds itself.
        TCustomConnectionMod::EnsureSchemaTableOpen(f);
        f.EmptyDataSet();
        // The connection's general word list and its display lines run in parallel, one display
        // line per word. Two words are enough to recognise the fallback when no table matches.
        FDb.Conn->AsistList() = QStringList{QStringLiteral("SELECT"), QStringLiteral("FROM")};
        FDb.Conn->AsistDisplay() = QStringList{QStringLiteral("SELECT"), QStringLiteral("FROM")};
    }
    // Adds one schema row per column, as a schema fetch would. Calls add up: rows of earlier
    // tables stay, and their order is the order in which the completion lists the columns.
    void AddColumns(const QString& schema, const QString& table, const QStringList& columns,
                    const QString& typeName = QStringLiteral("INTEGER")) {
        TMemTable& f = FDb.Conn->FieldSchemaClt();
        const TFieldDefs& defs = f.FieldDefs();
        // The positions are looked up by name once, outside the loop, because the large test sends
        // 50,000 rows through here.
        const int cSchema = defs.IndexOf(QStringLiteral("TABLE_SCHEMA")),
                  cTable = defs.IndexOf(QStringLiteral("TABLE_NAME")),
                  cColumn = defs.IndexOf(QStringLiteral("COLUMN_NAME")),
                  cTypeName = defs.IndexOf(QStringLiteral("DATA_TYPE_NAME")),
                  cJp = defs.IndexOf(QStringLiteral("JAPANESE_COLUMN_NAME")),
                  cComment = defs.IndexOf(QStringLiteral("COMMENT"));
        // The appender is told the row count in advance. Each row is filled field by field and
        // closed with Post, and Finish ends the batch before anyone reads the table.
        TRowAppender app(f, size_t(columns.size()));
        for (const QString& c : columns) {
            app.SetText(cSchema, schema);
            app.SetText(cTable, table);
            app.SetText(cColumn, c);
            app.SetText(cTypeName, typeName);
            // The logical name is derived from the column name, so a test can tell which row it
            // came from: NAME gives 日本語NAME.
            app.SetText(cJp, QStringLiteral("日本語") + c);
            app.SetText(cComment, QStringLiteral("備考"));
            app.Post();
        }
        app.Finish();
    }
    // Types the text with "|" as the caret, then the dot's popup is asked for.
    QStringList Complete(const QString& textWithCaret) {
        QString t = textWithCaret;
        // The text must contain a "|". For "SELECT e.| FROM EMP AS e" its index is 9, and once it
        // is removed the same index is the position right behind the dot.
        const int caret = int(t.indexOf(u'|'));
        t.remove(caret, 1);
        Frame.Editor1->SetText(t);
        Frame.Editor1->SetSelection(caret, 0);
        // Called directly and not through a key event, so these cases test which table is found
        // and nothing about typing.
        Frame.ShowColumnCompletion();
        return Frame.AutoCompletePopup->ShownItems();
    }

    TSqliteTestConnection FDb;
};

struct TCompleteCase {
    const char* Name;
    // The SQL as typed, with "|" marking the caret.
    const char* Sql;
    // The exact list in its order. When a table was found, "*" comes first.
    QStringList Expected;
};

class FrameSqlCompletionCases : public FrameSqlCompletion,
                                public ::testing::WithParamInterface<TCompleteCase> {};

// All cases share the same five tables, some of them there only to be confused with the right one,
// so a wrong match shows up as extra or foreign columns.
TEST_P(FrameSqlCompletionCases, ListsTheColumnsOfTheRightTable) {
    // AS_COL begins with the letters of the keyword AS, so it would get lost if the keyword were
    // matched without regard to word ends.
    AddColumns(QStringLiteral("main"), QStringLiteral("EMP"),
               {QStringLiteral("ID"), QStringLiteral("AS_COL")});
    AddColumns(QStringLiteral("main"), QStringLiteral("DEPT"),
               {QStringLiteral("DEPT_ID"), QStringLiteral("NAME")});
    // A second DEPT in another schema, with a column of its own, shows whether a schema qualifier
    // is respected.
    AddColumns(QStringLiteral("hr"), QStringLiteral("DEPT"), {QStringLiteral("HR_ONLY")});
    // A name with a space and Japanese characters can be written in SQL only within quotes or
    // brackets, so the brackets must be stripped before the lookup.
    AddColumns(QStringLiteral("main"), QStringLiteral("顧客 表"), {QStringLiteral("顧客ID")});
    // A table that is really called AS: if the keyword in "EMP AS e" were taken for a table name,
    // WRONG would appear in the list.
    AddColumns(QStringLiteral("main"), QStringLiteral("AS"), {QStringLiteral("WRONG")});
    EXPECT_EQ(Complete(QString::fromUtf8(GetParam().Sql)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSqlCompletionCases,
    ::testing::Values(
        TCompleteCase{"AliasWithAs", "SELECT e.| FROM EMP AS e", {"*", "ID", "AS_COL"}},
        TCompleteCase{"AliasWithoutAs", "SELECT * FROM EMP e WHERE e.|", {"*", "ID", "AS_COL"}},
        TCompleteCase{"TableName", "SELECT emp.|", {"*", "ID", "AS_COL"}},
        TCompleteCase{"QuotedTable", "SELECT k.| FROM [顧客 表] k", {"*", "顧客ID"}},
        TCompleteCase{"SchemaQualified", "SELECT hr.DEPT.|", {"*", "HR_ONLY"}},
        TCompleteCase{"SchemaFromReference", "SELECT d.| FROM main.DEPT d", {"*", "DEPT_ID", "NAME"}},
        TCompleteCase{"SameNameInTwoSchemas", "SELECT DEPT.|", {"*", "DEPT_ID", "NAME", "HR_ONLY"}},
        TCompleteCase{"UnknownFallsBackToGeneralList", "SELECT x.| FROM nothing x", {"SELECT", "FROM"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Calls the fill function without a frame, to look at the display lines. The insert list holds
// what goes into the text and the display list what the popup draws, and the same index means the
// same entry in both.
TEST_F(FrameSqlCompletion, DisplayLinesCarryIconJapaneseNameAndRemark) {
    AddColumns(QStringLiteral("main"), QStringLiteral("EMP"), {QStringLiteral("NAME")},
               QStringLiteral("TEXT"));
    QStringList insert, display;
    TColumnCompletionIndex index;
    // 9 is the caret offset right behind "e.": seven characters for "SELECT ", then the alias and
    // the dot.
    FillColumnCompletion(FDb.Conn.get(), index, QStringLiteral("SELECT e. FROM EMP e"), 9, insert, display);
    ASSERT_EQ(insert, (QStringList{QStringLiteral("*"), QStringLiteral("NAME")}));
    EXPECT_EQ(display[0], QStringLiteral("<ALL>"));
    // A display line packs the icon and several text columns into one string, so it is parsed back
    // before its parts are compared.
    const TCompletionDisplay d = ParseCompletionDisplay(display[1]);
    EXPECT_EQ(d.Columns.value(1), QStringLiteral("NAME"));
    EXPECT_GE(d.Icon, 3);
    // Japanese mode adds the logical name and the remark as columns of their own.
    FDb.Conn->TableDef().SetJapaneseModeEnabled(true);
    // The same index object serves both calls although the mode changed in between, so the
    // Japanese names must be taken up when the lines are made.
    FillColumnCompletion(FDb.Conn.get(), index, QStringLiteral("SELECT e. FROM EMP e"), 9, insert, display);
    const TCompletionDisplay j = ParseCompletionDisplay(display[1]);
    EXPECT_EQ(j.Columns.mid(1),
              (QStringList{QStringLiteral("NAME"), QStringLiteral("日本語NAME"), QStringLiteral("備考")}));
    // Puts the connection's table definition back to the mode it had before.
    FDb.Conn->TableDef().SetJapaneseModeEnabled(false);
}

// The index object belongs to the caller and is kept between requests. It must be built once for
// an unchanged schema, and must notice by itself when the rows were replaced.
TEST_F(FrameSqlCompletion, FiftyThousandColumnsAreIndexedOnceAndAFetchedAgainSchemaIsReadFresh) {
    QStringList big;
    // The number is padded to four digits, so the names run from C0000 to C1999 and sort the same
    // way as they were added.
    for (int i = 0; i < 2000; ++i)
        big << QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
    // 24 tables of 2,000 columns are 48,000 rows, and BIG brings the last 2,000, which makes the
    // 50,000 checked below.
    for (int t = 0; t < 24; ++t) {
        QStringList cols;
        for (int i = 0; i < 2000; ++i)
            cols << QStringLiteral("T%1_%2").arg(t).arg(i);
        AddColumns(QStringLiteral("main"), QStringLiteral("T%1").arg(t), cols);
    }
    AddColumns(QStringLiteral("main"), QStringLiteral("BIG"), big);
    ASSERT_EQ(FDb.Conn->FieldSchemaClt().RecordCount(), 50000);
    QStringList insert, display;
    TColumnCompletionIndex index;
    FillColumnCompletion(FDb.Conn.get(), index, QStringLiteral("SELECT b. FROM BIG b"), 9, insert, display);
    // 2,000 columns and the leading "*".
    ASSERT_EQ(insert.size(), 2001);
    EXPECT_EQ(insert[1], QStringLiteral("C0000"));
    EXPECT_EQ(insert.back(), QStringLiteral("C1999"));
    // Offset 10 is the end of the text "SELECT T7.". A different table is asked for on purpose:
    // one build has to serve the whole schema and not just the table first used.
    FillColumnCompletion(FDb.Conn.get(), index, QStringLiteral("SELECT T7."), 10, insert, display);
    EXPECT_EQ(insert.size(), 2001);
    EXPECT_EQ(insert[1], QStringLiteral("T7_0"));
    EXPECT_EQ(index.BuildCount(), 1);
    // The schema fetched again with other tables: the old rows are not read.
    FDb.Conn->FieldSchemaClt().EmptyDataSet();
    AddColumns(QStringLiteral("main"), QStringLiteral("BIG"), {QStringLiteral("ONLY")});
    // The lists still hold 2,001 entries from the call before, so this also shows that a fill
    // replaces their content and does not append.
    FillColumnCompletion(FDb.Conn.get(), index, QStringLiteral("SELECT b. FROM BIG b"), 9, insert, display);
    EXPECT_EQ(insert, (QStringList{QStringLiteral("*"), QStringLiteral("ONLY")}));
}

// The whole path by keyboard: the dot opens the popup, Down and Return are sent to the editor and
// not to the popup, and the chosen column lands in the text.
TEST_F(FrameSqlCompletion, TypingTheDotOpensTheListAndReturnInsertsTheColumn) {
    AddColumns(QStringLiteral("main"), QStringLiteral("EMP"), {QStringLiteral("ID"), QStringLiteral("NAME")});
    Frame.resize(600, 400);
    // A widget counts as visible in Qt only when its parents are shown, so the frame has to be
    // shown before the popup's visibility can be checked.
    Frame.show();
    Frame.Editor1->SetText(QStringLiteral("SELECT e FROM EMP AS e"));
    // Offset 8 is right behind the alias in "SELECT e", where the dot is then typed.
    Frame.Editor1->SetSelection(8, 0);
    Frame.Editor1->setFocus();
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QApplication::sendEvent(Frame.Editor1, &dot);
    // Lets queued events run, in case the popup is opened by one of them and not within the key
    // press itself.
    QApplication::processEvents();
    ASSERT_TRUE(Frame.AutoCompletePopup->isVisible());
    EXPECT_EQ(Frame.AutoCompletePopup->ShownItems(),
              (QStringList{QStringLiteral("*"), QStringLiteral("ID"), QStringLiteral("NAME")}));
    SaveScreenshot(Frame.AutoCompletePopup, QStringLiteral("completion_popup_plain"));
    // The popup opens with "*" as the current entry, so one Down moves to ID, and Return inserts
    // that.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(Frame.Editor1, &down);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Frame.Editor1, &ret);
    EXPECT_EQ(Text(), QStringLiteral("SELECT e.ID FROM EMP AS e"));
    Frame.Editor1->undo();
    // Closed before the second way of opening is tried, otherwise the visibility check below would
    // pass without the command doing anything.
    Frame.AutoCompletePopup->hide();
    // The completion key opens it too.
    Frame.Editor1->SetSelection(9, 0);
    EXPECT_TRUE(Frame.Editor1->OnCommand(TFrameSql::kCompletionCommand));
    EXPECT_TRUE(Frame.AutoCompletePopup->isVisible());
    Frame.AutoCompletePopup->hide();
}

// The column list in the program's skins, with the type icons and the logical names.
class FrameSqlCompletionLook : public ::testing::TestWithParam<TScreenshotSkin>,
                               protected TTestProgramFolders {};

TEST_P(FrameSqlCompletionLook, ShowsIconsNamesAndRemarksInTheSkin) {
    TComMod mod;
    // The global has to point at the module before it is created and given its skin, because the
    // frame made below takes its look from the program's common module.
    ComMod = &mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam().Skin));
    {
        // The connection, page and frame live in an inner block, so they are gone before the
        // common module is destroyed. Within the block they go in reverse order: the frame first,
        // then the page it points to, then the connection.
        TSqliteTestConnection db;
        db.Start(QStringLiteral("補完画面"));
        TToolsPage page;
        page.Mod = db.Conn.get();
        TFrameSql frame;
        frame.SetParentFormDataSet(&page);
        frame.NewSQL();
        frame.ApplySkin();
        TMemTable& f = db.Conn->FieldSchemaClt();
        TCustomConnectionMod::EnsureSchemaTableOpen(f);
        f.EmptyDataSet();
        const TFieldDefs& defs = f.FieldDefs();
        struct TCol {
            const char *Name, *Type, *Jp, *Remark;
        };
        // The connection's type map as a schema fetch leaves it.
        const QHash<QString, TFieldType> types{{QStringLiteral("INTEGER"), TFieldType::ftInteger},
                                               {QStringLiteral("VARCHAR"), TFieldType::ftWideString},
                                               {QStringLiteral("NUMERIC"), TFieldType::ftBCD},
                                               {QStringLiteral("BOOLEAN"), TFieldType::ftBoolean},
                                               {QStringLiteral("REAL"), TFieldType::ftFloat},
                                               {QStringLiteral("DATE"), TFieldType::ftDate}};
        // The map links a type name from the schema to a field type. It is filled by hand because
        // the rows below do not come from a fetch.
        for (auto it = types.begin(); it != types.end(); ++it)
            db.Conn->DataTypeMap().insert(it.key(), it.value());
        {
            // The block ends the appender's life before the completion reads the table.
            TRowAppender app(f);
            for (const TCol& c :
                 {TCol{"社員番号", "INTEGER", "社員番号", "主キー"},
                  TCol{"氏名", "VARCHAR", "氏名", "姓と名"}, TCol{"給与", "NUMERIC", "月額給与", "円"},
                  TCol{"在籍", "BOOLEAN", "在籍中", ""}, TCol{"評価", "REAL", "評価点", "0〜5"},
                  TCol{"入社日", "DATE", "入社日", ""}}) {
                // No schema name is set in these rows, and the table is still found by its plain
                // name.
                app.SetText(defs.IndexOf(QStringLiteral("TABLE_NAME")), QStringLiteral("社員"));
                app.SetText(defs.IndexOf(QStringLiteral("COLUMN_NAME")), QString::fromUtf8(c.Name));
                app.SetText(defs.IndexOf(QStringLiteral("DATA_TYPE_NAME")), QString::fromUtf8(c.Type));
                // The type is stored twice, by name above and here as the number of its field
                // type, both taken from the same entry.
                app.SetInt32(defs.IndexOf(QStringLiteral("DATA_TYPE")),
                             int(types.value(QString::fromUtf8(c.Type))));
                app.SetText(defs.IndexOf(QStringLiteral("JAPANESE_COLUMN_NAME")), QString::fromUtf8(c.Jp));
                app.SetText(defs.IndexOf(QStringLiteral("COMMENT")), QString::fromUtf8(c.Remark));
                app.Post();
            }
        }
        db.Conn->TableDef().SetJapaneseModeEnabled(true);
        frame.resize(640, 360);
        frame.show();
        frame.Editor1->SetText(QStringLiteral("SELECT e. FROM 社員 AS e"));
        frame.Editor1->SetSelection(9, 0);
        ASSERT_TRUE(frame.ShowColumnCompletion());
        // "*" and the six columns.
        EXPECT_EQ(frame.AutoCompletePopup->ShownItems().size(), 7);
        // The skin's tag is part of the file name, so the light and the dark picture do not
        // overwrite each other.
        const QString path = SaveScreenshot(frame.AutoCompletePopup, QStringLiteral("completion_popup_") +
                                                                         QString::fromLatin1(GetParam().Tag));
        EXPECT_TRUE(QFile::exists(path));
        frame.AutoCompletePopup->hide();
        db.Conn->TableDef().SetJapaneseModeEnabled(false);
    }
    mod.DataModuleDestroy();
    ComMod = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Skins, FrameSqlCompletionLook,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
