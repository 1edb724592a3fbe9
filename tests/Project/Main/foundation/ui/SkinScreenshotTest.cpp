// A sample window in every skin, rendered to <build>/screenshots/skin_<name>.png for people to
// judge: Japanese text, nothing clipped, the skin's colours on frames, grids, lists and editors.
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "tests/support/Screenshot.h"

#include "tests/support/ProgramFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Two table-name items as the table combo boxes draw them, the second one focused.
class TTwoColumnList : public QWidget {
public:
    // Keeps a reference, so the module must outlive this widget. The minimum height has to hold
    // both rows that paintEvent stacks.
    explicit TTwoColumnList(TComMod& mod) : FMod(mod) { setMinimumSize(260, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // One row is the font height plus 4 pixels. With a font 18 pixels high, h is 22, and the
        // two rows at 0 and 22 just fill the minimum height of 44.
        const int h = fontMetrics().height() + 4;
        FMod.DrawTwoColumnItem(QStringLiteral("EMP"), QStringLiteral("社員マスタ"), 90, p,
                               QRect(0, 0, width(), h), QStyle::State_None, true);
        FMod.DrawTwoColumnItem(QStringLiteral("DEPT"), QStringLiteral("部署マスタ"), 90, p,
                               QRect(0, h, width(), h), QStyle::State_HasFocus, true);
    }

private:
    TComMod& FMod;
};

// Swatches of the palette the result grids draw with.
class TPaletteStrip : public QWidget {
public:
    // Has a minimum height but no minimum width, so the swatch width follows from what the layout
    // gives.
    TPaletteStrip() { setMinimumHeight(48); }

protected:
    // Reads the global SkinColors at paint time, not at construction. The skin must therefore be
    // set before the picture is taken, and must stay set until then.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const struct {
            QString Text;
            QColor Back, Fore;
        } cells[] = {
            {QStringLiteral("奇数行"), SkinColors.OddRowColor, SkinColors.CellTextColor},
            {QStringLiteral("偶数行"), SkinColors.EvenRowColor, SkinColors.CellTextColor},
            {QStringLiteral("(NULL)"), SkinColors.OddRowColor, SkinColors.NullTextColor},
            {QStringLiteral("変更済"), SkinColors.OddRowColor, SkinColors.ModifiedTextColor},
            {QStringLiteral("検索一致"), SkinColors.SearchMarkColor, SkinColors.EditorTextColor},
            {QStringLiteral("選択"), SkinColors.SelectionColor, SkinColors.ModifiedSelectedTextColor},
        };
        // Integer division keeps the swatches equally wide. At a width of 500, w is 83: the
        // swatches start at 0, 83, 166 and so on, each painted 79 wide to leave a gap of 4, and
        // the last 2 pixels stay empty.
        const int w = width() / int(std::size(cells));
        for (int i = 0; i < int(std::size(cells)); ++i) {
            const QRect r(i * w, 0, w - 4, height());
            p.fillRect(r, cells[i].Back);
            p.setPen(cells[i].Fore);
            p.drawText(r, Qt::AlignCenter, cells[i].Text);
        }
    }
};

