/*
 * Builds and runs the modal settings dialog: a tree on the left chooses one of six stacked pages,
 * whose fields are filled from the settings document and from the running options. Changes to the
 * grid and system fonts flow through one handler each, which rebuilds the font from the picked
 * font plus the name and size boxes and shows it in the samples. The OK button runs Apply, which
 * checks the date and time patterns, writes the fields into the document, saves it and only then
 * refreshes the running program. The widgets must exist before the samples are filled, and the
 * samples before the fields are loaded.
 */
#include "Project/Main/shell/SetteiUnit.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/Field.h"
#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order is fixed by use: CreateForm builds its pages by these indexes, the constructor opens
// index 0, and Apply jumps to index 4 for a refused date or time pattern. Texts must stay
// distinct, because SelectPage finds a page by its caption.
const char* const PageCaptions[] = {"データセット", "SQLエディタ", "標準グリッド",
                                    "集計グリッド", "表示",        "その他"};

const QString SqlSampleText = QStringLiteral("SELECT\n    社員番号,\n    氏名    -- 名前\nFROM\n    社員\n"
                                             "WHERE\n    部署コード = 10\n    AND 氏名 LIKE '山%'");

// The letters of a Delphi-style pattern outside its quoted literals, lower-cased; false when a
// quote is left open.
bool PatternLetters(const QString& format, QString& letters) {
    // Null means outside a literal; otherwise it holds the quote character that opened the
    // literal, so the other kind of quote inside it counts as plain text.
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            // A doubled quote inside a literal closes it here and opens it again on the next
            // character, so the letters after it are still skipped.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // Lower-casing makes M and m the same letter for the callers. For example yyyy'年'M gives
        // "yyyym", while separators and digits are dropped.
        if (c.isLetter())
            letters += c.toLower();
    }
    // A quote still open at the end makes the pattern invalid: yyyy'年 returns false, although
    // "yyyy" has already been added to letters.
    return quote.isNull();
}

// Name is trimmed, so blanks typed around a family name reach neither the samples nor the saved
// settings. Only name and size are set; the other values keep their defaults.
TFontValues ValuesOf(const QString& name, int size) {
    TFontValues v;
    v.Name = name.trimmed();
    v.Size = size;
    return v;
}

// Replaces the family and the size of a font and keeps its other traits, such as bold or italic.
// The families come from FontOfValues, so the sample uses the same family list as a font built
// from saved values.
QFont WithNameAndSize(QFont font, const QString& name, int size) {
    const QFont base = FontOfValues(ValuesOf(name, size));
    font.setFamilies(base.families());
    font.setPointSize(size);
    return font;
}

QSpinBox* FontSizeBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // setValue clamps to this range, so a picked font of 96 points shows, and is later saved, as
    // 72.
    box->setRange(1, 72);
    return box;
}

QFontComboBox* FontNameBox(QWidget* parent, const char* name) {
    auto* box = new QFontComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A saved family this machine lacks (the Windows ones) stays as it is until the user picks
    // another.
    box->setEditable(true);
    box->setMinimumWidth(220);
    return box;
}

} // namespace

// Returns an empty string for a pattern that is accepted and otherwise the message to show. Year,
// month and day must all occur outside quotes and no time letter may: yyyy/MM/dd passes, yyyy/MM
// lacks the day, and yyyy/MM/dd hh is refused for its h.
QString CheckShortDateFormat(const QString& format) {
    QString letters;
    if (format.trimmed().isEmpty() || !PatternLetters(format, letters))
        return QStringLiteral("日付部分の表示フォーマットが正しくありません。");
    // The letter m is taken as the month here. It is left out of the time letters below, since a
    // pattern with minutes written as m could not be told from one with a month.
    const bool dateParts = letters.contains(u'y') && letters.contains(u'm') && letters.contains(u'd');
    static const QString timeLetters = QStringLiteral("hnsz");
    const bool timeParts =
        std::any_of(letters.begin(), letters.end(), [](QChar c) { return timeLetters.contains(c); });
    if (!dateParts || timeParts)
        return QStringLiteral("日付部分の表示フォーマットが正しくありません。\r\n年(y)、月(M)、日(d)"
                              "を指定してください。");
    return {};
}

// Works like CheckShortDateFormat, with an empty result for an accepted pattern. Only the hour is
// required: hh:mm:ss.zzz and a lone h both pass, while nn:ss fails for want of an hour.
QString CheckLongTimeFormat(const QString& format) {
    QString letters;
    if (format.trimmed().isEmpty() || !PatternLetters(format, letters))
        return QStringLiteral("時刻部分の表示フォーマットが正しくありません。");
    // Only y and d mark a date part. An m is let through because it also stands for minutes, as in
    // hh:mm:ss.
    const bool dateParts = letters.contains(u'y') || letters.contains(u'd');
    if (!letters.contains(u'h') || dateParts)
        return QStringLiteral("時刻部分の表示フォーマットが正しくありません。\r\n時(h)を指定し、"
                              "日付部分は含めないでください。");
    return {};
}

