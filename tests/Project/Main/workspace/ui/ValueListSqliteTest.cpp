// The record view over a real result: an SQLite table opened through the UniDAC connection
// module and its result-set module, shown one row at a time, edited and posted back.
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "DBGridFrameSupport.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/CommandDump.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SqliteTestConnection.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A result page for the record view: the module and what was sent to its editor.
class TValueListTestPage : public IValueListPage {
public:
    // Not owned; the fixture sets it to FMod and detaches the frame before deleting that module.
    TCustomDsMod* Mod = nullptr;
    // Texts in the order they were sent, so a test can compare the whole list at once.
    QStringList Sent;
    TCustomDsMod* DsMod() override { return Mod; }
    void AddTextToSQL(const QString& inText) override { Sent << inText; }
};

// Delivers only the press, directly to the given widget and before returning, so the effect can be
// checked on the next line. The widget receives it whether or not it has the focus.
void SendKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &press);
}

// Each test gets a new table vl_t with three rows, a result-set module and a frame attached to it,
// but no open result: a test calls Open when its own preparations are done. Changes reach the
// database only through ApplyUpdates on the module, which is why Value reads the table by a
// separate query.
class SqliteValueList : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FDb.Start(QStringLiteral("単票接続"));
        FConn = FDb.Conn.get();
        FDb.Execute(QStringLiteral("CREATE TABLE vl_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), "
                                   "note TEXT, qty INTEGER, data BLOB)"));
        // Row 1 has a value in every column, row 2 is NULL after its name, and row 3 lacks only
        // the blob. Tests move to row 2 when they need NULLs.
        FDb.Execute(QStringLiteral("INSERT INTO vl_t VALUES (1, '東京', 'メモ一', 10, X'0001FF'), "
                                   "(2, '大阪', NULL, NULL, NULL), (3, '名古屋', 'メモ三', 30, NULL)"));
        FMod = static_cast<TCustomDsMod*>(FConn->MakeDatsetMod(&FPageOwner, 0));
        FPage.Mod = FMod;
        FFrame.SetParentFormDataSet(&FPage);
        FFrame.resize(360, 400);
    }
    // Undoes the setup from the inside out. The frame is told before and after the data set
    // closes, then drops its lines and its page, and only then is the module deleted. The
    // connection stops last because the module works on it.
    void TearDown() override {
        FFrame.BeforeClose();
        if (FMod) {
            // Has to come between BeforeClose and AfterClose, the pair by which the frame learns
            // that its fields are about to go and have gone.
            FMod->DataSetClose();
            FFrame.AfterClose();
            FFrame.ClearAll();
            FFrame.SetParentFormDataSet(nullptr);
            FMod->BeforeDestruction();
            delete FMod;
        }
        FDb.Stop();
    }
    // Reads one value from the database through a query of its own, so it shows what was really
    // stored and not what the view's data set holds. Both arguments go into the SQL as they are,
    // and the id must exist, since the first field of the first row is taken.
    QVariant Value(const QString& column, int id) {
        auto q = FConn->MakeUniDirectQuery(
            QStringLiteral("SELECT %1 FROM vl_t WHERE id = %2").arg(column).arg(id));
        q->Open();
        q->FetchAll();
        return q->DataSet().Fields()[0]->Value();
    }
    // The default query orders by id, so the cursor starts on row 1 and Next leads to row 2. A
    // failed open ends only this helper, and the calling test goes on.
    void Open(const QString& sql = QStringLiteral("SELECT id, name, note, qty, data FROM vl_t ORDER BY id")) {
        ASSERT_TRUE(OpenModuleResult(*FMod, sql));
        FFrame.AfterOpen(false);
        FFrame.show();
        QApplication::processEvents();
    }
    TDataSet& Ds() { return *FMod->DataSet(); }
    TField* F(const QString& name) { return Ds().FindField(name); }
    // Field names of the listed lines in their shown order, which makes filtering and sorting
    // comparable as one list. A line without a field appears as "?".
    QStringList Labels() {
        QStringList names;
        for (TField* f : FFrame.ListedFields())
            names << (f ? f->FieldName() : QStringLiteral("?"));
        return names;
    }
    // Commands and in-place editors depend on keyboard focus, and a widget gets that only in the
    // active window, so the window is activated first.
    void FocusCard() {
        FFrame.activateWindow();
        QApplication::setActiveWindow(&FFrame);
        FFrame.cxDBCValue->setFocus();
        QApplication::processEvents();
    }

    QTemporaryDir FDir; // the files the tests load and save
    TSqliteTestConnection FDb;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    QObject FPageOwner;
    TCustomDsMod* FMod = nullptr; // Freed in TearDown after BeforeDestruction.
    TValueListTestPage FPage;
    // Declared last, so it is destroyed before the page and the connection it has worked with.
    TFrameValueList FFrame;
};

