/*
 * Tries the bytes of a blob field as a GUID, a picture, plain text or rich text in the chooser
 * dialog and reads back its viewers and status panels. A test fills an in-memory table, which
 * reaches the grid view through a model and a controller. It then focuses a cell, hands the view
 * to the dialog, picks a kind and runs the try by Test() or the button. The focus is set before
 * the view is handed over, and the kind is picked before the try, because the try reads both.
 * Navigate() and the navigator buttons move to another record and show it in the kind already
 * picked.
 */
#include "Project/Main/workspace/editor/FormSelectEditer.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Encodes a small red picture in memory, so that the tests need no picture file.
QByteArray PngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised; the fill makes the encoded bytes the same on each
    // run.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FormSelectEditerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Table.FieldDefs().Add(QStringLiteral("DATA"), TFieldType::ftBlob);
        Table.CreateDataSet();
        Model.SetDataSet(&Table);
        View.SetController(&Controller);
        // Columns are made from the fields, so the table must have its field and the view its
        // controller by now.
        View.CreateColumnsForFields();
    }
    void AddRow(const QByteArray& bytes) {
        Table.Append();
        Table.FieldByName(QStringLiteral("DATA"))->SetAsBytes(bytes);
        Table.Post();
    }
    // Relies on the combo box listing the kinds in the order of the TBolbType values.
    void Choose(TBolbType type) { Dialog.CmbType->setCurrentIndex(static_cast<int>(type)); }

    // Declared from data to dialog: destruction runs backwards, so the dialog and the view go
    // before the objects they point to.
    TMemTable Table;
    TDataSetModel Model;
    TGridDataController Controller{&Model};
    TGridBandedTableView View;
    TFormSelectEditer Dialog;
};

TEST_F(FormSelectEditerTest, GuidNeedsExactlySixteenBytes) {
    AddRow(QByteArray::fromHex("00112233445566778899AABBCCDDEE"));   // 15 bytes
    AddRow(QByteArray::fromHex("33221100554477668899AABBCCDDEEFF")); // 16 bytes
    View.SetFocusedRow(0);
    View.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&View);
    EXPECT_TRUE(Dialog.windowTitle().startsWith(QStringLiteral("エディタ選択 : ")));
    Choose(TBolbType::btGuid);
    Dialog.Test();
    EXPECT_TRUE(Dialog.GuidMemo->toPlainText().isEmpty());
    Dialog.Navigate(1);
    // The first three groups are stored little-endian: bytes 33 22 11 00 read as 00112233, 55 44
    // as 4455 and 77 66 as 6677. The last eight bytes keep their order.
    EXPECT_EQ(Dialog.GuidMemo->toPlainText(), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    EXPECT_EQ(Dialog.BolbType(), TBolbType::btGuid);
}

TEST_F(FormSelectEditerTest, ImageNamesItsKindAndSize) {
    const QByteArray png = PngBytes();
    AddRow(png);
    View.SetFocusedRow(0);
    View.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&View);
    Choose(TBolbType::btImage);
    Dialog.Test();
    EXPECT_EQ(Dialog.StatusPanel1->text(), QStringLiteral("Png"));
    // The panel groups thousands and QString::number does not, so this comparison holds only while
    // the picture stays below 1000 bytes.
    EXPECT_EQ(Dialog.StatusPanel0->text(), QString::number(png.size()) + QStringLiteral(" バイト"));
    EXPECT_EQ(Dialog.TestImage(), 1);
}

TEST_F(FormSelectEditerTest, NotAPictureSaysItCannotBeShown) {
    AddRow(QByteArray("plain text, no picture"));
    View.SetFocusedRow(0);
    View.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&View);
    Choose(TBolbType::btImage);
    // The answer is queued before the try, since the message box opens inside Test().
    ScriptedDialogs().ExpectMessage(mrOk);
    Dialog.Test();
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("表示できません。"));
    EXPECT_TRUE(Dialog.StatusPanel0->text().isEmpty());
}

TEST(FormSelectEditerKinds, GraphicKindNames) {
    EXPECT_EQ(TFormSelectEditer::GraphicKindName("GIF89a..."), QStringLiteral("GIF"));
    // A hex escape runs on over hex digits; it ends here because P is not one. A signature going
    // on with A to F would need a split literal.
    EXPECT_EQ(TFormSelectEditer::GraphicKindName("\x89PNG\r\n"), QStringLiteral("Png"));
    EXPECT_EQ(TFormSelectEditer::GraphicKindName("\xFF\xD8\xFF\xE0"), QStringLiteral("JPEG"));
    EXPECT_EQ(TFormSelectEditer::GraphicKindName("BM...."), QStringLiteral("Bitmap"));
    EXPECT_EQ(TFormSelectEditer::GraphicKindName("xyz"), QString());
}

