// The field editor dialog opened from the record view of a table page, as a user drives it:
// typing into its one-line box writes nothing until the user confirms, a text the field cannot
// take keeps the dialog open with the message and posts nothing, a good one posts exactly what the
// box shows; the rich-text editor leaves an unchanged HTML value as it is, writes an edited one as
// HTML, and reads and writes an RTF value as RTF; RTF it cannot keep is shown read-only. Each
// checked in the database on a connection of its own.
#include "UserPathFixture.h"

#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Text/RtfText.h"
#include "Project/Main/workspace/ui/GridUnit.h"
#include "Project/Main/workspace/ui/UnitDBControlDialog.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"
#include "tests/support/Screenshot.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

using namespace user_paths;

// A fragment of bold and plain text with no document around it. It has no single quote, so SetUp
// can put it into an SQL literal as it is.
const QString Html = QStringLiteral("<b>太字</b>と普通の文字");

// The \'xx escapes are the code page 932 bytes of 日本. The colour table's empty first entry is
// number 0, so \cf1 means red. The font table, colour table and generator group are there to be
// found unchanged after an edit.
const QString Rtf =
    QStringLiteral("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}}"
                   "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Orvanta Test 1.0;}\\viewkind4\\uc1 "
                   "\\pard\\f0\\fs20 \\'93\\'fa\\'96\\'7b {\\b bold} \\cf1 red\\cf0\\par}");

// Japanese text as it reaches a widget from the input method: one committed string.
void Commit(QWidget* widget, const QString& text) {
    // One commit event without preedit text inserts the whole string at the cursor, so callers
    // first move the cursor to where the text belongs.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Works on ed_t, whose three rows differ in their note: HTML in row 1, complete RTF in row 2,
// broken RTF in row 3. A test typically goes through OpenRow, OpenDialog, typing and CloseDialog,
// then compares three places: the field, the page's pending changes and, through Value, the
// database.
class UserPathEditors : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        // The base SetUp cannot end this function by skipping or failing, so both are checked
        // before the table is created.
        if (FSkipped || HasFatalFailure())
            return;
        // One column for each kind of editing: n for numbers, d for dates, note for rich text.
        Sql(QStringLiteral(
            "CREATE TABLE ed_t (id INTEGER NOT NULL PRIMARY KEY, n INTEGER, d DATE, note TEXT)"));
        Sql(QStringLiteral("INSERT INTO ed_t VALUES (1, 7, '2024-01-02', '%1')").arg(Html));
        // RTF escapes contain single quotes, which have to be doubled or the SQL literal would end
        // at the first \'. replace() changes the string in place, hence the copy of the constant.
        Sql(QStringLiteral("INSERT INTO ed_t VALUES (2, 8, '2024-01-03', '%1')")
                .arg(QString(Rtf).replace(u'\'', QStringLiteral("''"))));
        // The closing brace is left out on purpose: the text can still be read, but the group
        // never ends, which is the RTF that must be shown read-only.
        Sql(QStringLiteral("INSERT INTO ed_t VALUES (3, 9, '2024-01-04', '{\\rtf1 cut here')"));
    }

    // The table page of ed_t, on the row with that id.
    TFormDataSet* OpenRow(int id) {
        TFormMain* w = ConnectWindow();
        // Failures come back as null because gtest's ASSERT macros work only in functions
        // returning void; the callers assert on the result.
        if (!w || !w->Connected())
            return nullptr;
        w->show();
        TFormDataSet* page = OpenTable(*w, QStringLiteral("ed_t"));
        if (!page || !Ds(*page) || !Ds(*page)->Active())
            return nullptr;
        TDataSet* ds = Ds(*page);
        // Walks from the first row until the id matches. An id that is not in the table would
        // leave the page on its last position without an error, so pass one that SetUp inserts.
        ds->First();
        while (!ds->Eof() && ds->FieldByName(QStringLiteral("id"))->AsInteger() != id)
            ds->Next();
        Settle();
        return page;
    }

    // The record view's dialog command for that field, as the user runs it from the focused line.
    static TFormDBControlDialog* OpenDialog(TFormDataSet& page, const QString& field,
                                            TAction* (*command)(TFrameValueList&)) {
        // The command argument picks the action from the view, so the same steps serve both the
        // one-line and the rich-text dialog.
        TFrameValueList* view = page.FrValueList;
        if (!view)
            return nullptr;
        TField* f = Ds(page)->FieldByName(field);
        // activateWindow only asks the window system, which may answer later or not at all;
        // setActiveWindow makes the window active for Qt at once. Focus and field come after it,
        // because the command acts on the focused line.
        view->window()->activateWindow();
        QApplication::setActiveWindow(view->window());
        view->cxDBCValue->setFocus();
        view->SetFocusedField(f);
        Settle();
        if (!command(*view)->Execute())
            return nullptr;
        Settle();
        // The view keeps a list of dialogs, so the one wanted is found by its field. Null means
        // the command ran but left no dialog for that field.
        for (TFormDBControlDialog* d : view->DialogDBCompoList())
            if (d->Field() == f)
                return d;
        return nullptr;
    }
    // These two are passed to OpenDialog as its command: the first for the tests that use
    // TextEditor(), the second for those that use RichEditor().
    static TAction* TextCommand(TFrameValueList& v) { return v.ActDBEditControl; }
    static TAction* RichCommand(TFrameValueList& v) { return v.ActDBRichControl; }

    // Closes the dialog as its window's close button does; true when it went.
    static bool CloseDialog(TFormDBControlDialog* dialog) {
        // Closing may delete the dialog, and the QPointer then turns null where a plain pointer
        // would dangle. A false result means the close was refused and the dialog still shows, so
        // the caller may go on using it and its editors.
        QPointer<TFormDBControlDialog> d(dialog);
        d->close();
        Settle();
        return !d || !d->isVisible();
    }

    // Puts column and id straight into the SQL, so it is meant for the fixed names used here. The
    // result is text, which is why numbers are compared as "7" or "-5".
    QString Value(const QString& column, int id) {
        return Scalar(QStringLiteral("SELECT %1 FROM ed_t WHERE id = %2").arg(column).arg(id));
    }
};

