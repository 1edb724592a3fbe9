// The connect dialog offscreen: each page as a person fills it and what the window then reads,
// the saved names and their filter, the connection history, the editor hooks, presetting from a
// window's module, centring, a missing file reaching the holder's message, and the information
// window's text without passwords. Screenshots are written for people to look at.
#include "Project/Main/data-access/ui/FormConnect.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "ShownDialog.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The overload fixes the dialog type, so tests can pass a bare lambda. The explicit template
// argument below selects the shared helper; without it the call would come back to this function.
void WhenShown(std::function<void(TFormConnect&)> act) {
    WhenShown<TFormConnect>(std::move(act));
}

// Clicks the item of the selection list as a person does.
void ClickPage(TFormConnect& f, TPanelMode mode) {
    // The enum value is used as the row number, so the order of the list's items must match the
    // order of TPanelMode.
    QListWidgetItem* item = f.LvSelect->item(int(mode));
    // visualItemRect answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the list widget itself.
    const QRect r = f.LvSelect->visualItemRect(item);
    QTest::mouseClick(f.LvSelect->viewport(), Qt::LeftButton, {}, r.center());
}

// Gives each test its own settings object behind the global SettingInfo, six saved connections and
// a dialog built on first use. SetUp and TearDown swap the globals in and out, so a test must
// reach settings through SettingInfo and the dialog through Form().
class FormConnectTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The old pointer is kept first, and the new object is installed before the loop below,
        // because AddSaved writes through the global.
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        // The names are picked for the filter tests: three hold "DB" in mixed case, "ABC" and
        // "abd" share "ab" in different case, and "Xyz" matches neither.
        for (const char* n : {"本番DB", "開発db", "検証DB", "ABC", "abd", "Xyz"})
            AddSaved(QString::fromUtf8(n));
    }
    // Order matters: the dialog goes while the global still points at live settings, and the
    // global is put back before the settings object is deleted, so it never dangles.
    void TearDown() override {
        FForm.reset();
        SettingInfo = FOldSetting;
        FSetting.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Stores a UniDAC connection over SQLite under the name and returns its node, so a test can go
    // on to change it.
    TXMLConnectionType AddSaved(const QString& name, const QString& password = "pw") {
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
        node.SetConnectionName(name);
        node.SetConnectionType(QStringLiteral("UniDAC"));
        // The counter gives each connection its own database file in the temporary folder,
        // starting with 1.db. Both values go into one arg call, so a percent sequence in the path
        // is not taken for the password's place.
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nDatabase=%1\nUsername=u\nPassword=%2\n")
                      .arg(FData.filePath(QString::number(++FFiles) + ".db"), password));
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(node,
                                                               QStringLiteral("ForceCreateDatabase=True\n"));
        // The node was written to the XML only; this rebuilds the name list from it, which the
        // listing test compares with.
        SettingInfo->GetConnectListFromXML();
        return node;
    }
    TXMLSystemType System() { return SettingInfo->IXMLSetting().System(); }
    QStringList History() {
        QStringList l;
        const TXMLConnectHistoryType h = System().Application().ConnectHistory();
        for (int i = 0; i < h.Count(); ++i)
            l << h.Items(i);
        return l;
    }
    void SetHistory(const QStringList& names) {
        const TXMLConnectHistoryType h = System().Application().ConnectHistory();
        // Deleting entry 0 until Count reaches zero avoids skipping entries as the rest move up.
        while (h.Count() > 0)
            h.Delete(0);
        for (const QString& n : names)
            h.Add(n);
    }
    // Built on first use, so a test can prepare the settings before the dialog's constructor runs.
    // The same instance stays until TearDown, so its getters can still be read after ShowModal has
    // returned.
    TFormConnect& Form() {
        if (!FForm)
            FForm = std::make_unique<TFormConnect>();
        return *FForm;
    }
    // Reads what the box lists at this moment, so after typing it gives the filtered names and not
    // all the saved ones.
    QStringList Names() {
        QStringList l;
        for (int i = 0; i < Form().CmbBoxConnectName->count(); ++i)
            l << Form().CmbBoxConnectName->itemText(i);
        return l;
    }

    QTemporaryDir FData;
    int FFiles = 0;
    // Not owned: the pointer that was in the global before SetUp, held only to be put back.
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TFormConnect> FForm;
    bool FOldAutoSave = false;
};

