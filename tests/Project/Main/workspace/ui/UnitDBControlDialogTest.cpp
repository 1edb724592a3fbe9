// The field editor dialog: the editor it builds for a field, what it writes into the row, and
// its files.
#include "Project/Main/workspace/ui/UnitDBControlDialog.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/MemTable.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Checks a dialog that edits one field of the current row, using an in-memory table of two rows.
// The fixture fills the table and returns its cursor to the first row; each test then builds a
// dialog on a field and the shared data source, acts on its editor or on the table, and compares
// the table's state, the field's value and the editor's content. An edit shows up in two stages:
// typing puts the table into dsEdit, and closing, confirming or leaving the row carries the value
// further. Closing a dialog made with new only schedules its deletion, so those tests deliver the
// deferred deletes by hand before they look at the outcome.
QByteArray PngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array already holds the whole picture when it
    // is returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Row 1 holds an id, a two-line memo, a 40 by 20 picture and a name, with fmt and bin left unset;
// row 2 holds only an id. Tests rely on those gaps: bin starts without content, and a move to row
// 2 must empty a memo editor.
class DBControlDialog : public ::testing::Test {
protected:
    void SetUp() override {
        FTable.FieldDefs().Add(QStringLiteral("id"), TFieldType::ftInteger);
        FTable.FieldDefs().Add(QStringLiteral("memo"), TFieldType::ftWideMemo);
        FTable.FieldDefs().Add(QStringLiteral("fmt"), TFieldType::ftFmtMemo);
        FTable.FieldDefs().Add(QStringLiteral("pic"), TFieldType::ftGraphic);
        FTable.FieldDefs().Add(QStringLiteral("bin"), TFieldType::ftBlob);
        FTable.FieldDefs().Add(QStringLiteral("name"), TFieldType::ftWideString, 20);
        // The columns have to be defined before this call, which builds the table from them; rows
        // can be appended only afterwards.
        FTable.CreateDataSet();
        FTable.Append();
        F("id")->SetAsInteger(1);
        F("memo")->SetAsString(QStringLiteral("一行目\n二行目"));
        F("pic")->SetAsBytes(PngBytes(40, 20));
        F("name")->SetAsString(QStringLiteral("花子"));
        FTable.Post();
        FTable.Append();
        F("id")->SetAsInteger(2);
        FTable.Post();
        // Posting the second row leaves the cursor on it, and the tests expect to start on the row
        // with id 1.
        FTable.First();
    }
    TField* F(const QString& n) { return FTable.FieldByName(n); }
    TMemTable FTable;
    // Holds the address of FTable and is declared after it, so it is destroyed first and does not
    // outlive the table it points to.
    TDataSource FSource{&FTable};
    QTemporaryDir FDir;
};

// Asked is the kind handed to the constructor and Built the kind the dialog must end up with. With
// bdUnKnown asked, the field's type decides: the memo column gives bdMemo, while the integer
// column stays bdUnKnown and gets the plain text box.
struct KindCase {
    const char* Name;
    const char* Field;
    TBlobDataType Asked;
    TBlobDataType Built;
};

class DBControlDialogKind : public DBControlDialog, public ::testing::WithParamInterface<KindCase> {};

