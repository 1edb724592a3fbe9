// The record view with Japanese field names and data, in a light and a dark skin, rendered to
// <build>/screenshots/valuelist_<skin>.png for people to judge: captions and values readable,
// NULL markers, the memo's text, bytes in hex, the scroll bar when the lines do not fit.
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "DBGridFrameSupport.h"
#include "tests/support/SkinScreenshot.h"

#include "Platform/Grid/GridDataController.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Puts a record view through the calls a result page would make and takes a picture on the way.
// The test sets a skin, gives the frame a page whose module holds one filled customer row, opens
// it, picks the focused line and saves the widget as an image. The page is only a carrier for the
// module pointer and ignores text sent to the SQL editor. Afterwards the frame is closed and
// detached before the page and module go away. The test itself checks only that the image file
// exists; its look is left to the reader.
class TShotPage : public IValueListPage {
public:
    // Not owned; the test points it at a module on its own stack.
    TCustomDsMod* Mod = nullptr;
    TCustomDsMod* DsMod() override { return Mod; }
    void AddTextToSQL(const QString&) override {}
};

// Rebuilds the data set with one row. The columns are chosen to give the picture variety: short
// and long text, dates, numbers, a memo with a line break and raw bytes. 退会日 is never assigned, so
// its line shows the NULL marker.
void FillCustomer(TMyClientDataSet& cds) {
    cds.Close();
    cds.FieldDefs().Clear();
    cds.FieldDefs().Add(QStringLiteral("顧客番号"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("氏名"), TFieldType::ftWideString, 20);
    cds.FieldDefs().Add(QStringLiteral("フリガナ"), TFieldType::ftWideString, 40);
    cds.FieldDefs().Add(QStringLiteral("郵便番号"), TFieldType::ftWideString, 8);
    cds.FieldDefs().Add(QStringLiteral("住所"), TFieldType::ftWideString, 80);
    cds.FieldDefs().Add(QStringLiteral("電話番号"), TFieldType::ftWideString, 20);
    cds.FieldDefs().Add(QStringLiteral("登録日"), TFieldType::ftDate);
    cds.FieldDefs().Add(QStringLiteral("与信限度額"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("備考"), TFieldType::ftWideMemo);
    cds.FieldDefs().Add(QStringLiteral("担当者"), TFieldType::ftWideString, 20);
    cds.FieldDefs().Add(QStringLiteral("識別子"), TFieldType::ftVarBytes, 16);
    cds.FieldDefs().Add(QStringLiteral("退会日"), TFieldType::ftDate);
    cds.CreateDataSet();
    // A freshly fetched row: no pending change, so no modified colour.
    cds.SetLogChanges(false);
    cds.Append();
    cds.FieldByName(QStringLiteral("顧客番号"))->SetAsInteger(10021);
    cds.FieldByName(QStringLiteral("氏名"))->SetAsString(QStringLiteral("山田 太郎"));
    cds.FieldByName(QStringLiteral("フリガナ"))->SetAsString(QStringLiteral("ヤマダ タロウ"));
    cds.FieldByName(QStringLiteral("郵便番号"))->SetAsString(QStringLiteral("100-0005"));
    cds.FieldByName(QStringLiteral("住所"))
        ->SetAsString(QStringLiteral("東京都千代田区丸の内一丁目九番二号 グラントウキョウサウスタワー"));
    cds.FieldByName(QStringLiteral("電話番号"))->SetAsString(QStringLiteral("03-1234-5678"));
    cds.FieldByName(QStringLiteral("登録日"))->SetAsString(QStringLiteral("2024/04/01"));
    cds.FieldByName(QStringLiteral("与信限度額"))->SetAsInteger(5000000);
    cds.FieldByName(QStringLiteral("備考"))
        ->SetAsString(QStringLiteral("年末に連絡すること。\n請求書は郵送。"));
    // The length is explicit because the fourth byte is zero and would otherwise end the array.
    cds.FieldByName(QStringLiteral("識別子"))->SetAsBytes(QByteArray("\x1f\x8b\x08\x00\xa5\x5a", 6));
    cds.Post();
    // Logging resumes only after the post, so the row itself is not recorded as a change while
    // later edits would be.
    cds.SetLogChanges(true);
    cds.First();
}

// Tag becomes part of the image's file name, so two cases with the same tag would write to the
// same file.
struct ShotCase {
    const char* Skin;
    const char* Tag;
    int Height;
    bool Edit = false; // the card focused with the name line's editor open
};

class ValueListScreenshot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(ValueListScreenshot, JapaneseFieldsAndData) {
    const ShotCase& c = GetParam();
    // Declared first and therefore destroyed last, so the skin stays in force for the whole life
    // of the frame.
    const TSkinScope skin(c.Skin);
    TTestDsMod mod;
    TShotPage page;
    page.Mod = &mod;
    {
        // The inner block destroys the frame before the page and the module it was given.
        TFrameValueList frame;
        frame.SetFont();
        frame.ApplySkin();
        frame.SetParentFormDataSet(&page);
        frame.resize(340, c.Height);
        // The columns and the row must exist before AfterOpen, which builds the lines from the
        // open result.
        FillCustomer(mod.Cds);
        frame.AfterOpen(false);
        frame.show();
        QApplication::processEvents();
        // Moves the focus away from the first line so that the picture shows a focused line
        // further down.
        frame.SetFocusedField(mod.Cds.FieldByName(QStringLiteral("与信限度額")));
        frame.SetScrollBar(false);
        // The editor needs real keyboard focus, so the window is made active and the card focused
        // before ShowEditor. The events are then processed so that the editor is painted in the
        // picture.
        if (c.Edit) {
            frame.activateWindow();
            QApplication::setActiveWindow(&frame);
            frame.SetFocusedField(mod.Cds.FieldByName(QStringLiteral("氏名")));
            frame.cxDBCValue->setFocus();
            frame.UpdateCommands();
            frame.cxDBCValue->ShowEditor();
            QApplication::processEvents();
        }
        const QString path =
            SaveScreenshot(&frame, QStringLiteral("valuelist_%1").arg(QString::fromLatin1(c.Tag)));
        EXPECT_TRUE(QFileInfo::exists(path));
        // The same order as when a page closes its result; the page pointer is taken away last,
        // once the frame no longer needs it.
        frame.BeforeClose();
        frame.AfterClose();
        frame.SetParentFormDataSet(nullptr);
    }
}

// The data is the same in every case. A height of 220 leaves less room than 420, which brings out
// the scroll bar, and the last case sets Edit to show an open editor.
INSTANTIATE_TEST_SUITE_P(Skins, ValueListScreenshot,
                         ::testing::Values(ShotCase{LightScreenshotSkin.Skin, "light", 420},
                                           ShotCase{DarkScreenshotSkin.Skin, "dark", 420},
                                           ShotCase{LightScreenshotSkin.Skin, "light_short", 220},
                                           ShotCase{LightScreenshotSkin.Skin, "light_editing", 300, true}),
                         TScreenshotTagName());

} // namespace