// The card is a grid turned to show one record, so its top row must equal the zero-based row
// number: 2 after Last on three rows, and 0 after First.
TEST_F(SqliteValueList, OneLinePerFieldShowingTheCurrentRowAndFollowingItsMoves) {
    Open();
    EXPECT_EQ(Labels(), (QStringList{"id", "name", "note", "qty", "data"}));
    EXPECT_EQ(FFrame.LineText(F("name")), QStringLiteral("東京"));
    Ds().Next();
    EXPECT_EQ(FFrame.LineText(F("name")), QStringLiteral("大阪"));
    Ds().Last();
    EXPECT_EQ(FFrame.LineText(F("name")), QStringLiteral("名古屋"));
    EXPECT_EQ(FFrame.LineText(F("qty")), QStringLiteral("30"));
    // The card shown is the current row's, whatever the distance it moved.
    EXPECT_EQ(FFrame.cxDBCValue->TopRow(), 2);
    Ds().First();
    EXPECT_EQ(FFrame.cxDBCValue->TopRow(), 0);
    EXPECT_EQ(FFrame.LineText(F("name")), QStringLiteral("東京"));
}

// Row 2 supplies both kinds of NULL: note is a memo, qty and data are not. The field type is
// asserted first because the two markers differ only by it.
TEST_F(SqliteValueList, NullMemoShowsBracketedNullOtherNullsAngledAndNothingWithShowNullOff) {
    Open();
    Ds().Next();
    ASSERT_TRUE(IsMemoFieldType(F("note")->DataType())) << FieldTypeName(F("note")->DataType()).toStdString();
    EXPECT_EQ(FFrame.LineText(F("note")), QStringLiteral("[NULL]"));
    EXPECT_EQ(FFrame.LineText(F("qty")), QStringLiteral("<null>"));
    EXPECT_EQ(FFrame.LineText(F("data")), QStringLiteral("<null>"));
    FFrame.SetShowNull(false);
    EXPECT_EQ(FFrame.LineText(F("note")), QString());
    EXPECT_EQ(FFrame.LineText(F("qty")), QString());
    FFrame.SetShowNull(true);
    // A value that is there is never shown as NULL.
    Ds().First();
    EXPECT_EQ(FFrame.LineText(F("note")), QStringLiteral("メモ一"));
}

// Follows a value from the line edit through the data set into the table. Enter ends at the data
// set; the explicit ApplyUpdates writes to the database. The neighbouring rows are read as well,
// to show that the update touched only id 2.
TEST_F(SqliteValueList, AValueTypedIntoALineIsPostedByEnterAndReachesTheDatabase) {
    Open();
    Ds().Next();
    FocusCard();
    FFrame.SetFocusedField(F("name"));
    FFrame.cxDBCValue->ShowEditor();
    TGridInplaceEditor* editor = FFrame.cxDBCValue->Editor();
    ASSERT_NE(editor, nullptr);
    auto* edit = editor->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("大阪府"));
    // QLineEdit::setText clears the modified flag, so it is set again to make the text count as
    // typed by a user.
    edit->setModified(true);
    SendKey(edit, Qt::Key_Return);
    // Enter posted the value and moved on to the next line; the row stayed the current one.
    EXPECT_EQ(FFrame.cxDBCValue->Editor(), nullptr);
    EXPECT_EQ(FFrame.FocusedField(), F("note"));
    EXPECT_EQ(Ds().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(F("id")->AsInteger(), 2);
    EXPECT_EQ(F("name")->AsString(), QStringLiteral("大阪府"));
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Value(QStringLiteral("name"), 2).toString(), QStringLiteral("大阪府"));
    EXPECT_EQ(Value(QStringLiteral("name"), 1).toString(), QStringLiteral("東京"));
    EXPECT_EQ(Value(QStringLiteral("name"), 3).toString(), QStringLiteral("名古屋"));
}

