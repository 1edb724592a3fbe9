// Card views and open cell editors rendered to <build>/screenshots for people to judge: Japanese
// captions and values, wrapped text, the NULL marker, the find highlight, the caption style of a
// key row, the skin's colours; and the memo, calculator and date editors open over a card's cell.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"
#include "Platform/Ui/Skin.h"
#include "Platform/Ui/SkinStyle.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Seven rows give the cards varied content. A null pointer in the rows array stands for a NULL
// field: DEPT is NULL in row 1003, NOTE in rows 1002 and 1006. The column numbers given to the
// appender follow the order of the FieldDefs calls, so a new field in the middle means renumbering
// them.
void MakeStaff(TMemTable& t) {
    t.FieldDefs().Add(QStringLiteral("EMP_NO"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 40);
    t.FieldDefs().Add(QStringLiteral("DEPT"), TFieldType::ftWideString, 40);
    t.FieldDefs().Add(QStringLiteral("HIRED"), TFieldType::ftDate);
    t.FieldDefs().Add(QStringLiteral("SALARY"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideMemo);
    t.CreateDataSet();
    const struct {
        int No;
        const char16_t* Name;
        const char16_t* Dept;
        int Y, M, D;
        double Salary;
        const char16_t* Note;
    } rows[] = {
        {1001, u"山田 太郎", u"営業部", 2015, 4, 1, 385000,
         u"東京本社の営業第一課。大口顧客を担当し、月次の売上報告をまとめる。"},
        {1002, u"佐藤 花子", u"開発部", 2018, 10, 16, 412500, nullptr},
        {1003, u"鈴木 一郎", nullptr, 2020, 1, 6, 298000, u"研修中"},
        {1004, u"高橋 美咲", u"総務部", 2011, 7, 1, 455000, u"社内規程の改定を担当。"},
        {1005, u"田中 健", u"開発部", 2022, 4, 1, 276000, u"データベース移行プロジェクト"},
        {1006, u"伊藤 さくら", u"営業部", 2019, 9, 2, 330000, nullptr},
        {1007, u"渡辺 翔", u"経理部", 2016, 3, 14, 367000, u"決算業務"},
    };
    TRowAppender a = t.BeginAppend(std::size(rows));
    for (const auto& r : rows) {
        a.SetInt32(0, r.No);
        a.SetText(1, QStringView(r.Name));
        // No Set call before Post leaves the field NULL, which is what brings the NULL marker into
        // the picture; an empty text would not do.
        if (r.Dept)
            a.SetText(2, QStringView(r.Dept));
        a.SetDateTime(3, EncodeDate(r.Y, r.M, r.D));
        a.SetFloat(4, r.Salary);
        if (r.Note)
            a.SetText(5, QStringView(r.Note));
        a.Post();
    }
    a.Finish();
    // Field names go through fromLatin1, the labels through fromUtf8, so the captions depend on
    // these literals being compiled as UTF-8.
    const char* const labels[][2] = {{"EMP_NO", "社員番号"}, {"NAME", "氏名"},     {"DEPT", "所属部署"},
                                     {"HIRED", "入社日"},    {"SALARY", "基本給"}, {"NOTE", "備考"}};
    for (const auto& l : labels)
        t.FieldByName(QString::fromLatin1(l[0]))->SetDisplayLabel(QString::fromUtf8(l[1]));
    // Memo text shown as text, as the result grids do when told to.
    t.FieldByName(QStringLiteral("NOTE"))->OnGetText = [](TField& field, QString& text, bool) {
        text = field.AsString();
    };
}

// A form in one skin holding a card view set up as the result frame sets its card view up.
struct TCardForm {
    // Destruction runs backwards through these members, so the controller goes before the model it
    // points to, and the model before its table.
    TMemTable Table;
    TDataSetModel Model;
    std::unique_ptr<TGridDataController> Controller;
    std::unique_ptr<QStyle> Style;
    std::unique_ptr<QWidget> Form;
    // Created with the form as parent, so the form deletes it; this pointer is just a shortcut.
    TGridCardView* View = nullptr;
    TGridFindPanel* Panel = nullptr;
    TSkin Skin;

    explicit TCardForm(const QString& skinResource) : Skin(BuiltInSkin(skinResource)) {
        MakeStaff(Table);
        Model.SetDataSet(&Table);
        Controller = std::make_unique<TGridDataController>(&Model);
        // With grid mode off the controller works on the rows itself, which the find needs to
        // search and mark them.
        Controller->SetGridMode(false);
        Form = std::make_unique<QWidget>();
        Style = std::make_unique<TSkinStyle>(Skin);
        // QWidget::setStyle neither takes ownership nor reaches child widgets, so Style has to
        // outlive the form and the children need a pass of their own.
        Form->setStyle(Style.get());
        Form->setPalette(Skin.Palette());
        Form->resize(760, 430);
        auto* box = new QVBoxLayout(Form.get());
        box->setContentsMargins(0, 0, 0, 0);
        View = new TGridCardView(Form.get());
        box->addWidget(View);
        // findChildren is recursive and reaches the widgets that exist by now. Those created
        // later, such as the find panel, an editor or its popup, must be given the style
        // separately.
        for (QWidget* w : Form->findChildren<QWidget*>())
            w->setStyle(Style.get());
        View->SetController(Controller.get());
        View->CreateColumnsForFields();
        View->SetCardAutoWidth(true);
        View->SetCardWidth(230);
        View->SetCardIndent(3);
        View->SetCellAutoHeight(true);
        View->SetCaptionAutoHeight(true);
        View->SetCaptionSeparator(QString());
        View->SetGridPalette(GridPaletteFromSkin(Skin));
        // The key column's caption in the key style; the other captions in the card caption style.
        TGridViewStyles styles;
        // Lightness runs from 0 to 255, so a content colour in the darker half selects the dark
        // set of caption colours below.
        const bool dark = Skin.Colors.Content.lightness() < 128;
        styles.CaptionRow = TStyle{QStringLiteral("CardRowCaption"),
                                   dark ? Skin.Colors.Header : QColor(0xE0, 0xE8, 0xF5),
                                   dark ? Skin.Colors.HeaderText : QColor(Qt::black),
                                   {}};
        View->SetStyles(styles);
        QFont bold = View->font();
        bold.setBold(true);
        // Column 0 is EMP_NO, the first field defined. The style sets text colour and a bold font
        // and leaves the background as an invalid colour.
        View->Columns().Column(0).HeaderStyle =
            TStyle{QStringLiteral("PrimaryKey"), QColor(),
                   dark ? QColor(0xFF, 0xB0, 0x60) : QColor(0xB0, 0x30, 0x00), bold};
        // Column(0) hands out a reference, so the set can't notice the assignment above; Changed()
        // announces it.
        View->Columns().Changed();
        Panel = new TGridFindPanel;
        Panel->SetPlaceholderText(
            QStringLiteral("検索 (例: 「ABC +123」 先頭に+でAND、-で除外、%と_はワイルドカード)"));
        View->SetFindPanel(Panel);
        Panel->setStyle(Style.get());
        for (QWidget* w : Panel->findChildren<QWidget*>())
            w->setStyle(Style.get());
        // Searching instead of filtering keeps all seven cards in the picture and marks the hits.
        Panel->SetFilter(false);
        Form->show();
        // Lets the pending show and layout events run, so that the tests grab a form in its final
        // geometry.
        QApplication::processEvents();
    }
    ~TCardForm() {
        Form.reset(); // the widgets go before the style they use
    }
};

// The parameter is the skin's resource name; it also becomes part of the test name and of the
// picture's file name.
class CardScreenshot : public ::testing::TestWithParam<const char*> {};

TEST_P(CardScreenshot, JapaneseCardsInTheSkin) {
    TCardForm f(QString::fromLatin1(GetParam()));
    // The text occurs in DEPT of rows 1002 and 1005, so two cards show the highlight. SetText
    // applies at once, without the pause that typing has.
    f.Panel->SetText(QStringLiteral("開発"));
    // View row 1 is employee 1002, one of the hits. With the focus on NAME and the hit in DEPT,
    // both markings can be judged on one card.
    f.View->SetFocusedRow(1);
    f.View->SetFocusedColumn(f.View->Columns().IndexOfName(QStringLiteral("NAME")));
    f.View->setFocus();
    const QString path =
        SaveScreenshot(f.Form.get(), QStringLiteral("GridCardView_") + QString::fromLatin1(GetParam()));
    EXPECT_TRUE(QFileInfo::exists(path));
    // The space between the cards is the skin's.
    const QImage image = f.View->viewport()->grab().toImage();
    // The sample at x = 1 lies inside the 3-pixel indent left of the first card, where no card can
    // cover the background.
    EXPECT_EQ(QColor(image.pixel(1, image.height() - 2)), GridPaletteFromSkin(f.Skin).Group);
}

INSTANTIATE_TEST_SUITE_P(Skins, CardScreenshot,
                         ::testing::Values("MYSKIN_OFFICE2013LIGHTGRAY", "MYSKIN_DEVEXPRESSDARKSTYLE"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The form with the editor's popup drawn where it stands on the screen.
QString SaveWithPopup(QWidget* form, QWidget* popup, const QString& name) {
    QApplication::processEvents();
    QImage image = form->grab().toImage();
    // With a null or hidden popup the form is saved alone.
    if (popup && popup->isVisible()) {
        // Both corners are taken in screen coordinates, so their difference is the popup's place
        // relative to the form.
        const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0));
        const QImage picture = popup->grab().toImage();
        // The canvas grows where the popup sticks out. A form of 760 x 430 with a 280 x 200 popup
        // at (500, 300) needs 780 x 500.
        QImage canvas(image.size().expandedTo(QSize(at.x() + picture.width(), at.y() + picture.height())),
                      QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, and the parts that neither picture covers would
        // show them.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.drawImage(0, 0, image);
        p.drawImage(at, picture);
        p.end();
        image = canvas;
    }
    // QImage::save doesn't create folders; mkpath also succeeds when the folder is already there.
    QDir().mkpath(ScreenshotFolder());
    const QString path = QDir(ScreenshotFolder()).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

struct EditorCase {
    const char* Name;
    const char* Column;
    // Row of the view counted from 0, the same as the table's order here because nothing is sorted
    // or filtered.
    int Row;
};

class EditorScreenshot : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorScreenshot, OpenOverACell) {
    const EditorCase& c = GetParam();
    TCardForm f(QStringLiteral("MYSKIN_OFFICE2013LIGHTGRAY"));
    f.Panel->hide();
    f.View->ShowFindPanel(false);
    f.View->SetFocusedRow(c.Row);
    f.View->SetFocusedColumn(f.View->Columns().IndexOfName(QString::fromLatin1(c.Column)));
    f.View->ShowEditor();
    TGridInplaceEditor* editor = f.View->Editor();
    ASSERT_NE(editor, nullptr);
    // The editor's widgets came into being with ShowEditor, after the form's own styling pass, so
    // they get the skin here; the popup follows once it is open.
    for (QWidget* w : editor->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively))
        w->setStyle(f.Style.get());
    editor->ShowPopup();
    if (editor->Popup()) {
        editor->Popup()->setStyle(f.Style.get());
        for (QWidget* w : editor->Popup()->findChildren<QWidget*>())
            w->setStyle(f.Style.get());
    }
    ASSERT_NE(editor->Popup(), nullptr);
    const QString path = SaveWithPopup(f.Form.get(), editor->Popup(),
                                       QStringLiteral("GridEditor_") + QString::fromLatin1(c.Name));
    EXPECT_TRUE(QFileInfo::exists(path));
    // Closes the editor without committing, while the form and its style still exist.
    f.View->HideEditor(false);
}

// The cells are chosen for their content: row 0 has the longest note, row 1 the salary 412500, row
// 2 the date 2020-01-06.
INSTANTIATE_TEST_SUITE_P(Kinds, EditorScreenshot,
                         ::testing::Values(EditorCase{"Memo", "NOTE", 0},
                                           EditorCase{"Calculator", "SALARY", 1},
                                           EditorCase{"Date", "HIRED", 2}),
                         [](const ::testing::TestParamInfo<EditorCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
