// The options dialog and the grid style-sheet editor reached as a user reaches them (the main
// window's "設定", the result grid's "スタイル設定"), with two main windows open on pages: OK reaches
// every open window at once, Cancel reaches none.
#include "Platform/Core/FormatSettings.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridStyleSheetEditor.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/foundation/ui/OrvantaSkin.h"
#include "Project/Main/shell/SetteiUnit.h"
#include "UserPathFixture.h"
#include "tests/support/Screenshot.h"

#include <Qsci/qscilexer.h>

#include <QCheckBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace user_paths {
namespace {

// The one colour the scripted picker returns, for a fill as well as for a text colour, so the
// checks compare against a single value.
const QColor PickedColor(0xC0, 0x30, 0x30);

// The fixture lets a test change process-wide settings through real dialogs. It copies those
// globals in SetUp and writes them back in TearDown, so a changed font size or date pattern does
// not leak into the next test.
class UserPathOptions : public UserPath {
protected:
    void SetUp() override {
        // The copies are taken before the skin is set and the settings are loaded; taken later,
        // they would hold this test's values instead of the earlier ones.
        FApp = ApplicationSettei;
        FGrid = SimpleGridSettei;
        FFormats = FormatSettings();
        FThousand = ShowThousandSeparator;
        FColors = SkinColors;
        // The style module must exist, be published through ComMod and have its skin before the
        // base set-up runs. FStyle owns it; ComMod only points to it.
        FStyle = std::make_unique<TComMod>();
        ComMod = FStyle.get();
        FStyle->DataModuleCreate();
        FStyle->SetSKin(QString::fromLatin1(DefaultSkinName));
        UserPath::SetUp();
        // A skipped case has no use for the settings, so they are loaded only when the base set-up
        // went through.
        if (!FSkipped)
            SettingInfo->LoadSettei();
    }
    // Undoes SetUp in reverse: the base tears down while ComMod is still valid, then the style
    // module goes, and the saved globals return last, when nothing here can change them again.
    void TearDown() override {
        UserPath::TearDown();
        if (FStyle) {
            FStyle->DataModuleDestroy();
            // Cleared before the reset, so the global does not point at a destroyed module.
            ComMod = nullptr;
            FStyle.reset();
        }
        ApplicationSettei = FApp;
        SimpleGridSettei = FGrid;
        ShowThousandSeparator = FThousand;
        SkinColors = FColors;
        SetFormatSettings(FFormats);
    }
    void CreateUserTables() override {
        UserPath::CreateUserTables();
        Sql(QStringLiteral(
            "CREATE TABLE 売上 (番号 INTEGER NOT NULL PRIMARY KEY, 金額 INTEGER, 日時 TIMESTAMP)"));
        // The amounts lie on both sides of a thousand: 1234567 takes two separators, 500 takes
        // none. The first row is the one CellText reads.
        Sql(QStringLiteral("INSERT INTO 売上 VALUES (1, 1234567, '2026-04-01 09:30:00')"));
        Sql(QStringLiteral("INSERT INTO 売上 VALUES (2, 500, '2026-05-02 18:00:00')"));
    }
    // Two windows, each with the sales table open in a page.
    void OpenTwo() {
        // A failed ASSERT leaves only this helper, not the test that called it. The pushes come
        // last, so the callers' check for two pages catches a window that did not open.
        for (int i = 0; i < 2; ++i) {
            TFormMain* w = ConnectWindow();
            ASSERT_TRUE(w);
            TFormDataSet* page = OpenTable(*w, QStringLiteral("売上"));
            ASSERT_TRUE(page);
            ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
            FWindows.push_back(w);
            FPages.push_back(page);
        }
    }
    static const TGridColumn* ColumnOf(TFormDataSet& page, const QString& field) {
        // The result points into the grid's own column set, or is null when no column has the
        // field; callers assert it before use.
        const TGridColumnSet& set = page.FrDBGrid->cxGTVSpeed->Columns();
        for (int i = 0; i < set.ColumnCount(); ++i)
            if (set.Column(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
                return &set.Column(i);
        return nullptr;
    }
    // What the standard view shows in a cell of the first row.
    static QString CellText(TFormDataSet& page, const QString& field) {
        TDataSetModel* m = page.FrDBGrid->ActiveModel();
        const TGridColumn* col = ColumnOf(page, field);
        const int c = Column(page, field);
        if (!m || !col || c < 0)
            return QStringLiteral("<none>");
        // Builds the text from the column's properties and the model's data for row 0, so it shows
        // the effect of a changed format and not just the stored setting.
        return GridCellDisplayText(*col, [&](int role) { return m->data(m->index(0, c), role); });
    }
    // Runs a command whose modal dialog the answer drives once it is up.
    template <class TDialog>
    static void WithModal(const std::function<void(TDialog&)>& answer, const std::function<void()>& command) {
        // Stays false when no dialog of the expected type is active: the ASSERT in the timer's
        // lambda leaves only that lambda, and the check at the end then fails the test.
        bool answered = false;
        // Queued before the command because a modal dialog blocks it: the timer fires inside the
        // dialog's own event loop. The answer therefore has to close the dialog, or the command
        // does not return.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d) << "the dialog is up";
            answer(*d);
            answered = true;
        });
        command();
        Settle();
        EXPECT_TRUE(answered);
    }
    void Shots(const QString& name) {
        // The two-argument arg fills %1 and %2 in one step, then the window number, counted from
        // 1, fills %3.
        for (size_t i = 0; i < FWindows.size(); ++i)
            SaveScreenshot(FWindows[i],
                           QStringLiteral("options_%1_%2_window%3").arg(GetParam().Name, name).arg(i + 1));
    }

