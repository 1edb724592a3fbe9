// The record view on a data source of its own (the tool windows' use) and the field list it
// builds from any dataset.
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Project/Main/workspace/editor/FormSelectEditer.h"
#include "Project/Main/workspace/ui/GridUnit.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Two records: the first has a value in all four fields, the second has just コード and leaves the
// other three null. First() puts the dataset back on the full record, so a test reads values at
// once and reaches the nulls with a single Next().
void Fill(TMemTable& t) {
    t.FieldDefs().Add(QStringLiteral("コード"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("名称"), TFieldType::ftWideString, 20);
    t.FieldDefs().Add(QStringLiteral("raw"), TFieldType::ftVarBytes, 16);
    t.FieldDefs().Add(QStringLiteral("fixed"), TFieldType::ftBytes, 4);
    t.CreateDataSet();
    t.Append();
    t.FieldByName(QStringLiteral("コード"))->SetAsInteger(7);
    t.FieldByName(QStringLiteral("名称"))->SetAsString(QStringLiteral("りんご"));
    // The length is given because the data starts with a zero byte; without it QByteArray would
    // stop there and come out empty.
    t.FieldByName(QStringLiteral("raw"))->SetAsBytes(QByteArray("\x00\xff\x10", 3));
    t.FieldByName(QStringLiteral("fixed"))->SetAsBytes(QByteArray("\xde\xad\xbe\xef", 4));
    t.Post();
    t.Append();
    t.FieldByName(QStringLiteral("コード"))->SetAsInteger(8);
    t.Post();
    t.First();
}

TEST(ValueListFreeStanding, ShowsAndEditsAnyDatasetThroughTheGivenDataSource) {
    TMemTable table;
    Fill(table);
    TDataSource source(&table);
    // Declared after the table and the data source, so it is destroyed before them and does not
    // outlive what it shows.
    TFrameValueList frame;
    frame.resize(320, 300);
    frame.AfterOpen(&source, false);
    frame.show();
    // Runs the events that show() has queued, so the view is laid out before its lines are read
    // and an editor is opened.
    QApplication::processEvents();
    TField* name = table.FieldByName(QStringLiteral("名称"));
    EXPECT_EQ(frame.ListedFields().size(), 4u);
    EXPECT_EQ(frame.LineText(name), QStringLiteral("りんご"));
    // Nothing to send to without a page: those commands are hidden.
    EXPECT_FALSE(frame.ActSend->Visible());
    EXPECT_FALSE(frame.ActSendField->Visible());
    EXPECT_TRUE(frame.ActDBMemoControl->Visible());
    frame.SetFocusedField(name);
    frame.cxDBCValue->ShowEditor();
    ASSERT_NE(frame.cxDBCValue->Editor(), nullptr);
    auto* edit = frame.cxDBCValue->Editor()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // setText() resets the modified flag of a QLineEdit. The next line sets it by hand, so that
    // the text counts as typed by the user.
    edit->setText(QStringLiteral("みかん"));
    edit->setModified(true);
    // Closing the editor with true has to carry the text into the field and post it: the dataset
    // is expected back in browse state with the new value.
    frame.cxDBCValue->HideEditor(true);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(name->AsString(), QStringLiteral("みかん"));
    // The second record has no 名称, so the same line must now show the null mark and not the text
    // just edited.
    table.Next();
    EXPECT_EQ(frame.LineText(name), QStringLiteral("<null>"));
    // The free-standing field dialog has no logical name.
    frame.ShowPopupField(TBlobDataType::bdText, name);
    // An ASSERT, because front() below must not be called on an empty list.
    ASSERT_EQ(frame.DialogDBCompoList().size(), 1u);
    EXPECT_EQ(frame.DialogDBCompoList().front()->windowTitle(), QStringLiteral("ダイアログ表示"));
    EXPECT_TRUE(frame.DialogDBCompoList().front()->EditJpField->isHidden());
    frame.ClearAll();
}

TEST(ValueListFreeStanding, BytesShowAsHexadecimal) {
    TMemTable table;
    Fill(table);
    TDataSource source(&table);
    TFrameValueList frame;
    frame.AfterOpen(&source, false);
    // Two upper-case digits for each byte, leading zeros kept: 00 FF 10 gives 0x00FF10, not
    // 0xFF10.
    EXPECT_EQ(frame.LineText(table.FieldByName(QStringLiteral("raw"))), QStringLiteral("0x00FF10"));
    EXPECT_EQ(frame.LineText(table.FieldByName(QStringLiteral("fixed"))), QStringLiteral("0xDEADBEEF"));
    // Nothing was stored in the second record, so the line shows the null mark and not a bare 0x.
    table.Next();
    EXPECT_EQ(frame.LineText(table.FieldByName(QStringLiteral("raw"))), QStringLiteral("<null>"));
}

// One row of the case table. FilterOn is separate from Filter, because an empty text with the
// filter on and a filter that is off give different lists.
struct ItemsCase {
    const char* Name;
    bool FilterOn;
    // UTF-16, so that a case can filter on Japanese label text.
    const char16_t* Filter;
    TSortDirection Order;
    std::vector<const char*> Expected;
};

class ValueListItemsTest : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(ValueListItemsTest, FilterAndOrder) {
    const ItemsCase& c = GetParam();
    TMemTable t;
    // The field order is sorted neither way, and it mixes upper and lower case. A list left
    // unsorted, or sorted with regard to case, therefore differs from the expected one.
    for (const char* n : {"c", "user_ID", "a", "B", "hidden", "Zid"})
        t.FieldDefs().Add(QString::fromLatin1(n), TFieldType::ftInteger);
    t.CreateDataSet();
    // The name "hidden" itself contains "id", so the FilterAnyCase case also proves that a
    // matching text does not bring an invisible field back.
    t.FieldByName(QStringLiteral("hidden"))->SetVisible(false);
    // The label differs from the name a, so the filter text a欄 can match through the label alone,
    // and does so despite the capital A.
    t.FieldByName(QStringLiteral("a"))->SetDisplayLabel(QStringLiteral("A欄"));
    std::vector<std::string> names;
    for (const TFieldItem& i : ValueListItems(t, c.FilterOn, QString::fromUtf16(c.Filter), c.Order))
        names.push_back(i.Field->FieldName().toStdString());
    // Turned into std::string, so that the comparison is by content and not by pointer.
    std::vector<std::string> expected(c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(names, expected);
}

// The last argument names each test after its case. GoogleTest needs these names unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueListItemsTest,
    ::testing::Values(
        ItemsCase{
            "AllVisibleInFieldOrder", false, u"", TSortDirection::sdNon, {"c", "user_ID", "a", "B", "Zid"}},
        ItemsCase{
            "FilterOffIgnoresText", false, u"id", TSortDirection::sdNon, {"c", "user_ID", "a", "B", "Zid"}},
        ItemsCase{"FilterAnyCase", true, u"Id", TSortDirection::sdNon, {"user_ID", "Zid"}},
        ItemsCase{"FilterOnLabel", true, u"a欄", TSortDirection::sdNon, {"a"}},
        ItemsCase{"FilterOnWithEmptyTextListsNothing", true, u"", TSortDirection::sdNon, {}},
        ItemsCase{"AscendingByLabelIgnoringCase",
                  false,
                  u"",
                  TSortDirection::sdAsc,
                  {"a", "B", "c", "user_ID", "Zid"}},
        ItemsCase{"Descending", false, u"", TSortDirection::sdDsc, {"Zid", "user_ID", "c", "B", "a"}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

TEST(ValueListFreeStanding, TheEditorKindChosenOnABlobLineReachesTheLine) {
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("id"), TFieldType::ftInteger);
    table.FieldDefs().Add(QStringLiteral("blob"), TFieldType::ftBlob);
    table.CreateDataSet();
    table.Append();
    table.FieldByName(QStringLiteral("id"))->SetAsInteger(1);
    table.FieldByName(QStringLiteral("blob"))->SetAsBytes(QByteArray("text", 4));
    table.Post();
    TDataSource source(&table);
    TFrameValueList frame;
    frame.AfterOpen(&source, false);
    frame.SetFocusedField(table.FieldByName(QStringLiteral("blob")));
    const int column = frame.cxDBCValue->Columns().IndexOfField(QStringLiteral("blob"));
    // The starting kind is checked first, so that ekMemo at the end can be put down to the choice.
    ASSERT_EQ(frame.cxDBCValue->Columns().Column(column).Properties.Kind, TGridEditorKind::ekBlob);
    // The chooser hook is static and shared by all grids in the process, so the old one is kept
    // and put back below. No ASSERT stands between the two, since its early return would leave the
    // stub installed.
    auto old = TcxGridControl::SelectEditorKind;
    // Stands in for the dialog: it picks the memo kind and returns true for accepted.
    TcxGridControl::SelectEditorKind = [](QWidget*, TBolbType& kind) {
        kind = TBolbType::btMemo;
        return true;
    };
    // What the line's ellipsis button does: the choice is posted to the view's owner.
    TcxGridControl::EditorKindButtonClick(frame.cxDBCValue);
    // Delivers the posted choice; before this the column still has its old kind.
    QApplication::processEvents();
    TcxGridControl::SelectEditorKind = old;
    EXPECT_EQ(frame.cxDBCValue->Columns().Column(column).Properties.Kind, TGridEditorKind::ekMemo);
}

// The line's ellipsis button opens the chooser on the line's field: "テスト" shows the current
// record's value, the navigator moves the dataset (and the card with it), "適用" sets the kind.
TEST(ValueListFreeStanding, TheEditorKindChooserTriesTheKindOnTheLineAndMovesTheRecord) {
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("id"), TFieldType::ftInteger);
    table.FieldDefs().Add(QStringLiteral("blob"), TFieldType::ftBlob);
    table.CreateDataSet();
    // The text carries the record number, 本文1 and 本文2, so the memo shows which record it was
    // filled from.
    for (int i = 1; i <= 2; ++i) {
        table.Append();
        table.FieldByName(QStringLiteral("id"))->SetAsInteger(i);
        table.FieldByName(QStringLiteral("blob"))->SetAsBytes(QStringLiteral("本文%1").arg(i).toUtf8());
        table.Post();
    }
    table.First();
    TDataSource source(&table);
    TFrameValueList frame;
    frame.resize(320, 200);
    frame.AfterOpen(&source, false);
    frame.show();
    QApplication::processEvents();
    frame.SetFocusedField(table.FieldByName(QStringLiteral("blob")));
    const int column = frame.cxDBCValue->Columns().IndexOfField(QStringLiteral("blob"));
    ASSERT_GE(column, 0);
    QString caption, first, second;
    // Start values that no record or row has, so a callback that did not run cannot pass for a
    // result.
    int recNo = 0, cardRow = -1;
    bool shown = false;
    // The button click below blocks in the modal chooser's own event loop. The timer is queued
    // beforehand and fires inside that loop, where it works the dialog and closes it. Results go
    // into the captured locals and are checked after the click returns.
    QTimer::singleShot(0, &frame, [&] {
        auto* chooser = qobject_cast<TFormSelectEditer*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        shown = true;
        caption = chooser->windowTitle();
        chooser->CmbType->setCurrentIndex(1); // テキスト
        chooser->BtnTest->click();
        first = chooser->Memo->toPlainText();
        // The navigator's next button is found by its caption. Clicking it moves the dataset, and
        // the memo is read again without another click on the test button.
        for (QPushButton* b : chooser->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("▶"))
                b->click();
        second = chooser->Memo->toPlainText();
        // Read while the chooser is still open, to show that the table and the card move at once
        // and not on closing.
        recNo = table.RecNo();
        cardRow = frame.cxDBCValue->FocusedRow();
        SaveScreenshot(chooser, QStringLiteral("ValueList_EditorKindChooser"));
        chooser->BtnOK->click();
    });
    TcxGridControl::EditorKindButtonClick(frame.cxDBCValue);
    QApplication::processEvents();
    ASSERT_TRUE(shown);
    EXPECT_EQ(caption, QStringLiteral("エディタ選択 : blob"));
    EXPECT_EQ(first, QStringLiteral("本文1"));
    EXPECT_EQ(second, QStringLiteral("本文2"));
    EXPECT_EQ(recNo, 2);
    // Record numbers count from 1 and card rows from 0, so record 2 is row 1.
    EXPECT_EQ(cardRow, 1);
    EXPECT_EQ(frame.cxDBCValue->Columns().Column(column).Properties.Kind, TGridEditorKind::ekMemo);
}

} // namespace

namespace {

TEST(ValueListFreeStanding, TheHeaderSectionSetsTheCaptionWidthWhichKeepsItsShareOnResizes) {
    TMemTable table;
    Fill(table);
    TDataSource source(&table);
    TFrameValueList frame;
    frame.resize(400, 300);
    frame.AfterOpen(&source, false);
    frame.show();
    QApplication::processEvents();
    frame.cxHeader1->resizeSection(0, 160);
    QApplication::processEvents();
    EXPECT_EQ(frame.cxDBCValue->FixedCaptionWidth(), 160);
    // Taken from the view's own width and not the frame's 400. If the view were 400 wide the share
    // would be 0.4, and a width of 800 would give a caption of 320.
    const double share = 160.0 / frame.cxDBCValue->width();
    frame.resize(800, 300);
    QApplication::processEvents();
    // One pixel of tolerance, as the share has to be rounded to whole pixels.
    EXPECT_NEAR(frame.cxDBCValue->FixedCaptionWidth(), share * frame.cxDBCValue->width(), 1.0);
    EXPECT_EQ(frame.cxHeader1->sectionSize(0), frame.cxDBCValue->FixedCaptionWidth());
    // The layout message is answered at the next idle moment.
    frame.resize(400, 300);
    PostMessage(&frame, WM_VALUELIST_SETSCROLLBAR);
    // Two rounds: one to take the posted message, one more for the work it puts off until idle.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_NEAR(frame.cxDBCValue->FixedCaptionWidth(), share * frame.cxDBCValue->width(), 1.0);
}

} // namespace