TEST_P(UserPathEditors, KeystrokesWriteNothingAndABadNumberKeepsTheDialogOpen) {
    TFormDataSet* page = OpenRow(1);
    ASSERT_TRUE(page);
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("n"), TextCommand);
    ASSERT_TRUE(dialog);
    QLineEdit* box = dialog->TextEditor();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    box->setFocus();
    // Selecting all makes the typing replace the 7 instead of adding to it.
    box->selectAll();
    // Every partial number a user types on the way: no message (the dialog double fails the test
    // on any), nothing in the field.
    QTest::keyClicks(box, QStringLiteral("-"));
    QTest::keyClicks(box, QStringLiteral("5x"));
    Settle();
    EXPECT_EQ(box->text(), QStringLiteral("-5x"));
    // The box says "-5x" and the field still 7: typing alone must not reach the field.
    EXPECT_EQ(Ds(*page)->FieldByName(QStringLiteral("n"))->AsString(), QStringLiteral("7"));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(" | ").toStdString();

    // Closing confirms: "-5x" is not a number, so the message comes and the dialog stays, as typed.
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(CloseDialog(dialog));
    // Shown() is not cleared in this test, so the counts add up: 1 after the refused close, 2
    // after the refused save, and still 2 at the end.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(box->text(), QStringLiteral("-5x"));
    // The refused text must not have been left behind as a pending change that a later save would
    // write.
    EXPECT_FALSE(page->DsMod()->HasPendingChanges());
    // Saving the page (its tool bar's "保存") asks the dialog for its text too, and is refused the
    // same way.
    ScriptedDialogs().ExpectMessage(mrOk);
    // Runs the page's own save action, so the open dialog is asked for its text on the way; the
    // message it must show was queued just before.
    page->ActApplyUpdates->Action()->trigger();
    WaitIdle(page);
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_EQ(Value(QStringLiteral("n"), 1), QStringLiteral("7"));

    // The corrected number goes in once, as shown.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-5"));
    EXPECT_TRUE(CloseDialog(dialog));
    EXPECT_TRUE(page->DsMod()->HasPendingChanges());
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(Value(QStringLiteral("n"), 1), QStringLiteral("-5"));
    // No message has been added: the accepted number closed and saved in silence.
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 2u);
}