// ---- each page ----

struct TPageCase {
    // Used both as the test's name suffix and in the screenshot's file name, so it must be unique
    // and hold only characters that googletest accepts.
    const char* Name;
    TPanelMode Page;
    // Acts on the page after it has been clicked; dir is the test's temporary folder, known only
    // at run time, which is why paths are built here and not in the table.
    std::function<void(TFormConnect&, const QString& dir)> Fill;
    TConnectionMode Mode;
    const char* FileName;   // relative to the test folder; "" when the mode has none
    const char* FolderName; // likewise
    // 0 where the case picks no code page, including a CSV page whose encoding box is left alone.
    int CodePage;
    bool Refresh;
};

// Joins the settings fixture with a parameter, since TEST_P needs a class that offers GetParam.
class ConnectPage : public FormConnectTest, public ::testing::WithParamInterface<TPageCase> {};

// Drives the dialog from inside its modal loop: the action is registered first, because ShowModal
// does not return until Open is clicked. The getters are then read from the closed dialog.
TEST_P(ConnectPage, OpensWithTheChoiceThePagesControlsHold) {
    const TPageCase& c = GetParam();
    const QString dir = FData.path();
    // Shows that the action really ran; otherwise the expectations inside it could be skipped
    // unnoticed.
    bool shown = false;
    WhenShown([&](TFormConnect& f) {
        shown = true;
        ClickPage(f, c.Page);
        EXPECT_EQ(f.PgPanel->currentIndex(), int(c.Page));
        c.Fill(f, dir);
        // Called directly so that the button's state reflects the filled controls before it is
        // checked and clicked.
        f.UpdateActions();
        EXPECT_TRUE(f.BtnOpen->isEnabled());
        SaveScreenshot(&f, QStringLiteral("FormConnect-") + QString::fromUtf8(c.Name));
        f.BtnOpen->click();
    });
    EXPECT_EQ(Form().ShowModal(nullptr), int(QDialog::Accepted));
    EXPECT_TRUE(shown);
    EXPECT_EQ(Form().ConnectionMode(), c.Mode);
    // An empty expectation stays an empty string instead of becoming the folder with a trailing
    // slash; "book1.xlsx" becomes the temporary folder plus "/book1.xlsx".
    const auto path = [&](const char* rel) { return *rel ? dir + u'/' + QString::fromUtf8(rel) : QString(); };
    EXPECT_EQ(Form().FileName(), path(c.FileName));
    // The folder is compared only for the CSV cases; for the other pages its value is left open.
    if (*c.FolderName) {
        EXPECT_EQ(Form().FolderName(), path(c.FolderName));
    }
    EXPECT_EQ(Form().CodePage(), c.CodePage);
    EXPECT_EQ(Form().RefreshSchema(), c.Refresh);
    // Opening with these choices must not raise a message, even though the files named here were
    // never created.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// The rows cover the four pages, plus the header and refresh variants that change the result
// without changing the page.
const TPageCase PageCases[] = {
    {"Database", TPanelMode::smDB,
     [](TFormConnect& f, const QString&) {
         f.CmbBoxConnectName->setCurrentText(QStringLiteral("検証DB"));
         f.ChkBoxSchema->setChecked(true);
     },
     TConnectionMode::cmDB, "", "", 0, true},
    {"Excel", TPanelMode::smExcel,
     [](TFormConnect& f, const QString& dir) {
         f.EditExcelFile->setText(dir + "/book1.xlsx");
         f.ChkBoxSchemaExcel->setChecked(false);
     },
     TConnectionMode::cmExcel, "book1.xlsx", "", 0, false},
    {"Access", TPanelMode::smAccess,
     [](TFormConnect& f, const QString& dir) { f.EditAccessFile->setText(dir + "/db1.mdb"); },
     TConnectionMode::cmAccess, "db1.mdb", "", 0, true},
    {"CsvWithHeader", TPanelMode::smCSV,
     [](TFormConnect& f, const QString& dir) {
         f.EditCsvFolder->setText(dir + "/csv");
         // findData looks up the value attached to the item, not its caption, so the test does not
         // depend on the wording; the same number must come back from CodePage().
         f.CmbEncord->setCurrentIndex(f.CmbEncord->findData(932));
     },
     TConnectionMode::cmCSV, "", "csv", 932, true},
    {"CsvWithoutHeader", TPanelMode::smCSV,
     [](TFormConnect& f, const QString& dir) {
         f.EditCsvFolder->setText(dir + "/csv");
         // The header box alone turns cmCSV into cmCSV_NoHead. The encoding is not touched here,
         // so the code page stays 0.
         f.ChkBxHeader->setChecked(false);
     },
     TConnectionMode::cmCSV_NoHead, "", "csv", 0, true},
    {"RefreshBoxDisabled", TPanelMode::smExcel,
     [](TFormConnect& f, const QString& dir) {
         f.EditExcelFile->setText(dir + "/b.xls");
         f.ChkBoxSchemaExcel->setChecked(false);
         // The only real difference from the Excel case: the box is unchecked in both, but once it
         // is disabled its state no longer counts and a refresh is reported.
         f.ChkBoxSchemaExcel->setEnabled(false);
     },
     TConnectionMode::cmExcel, "b.xls", "", 0, true},
};

// The suffix comes from the case's Name, so a failure reads as Pages/ConnectPage with /Database or
// /Excel at the end instead of an index.
INSTANTIATE_TEST_SUITE_P(Pages, ConnectPage, ::testing::ValuesIn(PageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FormConnectTest, TheOpenButtonNeedsAListedNameOrAFileOrFolder) {
    // The names have to be listed first, because the database page compares the text with that
    // list.
    Form().ListConnectNames();
    struct TCase {
        TPanelMode Page;
        std::function<void(TFormConnect&)> Fill;
    };
    // One filled control per page. The paths are made up, so the button answers to the text being
    // present and not to the file existing.
    const TCase cases[] = {
        {TPanelMode::smDB, [](TFormConnect& f) { f.CmbBoxConnectName->setCurrentText("本番"); }},
        {TPanelMode::smExcel, [](TFormConnect& f) { f.EditExcelFile->setText("/x.xlsx"); }},
        {TPanelMode::smAccess, [](TFormConnect& f) { f.EditAccessFile->setText("/x.mdb"); }},
        {TPanelMode::smCSV, [](TFormConnect& f) { f.EditCsvFolder->setText("/x"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Page));
        Form().SetPanelMode(c.Page);
        c.Fill(Form());
        // A name that is only part of a listed one is not a listed name.
        EXPECT_EQ(Form().BtnOpen->isEnabled(), c.Page != TPanelMode::smDB);
    }
    // With the full name, both Open and Edit become available, in contrast to "本番" in the loop
    // above.
    Form().SetPanelMode(TPanelMode::smDB);
    Form().CmbBoxConnectName->setCurrentText("本番DB");
    EXPECT_TRUE(Form().BtnOpen->isEnabled());
    EXPECT_TRUE(Form().BtnEdit->isEnabled());
    // The loop left "/x.xlsx" in this edit, so it is cleared before its page is shown again; an
    // empty file edit must disable Open.
    Form().EditExcelFile->clear();
    Form().SetPanelMode(TPanelMode::smExcel);
    EXPECT_FALSE(Form().BtnOpen->isEnabled());
}

TEST_F(FormConnectTest, TheFileNameBelongsToTheFilePagesOnly) {
    // Setting the mode also moves to its page; both CSV modes lead to smCSV.
    Form().SetConnectionMode(TConnectionMode::cmCSV_NoHead);
    EXPECT_EQ(Form().PanelMode(), TPanelMode::smCSV);
    // On the CSV page there is no file edit to receive the name, so it is dropped and FileName()
    // stays empty.
    Form().SetFileName("/ignored.xlsx");
    EXPECT_TRUE(Form().FileName().isEmpty());
    Form().SetConnectionMode(TConnectionMode::cmAccess);
    // Now the Access page is current, so the same setter writes to that page's edit, and the
    // getter reads it back from there.
    Form().SetFileName("/a.mdb");
    EXPECT_EQ(Form().EditAccessFile->text(), QStringLiteral("/a.mdb"));
    EXPECT_EQ(Form().FileName(), QStringLiteral("/a.mdb"));
}

// ---- the saved names and the history ----

TEST_F(FormConnectTest, ListsTheNamesSortedAndSelectsTheLastConnectedOne) {
    // The last connected name is read from the settings when the names are listed, so it has to be
    // set before each listing.
    System().SetConnectedName(QStringLiteral("abd"));
    Form().ListConnectNames();
    // The expected order comes from plain QString comparison, which puts capitals before small
    // letters: of the names added here, "ABC" and "Xyz" come before "abd".
    QStringList expected = SettingInfo->ConnectList();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("abd"));
    // A name that is not listed exactly gives the first.
    System().SetConnectedName(QStringLiteral("ABD"));
    // "ABD" differs from "abd" only in case and is not accepted as a match, so the selection falls
    // back to the first sorted name.
    Form().ListConnectNames();
    EXPECT_EQ(Form().ConnectName(), expected.first());
    // A name given as the second argument takes precedence over the one stored in the settings.
    Form().ListConnectNames(QString(), QStringLiteral("Xyz"));
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("Xyz"));
}

TEST_F(FormConnectTest, TypingListsOnlyTheNamesHoldingTheTextInAnyCase) {
    Form().ListConnectNames();
    Form().show();
    QLineEdit* edit = Form().CmbBoxConnectName->lineEdit();
    edit->clear();
    // Sent as key presses because the filter is meant to follow typing; "ab" keeps both "ABC" and
    // "abd".
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(Names(), QStringList({"ABC", "abd"}));
    // Rebuilding the list while the person types must not replace the typed text with one of the
    // listed names.
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    // Two presses empty the edit again, so that the next filter starts from nothing instead of
    // from "ab".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("DB"));
    // The three are "本番DB", "開発db" and "検証DB"; the small-letter one proves that case is ignored.
    EXPECT_EQ(Names().size(), 3) << Names().join(", ");
    for (const QString& n : Names())
        EXPECT_TRUE(n.contains("db", Qt::CaseInsensitive)) << n;
    Form().CmbBoxConnectName->hidePopup();
    Form().hide();
}

TEST_F(FormConnectTest, EnterInTheNameBoxOpensTheSavedConnection) {
    WhenShown([](TFormConnect& f) {
        QLineEdit* edit = f.CmbBoxConnectName->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("Xyz"));
        f.CmbBoxConnectName->hidePopup();
        // Return takes the place of clicking Open: the exact name was typed, and the dialog closes
        // as accepted.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(Form().ShowModal(nullptr), int(QDialog::Accepted));
    EXPECT_EQ(Form().ConnectionMode(), TConnectionMode::cmDB);
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("Xyz"));
    // The history starts empty here, so the opened connection is its only entry.
    EXPECT_EQ(History(), QStringList({"Xyz"}));
}

// NextConnectHistory works on plain lists, so this needs neither the dialog nor the settings
// fixture.
TEST(ConnectHistory, PutsTheChosenNameFirstOnceAndKeepsTwentyMore) {
    // Traced: "b" goes to the front, its old entry and the two blank ones are dropped, the second
    // "a" is a repeat, and "B" stays because the comparison is case-sensitive.
    EXPECT_EQ(NextConnectHistory("b", {"a", "b", " ", "", "c", "a", "B"}), QStringList({"b", "a", "c", "B"}));
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("n%1").arg(i);
    const QStringList next = NextConnectHistory("x", many);
    // The limit counts the older names only: "x" plus n0 to n19 makes 21, and n20 to n29 fall off.
    EXPECT_EQ(next.size(), 21);
    EXPECT_EQ(next.first(), QStringLiteral("x"));
    EXPECT_EQ(next.last(), QStringLiteral("n19"));
    // When the chosen name is already in the list, its old place is filled by another, so the
    // total is still 21.
    EXPECT_EQ(NextConnectHistory("n5", many).size(), 21);
    EXPECT_FALSE(NextConnectHistory("n5", many).mid(1).contains("n5"));
}

TEST_F(FormConnectTest, OpeningASavedConnectionMovesItToTheTopOfTheSavedHistory) {
    // Holds a blank entry and a second "ABC" on purpose. "Xyz" moves from fourth to first and both
    // of those vanish, leaving three names.
    SetHistory({"ABC", "  ", "検証DB", "Xyz", "ABC"});
    WhenShown([](TFormConnect& f) {
        f.CmbBoxConnectName->setCurrentText(QStringLiteral("Xyz"));
        f.BtnOpen->click();
    });
    ASSERT_EQ(Form().ShowModal(nullptr), int(QDialog::Accepted));
    EXPECT_EQ(History(), QStringList({"Xyz", "ABC", "検証DB"}));
    // Saved: a fresh read of the file sees it.
    TSettingInfo again{QStringList()};
    const TXMLConnectHistoryType h = again.IXMLSetting().System().Application().ConnectHistory();
    // An assertion that stops the test, so entry 0 is not read from a list that came back short.
    ASSERT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Items(0), QStringLiteral("Xyz"));
}