TEST_F(FormSelectEditerTest, TextShowsTheValueAndItsSizeWithThousands) {
    AddRow(QByteArray(1234, 'a'));
    View.SetFocusedRow(0);
    View.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&View);
    Choose(TBolbType::btMemo);
    Dialog.Test();
    EXPECT_EQ(Dialog.Memo->toPlainText(), QString(1234, u'a'));
    EXPECT_EQ(Dialog.StatusPanel0->text(), QStringLiteral("1,234 バイト"));
}

TEST_F(FormSelectEditerTest, RichTextShowsRtfAndHtmlAsTextAndDamagedRtfWithTheReason) {
    // In code page 932 the escaped pairs 93 FA and 96 7B are 日 and 本. The space after the last
    // escape is text, while the one after \b only ends the control word, hence a single space in
    // the result.
    AddRow("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b {\\b bold}\\par}");
    AddRow("<p><i>斜体</i></p>");
    // The group is never closed; what could be read is still shown, and the second panel tells
    // that it is read-only.
    AddRow("{\\rtf1 cut");
    View.SetFocusedRow(0);
    View.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&View);
    Dialog.show(); // showing clears the viewers
    Choose(TBolbType::btRich);
    Dialog.Test();
    EXPECT_EQ(Dialog.RichView->toPlainText(), QStringLiteral("日本 bold"));
    EXPECT_TRUE(Dialog.StatusPanel1->text().isEmpty());
    Dialog.Navigate(1);
    EXPECT_EQ(Dialog.RichView->toPlainText(), QStringLiteral("斜体"));
    Dialog.Navigate(1);
    EXPECT_EQ(Dialog.RichView->toPlainText(), QStringLiteral("cut"));
    EXPECT_TRUE(Dialog.StatusPanel1->text().contains(QStringLiteral("読み取り専用")));
    SaveScreenshot(&Dialog, QStringLiteral("FormSelectEditer_rich_damaged"));
}

// The record view is a card view over the dataset's current record: the chooser tries the kinds
// on the focused line's field and its navigator moves the dataset.
TEST_F(FormSelectEditerTest, OnACardViewTheFocusedLineIsTriedAndTheNavigatorMovesTheRecord) {
    AddRow("最初の行");
    AddRow("二番目の行");
    AddRow("最後の行");
    // Appending leaves the table on the last row, and a card view shows the current record, so go
    // back to the first.
    Table.First();
    TGridCardView card;
    card.SetController(&Controller);
    card.CreateColumnsForFields();
    card.SetFocusedRow(0);
    card.SetFocusedColumn(0);
    Dialog.SetTargetTableView(&card);
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("エディタ選択 : DATA"));
    Dialog.show();
    Choose(TBolbType::btMemo);
    ASSERT_TRUE(Dialog.BtnTest->isEnabled());
    Dialog.BtnTest->click();
    EXPECT_EQ(Dialog.Memo->toPlainText(), QStringLiteral("最初の行"));
    EXPECT_EQ(Dialog.StatusPanel0->text(),
              QString::number(QByteArray("最初の行").size()) + QStringLiteral(" バイト"));

    // Finds a navigator button by its caption and gives null when there is none, which the loop
    // below asserts on.
    auto navigator = [&](const char* text) {
        for (QPushButton* b : Dialog.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text))
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // Each move starts where the one before it ended: from record 1 to 2, 3, 2 and back to 1.
    // RecNo counts from 1, so reordering the rows changes the expected numbers.
    const struct {
        const char* Button;
        int RecNo;
        QString Text;
    } moves[] = {{"▶", 2, QStringLiteral("二番目の行")},
                 {"▶|", 3, QStringLiteral("最後の行")},
                 {"◀", 2, QStringLiteral("二番目の行")},
                 {"|◀", 1, QStringLiteral("最初の行")}};
    for (const auto& move : moves) {
        QPushButton* b = navigator(move.Button);
        ASSERT_TRUE(b) << move.Button;
        b->click();
        EXPECT_EQ(Table.RecNo(), move.RecNo) << move.Button;
        EXPECT_EQ(Dialog.Memo->toPlainText(), move.Text) << move.Button;
    }
    // The loop ended on record 1, so this puts the second row into the screenshot.
    navigator("▶")->click();
    SaveScreenshot(&Dialog, QStringLiteral("FormSelectEditer_card_text"));
    Dialog.BtnOK->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.BolbType(), TBolbType::btMemo);
}

} // namespace
