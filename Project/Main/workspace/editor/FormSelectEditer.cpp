/*
 * Lets the user choose how a grid cell's value is to be viewed (text, rich text, picture or GUID)
 * and try that choice on the focused cell. The combo index ties the parts together: it is cast to
 * the TBolbType and, less one, selects the viewer page. Test reads the value through FocusedValue,
 * fills the matching viewer and reports anything that cannot be shown in a message. Navigate moves
 * the target view's focus and repeats the test once one has been run since the last change of
 * type. SetTargetTableView has to supply the view first, either a banded table or a card view.
 */
#include "Project/Main/workspace/editor/FormSelectEditer.h"

#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"
#include "Platform/Grid/RichTextValue.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

TFormSelectEditer::TFormSelectEditer(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormSelectEditer"));
    setWindowTitle(QStringLiteral("エディタ選択"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CmbType = new QComboBox;
    // The order must match both TBolbType and the order in which the pages are added below,
    // because the index is used for both. Filled before the signal is connected, so the handler
    // does not run during construction.
    CmbType->addItems({QString(), QStringLiteral("テキスト"), QStringLiteral("リッチテキスト"),
                       QStringLiteral("イメージ"), QStringLiteral("GUID")});
    top->addWidget(CmbType, 1);
    ActionList1 = new TActionList(this);
    ActTest = ActionList1->Add(QStringLiteral("ActTest"));
    ActTest->SetCaption(QStringLiteral("テスト"));
    ActTest->OnExecute = [this](TAction*) { Test(); };
    ActTest->OnUpdate = [this](TAction* a) { a->SetEnabled(ChosenType() != TBolbType::btNone); };
    ActOK = ActionList1->Add(QStringLiteral("ActOK"));
    ActOK->SetCaption(QStringLiteral("適用"));
    ActOK->OnExecute = [this](TAction*) {
        // Recorded before accept(), so the result is in place when the dialog closes.
        FBolbType = ChosenType();
        accept();
    };
    ActOK->OnUpdate = [this](TAction* a) { a->SetEnabled(ChosenType() != TBolbType::btNone); };
    BtnTest = new QPushButton(QStringLiteral("テスト"));
    BtnOK = new QPushButton(QStringLiteral("適用"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    connect(BtnTest, &QPushButton::clicked, this, [this] { ActTest->Execute(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { ActOK->Execute(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        ActTest->Execute();
        FBolbType = TBolbType::btNone;
        reject();
    });
    top->addWidget(BtnTest);
    top->addWidget(BtnOK);
    top->addWidget(BtnCancel);
    layout->addLayout(top);

    auto* nav = new QHBoxLayout;
    // Steps of -2 and 2 jump to the first and last row, -1 and 1 move by one; Navigate decodes
    // them.
    const std::pair<const char*, int> buttons[] = {{"|◀", -2}, {"◀", -1}, {"▶", 1}, {"▶|", 2}};
    for (const auto& [text, step] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setFixedWidth(40);
        connect(b, &QPushButton::clicked, this, [this, step = step] { Navigate(step); });
        nav->addWidget(b);
    }
    nav->addStretch();
    layout->addLayout(nav);

    Pages = new QStackedWidget;
    Memo = new QPlainTextEdit;
    Memo->setReadOnly(true);
    RichView = new QTextBrowser;
    ImageView = new QLabel;
    ImageView->setAlignment(Qt::AlignCenter);
    ImageView->setMinimumSize(64, 64);
    GuidMemo = new QPlainTextEdit;
    GuidMemo->setReadOnly(true);
    Pages->addWidget(Memo);
    Pages->addWidget(RichView);
    Pages->addWidget(ImageView);
    Pages->addWidget(GuidMemo);
    layout->addWidget(Pages, 1);

    auto* status = new QHBoxLayout;
    StatusPanel0 = new QLabel;
    StatusPanel0->setFixedWidth(120);
    StatusPanel1 = new QLabel;
    // The last panel reaches to the edge, as a status bar's last panel does, so a rich text's
    // reason for being read-only fits.
    StatusPanel1->setMinimumWidth(120);
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1, 1);
    layout->addLayout(status);

    connect(CmbType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 0 is the empty choice and has no page, hence the hidden stack and the offset of
        // one.
        Pages->setVisible(index > 0);
        if (index > 0)
            Pages->setCurrentIndex(index - 1);
        FBolbType = TBolbType::btNone;
        // A new type has not been tried yet, so Navigate moves without showing anything until the
        // next test.
        FTested = false;
        ClearViewers();
        ActionList1->UpdateActions();
        // The buttons are plain widgets not bound to the actions, so the enabled state is copied
        // over after the actions have updated.
        BtnTest->setEnabled(ActTest->Enabled());
        BtnOK->setEnabled(ActOK->Enabled());
    });
    // Matches the empty choice the combo starts with; the handler above has not run yet.
    BtnTest->setEnabled(false);
    BtnOK->setEnabled(false);
}

TFormSelectEditer::~TFormSelectEditer() = default;

void TFormSelectEditer::showEvent(QShowEvent* e) {
    // Resets everything by hand, since setCurrentIndex(0) emits no signal when the index is 0
    // already. Each showing therefore starts without a type, a page or an earlier test.
    ClearViewers();
    FBolbType = TBolbType::btNone;
    CmbType->setCurrentIndex(0);
    Pages->hide();
    FTestImage = 0;
    FTested = false;
    QDialog::showEvent(e);
}

void TFormSelectEditer::ClearViewers() {
    Memo->clear();
    RichView->clear();
    ImageView->clear();
    GuidMemo->clear();
    StatusPanel0->clear();
    StatusPanel1->clear();
}

void TFormSelectEditer::SetTargetTableView(QWidget* value) {
    FTargetTableView = value;
    QString caption;
    if (auto* view = qobject_cast<TGridBandedTableView*>(value)) {
        // The range check covers a view without a focused column; the title then ends after the
        // colon.
        if (view->FocusedColumn() >= 0 && view->FocusedColumn() < view->Columns().ColumnCount())
            caption = view->Columns().Column(view->FocusedColumn()).Caption;
    } else if (auto* card = qobject_cast<TGridCardView*>(value)) {
        if (card->FocusedColumn() >= 0 && card->FocusedColumn() < card->Columns().ColumnCount())
            caption = card->Columns().Column(card->FocusedColumn()).Caption;
    }
    setWindowTitle(QStringLiteral("エディタ選択 : ") + caption);
}

// Finds the dataset field behind a card view's focused column, or null for another kind of view, a
// missing model or dataset, or a column out of range. The dataset is handed out as soon as the
// column is valid, so it can be set even when the field is not found.
TField* TFormSelectEditer::CardField(TDataSet** dataSet) const {
    auto* card = qobject_cast<TGridCardView*>(FTargetTableView.data());
    if (!card || !card->Controller() || !card->Controller()->Model())
        return nullptr;
    TDataSet* ds = card->Controller()->Model()->DataSet();
    const int column = card->FocusedColumn();
    if (!ds || column < 0 || column >= card->Columns().ColumnCount())
        return nullptr;
    if (dataSet)
        *dataSet = ds;
    return ds->FindField(card->Columns().Column(column).FieldName);
}

TBolbType TFormSelectEditer::ChosenType() const {
    // The clamp turns the index -1 of a combo without a selection into 0, the empty choice.
    return static_cast<TBolbType>(std::clamp(CmbType->currentIndex(), 0, 4));
}

// Returns the raw value under the target view's focus. It throws when there is no focused cell or
// record, so that Test can treat this like a value that cannot be displayed.
QVariant TFormSelectEditer::FocusedValue() const {
    if (qobject_cast<TGridCardView*>(FTargetTableView.data())) {
        // The record view shows the dataset's current record, so the field holds its value.
        TDataSet* ds = nullptr;
        TField* field = CardField(&ds);
        // The field is tested first: when it is found, CardField has also set ds, so the calls on
        // ds are reached with a valid pointer.
        if (!field || !ds->Active() || ds->RecordCount() == 0)
            throw Exception(QStringLiteral("no focused record"));
        return field->Value();
    }
    auto* view = qobject_cast<TGridBandedTableView*>(FTargetTableView.data());
    if (!view || !view->Controller() || view->FocusedColumn() < 0)
        throw Exception(QStringLiteral("no focused cell"));
    const TGridColumn& column = view->Columns().Column(view->FocusedColumn());
    TDataSetModel* model = view->Controller()->Model();
    const int modelRow = view->FocusedModelRow();
    // The grid's column order may differ from the dataset's, so the model column is looked up by
    // field name.
    const int field = model->FieldIndex(column.FieldName);
    if (modelRow < 0 || field < 0)
        throw Exception(QStringLiteral("no focused record"));
    return model->data(model->index(modelRow, field), Qt::EditRole);
}

// Recognises a picture by its leading bytes and derives a short label from a class name:
// "TPngImage" loses the T and the ending "Image" and gives "Png", while "TBitmap" gives "Bitmap".
// Unknown data gives an empty label.
QString TFormSelectEditer::GraphicKindName(const QByteArray& bytes) {
    QString cls;
    if (bytes.startsWith("GIF"))
        cls = QStringLiteral("TGIFImage");
    else if (bytes.mid(1, 3) == "PNG")
        cls = QStringLiteral("TPngImage");
    else if (bytes.startsWith("\xFF\xD8"))
        cls = QStringLiteral("TJPEGImage");
    else if (bytes.startsWith("BM"))
        cls = QStringLiteral("TBitmap");
    if (cls.isEmpty())
        return {};
    QString name = cls.mid(1);
    if (name.endsWith(QStringLiteral("image"), Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

// Formats 16 bytes as a GUID whose first three groups are stored little-endian and whose last two
// are in byte order. The bytes 00 to 0F give {03020100-0504-0706-0809-0A0B0C0D0E0F}. Another
// length gives an empty string.
QString TFormSelectEditer::GuidText(const QByteArray& b) {
    if (b.size() != 16)
        return {};
    auto hex = [&](int from, int count, bool reverse) {
        QString s;
        for (int i = 0; i < count; ++i)
            s += QStringLiteral("%1").arg(quint8(b[reverse ? from + count - 1 - i : from + i]), 2, 16,
                                          QLatin1Char('0'));
        return s.toUpper();
    };
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(hex(0, 4, true), hex(4, 2, true), hex(6, 2, true), hex(8, 2, false), hex(10, 6, false));
}

void TFormSelectEditer::Test() {
    StatusPanel0->clear();
    StatusPanel1->clear();
    FBolbType = ChosenType();
    if (FBolbType == TBolbType::btNone) {
        FTestImage = 0;
        ClearViewers();
        return;
    }
    FTestImage = 1;
    // Set before the value is read, so a failed test counts too and moving to another row tries
    // again.
    FTested = true;
    try {
        const QVariant value = FocusedValue();
        // Binary values are taken as they are, others as UTF-8 text; the size shown counts these
        // bytes, so one kana counts as three.
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        // The English locale groups the digits with commas whatever the system's setting: 12345
        // appears as "12,345 バイト".
        const QString size =
            QLocale(QLocale::English).toString(qlonglong(bytes.size())) + QStringLiteral(" バイト");
        switch (FBolbType) {
        case TBolbType::btGuid:
            GuidMemo->setPlainText(GuidText(value.toByteArray()));
            break;
        case TBolbType::btMemo:
            Memo->setPlainText(value.toString());
            StatusPanel0->setText(size);
            break;
        case TBolbType::btRich: {
            // RTF, HTML or plain text, read as the rich-text editors read it.
            TRichTextValue rich;
            rich.Load(value, *RichView->document());
            StatusPanel0->setText(size);
            StatusPanel1->setText(rich.Message());
            StatusPanel1->setToolTip(rich.Message());
            break;
        }
        case TBolbType::btImage: {
            const QImage image = QImage::fromData(bytes);
            // Unreadable picture data takes the same route as a missing cell: the handler below
            // clears the viewers and shows the message.
            if (image.isNull())
                throw Exception(QStringLiteral("not a picture"));
            // Scaled once to the page's current size, so resizing the dialog does not rescale the
            // picture until the next test.
            ImageView->setPixmap(QPixmap::fromImage(image).scaled(Pages->size(), Qt::KeepAspectRatio));
            StatusPanel0->setText(size);
            StatusPanel1->setText(GraphicKindName(bytes));
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
        // Clears whatever was shown before, so an older value is not taken for the one that
        // failed.
        ClearViewers();
        MyMessageDlg(QStringLiteral("表示できません。"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
}

void TFormSelectEditer::Navigate(int step) {
    if (qobject_cast<TGridCardView*>(FTargetTableView.data())) {
        TDataSet* ds = nullptr;
        // The field is not used here; the call checks that the view has a usable focused column
        // and fetches the dataset to move.
        if (!CardField(&ds) || !ds->Active())
            return;
        if (step == -2)
            ds->First();
        else if (step == -1)
            ds->Prior();
        else if (step == 1)
            ds->Next();
        else
            ds->Last();
        if (FTested)
            Test();
        return;
    }
    auto* view = qobject_cast<TGridBandedTableView*>(FTargetTableView.data());
    if (!view || view->RowCount() == 0)
        return;
    const int last = view->RowCount() - 1;
    // A single step stops at the ends: in a view of 10 rows, a step of 1 from row 9 stays on row
    // 9.
    const int row = step == -2 ? 0 : step == 2 ? last : std::clamp(view->FocusedRow() + step, 0, last);
    // Has to precede the test, which reads the value from the newly focused row.
    view->SetFocusedRow(row);
    if (FTested)
        Test();
}