TEST_P(UserPathEditors, APartialDateIsRefusedOnEnterAndAWholeOnePostsWhatTheBoxShows) {
    TFormDataSet* page = OpenRow(1);
    ASSERT_TRUE(page);
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("d"), TextCommand);
    ASSERT_TRUE(dialog);
    QLineEdit* box = dialog->TextEditor();
    ASSERT_TRUE(box);
    TField* d = Ds(*page)->FieldByName(QStringLiteral("d"));
    // The form of the date comes from the program, so the test takes the shown text and changes
    // only its last two characters, which must be the day.
    const QString before = d->Text();
    EXPECT_EQ(box->text(), before);
    // The date the user means, in the form the box shows dates.
    const QString wanted = before.left(before.size() - 2) + QStringLiteral("25");
    box->setFocus();
    box->selectAll();
    // If the box shows 2024/01/02, the wanted text is 2024/01/25 and its first six characters are
    // 2024/0, not yet a date.
    QTest::keyClicks(box, wanted.left(6));
    Settle();
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(d->Text(), before);

    ScriptedDialogs().ExpectMessage(mrOk);
    // Enter confirms as closing does, so it has to refuse the partial date with one message and
    // leave the box and the field as they were.
    QTest::keyClick(box, Qt::Key_Return);
    Settle();
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(box->text(), wanted.left(6));
    EXPECT_EQ(d->Text(), before);

    // Types on from the seventh character, so this works only if the refusal kept both the text
    // and the cursor behind it.
    QTest::keyClicks(box, wanted.mid(6));
    QTest::keyClick(box, Qt::Key_Return);
    Settle();
    // Still the one message from the partial date.
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(box->text(), wanted);
    // Enter has put the value into the field with the dialog still open; the database gets it only
    // with Apply.
    EXPECT_EQ(d->Text(), wanted);
    SaveScreenshot(dialog,
                   QStringLiteral("UserPathsEditors_date_%1").arg(QString::fromUtf8(GetParam().Name)));
    EXPECT_TRUE(CloseDialog(dialog));
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    // Only the start is compared, as a database may return a time after the date.
    EXPECT_TRUE(Value(QStringLiteral("d"), 1).startsWith(QStringLiteral("2024-01-25")))
        << Value(QStringLiteral("d"), 1).toStdString();
}

TEST_P(UserPathEditors, AnHtmlValueIsWrittenBackOnlyWhenChangedAndStaysHtml) {
    TFormDataSet* page = OpenRow(1);
    ASSERT_TRUE(page);
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("note"), RichCommand);
    ASSERT_TRUE(dialog);
    QTextEdit* rich = dialog->RichEditor();
    ASSERT_TRUE(rich);
    // The tags must have been read as formatting and not shown as text.
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("太字と普通の文字"));
    rich->setFocus();
    rich->moveCursor(QTextCursor::End);
    // A character typed and taken back again is no change.
    QTest::keyClicks(rich, QStringLiteral("X"));
    QTest::keyClick(rich, Qt::Key_Backspace);
    EXPECT_TRUE(CloseDialog(dialog));
    EXPECT_FALSE(page->DsMod()->HasPendingChanges());
    // Compared with the exact source: Qt's own HTML output for the same text would look different,
    // so even a rewrite without any visible change would fail here.
    EXPECT_EQ(Ds(*page)->FieldByName(QStringLiteral("note"))->AsString(), Html);

    dialog = OpenDialog(*page, QStringLiteral("note"), RichCommand);
    ASSERT_TRUE(dialog);
    // The editor belongs to the dialog just opened; the pointer from the closed one must not be
    // used again.
    rich = dialog->RichEditor();
    rich->setFocus();
    rich->moveCursor(QTextCursor::End);
    // The cursor is at the end, so the addition follows 普通の文字 directly and is looked for below as
    // one piece.
    Commit(rich, QStringLiteral("です"));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(" | ").toStdString();
    EXPECT_TRUE(CloseDialog(dialog));
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    const QString stored = Value(QStringLiteral("note"), 1);
    // Still a fragment of HTML: the bold part bold, no document around it.
    EXPECT_TRUE(stored.contains(QStringLiteral("太字"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("普通の文字です"))) << stored.toStdString();
    // Qt writes bold as a font-weight style and not as <b>, so the edited value is checked for the
    // style.
    EXPECT_TRUE(stored.contains(QStringLiteral("font-weight"))) << stored.toStdString();
    // QTextEdit::toHtml() returns a whole document with DOCTYPE and <html>; only the fragment may
    // reach the field.
    EXPECT_FALSE(stored.contains(QStringLiteral("<html"), Qt::CaseInsensitive)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("DOCTYPE"))) << stored.toStdString();
    // The save must have touched row 1 alone.
    EXPECT_EQ(Value(QStringLiteral("note"), 2), Rtf);
}