// In this view the up and down keys mean lines, not records. The test starts on the middle row,
// where a stray move in either direction would change the id or the top row.
TEST_F(SqliteValueList, KeysAndTheWheelMoveBetweenLinesAndNeverToAnotherRow) {
    Open();
    Ds().Next();
    FocusCard();
    QWidget* card = FFrame.cxDBCValue;
    FFrame.SetFocusedField(F("id"));
    SendKey(card, Qt::Key_Down);
    EXPECT_EQ(FFrame.FocusedField(), F("name"));
    SendKey(card, Qt::Key_Return);
    EXPECT_EQ(FFrame.FocusedField(), F("note"));
    SendKey(card, Qt::Key_Up);
    EXPECT_EQ(FFrame.FocusedField(), F("name"));
    // From name only three steps lead to data, the last line. The other three presses must stay
    // there and neither wrap round nor go on to the next record.
    for (int i = 0; i < 6; ++i)
        SendKey(card, Qt::Key_Down);
    EXPECT_EQ(FFrame.FocusedField(), F("data"));
    for (int key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_End, Qt::Key_Tab})
        SendKey(card, key);
    EXPECT_EQ(F("id")->AsInteger(), 2);
    EXPECT_EQ(FFrame.cxDBCValue->TopRow(), 1);
    // An angle delta of 120 is one notch of a common wheel, turned away from the user, so the
    // focus goes up one line from data to qty.
    QWheelEvent up(QPointF(20, 10), FFrame.cxDBCValue->viewport()->mapToGlobal(QPointF(20, 10)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(FFrame.cxDBCValue->viewport(), &up);
    EXPECT_EQ(FFrame.FocusedField(), F("qty"));
    EXPECT_EQ(F("id")->AsInteger(), 2);
}

// The callback is set before Open so that the line focused by opening is recorded too. That gives
// "id" first; the second request for qty changes nothing and adds no entry.
TEST_F(SqliteValueList, EachNewFocusedLineIsReportedOnceWithItsField) {
    QStringList entered;
    FFrame.OnEditFieldEnter = [&](TField* f) { entered << f->FieldName(); };
    Open();
    FFrame.SetFocusedField(F("qty"));
    FFrame.SetFocusedField(F("qty"));
    FFrame.SetFocusedField(F("name"));
    EXPECT_EQ(entered, (QStringList{"id", "qty", "name"}));
}

// Filling in the filter text presses the filter button, and emptying it releases the button. With
// "id", the column id matches exactly, user_Id matches regardless of case, and qty matches only
// through its label 数量ID; note matches in neither way.
TEST_F(SqliteValueList, FilterTextListsFieldsWhoseNameOrLabelHoldsItInAnyCase) {
    Open(QStringLiteral("SELECT id, name AS user_Id, note, qty FROM vl_t"));
    F("qty")->SetDisplayLabel(QStringLiteral("数量ID"));
    FFrame.EditFilter->setEditText(QStringLiteral("id"));
    EXPECT_TRUE(FFrame.MySpdBtnSibori->isChecked());
    EXPECT_EQ(Labels(), (QStringList{"id", "user_Id", "qty"}));
    FFrame.EditFilter->setEditText(QString());
    EXPECT_FALSE(FFrame.MySpdBtnSibori->isChecked());
    EXPECT_EQ(Labels(), (QStringList{"id", "user_Id", "note", "qty"}));
    // The button pressed by hand with no text: no field has an empty text in it.
    FFrame.MySpdBtnSibori->click();
    EXPECT_TRUE(FFrame.MySpdBtnSibori->isChecked());
    EXPECT_TRUE(Labels().isEmpty());
    FFrame.MySpdBtnSibori->click();
    EXPECT_EQ(Labels().size(), 4);
}

// The clicks cycle through ascending, descending and the field order. The labels c, a, B tell
// whether case is ignored: ascending gives a, B, c, whereas an ordering by character code would
// put B first.
TEST_F(SqliteValueList, HeaderClicksOrderLinesByLabelIgnoringCaseThenRestoreFieldOrder) {
    Open(QStringLiteral("SELECT id AS c, name AS a, qty AS B FROM vl_t"));
    auto click = [&] {
        // A point inside the first section, ten pixels from its left edge and at half height,
        // which keeps it away from the border where a press would start resizing.
        const QPoint at(FFrame.cxHeader1->sectionViewportPosition(0) + 10, FFrame.cxHeader1->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, FFrame.cxHeader1->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, FFrame.cxHeader1->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // A header click is recognised from a press and a release at the same place, so both are
        // sent to the viewport, which is where the header receives mouse events.
        QApplication::sendEvent(FFrame.cxHeader1->viewport(), &press);
        QApplication::sendEvent(FFrame.cxHeader1->viewport(), &release);
    };
    EXPECT_EQ(Labels(), (QStringList{"c", "a", "B"}));
    click();
    EXPECT_EQ(FFrame.SortDirection(), TSortDirection::sdAsc);
    EXPECT_EQ(Labels(), (QStringList{"a", "B", "c"}));
    click();
    EXPECT_EQ(Labels(), (QStringList{"c", "B", "a"}));
    click();
    EXPECT_EQ(FFrame.SortDirection(), TSortDirection::sdNon);
    EXPECT_EQ(Labels(), (QStringList{"c", "a", "B"}));
    // A closed result puts the order back to none.
    click();
    FFrame.BeforeClose();
    FFrame.AfterClose();
    EXPECT_EQ(FFrame.SortDirection(), TSortDirection::sdNon);
}

// The blob goes from a file to the field, the database and a second file, and is compared at each
// stop. Row 2 is used because its data is NULL, so the bytes found there can only come from the
// file.
TEST_F(SqliteValueList, ABlobIsLoadedFromAFileIntoTheRowAndSavedBackToAnother) {
    Open();
    Ds().Next();
    FocusCard();
    FFrame.SetFocusedField(F("data"));
    // Whether the commands are visible and enabled is worked out in this call, so it is repeated
    // after every change of the focused line before they are checked.
    FFrame.UpdateCommands();
    EXPECT_TRUE(FFrame.FileOpen1->Visible());
    EXPECT_TRUE(FFrame.FileSaveAs1->Enabled());
    // Twelve bytes with a zero in the middle and a line break, so a path that treated the content
    // as text would damage it. The length is given because of that zero.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\x01\x02\xff", 12);
    const QString in = FDir.filePath(QStringLiteral("in.bin"));
    SaveFileAtomically(in, bytes);
    // Replaces the file dialogs: it answers with the output path for a save and the input path for
    // a load.
    FFrame.OnAskFileName = [&](bool save, const QString&) {
        return save ? FDir.filePath(QStringLiteral("out.bin")) : in;
    };
    ASSERT_TRUE(FFrame.FileOpen1->Execute());
    EXPECT_EQ(Ds().State(), TDataSetState::dsEdit); // loaded, not yet posted
    EXPECT_EQ(F("data")->AsBytes(), bytes);
    Ds().Post();
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Value(QStringLiteral("data"), 2).toByteArray(), bytes);
    ASSERT_TRUE(FFrame.FileSaveAs1->Execute());
    EXPECT_EQ(ReadRegularFile(FDir.filePath(QStringLiteral("out.bin")), 1 << 20), bytes);
    // Not a BLOB line: no file commands.
    FFrame.SetFocusedField(F("name"));
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.FileOpen1->Visible());
    EXPECT_FALSE(FFrame.FileSaveAs1->Enabled());
}

