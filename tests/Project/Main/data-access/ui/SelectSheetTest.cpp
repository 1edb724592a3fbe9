// The sheet chooser over workbooks the test writes (and the committed .xls fixture), read through
// the workbook provider of the ADO layer: sheet names and headings with their trailing "$", the
// modal choice with OK and Cancel, a sheet the workbook lacks, a missing workbook, and provider
// errors. Screenshots in the light and the dark skin are written for people to look at.
#include "Project/Main/data-access/ui/SelectSheetUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "ShownDialog.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"

#include "tests/support/QtPrint.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads the items by index, so an expected list checks their order as well as their texts.
QStringList SelectSheetItems(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The provider's tables rowset lists the sheets by name, and the lists keep its order.

// Chooses an item as a user does (the change handler runs as it does for a user's choice).
void ChooseSheet(TFormSelectSheet& f, const QString& name) {
    // findText gives -1 for a name that is not listed. The ASSERT then leaves only this helper,
    // and the calling test goes on.
    const int i = f.CmbSheet->findText(name);
    ASSERT_GE(i, 0) << name;
    f.CmbSheet->setCurrentIndex(i);
    // Setting the index from code does not emit activated(), which Qt sends only for a user's
    // choice. Without this line the headings would not be reloaded.
    emit f.CmbSheet->activated(i);
}

// Writes a fresh workbook of four sheets for each test. WriteText takes sheet, column, row and
// text, all counted from 0, so row 0 holds the headings and row 1 the first data.
class SelectSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        FBook = FDir.filePath("定義書.xlsx");
        TWorkbookWriter w(FBook);
        const int list = w.AddSheet("テーブル一覧");
        w.WriteText(list, 0, 0, "物理テーブル名");
        w.WriteText(list, 1, 0, "論理テーブル名");
        w.WriteText(list, 2, 0, "備考");
        w.WriteText(list, 0, 1, "m_customer");
        w.WriteText(list, 1, 1, "顧客マスタ");
        const int cols = w.AddSheet("m_customer");
        w.WriteText(cols, 0, 0, "列名");
        w.WriteText(cols, 1, 0, "論理名");
        // This heading ends in a dollar of its own. It is listed without it, as 金額.
        w.WriteText(cols, 2, 0, "金額$");
        w.WriteText(cols, 0, 1, "id");
        // Left without cells on purpose, for the case of a sheet that has no headings to offer.
        w.AddSheet("Price$");
        const int dollars = w.AddSheet("A$$");
        w.WriteText(dollars, 0, 0, "x");
        // The form reads the file from disk, so the workbook must be saved before a test starts.
        w.Save();
    }
    // The handler a test sets captures that test's locals by reference, so it must not outlive the
    // test.
    void TearDown() override { SetApplicationExceptionHandler({}); }

    QTemporaryDir FDir;
    QString FBook;
    // Declared after the folder, so it is destroyed first, while the workbook is still on disk.
    TFormSelectSheet FForm;
};