TEST_P(UserPathEditors, AnRtfValueIsShownAsTextAndAnEditIsWrittenBackAsRtf) {
    TFormDataSet* page = OpenRow(2);
    ASSERT_TRUE(page);
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("note"), RichCommand);
    ASSERT_TRUE(dialog);
    QTextEdit* rich = dialog->RichEditor();
    ASSERT_TRUE(rich);
    // Escapes are decoded, control words and header groups hidden, and the final \par adds no
    // empty line.
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("日本 bold red"));
    EXPECT_FALSE(rich->isReadOnly());
    // Unchanged: the value stays byte for byte.
    EXPECT_TRUE(CloseDialog(dialog));
    EXPECT_FALSE(page->DsMod()->HasPendingChanges());

    dialog = OpenDialog(*page, QStringLiteral("note"), RichCommand);
    ASSERT_TRUE(dialog);
    rich = dialog->RichEditor();
    rich->setFocus();
    rich->moveCursor(QTextCursor::End);
    Commit(rich, QStringLiteral("です"));
    SaveScreenshot(dialog, QStringLiteral("UserPathsEditors_rtf_%1").arg(QString::fromUtf8(GetParam().Name)));
    EXPECT_TRUE(CloseDialog(dialog));
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    const QString stored = Value(QStringLiteral("note"), 2);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("{\\rtf1"))) << stored.toStdString();
    // The header and the groups the editor does not model are as they were.
    EXPECT_TRUE(stored.contains(QStringLiteral("{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}}")));
    // \cf1 in the text is an index into this table, so a changed or reordered table would change
    // the colour of the text.
    EXPECT_TRUE(stored.contains(QStringLiteral("{\\colortbl ;\\red255\\green0\\blue0;}")));
    EXPECT_TRUE(stored.contains(QStringLiteral("{\\*\\generator Orvanta Test 1.0;}")));
    // toLatin1 is enough while the stored RTF writes Japanese as escapes. A raw character outside
    // Latin-1 would turn into "?" here and fail the text comparison below.
    const TRtfReadResult read = ReadRtf(stored.toLatin1());
    ASSERT_TRUE(read.Editable) << read.Problem.toStdString();
    EXPECT_EQ(read.Document.PlainText(), QStringLiteral("日本 bold redです"));
    bool bold = false, red = false;
    // The text is a single paragraph. "bold" must be a run of its own, while the red run is
    // matched by its start, because the added です may have joined it as "redです". Color is the index
    // 1 and not a colour value.
    for (const TRtfRun& run : read.Document.Paragraphs.at(0).Runs) {
        bold = bold || (run.Text == QStringLiteral("bold") && run.Format.Bold);
        red = red || (run.Text.startsWith(QStringLiteral("red")) && run.Format.Color == 1);
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(red);
}

TEST_P(UserPathEditors, RtfThatCannotBeKeptIsShownReadOnlyWithTheReason) {
    TFormDataSet* page = OpenRow(3);
    ASSERT_TRUE(page);
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("note"), RichCommand);
    ASSERT_TRUE(dialog);
    QTextEdit* rich = dialog->RichEditor();
    ASSERT_TRUE(rich);
    // Even the unfinished group is shown, so the user can read what is there.
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("cut here"));
    EXPECT_TRUE(rich->isReadOnly());
    ASSERT_TRUE(dialog->LbMessage);
    // isVisibleTo asks whether the label would show along with its dialog, whatever the state of
    // the windows above the dialog.
    EXPECT_TRUE(dialog->LbMessage->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->LbMessage->text().contains(QStringLiteral("読み取り専用")))
        << dialog->LbMessage->text().toStdString();
    SaveScreenshot(
        dialog, QStringLiteral("UserPathsEditors_rtf_readonly_%1").arg(QString::fromUtf8(GetParam().Name)));
    rich->setFocus();
    // The key must have no effect, so closing finds nothing to confirm and the stored value keeps
    // its missing brace.
    QTest::keyClicks(rich, QStringLiteral("x"));
    EXPECT_TRUE(CloseDialog(dialog));
    EXPECT_FALSE(page->DsMod()->HasPendingChanges());
    EXPECT_EQ(Value(QStringLiteral("note"), 3), QStringLiteral("{\\rtf1 cut here"));
}