TFormSettei::TFormSettei(TFormMdiMain* frame, QWidget* AOwner)
    : TCommonForm(AOwner), FFrame(frame), FModel(std::make_unique<TDataSetModel>()),
      FController(std::make_unique<TGridDataController>(FModel.get())),
      FSyukeiModel(std::make_unique<TDataSetModel>()),
      FSyukeiController(std::make_unique<TGridDataController>(FSyukeiModel.get())) {
    // Qt's font dialog always offers underline and strike-out and never a colour; what it gives
    // beyond name and size shows in the samples only.
    PickFont = [](const QFont& initial, bool, QWidget* parent) -> std::optional<QFont> {
        // QFontDialog::getFont hands back the initial font when the user cancels, so only this
        // flag tells a cancelled dialog from an unchanged choice.
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, parent, QStringLiteral("フォント選択"));
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };
    SetCancelOnEscape(true);
    // These steps depend on each other. FillSamples needs the views made by CreateForm, and Load
    // needs both: it sets the fields and pushes fonts into the samples and into the sample
    // analyzer, which FillSamples creates.
    CreateForm();
    FillSamples();
    Load();
    SelectPage(QString::fromUtf8(PageCaptions[0]));
}

// The samples are child widgets, which Qt would delete only in the QWidget base destructor, after
// this class's members are gone. Deleting them here reverses that; a deleted child removes itself
// from its parent, so Qt does not delete it twice.
TFormSettei::~TFormSettei() {
    // The samples go before the models, controllers and highlighter they read.
    delete GrvSample;
    delete GrvSyukeiSample;
    delete SynSample;
}

// Returns the dialog's result code: accepted only when Apply succeeded, rejected on cancel.
int TFormSettei::ShowSettei(TFormMdiMain* frame) {
    std::unique_ptr<TFormSettei> dialog;
    {
        // The wait cursor covers construction only. The inner scope ends it before exec, so the
        // user does not work in the dialog under a busy cursor.
        TWaitCursor wait;
        dialog = std::make_unique<TFormSettei>(frame);
    }
    return dialog->exec();
}

// ---- form definition --------------------------------------------------------------------------

QWidget* TFormSettei::AddPage(const QString& caption) {
    // The caption is the key that ties a page to its tree node: it is stored as the page's window
    // title, the node's text and the node's data. SelectPage compares the first two, and the tree
    // handler needs the third to be non-empty.
    auto* page = new QWidget(PageControl1);
    page->setWindowTitle(caption);
    PageControl1->addWidget(page);
    auto* node = new QTreeWidgetItem(TreeView1->topLevelItem(0), {caption});
    node->setData(0, Qt::UserRole, caption);
    return page;
}