    TApplicationSettei FApp;
    TSimpleGridSettei FGrid;
    TFormatSettings FFormats;
    bool FThousand = true;
    TSkinColorSet FColors;
    std::unique_ptr<TComMod> FStyle;
    // Entries at the same index belong together: FPages[i] is the page opened in FWindows[i]. The
    // fixture does not delete them.
    std::vector<TFormMain*> FWindows;
    std::vector<TFormDataSet*> FPages;
};

TEST_P(UserPathOptions, OkReachesEveryOpenWindowAtOnce) {
    OpenTwo();
    ASSERT_EQ(FPages.size(), 2u);
    // The starting state is checked first; without it, the later checks for a missing separator
    // could pass although OK changed nothing.
    for (TFormDataSet* page : FPages) {
        ASSERT_TRUE(ColumnOf(*page, QStringLiteral("金額")));
        EXPECT_TRUE(ColumnOf(*page, QStringLiteral("金額"))->Properties.ThousandSeparator);
        EXPECT_EQ(CellText(*page, QStringLiteral("金額")), QStringLiteral("1,234,567"));
    }
    Shots(QStringLiteral("before"));

    // The command comes from the second window, so the checks on the first one show that the
    // change travels beyond the window that opened the dialog.
    TAction* settei = FWindows[1]->ActionList1->Find(QStringLiteral("ActSettei"));
    ASSERT_TRUE(settei);
    settei->Update();
    ASSERT_TRUE(settei->Enabled());
    WithModal<TFormSettei>(
        [](TFormSettei& d) {
            d.FntCmbcGrid->setEditText(QStringLiteral("Noto Serif CJK JP"));
            // The sizes differ on purpose, 16 for the grid, 12 for the system and 15 for the SQL
            // font, so a size applied to the wrong place is noticed.
            d.EdGridFontSize->setValue(16);
            d.EdSystemFontSize->setValue(12);
            d.EditDate->setText(QStringLiteral("dd.MM.yyyy"));
            d.EditDateSeparate->setText(QStringLiteral("."));
            d.EditTime->setText(QStringLiteral("hh'時'nn'分'"));
            d.ChkBoxShowThousandSeparato->setChecked(false);
            // Stands in for the font dialog and must be set before the button is clicked; a second
            // modal dialog would wait for an answer nobody gives.
            d.PickFont = [](const QFont&, bool, QWidget*) -> std::optional<QFont> {
                return QFont(QStringLiteral("Noto Sans Mono CJK JP"), 15);
            };
            d.BtnSqlFont->click();
            d.ClrBtnOK->click();
        },
        [settei] { settei->Execute(); });

    for (size_t i = 0; i < FPages.size(); ++i) {
        SCOPED_TRACE(i);
        TFormDataSet& page = *FPages[i];
        const QFont grid = page.FrDBGrid->cxGTVSpeed->font();
        EXPECT_EQ(grid.families().value(0), QStringLiteral("Noto Serif CJK JP"));
        EXPECT_EQ(grid.pointSize(), 16);
        EXPECT_EQ(FWindows[i]->font().pointSize(), 12);
        const TGridColumn* amount = ColumnOf(page, QStringLiteral("金額"));
        ASSERT_TRUE(amount);
        EXPECT_FALSE(amount->Properties.ThousandSeparator);
        EXPECT_EQ(CellText(page, QStringLiteral("金額")), QStringLiteral("1234567"));
        const TGridColumn* when = ColumnOf(page, QStringLiteral("日時"));
        ASSERT_TRUE(when);
        // The column joins the date and time patterns with a space. For the first row, 2026-04-01
        // 09:30:00 becomes 01.04.2026 09時30分; the seconds drop out because the pattern has none.
        EXPECT_EQ(when->Properties.DisplayFormat, QStringLiteral("dd.MM.yyyy hh'時'nn'分'"));
        EXPECT_EQ(CellText(page, QStringLiteral("日時")), QStringLiteral("01.04.2026 09時30分"));
        // Measured in the new 16-point font, since both the larger letters and the longer pattern
        // need room.
        EXPECT_GE(when->Width, QFontMetrics(grid).horizontalAdvance(QStringLiteral("01.04.2026 09時30分")))
            << "the longer pattern is not cut off";
        ASSERT_TRUE(page.FrSql->Editor1->lexer());
        EXPECT_EQ(page.FrSql->Editor1->lexer()->font(0).pointSize(), 15)
            << "the SQL editors take the SQL font";
        // The record view beside the grid, with its primary-key caption in the new grid font.
        const TGridColumnSet& record = page.FrValueList->cxDBCValue->Columns();
        const int amountLine = record.IndexOfField(QStringLiteral("金額"));
        ASSERT_GE(amountLine, 0);
        EXPECT_FALSE(record.Column(amountLine).Properties.ThousandSeparator);
        const int keyLine = record.IndexOfField(QStringLiteral("番号"));
        ASSERT_GE(keyLine, 0);
        // Style and font are both optional, so they are tested before the size is read through
        // them.
        ASSERT_TRUE(record.Column(keyLine).HeaderStyle && record.Column(keyLine).HeaderStyle->Font);
        EXPECT_EQ(record.Column(keyLine).HeaderStyle->Font->pointSize(), 16);
    }
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join(u'\n').toStdString();
    Shots(QStringLiteral("after"));
}

TEST_P(UserPathOptions, TheGridsStyleEditorReachesEveryLiveGridAndCancelRestores) {
    OpenTwo();
    ASSERT_EQ(FPages.size(), 2u);
    // The main window's "スタイル編集" follows the aggregate view of its current page.
    TAction* styleEdit = FWindows[1]->ActionList1->Find(QStringLiteral("ActStyleEdit"));
    ASSERT_TRUE(styleEdit);
    styleEdit->Update();
    EXPECT_FALSE(styleEdit->Enabled());
    // Both pages switch to the aggregate view, whose styles are compared below; the command was
    // disabled before this.
    for (TFormDataSet* page : FPages)
        page->FrDBGrid->SetGrvMode(TGrvMode::gmSyukei);
    Settle();
    styleEdit->Update();
    EXPECT_TRUE(styleEdit->Enabled());
    TFrameDBGrid& grid = *FPages[0]->FrDBGrid;
    grid.ActQGStyleEditor->Update();
    ASSERT_TRUE(grid.ActQGStyleEditor->Enabled());
    WithModal<TGridStyleSheetEditor>(
        [](TGridStyleSheetEditor& e) {
            // Answers the colour choice without a dialog, so it has to be in place before either
            // colour button is clicked.
            e.PickColor = [](const QColor&, QWidget*) { return PickedColor; };
            e.SelectRole(QStringLiteral("Content"));
            // The buttons act on the role selected just before: Content gets the fill colour,
            // Modified the text colour, which covers both kinds of change.
            e.BtnColor->click();
            e.SelectRole(QStringLiteral("Modified"));
            e.BtnTextColor->click();
            e.BtnOK->click();
        },
        [&grid] { grid.ActQGStyleEditor->Execute(); });
    for (TFormDataSet* page : FPages) {
        const TGridViewStyles& styles = page->FrDBGrid->cxGTVSyukei->Styles();
        ASSERT_TRUE(styles.Content);
        EXPECT_EQ(styles.Content->Color, PickedColor);
        ASSERT_TRUE(styles.Modified);
        EXPECT_EQ(styles.Modified->TextColor, PickedColor);
    }
    EXPECT_TRUE(QFile::exists(TComMod::StyleFilePath())) << "OK keeps the sheet";
    // The bytes of the saved sheet, read before the second dialog, are the reference for Cancel.
    const QByteArray kept = [] {
        QFile f(TComMod::StyleFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Shots(QStringLiteral("styled"));

    // This time the editor opens from the main window's command instead of the grid's, and ends
    // with Cancel.
    WithModal<TGridStyleSheetEditor>(
        [](TGridStyleSheetEditor& e) {
            // Blue differs from the colour kept by OK, so a preview that reached a live grid would
            // fail the check below.
            e.SetRoleColor(QStringLiteral("Content"), QColor(Qt::blue));
            ASSERT_TRUE(e.GrvSample->Styles().Content);
            EXPECT_EQ(e.GrvSample->Styles().Content->Color, QColor(Qt::blue)) << "the sample shows it";
            e.BtnCancel->click();
        },
        [styleEdit] { styleEdit->Execute(); });
    for (TFormDataSet* page : FPages) {
        const TGridViewStyles& styles = page->FrDBGrid->cxGTVSyukei->Styles();
        ASSERT_TRUE(styles.Content);
        EXPECT_EQ(styles.Content->Color, PickedColor);
    }
    QFile f(TComMod::StyleFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: Cancel must leave the file alone as well as the grids.
    EXPECT_EQ(f.readAll(), kept);
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(All, UserPathOptions, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
} // namespace user_paths
