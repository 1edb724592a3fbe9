/*
 * Runs a modal dialog in which a user sets background colour, text colour and font for each role
 * of a grid style sheet, and previews the result on a small sample grid. The dialog works on its
 * own copy of the sheet, and Run copies the styles back only when the user accepts. Each edit
 * takes one path: a button calls a picker, a setter writes the style, and Changed drops empty
 * styles, restyles the sample and refreshes the controls through ShowRole. A role with no entry in
 * the sheet means the default look. The form must be built before the sample is filled, and both
 * before the first Changed.
 */
#include "Platform/Grid/GridStyleSheetEditor.h"

#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridStyles.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Role holds the address of the role string, not a copy, so filling the table does not depend on
// those strings having been constructed first. Caption is UTF-8 and is decoded in RoleCaption.
struct TRoleCaption {
    const QString* Role;
    const char* Caption;
};

// In the order the list shows them: what a user looks at most comes first.
const TRoleCaption RoleCaptions[] = {
    {&GridStyleRole::Content, "内容"},
    {&GridStyleRole::ContentOdd, "奇数行"},
    {&GridStyleRole::ContentEven, "偶数行"},
    {&GridStyleRole::Modified, "変更された行の文字"},
    {&GridStyleRole::Header, "列ヘッダー"},
    {&GridStyleRole::BandHeader, "バンドヘッダー"},
    {&GridStyleRole::Indicator, "インジケーター"},
    {&GridStyleRole::Footer, "フッター"},
    {&GridStyleRole::Group, "グループ行"},
    {&GridStyleRole::GroupByBox, "グループ化ボックス"},
    {&GridStyleRole::Selection, "選択行"},
    {&GridStyleRole::Inactive, "選択行（非アクティブ）"},
    {&GridStyleRole::IncSearch, "検索一致"},
    {&GridStyleRole::Preview, "プレビュー"},
    {&GridStyleRole::CaptionRow, "カードの項目名"},
    {&GridStyleRole::CardBorder, "カードの枠"},
};

// An invalid colour stands for "not set" throughout this dialog. The HexRgb form leaves alpha out:
// red 255, green 128, blue 0 reads "#FF8000".
QString ColorText(const QColor& c) {
    return c.isValid() ? c.name(QColor::HexRgb).toUpper() : QStringLiteral("（既定）");
}

// Bold and italic are appended only when set, so a bold 10-point font reads as its family, then
// "10pt", then the bold word.
QString FontText(const std::optional<QFont>& f) {
    if (!f)
        return QStringLiteral("（既定）");
    QString text =
        f->family() + QStringLiteral(", ") + QString::number(f->pointSize()) + QStringLiteral("pt");
    if (f->bold())
        text += QStringLiteral(", 太字");
    if (f->italic())
        text += QStringLiteral(", 斜体");
    return text;
}

void ShowSwatch(QLabel* label, const QColor& c) {
    label->setText(ColorText(c));
    label->setAutoFillBackground(false);
    // The caption is drawn on the colour itself, so it turns white on dark colours and black on
    // light ones. For #000080 the HSL lightness is about 64, below 128, giving white text; #C0C0C0
    // has 192 and gets black.
    label->setStyleSheet(
        c.isValid()
            ? QStringLiteral("QLabel { border: 1px solid #808080; background: %1; color: %2; }")
                  .arg(c.name(), c.lightness() < 128 ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000"))
            : QStringLiteral("QLabel { border: 1px solid #808080; }"));
}

} // namespace