// Builds the widgets and then connects them. The connections come last, so nothing done while
// building can reach a handler that uses a widget not yet created.
void TFormSettei::CreateForm() {
    setObjectName(QStringLiteral("FormSettei"));
    setWindowTitle(QStringLiteral("設定"));
    setFont(FontOfValues(ApplicationSettei.Font));
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedWidth(170);
    // AddPage hangs its nodes under top-level item 0, so this node must exist before the first
    // page is added. Its empty data marks it as a heading: choosing it leaves the current page
    // showing.
    auto* top = new QTreeWidgetItem(TreeView1, {QStringLiteral("設定")});
    top->setData(0, Qt::UserRole, QString());
    body->addWidget(TreeView1);
    // The pages' tabs are never shown: the tree chooses the page.
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    body->addWidget(PageControl1, 1);

    // データセット
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[0]));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral("データセット設定"), page);
        auto* g = new QVBoxLayout(group);
        g->addWidget(new QLabel(QStringLiteral("・ログインパスワード"), group));
        ChkBoxHidePassword = new QCheckBox(QStringLiteral("　*　で隠す。"), group);
        ChkBoxHidePassword->setObjectName(QStringLiteral("ChkBoxHidePassword"));
        g->addWidget(ChkBoxHidePassword);
        g->addWidget(new QLabel(QStringLiteral("・SQLログ　（※再接続後に有効になります。）"), group));
        ChkBoxAutoSqlLogSave = new QCheckBox(QStringLiteral("自動保存を行う。"), group);
        ChkBoxAutoSqlLogSave->setObjectName(QStringLiteral("ChkBoxAutoSqlLogSave"));
        g->addWidget(ChkBoxAutoSqlLogSave);
        v->addWidget(group);
        v->addStretch(1);
    }
    // SQLエディタ
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[1]));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral("SQLの表示"), page);
        auto* g = new QVBoxLayout(group);
        BtnSqlFont = new QPushButton(QStringLiteral("フォント選択"), group);
        BtnSqlFont->setObjectName(QStringLiteral("BtnSqlFont"));
        g->addWidget(BtnSqlFont, 0, Qt::AlignLeft);
        SynSample = new TSyntaxMemo(group);
        SynSample->setObjectName(QStringLiteral("SynSample"));
        g->addWidget(SynSample, 1);
        v->addWidget(group, 1);
    }
    // 標準グリッド
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[2]));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral(" 列幅モード"), page);
        auto* g = new QGridLayout(group);
        // The three radio buttons share one parent, which makes Qt treat them as an exclusive set.
        // Moving one to another parent would allow two modes to be checked at once.
        RdBtnAuto = new QRadioButton(QStringLiteral("フィールドサイズ"), group);
        RdBtnFix = new QRadioButton(QStringLiteral("等間隔(文字数）"), group);
        RdBtnDefine = new QRadioButton(
            QStringLiteral("幅をリストで指定（ピクセル）  カンマ区切りで指定してください。"), group);
        RdBtnAuto->setObjectName(QStringLiteral("RdBtnAuto"));
        RdBtnFix->setObjectName(QStringLiteral("RdBtnFix"));
        RdBtnDefine->setObjectName(QStringLiteral("RdBtnDefine"));
        JvVEditFixCol = new QSpinBox(group);
        JvVEditFixCol->setObjectName(QStringLiteral("JvVEditFixCol"));
        JvVEditFixCol->setRange(1, 9999);
        EditColWidth = new QLineEdit(group);
        EditColWidth->setObjectName(QStringLiteral("EditColWidth"));
        g->addWidget(RdBtnAuto, 0, 0, 1, 2);
        g->addWidget(RdBtnFix, 1, 0);
        g->addWidget(JvVEditFixCol, 1, 1, Qt::AlignLeft);
        g->addWidget(RdBtnDefine, 2, 0, 1, 2);
        g->addWidget(EditColWidth, 3, 0, 1, 2);
        v->addWidget(group);
        auto* other = new QGroupBox(QStringLiteral("その他"), page);
        auto* o = new QVBoxLayout(other);
        o->addWidget(new QLabel(QStringLiteral("・単票表示との連携"), other));
        ChkBoxSelectSync = new QCheckBox(QStringLiteral("グリッド選択列へ同期"), other);
        ChkBoxSelectSync->setObjectName(QStringLiteral("ChkBoxSelectSync"));
        o->addWidget(ChkBoxSelectSync);
        v->addWidget(other);
        v->addStretch(1);
    }
    // 集計グリッド
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[3]));
        auto* v = new QVBoxLayout(page);
        GrvSyukeiSample = new TGridBandedTableView(page);
        GrvSyukeiSample->setObjectName(QStringLiteral("GrvSyukeiSample"));
        v->addWidget(GrvSyukeiSample, 1);
        auto* buttons = new QHBoxLayout;
        BtnDesign = new QPushButton(QStringLiteral("デザイン修正"), page);
        BtnDesign->setObjectName(QStringLiteral("BtnDesign"));
        BtnReset = new QPushButton(QStringLiteral("リセット"), page);
        BtnReset->setObjectName(QStringLiteral("BtnReset"));
        buttons->addWidget(BtnDesign);
        buttons->addWidget(BtnReset);
        buttons->addStretch(1);
        v->addLayout(buttons);
    }
    // 表示
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[4]));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral("グリッド表示"), page);
        auto* g = new QGridLayout(group);
        g->addWidget(new QLabel(QStringLiteral("・フォント"), group), 0, 0);
        FntCmbcGrid = FontNameBox(group, "FntCmbcGrid");
        EdGridFontSize = FontSizeBox(group, "EdGridFontSize");
        BtnGridFont = new QPushButton(QStringLiteral("フォント選択"), group);
        BtnGridFont->setObjectName(QStringLiteral("BtnGridFont"));
        g->addWidget(FntCmbcGrid, 0, 1);
        g->addWidget(EdGridFontSize, 0, 2);
        g->addWidget(BtnGridFont, 0, 3);
        GrvSample = new TGridBandedTableView(group);
        GrvSample->setObjectName(QStringLiteral("GrvSample"));
        GrvSample->setMinimumHeight(110);
        g->addWidget(GrvSample, 1, 0, 1, 4);
        v->addWidget(group, 1);

        auto* formats = new QGroupBox(QStringLiteral("表示設定"), page);
        auto* f = new QGridLayout(formats);
        f->addWidget(new QLabel(QStringLiteral("・日付、時刻表示フォーマット"), formats), 0, 0, 1, 4);
        f->addWidget(new QLabel(QStringLiteral("日付部分"), formats), 1, 0);
        EditDate = new QLineEdit(formats);
        EditDate->setObjectName(QStringLiteral("EditDate"));
        f->addWidget(EditDate, 1, 1);
        f->addWidget(new QLabel(QStringLiteral("区切文字"), formats), 1, 2);
        EditDateSeparate = new QLineEdit(formats);
        EditDateSeparate->setObjectName(QStringLiteral("EditDateSeparate"));
        EditDateSeparate->setMaximumWidth(40);
        f->addWidget(EditDateSeparate, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("例：　 yyyy/MM/dd"), formats), 1, 4);
        f->addWidget(new QLabel(QStringLiteral("時刻部分"), formats), 2, 0);
        EditTime = new QLineEdit(formats);
        EditTime->setObjectName(QStringLiteral("EditTime"));
        f->addWidget(EditTime, 2, 1);
        f->addWidget(new QLabel(QStringLiteral("区切文字"), formats), 2, 2);
        EditTimeSeparate = new QLineEdit(formats);
        EditTimeSeparate->setObjectName(QStringLiteral("EditTimeSeparate"));
        EditTimeSeparate->setMaximumWidth(40);
        f->addWidget(EditTimeSeparate, 2, 3);
        f->addWidget(new QLabel(QStringLiteral("例：　 hh:mm:ss.zzz"), formats), 2, 4);
        f->addWidget(new QLabel(QStringLiteral("・数値表示フォーマット"), formats), 3, 0, 1, 4);
        ChkBoxShowThousandSeparato = new QCheckBox(QStringLiteral("3桁区切り表示"), formats);
        ChkBoxShowThousandSeparato->setObjectName(QStringLiteral("ChkBoxShowThousandSeparato"));
        f->addWidget(ChkBoxShowThousandSeparato, 4, 1, 1, 3);
        f->addWidget(new QLabel(QStringLiteral("・Blob型データの表示"), formats), 5, 0, 1, 4);
        ChkMemoAsText = new QCheckBox(QStringLiteral("メモ型はテキストエディタで表示"), formats);
        ChkMemoAsText->setObjectName(QStringLiteral("ChkMemoAsText"));
        f->addWidget(ChkMemoAsText, 6, 1, 1, 3);
        v->addWidget(formats);
    }
    // その他
    {
        QWidget* page = AddPage(QString::fromUtf8(PageCaptions[5]));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(QStringLiteral("フォント"), page);
        auto* g = new QGridLayout(group);
        g->addWidget(new QLabel(QStringLiteral("・システムフォント"), group), 0, 0);
        FntCmbcSystem = FontNameBox(group, "FntCmbcSystem");
        EdSystemFontSize = FontSizeBox(group, "EdSystemFontSize");
        BtnSystemFont = new QPushButton(QStringLiteral("フォント選択"), group);
        BtnSystemFont->setObjectName(QStringLiteral("BtnSystemFont"));
        g->addWidget(FntCmbcSystem, 0, 1);
        g->addWidget(EdSystemFontSize, 0, 2);
        g->addWidget(BtnSystemFont, 0, 3);
        EdSample = new QLineEdit(QStringLiteral("オルヴァンタ　Aa あア亜"), group);
        EdSample->setObjectName(QStringLiteral("EdSample"));
        g->addWidget(EdSample, 1, 0, 1, 4);
        v->addWidget(group);
        auto* other = new QGroupBox(QStringLiteral("その他"), page);
        auto* o = new QVBoxLayout(other);
        ChkBoxTabTableSync = new QCheckBox(QStringLiteral("タブ切替とテーブルリストを同期"), other);
        ChkBoxTabTableSync->setObjectName(QStringLiteral("ChkBoxTabTableSync"));
        o->addWidget(ChkBoxTabTableSync);
        v->addWidget(other);
        v->addStretch(1);
    }
    TreeView1->expandAll();

    auto* buttons = new QDialogButtonBox(this);
    ClrBtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ClrBtnOK->setObjectName(QStringLiteral("ClrBtnOK"));
    ClrBtnCancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ClrBtnCancel->setObjectName(QStringLiteral("ClrBtnCancel"));
    root->addWidget(buttons);

    // The dialog closes only when Apply returns true. After refused input or a failed save it
    // stays open with everything the user entered.
    connect(ClrBtnOK, &QPushButton::clicked, this, [this] {
        if (Apply())
            accept();
    });
    connect(ClrBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal can carry a null item, for instance when the tree is emptied, so the item is
    // tested before its data is read.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !item->data(0, Qt::UserRole).toString().isEmpty())
            SelectPage(item->text(0));
    });
    connect(BtnSqlFont, &QPushButton::clicked, this, [this] {
        if (!PickFont)
            return;
        // An empty optional means the picker was cancelled, and the font stays as it was. The
        // second argument is ignored by the picker the constructor installs.
        if (const std::optional<QFont> f = PickFont(FSqlFont, false, this))
            SetSqlFont(*f);
    });
    connect(BtnGridFont, &QPushButton::clicked, this, [this] {
        if (!PickFont)
            return;
        if (const std::optional<QFont> f = PickFont(GridSampleFont(), true, this)) {
            // The whole picked font is kept as the base, because the two boxes hold only name and
            // size; GridSampleFont takes traits such as bold from it.
            FGridFont = *f;
            // Without the blockers, setting the name would already run GridFontChanged with the
            // new family and the old size. With both held back, the single call below sees the
            // finished pair.
            const QSignalBlocker b1(FntCmbcGrid), b2(EdGridFontSize);
            FntCmbcGrid->setEditText(f->family());
            // pointSize is -1 for a font whose size is given in pixels. The box then keeps its
            // value, so a box at 11 stays at 11.
            EdGridFontSize->setValue(f->pointSize() > 0 ? f->pointSize() : EdGridFontSize->value());
            GridFontChanged();
        }
    });
    connect(BtnSystemFont, &QPushButton::clicked, this, [this] {
        if (!PickFont)
            return;
        if (const std::optional<QFont> f = PickFont(SystemSampleFont(), true, this)) {
            // Follows the same order as the grid font: base font first, then both boxes with their
            // signals held back, then one refresh.
            FSystemFont = *f;
            const QSignalBlocker b1(FntCmbcSystem), b2(EdSystemFontSize);
            FntCmbcSystem->setEditText(f->family());
            EdSystemFontSize->setValue(f->pointSize() > 0 ? f->pointSize() : EdSystemFontSize->value());
            SystemFontChanged();
        }
    });
    // The name box is editable, so this also runs for each change while a name is being typed, and
    // the samples follow at once.
    connect(FntCmbcGrid, &QComboBox::currentTextChanged, this, [this] { GridFontChanged(); });
    connect(EdGridFontSize, &QSpinBox::valueChanged, this, [this] { GridFontChanged(); });
    connect(FntCmbcSystem, &QComboBox::currentTextChanged, this, [this] { SystemFontChanged(); });
    connect(EdSystemFontSize, &QSpinBox::valueChanged, this, [this] { SystemFontChanged(); });
    connect(BtnDesign, &QPushButton::clicked, this, [this] {
        // The styles are applied again only when the editor reports true; otherwise the sample
        // keeps the styles it has.
        if (ComMod && ComMod->EditUserStyleSheet(this, TcxGridControl::SkinGridPalette(), GridSampleFont()))
            ApplySampleStyles();
    });
    connect(BtnReset, &QPushButton::clicked, this, [this] {
        if (!ComMod)
            return;
        ComMod->ResetStyleSheets();
        // The sample holds a style set built earlier by ApplySampleStyles, so it has to be built
        // again after the reset to show the result.
        ApplySampleStyles();
    });
    resize(760, 560);
}

