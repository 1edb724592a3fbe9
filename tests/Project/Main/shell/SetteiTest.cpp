// The options dialog over a settings file of the test's own, with the style module the program
// starts with: every control through OK into the file and back, the refused formats, the failed
// write, the fonts; the about box with a desktop opener that starts nothing.
#include "Platform/Core/FormatSettings.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridStyleSheetEditor.h"
#include "Platform/Ui/PropertyInspector.h"
#include "Platform/Xml/XmlDocument.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/foundation/ui/OrvantaSkin.h"
#include "Project/Main/shell/SetteiUnit.h"
#include "Project/Main/shell/UnitAbout.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace {

// DeferredDelete events are sent by name because a plain sendPostedEvents outside a running event
// loop leaves them queued, so objects given to deleteLater would live on. Three rounds let events
// posted by the handlers of one round be delivered in the next.
void RunEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A file that cannot be opened gives the same empty array as an empty one. Tests that compare the
// bytes before and after therefore first assert that they are not empty, or two failed reads would
// pass as an unchanged file.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The options the program starts with, put back after each test: the dialog changes them.
struct TSavedGlobals {
    // The initialisers copy the globals when the struct is constructed. As a member of the fixture
    // that happens before SetUp, so the copies hold the values from before any settings file is
    // loaded or dialog applied.
    TApplicationSettei App = ApplicationSettei;
    TSimpleGridSettei Grid = SimpleGridSettei;
    TFormatSettings Formats = FormatSettings();
    bool Thousand = ShowThousandSeparator;
    bool Memo = MemoAsText;
    TSkinColorSet Colors = SkinColors;
    // The formats go back through SetFormatSettings, while the other globals are plain variables
    // and are assigned. An option that a test changes and that is not listed both here and above
    // would leak into the tests that follow.
    void Restore() const {
        ApplicationSettei = App;
        SimpleGridSettei = Grid;
        ShowThousandSeparator = Thousand;
        MemoAsText = Memo;
        SkinColors = Colors;
        SetFormatSettings(Formats);
    }
};

// The folders are a base class, so they exist before the members and before SetUp, and are removed
// after them. The tests also reach FProgram through this base.
class SetteiTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    // The order matters: SettingInfo is in place before the style module is made, and ComMod
    // before DataModuleCreate and SetSKin run, so code reached from them finds both globals set.
    // The globals only borrow; the fixture's unique_ptrs own the objects.
    void SetUp() override {
        ScriptedDialogs().Clear();
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FStyle = std::make_unique<TComMod>();
        ComMod = FStyle.get();
        FStyle->DataModuleCreate();
        FStyle->SetSKin(QString::fromLatin1(DefaultSkinName));
    }
    // This undoes SetUp in reverse. An about box left open by a failed test goes first, and
    // pending events run while both modules still exist. Each global pointer is cleared before its
    // object is freed, so it never dangles, and the saved options come back once nothing is left
    // to change them.
    void TearDown() override {
        delete TFormAbout::Existing();
        RunEvents();
        FStyle->DataModuleDestroy();
        ComMod = nullptr;
        FStyle.reset();
        SettingInfo = nullptr;
        FSetting.reset();
        FGlobals.Restore();
        ScriptedDialogs().Clear();
    }
    // It asks the global SettingInfo, so it works only between SetUp and TearDown.
    QString SettingFile() const { return SettingInfo->SettingPath(); }
    // The text of an element of the file as written, by its path under "Setting".
    QString Written(const QString& path) const {
        // The file is loaded from disk on every call, so a check sees what was saved and not what
        // the program holds in memory. "System/SimpleGrid/Font/Size" takes four steps down from
        // the root element. An absent step gives "<missing>", which keeps an element that was not
        // written apart from one that is empty.
        TXmlDocument doc = TXmlDocument::LoadFromFile(SettingFile());
        TXmlElement e = doc.DocumentElement();
        for (const QString& name : path.split(u'/')) {
            e = e.FindChild(name);
            if (e.IsNull())
                return QStringLiteral("<missing>");
        }
        return e.Text();
    }

    // It is declared first so that the globals are copied before the other members exist. FStyle
    // comes after FSetting and so is destroyed before it if TearDown has not already freed both.
    TSavedGlobals FGlobals;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TComMod> FStyle;
};

// One control of the dialog: how a user sets it, where OK writes it, and what a new dialog shows.
struct TControlCase {
    // It becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits. Two of the names are also looked up in the test body, so renaming those
    // cases means changing the test as well.
    const char* Name;
    // It may do more than set a value: the SqlFont case installs a font picker and clicks a
    // button.
    std::function<void(TFormSettei&)> Set;
    // A path in the form Written takes, starting below the root element.
    const char* Element;
    const char* Expected;
    // Every value is turned into text so that one comparison serves all kinds of control; a check
    // box or radio button gives "0" or "1".
    std::function<QString(TFormSettei&)> Shown;
};