// Takes the view through three states: no focus, where the commands are off; the card focused,
// where they run; and an editor open, where they are off again so that they do not compete with
// the editor's own keys.
TEST_F(SqliteValueList, CommandsNeedTheCardFocusedAndNoValueBeingEdited) {
    Open();
    FFrame.SetFocusedField(F("name"));
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.ActCopyFieldName->Enabled());
    FocusCard();
    FFrame.UpdateCommands();
    ASSERT_TRUE(FFrame.ActCopyFieldName->Enabled());
    // Sent to the card as a key press, so this checks the shortcut as well as the command behind
    // it.
    SendKey(FFrame.cxDBCValue, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("name"));
    ASSERT_TRUE(FFrame.ActSendField->Execute());
    ASSERT_TRUE(FFrame.ActSend->Execute());
    // ActSendField sends the field's name and ActSend its value, in the order they were run.
    EXPECT_EQ(FPage.Sent, (QStringList{"name", "東京"}));
    FFrame.cxDBCValue->ShowEditor();
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.ActSend->Enabled());
    // With sending switched off a direct call is dropped too, so the list stays at two entries.
    FFrame.SetUseAddTextToSQL(false);
    FFrame.AddTextToSQL(QStringLiteral("x"));
    EXPECT_EQ(FPage.Sent.size(), 2);
}

