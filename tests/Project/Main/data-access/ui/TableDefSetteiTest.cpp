// The cell-picking dialog over workbooks the test writes (and the committed .xls fixture): the
// layout of each format, the pick buttons as one group with their prompts, presses on cells (a
// merged area, a zoomed view, no button checked, while loading), the list sheet taken on a press
// and on a change of sheet, opening a file, the choosers, and OK/Cancel through the real modal
// dialog. Screenshots with a loaded workbook in the light and the dark skin.
#include "Project/Main/data-access/ui/TableDefSetteiUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/RadioGroup.h"
#include "Platform/Ui/WorkbookView.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "ShownDialog.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"

#include "tests/support/QtPrint.h"
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One round of events can post further ones, such as layout and paint requests, so several rounds
// are run before sizes and cell positions are relied on.
void SettleTableDefSettei() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Writes a workbook whose first sheet lists tables and whose second describes the fields of one of
// them. The tests address cells by column and row from 0, while the dialog shows them from 1 as
// column:row.
class TableDefSetteiTest : public ::testing::Test {
protected:
    void SetUp() override {
        FBook = FDir.filePath("定義書.xlsx");
        TWorkbookWriter w(FBook);
        const int list = w.AddSheet("テーブル一覧");
        // The area runs from column 1, row 1 to column 3, row 2, which is B2:D3 in Excel's terms.
        w.Merge(list, TCellArea{1, 1, 3, 2}, "テーブル一覧表");
        // The list starts at B5, away from the corner, so a mix-up of column and row or a lost
        // offset gives a wrong cell.
        w.WriteText(list, 1, 4, "スキーマ");
        w.WriteText(list, 2, 4, "物理テーブル名");
        w.WriteText(list, 3, 4, "論理テーブル名");
        w.WriteText(list, 4, 4, "備考");
        w.WriteText(list, 1, 5, "public");
        w.WriteText(list, 2, 5, "m_customer");
        w.WriteText(list, 3, 5, "顧客マスタ");
        w.WriteText(list, 4, 5, "得意先の一覧");
        w.WriteText(list, 1, 6, "public");
        w.WriteText(list, 2, 6, "t_order");
        w.WriteText(list, 3, 6, "受注");
        // Starts at A1, unlike the list sheet, so the same cell holds different text on each and
        // shows which sheet was read.
        const int cols = w.AddSheet("m_customer");
        w.WriteText(cols, 0, 0, "物理フィールド名");
        w.WriteText(cols, 1, 0, "論理フィールド名");
        w.WriteText(cols, 0, 1, "customer_id");
        w.WriteText(cols, 1, 1, "顧客ID");
        w.AddSheet("t_order");
        w.Save();
    }
    // The handler a test installs writes to that test's locals, so it is taken out before the next
    // one.
    void TearDown() override { SetApplicationExceptionHandler({}); }

    // Shows the dialog with the test's workbook loaded.
    void ShowLoaded(TFormTableDefSettei& f) {
        // Loads the way a user does, by name and button, and only after show(), since the dialog
        // counts as loading until then. The second settling lets the grid lay itself out before
        // CellRect is used.
        f.FeFileName->setText(FBook);
        f.show();
        SettleTableDefSettei();
        f.BtnOpen->click();
        SettleTableDefSettei();
        ASSERT_EQ(f.SsBook->SheetCount(), 3);
    }
    // Aims a real mouse press at the middle of the cell, so the view's own hit test is part of
    // what is checked. The cell must be on the active sheet and in view.
    static void Press(TFormTableDefSettei& f, int col, int row) {
        QTest::mousePress(f.SsBook->GridViewport(), Qt::LeftButton, {},
                          f.SsBook->CellRect(col, row).center());
    }

    QTemporaryDir FDir;
    QString FBook;
};

// ---- layout ----

struct TModeCase {
    const char* Name;
    // The position of the format's button in the radio group, which must match the enum value
    // beside it.
    int Index;
    TTableDefMode Mode;
    bool Folder, ListSheet;
    const char* FileLabel;
    const char* TableGroup;
};

// Lets GoogleTest show a failing case by its name instead of the bytes of the struct.
void PrintTo(const TModeCase& c, std::ostream* os) {
    *os << c.Name;
}