TEST_F(FormConnectTest, TheHistoryListSelectsOnlyNamesThatStillExist) {
    // The first name has no saved connection behind it, the second does.
    SetHistory({"消えた接続", "abd"});
    Form().ListConnectNames(QString(), QStringLiteral("ABC"));
    Form().show();
    Form().LbRirekiClick();
    ASSERT_TRUE(Form().HistoryVisible());
    // Both are listed, so a vanished connection is not filtered out beforehand; it is sorted out
    // when clicked.
    EXPECT_EQ(Form().ListBoxDbHistory->count(), 2);
    EXPECT_EQ(Form().PnlHistory->width(), Form().CmbBoxConnectName->width());
    // The panel lies exactly over the name box. The box's corner is mapped to dialog coordinates
    // because it may sit inside other widgets.
    EXPECT_EQ(Form().PnlHistory->pos(), Form().CmbBoxConnectName->mapTo(&Form(), QPoint(0, 0)));
    SaveScreenshot(&Form(), QStringLiteral("FormConnect-History"));
    // Row 0 is the vanished name: the list closes, but the earlier selection "ABC" stays.
    Form().ListBoxDbHistoryClick(0);
    EXPECT_FALSE(Form().HistoryVisible());
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("ABC"));
    // The list has to be opened again, as the previous click closed it.
    Form().LbRirekiClick();
    Form().ListBoxDbHistoryClick(1);
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("abd"));
    // Changing pages hides it.
    Form().LbRirekiClick();
    Form().SetPanelMode(TPanelMode::smCSV);
    EXPECT_FALSE(Form().HistoryVisible());
    Form().hide();
}