// Exactly the editor of the built kind may exist, so each accessor is compared with null in both
// directions. For bdBinary all four comparisons expect null, because that kind has none of these
// editors.
TEST_P(DBControlDialogKind, BuildsTheEditorOfTheKindOrOfTheFieldsType) {
    const KindCase& c = GetParam();
    // Made with new because closing the dialog deletes it; an object on the stack would then be
    // destroyed twice. The QPointer turns null by itself when that happens.
    auto* dialog = new TFormDBControlDialog(nullptr, F(QString::fromLatin1(c.Field)), &FSource, c.Asked);
    QPointer<TFormDBControlDialog> guard(dialog);
    EXPECT_EQ(dialog->EditorKind(), c.Built);
    EXPECT_EQ(dialog->EditDBField->text(), QString::fromLatin1(c.Field));
    EXPECT_EQ(dialog->TextEditor() != nullptr,
              c.Built == TBlobDataType::bdUnKnown || c.Built == TBlobDataType::bdText);
    EXPECT_EQ(dialog->MemoEditor() != nullptr, c.Built == TBlobDataType::bdMemo);
    EXPECT_EQ(dialog->RichEditor() != nullptr, c.Built == TBlobDataType::bdRichText);
    EXPECT_EQ(dialog->ImageEditor() != nullptr, c.Built == TBlobDataType::bdImage);
    // The dialog is not shown yet, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the box would appear once the dialog does.
    EXPECT_EQ(dialog->ChkGensun->isVisibleTo(dialog), c.Built == TBlobDataType::bdImage);
    dialog->show();
    dialog->close();
    // A deferred delete normally waits for the event loop, which does not run here, so it is sent
    // explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // closing frees it
}

// The last argument turns each Name into the test's suffix, so the names must be unique and made
// of characters that GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DBControlDialogKind,
    ::testing::Values(KindCase{"MemoByType", "memo", TBlobDataType::bdUnKnown, TBlobDataType::bdMemo},
                      KindCase{"IntegerByType", "id", TBlobDataType::bdUnKnown, TBlobDataType::bdUnKnown},
                      KindCase{"GraphicByType", "pic", TBlobDataType::bdUnKnown, TBlobDataType::bdImage},
                      KindCase{"FormattedMemoByType", "fmt", TBlobDataType::bdUnKnown,
                               TBlobDataType::bdRichText},
                      KindCase{"AskedMemoOverInteger", "id", TBlobDataType::bdMemo, TBlobDataType::bdMemo},
                      KindCase{"AskedText", "memo", TBlobDataType::bdText, TBlobDataType::bdText},
                      KindCase{"Binary", "bin", TBlobDataType::bdBinary, TBlobDataType::bdBinary}),
    [](const auto& info) { return std::string(info.param.Name); });

// The dialog is given no call when the row changes; it learns of the moves through the data source
// alone.
TEST_F(DBControlDialog, ShowsTheCurrentRowAndFollowsItsMoves) {
    TFormDBControlDialog dialog(nullptr, F("memo"), &FSource, TBlobDataType::bdUnKnown);
    EXPECT_EQ(dialog.MemoEditor()->toPlainText(), QStringLiteral("一行目\n二行目"));
    // The second row's memo was never set, so the editor must go empty and not keep the first
    // row's text.
    FTable.Next();
    EXPECT_EQ(dialog.MemoEditor()->toPlainText(), QString());
    FTable.First();
    EXPECT_EQ(dialog.MemoEditor()->toPlainText(), QStringLiteral("一行目\n二行目"));
    EXPECT_EQ(FTable.State(), TDataSetState::dsBrowse); // showing changes nothing
}

// Nothing is confirmed before closing, so the close itself has to move the text into the field and
// post the row. The id is checked at the end to show that the cursor is still on the row that was
// edited.
TEST_F(DBControlDialog, ClosingAfterTypingIntoTheMemoPostsTheChange) {
    auto* dialog = new TFormDBControlDialog(nullptr, F("memo"), &FSource, TBlobDataType::bdUnKnown);
    dialog->show();
    // QPlainTextEdit reports a change made from code as well, so this alone puts the table into
    // dsEdit. The line edit tests below have to emit their signal themselves.
    dialog->MemoEditor()->setPlainText(QStringLiteral("書き換え"));
    EXPECT_EQ(FTable.State(), TDataSetState::dsEdit);
    dialog->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FTable.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(F("memo")->AsString(), QStringLiteral("書き換え"));
    EXPECT_EQ(F("id")->AsInteger(), 1);
}