class TableDefSetteiMode : public TableDefSetteiTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(TableDefSetteiMode, TheFormatDecidesWhichBoxesShowAndTheCaptions) {
    const TModeCase& c = GetParam();
    TFormTableDefSettei f;
    f.show();
    SettleTableDefSettei();
    // Start from another format so that the click changes it.
    f.RGTeigiMode->SetItemIndex(c.Index == 0 ? 2 : 0);
    // A real click on the button, so the group's change handler runs as it does for a person.
    QTest::mouseClick(f.RGTeigiMode->Button(c.Index), Qt::LeftButton);
    EXPECT_EQ(f.RGTeigiMode->ItemIndex(), c.Index);
    EXPECT_EQ(f.TableDefMode(), c.Mode);
    EXPECT_EQ(f.LbFolderName->isVisible(), c.Folder);
    EXPECT_EQ(f.DeFolderName->isVisible(), c.Folder);
    EXPECT_EQ(f.PnlTableListSheet->isVisible(), c.ListSheet);
    EXPECT_TRUE(f.FeFileName->isVisible());
    EXPECT_EQ(f.LbFileName->text(), QString::fromUtf8(c.FileLabel));
    EXPECT_EQ(f.GbTable->title(), QString::fromUtf8(c.TableGroup));
    EXPECT_EQ(f.GbField->title(), "フィールド一覧　設定　（開始セル）");
    EXPECT_EQ(f.RGTeigiMode->title(), "テーブル定義ファイル形式");
    EXPECT_EQ(f.windowTitle(), "テーブル定義設定");

    // Presetting the format, as the editor does, lays the dialog out the same way.
    TFormTableDefSettei preset;
    // Set before show(), so the layout must follow the change of index even while the dialog is
    // hidden.
    preset.RGTeigiMode->SetItemIndex(c.Index);
    preset.show();
    SettleTableDefSettei();
    EXPECT_EQ(preset.TableDefMode(), c.Mode);
    EXPECT_EQ(preset.DeFolderName->isVisible(), c.Folder);
    EXPECT_EQ(preset.PnlTableListSheet->isVisible(), c.ListSheet);
}