// ---- the editor, presetting, centring ----

TEST_F(FormConnectTest, NewModeOpensTheEditorAtOnceAndSelectsTheNewConnection) {
    int calls = 0;
    // Takes the editor's place. The return value says whether something was saved, and current
    // carries back the name to select.
    Form().OnEditConnection = [&](QWidget* parent, const QString& name, bool isNew, QString& current) {
        ++calls;
        EXPECT_EQ(parent, &Form());
        EXPECT_TRUE(isNew);
        EXPECT_TRUE(name.isEmpty());
        // The connection must exist before the hook returns, since the dialog lists the names
        // again afterwards and can select only a listed one.
        AddSaved(QStringLiteral("新しい接続"));
        current = QStringLiteral("新しい接続");
        // The dialog is on screen while the editor runs; it closes once the editor is done.
        QTimer::singleShot(0, &Form(), [this] {
            EXPECT_EQ(Form().ConnectName(), QStringLiteral("新しい接続"));
            Form().reject();
        });
        // Returning first lets the dialog apply the result; only then does the event loop run the
        // timer, whose reject ends ShowModal.
        return true;
    };
    Form().SetNewMode(true);
    EXPECT_EQ(Form().ShowModal(nullptr), int(QDialog::Rejected));
    EXPECT_EQ(calls, 1);
    // New mode applies to one showing only: it is switched off again, so the next showing would
    // not open the editor by itself.
    EXPECT_FALSE(Form().NewMode());
    EXPECT_TRUE(Names().contains(QStringLiteral("新しい接続")));
}