// The table holds only literals and lambdas, so building it needs no dialog; the lambdas run
// later, inside the test. A new case must set a value other than the one a fresh dialog shows,
// because the test expects the shown text to change. HidePassword, for example, goes from "1" to
// "0" in the dialog and is written as "false".
const std::vector<TControlCase>& ControlCases() {
    static const std::vector<TControlCase> cases = {
        {"HidePassword", [](TFormSettei& d) { d.ChkBoxHidePassword->setChecked(false); },
         "System/Application/HidePassword", "false",
         [](TFormSettei& d) { return QString::number(d.ChkBoxHidePassword->isChecked()); }},
        {"AutoSqlLogSave", [](TFormSettei& d) { d.ChkBoxAutoSqlLogSave->setChecked(true); },
         "System/Application/AutoSqlLogSave", "true",
         [](TFormSettei& d) { return QString::number(d.ChkBoxAutoSqlLogSave->isChecked()); }},
        {"ColWidthModeFix", [](TFormSettei& d) { d.RdBtnFix->setChecked(true); },
         "System/SimpleGrid/ColWidthMode", "1",
         [](TFormSettei& d) { return QString::number(d.RdBtnFix->isChecked()); }},
        {"ColWidthModeDefine", [](TFormSettei& d) { d.RdBtnDefine->setChecked(true); },
         "System/SimpleGrid/ColWidthMode", "2",
         [](TFormSettei& d) { return QString::number(d.RdBtnDefine->isChecked()); }},
        {"FixColWidth", [](TFormSettei& d) { d.JvVEditFixCol->setValue(33); },
         "System/SimpleGrid/FixColWidth", "33",
         [](TFormSettei& d) { return QString::number(d.JvVEditFixCol->value()); }},
        {"DefineColWidthArray",
         [](TFormSettei& d) { d.EditColWidth->setText(QStringLiteral("80, 120, 60")); },
         "System/SimpleGrid/DefineColWidthArray", "80, 120, 60",
         [](TFormSettei& d) { return d.EditColWidth->text(); }},
        {"SelectSync", [](TFormSettei& d) { d.ChkBoxSelectSync->setChecked(false); },
         "System/SimpleGrid/SelectSync", "false",
         [](TFormSettei& d) { return QString::number(d.ChkBoxSelectSync->isChecked()); }},
        {"GridFontName",
         [](TFormSettei& d) { d.FntCmbcGrid->setEditText(QStringLiteral("Noto Sans CJK JP")); },
         "System/SimpleGrid/Font/Name", "Noto Sans CJK JP",
         [](TFormSettei& d) { return d.FntCmbcGrid->currentText(); }},
        {"GridFontSize", [](TFormSettei& d) { d.EdGridFontSize->setValue(15); },
         "System/SimpleGrid/Font/Size", "15",
         [](TFormSettei& d) { return QString::number(d.EdGridFontSize->value()); }},
        {"ShortDateFormat", [](TFormSettei& d) { d.EditDate->setText(QStringLiteral("yyyy-MM-dd")); },
         "System/SimpleGrid/ShortDateFormat", "yyyy-MM-dd",
         [](TFormSettei& d) { return d.EditDate->text(); }},
        {"LongTimeFormat", [](TFormSettei& d) { d.EditTime->setText(QStringLiteral("hh:nn")); },
         "System/SimpleGrid/LongTimeFormat", "hh:nn", [](TFormSettei& d) { return d.EditTime->text(); }},
        {"DateSeparator", [](TFormSettei& d) { d.EditDateSeparate->setText(QStringLiteral("-")); },
         "System/SimpleGrid/DateSeparator", "-", [](TFormSettei& d) { return d.EditDateSeparate->text(); }},
        {"TimeSeparator", [](TFormSettei& d) { d.EditTimeSeparate->setText(QStringLiteral(".")); },
         "System/SimpleGrid/TimeSeparator", ".", [](TFormSettei& d) { return d.EditTimeSeparate->text(); }},
        {"TwoCharacterSeparatorStoresTheFirst",
         [](TFormSettei& d) { d.EditDateSeparate->setText(QStringLiteral("-/")); },
         "System/SimpleGrid/DateSeparator", "-", [](TFormSettei& d) { return d.EditDateSeparate->text(); }},
        {"EmptySeparatorKeepsThePrevious", [](TFormSettei& d) { d.EditTimeSeparate->clear(); },
         "System/SimpleGrid/TimeSeparator", ":", [](TFormSettei& d) { return d.EditTimeSeparate->text(); }},
        {"ShowThousandSeparator", [](TFormSettei& d) { d.ChkBoxShowThousandSeparato->setChecked(false); },
         "System/SimpleGrid/ShowThousandSeparator", "false",
         [](TFormSettei& d) { return QString::number(d.ChkBoxShowThousandSeparato->isChecked()); }},
        {"MemoAsText", [](TFormSettei& d) { d.ChkMemoAsText->setChecked(false); },
         "System/SimpleGrid/MemoAsText", "false",
         [](TFormSettei& d) { return QString::number(d.ChkMemoAsText->isChecked()); }},
        {"SystemFontName",
         [](TFormSettei& d) { d.FntCmbcSystem->setEditText(QStringLiteral("Noto Serif CJK JP")); },
         "System/Application/Font/Name", "Noto Serif CJK JP",
         [](TFormSettei& d) { return d.FntCmbcSystem->currentText(); }},
        {"SystemFontSize", [](TFormSettei& d) { d.EdSystemFontSize->setValue(11); },
         "System/Application/Font/Size", "11",
         [](TFormSettei& d) { return QString::number(d.EdSystemFontSize->value()); }},
        {"SqlFont",
         [](TFormSettei& d) {
             // The picker stands in for the font dialog, which would otherwise wait for a user. It
             // must be set before the click below, since click() runs the button's handler at
             // once.
             d.PickFont = [](const QFont&, bool effects, QWidget*) -> std::optional<QFont> {
                 EXPECT_FALSE(effects) << "the SQL font is chosen without effects";
                 QFont f(QStringLiteral("Noto Sans Mono CJK JP"), 13);
                 f.setBold(true);
                 return f;
             };
             d.BtnSqlFont->click();
         },
         "System/FrSql/Font/Size", "13",
         [](TFormSettei& d) { return QString::number(d.SqlSampleFont().pointSize()); }},
        {"TabTableSync", [](TFormSettei& d) { d.ChkBoxTabTableSync->setChecked(true); },
         "System/Other/TabTableSync", "true",
         [](TFormSettei& d) { return QString::number(d.ChkBoxTabTableSync->isChecked()); }},
    };
    return cases;
}