// Follows one edit through its stages: typing opens the edit but leaves the field at 1, Return
// writes the empty text as NULL, and Cancel brings the 1 back into both the row and the box.
TEST_F(DBControlDialog, TheTextBoxWritesTypedTextWhenConfirmedAndEmptyTextIsNullForANumber) {
    TFormDBControlDialog dialog(nullptr, F("id"), &FSource, TBlobDataType::bdUnKnown);
    EXPECT_EQ(dialog.TextEditor()->text(), QStringLiteral("1"));
    dialog.TextEditor()->setText(QString());
    // QLineEdit::setText does not emit textEdited, which stands for the user's typing, so the test
    // emits it.
    emit dialog.TextEditor()->textEdited(QString());
    EXPECT_EQ(F("id")->AsInteger(), 1); // typing writes nothing
    EXPECT_EQ(FTable.State(), TDataSetState::dsEdit);
    emit dialog.TextEditor()->returnPressed();
    EXPECT_TRUE(F("id")->IsNull());
    // Return wrote to the field but did not post the row, so cancelling can still restore the old
    // value, and the box must follow.
    FTable.Cancel();
    EXPECT_EQ(dialog.TextEditor()->text(), QStringLiteral("1"));
}

// A move posts the row, and posting first collects the text that is still only in the box. Text
// that does not convert stops the move by an exception, and the user's input must survive it so
// that it can be corrected.
TEST_F(DBControlDialog, LeavingTheRowAsksForTheTypedTextAndANumberThatDoesNotConvertStaysOnIt) {
    TFormDBControlDialog dialog(nullptr, F("id"), &FSource, TBlobDataType::bdText);
    dialog.TextEditor()->setText(QStringLiteral("-5x"));
    emit dialog.TextEditor()->textEdited(dialog.TextEditor()->text());
    EXPECT_EQ(F("id")->AsInteger(), 1);
    // "-5x" is no integer, so the conversion throws before the cursor moves: the record number
    // stays 1, the field keeps 1 and the box keeps "-5x".
    EXPECT_THROW(FTable.Next(), EConvertError);
    EXPECT_EQ(FTable.RecNo(), 1);
    EXPECT_EQ(F("id")->AsInteger(), 1);
    EXPECT_EQ(dialog.TextEditor()->text(), QStringLiteral("-5x"));
    dialog.TextEditor()->setText(QStringLiteral("-5"));
    emit dialog.TextEditor()->textEdited(dialog.TextEditor()->text());
    FTable.Next(); // the row is posted with the typed number, and the box follows the move
    EXPECT_EQ(FTable.RecNo(), 2);
    // Row 2 still has its own id, so the box must show that value and no longer the typed "-5".
    EXPECT_EQ(dialog.TextEditor()->text(), F("id")->Text());
    FTable.First();
    EXPECT_EQ(F("id")->AsInteger(), -5);
    EXPECT_EQ(dialog.TextEditor()->text(), QStringLiteral("-5"));
}

// The file name callback stands in for the file dialogs, so both commands run without a user.
// Loading only fills the field and leaves the row in dsEdit; saving then takes the bytes from that
// row although it has not been posted.
TEST_F(DBControlDialog, LoadsAFileIntoTheFieldAndSavesItBack) {
    TFormDBControlDialog dialog(nullptr, F("bin"), &FSource, TBlobDataType::bdBinary);
    // The length is given because the second byte is zero; without it the array would end after
    // the first byte.
    const QByteArray bytes("\x01\x00\xfe\xff", 4);
    const QString in = FDir.filePath(QStringLiteral("in.bin"));
    SaveFileAtomically(in, bytes);
    dialog.OnAskFileName = [&](bool save, const QString&) {
        return save ? FDir.filePath(QStringLiteral("out.bin")) : in;
    };
    dialog.FileOpenExecute();
    EXPECT_EQ(FTable.State(), TDataSetState::dsEdit);
    EXPECT_EQ(F("bin")->AsBytes(), bytes);
    dialog.FileSaveExecute();
    EXPECT_EQ(ReadRegularFile(FDir.filePath(QStringLiteral("out.bin")), 1024), bytes);
    // Text goes out as UTF-8.
    TFormDBControlDialog memo(nullptr, F("memo"), &FSource, TBlobDataType::bdMemo);
    memo.SaveToFile(FDir.filePath(QStringLiteral("memo.txt")));
    EXPECT_EQ(ReadRegularFile(FDir.filePath(QStringLiteral("memo.txt")), 1024),
              QStringLiteral("一行目\n二行目").toUtf8());
}