TEST_F(FormConnectTest, EditingReListsTheNamesAndSelectsTheEditorsConnection) {
    Form().ListConnectNames(QString(), QStringLiteral("ABC"));
    QString asked;
    Form().OnEditConnection = [&](QWidget*, const QString& name, bool isNew, QString& current) {
        asked = name;
        EXPECT_FALSE(isNew);
        // Renames the stored node as an editor would, so the old name must disappear and the new
        // one must be picked up by the relisting.
        SettingInfo->GetConnectionXMLNode(name, false).SetConnectionName(QStringLiteral("ABC改"));
        current = QStringLiteral("ABC改");
        return true;
    };
    Form().BtnEdit->click();
    EXPECT_EQ(asked, QStringLiteral("ABC"));
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("ABC改"));
    EXPECT_FALSE(Names().contains(QStringLiteral("ABC")));
    // "新規" cancelled: nothing changes.
    Form().OnEditConnection = [](QWidget*, const QString&, bool, QString& current) {
        // Sets a valid other name but reports a cancel; the selection must follow the return value
        // and ignore this.
        current = QStringLiteral("Xyz");
        return false;
    };
    Form().BtnNew->click();
    EXPECT_EQ(Form().ConnectName(), QStringLiteral("ABC改"));
}

struct TPresetCase {
    const char* Name;
    TConnectionMode Mode;
    TPanelMode Page;
};