// Each case runs as a test of its own with a fresh fixture, so what one control stores is not seen
// by the next.
class SetteiControl : public SetteiTest, public ::testing::WithParamInterface<TControlCase> {};

// Three things are compared for one control: the text shown before the change, the element in the
// file after OK, and the text a second dialog shows.
TEST_P(SetteiControl, GoesThroughOkIntoTheFileAndBackIntoTheDialog) {
    const TControlCase& c = GetParam();
    QString before;
    {
        // The first dialog is destroyed at the end of this block, so what the second one shows
        // must come from the stored settings and not from controls still alive. The variable for
        // the old text is declared outside for that reason.
        TFormSettei dialog;
        before = c.Shown(dialog);
        c.Set(dialog);
        ASSERT_TRUE(dialog.Apply());
    }
    EXPECT_EQ(Written(QString::fromLatin1(c.Element)), QString::fromUtf8(c.Expected));
    TFormSettei again;
    const QString shown = c.Shown(again);
    // Name is a plain char pointer, so it is made a std::string to compare the characters and not
    // the addresses. These two cases do not show what was typed: "-/" comes back as "-", and a
    // cleared time separator comes back as the one from before, for which the general check for a
    // difference would fail.
    if (std::string(c.Name) == "TwoCharacterSeparatorStoresTheFirst")
        EXPECT_EQ(shown, QStringLiteral("-"));
    else if (std::string(c.Name) == "EmptySeparatorKeepsThePrevious")
        EXPECT_EQ(shown, before);
    else
        EXPECT_NE(shown, before) << "the new dialog shows the stored value, not the old one";
    // No message may appear on the way: every value in the table is one that OK accepts without
    // comment.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// The generator names each test after its case, so a failure reads as FixColWidth and not as an
// index.
INSTANTIATE_TEST_SUITE_P(Controls, SetteiControl, ::testing::ValuesIn(ControlCases()),
                         [](const ::testing::TestParamInfo<TControlCase>& i) {
                             return std::string(i.param.Name);
                         });

// One picker serves both buttons and returns a bold, italic, underlined font of 12 points. The
// effects must reach the samples and then be dropped by Apply, in the file as well as in the
// options in memory.
TEST_F(SetteiTest, FontsKeepOnlyTheirNameAndSize) {
    {
        TFormSettei dialog;
        dialog.PickFont = [](const QFont&, bool effects, QWidget*) -> std::optional<QFont> {
            EXPECT_TRUE(effects);
            QFont f(QStringLiteral("Noto Sans CJK JP"), 12);
            f.setBold(true);
            f.setItalic(true);
            f.setUnderline(true);
            return f;
        };
        dialog.BtnSystemFont->click();
        EXPECT_TRUE(dialog.EdSample->font().bold()) << "the sample shows the effects until OK";
        dialog.BtnGridFont->click();
        EXPECT_TRUE(dialog.GrvSample->font().italic());
        ASSERT_TRUE(dialog.Apply());
    }
    // "<missing>" is expected for Style because the element must not be written at all; one with
    // the value 0 would fail here.
    for (const char* font : {"System/Application/Font", "System/SimpleGrid/Font"}) {
        SCOPED_TRACE(font);
        EXPECT_EQ(Written(QString::fromLatin1(font) + QStringLiteral("/Name")),
                  QStringLiteral("Noto Sans CJK JP"));
        EXPECT_EQ(Written(QString::fromLatin1(font) + QStringLiteral("/Size")), QStringLiteral("12"));
        EXPECT_EQ(Written(QString::fromLatin1(font) + QStringLiteral("/Style")), QStringLiteral("<missing>"));
    }
    // The file has no style, so the options in memory are checked too: they could still carry the
    // effects the picker returned.
    EXPECT_EQ(ApplicationSettei.Font.Style, 0);
    TFormSettei again;
    EXPECT_EQ(again.EdSample->font().pointSize(), 12);
    EXPECT_FALSE(again.EdSample->font().bold());
    EXPECT_FALSE(again.EdSample->font().italic());
    EXPECT_FALSE(again.GrvSample->font().bold());
}

// The checks read the globals straight after Apply, with no second dialog and no new TSettingInfo,
// so they pass only if OK itself brings the running program up to date.
TEST_F(SetteiTest, OkReloadsTheFormatsAndOptionsAtOnce) {
    TFormSettei dialog;
    dialog.EditDate->setText(QStringLiteral("dd.MM.yyyy"));
    dialog.EditDateSeparate->setText(QStringLiteral("."));
    dialog.EditTime->setText(QStringLiteral("hh:nn:ss.zzz"));
    dialog.ChkBoxShowThousandSeparato->setChecked(false);
    dialog.EdGridFontSize->setValue(14);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(FormatSettings().DateSeparator, QChar(u'.'));
    EXPECT_EQ(FormatSettings().LongTimeFormat, QStringLiteral("hh:nn:ss.zzz"));
    EXPECT_FALSE(ShowThousandSeparator);
    EXPECT_EQ(SimpleGridSettei.Font.Size, 14);
    // The primary-key headers take the new grid font, in bold.
    ASSERT_TRUE(ComMod->StyleColHeadPrimaryKey->Font);
    // The size travels from the spin box through the stored settings to the style module, which is
    // why the fixture needs a real TComMod.
    EXPECT_EQ(ComMod->StyleColHeadPrimaryKey->Font->pointSize(), 14);
    EXPECT_TRUE(ComMod->StyleColHeadPrimaryKey->Font->bold());
}

// Each row has one bad format beside a good one, so neither check can hide a failure of the other.
// The bad ones are an empty text, a date without a day, a time without an hour, a time part in the
// date, a date part in the time, and a quote that is never closed.
TEST_F(SetteiTest, AnInvalidDateOrTimeFormatIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* Date;
        const char* Time;
    } cases[] = {
        {"", "hh:nn:ss"},         {"yyyy/MM", "hh:nn:ss"},     {"yyyy/MM/dd hh:nn", "hh:nn:ss"},
        {"yyyy/MM/dd", ""},       {"yyyy/MM/dd", "nn:ss"},     {"yyyy/MM/dd", "yyyy hh:nn"},
        {"'yyyy/MM/dd", "hh:nn"}, {"yyyy/MM/dd", "hh:nn\"ss"},
    };
    const QByteArray file = FileBytes(SettingFile());
    ASSERT_FALSE(file.isEmpty());
    const TFormatSettings formats = FormatSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Date) + " | " + c.Time);
        // The record is cleared for each row so that the count of one message below belongs to
        // this row alone.
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrOk);
        TFormSettei dialog;
        // This is a valid change outside the formats. If Apply stored anything before it checked
        // them, the comparison of the file or the Modified check would show it.
        dialog.ChkBoxHidePassword->setChecked(false);
        dialog.EditDate->setText(QString::fromUtf8(c.Date));
        dialog.EditTime->setText(QString::fromUtf8(c.Time));
        EXPECT_FALSE(dialog.Apply());
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_TRUE(
            ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("表示フォーマットが正しくありません")));
        // A new dialog starts on another page, so this shows that the refusal brought the user to
        // the page with the faulty field.
        EXPECT_EQ(dialog.CurrentPageCaption(), QStringLiteral("表示"));
        EXPECT_EQ(FileBytes(SettingFile()), file);
        EXPECT_EQ(FormatSettings().ShortDateFormat, formats.ShortDateFormat);
        // The document in memory must be untouched as well, or the next save for some other reason
        // would write the refused values.
        EXPECT_FALSE(SettingInfo->IXMLSetting().OwnerDocument().Modified());
    }
    // The checks return an empty text for a good format. Quoted text may hold any characters, and
    // "mm" is accepted in a date as well as in a time.
    for (const char* ok : {"yyyy/MM/dd", "yyyy'年'MM'月'dd'日'", "dd.mm.yy"})
        EXPECT_TRUE(CheckShortDateFormat(QString::fromUtf8(ok)).isEmpty()) << ok;
    for (const char* ok : {"hh:nn:ss", "hh:mm:ss.zzz", "h'時'nn'分'"})
        EXPECT_TRUE(CheckLongTimeFormat(QString::fromUtf8(ok)).isEmpty()) << ok;
}