// Gives both sample grids the same three in-memory rows and sets them up with the helpers of
// TcxGridControl, then prepares the SQL sample. The field definitions must be complete before
// CreateDataSet, and the data set must be in the model before columns are created from its fields.
void TFormSettei::FillSamples() {
    FSampleData.FieldDefs().Add(QStringLiteral("番号"), TFieldType::ftInteger);
    FSampleData.FieldDefs().Add(QStringLiteral("氏名"), TFieldType::ftWideString, 20);
    FSampleData.FieldDefs().Add(QStringLiteral("金額"), TFieldType::ftFloat);
    FSampleData.FieldDefs().Add(QStringLiteral("登録日"), TFieldType::ftDateTime);
    FSampleData.SetLogChangesOnOpen(false);
    FSampleData.CreateDataSet();
    FSampleData.AppendRecord(
        {1, QStringLiteral("山田 太郎"), 1234567.5, EncodeDateTime(2026, 4, 1, 9, 30, 0, 0)});
    FSampleData.AppendRecord(
        {2, QStringLiteral("佐藤 花子"), 980.0, EncodeDateTime(2026, 12, 24, 18, 5, 9, 0)});
    FSampleData.AppendRecord(
        {3, QStringLiteral("鈴木 一郎"), 15000.25, EncodeDateTime(2025, 1, 2, 0, 0, 0, 0)});
    FSampleData.First();
    // Both models read the one data set, while each view gets a controller of its own below. The
    // two samples therefore show the same rows with separate view settings.
    FModel->SetDataSet(&FSampleData);
    FSyukeiModel->SetDataSet(&FSampleData);
    for (auto [view, controller] :
         {std::pair{GrvSample, FController.get()}, std::pair{GrvSyukeiSample, FSyukeiController.get()}}) {
        view->SetController(controller);
        // This is a local copy of the options; the changes take effect only through SetOptions.
        TGridViewOptions options = view->Options();
        options.Editing = false;
        options.Appending = false;
        options.HeaderSorting = false;
        options.BandHeaders = false;
        view->SetOptions(options);
        // The columns must exist before SetGridProperties runs, since that call sets up the
        // columns found in the view.
        view->CreateColumnsForFields();
        // The columns as a result grid sets them up: formats, editors, widths.
        int modified = -1;
        TcxGridControl::SetGridProperties(*view, nullptr, MemoAsText, modified);
        view->SetGridPalette(TcxGridControl::SkinGridPalette());
    }
    // Read again after the loop, so that the switches turned off there are kept and only the
    // grouping box and the footer are added for this one view.
    TGridViewOptions syukei = GrvSyukeiSample->Options();
    syukei.GroupByBox = true;
    syukei.Footer = true;
    GrvSyukeiSample->SetOptions(syukei);
    // The shared column drawing of the result grids: NULL markers, string cells, changed rows.
    for (TGridBandedTableView* view : {GrvSample, GrvSyukeiSample})
        view->OnCustomDrawCell = [view](QPainter& p, const TGridCellInfo& info, bool& done) {
            // The lambda captures the view pointer by value, so each handler keeps drawing for its
            // own view after the loop variable is gone.
            TcxGridControl::DrawCell(*view, p, info, true, -1, done);
        };
    ApplySampleStyles();

    // The sample has an analyzer of its own, filled from the shared one when that exists.
    // SetSqlFont can then try a font on the sample without setting it on the shared analyzer.
    FSampleAnalyzer = std::make_unique<TSyntAnalyzer>();
    if (ComMod && ComMod->SyntAnalSQL)
        FSampleAnalyzer->Assign(*ComMod->SyntAnalSQL);
    SynSample->SetSyntAnalyzer(FSampleAnalyzer.get());
    if (ComMod)
        ComMod->ApplySkinSyntaxMemo(SynSample);
    SynSample->SetText(SqlSampleText);
    SynSample->SetReadOnly(true);
}