// The same field gives two texts. With only the card focused it is the bare value; with a text
// editor focused it becomes an SQL literal, so O'Brien turns into 'O''Brien' and can be pasted
// into a statement.
TEST_F(SqliteValueList, AValueSentWhileATextEditHasTheFocusIsQuotedWithItsQuotesDoubled) {
    Open();
    Ds().Edit();
    F("name")->SetAsString(QStringLiteral("O'Brien"));
    Ds().Post();
    FocusCard();
    FFrame.SetFocusedField(F("name"));
    ASSERT_EQ(F("name")->DataType(), TFieldType::ftWideString);
    EXPECT_EQ(FFrame.SendText(), QStringLiteral("O'Brien"));
    FFrame.cxDBCValue->ShowEditor();
    ASSERT_NE(FFrame.cxDBCValue->Editor(), nullptr);
    FFrame.cxDBCValue->Editor()->findChild<QLineEdit*>()->setFocus();
    EXPECT_EQ(FFrame.SendText(), QStringLiteral("'O''Brien'"));
    // The first editor is closed before another line is chosen, so the next check starts with an
    // editor of qty.
    FFrame.cxDBCValue->HideEditor(false);
    // A number in an edit goes in as it is.
    FFrame.SetFocusedField(F("qty"));
    FFrame.cxDBCValue->ShowEditor();
    ASSERT_NE(FFrame.cxDBCValue->Editor(), nullptr);
    EXPECT_EQ(FFrame.SendText(), QStringLiteral("10"));
}

// The view keeps at most one dialog for a field. Asking for the same kind again brings back the
// same object, while another kind deletes the old dialog and builds a new one, so the list stays
// at one entry until a second field is asked for.
TEST_F(SqliteValueList, TheFieldDialogOfAFieldIsReusedForItsKindAndReplacedForAnother) {
    Open();
    FFrame.ShowPopupField(TBlobDataType::bdMemo, F("note"));
    ASSERT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    TFormDBControlDialog* memo = FFrame.DialogDBCompoList().front();
    EXPECT_NE(memo->MemoEditor(), nullptr);
    // No table has been chosen in this test, so the title falls back to "SQL".
    EXPECT_EQ(memo->windowTitle(), QStringLiteral("SQL"));
    FFrame.ShowPopupField(TBlobDataType::bdMemo, F("note"));
    ASSERT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    EXPECT_EQ(FFrame.DialogDBCompoList().front(), memo);
    // The deletion is seen through a QPointer, since the plain pointer would not show that its
    // object is gone.
    QPointer<TFormDBControlDialog> old = memo;
    FFrame.ShowPopupField(TBlobDataType::bdImage, F("note"));
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    EXPECT_EQ(FFrame.DialogDBCompoList().front()->EditorKind(), TBlobDataType::bdImage);
    FFrame.ShowPopupField(TBlobDataType::bdText, F("name"));
    EXPECT_EQ(FFrame.DialogDBCompoList().size(), 2u);
    // A dialog the user closes is forgotten; a rebuild frees the rest.
    FFrame.DialogDBCompoList().back()->close();
    // The closed dialog leaves the list only once it is really deleted, so the deferred delete is
    // sent before counting.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    FFrame.Rebuild();
    EXPECT_TRUE(FFrame.DialogDBCompoList().empty());
}

// A refresh replaces the field objects while the dialog lives on. The dialog must therefore drop
// its pointer when the result closes; its later close would otherwise reach into a deleted field.
TEST_F(SqliteValueList, AFieldDialogKeptOverARefreshLetsGoOfTheClosedResultsField) {
    Open();
    FFrame.ShowPopupField(TBlobDataType::bdText, F("name"));
    ASSERT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    QPointer<TFormDBControlDialog> dialog = FFrame.DialogDBCompoList().front();
    // The page's refresh: the lines and dialogs stay, the result's fields are made anew.
    FFrame.BeforeClose();
    FMod->DataSetClose();
    FFrame.AfterClose();
    ASSERT_TRUE(OpenModuleResult(*FMod));
    // True marks the reopening as a refresh, which keeps the lines and dialogs, where the
    // fixture's Open passes false.
    FFrame.AfterOpen(true);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->Field(), nullptr);
    dialog->close(); // nothing of the old field is touched
    EXPECT_EQ(FFrame.LineText(F("name")), QStringLiteral("東京"));
}