// A write that runs into a file-size limit fails as one on a full disk does.
TEST_F(SetteiTest, AFailedWriteKeepsTheOldFileSaysSoAndAppliesNothing) {
    const QByteArray file = FileBytes(SettingFile());
    ASSERT_FALSE(file.isEmpty());
    const TFormatSettings formats = FormatSettings();
    const bool thousand = ShowThousandSeparator;
    const int gridSize = SimpleGridSettei.Font.Size;
    TFormSettei dialog;
    // Three options are changed, each to a value derived from or different to the current one, so
    // that any of them taking effect in spite of the failed write would be noticed.
    dialog.EditDate->setText(QStringLiteral("yyyy-MM-dd"));
    dialog.ChkBoxShowThousandSeparato->setChecked(!thousand);
    dialog.EdGridFontSize->setValue(gridSize + 5);
    bool applied = true;
    ScriptedDialogs().ExpectMessage(mrOk);
    {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write returns an error instead, which is what the program has to
        // handle. It is ignored before the limit is lowered.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, since a process without privileges cannot raise its hard
        // limit again. 64 bytes must stay below the size of the settings file, or the write would
        // succeed.
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        applied = dialog.Apply();
        // The limit holds for the whole process, including test output that goes to a file, so it
        // is lifted straight after Apply and before any check can report. The signal handler comes
        // back only once the limit is gone.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_FALSE(applied) << "the dialog stays open";
    // The old content must survive byte for byte, so a save that shortened the file before writing
    // would fail here.
    EXPECT_EQ(FileBytes(SettingFile()), file);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(
        ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("設定ファイルの保存が出来ません。")));
    EXPECT_EQ(FormatSettings().ShortDateFormat, formats.ShortDateFormat);
    EXPECT_EQ(ShowThousandSeparator, thousand);
    EXPECT_EQ(SimpleGridSettei.Font.Size, gridSize);
    // Nor does a later save take up what the user was told was not saved.
    const TXMLSimpleGridType grid = SettingInfo->IXMLSetting().System().SimpleGrid();
    EXPECT_EQ(grid.ShortDateFormat(), formats.ShortDateFormat);
    // An unrelated change gives the document something to save. The save then writes the document
    // as it stands in memory, so a date format left behind by the failed OK would reach the file
    // here.
    SettingInfo->IXMLSetting().System().SetConnectedName(QStringLiteral("x"));
    ASSERT_TRUE(SettingInfo->SaveDocument());
    EXPECT_EQ(Written(QStringLiteral("System/SimpleGrid/ShortDateFormat")), formats.ShortDateFormat);
    // With room again, the same OK goes through.
    ScriptedDialogs().Clear();
    // The dialog is still the same object with the user's entries in it, so nothing has to be
    // typed again.
    EXPECT_TRUE(dialog.Apply());
    EXPECT_EQ(Written(QStringLiteral("System/SimpleGrid/ShortDateFormat")), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy-MM-dd"));
}

// The tree has one root whose six children carry the captions of the pages; selecting a child must
// bring up the page with the same caption.
TEST_F(SetteiTest, TheTreeChoosesThePageOfItsCaption) {
    TFormSettei dialog;
    EXPECT_EQ(dialog.CurrentPageCaption(), QStringLiteral("データセット"));
    QTreeWidgetItem* root = dialog.TreeView1->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), QStringLiteral("設定"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 6);
    for (int i = 0; i < root->childCount(); ++i) {
        dialog.TreeView1->setCurrentItem(root->child(i));
        EXPECT_EQ(dialog.CurrentPageCaption(), root->child(i)->text(0));
    }
    // The loop compares two captions that could both be wrong in the same way, so one position is
    // also tied to a fixed text. The loop ended on the last child, so this is a real change of
    // page.
    dialog.TreeView1->setCurrentItem(root->child(4));
    EXPECT_EQ(dialog.CurrentPageCaption(), QStringLiteral("表示"));
}