// Only the list format shows the list sheet box and only the folder format shows the folder box;
// the single-file format shows neither.
INSTANTIATE_TEST_SUITE_P(
    Formats, TableDefSetteiMode,
    ::testing::Values(TModeCase{"FileList", 0, TTableDefMode::tdFileList, false, true,
                                "テーブル定義ファイル名", "テーブル情報 設定　（開始セル）"},
                      TModeCase{"File", 1, TTableDefMode::tdFile, false, false, "テーブル定義ファイル名",
                                "テーブル情報 設定"},
                      TModeCase{"Folder", 2, TTableDefMode::tdFolder, true, false,
                                "テーブル定義ファイル名　(サンプル)", "テーブル情報 設定"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TableDefSetteiTest, ANewDialogIsLaidOutForTheListFormatWithTheFormatsCaptions) {
    TFormTableDefSettei f;
    // No format is set here, so this is the constructor's own choice. The dialog is never shown,
    // so nothing is asked about visibility.
    EXPECT_EQ(f.TableDefMode(), TTableDefMode::tdFileList);
    EXPECT_EQ(f.RGTeigiMode->ItemIndex(), 0);
    EXPECT_EQ(f.RGTeigiMode->Items(), QStringList({"１ファイル完結　（テーブル一覧シート有）",
                                                   "１ファイル完結　（テーブル一覧シート無）",
                                                   "１ファイル１テーブル　（フォルダ指定"}));
    EXPECT_TRUE(f.FileLoading()) << "clicks wait until the dialog is shown";
    EXPECT_EQ(f.LbMessage->text(), "");
    EXPECT_EQ(f.LbFolderName->text(), "テーブル定義フォルダ名");
    EXPECT_EQ(f.ActOpen->Caption(), "開く");
    EXPECT_EQ(f.BtnOK->text(), "OK");
    EXPECT_EQ(f.BtnCancel->text(), "キャンセル");
}

// ---- the pick buttons ----

TEST_F(TableDefSetteiTest, ThePickButtonsAreOneGroupAndEachShowsItsPromptWhileChecked) {
    TFormTableDefSettei f;
    f.show();
    SettleTableDefSettei();
    // Pairs each button with its prompt, in the order they are clicked below. The last entry
    // matters: its button is still checked when the loop ends.
    const std::vector<std::pair<QToolButton*, const char*>> buttons = {
        {f.BtnSelectSheetTable, "テーブル一覧のシートを選択してください。"},
        {f.BtnTableSchema, "テーブル一覧中のスキーマ列の開始セルを選択してください。"},
        {f.BtnTableName, "テーブル一覧中の物理テーブル名の開始セルを選択してください。"},
        {f.BtnTableJapanseName, "テーブル一覧中の論理テーブル名の開始セルを選択してください。"},
        {f.BtnTableBikou, "テーブル一覧中の備考の開始セルを選択してください。"},
        {f.BtnFieldName, "フィールド定義シート中の物理フィールド名の開始セルを選択してください。"},
        {f.BtnFieldJapaneseName, "フィールド定義シート中の論理フィールド名の開始セルを選択してください。"},
        {f.BtnFieldBikou, "フィールド定義シート中の備考の開始セルを選択してください。"},
    };
    // Counts through the buttons' actions, while the loop also asks the button itself, so the two
    // must agree.
    auto checkedCount = [&] {
        int n = 0;
        for (const auto& [b, prompt] : buttons)
            n += b->defaultAction()->isChecked() ? 1 : 0;
        return n;
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        QToolButton* b = buttons[i].first;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(b->isChecked());
        // From the second round on another button was checked before the click, so a count of 1
        // shows that it was released.
        EXPECT_EQ(checkedCount(), 1);
        // Bold marks the checked button, and the one checked before must lose it again.
        for (const auto& [other, prompt] : buttons)
            EXPECT_EQ(other->font().bold(), other == b) << other->objectName();
        EXPECT_EQ(f.LbMessage->text(), QString::fromUtf8(buttons[i].second));
    }
    // The checked one again: unchecked, and the message goes.
    QTest::mouseClick(f.BtnFieldBikou, Qt::LeftButton);
    // The group allows none to be checked, which an ordinary exclusive group would not: there, a
    // second click leaves the button on.
    EXPECT_FALSE(f.BtnFieldBikou->isChecked());
    EXPECT_EQ(checkedCount(), 0);
    EXPECT_EQ(f.LbMessage->text(), "");
    EXPECT_EQ(f.BtnTableName->text(), "物理テーブル名");
    EXPECT_EQ(f.BtnSelectSheetTable->text(), "テーブル一覧 シート名");
}

// ---- presses on the sheet ----

TEST_F(TableDefSetteiTest, APressOnAMergedAreaTakesItsTopLeftCell) {
    TFormTableDefSettei f;
    ShowLoaded(f);
    QTest::mouseClick(f.BtnTableName, Qt::LeftButton);
    Press(f, 3, 2); // D3, inside B2:D3
    // The press is on column 3, row 2, but the merged area begins at column 1, row 1. Counted from
    // 1, that is 2:2.
    EXPECT_EQ(f.EdTableName->text(), "2:2");
    EXPECT_EQ(f.LbTableName->text(), "テーブル一覧表");
    Press(f, 2, 5);
    // Column 2, row 5 is an ordinary cell and becomes 3:6. The edit is overwritten by each press,
    // and the label shows the cell's text.
    EXPECT_EQ(f.EdTableName->text(), "3:6");
    EXPECT_EQ(f.LbTableName->text(), "m_customer");
    EXPECT_EQ(f.EdTableSchema->text(), "") << "only the checked row takes the cell";
}

TEST_F(TableDefSetteiTest, AtTwoHundredPercentAPressTakesTheCellUnderThePointer) {
    TFormTableDefSettei f;
    ShowLoaded(f);
    // CellRect follows the zoom, so the press lands on the enlarged cell. A hit test that ignored
    // the zoom would take a cell further right and down.
    f.SsBook->SetZoom(200);
    SettleTableDefSettei();
    QTest::mouseClick(f.BtnTableJapanseName, Qt::LeftButton);
    Press(f, 3, 6);
    // Column 3, row 6 counted from 1.
    EXPECT_EQ(f.EdTableJapaneseName->text(), "4:7");
    EXPECT_EQ(f.LbTableJapaneseName->text(), "受注");
    // The same check below 100 percent, where ignoring the zoom would err the other way.
    f.SsBook->SetZoom(50);
    SettleTableDefSettei();
    Press(f, 4, 5);
    EXPECT_EQ(f.EdTableJapaneseName->text(), "5:6");
    EXPECT_EQ(f.LbTableJapaneseName->text(), "得意先の一覧");
}

TEST_F(TableDefSetteiTest, WithNoButtonCheckedOrWhileLoadingPressesChangeNothing) {
    TFormTableDefSettei f;
    // The eight boxes that a press could fill, one for each pick button.
    const std::vector<QLineEdit*> edits = {f.EdTableListSheet,    f.EdTableSchema, f.EdTableName,
                                           f.EdTableJapaneseName, f.EdTableBikou,  f.EdFieldName,
                                           f.EdFieldJapaneseName, f.EdFieldBikou};
    // A value that no press in this test would give, so an unwanted change shows in whichever box
    // it happens.
    for (QLineEdit* e : edits)
        e->setText(QStringLiteral("9:9"));
    // Not shown yet: the dialog is still being made, so neither a press nor the sheet shown
    // first is taken.
    f.ActSelectSheetTable->Execute();
    // Loads into the view directly, without the Open button, which still makes it show a first
    // sheet. With the list sheet button checked, that change would be taken if the dialog were
    // ready.
    f.SsBook->LoadFromFile(FBook);
    EXPECT_EQ(f.EdTableListSheet->text(), "9:9");
    // Calls the handler itself, since a widget that is not shown is no place to send mouse events
    // to.
    f.SsBookMouseDown(f.SsBook->CellRect(2, 5).center(), Qt::LeftButton);
    // Moves the check to another button, so the next press tries the path that stores a cell
    // instead of a sheet name.
    f.ActTableName->Execute();
    f.SsBookMouseDown(f.SsBook->CellRect(2, 5).center(), Qt::LeftButton);
    EXPECT_EQ(f.EdTableName->text(), "9:9");
    EXPECT_EQ(f.EdTableListSheet->text(), "9:9");
    f.ActTableName->Execute(); // unchecked again
    ASSERT_FALSE(f.ActTableName->Checked());
    // Shown: the sheet that opening the file shows first is not taken (it is loading)...
    f.ActSelectSheetTable->Execute();
    ShowLoaded(f);
    // The list sheet button is checked while the file opens, so only the loading state keeps the
    // sheet's name out of the box.
    EXPECT_EQ(f.EdTableListSheet->text(), "9:9");
    // ...and with no button checked, neither presses nor changes of sheet are.
    f.ActSelectSheetTable->Execute();
    // Executing a checked action unchecks it. The ASSERT makes sure of that, because the presses
    // below prove nothing otherwise.
    ASSERT_FALSE(f.ActSelectSheetTable->Checked());
    // Crosses five columns of the first data row, so blank and filled cells are both pressed.
    for (int col = 0; col < 5; ++col)
        Press(f, col, 5);
    f.SsBook->SetActiveSheet(1);
    Press(f, 0, 1);
    for (QLineEdit* e : edits)
        EXPECT_EQ(e->text(), "9:9") << e->objectName();
    // The labels show the text of picked cells, so they too must have stayed empty.
    EXPECT_EQ(f.LbTableName->text(), "");
    EXPECT_EQ(f.LbMessage->text(), "");
}

TEST_F(TableDefSetteiTest, TheListSheetButtonTakesTheActiveSheetOnAPressAndOnASheetChange) {
    TFormTableDefSettei f;
    ShowLoaded(f);
    QTabBar* tabs = f.SsBook->SheetTabs();
    QTest::mouseClick(f.BtnSelectSheetTable, Qt::LeftButton);
    Press(f, 1, 1);
    // This button takes the name of the active sheet; which cell was pressed does not matter, even
    // inside the merged area.
    EXPECT_EQ(f.EdTableListSheet->text(), "テーブル一覧");
    EXPECT_EQ(f.EdTableName->text(), "");
    // A click on a tab is enough by itself: the name follows the active sheet without a further
    // press on a cell.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(f.EdTableListSheet->text(), "t_order");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(f.EdTableListSheet->text(), "m_customer");

    // Another button checked: changing the sheet leaves the list sheet alone, and field cells
    // come from the sheet shown.
    QTest::mouseClick(f.BtnFieldJapaneseName, Qt::LeftButton);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    // The sheet has changed to the first one, but the box keeps the name from the last change made
    // while its button was checked.
    EXPECT_EQ(f.EdTableListSheet->text(), "m_customer");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    Press(f, 1, 1);
    // Column 1, row 1 is read from the second sheet, where it holds 顧客ID. On the list sheet the
    // same cell is the corner of the merged title.
    EXPECT_EQ(f.EdFieldJapaneseName->text(), "2:2");
    EXPECT_EQ(f.LbFieldJapaneseName->text(), "顧客ID");
    EXPECT_EQ(f.EdTableListSheet->text(), "m_customer");
}

TEST_F(TableDefSetteiTest, AnXlsWorkbookOpensAndItsCellsArePicked) {
    TFormTableDefSettei f;
    f.FeFileName->setText(QStringLiteral(ORVANTA_TEST_DATA "/workbook/sample.xls"));
    f.show();
    SettleTableDefSettei();
    f.BtnOpen->click();
    // An ASSERT, because the press below needs a loaded sheet with cells to aim at.
    ASSERT_EQ(f.SsBook->SheetCount(), 2);
    QTest::mouseClick(f.BtnFieldName, Qt::LeftButton);
    Press(f, 0, 1);
    // Column 0, row 1 counted from 1, so the column comes first in the older format as well.
    EXPECT_EQ(f.EdFieldName->text(), "1:2");
    EXPECT_EQ(f.LbFieldName->text(), "m_customer");
}

// ---- opening, choosers ----

TEST_F(TableDefSetteiTest, AFileThatCannotBeOpenedGoesToTheErrorHandlerAndTheSheetStays) {
    QStringList handled;
    SetApplicationExceptionHandler([&](const Exception& e) { handled << e.Message(); });
    TFormTableDefSettei f;
    // A good workbook is loaded first, so there is something that a failed opening could lose.
    ShowLoaded(f);
    const QString bad = FDir.filePath("壊れた.xlsx");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    f.FeFileName->setText(bad);
    f.BtnOpen->click();
    // The error arises in a button's handler and goes to the application's handler once; it does
    // not come out of click().
    EXPECT_EQ(handled.size(), 1);
    // Three sheets mean that the former workbook is still there.
    EXPECT_EQ(f.SsBook->SheetCount(), 3);
    // The loading state has to end on failure too. If it stayed on, the dialog would ignore
    // presses from then on.
    EXPECT_FALSE(f.FileLoading());
    f.FeFileName->setText(FDir.filePath("無い.xlsx"));
    f.BtnOpen->click();
    // A missing file counts as an error here, unlike in the sheet chooser, where it gives empty
    // lists.
    EXPECT_EQ(handled.size(), 2);
    // Presses are taken again afterwards.
    QTest::mouseClick(f.BtnTableBikou, Qt::LeftButton);
    Press(f, 4, 5);
    EXPECT_EQ(f.EdTableBikou->text(), "5:6");
}

TEST_F(TableDefSetteiTest, TheChoosersArePresetAndTheirChoiceFillsTheBoxes) {
    TFormTableDefSettei f;
    // The folder format is the one that shows the folder box, so both choosers belong to the
    // dialog in this state.
    f.RGTeigiMode->SetItemIndex(2);
    f.FeFileName->setText(QStringLiteral("/前の/定義書.xlsx"));
    f.DeFolderName->setText(QStringLiteral("/前の"));
    QString fileCaption, fileStart, fileFilter, folderCaption, folderStart,
        answer = QStringLiteral("/新しい/a.xls");
    // Stands in for the system's file dialog, which would block the test. It records what it was
    // given and returns answer, captured by reference so that a later change of it counts.
    f.OnChooseFile = [&](QWidget* parent, const QString& caption, const QString& start,
                         const QString& filter) {
        EXPECT_EQ(parent, &f);
        fileCaption = caption;
        fileStart = start;
        fileFilter = filter;
        return answer;
    };
    f.OnChooseFolder = [&](QWidget*, const QString& caption, const QString& start) {
        folderCaption = caption;
        folderStart = start;
        return answer;
    };
    // The button in the edit is an action, so trigger() does what a click on it would.
    f.FeFileNameButton->trigger();
    EXPECT_EQ(fileCaption, "開く(&O)...");
    // The chooser starts from what the box holds, so a person continues from the file chosen
    // before.
    EXPECT_EQ(fileStart, "/前の/定義書.xlsx");
    EXPECT_EQ(fileFilter, "Excel ブック (*.xls *.xlsx);;All files (*.*)");
    EXPECT_EQ(f.FeFileName->text(), "/新しい/a.xls");
    f.DeFolderNameButton->trigger();
    EXPECT_EQ(folderCaption, "テーブル定義ファイルの保存先フォルダーを指定");
    EXPECT_EQ(folderStart, "/前の");
    EXPECT_EQ(f.DeFolderName->text(), "/新しい/a.xls");
    // An empty result means cancelled, and the boxes must then keep their text instead of being
    // cleared.
    answer.clear(); // cancelled
    f.FeFileNameButton->trigger();
    f.DeFolderNameButton->trigger();
    EXPECT_EQ(f.FeFileName->text(), "/新しい/a.xls");
    EXPECT_EQ(f.DeFolderName->text(), "/新しい/a.xls");
}

// ---- the modal dialog ----

TEST_F(TableDefSetteiTest, OKAndCancelThroughTheModalDialog) {
    // Runs the same steps for both buttons; only the result of exec() may differ.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TFormTableDefSettei f;
        // Starts from another format than the one clicked later, so the final check proves that
        // the click took effect.
        f.RGTeigiMode->SetItemIndex(1);
        f.FeFileName->setText(FBook);
        f.EdFieldName->setText(QStringLiteral("1:1"));
        bool shown = false;
        // Queued before exec(), whose event loop runs it once the dialog is visible. The parameter
        // dlg is the same object as f.
        WhenShown<TFormTableDefSettei>([&](TFormTableDefSettei& dlg) {
            shown = true;
            // Being shown by exec() must end the initial loading state, just as show() does.
            EXPECT_FALSE(dlg.FileLoading());
            dlg.BtnOpen->click();
            // The workbook was opened under the other format, and changing the format must not
            // stop the cell pick that follows.
            QTest::mouseClick(dlg.RGTeigiMode->Button(0), Qt::LeftButton);
            QTest::mouseClick(dlg.BtnFieldName, Qt::LeftButton);
            QTest::mousePress(dlg.SsBook->GridViewport(), Qt::LeftButton, {},
                              dlg.SsBook->CellRect(1, 4).center());
            (ok ? dlg.BtnOK : dlg.BtnCancel)->click();
        });
        EXPECT_EQ(f.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(shown);
        // The picks stay in the dialog's fields after Cancel as well. It undoes nothing, so a
        // caller has to look at the result of exec() before reading them.
        EXPECT_EQ(f.TableDefMode(), TTableDefMode::tdFileList);
        // Column 1, row 4 counted from 1, in place of the preset 1:1.
        EXPECT_EQ(f.EdFieldName->text(), "2:5");
    }
}

// ---- pictures ----

class TableDefSetteiScreenshot : public TableDefSetteiTest,
                                 public ::testing::WithParamInterface<TScreenshotSkin> {};

TEST_P(TableDefSetteiScreenshot, WithALoadedWorkbook) {
    // Set before the dialog is built and reset after it is gone, so its whole life is spent in one
    // skin.
    TSkinScope skin(GetParam().Skin);
    TFormTableDefSettei f;
    f.EdTableListSheet->setText(QStringLiteral("テーブル一覧"));
    ShowLoaded(f);
    QTest::mouseClick(f.BtnTableSchema, Qt::LeftButton);
    // The four presses go along the first data row, one column for each button, so the picture
    // shows every table box filled.
    Press(f, 1, 5);
    QTest::mouseClick(f.BtnTableName, Qt::LeftButton);
    Press(f, 2, 5);
    QTest::mouseClick(f.BtnTableJapanseName, Qt::LeftButton);
    Press(f, 3, 5);
    QTest::mouseClick(f.BtnTableBikou, Qt::LeftButton);
    Press(f, 4, 5);
    // Checked without a press, so the picture also shows a bold button and its prompt.
    QTest::mouseClick(f.BtnFieldName, Qt::LeftButton);
    // The skin's tag is part of the file name, so the second run does not overwrite the first
    // one's picture.
    SaveScreenshot(&f, QStringLiteral("TableDefSettei-") + QString::fromLatin1(GetParam().Tag));
    // The same dialog in the folder format, with the folder box shown and the list sheet box gone.
    f.RGTeigiMode->SetItemIndex(2);
    SaveScreenshot(&f, QStringLiteral("TableDefSettei-folder-") + QString::fromLatin1(GetParam().Tag));
    // Changing the format only lays the dialog out anew; cells picked before are kept. Column 4,
    // row 5 is still 5:6.
    EXPECT_EQ(f.EdTableBikou->text(), "5:6");
}

INSTANTIATE_TEST_SUITE_P(Skins, TableDefSetteiScreenshot,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