struct TSheetListCase {
    const char* Name;
    bool Fixture; // the committed .xls, else the workbook the test writes
    // The order the provider gives, not the order of writing: A$$ was added last but comes first,
    // and the Japanese name follows the Latin ones.
    QStringList Expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name and
// not as raw bytes.
void PrintTo(const TSheetListCase& c, std::ostream* os) {
    *os << c.Name;
}

class SelectSheetNames : public SelectSheetTest, public ::testing::WithParamInterface<TSheetListCase> {};

TEST_P(SelectSheetNames, ListTheSheetsWithOneTrailingDollarRemoved) {
    const TSheetListCase& c = GetParam();
    // The old entry shows that the call replaces the list and does not append to it.
    QStringList names{QStringLiteral("前の項目")};
    // Enabled by hand, so that finding both disabled afterwards is the work of SetSheetNameList.
    FForm.LbField->setEnabled(true);
    FForm.CmbField->setEnabled(true);
    FForm.SetSheetNameList(c.Fixture ? QStringLiteral(ORVANTA_TEST_DATA "/workbook/sample.xls") : FBook,
                           names);
    // Just one dollar is taken off what the provider reports, so a sheet whose own name ends in
    // dollars keeps them: A$$ is still listed as A$$.
    EXPECT_EQ(names, c.Expected);
    EXPECT_FALSE(FForm.LbField->isEnabled());
    EXPECT_FALSE(FForm.CmbField->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Workbooks, SelectSheetNames,
    ::testing::Values(TSheetListCase{"xlsx", false, {"A$$", "Price$", "m_customer", "テーブル一覧"}},
                      TSheetListCase{"xls", true, {"m_customer", "テーブル一覧"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SelectSheetTest, AMissingWorkbookGivesEmptyListsWithoutAMessage) {
    QStringList names{QStringLiteral("前の項目")};
    FForm.SetSheetNameList(FDir.filePath("無い.xlsx"), names);
    EXPECT_TRUE(names.isEmpty());
    QString sheet = QStringLiteral("テーブル一覧"), heading = QStringLiteral("備考");
    bool shown = false;
    // A missing workbook does not stop the dialog from opening; it comes up with both lists empty
    // and the heading list disabled.
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& f) {
        shown = true;
        EXPECT_EQ(f.CmbSheet->count(), 0);
        EXPECT_EQ(f.CmbField->count(), 0);
        EXPECT_FALSE(f.CmbField->isEnabled());
        f.BtnCancel->click();
    });
    EXPECT_FALSE(FForm.SetFieldName(FDir.filePath("無い.xlsx"), sheet, heading));
    EXPECT_TRUE(shown);
    // Neither string was found in a list, yet Cancel still leaves the caller's values untouched.
    EXPECT_EQ(sheet, "テーブル一覧");
    EXPECT_EQ(heading, "備考");
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

TEST_F(SelectSheetTest, TheChosenSheetsHeadingsAreListedAndOKGivesTheChoice) {
    // The incoming values select what the dialog opens with: the sheet first, then the heading
    // among that sheet's headings.
    QString sheet = QStringLiteral("m_customer"), heading = QStringLiteral("論理名");
    bool shown = false;
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& f) {
        shown = true;
        EXPECT_EQ(f.windowTitle(), "シート選択");
        EXPECT_EQ(SelectSheetItems(f.CmbSheet), QStringList({"A$$", "Price$", "m_customer", "テーブル一覧"}));
        EXPECT_EQ(f.CmbSheet->currentText(), "m_customer");
        EXPECT_EQ(SelectSheetItems(f.CmbField), QStringList({"列名", "論理名", "金額"}));
        EXPECT_EQ(f.CmbField->currentText(), "論理名");
        EXPECT_TRUE(f.CmbField->isEnabled());
        EXPECT_TRUE(f.LbField->isEnabled());
        SaveScreenshot(&f, QStringLiteral("SelectSheet-light"));

        ChooseSheet(f, QStringLiteral("テーブル一覧"));
        EXPECT_EQ(SelectSheetItems(f.CmbField), QStringList({"物理テーブル名", "論理テーブル名", "備考"}));
        // Choosing other sheets rebuilds the heading list, so this choice does not last and is
        // made again before OK.
        f.CmbField->setCurrentIndex(2);
        ChooseSheet(f, QStringLiteral("A$$"));
        EXPECT_EQ(SelectSheetItems(f.CmbField), QStringList({"x"}));
        ChooseSheet(f, QStringLiteral("Price$"));
        // The provider still reports one column for an empty sheet and makes up the name F1 for
        // it.
        EXPECT_EQ(SelectSheetItems(f.CmbField), QStringList({"F1"})) << "a sheet without cells";
        ChooseSheet(f, QStringLiteral("テーブル一覧"));
        f.CmbField->setCurrentIndex(f.CmbField->findText(QStringLiteral("備考")));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        f.BtnOK->click();
    });
    EXPECT_TRUE(FForm.SetFieldName(FBook, sheet, heading));
    EXPECT_TRUE(shown);
    EXPECT_EQ(sheet, "テーブル一覧");
    EXPECT_EQ(heading, "備考");
}

TEST_F(SelectSheetTest, CancelLeavesTheSheetAndHeadingAsTheyWere) {
    QString sheet = QStringLiteral("m_customer"), heading = QStringLiteral("列名");
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& f) {
        // Sheet and heading are both moved away from the presets, so a result copied back on
        // Cancel would show.
        ChooseSheet(f, QStringLiteral("テーブル一覧"));
        f.CmbField->setCurrentIndex(1);
        f.BtnCancel->click();
    });
    EXPECT_FALSE(FForm.SetFieldName(FBook, sheet, heading));
    EXPECT_EQ(sheet, "m_customer");
    EXPECT_EQ(heading, "列名");
}

TEST_F(SelectSheetTest, ASheetTheWorkbookLacksOpensWithNoSheetAndNoHeadings) {
    QString sheet = QStringLiteral("無いシート"), heading = QStringLiteral("列名");
    bool shown = false;
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& f) {
        shown = true;
        EXPECT_EQ(f.CmbSheet->count(), 4);
        // An unknown name selects nothing; it does not fall back to the first of the four sheets.
        EXPECT_EQ(f.CmbSheet->currentIndex(), -1);
        EXPECT_EQ(f.CmbField->count(), 0);
        EXPECT_FALSE(f.CmbField->isEnabled());
        EXPECT_FALSE(f.LbField->isEnabled());
        f.BtnOK->click();
    });
    EXPECT_TRUE(FForm.SetFieldName(FBook, sheet, heading));
    EXPECT_TRUE(shown);
    // OK hands back the current texts, and with nothing selected these are empty. The caller's
    // former values are overwritten, unlike after Cancel.
    EXPECT_EQ(sheet, "");
    EXPECT_EQ(heading, "");
}