TEST_F(SetteiTest, DesignAndResetActOnTheStyleModule) {
    TFormSettei dialog;
    ASSERT_EQ(ComMod->UserStyleSheet(), nullptr);
    // The editor is modal: it is answered once it is up.
    QTimer::singleShot(0, [] {
        // The timer is started before the click because click() does not return until the modal
        // editor closes. The timer fires inside the editor's own event loop, where the editor is
        // the active modal widget.
        auto* editor = qobject_cast<TGridStyleSheetEditor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        editor->SelectRole(QStringLiteral("Content"));
        // The colour is answered here, so pressing BtnColor opens no second dialog that would wait
        // for a user.
        editor->PickColor = [](const QColor&, QWidget*) { return QColor(0x20, 0x80, 0x20); };
        editor->BtnColor->click();
        editor->BtnOK->click();
    });
    dialog.BtnDesign->click();
    ASSERT_NE(ComMod->UserStyleSheet(), nullptr);
    EXPECT_EQ(ComMod->UserStyleSheet()->Caption, QStringLiteral("ユーザー定義"));
    ASSERT_TRUE(dialog.GrvSyukeiSample->Styles().Content);
    // The colour has gone from the editor into the user sheet of the style module and on to the
    // sample grid of the dialog that is still open.
    EXPECT_EQ(dialog.GrvSyukeiSample->Styles().Content->Color, QColor(0x20, 0x80, 0x20));
    dialog.BtnReset->click();
    EXPECT_EQ(ComMod->UserStyleSheet(), nullptr);
    EXPECT_FALSE(dialog.GrvSyukeiSample->Styles().Content);
    // Cancelled without a user sheet: none is made.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TGridStyleSheetEditor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        // A change is made before cancelling so that there is something to throw away. The reset
        // above left no user sheet, so one found afterwards could only come from this editor.
        editor->SetRoleColor(QStringLiteral("Content"), Qt::red);
        editor->BtnCancel->click();
    });
    dialog.BtnDesign->click();
    EXPECT_EQ(ComMod->UserStyleSheet(), nullptr);
}