// Builds the window from top to bottom and hands it to the caller. The layouts make the widgets
// children of the form, so freeing the form frees them too. The module is used by reference, and
// the skin should be chosen on it before the call because its colouring methods run in here.
std::unique_ptr<QWidget> sampleWindow(TComMod& mod) {
    auto form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("スキンの見本"));
    auto* layout = new QVBoxLayout(form.get());

    auto* top = new QFormLayout;
    auto* sql = new QLineEdit(QStringLiteral("SELECT 社員番号, 氏名 FROM 社員 WHERE 部署 = :部署"));
    top->addRow(QStringLiteral("SQL 文:"), sql);
    auto* ops = new QComboBox;
    mod.cxComboBoxWhereOperation.ApplyTo(ops);
    auto* row = new QHBoxLayout;
    row->addWidget(ops);
    row->addWidget(new QCheckBox(QStringLiteral("自動コミット")));
    auto* run = new QPushButton(QStringLiteral("実行(&E)"));
    row->addWidget(run);
    row->addWidget(new QPushButton(QStringLiteral("キャンセル")));
    row->addStretch();
    top->addRow(QStringLiteral("条件:"), row);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* grid = new QTableWidget(4, 3);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("社員番号"), QStringLiteral("氏名"), QStringLiteral("部署")});
    const char* names[] = {"山田 太郎", "佐藤 花子", "鈴木 一郎", "高橋 美咲"};
    for (int r = 0; r < 4; ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(1001 + r)));
        // The names are plain char literals in UTF-8, so they are decoded explicitly. Row 0 gives
        // 1001 with the first name and 開発部, row 1 gives 1002 with the second name and 営業部.
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromUtf8(names[r])));
        grid->setItem(r, 2,
                      new QTableWidgetItem(r % 2 ? QStringLiteral("営業部") : QStringLiteral("開発部")));
    }
    grid->resizeColumnsToContents();
    // One selected row brings the selection colours into the picture beside the ordinary rows.
    grid->selectRow(1);
    mod.ApplySkinDrawGrid(grid);
    middle->addWidget(grid, 3);

    // A view does not take ownership of its model, so the form is made the parent and frees it.
    auto* model = new QStandardItemModel(0, 2, form.get());
    model->setHorizontalHeaderLabels({QStringLiteral("プロパティ"), QStringLiteral("値")});
    auto* category = new QStandardItem(QStringLiteral("接続"));
    category->appendRow(
        {new QStandardItem(QStringLiteral("サーバー")), new QStandardItem(QStringLiteral("localhost"))});
    category->appendRow(
        {new QStandardItem(QStringLiteral("データベース")), new QStandardItem(QStringLiteral("サンプル"))});
    // The empty second item gives the category row a cell in the value column too.
    model->appendRow({category, new QStandardItem});
    auto* inspector = new QTreeView;
    inspector->setModel(model);
    inspector->expandAll();
    inspector->resizeColumnToContents(0);
    mod.SetJvInspectorColor(inspector);
    middle->addWidget(inspector, 2);
    layout->addLayout(middle);

    auto* editor = new TSyntaxMemo;
    editor->SetSyntAnalyzer(mod.SyntAnalSQL);
    // The text mixes block and line comments, keywords, a string with a doubled quote, a quoted
    // name, a number with an exponent, a bracketed name with a space and a parameter, so that the
    // different kinds of token can be judged in one picture.
    editor->SetText(
        QStringLiteral("/* 部署ごとの人数 */\nSELECT 部署, COUNT(*) AS 人数, 'A''B' \"列\", 1.5e-3\n"
                       "  FROM 社員 e\n WHERE e.[入社 日] >= :開始 -- 期間\n GROUP BY 部署;"));
    mod.ApplySkinSyntaxMemo(editor);
    editor->setMinimumHeight(110);
    layout->addWidget(editor);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new TTwoColumnList(mod), 1);
    bottom->addWidget(new TPaletteStrip, 2);
    layout->addLayout(bottom);
    form->resize(760, 500);
    return form;
}

// SkinColors and SettingInfoHooks are global and outlive a test. SetUp copies them and TearDown
// puts them back, so one skin does not leak into the next case.
class SkinScreenshotTest : public ::testing::TestWithParam<const char*>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FColors = SkinColors;
        FHooks = SettingInfoHooks;
    }
    void TearDown() override {
        SkinColors = FColors;
        SettingInfoHooks = FHooks;
    }
    TSkinColorSet FColors;
    TSettingInfoHooks FHooks;
};

TEST_P(SkinScreenshotTest, SampleWindow) {
    // Declared before the form, so the form, whose painters hold a reference to the module, is
    // destroyed first.
    TComMod mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam()));
    const auto form = sampleWindow(mod);
    const QString path =
        SaveScreenshot(form.get(), QStringLiteral("skin_") + QString::fromLatin1(GetParam()));
    EXPECT_TRUE(QFile::exists(path));
    // The saved file is read back, so the colour check covers the picture people will see. The
    // pixel is 2 from the left and one row above the bottom row, within the layout's margin where
    // no child widget paints.
    const QImage shot(path);
    // The frame around the layout shows the skin's window colour.
    EXPECT_EQ(QColor(shot.pixel(2, shot.height() - 2)),
              mod.dxSkinController1->CurrentSkin().Palette().color(QPalette::Window));
    mod.DataModuleDestroy();
}

// The skin name also becomes the end of the test name, where letters, digits and underscores are
// allowed. A skin with a space or a dash in its name would need converting here.
INSTANTIATE_TEST_SUITE_P(Skins, SkinScreenshotTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle",
                                           "MySkin_Darkroom", "Native"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