// Starts from a default style set on each call, so nothing from an earlier sheet stays behind.
// Only the 集計グリッド sample receives these styles; the sample on the 表示 page is left out.
void TFormSettei::ApplySampleStyles() {
    TGridViewStyles styles;
    ApplyGridStyleSheet(ComMod ? ComMod->UserStyleSheet() : nullptr, styles);
    GrvSyukeiSample->SetStyles(styles);
}

// Fills the fields from two sources: the settings document for the password and tab options, and
// the running program's variables for the rest. Without a document the password option falls back
// to true, the same default as for a missing entry, and the tab option stays unchecked.
void TFormSettei::Load() {
    const TXMLSettingType root = SettingInfo ? SettingInfo->IXMLSetting() : TXMLSettingType();
    if (!root.IsNull()) {
        const TXMLSystemType system = root.System();
        ChkBoxHidePassword->setChecked(
            GetChildBoolDef(system.Application(), QStringLiteral("HidePassword"), true));
        ChkBoxTabTableSync->setChecked(
            GetChildBoolDef(system.Other(), QStringLiteral("TabTableSync"), false));
    } else {
        ChkBoxHidePassword->setChecked(true);
    }
    ChkBoxAutoSqlLogSave->setChecked(ApplicationSettei.AutoSqlLogSave);
    // This also sets the font of the sample analyzer, which is why Load must run after
    // FillSamples. Without a shared analyzer the sample editor's own font is the starting point.
    SetSqlFont(ComMod && ComMod->SyntAnalSQL ? ComMod->SyntAnalSQL->DefaultFont() : SynSample->font());

    RdBtnAuto->setChecked(SimpleGridSettei.ColWidthMode == TColWidthMode::cmAuto);
    RdBtnFix->setChecked(SimpleGridSettei.ColWidthMode == TColWidthMode::cmFix);
    RdBtnDefine->setChecked(SimpleGridSettei.ColWidthMode == TColWidthMode::cmDefine);
    // The spin box clamps to 1 to 9999, so a stored width of 0 would show as 1 and be written as 1
    // on OK.
    JvVEditFixCol->setValue(SimpleGridSettei.FixColWidth);
    EditColWidth->setText(SimpleGridSettei.DefineColWidthArray);
    ChkBoxSelectSync->setChecked(SimpleGridSettei.SelectSync);

    {
        // The signals are held back because GridFontChanged would otherwise run before FGridFont,
        // the base it builds on, has been set below.
        const QSignalBlocker b1(FntCmbcGrid), b2(EdGridFontSize);
        FntCmbcGrid->setEditText(SimpleGridSettei.Font.Name);
        EdGridFontSize->setValue(SimpleGridSettei.Font.Size);
    }
    FGridFont = FontOfValues(ValuesOf(SimpleGridSettei.Font.Name, SimpleGridSettei.Font.Size));
    // Needed as an explicit call, since the blocked boxes sent no change signal and the samples
    // would still show their old font.
    GridFontChanged();
    const TFormatSettings& fs = FormatSettings();
    EditDate->setText(fs.ShortDateFormat);
    EditTime->setText(fs.LongTimeFormat);
    EditDateSeparate->setText(QString(fs.DateSeparator));
    EditTimeSeparate->setText(QString(fs.TimeSeparator));
    ChkBoxShowThousandSeparato->setChecked(ShowThousandSeparator);
    ChkMemoAsText->setChecked(MemoAsText);

    {
        // Held back for the same reason as the grid boxes: FSystemFont is set only after this
        // block.
        const QSignalBlocker b1(FntCmbcSystem), b2(EdSystemFontSize);
        FntCmbcSystem->setEditText(ApplicationSettei.Font.Name);
        EdSystemFontSize->setValue(ApplicationSettei.Font.Size);
    }
    FSystemFont = FontOfValues(ValuesOf(ApplicationSettei.Font.Name, ApplicationSettei.Font.Size));
    SystemFontChanged();
}