// The test only checks that a picture was saved for each page; how the pages look is left to
// whoever views the pictures.
TEST_F(SetteiTest, EveryPageLooksRight) {
    TFormSettei dialog;
    QTreeWidgetItem* root = dialog.TreeView1->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        dialog.TreeView1->setCurrentItem(root->child(i));
        EXPECT_TRUE(QFile::exists(SaveScreenshot(&dialog, QStringLiteral("settei_page%1").arg(i))));
    }
}

// ---- the about box

TEST_F(SetteiTest, AboutVersionTextJoinsTheFourParts) {
    EXPECT_EQ(
        AboutVersionText(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")),
        QStringLiteral("バージョン情報 Ver 1.2.3.4"));
}

TEST_F(SetteiTest, ComputerInfoIsReadFromTheMachine) {
    // A folder with two made-up files takes the place of /proc, so exact values can be expected on
    // any machine.
    QTemporaryDir proc;
    QFile cpu(proc.filePath(QStringLiteral("cpuinfo")));
    ASSERT_TRUE(cpu.open(QIODevice::WriteOnly));
    cpu.write("processor\t: 0\nmodel name\t: Test CPU 3000\n\nprocessor\t: 1\nmodel name\t: Test CPU 3000\n");
    cpu.close();
    QFile mem(proc.filePath(QStringLiteral("meminfo")));
    ASSERT_TRUE(mem.open(QIODevice::WriteOnly));
    // The sizes are in kB: 2097152 / 1024 / 1024 gives 2.0 and 1048576 gives 1.0. There is no
    // MemFree line, so the free memory expected below has to come from MemAvailable.
    mem.write("MemTotal:        2097152 kB\nMemAvailable:    1048576 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    mem.close();
    // Category and caption are both needed to find an item: "名前" occurs under the processor and
    // under the operating system.
    const auto value = [](const std::vector<TComputerInfoItem>& items, const char* category,
                          const char* caption) {
        for (const TComputerInfoItem& i : items)
            if (i.Category == QString::fromUtf8(category) && i.Caption == QString::fromUtf8(caption))
                return i.Value;
        return QStringLiteral("<none>");
    };
    const auto fake = ReadComputerInfo(proc.path(), FProgram.path());
    EXPECT_EQ(value(fake, "プロセッサ", "名前"), QStringLiteral("Test CPU 3000"));
    // The two "processor" entries are counted, although both name the same model.
    EXPECT_EQ(value(fake, "プロセッサ", "論理プロセッサ数"), QStringLiteral("2"));
    EXPECT_TRUE(value(fake, "メモリ", "物理メモリ").startsWith(QStringLiteral("2.0")))
        << value(fake, "メモリ", "物理メモリ").toStdString();
    EXPECT_TRUE(value(fake, "メモリ", "空き物理メモリ").startsWith(QStringLiteral("1.0")));
    EXPECT_EQ(value(fake, "オペレーティングシステム", "Qt バージョン"), QString::fromLatin1(qVersion()));
    // This machine's own.
    const auto real = ReadComputerInfo();
    // The real values differ from machine to machine, so the checks only rule out the text for an
    // unknown value.
    EXPECT_NE(value(real, "プロセッサ", "名前"), QStringLiteral("（不明）"));
    EXPECT_NE(value(real, "メモリ", "物理メモリ"), QStringLiteral("（不明）"));
    EXPECT_NE(value(real, "ディスク", "容量"), QStringLiteral("（不明）"));
    EXPECT_FALSE(value(real, "オペレーティングシステム", "名前").isEmpty());
}

// It records what an opener was asked to do. The lambdas of RecordingOpener hold it by reference,
// so it must outlive every use of that opener.
struct TOpened {
    QList<QUrl> Urls;
    QList<QPair<QString, QStringList>> Started;
};

// The two flags set what the opener reports back. Each call is recorded before the result is
// returned, so failed attempts are counted too.
TDesktopOpener RecordingOpener(TOpened& opened, QMap<QString, QString> env, bool startWorks = true,
                               bool urlWorks = true) {
    TDesktopOpener o;
    o.OpenUrl = [&opened, urlWorks](const QUrl& url) {
        opened.Urls << url;
        return urlWorks;
    };
    o.StartDetached = [&opened, startWorks](const QString& program, const QStringList& args) {
        opened.Started << qMakePair(program, args);
        return startWorks;
    };
    // The map is copied into the lambda, so a caller may pass a temporary. A name that is not in
    // it gives an empty string, which stands for a variable that is not set.
    o.Environment = [env](const char* name) { return env.value(QString::fromLatin1(name)); };
    return o;
}

TEST_F(SetteiTest, TheSettingsFileOpensInTheUsersEditorWithAnArgumentList) {
    TFormAbout about;
    const QString file = QFileInfo(SettingFile()).absoluteFilePath();
    {
        // Each block installs a new opener before it calls the about box, because the previous one
        // refers to a TOpened that ended with its block.
        TOpened opened;
        about.Opener =
            RecordingOpener(opened, {{QStringLiteral("EDITOR"), QStringLiteral("gedit --new-window")}});
        about.OpenSettingFile();
        ASSERT_EQ(opened.Started.size(), 1);
        EXPECT_EQ(opened.Started[0].first, QStringLiteral("gedit"));
        // The command is split into a program and its arguments, and the file is added last as an
        // argument of its own, so a space in its path cannot break it apart.
        EXPECT_EQ(opened.Started[0].second, (QStringList{QStringLiteral("--new-window"), file}));
        EXPECT_TRUE(opened.Urls.isEmpty());
    }
    {
        // $VISUAL wins; a program that does not start leaves it to the desktop.
        TOpened opened;
        about.Opener = RecordingOpener(opened,
                                       {{QStringLiteral("VISUAL"), QStringLiteral("\"my editor\"")},
                                        {QStringLiteral("EDITOR"), QStringLiteral("vi")}},
                                       false);
        about.OpenSettingFile();
        // Both variables are tried in turn, and only after both programs fail does the desktop get
        // the file: two starts, then one URL. The quotes keep "my editor" together as a single
        // program name.
        ASSERT_EQ(opened.Started.size(), 2);
        EXPECT_EQ(opened.Started[0].first, QStringLiteral("my editor"));
        EXPECT_EQ(opened.Started[1].first, QStringLiteral("vi"));
        ASSERT_EQ(opened.Urls.size(), 1);
        EXPECT_EQ(opened.Urls[0], QUrl::fromLocalFile(file));
    }
    {
        // With neither variable set, nothing is started and the file goes to the desktop at once.
        TOpened opened;
        about.Opener = RecordingOpener(opened, {});
        about.OpenSettingFile();
        EXPECT_TRUE(opened.Started.isEmpty());
        ASSERT_EQ(opened.Urls.size(), 1);
        EXPECT_EQ(opened.Urls[0], QUrl::fromLocalFile(file));
    }
    // The failed starts above must stay silent as well, because the desktop could still open the
    // file.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    {
        TOpened opened;
        // The last argument makes OpenUrl report failure; with nothing else left to try, the user
        // must get a message.
        about.Opener = RecordingOpener(opened, {}, true, false);
        ScriptedDialogs().ExpectMessage(mrOk);
        about.OpenWebSite();
        ASSERT_EQ(opened.Urls.size(), 1);
        EXPECT_EQ(opened.Urls[0], QUrl(QString::fromLatin1(MakerWebSite)));
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u) << "what cannot be opened says so";
    }
    {
        TOpened opened;
        about.Opener = RecordingOpener(opened, {});
        about.OpenProgramFolder();
        ASSERT_EQ(opened.Urls.size(), 1);
        EXPECT_EQ(opened.Urls[0], QUrl::fromLocalFile(QDir(FProgram.path()).absolutePath()));
    }
}