// FSheet is a copy, so the caller's sheet stays as it was while the dialog is open. FController is
// built from FModel.get(), so FModel has to stay declared before it in the class: members are
// initialised in declaration order.
TGridStyleSheetEditor::TGridStyleSheetEditor(const TStyleSheet& sheet, const TGridPalette& palette,
                                             const QFont& gridFont, QWidget* parent)
    : QDialog(parent), FSheet(sheet), FPalette(palette), FModel(std::make_unique<TDataSetModel>()),
      FController(std::make_unique<TGridDataController>(FModel.get())) {
    // The pickers are replaceable callables, and the button handlers do nothing when one is empty.
    // An invalid colour as the result means the user cancelled.
    PickColor = [](const QColor& initial, QWidget* owner) {
        return QColorDialog::getColor(initial.isValid() ? initial : QColor(Qt::white), owner,
                                      QStringLiteral("色の選択"));
    };
    // QFontDialog returns a font even on cancel, so the ok flag is turned into an empty optional
    // to tell the two apart.
    PickFont = [](const QFont& initial, QWidget* owner) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, owner, QStringLiteral("フォントの選択"));
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };
    // CreateForm creates the widgets that the following calls use. Selecting row 0 already fires
    // ShowRole through the list's signal; Changed then puts the incoming styles on the sample.
    CreateForm();
    GrvSample->setFont(gridFont);
    FillSample();
    LstStyles->setCurrentRow(0);
    Changed();
}

// As a child widget the view would otherwise be deleted by the QWidget base destructor, which runs
// after the members are gone. Deleting it here also takes it off its parent, so it is not deleted
// twice.
TGridStyleSheetEditor::~TGridStyleSheetEditor() {
    // The view goes before the controller and model it reads.
    delete GrvSample;
    GrvSample = nullptr;
}