class PresetFromModule : public FormConnectTest, public ::testing::WithParamInterface<TPresetCase> {};

TEST_P(PresetFromModule, ShowsTheModulesPageWithItsChoice) {
    const TPresetCase& c = GetParam();
    // The "/last" paths are what pages other than the module's must show; the "/cur" paths set on
    // the module mark its own page, so the two sources cannot be confused.
    System().SetExcelFileName(QStringLiteral("/last/book.xlsx"));
    System().SetCsvFileName(QStringLiteral("/last/csv"));
    System().SetAccessFileName(QStringLiteral("/last/db.mdb"));
    TConnectionInfo info;
    info.SetConnectionMode(c.Mode);
    info.SetConnectionName(QStringLiteral("abd"));
    TAdoConnectionMod mod;
    // The module is given a pointer, and info is declared before it, so info outlives the module.
    mod.SetConnectionInfo(&info);
    mod.SetDataFileName(QStringLiteral("/cur/file"));
    mod.SetCsvFolder(QStringLiteral("/cur/folder"));
    // True for the database case only, so a page that ignored the module and kept its checked box
    // would fail in the file and CSV cases.
    mod.SetDoGetSchemaFromDB(c.Mode == TConnectionMode::cmDB);
    WhenShown([&](TFormConnect& f) {
        EXPECT_EQ(f.PgPanel->currentIndex(), int(c.Page));
        EXPECT_EQ(f.LvSelect->currentRow(), int(c.Page));
        EXPECT_EQ(f.RefreshSchema(), c.Mode == TConnectionMode::cmDB);
        EXPECT_EQ(f.ConnectionMode(), c.Mode);
        f.reject();
    });
    EXPECT_EQ(Form().ShowModal(&mod), int(QDialog::Rejected));
    const bool file = c.Mode == TConnectionMode::cmExcel || c.Mode == TConnectionMode::cmAccess;
    const bool folder = c.Mode == TConnectionMode::cmCSV || c.Mode == TConnectionMode::cmCSV_NoHead;
    // For cmExcel this edit shows "/cur/file" while the Access and CSV edits keep their "/last"
    // paths; each mode changes just its own page.
    EXPECT_EQ(Form().EditExcelFile->text(), c.Mode == TConnectionMode::cmExcel
                                                ? QStringLiteral("/cur/file")
                                                : QStringLiteral("/last/book.xlsx"));
    EXPECT_EQ(Form().EditAccessFile->text(), c.Mode == TConnectionMode::cmAccess
                                                 ? QStringLiteral("/cur/file")
                                                 : QStringLiteral("/last/db.mdb"));
    EXPECT_EQ(Form().EditCsvFolder->text(),
              folder ? QStringLiteral("/cur/folder") : QStringLiteral("/last/csv"));
    if (c.Mode == TConnectionMode::cmDB) {
        EXPECT_EQ(Form().ConnectName(), QStringLiteral("abd"));
    }
    // Empty for the database and CSV modes, although the module holds a data file name in every
    // case.
    EXPECT_EQ(Form().FileName(), file ? QStringLiteral("/cur/file") : QString());
}

// Both CSV modes share a page, so the test also compares ConnectionMode(), which the page number
// alone could not tell apart.
const TPresetCase PresetCases[] = {
    {"Database", TConnectionMode::cmDB, TPanelMode::smDB},
    {"Excel", TConnectionMode::cmExcel, TPanelMode::smExcel},
    {"Csv", TConnectionMode::cmCSV, TPanelMode::smCSV},
    {"CsvWithoutHeader", TConnectionMode::cmCSV_NoHead, TPanelMode::smCSV},
    {"Access", TConnectionMode::cmAccess, TPanelMode::smAccess},
};