TEST_P(UserPathEditors, ARecordViewLineSwitchedToRichTextEditsAnRtfValueAsRtf) {
    TFormDataSet* page = OpenRow(2);
    ASSERT_TRUE(page);
    TFrameValueList* view = page->FrValueList;
    ASSERT_TRUE(view);
    TField* note = Ds(*page)->FieldByName(QStringLiteral("note"));
    QApplication::setActiveWindow(view->window());
    view->cxDBCValue->setFocus();
    view->SetFocusedField(note);
    Settle();
    // The editor-kind chooser answers "リッチテキスト", as a user picks it.
    const auto chooser = TcxGridControl::SelectEditorKind;
    // SelectEditorKind is static and thus shared by every test in the process. The destructor puts
    // the old function back even when an ASSERT leaves the test early.
    struct TRestore {
        std::function<bool(QWidget*, TBolbType&)> Old;
        ~TRestore() { TcxGridControl::SelectEditorKind = Old; }
    } restore{chooser};
    // Stands in for the user's choice: it sets the kind and returns true, so no chooser opens and
    // waits for input.
    TcxGridControl::SelectEditorKind = [](QWidget*, TBolbType& kind) {
        kind = TBolbType::btRich;
        return true;
    };
    view->cxDBCValue->ShowEditor();
    TGridInplaceEditor* editor = view->cxDBCValue->Editor();
    ASSERT_TRUE(editor);
    // The ellipsis button asks the chooser for a kind, and the focused line then has to change to
    // it.
    editor->ClickEllipsis();
    Settle();
    const int line = view->cxDBCValue->FocusedColumn();
    // Checked first because the line number is used as an index into the columns just below.
    ASSERT_GE(line, 0);
    EXPECT_EQ(int(view->cxDBCValue->Columns().Column(line).Properties.Kind),
              int(TGridEditorKind::ekRichText));

    view->cxDBCValue->ShowEditor();
    // Fetched again after the switch: the earlier editor was opened for the old kind, and its
    // pointer may no longer hold.
    editor = view->cxDBCValue->Editor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(int(editor->Kind()), int(TGridEditorKind::ekRichText));
    editor->ShowPopup();
    ASSERT_TRUE(editor->Popup());
    // The popup's parts are found by object name, so "RichEdit" here and "RichOK" below must match
    // the names the grid gives them.
    auto* rich = editor->Popup()->findChild<QTextEdit*>(QStringLiteral("RichEdit"));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("日本 bold red"));
    rich->moveCursor(QTextCursor::End);
    Commit(rich, QStringLiteral("です"));
    SaveScreenshot(editor->Popup(),
                   QStringLiteral("UserPathsEditors_record_rich_%1").arg(QString::fromUtf8(GetParam().Name)));
    // The popup's OK button takes the place of closing a dialog: after it the edit is pending, and
    // Apply writes it.
    editor->Popup()->findChild<QPushButton*>(QStringLiteral("RichOK"))->click();
    Settle();
    EXPECT_TRUE(page->DsMod()->HasPendingChanges());
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    const QString stored = Value(QStringLiteral("note"), 2);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("{\\rtf1"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("{\\*\\generator Orvanta Test 1.0;}")));
    EXPECT_EQ(ReadRtf(stored.toLatin1()).Document.PlainText(), QStringLiteral("日本 bold redです"));
}

TEST_P(UserPathEditors, OnAnSqlPageTheDialogPostsOnlyANumberItCanConvert) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT id, n FROM ed_t ORDER BY id")));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    // ORDER BY id makes the first record the row with id 1, whose value is read from the database
    // at the end.
    Ds(*page)->First();
    Settle();
    TFormDBControlDialog* dialog = OpenDialog(*page, QStringLiteral("n"), TextCommand);
    ASSERT_TRUE(dialog);
    QLineEdit* box = dialog->TextEditor();
    ASSERT_TRUE(box);
    box->setFocus();
    box->selectAll();
    // "1e" is how a number with an exponent begins, so it may be typed without a message but
    // cannot be converted when the dialog closes.
    QTest::keyClicks(box, QStringLiteral("1e"));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty()) << MessagesShown().join(" | ").toStdString();
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(CloseDialog(dialog));
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges());
    // The refused close left the dialog open, so the same box takes the corrected number.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    EXPECT_TRUE(CloseDialog(dialog));
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(Value(QStringLiteral("n"), 1), QStringLiteral("12"));
}

// Runs each test above once per entry of UserCases(); GetParam().Name in the screenshot names
// keeps the runs from overwriting each other's pictures.
INSTANTIATE_TEST_SUITE_P(All, UserPathEditors, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
