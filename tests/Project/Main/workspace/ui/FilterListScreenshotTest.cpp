// The filter list with Japanese column names and logical names, a few conditions and a sort
// position, in a light and a dark skin, and the filter window with the text it built, rendered to
// <build>/screenshots/filterlist_<skin>.png and filterwindow_<skin>.png for people to judge.
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "DBGridFrameSupport.h"
#include "FilterListSupport.h"
#include "Project/Main/workspace/ui/FilterUnit.h"
#include "tests/support/CommandDump.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SkinScreenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds a filter list over a result without rows, fills it in as a user would, and saves one
// picture of the list and one of the filter window for each skin. The pictures are not compared
// with anything: beyond the setup steps, the checks cover that the files exist and that the tool
// bar and the narrowing button carry the frame's own commands. The result must be open before the
// list is built from it, and the rows must be filled in before the pictures are taken. The skin's
// tag goes into each output name, so the runs do not overwrite each other.
class FilterListScreenshot : public ::testing::TestWithParam<TScreenshotSkin> {};

TEST_P(FilterListScreenshot, JapaneseColumnsWithConditions) {
    // Declared first so that the frame below is both built and destroyed while the skin scope is
    // alive.
    const TSkinScope skin(GetParam().Skin);
    TTestDsMod mod;
    TFilterTestPage page;
    page.Mod = &mod;
    TMyClientDataSet& cds = mod.Cds;
    struct {
        const char16_t* Name;
        TFieldType Type;
        int Size;
        const char16_t* Logical;
    } fields[] = {
        {u"社員番号", TFieldType::ftInteger, 0, u"社員コード"},
        {u"氏名", TFieldType::ftWideString, 20, u"社員氏名"},
        {u"部署コード", TFieldType::ftFixedChar, 4, u"所属部署"},
        {u"給与", TFieldType::ftInteger, 0, u"月額給与"},
        {u"入社日", TFieldType::ftDate, 0, u"入社年月日"},
        {u"備考", TFieldType::ftWideMemo, 0, u"備考欄"},
    };
    for (const auto& f : fields)
        cds.FieldDefs().Add(QString::fromUtf16(f.Name), f.Type, f.Size);
    cds.CreateDataSet();
    {
        TFrameFilterList frame;
        frame.SetParentFormDataSet(&page);
        frame.SetFont();
        frame.ApplySkin();
        frame.SetUseJapaneseDef(true);
        frame.resize(780, 290);
        frame.SetFieldList_AfterOpen(&cds);
        // Logical names as the table definitions would give them.
        for (const auto& f : fields) {
            // The rows exist only after SetFieldList_AfterOpen has built them, and Locate makes
            // the matching one current so that Edit and Post change that row.
            frame.FieldClt.Locate(QStringLiteral("COLUMN_NAME"), QString::fromUtf16(f.Name));
            frame.FieldClt.Edit();
            TField* jp = frame.FieldClt.FieldByName(QStringLiteral("JAPANESE_COLUMN_NAME"));
            jp->SetReadOnly(false);
            jp->SetAsString(QString::fromUtf16(f.Logical));
            frame.FieldClt.Post();
        }
        frame.FieldClt.First();
        TFilterListUser u(frame);
        // Typing through the grid model runs the list's own rules, so each value also checks its
        // row and no check box click is needed.
        ASSERT_TRUE(u.Type(QStringLiteral("氏名"), QStringLiteral("WhereOperation"), QStringLiteral("LIKE")));
        ASSERT_TRUE(u.Type(QStringLiteral("氏名"), QStringLiteral("WhereValue"), QStringLiteral("山%")));
        ASSERT_TRUE(u.Type(QStringLiteral("給与"), QStringLiteral("WhereOperation"), QStringLiteral(">=")));
        ASSERT_TRUE(u.Type(QStringLiteral("給与"), QStringLiteral("WhereValue"), QStringLiteral("300000")));
        ASSERT_TRUE(u.Type(QStringLiteral("入社日"), QStringLiteral("OrderValue"), 1));
        // Visible starts out checked, so a single click hides 備考.
        u.Click(QStringLiteral("備考"), QStringLiteral("Visible"));
        frame.SetFilterActive(true);
        frame.show();
        QApplication::processEvents();
        frame.GrvFilter->SetFocusedRow(1);
        const QString path =
            SaveScreenshot(&frame, QStringLiteral("filterlist_%1").arg(QString::fromLatin1(GetParam().Tag)));
        EXPECT_TRUE(QFileInfo::exists(path));

        // The tool bar and the narrowing button show commands of the frame's own list, by id;
        // the whole picture goes beside the screenshot.
        frame.ActionList1->UpdateActions();
        for (QAction* a : frame.ToolBar1->actions()) {
            TAction* command = frame.ActionList1->Find(a->objectName());
            // An action whose name the list does not know fails here instead of being
            // dereferenced, and comparing the pointers rules out a second action under the same
            // name.
            EXPECT_TRUE(command && command->Action() == a) << a->text().toStdString();
        }
        EXPECT_EQ(frame.SpBtnSibori->defaultAction(),
                  frame.ActionList1->Find(QStringLiteral("ActSibori"))->Action());
        QFile dump(
            QDir(ScreenshotFolder())
                .filePath(
                    QStringLiteral("filter_list_commands_%1.txt").arg(QString::fromLatin1(GetParam().Tag))));
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dump.write((DumpCommands(*frame.ActionList1) + QStringLiteral("tool bar\n") +
                    DumpPlacements(frame.ToolBar1) + QStringLiteral("narrowing ") +
                    frame.SpBtnSibori->defaultAction()->objectName() + QLatin1Char('\n'))
                       .toUtf8());

        // The filter window is asked for after the custom command has run, and the null check has
        // to stop the test before the window is passed on for its picture.
        ASSERT_TRUE(frame.ActCustom->Execute());
        ASSERT_NE(frame.FormFilter(), nullptr);
        const QString wpath = SaveScreenshot(
            frame.FormFilter(), QStringLiteral("filterwindow_%1").arg(QString::fromLatin1(GetParam().Tag)));
        EXPECT_TRUE(QFileInfo::exists(wpath));
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, FilterListScreenshot,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