TEST_F(SetteiTest, TheAboutBoxIsOneWindowWithLiveInformation) {
    TOpened opened;
    // The default opener is replaced before the window is created, so nothing the about box does
    // here can start a real program.
    TFormAbout::DefaultOpener() = RecordingOpener(opened, {});
    TFormAbout* first = TFormAbout::ShowAbout();
    ASSERT_TRUE(first);
    // Minimising the window gives the second ShowAbout something to do: it must return the same
    // window and also restore it.
    first->showMinimized();
    RunEvents();
    EXPECT_EQ(TFormAbout::ShowAbout(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_TRUE(first->Timer1->isActive());
    EXPECT_EQ(first->Timer1->interval(), 500);
    EXPECT_TRUE(first->LbVersion->text().startsWith(QStringLiteral("バージョン情報 Ver ")));
    EXPECT_GT(first->JvInspector1->ItemCount(), 10);
    EXPECT_GE(first->JvInspector1->FindItem(QStringLiteral("物理メモリ")), 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("クリップボードの文字"));
    // Called directly, so the test need not wait for the 500 ms timer to pick up the new clipboard
    // text.
    first->RefreshInfo();
    EXPECT_TRUE(first->ClipboardViewer->toPlainText().contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(first->ClipboardViewer->toPlainText().contains(QStringLiteral("クリップボードの文字")));
    EXPECT_FALSE(first->LbClock->text().isEmpty());
    EXPECT_TRUE(QFile::exists(SaveScreenshot(first, QStringLiteral("about_box"))));
    first->PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(QFile::exists(SaveScreenshot(first, QStringLiteral("about_box_clipboard"))));
    first->close();
    // Deferred deletes are delivered here, so a window that frees itself that way on closing is
    // gone before the check.
    RunEvents();
    EXPECT_EQ(TFormAbout::Existing(), nullptr) << "closing frees the window";
    // The recording opener refers to the local variable of this test, so it must not stay in the
    // shared default after the test returns.
    TFormAbout::DefaultOpener() = TDesktopOpener::System();
}

// ---- the style-sheet editor on its own

TEST_F(SetteiTest, TheStyleSheetEditorEditsACopyAndShowsItInItsSample) {
    // The sheet starts with a Header style only, so the test can both remove a role that was given
    // and add roles that were not.
    TStyleSheet sheet;
    sheet.Name = QStringLiteral("UserStyleSheet");
    sheet.Styles.insert(QStringLiteral("Header"),
                        TStyle{QStringLiteral("h"), QColor(Qt::yellow), QColor(), std::nullopt});
    TGridStyleSheetEditor editor(sheet, TGridPalette(), QApplication::font());
    editor.SetRoleColor(QStringLiteral("Content"), QColor(0x10, 0x20, 0x30));
    editor.SetRoleTextColor(QStringLiteral("Modified"), QColor(0xFF, 0x00, 0x80));
    // Content is changed in two steps, colour first and font second. The colour is checked
    // afterwards, so setting a font must not reset it.
    editor.SetRoleFont(QStringLiteral("Content"), QFont(QStringLiteral("Noto Sans CJK JP"), 16));
    editor.ClearRole(QStringLiteral("Header"));
    ASSERT_TRUE(editor.GrvSample->Styles().Content);
    EXPECT_EQ(editor.GrvSample->Styles().Content->Color, QColor(0x10, 0x20, 0x30));
    ASSERT_TRUE(editor.GrvSample->Styles().Modified);
    EXPECT_EQ(editor.GrvSample->Styles().Modified->TextColor, QColor(0xFF, 0x00, 0x80));
    EXPECT_FALSE(editor.GrvSample->Styles().Header);
    EXPECT_TRUE(sheet.Styles.contains(QStringLiteral("Header"))) << "the given sheet is untouched";
    EXPECT_FALSE(sheet.Styles.contains(QStringLiteral("Content")));
    editor.SelectRole(QStringLiteral("Modified"));
    EXPECT_FALSE(editor.BtnColor->isEnabled()) << "changed rows differ by their text only";
    EXPECT_TRUE(editor.BtnTextColor->isEnabled());
    EXPECT_TRUE(QFile::exists(SaveScreenshot(&editor, QStringLiteral("grid_style_sheet_editor"))));
}

} // namespace