// On cancel the caller's sheet is untouched and the result is false. On OK only Styles is
// replaced; the other members of the sheet keep their values.
bool TGridStyleSheetEditor::Run(TStyleSheet& sheet, const TGridPalette& palette, const QFont& gridFont,
                                QWidget* parent) {
    TGridStyleSheetEditor dialog(sheet, palette, gridFont, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    sheet.Styles = dialog.Sheet().Styles;
    return true;
}

// Keeps the order of the table. Any kind other than skCard counts as a table: of the 16 roles a
// card sheet offers 10 (six are table-only) and the others 14 (two are card-only).
QStringList TGridStyleSheetEditor::RolesFor(TStyleSheetKind kind) {
    QStringList roles;
    for (const TRoleCaption& r : RoleCaptions) {
        const bool cardOnly = *r.Role == GridStyleRole::CaptionRow || *r.Role == GridStyleRole::CardBorder;
        const bool tableOnly = *r.Role == GridStyleRole::BandHeader || *r.Role == GridStyleRole::GroupByBox ||
                               *r.Role == GridStyleRole::Group || *r.Role == GridStyleRole::Footer ||
                               *r.Role == GridStyleRole::Indicator || *r.Role == GridStyleRole::Preview;
        if ((kind == TStyleSheetKind::skCard && tableOnly) || (kind != TStyleSheetKind::skCard && cardOnly))
            continue;
        roles << *r.Role;
    }
    return roles;
}

// A role missing from the table is shown under its own name.
QString TGridStyleSheetEditor::RoleCaption(const QString& role) {
    for (const TRoleCaption& r : RoleCaptions)
        if (*r.Role == role)
            return QString::fromUtf8(r.Caption);
    return role;
}

void TGridStyleSheetEditor::CreateForm() {
    setObjectName(QStringLiteral("GridStyleSheetEditor"));
    setWindowTitle(QStringLiteral("スタイルシートの編集"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top, 1);

    LstStyles = new QListWidget(this);
    LstStyles->setObjectName(QStringLiteral("LstStyles"));
    for (const QString& role : RolesFor(FSheet.Kind)) {
        // Constructing the item with the list as parent also appends it. The role travels in
        // UserRole, so lookups never depend on the displayed caption.
        auto* item = new QListWidgetItem(RoleCaption(role), LstStyles);
        item->setData(Qt::UserRole, role);
    }
    LstStyles->setMinimumWidth(190);
    LstStyles->setMaximumWidth(240);
    top->addWidget(LstStyles);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    auto* box = new QGroupBox(QStringLiteral("スタイル"), this);
    auto* grid = new QGridLayout(box);
    // The button and label come in as references to pointers, so each call fills in the member
    // fields named by the caller.
    const auto row = [&](int r, const QString& caption, QPushButton*& button, QLabel*& label) {
        grid->addWidget(new QLabel(caption, box), r, 0);
        label = new QLabel(box);
        label->setMinimumWidth(170);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, r, 1);
        button = new QPushButton(QStringLiteral("選択..."), box);
        grid->addWidget(button, r, 2);
    };
    row(0, QStringLiteral("背景色"), BtnColor, LbColor);
    row(1, QStringLiteral("文字色"), BtnTextColor, LbTextColor);
    row(2, QStringLiteral("フォント"), BtnFont, LbFont);
    BtnColor->setObjectName(QStringLiteral("BtnColor"));
    BtnTextColor->setObjectName(QStringLiteral("BtnTextColor"));
    BtnFont->setObjectName(QStringLiteral("BtnFont"));
    BtnClear = new QPushButton(QStringLiteral("既定に戻す"), box);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    grid->addWidget(BtnClear, 3, 2);
    right->addWidget(box);

    auto* sampleBox = new QGroupBox(QStringLiteral("サンプル"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    GrvSample = new TGridBandedTableView(sampleBox);
    GrvSample->setObjectName(QStringLiteral("GrvSample"));
    GrvSample->setMinimumSize(440, 230);
    sampleLayout->addWidget(GrvSample);
    right->addWidget(sampleBox, 1);

    auto* buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnCancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Connected once the labels and buttons exist, because ShowRole writes to them.
    connect(LstStyles, &QListWidget::currentRowChanged, this, [this] { ShowRole(); });
    connect(BtnColor, &QPushButton::clicked, this, [this] {
        const QString role = SelectedRole();
        if (role.isEmpty() || !PickColor)
            return;
        // value() gives a default style for a role without an entry, so opening the picker and
        // cancelling adds nothing to the sheet.
        const QColor c = PickColor(FSheet.Styles.value(role).Color, this);
        if (c.isValid())
            SetRoleColor(role, c);
    });
    connect(BtnTextColor, &QPushButton::clicked, this, [this] {
        const QString role = SelectedRole();
        if (role.isEmpty() || !PickColor)
            return;
        const QColor c = PickColor(FSheet.Styles.value(role).TextColor, this);
        if (c.isValid())
            SetRoleTextColor(role, c);
    });
    connect(BtnFont, &QPushButton::clicked, this, [this] {
        const QString role = SelectedRole();
        if (role.isEmpty() || !PickFont)
            return;
        // A role without a font of its own starts the picker from the sample grid's font.
        const std::optional<QFont> current = FSheet.Styles.value(role).Font;
        if (const std::optional<QFont> f = PickFont(current ? *current : GrvSample->font(), this))
            SetRoleFont(role, f);
    });
    connect(BtnClear, &QPushButton::clicked, this, [this] {
        if (!SelectedRole().isEmpty())
            ClearRole(SelectedRole());
    });
    resize(760, 500);
}

void TGridStyleSheetEditor::FillSample() {
    FSampleData.FieldDefs().Add(QStringLiteral("コード"), TFieldType::ftInteger);
    FSampleData.FieldDefs().Add(QStringLiteral("名前"), TFieldType::ftWideString, 20);
    FSampleData.FieldDefs().Add(QStringLiteral("金額"), TFieldType::ftFloat);
    FSampleData.CreateDataSet();
    FSampleData.AppendRecord({1, QStringLiteral("山田 太郎"), 1200.5});
    FSampleData.AppendRecord({2, QStringLiteral("佐藤 花子"), 980.0});
    FSampleData.AppendRecord({3, QStringLiteral("鈴木 一郎"), 15000.0});
    FSampleData.AppendRecord({4, QStringLiteral("高橋 次郎"), 42.25});
    // Merging comes before the edit below, so that the four appended rows count as unchanged and
    // only the edited one shows as modified.
    FSampleData.MergeChangeLog();
    // The second row has a change not yet applied, so the text colour of changed rows shows.
    FSampleData.First();
    FSampleData.Next();
    FSampleData.Edit();
    FSampleData.FieldByName(QStringLiteral("名前"))->SetAsString(QStringLiteral("佐藤 花子（変更）"));
    FSampleData.Post();
    FSampleData.First();
    FModel->SetDataSet(&FSampleData);
    GrvSample->SetController(FController.get());
    // Starts from the view's current options, so those not named here keep their values. The
    // footer is switched on so that its style can be seen.
    TGridViewOptions options = GrvSample->Options();
    options.Editing = false;
    options.Appending = false;
    options.Footer = true;
    options.HeaderSorting = false;
    options.BandHeaders = false;
    GrvSample->SetOptions(options);
    GrvSample->CreateColumnsForFields();
    GrvSample->SetGridPalette(FPalette);
    // The selection on the last row leaves the changed row and the row colours in view.
    GrvSample->SetFocusedRow(3);
}

// Returns an empty string when no item is current; callers take that as "nothing to edit".
QString TGridStyleSheetEditor::SelectedRole() const {
    const QListWidgetItem* item = LstStyles->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Changing the current row refreshes the controls through the list's signal. An unknown role
// leaves the selection where it is.
void TGridStyleSheetEditor::SelectRole(const QString& role) {
    for (int i = 0; i < LstStyles->count(); ++i)
        if (LstStyles->item(i)->data(Qt::UserRole).toString() == role)
            LstStyles->setCurrentRow(i);
}

// Finds the role's style or inserts one named after the sheet plus the role: sheet "Blue" with
// role "Header" would give "BlueHeader". The reference points into the container, so use it before
// Changed, which may erase the entry.
TStyle& TGridStyleSheetEditor::StyleOf(const QString& role) {
    auto it = FSheet.Styles.find(role);
    if (it == FSheet.Styles.end()) {
        TStyle s;
        s.Name = FSheet.Name + role;
        it = FSheet.Styles.insert(role, s);
    }
    return it.value();
}

// An invalid colour unsets the background; if nothing else is set for the role, Changed then
// removes the whole entry.
void TGridStyleSheetEditor::SetRoleColor(const QString& role, const QColor& color) {
    StyleOf(role).Color = color;
    Changed();
}

void TGridStyleSheetEditor::SetRoleTextColor(const QString& role, const QColor& color) {
    StyleOf(role).TextColor = color;
    Changed();
}

// An empty optional unsets the font.
void TGridStyleSheetEditor::SetRoleFont(const QString& role, const std::optional<QFont>& font) {
    StyleOf(role).Font = font;
    Changed();
}

// Drops colours and font together; a role without an entry is left as it is.
void TGridStyleSheetEditor::ClearRole(const QString& role) {
    FSheet.Styles.remove(role);
    Changed();
}

// Must follow every edit of FSheet.Styles, since it alone carries the edits to the sample. erase()
// returns the next iterator, so the loop advances only past entries it keeps.
void TGridStyleSheetEditor::Changed() {
    // A style with nothing set is no style: the sheet stays as small as what the user chose.
    for (auto it = FSheet.Styles.begin(); it != FSheet.Styles.end();)
        if (!it->Color.isValid() && !it->TextColor.isValid() && !it->Font)
            it = FSheet.Styles.erase(it);
        else
            ++it;
    // Built afresh each time, so a role just cleared carries nothing over from the previous look.
    TGridViewStyles styles;
    ApplyGridStyleSheet(&FSheet, styles);
    GrvSample->SetStyles(styles);
    ShowRole();
}

// Only reads the sheet: a role without an entry is shown from the local empty style, which is
// declared first so that it outlives the reference to it. With no role selected, all four buttons
// are disabled.
void TGridStyleSheetEditor::ShowRole() {
    const QString role = SelectedRole();
    const auto it = FSheet.Styles.constFind(role);
    const TStyle none;
    const TStyle& s = it == FSheet.Styles.constEnd() ? none : *it;
    ShowSwatch(LbColor, s.Color);
    ShowSwatch(LbTextColor, s.TextColor);
    LbFont->setText(FontText(s.Font));
    // Changed rows differ from the others by their text alone.
    const bool textOnly = role == GridStyleRole::Modified;
    BtnColor->setEnabled(!role.isEmpty() && !textOnly);
    BtnFont->setEnabled(!role.isEmpty() && !textOnly);
    BtnTextColor->setEnabled(!role.isEmpty());
    // Changed removes empty styles, so after it an existing entry means there is something to
    // clear.
    BtnClear->setEnabled(it != FSheet.Styles.constEnd());
}