TEST_F(SelectSheetTest, ProviderErrorsReachTheCallerWithTheConnectionClosedAndTheCursorBack) {
    const QString bad = FDir.filePath("壊れた.xlsx");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip archive, which is what an .xlsx file is, but nothing
    // readable follows. The file exists, so this is an error and not the quiet case of a missing
    // workbook.
    f.write("PK\x03\x04 not really an archive");
    f.close();
    QStringList names;
    EXPECT_ANY_THROW(FForm.SetSheetNameList(bad, names));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QString sheet, heading;
    // Here the error comes before a dialog is shown, so no WhenShown action is queued for it.
    EXPECT_ANY_THROW(FForm.SetFieldName(bad, sheet, heading));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The connection was closed: it takes the next workbook.
    FForm.SetSheetNameList(FBook, names);
    EXPECT_EQ(names.size(), 4);

    // A sheet chosen by the user after the file went bad: the application's handler shows it.
    QStringList handled;
    SetApplicationExceptionHandler([&](const Exception& e) { handled << e.Message(); });
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& dlg) {
        // QFile::copy does not overwrite, so the good workbook must be removed first. The dialog
        // already listed its sheets from that file.
        QFile::remove(FBook);
        ASSERT_TRUE(QFile::copy(bad, FBook));
        ChooseSheet(dlg, QStringLiteral("テーブル一覧"));
        // The error arises in a signal handler, where no caller could catch it, so it goes to the
        // application's handler, exactly once.
        EXPECT_EQ(handled.size(), 1);
        // The headings of the sheet shown before must not stay beside the newly chosen one.
        EXPECT_EQ(dlg.CmbField->count(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        dlg.BtnCancel->click();
    });
    // Set after the lambda was queued but before it runs, since the lambda waits for the event
    // loop that SetFieldName starts.
    sheet = QStringLiteral("m_customer");
    EXPECT_FALSE(FForm.SetFieldName(FBook, sheet, heading));
    EXPECT_EQ(handled.size(), 1);
}

TEST_F(SelectSheetTest, ARelativeNameIsFoundBesideTheSettingsFileAsTheModelFindsIt) {
    TTestProgramFolders folders;
    TSettingInfo setting(QStringList{QStringLiteral("/DOREVIZ")});
    // Old is initialised before the constructor body changes the global, so it keeps the former
    // value. The guard is declared after the settings object and so restores the global before
    // that object is destroyed.
    struct TSettingScope {
        TSettingInfo* Old = SettingInfo;
        explicit TSettingScope(TSettingInfo* s) { SettingInfo = s; }
        ~TSettingScope() { SettingInfo = Old; }
    } scope(&setting);
    const QString settingsFolder = QFileInfo(setting.FileName()).absolutePath();
    // With an empty folder name, QDir would mean the current directory and the copy would land
    // there.
    ASSERT_FALSE(settingsFolder.isEmpty());
    ASSERT_TRUE(QFile::copy(FBook, QDir(settingsFolder).filePath(QStringLiteral("設定の隣.xlsx"))));
    QStringList names;
    // The blanks around the name are trimmed before the file is looked up.
    FForm.SetSheetNameList(QStringLiteral(" 設定の隣.xlsx "), names);
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(ResolveTableDefWorkbook(QStringLiteral("設定の隣.xlsx")),
              QDir(settingsFolder).filePath(QStringLiteral("設定の隣.xlsx")));
}

TEST_F(SelectSheetTest, DarkSkinScreenshot) {
    TSkinScope skin(DarkScreenshotSkin.Skin);
    // The form is built after the skin is set and destroyed before it is reset. The fixture's own
    // form would not do, because it is made before the test body runs.
    TFormSelectSheet form;
    QString sheet = QStringLiteral("テーブル一覧"), heading = QStringLiteral("論理テーブル名");
    WhenShown<TFormSelectSheet>([&](TFormSelectSheet& f) {
        SaveScreenshot(&f, QStringLiteral("SelectSheet-dark"));
        f.BtnOK->click();
    });
    EXPECT_TRUE(form.SetFieldName(FBook, sheet, heading));
    EXPECT_EQ(heading, "論理テーブル名");
}

} // namespace