// Choosing a table by its index in the connection's list supplies the name for the dialog titles
// and for the primary key lookup. The list has to be loaded first, and the index is searched for
// because the position of vl_t in it is not fixed.
TEST_F(SqliteValueList, TheTableOfAnIndexNamesTheDialogsAndStylesPrimaryKeyLines) {
    TComMod com;
    ComMod = &com;
    FConn->RefreshSchemaFromDB();
    FConn->MakeDBTableList();
    // Stays -1 if the table is not listed, which the assertion below catches before the index is
    // used.
    int index = -1;
    for (size_t i = 0; i < FConn->DBTableList().size(); ++i)
        if (FConn->DBTableList()[i].TableName.compare(QStringLiteral("vl_t"), Qt::CaseInsensitive) == 0)
            index = int(i);
    ASSERT_GE(index, 0);
    FFrame.SetSelectMode(TSelectMode::smTable);
    FFrame.SetCuurentDBTableIndex(index);
    EXPECT_EQ(FFrame.CuurentDBTableName().toLower(), QStringLiteral("vl_t"));
    EXPECT_EQ(FFrame.EditTableName_Text().toLower(), QStringLiteral("vl_t"));
    Open(QStringLiteral("SELECT * FROM vl_t"));
    // Each line asks the connection whether its column is a primary key of the table.
    const TGridColumnSet& columns = FFrame.cxDBCValue->Columns();
    // Without a style to apply no header could be marked, and the comparison below would say
    // nothing.
    ASSERT_TRUE(com.StyleColHeadPrimaryKey);
    // One column is the key and the other is not. Each header style is compared with the
    // connection's own answer, so both the marked and the unmarked case are covered.
    for (const QString& name : {QStringLiteral("id"), QStringLiteral("name")})
        EXPECT_EQ(columns.Column(columns.IndexOfField(name)).HeaderStyle.has_value(),
                  FConn->IsPrimaryKey(FFrame.CuurentDBTableName(), name))
            << name.toStdString();
    FFrame.ShowPopupField(TBlobDataType::bdText, F("name"));
    ASSERT_EQ(FFrame.DialogDBCompoList().size(), 1u);
    EXPECT_EQ(FFrame.DialogDBCompoList().front()->windowTitle().toLower(), QStringLiteral("vl_t"));
    // An index the list does not hold names nothing.
    FFrame.SetCuurentDBTableIndex(int(FConn->DBTableList().size()) + 5);
    EXPECT_EQ(FFrame.CuurentDBTableIndex(), -1);
    EXPECT_TRUE(FFrame.CuurentDBTableName().isEmpty());
    EXPECT_EQ(FFrame.EditTableName_Text(), QStringLiteral("SQL"));
    // The lines and dialogs are cleared while ComMod still points to a live object. It is reset
    // afterwards because com ends with this test.
    FFrame.ClearAll();
    ComMod = nullptr;
}