// The checkbox switches between the picture's own size and a size fitted to the dialog. Saving
// depends on neither: it writes the stored picture, in a format chosen by the file's extension.
TEST_F(DBControlDialog, AGraphicShowsScaledOrAtItsSizeAndSavesInTheFormatOfTheExtension) {
    TFormDBControlDialog dialog(nullptr, F("pic"), &FSource, TBlobDataType::bdImage);
    dialog.resize(400, 300);
    dialog.show();
    // Lets the pending show and resize events arrive, so the image area has its real size before
    // anything is measured.
    QApplication::processEvents();
    ASSERT_NE(dialog.ImageEditor(), nullptr);
    EXPECT_FALSE(dialog.ImageEditor()->pixmap().isNull());
    dialog.ChkGensun->setChecked(true);
    EXPECT_EQ(dialog.ImageEditor()->pixmap().size(), QSize(40, 20));
    dialog.ChkGensun->setChecked(false);
    // In a dialog of 400 by 300 the 40 by 20 picture is enlarged, so its width must exceed 40.
    EXPECT_GT(dialog.ImageEditor()->pixmap().width(), 40);
    const QString png = FDir.filePath(QStringLiteral("shot.png"));
    dialog.SavePicture(png);
    EXPECT_TRUE(ReadRegularFile(png, 1 << 20).startsWith("\x89PNG"));
    const QString bmp = FDir.filePath(QStringLiteral("shot.bmp"));
    dialog.SavePicture(bmp);
    EXPECT_TRUE(ReadRegularFile(bmp, 1 << 20).startsWith("BM"));
    QImage back(png);
    // The view was scaled up when the file was written, so a size of 40 by 20 shows that the
    // field's picture was saved and not the enlarged pixmap.
    EXPECT_EQ(back.size(), QSize(40, 20));
    EXPECT_ANY_THROW(dialog.SavePicture(FDir.filePath(QStringLiteral("shot.unknownformat"))));
}

TEST_F(DBControlDialog, TheLogicalNameIsShownInItsBox) {
    TFormDBControlDialog dialog(nullptr, F("name"), &FSource, TBlobDataType::bdText);
    dialog.SetJpFieldName(QStringLiteral("氏名"));
    EXPECT_EQ(dialog.JpFieldName(), QStringLiteral("氏名"));
    EXPECT_EQ(dialog.EditJpField->text(), QStringLiteral("氏名"));
    EXPECT_TRUE(dialog.EditDBField->isReadOnly());
}

} // namespace

#include "tests/support/ScriptedDialogService.h"

namespace {

// The required id is emptied, so the post attempted on closing must fail. The failure has to
// appear as one message, and the dialog has to stay open with the table still in dsEdit, since
// closing would throw the input away.
TEST_F(DBControlDialog, APostThatFailsOnClosingIsShownAndKeepsTheDialogAndTheTypedValue) {
    F("id")->SetRequired(true);
    auto* dialog = new TFormDBControlDialog(nullptr, F("id"), &FSource, TBlobDataType::bdText);
    QPointer<TFormDBControlDialog> guard(dialog);
    dialog->show();
    dialog->TextEditor()->setText(QString());
    emit dialog->TextEditor()->textEdited(QString());
    ASSERT_EQ(FTable.State(), TDataSetState::dsEdit);
    ScriptedDialogs().Clear();
    // Queues the answer to the expected message beforehand, so the close does not wait for a user.
    ScriptedDialogs().ExpectMessage(mrOk);
    const size_t shown = ScriptedDialogs().Shown().size();
    dialog->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ScriptedDialogs().Shown().size(), shown + 1);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(FTable.State(), TDataSetState::dsEdit);
    // With the edit cancelled there is nothing left to post, so the second close goes through and
    // frees the dialog.
    FTable.Cancel();
    dialog->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    ScriptedDialogs().Clear();
}

} // namespace