INSTANTIATE_TEST_SUITE_P(Modes, PresetFromModule, ::testing::ValuesIn(PresetCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FormConnectCentre, CentresOnTheWindowAndStaysOnTheDesktop) {
    // The desktop is passed in, so the result does not depend on the screen the tests run on.
    const QRect desktop(0, 0, 1920, 1080);
    // Half the spare room is added to the window's corner with whole-number division: 100 + (801 -
    // 400) / 2 = 300 and 50 + (601 - 300) / 2 = 200.
    EXPECT_EQ(TFormConnect::CenterOn(QRect(100, 50, 801, 601), QSize(400, 300), desktop), QPoint(300, 200));
    // A window smaller than the dialog near the desktop's corner: clamped to the edge.
    EXPECT_EQ(TFormConnect::CenterOn(QRect(0, 0, 200, 100), QSize(400, 300), desktop), QPoint(0, 0));
    // Negative halves round toward zero before the clamp.
    EXPECT_EQ(
        TFormConnect::CenterOn(QRect(-500, -500, 399, 299), QSize(400, 300), QRect(-2000, -2000, 4000, 4000)),
        QPoint(-500, -500));
}

TEST_F(FormConnectTest, TheFileFiltersListTheirPatterns) {
    // Qt splits the string at the double semicolons into separate choices, so the separators
    // matter as much as the patterns.
    EXPECT_EQ(TFormConnect::ExcelFileFilter(),
              QStringLiteral(
                  "Excel ブック (*.xls *.xlsx *.xlsm);;Excel 97-2003 ブック (*.xls);;Excel 2007-  ブック "
                  "(*.xlsx);;Excel 2007-  ブック (*.xlsm);;すべてのファイル (*.*)"));
    EXPECT_EQ(TFormConnect::AccessFileFilter(),
              QStringLiteral("Accessファイル (*.mdb *.accdb);;Access 97-2003 (*.mdb);;Access 2007- "
                             "(*.accdb);;すべてのファイル (*.*)"));
}

TEST_F(FormConnectTest, BrowsingPutsTheChosenFileOrFolderIntoItsEdit) {
    QString filterSeen, startSeen;
    // The hooks stand in for the file and folder choosers, which would otherwise wait for a
    // person. This one records what it was asked, to be checked after the click.
    Form().OnChooseFile = [&](QWidget*, const QString& start, const QString& filter, const QString&) {
        startSeen = start;
        filterSeen = filter;
        return QStringLiteral("/chosen.xlsx");
    };
    Form().OnChooseFolder = [](QWidget*, const QString& caption, const QString&) {
        EXPECT_EQ(caption, QStringLiteral("CSVファイルがあるフォルダーを選択してください。"));
        return QStringLiteral("/chosen-folder");
    };
    Form().EditExcelFile->setText("/start.xlsx");
    Form().BtnExcelFile->click();
    // Browsing starts from what the edit already holds.
    EXPECT_EQ(startSeen, QStringLiteral("/start.xlsx"));
    EXPECT_EQ(filterSeen, TFormConnect::ExcelFileFilter());
    EXPECT_EQ(Form().EditExcelFile->text(), QStringLiteral("/chosen.xlsx"));
    Form().BtnCsvFolder->click();
    EXPECT_EQ(Form().EditCsvFolder->text(), QStringLiteral("/chosen-folder"));
    // An empty answer stands for a cancelled chooser, and the edit must not receive a path.
    Form().OnChooseFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    Form().BtnAccessFile->click();
    EXPECT_TRUE(Form().EditAccessFile->text().isEmpty());
}

// ---- through the holder ----

TEST_F(FormConnectTest, AMissingAccessFileChosenInTheDialogIsReportedByTheHolder) {
    // The folder exists but the file is never created in it.
    const QString missing = FData.filePath("いない.mdb");
    WhenShown([&](TFormConnect& f) {
        ClickPage(f, TPanelMode::smAccess);
        f.EditAccessFile->setText(missing);
        f.BtnOpen->click();
    });
    // The dialog accepts a missing file; checking that it exists is left to the holder's connect.
    ASSERT_EQ(Form().ShowModal(nullptr), int(QDialog::Accepted));
    TDatMod holder;
    // The answer has to be queued before the connect, which shows its message while it runs.
    ScriptedDialogs().ExpectMessage(mrOk);
    holder.DoConnectExecute(Form().ConnectionMode(), Form().ConnectName(), Form().FolderName(),
                            Form().FileName(), Form().CodePage(), Form().RefreshSchema(), false);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("ファイルが存在しません。\r\n") + missing);
    // After the failure no connection module is left behind in the holder.
    EXPECT_EQ(holder.ConnectionMod(), nullptr);
}

