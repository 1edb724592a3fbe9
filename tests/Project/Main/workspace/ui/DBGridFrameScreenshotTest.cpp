// Each view of the result grid with Japanese data, in a light and a dark skin, rendered to
// <build>/screenshots/dbgrid_<view>_<skin>.png for people to judge: text rendered, NULL markers,
// the changed row in the modified colour, nothing clipped or overlapping.
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "DBGridFrameSupport.h"
#include "tests/support/SkinScreenshot.h"

#include <QApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Rebuilds the dataset from scratch with six staff rows and leaves exactly one of them edited. The
// order matters: fields are defined while the dataset is closed, rows are loaded in bulk, and only
// then does change logging start.
void FillStaff(TMyClientDataSet& cds) {
    cds.Close();
    cds.FieldDefs().Clear();
    cds.FieldDefs().Add(QStringLiteral("社員番号"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("氏名"), TFieldType::ftWideString, 20);
    cds.FieldDefs().Add(QStringLiteral("部署"), TFieldType::ftWideString, 10);
    cds.FieldDefs().Add(QStringLiteral("給与"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("備考"), TFieldType::ftWideMemo);
    cds.CreateDataSet();
    const struct {
        int Id;
        const char16_t* Name;
        const char16_t* Dept;
        int Pay;
        const char16_t* Note;
    } rows[] = {
        {1001, u"山田 太郎", u"営業部", 350000, u"東京本社勤務"},
        {1002, u"佐藤 花子", u"開発部", 420000, nullptr},
        {1003, u"鈴木 一郎", u"営業部", 310000, u"大阪支店"},
        {1004, u"高橋 美咲", u"総務部", 280000, u"育休明け"},
        {1005, nullptr, u"開発部", 505000, u"氏名未登録"},
        {1006, u"渡辺 健", u"開発部", 390000, nullptr},
    };
    TRowAppender a = cds.BeginAppend(std::size(rows));
    for (const auto& r : rows) {
        a.SetInt32(0, r.Id);
        // A null pointer means the field is not set at all, which leaves it NULL for the marker to
        // show. That happens to the name of 1005 and to the notes of 1002 and 1006.
        if (r.Name)
            a.SetText(1, QStringView(r.Name));
        a.SetText(2, QStringView(r.Dept));
        a.SetInt32(3, r.Pay);
        if (r.Note)
            a.SetText(4, QStringView(r.Note));
        a.Post();
    }
    a.Finish();
    // Logging starts after the bulk load so that the six loaded rows do not count as changes
    // themselves; otherwise the edited row would not stand out.
    cds.SetLogChanges(true);
    // One pending change, so the modified colour shows.
    cds.First();
    // One step from the first row reaches 1002, whose pay goes from 420000 to 430000.
    cds.Next();
    cds.Edit();
    cds.FieldByName(QStringLiteral("給与"))->SetAsInteger(430000);
    cds.Post();
    cds.First();
}

// One picture to take. View ends up in both the file name and the test name, so it has to suit
// both.
struct ShotCase {
    TScreenshotSkin Skin;
    TGrvMode Mode;
    const char* View;
};

class DBGridScreenshot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(DBGridScreenshot, EveryViewWithJapaneseData) {
    const ShotCase& c = GetParam();
    const TSkinScope skin(c.Skin.Skin);
    // This setting is global, so its old value is kept and put back at the end for the tests that
    // follow.
    const bool thousands = ShowThousandSeparator;
    ShowThousandSeparator = true;
    TTestDsMod mod;
    TTestPage page;
    page.Mod = &mod;
    {
        // The frame lives in an inner block, so it is destroyed while the module and the page it
        // points to still exist.
        TFrameDBGrid frame;
        frame.SetFont();
        frame.ApplySkin();
        frame.SetParentFormDataSet(&page);
        frame.resize(760, 300);
        // The mode is chosen before the result is opened, so the wanted view is already the active
        // one when AfterOpen runs.
        frame.SetGrvMode(c.Mode);
        FillStaff(mod.Cds);
        frame.AfterOpen(TSelectMode::smSQL, false);
        if (c.Mode == TGrvMode::gmSyukei) {
            TGridBandedTableView& v = *frame.cxGTVSyukei;
            // Grouping by department gives three groups: two rows in 営業部, three in 開発部 and one in
            // 総務部. They are expanded so that the data rows appear in the picture as well as the
            // group rows.
            v.GroupByColumn(v.Columns().IndexOfField(QStringLiteral("部署")), 0);
            v.ExpandAll();
            TGridViewOptions o = v.Options();
            o.Footer = true;
            v.SetOptions(o);
            v.SetTopRow(0);
        } else if (c.Mode == TGrvMode::gmSpeed) {
            // Row 2 is 1003, the one below the edited 1002, so the selection and the modified
            // colour show on different rows.
            frame.cxGTVSpeed->SetFocusedRow(2);
            frame.cxGTVSpeed->Selection().SelectRow(2);
        }
        // The cast gives null for a view that is not a banded table, and such a view keeps the
        // widths it has.
        if (auto* b = qobject_cast<TGridBandedTableView*>(frame.ActiveCxGridView()))
            b->ApplyBestFitAll();
        const QString path = SaveScreenshot(
            &frame,
            QStringLiteral("dbgrid_%1_%2").arg(QString::fromLatin1(c.View), QString::fromLatin1(c.Skin.Tag)));
        EXPECT_TRUE(QFileInfo::exists(path));
        // The frame is told about the close and detached from the page before either goes away.
        frame.BeforeClose();
        frame.AfterClose();
        frame.SetParentFormDataSet(nullptr);
    }
    ShowThousandSeparator = thousands;
}

INSTANTIATE_TEST_SUITE_P(Views, DBGridScreenshot,
                         ::testing::Values(ShotCase{LightScreenshotSkin, TGrvMode::gmSpeed, "standard"},
                                           ShotCase{LightScreenshotSkin, TGrvMode::gmSyukei, "aggregate"},
                                           ShotCase{LightScreenshotSkin, TGrvMode::gmCard, "card"},
                                           ShotCase{DarkScreenshotSkin, TGrvMode::gmSpeed, "standard"},
                                           ShotCase{DarkScreenshotSkin, TGrvMode::gmSyukei, "aggregate"},
                                           ShotCase{DarkScreenshotSkin, TGrvMode::gmCard, "card"}),
                         [](const auto& info) {
                             // Googletest needs unique names here, and each pair of view and skin
                             // occurs once in the list.
                             return std::string(info.param.View) + "_" + info.param.Skin.Tag;
                         });

} // namespace