// The boxes win over the picked font for name and size; everything else comes from FGridFont. A
// size typed after picking a bold font therefore keeps it bold.
QFont TFormSettei::GridSampleFont() const {
    return WithNameAndSize(FGridFont, FntCmbcGrid->currentText(), EdGridFontSize->value());
}

QFont TFormSettei::SystemSampleFont() const {
    return WithNameAndSize(FSystemFont, FntCmbcSystem->currentText(), EdSystemFontSize->value());
}

// The one place where a new grid font reaches the samples, whether it comes from Load, the font
// button or a change in either box. Both grids take the same font.
void TFormSettei::GridFontChanged() {
    const QFont font = GridSampleFont();
    GrvSample->setFont(font);
    GrvSyukeiSample->setFont(font);
    if (ComMod)
        ComMod->SetTableStyle(ComMod->UserStyleSheet(), font);
}

void TFormSettei::SystemFontChanged() {
    EdSample->setFont(SystemSampleFont());
}

void TFormSettei::SetSqlFont(const QFont& font) {
    // Only the name and size count for the SQL editors.
    QFont plain(font.family());
    // A font sized in pixels reports -1 here and becomes 10 points, so FSqlFont has a positive
    // size when WriteSettings stores it.
    plain.setPointSize(font.pointSize() > 0 ? font.pointSize() : 10);
    // The hint steers Qt to a fixed-pitch substitute when the named family is not installed.
    plain.setStyleHint(QFont::Monospace);
    FSqlFont = plain;
    // The analyzer exists only from FillSamples on; before that the font is just remembered.
    if (FSampleAnalyzer)
        FSampleAnalyzer->SetDefaultFont(FSqlFont);
}