// Tries three heights: far too tall, just enough and too short. Only the last may show the bar,
// and focusing the last line must then scroll it fully into view.
TEST_F(SqliteValueList, TheScrollBarShowsOnlyWhenTheLinesDoNotFitAndKeepsTheFocusedLineInView) {
    QStringList columns;
    // Thirty aliases of the same column, f00 to f29, padded to two digits, give the card more
    // lines than a small window can hold.
    for (int i = 0; i < 30; ++i)
        columns << QStringLiteral("id AS f%1").arg(i, 2, 10, QChar(u'0'));
    FFrame.resize(300, 2000);
    Open(QStringLiteral("SELECT %1 FROM vl_t").arg(columns.join(u',')));
    FFrame.SetScrollBar(true);
    EXPECT_FALSE(FFrame.ScrollBar1->isVisible());
    const int cardHeight = FFrame.cxDBCValue->height();
    // 2000 minus the card area's height is what the rest of the frame takes up. Adding the card's
    // height and 8 leaves the area 8 pixels taller than the card. If the area were 1900 and the
    // card 600, the frame would become 708 and the area 608.
    FFrame.resize(300, 2000 - FFrame.CardArea->height() + cardHeight + 8);
    QApplication::processEvents();
    FFrame.SetScrollBar(true);
    EXPECT_FALSE(FFrame.ScrollBar1->isVisible());
    FFrame.resize(300, 300);
    QApplication::processEvents();
    FFrame.SetScrollBar(true);
    ASSERT_TRUE(FFrame.ScrollBar1->isVisible());
    EXPECT_EQ(FFrame.ScrollBar1->value(), 0);
    // The last line, which lies below the visible part at a height of 300.
    FFrame.SetFocusedField(F("f29"));
    const QRect cell =
        FFrame.cxDBCValue->CellRect(FFrame.cxDBCValue->FocusedRow(), FFrame.cxDBCValue->FocusedColumn());
    // The cell's rectangle is relative to the grid's viewport, so its corner is converted to the
    // card area's coordinates before the two are compared.
    const QRect shown(FFrame.cxDBCValue->viewport()->mapTo(FFrame.CardArea, cell.topLeft()), cell.size());
    EXPECT_GT(FFrame.ScrollBar1->value(), 0);
    EXPECT_TRUE(FFrame.CardArea->rect().contains(shown)) << shown.top() << " " << shown.bottom();
}

// Two different kinds of nothing: an open result without rows still lists its fields, while a
// closed one lists none and has no focused field.
TEST_F(SqliteValueList, AnEmptyOrClosedResultLeavesTheViewEmpty) {
    Open(QStringLiteral("SELECT id, name FROM vl_t WHERE id < 0"));
    EXPECT_EQ(Labels().size(), 2);
    // There is no current row, so the line is blank and does not show the NULL marker, which
    // stands for a value that is NULL in a row.
    EXPECT_EQ(FFrame.LineText(F("name")), QString());
    FFrame.BeforeClose();
    FMod->DataSetClose();
    FFrame.AfterClose();
    // Called although the result is closed, to show that the view then stays empty and does not
    // look for fields.
    FFrame.AfterOpen(false);
    EXPECT_TRUE(Labels().isEmpty());
    EXPECT_EQ(FFrame.FocusedField(), nullptr);
}

} // namespace

namespace {

// The record view's commands, each placed by its id: its tool bar, its popup and the dialog
// drop-down run commands of its own list, no id twice; the whole picture is written beside the
// screenshots as value_list_commands.txt.
TEST_F(SqliteValueList, EveryToolBarAndPopupEntryRunsACommandOfItsOwnList) {
    Open();
    // Brings every command's state up to date first, so the dump written below shows the state for
    // an open result and not the initial one.
    FFrame.ActionList1->UpdateActions();
    QSet<QString> ids;
    for (TAction* a : FFrame.ActionList1->Actions()) {
        // Placements are looked up by name, so a name used twice would make the lookup below
        // ambiguous.
        EXPECT_FALSE(ids.contains(a->Name())) << a->Name().toStdString();
        ids.insert(a->Name());
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{FFrame.ToolBar1, FFrame.PopupMenu1, FFrame.PopupDialog}) {
        EXPECT_FALSE(w->actions().isEmpty());
        for (QAction* a : w->actions())
            if (!a->isSeparator()) {
                // Finding the name is not enough: the entry must be the very action object of that
                // command, so a separate action that merely carries the same name fails.
                // Separators run nothing and are skipped.
                EXPECT_TRUE(FFrame.ActionList1->Find(a->objectName()) &&
                            FFrame.ActionList1->Find(a->objectName())->Action() == a)
                    << w->objectName().toStdString() << ": " << a->text().toStdString();
            }
    }
    const QString dump = DumpCommands(*FFrame.ActionList1) + QStringLiteral("tool bar\n") +
                         DumpPlacements(FFrame.ToolBar1) + QStringLiteral("popup\n") +
                         DumpPlacements(FFrame.PopupMenu1) + QStringLiteral("dialog\n") +
                         DumpPlacements(FFrame.PopupDialog);
    // The folder may not exist yet when no screenshot has been taken, and opening the file would
    // then fail.
    QDir().mkpath(ScreenshotFolder());
    QFile file(QDir(ScreenshotFolder()).filePath(QStringLiteral("value_list_commands.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(dump.toUtf8());
}

} // namespace