TEST_F(FormConnectTest, EscapeCancels) {
    WhenShown([](TFormConnect& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    // This overload of ShowModal takes a connection mode in place of a module.
    EXPECT_EQ(Form().ShowModal(TConnectionMode::cmDB), int(QDialog::Rejected));
}

// ---- the information window ----

TEST_F(FormConnectTest, TheInformationWindowShowsNoPassword) {
    // Each password has its own text, so a failing check names the place it came from.
    const QString secret = QStringLiteral("info-secret-4");
    TXMLConnectionType node = AddSaved(QStringLiteral("情報"), secret);
    // An ADO string and an option line with passwords of their own, stored as the program stores them.
    TAdoConnectionMod::SetConnectionStringNode(
        node,
        QStringLiteral("Provider=MSDASQL;DSN=x;PWD=ado-secret-5;Extended Properties=\"DSN=y;PWD=nested-6\""));
    // Replaces the options that AddSaved stored, which is why ForceCreateDatabase is repeated: the
    // database file does not exist yet.
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(
        node, QStringLiteral("ForceCreateDatabase=True\nSSHPassword=option-secret-7\n"));
    TDatMod holder;
    ScriptedDialogs().ExpectMessage(mrOk); // a connect that finds no tables may warn
    holder.DoConnectExecute(TConnectionMode::cmDB, QStringLiteral("情報"), "", "", 0, false, false);
    // Drops the queued answer, which remains if the connect showed no message.
    ScriptedDialogs().Clear();
    // Stops here when the connect failed, because the module is dereferenced below.
    ASSERT_TRUE(holder.ConnectionMod() && holder.ConnectionMod()->Connected());

    TFormConnectionInfo info;
    info.MemoInfo->setPlainText(ConnectionInfoText(*holder.ConnectionMod()));
    info.MemoSetting->setPlainText(ConnectionSettingText(holder.ConnectionNode()));
    const QString all = info.MemoInfo->toPlainText() + u'\n' + info.MemoSetting->toPlainText();
    for (const QString& s : {secret, QStringLiteral("ado-secret-5"), QStringLiteral("nested-6"),
                             QStringLiteral("option-secret-7"), QStringLiteral("ovp1:")})
        EXPECT_FALSE(all.contains(s)) << s << "\n" << all;
    // Hiding must not go too far: the provider, the connection name and the rest of the ADO string
    // still have to be readable.
    EXPECT_TRUE(info.MemoInfo->toPlainText().contains(QStringLiteral("ProviderName=SQLite")));
    EXPECT_TRUE(
        info.MemoSetting->toPlainText().contains(QStringLiteral("<ConnectionName>情報</ConnectionName>")));
    EXPECT_TRUE(info.MemoSetting->toPlainText().contains(QStringLiteral("DSN=x")));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("接続情報"));
    EXPECT_EQ(info.PageControl->tabText(0), QStringLiteral("接続情報"));
    EXPECT_EQ(info.PageControl->tabText(1), QStringLiteral("接続設定"));
    EXPECT_TRUE(info.MemoInfo->isReadOnly());
    EXPECT_EQ(info.MemoSetting->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The second tab is chosen before showing on purpose, to prove that showing the window returns
    // to the first.
    info.PageControl->setCurrentIndex(1);
    info.show();
    EXPECT_EQ(info.PageControl->currentIndex(), 0);
    SaveScreenshot(&info, QStringLiteral("FormConnectionInfo-Info"));
    // Selected again after the showing, so the second screenshot holds the settings tab.
    info.PageControl->setCurrentIndex(1);
    SaveScreenshot(&info, QStringLiteral("FormConnectionInfo-Setting"));
}

} // namespace