// Shows the page with this caption and marks its tree node, so it serves both clicks in the tree
// and calls from code. A caption that matches no page changes nothing.
void TFormSettei::SelectPage(const QString& caption) {
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->windowTitle() == caption) {
            PageControl1->setCurrentIndex(i);
            QTreeWidgetItem* top = TreeView1->topLevelItem(0);
            for (int n = 0; n < top->childCount(); ++n)
                if (top->child(n)->text(0) == caption && TreeView1->currentItem() != top->child(n)) {
                    // Setting the current item would send currentItemChanged, whose handler calls
                    // SelectPage again; the blocker keeps that from happening.
                    const QSignalBlocker block(TreeView1);
                    TreeView1->setCurrentItem(top->child(n));
                }
            return;
        }
}

QString TFormSettei::CurrentPageCaption() const {
    QWidget* page = PageControl1->currentWidget();
    return page ? page->windowTitle() : QString();
}

// ---- OK -----------------------------------------------------------------------------------------

void TFormSettei::WriteSettings(const TXMLSettingType& root) {
    // Changes the document in memory only, and only below its System element. Apply relies on
    // this: its snapshot covers just that element, so a write elsewhere would not be undone after
    // a failed save.
    const TXMLSystemType system = root.System();
    const TXMLSimpleGridType grid = system.SimpleGrid();
    // Stores 1 for the fixed width, 2 for the width list and 0 for the field size, which is also
    // the result when no button is checked.
    const int mode = RdBtnFix->isChecked() ? 1 : RdBtnDefine->isChecked() ? 2 : 0;
    grid.SetColWidthMode(mode);
    grid.SetFixColWidth(JvVEditFixCol->value());
    grid.SetSelectSync(ChkBoxSelectSync->isChecked());
    grid.SetDefineColWidthArray(EditColWidth->text());
    grid.SetShortDateFormat(EditDate->text());
    grid.SetLongTimeFormat(EditTime->text());
    // An empty separator field keeps the separator in use; a longer text gives its first character.
    const TFormatSettings& fs = FormatSettings();
    const QString dateSep = EditDateSeparate->text();
    const QString timeSep = EditTimeSeparate->text();
    grid.SetDateSeparator(dateSep.isEmpty() ? fs.DateSeparator : dateSep.at(0));
    grid.SetTimeSeparator(timeSep.isEmpty() ? fs.TimeSeparator : timeSep.at(0));
    grid.SetShowThousandSeparator(ChkBoxShowThousandSeparato->isChecked());
    grid.SetMemoAsText(ChkMemoAsText->isChecked());
    FontToXML(ValuesOf(FntCmbcGrid->currentText(), EdGridFontSize->value()), grid.Font());
    const TXMLApplicationType application = system.Application();
    FontToXML(ValuesOf(FntCmbcSystem->currentText(), EdSystemFontSize->value()), application.Font());
    // Name and size are written one by one from FSqlFont, which SetSqlFont has already reduced to
    // what the SQL editors use.
    const TXMLFontType sqlFont = system.FrSql().Font();
    sqlFont.SetName(FSqlFont.family());
    sqlFont.SetSize(FSqlFont.pointSize());
    application.SetHidePassword(ChkBoxHidePassword->isChecked());
    application.SetAutoSqlLogSave(ChkBoxAutoSqlLogSave->isChecked());
    system.Other().SetTabTableSync(ChkBoxTabTableSync->isChecked());
}

bool TFormSettei::Apply() {
    // Refused input changes nothing: the checks come before the first write.
    for (const auto& [edit, why] : {std::pair{EditDate, CheckShortDateFormat(EditDate->text())},
                                    std::pair{EditTime, CheckLongTimeFormat(EditTime->text())}}) {
        // Both patterns were checked when the list was built, and the first refused one is
        // reported. With both wrong the user sees the date message first and the time message on
        // the next OK.
        if (why.isEmpty())
            continue;
        // The page that holds both fields is brought to the front first, so that the focused field
        // can be seen whatever page was open.
        SelectPage(QString::fromUtf8(PageCaptions[4]));
        edit->setFocus();
        MyMessageDlg(why, TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0);
        return false;
    }
    // Without a settings object or document the saving step is skipped, and the steps after it
    // still run. A non-null root also proves that SettingInfo is set, which the save below depends
    // on.
    const TXMLSettingType root = SettingInfo ? SettingInfo->IXMLSetting() : TXMLSettingType();
    if (!root.IsNull()) {
        // The document is put back as it was when the file cannot be written, so that neither
        // this program nor a later save takes up options the user was told were not saved.
        const TXMLSystemType system = root.System();
        // Must be taken before WriteSettings. It is a detached clone, so the writes that follow do
        // not change it.
        const TXmlElement snapshot = system.CloneDetached();
        TXmlDocument doc = root.OwnerDocument();
        const bool wasModified = doc.Modified();
        WriteSettings(root);
        if (!SettingInfo->SaveDocument()) {
            system.RestoreFrom(snapshot);
            // The mark goes back to its value from before the writes: a document without pending
            // changes is not left marked as modified, and one with earlier changes keeps its mark.
            doc.SetModified(wasModified);
            // Returns before the style sheets are saved and before anything in the running program
            // is refreshed.
            return false;
        }
    }
    if (ComMod) {
        try {
            ComMod->SaveStyleSheets();
        } catch (const std::exception& e) {
            // The options are saved; the style file alone failed, and says so.
            ShowExceptionMessage(e);
        }
    }
    // The refresh steps come after the save and its early return, so the running program is not
    // updated from options that could not be stored. Each target is optional and is skipped when
    // null.
    if (SettingInfo)
        SettingInfo->LoadSettei();
    if (ComMod)
        ComMod->SetTableStyleSystem();
    if (FFrame)
        FFrame->SetFont();
    return true;
}
