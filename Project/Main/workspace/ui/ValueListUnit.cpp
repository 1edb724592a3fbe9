/*
 * Shows the current row of a dataset as a single vertical card, one line per visible field, under
 * a toolbar, a filter box and a clickable header. SetValueList is the hub: it binds the dataset,
 * turns its fields into columns, brings the current row into view and lays out the card. Later
 * dataset events, resizes and focus moves end in Layout, at once or through an idle call.
 * FScrollBarSetting holds layout back while the lines are being rebuilt. Commands act on the field
 * of the focused line, and larger editors open as separate dialogs that the frame tracks and
 * frees.
 */
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridDisplayText.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Ui/CommandTable.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int LayoutIdleKey = 1;
// The box is given this as its maximum count, so a 21st text inserted at the top pushes the last
// one off the end.
constexpr int MaxFilterHistory = 20;
// Bytes beyond this many are not shown (the line says how many there are).
constexpr int MaxHexBytes = 512;

// BLOB fields are not counted here, so CellText gives them the grid's display text instead of
// hexadecimal digits.
bool IsBytesType(TFieldType t) {
    return t == TFieldType::ftBytes || t == TFieldType::ftVarBytes;
}

bool IsMemoType(TFieldType t) {
    return t == TFieldType::ftMemo || t == TFieldType::ftWideMemo;
}

// Bytes as the line shows them: upper-case hexadecimal digits after "0x".
QString HexText(const QByteArray& bytes) {
    // The value is cut before it is converted, so a huge one costs at most 512 bytes of work. The
    // bytes 0A FF give 0x0AFF.
    QString text = QStringLiteral("0x") + QString::fromLatin1(bytes.left(MaxHexBytes).toHex().toUpper());
    // The count given is the full size: 600 bytes show 1024 digits followed by the note that there
    // are 600 bytes.
    if (bytes.size() > MaxHexBytes)
        text += QStringLiteral("… (%1 バイト)").arg(bytes.size());
    return text;
}

// Makes an SQL string literal by doubling the quotes inside: O'Brien becomes 'O''Brien'.
QString Quoted(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Types whose value SendText may write as a literal. Numbers, memos and the rest go into the SQL
// as bare text.
bool QuotedFieldType(TFieldType t) {
    return t == TFieldType::ftWideString || t == TFieldType::ftFixedWideChar || IsDateTimeFieldType(t);
}

// Runs a handler of a widget signal or event: no error crosses the event loop.
template <class F> auto Guarded(F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // After an error the caller gets a default value. For the key handlers that is false, so a key
    // whose handling raised counts as not handled. For void work the expression is simply void.
    return decltype(work())();
}

} // namespace

// Tracks one open field dialog. The dialog frees itself when the user closes it, which turns the
// QPointer null, and ShowPopupField sweeps such entries out. At most one entry per field is kept.
struct TFrameValueList::TDialogEntry {
    QPointer<TFormDBControlDialog> Dialog;
    TField* Field = nullptr; // Not owned; only compared.
    // The kind as requested, not as resolved, so asking for bdUnKnown and then for the kind it
    // resolves to counts as a change and replaces the dialog.
    TBlobDataType Kind = TBlobDataType::bdUnKnown;
};

// Picks the fields to list, in dataset order unless a sort is asked for. The filter looks for its
// text in the field name and in the display label, ignoring case, and one match is enough.
std::vector<TFieldItem> ValueListItems(TDataSet& inDataSet, bool inFilterOn, const QString& inFilterText,
                                       TSortDirection inSortDirection) {
    std::vector<TFieldItem> items;
    const QString filter = inFilterText.toUpper();
    for (TField* field : inDataSet.Fields()) {
        // The field that flags a modified row gets no line of its own; PaintValueCell reads it to
        // choose the text colour.
        if (!field->Visible() || field->Hidden() ||
            field->FieldName() == QLatin1String(GridModifiedFieldName))
            continue;
        // An empty filter text occurs in no name: the filter button pressed by hand lists nothing.
        if (inFilterOn && (filter.isEmpty() || (!field->FieldName().toUpper().contains(filter) &&
                                                !field->DisplayLabel().toUpper().contains(filter))))
            continue;
        // The FieldName of an item holds the display label, not the dataset's name for the field.
        // Sorting and line captions therefore go by the label.
        items.push_back({field->DisplayLabel(), field});
    }
    if (inSortDirection != TSortDirection::sdNon) {
        const bool descending = inSortDirection == TSortDirection::sdDsc;
        // Labels that differ only in case compare as equal, and the stable sort leaves them in
        // dataset order in both directions.
        std::stable_sort(items.begin(), items.end(), [descending](const TFieldItem& a, const TFieldItem& b) {
            const int c = a.FieldName.compare(b.FieldName, Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
    }
    return items;
}

// ---- construction -----------------------------------------------------------------------------

TFrameValueList::TFrameValueList(QWidget* AOwner) : QFrame(AOwner) {
    setObjectName(QStringLiteral("FrameValueList"));
    setWindowTitle(QStringLiteral("取得値"));
    // The order matters: the controller is built on the model, and CreateComponents hands the
    // controller to the card view.
    FModel = std::make_unique<TDataSetModel>();
    FController = std::make_unique<TGridDataController>(FModel.get());
    FController->SetGridMode(true);
    FModel->OnError = [](const QString& message) {
        MyMessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    };
    // The widgets come first because CreateActions fills ToolBar1, and SetFont and ApplySkin below
    // work on the card view and the header.
    CreateComponents();
    CreateActions();
    FMessages.On(WM_SETBLOBPROPERTIES,
                 [this](TMessage& m) { TcxGridControl::OnBlobPropertiesMessage(m, this); });
    FMessages.On(WM_VALUELIST_SETSCROLLBAR, [this](TMessage&) { ScheduleLayout(); });
    FSource.OnDataEvent = [this](TDataSource&, TDataEvent event, intptr_t) { DataSourceEvent(event); };
    // The model resets before the view hears of it: the card follows the current row afterwards.
    connect(FController.get(), &TGridDataController::RowsReset, this,
            [this] { DataSourceEvent(TDataEvent::deDataSetChange); });
    connect(FController.get(), &TGridDataController::RowsAppended, this,
            [this] { DataSourceEvent(TDataEvent::deRowsAppended); });
    SetFont();
    ApplySkin();
    UpdateCommands();
    // Options take effect in the record shown, not only in the next one.
    if (ComMod)
        connect(ComMod, &TComMod::StyleSheetsChanged, this, [this] { OptionsChanged(); });
    // The callback captures this frame, so the handle is kept and the destructor ends the
    // subscription.
    FFormatSubscription = SubscribeFormatSettingsChanged([this] { OptionsChanged(); });
}

TFrameValueList::~TFrameValueList() {
    if (FFormatSubscription >= 0)
        UnsubscribeFormatSettingsChanged(FFormatSubscription);
    // The dialogs are children of the top-level window, not of this frame, so Qt would leave them
    // open when the frame goes. They are deleted while the data source they may be using still
    // exists.
    FreeDialogs();
    // The handler is dropped before the dataset, so letting go of the dataset cannot call back
    // into a frame that is being torn down.
    FSource.OnDataEvent = nullptr;
    FSource.SetDataSet(nullptr);
    // The view goes before the model and controller it reads; its events no longer reach the
    // frame while it is being destroyed.
    disconnect(FController.get(), nullptr, this, nullptr);
    TGridCardView* view = cxDBCValue;
    // The member is cleared before the view is deleted because Layout, OptionsChanged and
    // eventFilter test it. An event raised during the deletion then finds no view instead of a
    // half-destroyed one.
    cxDBCValue = nullptr;
    view->viewport()->removeEventFilter(this);
    view->removeEventFilter(this);
    delete view;
}

bool TFrameValueList::event(QEvent* e) {
    // Registered messages are tried first; QFrame sees only what none of them handled.
    return FMessages.Dispatch(e) || QFrame::event(e);
}

// ---- form definition --------------------------------------------------------------------------

void TFrameValueList::CreateComponents() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    root->addWidget(ToolBar1);

    // The filter bar: the box fills the width less the button and 2 pixels.
    auto* filterBar = new QWidget(this);
    filterBar->setObjectName(QStringLiteral("PnlFilter"));
    auto* fl = new QHBoxLayout(filterBar);
    fl->setContentsMargins(0, 1, 0, 1);
    fl->setSpacing(2);
    EditFilter = new QComboBox(filterBar);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setEditable(true);
    EditFilter->setInsertPolicy(QComboBox::NoInsert);
    EditFilter->setMaxCount(MaxFilterHistory);
    EditFilter->lineEdit()->setPlaceholderText(QStringLiteral("フィールド名で絞込"));
    EditFilter->lineEdit()->setClearButtonEnabled(true);
    // The box and its inner line edit are both watched, since the line edit has the keyboard focus
    // while typing and eventFilter must see its Down key.
    EditFilter->installEventFilter(this);
    EditFilter->lineEdit()->installEventFilter(this);
    fl->addWidget(EditFilter, 1);
    MySpdBtnSibori = new QToolButton(filterBar);
    MySpdBtnSibori->setObjectName(QStringLiteral("MySpdBtnSibori"));
    MySpdBtnSibori->setCheckable(true);
    MySpdBtnSibori->setText(QStringLiteral("絞込"));
    MySpdBtnSibori->setToolTip(QStringLiteral("入力した文字を含むフィールドだけを表示します"));
    fl->addWidget(MySpdBtnSibori);
    root->addWidget(filterBar);
    connect(EditFilter, &QComboBox::editTextChanged, this,
            [this](const QString& text) { Guarded([&] { FilterChanged(text); }); });
    // Enter stores the text in the history. The list was already filtered while the text was being
    // typed.
    connect(EditFilter->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString text = EditFilter->currentText();
        if (text.isEmpty())
            return;
        // Removing and inserting items can change the edit text, and each such change would run
        // FilterChanged and rebuild the lines.
        const QSignalBlocker block(EditFilter);
        const int at = EditFilter->findText(text);
        // A text already in the history moves to the top instead of appearing twice.
        if (at >= 0)
            EditFilter->removeItem(at);
        EditFilter->insertItem(0, text);
        EditFilter->setCurrentIndex(0);
        // Removing the current item may have altered the text shown, so the copy taken at the
        // start is put back.
        EditFilter->setEditText(text);
    });
    // Connected to clicked, not toggled: FilterChanged sets the button from code, which emits no
    // clicked signal, so typing rebuilds the list once and not twice.
    connect(MySpdBtnSibori, &QToolButton::clicked, this, [this] { Guarded([&] { Rebuild(); }); });

    cxHeader1 = new QHeaderView(Qt::Horizontal, this);
    cxHeader1->setObjectName(QStringLiteral("cxHeader1"));
    // A header view shows sections only for a model's columns, so this empty one-column model
    // exists just to give it one.
    auto* headerModel = new QStandardItemModel(0, 1, cxHeader1);
    headerModel->setHorizontalHeaderLabels({QStringLiteral("フィールド名")});
    cxHeader1->setModel(headerModel);
    cxHeader1->setSectionsClickable(true);
    cxHeader1->setSortIndicatorShown(false);
    // The section must keep its own width, because that width is the caption width of the card
    // below and the user drags it to change it.
    cxHeader1->setStretchLastSection(false);
    cxHeader1->setHighlightSections(false);
    cxHeader1->setSectionResizeMode(QHeaderView::Interactive);
    cxHeader1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cxHeader1->resizeSection(0, 70);
    cxHeader1->setFixedHeight(cxHeader1->fontMetrics().height() + 8);
    root->addWidget(cxHeader1);
    connect(cxHeader1, &QHeaderView::sectionClicked, this,
            [this](int) { Guarded([&] { HeaderClicked(); }); });
    // Reports the user's drags. Layout blocks the header's signals while it sizes the section
    // itself, so its own changes do not come back here.
    connect(cxHeader1, &QHeaderView::sectionResized, this,
            [this](int, int, int size) { HeaderResized(size); });

    // Works as a window onto the card: the view inside can be taller than this area and is moved
    // up by the scroll position, while the area cuts off what sticks out. No Qt layout manages the
    // view; Layout sets its geometry.
    CardArea = new QWidget(this);
    CardArea->setObjectName(QStringLiteral("CardArea"));
    CardArea->setAutoFillBackground(true);
    CardArea->installEventFilter(this);
    root->addWidget(CardArea, 1);

    cxDBCValue = new TGridCardView(CardArea);
    cxDBCValue->setObjectName(QStringLiteral("cxDBCValue"));
    cxDBCValue->setFrameShape(QFrame::NoFrame);
    // Both bars of the view are hidden. ScrollBar1 does the visible scrolling, and the hidden
    // horizontal bar still serves ShowCurrentRecord to choose the card.
    cxDBCValue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxDBCValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TGridViewOptions o;
    o.MultiSelect = false;
    o.CellMultiSelect = false;
    o.Editing = true;
    o.Appending = true;
    o.HeaderSorting = false;
    o.ColumnMoving = false;
    o.TabCycles = false;
    cxDBCValue->SetOptions(o);
    // Layout computes the card width itself, so the view must not adjust it.
    cxDBCValue->SetCardAutoWidth(false);
    cxDBCValue->SetCardIndent(0);
    cxDBCValue->SetCellAutoHeight(true);
    cxDBCValue->SetCaptionAutoHeight(false);
    cxDBCValue->SetCaptionSeparator(QString());
    cxDBCValue->SetFixedCaptionWidth(FCaptionWidth);
    cxDBCValue->SetController(FController.get());
    cxDBCValue->viewport()->installEventFilter(this);
    cxDBCValue->installEventFilter(this);
    // Keys typed on the card arrive here and are marked as coming from outside an editor. Keys
    // typed in an in-place editor reach the same method through eventFilter.
    cxDBCValue->OnKeyDown = [this](QKeyEvent* e, bool& handled) {
        handled = Guarded([&] { return HandleCardKey(e, false); });
    };
    cxDBCValue->OnFocusedItemChanged = [this](int, int) { Guarded([&] { FocusedLineChanged(); }); };
    cxDBCValue->OnContextPopup = [this](const TGridCardHitInfo&, QPoint global) { ContextPopup(global); };

    ScrollBar1 = new QScrollBar(Qt::Vertical, CardArea);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->hide();
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int value) {
        if (!cxDBCValue)
            return;
        // Scrolling moves the whole view: at value 30 its top sits 30 pixels above the area.
        cxDBCValue->move(0, -value);
        int h = 0;
        FOldSelectTop = FocusedLineTop(h) - value;
    });
}

void TFrameValueList::CreateActions() {
    ActionList1 = new TActionList(this);
    // Every command is enabled as UpdateCommands decides for all of them.
    const auto row = [this](const char* id, TAction** bind, const QString& caption, const QString& hint,
                            std::function<void()> work) {
        // Any one command's update refreshes the whole set, because UpdateCommands works out all
        // the states together.
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = std::move(work),
                           .Update = [this](TAction&) { UpdateCommands(); },
                           .Hint = hint};
    };
    // Registration fills the action pointers through Bind and must come before the menus and the
    // toolbar, which look the commands up by their ids.
    RegisterCommands(
        *ActionList1,
        {
            row("ActSendField", &ActSendField, QStringLiteral("ﾌｨｰﾙﾄﾞ名送る"),
                QStringLiteral("フィールド名を送る"),
                [this] {
                    if (TField* f = FocusedField())
                        AddTextToSQL(f->FieldName());
                }),
            row("ActSend", &ActSend, QStringLiteral("ﾃﾞｰﾀ送る"), QStringLiteral("データを送る"),
                [this] {
                    // Empty text, as from a NULL field or a frame with no current row, sends
                    // nothing.
                    const QString text = SendText();
                    if (!text.isEmpty())
                        AddTextToSQL(text);
                }),
            row("ActCopyFieldName", &ActCopyFieldName, QStringLiteral("ﾌｨｰﾙﾄﾞ名ｺﾋﾟｰ"),
                QStringLiteral("フィールド名コピー"),
                [this] {
                    if (TField* f = FocusedField())
                        QGuiApplication::clipboard()->setText(f->FieldName());
                }),
            row("ActShowDialog", &ActShowDialog, QStringLiteral("ﾀﾞｲｱﾛｸﾞ表示"), QString(), [] {}),
            row("ActDBEditControl", &ActDBEditControl, QStringLiteral("テキスト（汎用）"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdText); }),
            row("ActDBMemoControl", &ActDBMemoControl, QStringLiteral("メモ"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdMemo); }),
            row("ActDBRichControl", &ActDBRichControl, QStringLiteral("リッチテキスト"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdRichText); }),
            row("ActDBImageControl", &ActDBImageControl, QStringLiteral("イメージ"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdImage); }),
            row("ActUnKnouwnControl", &ActUnKnouwnControl, QStringLiteral("型不明"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdUnKnown); }),
            row("ActDBBinaryControl", &ActDBBinaryControl, QStringLiteral("バイナリ"), QString(),
                [this] { ExecuteShowDialog(TBlobDataType::bdBinary); }),
            row("FileOpen1", &FileOpen1, QStringLiteral("ファイル読込"), QString(),
                [this] {
                    const QString name = AskFileName(false);
                    if (!name.isEmpty())
                        LoadFocusedFieldFromFile(name);
                }),
            row("FileSaveAs1", &FileSaveAs1, QStringLiteral("ファイル書出"), QString(),
                [this] {
                    const QString name = AskFileName(true);
                    if (!name.isEmpty())
                        SaveFocusedFieldToFile(name);
                }),
        });

    PopupDialog = new QMenu(this);
    PopupDialog->setObjectName(QStringLiteral("PopupDialog"));
    AddCommands(PopupDialog, *ActionList1,
                {"ActDBEditControl", "ActDBMemoControl", "ActDBRichControl", "ActDBImageControl",
                 "ActUnKnouwnControl"});
    // The command's own work is empty; it only carries the submenu with the editor kinds.
    ActShowDialog->Action()->setMenu(PopupDialog);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddCommands(PopupMenu1, *ActionList1,
                {"ActSendField", "ActSend", "ActCopyFieldName", "-", "ActShowDialog", "-", "FileOpen1",
                 "FileSaveAs1"});

    AddCommands(ToolBar1, *ActionList1, {"ActSendField", "ActSend", "ActCopyFieldName", "ActShowDialog"});
    // With its own work empty, the button has to open the menu on a plain click.
    if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActShowDialog->Action())))
        b->setPopupMode(QToolButton::InstantPopup);
    AddCommands(ToolBar1, *ActionList1, {"FileOpen1", "FileSaveAs1"});
}

// ---- per result -------------------------------------------------------------------------------

void TFrameValueList::AfterOpen(bool inKeepSetting) {
    // Returns the frame to its page: with no data source of its own, TargetDataSource, Rebuild and
    // HeaderClicked fall back to the page's module.
    FTargetDataSource = nullptr;
    SetValueList(PageDataSet(), inKeepSetting);
}

// Null without a parent form or a module, which SetValueList takes as nothing to show.
TDataSet* TFrameValueList::PageDataSet() const {
    // As the grid beside it: the module's dataset, whether or not its data source is connected.
    TCustomDsMod* mod = TargetDsMod();
    return mod ? mod->DataSet() : nullptr;
}

void TFrameValueList::AfterOpen(TDataSource* inDataSource, bool inKeepSetting) {
    // Kept for later use without taking ownership. Rebuild and HeaderClicked ask it for its
    // dataset again, so it must live as long as it is set here.
    FTargetDataSource = inDataSource;
    // A data source of its own has no page: nothing to send to, no table to name.
    for (TAction* a : {ActSendField, ActSend, ActDBRichControl, ActDBImageControl, ActUnKnouwnControl})
        a->SetVisible(false);
    SetValueList(inDataSource ? inDataSource->DataSet() : nullptr, inKeepSetting);
}

void TFrameValueList::BeforeClose() {
    // The editor closes while its row is still bound. The lines themselves stay, so that an
    // AfterOpen with inKeepSetting can show the next result in them.
    cxDBCValue->HideEditor(false);
    Bind(nullptr);
}

void TFrameValueList::AfterClose() {
    FSortDirection = TSortDirection::sdNon;
    ApplyHeaderOrder();
    // Ends updates still open on the view, including one SetValueList may have begun if the close
    // happens in the middle of it.
    while (cxDBCValue->Updating())
        cxDBCValue->EndUpdate();
    // Zero tells an interrupted SetValueList that its update has already been ended here, so it
    // does not end it a second time.
    FSuspend = 0;
    FScrollBarSetting = false;
}

void TFrameValueList::ClearAll() {
    RemoveLines();
    FreeDialogs();
    // An index of -1 means no table. With the name empty, BuildLines marks no primary keys and
    // ShowPopupField looks up no Japanese field name.
    FCuurentDBTableIndex = -1;
    FCuurentDBTableName.clear();
    FEditTableName_Text.clear();
}

// Builds the lines anew for the dataset in use. As the settings are not kept, open field dialogs
// are deleted and the focus returns to the first line.
void TFrameValueList::Rebuild() {
    SetValueList(FTargetDataSource ? FTargetDataSource->DataSet() : PageDataSet(), false);
}

// Keeps the model and the frame's data source on the same dataset; passing the one already bound
// changes nothing.
void TFrameValueList::Bind(TDataSet* inDataSet) {
    if (FModel->DataSet() != inDataSet) {
        try {
            FModel->SetDataSet(inDataSet);
        } catch (...) {
            // If the model fails on the new dataset, both sides are left empty, so neither goes on
            // observing a dataset the other does not have. The error still goes to the caller.
            FModel->SetDataSet(nullptr);
            FSource.SetDataSet(nullptr);
            throw;
        }
    }
    if (FSource.DataSet() != inDataSet)
        FSource.SetDataSet(inDataSet);
}

// Takes the lines off the card without unbinding the dataset. The editor goes first, since its
// column is about to vanish, and the column-to-line table is cleared with the columns it
// describes.
void TFrameValueList::RemoveLines() {
    cxDBCValue->HideEditor(false);
    cxDBCValue->Columns().ClearColumns();
    FLineOfColumn.clear();
}

// Shows a dataset on the card. With inKeepSetting the lines, dialogs and focus stay and only the
// binding changes; otherwise everything is rebuilt. A null or inactive dataset leaves the frame
// unbound.
void TFrameValueList::SetValueList(TDataSet* ds, bool inKeepSetting) {
    // While this is set, DataSourceEvent returns early and FocusedLineChanged skips its layout, so
    // events raised by the binding do not lay out a half-built card.
    FScrollBarSetting = true;
    cxDBCValue->BeginUpdate();
    // Notes that this call has an update open on the view. AfterClose may end it early and set the
    // count to zero, which is why it is tested before EndUpdate below.
    ++FSuspend;
    try {
        if (inKeepSetting) {
            // Existing lines work with a reopened dataset because they refer to fields by name and
            // look them up on each use.
            Bind(ds && ds->Active() ? ds : nullptr);
        } else {
            // Lines and dialogs of the old result go before the new dataset is bound, so that none
            // is left pointing at its fields.
            RemoveLines();
            FreeDialogs();
            if (ds && ds->Active()) {
                Bind(ds);
                BuildLines(*ds);
            } else {
                Bind(nullptr);
            }
        }
    } catch (...) {
        if (FSuspend > 0) {
            --FSuspend;
            cxDBCValue->EndUpdate();
        }
        FScrollBarSetting = false;
        throw;
    }
    if (FSuspend > 0) {
        --FSuspend;
        cxDBCValue->EndUpdate();
    }
    // Cleared before the record is shown, so that focus changes from here on lay out the finished
    // card.
    FScrollBarSetting = false;
    ShowCurrentRecord();
    if (!inKeepSetting) {
        const std::vector<int> lines = cxDBCValue->Columns().DisplayColumns();
        if (!lines.empty())
            cxDBCValue->SetFocusedColumn(lines.front());
    }
    // A refresh keeps the focused line at the same height on screen, while a new result starts at
    // the top of the card.
    Layout(inKeepSetting ? TScrollKeep::skKeepDistance : TScrollKeep::skResetTop);
    // Forgetting the name makes the call below report the field to OnEditFieldEnter, even when the
    // new result focuses a field with the same name as before.
    FLastFocusedField.clear();
    FocusedLineChanged();
}

// Turns the filtered and sorted fields into card columns. Expects the old columns to be gone
// already, as it only adds.
void TFrameValueList::BuildLines(TDataSet& ds) {
    const std::vector<TFieldItem> items =
        ValueListItems(ds, MySpdBtnSibori->isChecked(), EditFilter->currentText(), FSortDirection);
    TCustomDsMod* mod = TargetDsMod();
    TCustomConnectionMod* conn = mod ? mod->ConnectionMod() : nullptr;
    // Without a connection from the page's module, the one of the data module is used.
    if (!conn && FDatMod)
        conn = FDatMod->ConnectionMod();
    // Key columns can be marked only when the rows come from a known table; in the other modes
    // there is no table name to ask the connection about.
    const bool keys = FSelectMode == TSelectMode::smTable && conn && ComMod &&
                      ComMod->StyleColHeadPrimaryKey && !FCuurentDBTableName.isEmpty();
    TGridColumnSet& columns = cxDBCValue->Columns();
    columns.BeginUpdate();
    for (size_t i = 0; i < items.size(); ++i) {
        TField* field = items[i].Field;
        TGridColumn c;
        c.Name = field->FieldName();
        c.FieldName = field->FieldName();
        c.Caption = items[i].FieldName;
        c.BandIndex = 0;
        // The position follows the item order, which is how filter and sort order reach the card.
        c.ColPosition = int(i);
        TcxGridControl::SetProperties(c, field, MemoAsText, cxDBCValue);
        if (keys && conn->IsPrimaryKey(FCuurentDBTableName, field->FieldName()))
            c.HeaderStyle = *ComMod->StyleColHeadPrimaryKey;
        columns.AddColumn(c);
    }
    columns.Changed();
    columns.EndUpdate();
    // Maps a column index to its line on the card, with -1 for a column not shown; PaintValueCell
    // uses it to alternate colours. If three columns are displayed in the order 2, 0, the table
    // reads 1, -1, 0.
    FLineOfColumn.assign(size_t(columns.ColumnCount()), -1);
    const std::vector<int> lines = columns.DisplayColumns();
    for (size_t i = 0; i < lines.size(); ++i)
        FLineOfColumn[size_t(lines[i])] = int(i);
}

// ---- the current row --------------------------------------------------------------------------

int TFrameValueList::CurrentCardRow() const {
    // Gives -1 when there is no card to show: no dataset, a closed one, or a current row the
    // controller does not hold at this moment. Callers treat any negative row as nothing to do.
    if (!FModel->DataSet() || !FModel->DataSet()->Active())
        return -1;
    const int row = FModel->CurrentRow();
    return row >= 0 && row < FController->RowCount() ? row : -1;
}

void TFrameValueList::ShowCurrentRecord() {
    const int row = CurrentCardRow();
    if (row < 0)
        return;
    // The card view shows cards from its top row on; the frame's card is exactly one high, so the
    // top row is the one card shown.
    QScrollBar* bar = cxDBCValue->horizontalScrollBar();
    // The hidden horizontal bar counts in cards, so its value is the row at the top.
    if (cxDBCValue->TopRow() != row) {
        // A scroll bar limits its value to its maximum. With a maximum of 3, asking for row 7
        // would show row 3, so the range is raised first.
        if (bar->maximum() < row)
            bar->setMaximum(row);
        bar->setValue(row);
    }
    // The focused row follows the dataset's current row; FocusedLineTop measures on the focused
    // row and depends on this.
    if (cxDBCValue->FocusedRow() != row)
        cxDBCValue->SetFocusedRow(row);
}

void TFrameValueList::DataSourceEvent(TDataEvent event) {
    switch (event) {
    // These events can change which row is shown or how high its lines are; others are ignored.
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deRowsAppended:
    case TDataEvent::deUpdateState:
    case TDataEvent::deFieldChange:
        break;
    default:
        return;
    }
    if (FScrollBarSetting)
        return;
    ShowCurrentRecord();
    ScheduleLayout();
    // A move to another record is laid out at once, so that the new card does not appear at the
    // old card's height. Layout clears the flag set by ScheduleLayout, which leaves the queued
    // call with nothing to do.
    if (event == TDataEvent::deDataSetScroll || event == TDataEvent::deDataSetChange)
        Layout(TScrollKeep::skFollowFocus);
}

// ---- layout -----------------------------------------------------------------------------------

void TFrameValueList::ScheduleLayout() {
    // The flag gathers requests: whichever layout runs first clears it, and an idle call that
    // comes later finds it off and does nothing.
    FNeedSetScrollBar = true;
    RunWhenIdle(this, LayoutIdleKey, [this] {
        if (FNeedSetScrollBar)
            Layout(TScrollKeep::skFollowFocus);
    });
}

void TFrameValueList::SetScrollBar(bool inResetTop) {
    Layout(inResetTop ? TScrollKeep::skResetTop : TScrollKeep::skFollowFocus);
}

// Returns the focused line's distance from the top of its card, whatever the scroll position, and
// its height through the parameter. Both are 0 when no line is focused or its rectangle is empty.
int TFrameValueList::FocusedLineTop(int& height) const {
    height = 0;
    const int row = cxDBCValue->FocusedRow();
    const int column = cxDBCValue->FocusedColumn();
    if (row < 0 || column < 0)
        return 0;
    const QRect card = cxDBCValue->CardRect(row);
    const QRect cell = cxDBCValue->CellRect(row, column);
    if (card.isEmpty() || cell.isEmpty())
        return 0;
    height = cell.height();
    return cell.top() - card.top();
}

// Works out the caption width for a given card width. Once a ratio is known, the caption grows and
// shrinks with the card; a width of 0 or less returns the stored caption width.
int TFrameValueList::CaptionWidthFor(int cardWidth) {
    if (cardWidth <= 0)
        return FCaptionWidth;
    // The ratio is fixed by the first card at least twice as wide as the caption. A caption of 70
    // on a card of 280 gives 0.25, so a card of 400 later gets 100.
    if (FCaptionRatio <= 0 && cardWidth >= 2 * FCaptionWidth)
        FCaptionRatio = double(FCaptionWidth) / cardWidth;
    // A card too narrow to fix a ratio gets at most half its width as caption: 70 on a card of 100
    // becomes 50.
    if (FCaptionRatio <= 0)
        return std::min(FCaptionWidth, cardWidth / 2);
    // At least 16 pixels are kept so that a narrow card still shows some caption: 0.05 of 200
    // would be 10 and becomes 16.
    return std::max(16, int(std::lround(cardWidth * FCaptionRatio)));
}

// Gives the view the width and reads back the card height that results. The widths stay set
// afterwards, and Layout relies on that: its last call decides the final card and caption widths.
int TFrameValueList::MeasureCard(int row, int width) {
    cxDBCValue->resize(width, std::max(cxDBCValue->height(), 1));
    const int captionWidth = CaptionWidthFor(width);
    cxDBCValue->SetCardWidth(width);
    cxDBCValue->SetFixedCaptionWidth(captionWidth);
    const QRect card = cxDBCValue->CardRect(row);
    return card.height();
}

// Sizes the card, the header and the scroll bar for the current row, and picks the scroll position
// that the keep mode asks for.
void TFrameValueList::Layout(TScrollKeep keep) {
    FNeedSetScrollBar = false;
    if (!cxDBCValue)
        return;
    const QRect area = CardArea->rect();
    const int row = CurrentCardRow();
    const bool hasCard = row >= 0 && !cxDBCValue->Columns().DisplayColumns().empty();
    // Sizing the header section from here would otherwise run HeaderResized, which would take the
    // computed width for the user's choice and schedule another layout.
    const QSignalBlocker headerBlock(cxHeader1);
    // With no row or no lines the view simply fills the area, and the header still follows the
    // caption width.
    if (!hasCard) {
        ScrollBar1->hide();
        cxDBCValue->setGeometry(area);
        cxDBCValue->SetCardWidth(std::max(40, area.width()));
        const int caption = CaptionWidthFor(area.width());
        cxDBCValue->SetFixedCaptionWidth(caption);
        cxHeader1->resizeSection(0, caption);
        return;
    }
    const int barWidth = ScrollBar1->sizeHint().width();
    int width = std::max(40, area.width());
    int h = MeasureCard(row, width);
    const bool bar = h + 5 >= area.height();
    // The bar takes width from the card, and a narrower card can wrap its texts into more lines,
    // so the height is measured again.
    if (bar) {
        width = std::max(40, area.width() - barWidth);
        h = MeasureCard(row, width);
    }
    const int caption = cxDBCValue->FixedCaptionWidth();
    cxHeader1->resizeSection(0, caption);
    // One card only: the grid is as high as the card, the rest of the area stays empty.
    const int gridHeight = h + 4;
    // The range is the part of the grid that does not fit. A card of 500 pixels makes a grid of
    // 504, and an area of 300 leaves 204 to scroll.
    const int maximum = std::max(0, std::max(gridHeight, area.height()) - area.height());
    int lineHeight = 0;
    // Taken after the last measurement, since line positions depend on the final width.
    const int top = FocusedLineTop(lineHeight);
    int position = ScrollBar1->value();
    switch (keep) {
    case TScrollKeep::skResetTop:
        position = 0;
        break;
    case TScrollKeep::skKeepDistance:
        // If the focused line sat 70 pixels below the top of the area and is now 150 down the
        // card, the position becomes 80.
        position = top - FOldSelectTop;
        break;
    case TScrollKeep::skFollowFocus:
        // Scrolls just far enough to bring the focused line into view. In an area of 300 at
        // position 0, a line at 290 with height 20 ends at 314 with its margin, so the position
        // becomes 14. A line already in view moves nothing.
        if (top < position)
            position = top;
        else if (top + lineHeight + 4 > position + area.height())
            position = top + lineHeight + 4 - area.height();
        break;
    }
    position = std::clamp(position, 0, maximum);
    FOldSelectTop = top - position;
    {
        // The bar's handler would move the view in between; the geometry set at the end places it
        // once, with its new size.
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setRange(0, maximum);
        ScrollBar1->setPageStep(std::max(1, area.height()));
        ScrollBar1->setSingleStep(std::max(1, cxDBCValue->fontMetrics().height() + 4));
        ScrollBar1->setValue(position);
    }
    if (bar) {
        ScrollBar1->setGeometry(area.width() - barWidth, 0, barWidth, area.height());
        ScrollBar1->show();
    } else {
        ScrollBar1->hide();
    }
    // The view starts above the area by the scroll position, as the bar's handler also places it.
    cxDBCValue->setGeometry(0, -position, width, gridHeight);
}

// ---- filter, order, header --------------------------------------------------------------------

bool TFrameValueList::FilterOn() const {
    return MySpdBtnSibori->isChecked();
}

void TFrameValueList::FilterChanged(const QString& text) {
    // The button follows the text: typing presses it, and clearing the box releases it and lists
    // the fields unfiltered again.
    MySpdBtnSibori->setChecked(!text.isEmpty());
    Rebuild();
}

// Changes only the stored order and the arrow in the header. The lines keep their old order until
// Rebuild or a new result.
void TFrameValueList::SetSortDirection(TSortDirection Value) {
    FSortDirection = Value;
    ApplyHeaderOrder();
}

void TFrameValueList::ApplyHeaderOrder() {
    if (FSortDirection == TSortDirection::sdNon) {
        cxHeader1->setSortIndicatorShown(false);
    } else {
        cxHeader1->setSortIndicatorShown(true);
        cxHeader1->setSortIndicator(0, FSortDirection == TSortDirection::sdAsc ? Qt::AscendingOrder
                                                                               : Qt::DescendingOrder);
    }
}

void TFrameValueList::HeaderClicked() {
    TDataSet* ds = FTargetDataSource ? FTargetDataSource->DataSet() : PageDataSet();
    if (!ds) {
        SetSortDirection(TSortDirection::sdNon);
        return;
    }
    // Clicks go round from dataset order to ascending, to descending and back to dataset order.
    SetSortDirection(FSortDirection == TSortDirection::sdNon   ? TSortDirection::sdAsc
                     : FSortDirection == TSortDirection::sdAsc ? TSortDirection::sdDsc
                                                               : TSortDirection::sdNon);
    Rebuild();
}

void TFrameValueList::HeaderResized(int newSize) {
    if (newSize <= 0)
        return;
    FCaptionWidth = newSize;
    const int cardWidth = cxDBCValue->width();
    // The user's width replaces the ratio used so far: 120 on a card of 400 gives 0.3 from now on.
    // The limits stop the caption or the value from taking the whole card.
    if (cardWidth > 0)
        FCaptionRatio = std::clamp(double(newSize) / cardWidth, 0.05, 0.95);
    cxDBCValue->SetFixedCaptionWidth(newSize);
    ScheduleLayout();
}

// ---- focus, keys, wheel -----------------------------------------------------------------------

TField* TFrameValueList::FocusedField() const {
    const int column = cxDBCValue->FocusedColumn();
    TDataSet* ds = FModel->DataSet();
    if (!ds || column < 0 || column >= cxDBCValue->Columns().ColumnCount())
        return nullptr;
    // Looked up by name each time, because lines kept across a reopen may meet new field objects.
    // The result is null when the dataset has no field of that name.
    return ds->FindField(cxDBCValue->Columns().Column(column).FieldName);
}

void TFrameValueList::SetFocusedField(TField* inField) {
    if (!inField)
        return;
    const int column = cxDBCValue->Columns().IndexOfField(inField->FieldName());
    // A field without a line, for example one filtered out, leaves the focus where it is.
    if (column >= 0)
        cxDBCValue->SetFocusedColumn(column);
}

std::vector<TField*> TFrameValueList::ListedFields() const {
    std::vector<TField*> fields;
    TDataSet* ds = FModel->DataSet();
    for (int c : cxDBCValue->Columns().DisplayColumns()) {
        TField* f = ds ? ds->FindField(cxDBCValue->Columns().Column(c).FieldName) : nullptr;
        // A line whose field is not in the dataset adds a null, so that positions in the result
        // match the lines. Callers must expect nulls.
        fields.push_back(f);
    }
    return fields;
}

void TFrameValueList::FocusedLineChanged() {
    if (!FScrollBarSetting)
        Layout(TScrollKeep::skFollowFocus);
    TField* field = FocusedField();
    const QString name = field ? field->FieldName() : QString();
    // Moving to another record keeps the focused line, and the same field name is not reported a
    // second time.
    if (name == FLastFocusedField)
        return;
    // Stored before the handler runs, so a focus event raised inside the handler does not report
    // the same field again.
    FLastFocusedField = name;
    if (field && OnEditFieldEnter)
        OnEditFieldEnter(field);
}

void TFrameValueList::MoveLine(int delta) {
    if (CurrentCardRow() < 0)
        return;
    const std::vector<int> lines = cxDBCValue->Columns().DisplayColumns();
    if (lines.empty())
        return;
    const auto at = std::find(lines.begin(), lines.end(), cxDBCValue->FocusedColumn());
    // If no displayed line has the focus, counting starts at the first one.
    const int index = at == lines.end() ? 0 : int(at - lines.begin());
    // Stops at the first and last line without wrapping round.
    const int next = std::clamp(index + delta, 0, int(lines.size()) - 1);
    if (at == lines.end() || next != index)
        cxDBCValue->SetFocusedColumn(lines[size_t(next)]);
}

void TFrameValueList::ScrollByPage(int direction) {
    // Moves by the page step Layout sets, which is the height of the area. The focused line stays
    // focused even if it scrolls out of sight.
    ScrollBar1->triggerAction(direction > 0 ? QAbstractSlider::SliderPageStepAdd
                                            : QAbstractSlider::SliderPageStepSub);
}

bool TFrameValueList::CardFocused() const {
    QWidget* focus = QApplication::focusWidget();
    // An in-place editor is a descendant of the view, so typing in one counts as focus on the
    // card.
    return focus && (focus == cxDBCValue || cxDBCValue->isAncestorOf(focus));
}

bool TFrameValueList::Editing() const {
    return cxDBCValue->Editor() != nullptr;
}

// Handles a key for the card and returns true when the key is used up. The second argument tells
// whether it was typed in an in-place editor, where more keys are left to the editor.
bool TFrameValueList::HandleCardKey(QKeyEvent* e, bool inEditor) {
    // The keypad flag is dropped so that Enter and the arrows on the number pad count as keys
    // without modifiers.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    TGridInplaceEditor* editor = cxDBCValue->Editor();
    // Multi-line editors keep Enter, and an open popup keeps every key.
    const bool multiLine = editor && (editor->Kind() == TGridEditorKind::ekMemo ||
                                      editor->Kind() == TGridEditorKind::ekRichText);
    const bool popupOpen = editor && editor->Popup() && editor->Popup()->isVisible();
    if (inEditor && popupOpen)
        return false;
    // Closes the editor before the focus moves. Keys from outside an editor leave it alone.
    auto leaveEditor = [&] {
        if (inEditor && cxDBCValue->Editor())
            cxDBCValue->HideEditor(true);
    };
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter goes to the next line, but in a memo or rich-text editor it must stay a line
        // break.
        if (mods != Qt::NoModifier || (inEditor && multiLine))
            return false;
        leaveEditor();
        MoveLine(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With no card to move on, a plain arrow key is still used up outside an editor, so the
        // view does not act on it. With modifiers, or inside an editor, it is passed on.
        if (mods != Qt::NoModifier || CurrentCardRow() < 0)
            return !inEditor && mods == Qt::NoModifier;
        leaveEditor();
        MoveLine(e->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The page keys scroll the card from inside an editor too, and leave the editor open.
        ScrollByPage(e->key() == Qt::Key_PageDown ? 1 : -1);
        return true;
    case Qt::Key_C:
        if (inEditor || mods != Qt::ControlModifier)
            return false;
        // Enabled states depend on focus and editing at this moment, so they are worked out again
        // before the command is tested.
        UpdateCommands();
        if (ActCopyFieldName->Enabled())
            ActCopyFieldName->Execute();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The card shows the dataset's current row: these keys never move to another record.
        if (inEditor)
            return false;
        // Home and End are moves too large for any list, cut down by MoveLine. Half of INT_MAX
        // leaves room to add the current index without overflow.
        if (e->key() == Qt::Key_Home || e->key() == Qt::Key_End)
            MoveLine(e->key() == Qt::Key_End ? INT_MAX / 2 : -INT_MAX / 2);
        else if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
            MoveLine(e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier) ? 1 : -1);
        return true;
    default:
        return false;
    }
}

bool TFrameValueList::eventFilter(QObject* watched, QEvent* event) {
    if (cxDBCValue && watched == cxDBCValue->viewport()) {
        if (event->type() == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(event);
            const int delta = w->angleDelta().y();
            // The wheel moves the focus by one line whatever the size of the turn. During an edit
            // it does nothing, so the value being typed keeps its line.
            if (delta != 0 && !Editing())
                MoveLine(delta < 0 ? 1 : -1);
            // Used up in both cases, otherwise the view would scroll to another card.
            w->accept();
            return true;
        }
        if (event->type() == QEvent::ChildPolished) {
            // An in-place editor opened: its keys go through the frame first.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                // The focus may sit in a widget inside the editor, so its inner widgets are
                // watched too.
                child->installEventFilter(this);
                for (QWidget* w : child->findChildren<QWidget*>())
                    w->installEventFilter(this);
            }
        }
        return false;
    }
    if (watched == CardArea && event->type() == QEvent::Resize) {
        // Put off until idle, since a resize by dragging sends many of these events.
        ScheduleLayout();
        return false;
    }
    // A line's editor-kind button posts its choice to the card's parent, the card area: the frame
    // answers it.
    if (watched == CardArea && event->type() == QEvent::Type(WM_SETBLOBPROPERTIES)) {
        Guarded([&] { TcxGridControl::OnBlobPropertiesMessage(*static_cast<TMessage*>(event), this); });
        return true;
    }
    if ((watched == EditFilter || (EditFilter && watched == EditFilter->lineEdit())) &&
        event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Down opens the history from the text box; with an empty history the key keeps its usual
        // effect.
        if (k->key() == Qt::Key_Down && EditFilter->count() > 0) {
            EditFilter->showPopup();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress && cxDBCValue && cxDBCValue->Editor()) {
        auto* w = qobject_cast<QWidget*>(watched);
        TGridInplaceEditor* editor = cxDBCValue->Editor();
        // Returning false lets the editor have the key, so ordinary typing goes through untouched.
        if (w && (w == editor || editor->isAncestorOf(w)))
            return Guarded([&] { return HandleCardKey(static_cast<QKeyEvent*>(event), true); });
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameValueList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ScheduleLayout();
}

// ---- properties -------------------------------------------------------------------------------

void TFrameValueList::SetDatMod(TDatMod* Value) {
    FDatMod = Value;
}

TCustomDsMod* TFrameValueList::TargetDsMod() const {
    return FParentFormDataSet ? FParentFormDataSet->DsMod() : nullptr;
}

// A data source given to AfterOpen takes precedence over the page's own.
TDataSource* TFrameValueList::TargetDataSource() const {
    if (FTargetDataSource)
        return FTargetDataSource;
    TCustomDsMod* mod = TargetDsMod();
    return mod ? mod->DataSource() : nullptr;
}

// The dataset actually bound, so it is null from BeforeClose until the next AfterOpen, even if the
// page still has one.
TDataSet* TFrameValueList::TargetDataSet() const {
    return FModel->DataSet();
}

TCustomConnectionMod* TFrameValueList::ConnectionMod() const {
    TCustomDsMod* mod = TargetDsMod();
    if (mod && mod->ConnectionMod())
        return mod->ConnectionMod();
    return FDatMod ? FDatMod->ConnectionMod() : nullptr;
}

// Chooses the table by its place in the connection's list, and with it the name used for key marks
// and the title used for dialogs.
void TFrameValueList::SetCuurentDBTableIndex(int Value) {
    FCuurentDBTableIndex = Value;
    FCuurentDBTableName.clear();
    // Stands as the title unless a table is found below.
    FEditTableName_Text = QStringLiteral("SQL");
    if (Value < 0)
        return;
    TCustomConnectionMod* conn = ConnectionMod();
    // An index the connection's list does not hold names no table.
    if (!conn || Value >= int(conn->DBTableList().size())) {
        // With 5 tables the valid indexes are 0 to 4; asking for 5 ends as -1, the same as no
        // table.
        FCuurentDBTableIndex = -1;
        return;
    }
    const TTableInfo& info = conn->DBTableList()[size_t(Value)];
    FCuurentDBTableName = info.TableName;
    FEditTableName_Text =
        FJapaneseMode && !info.JapaneseTableName.isEmpty() ? info.JapaneseTableName : info.TableName;
}

// Table mode leaves the title alone, because SetCuurentDBTableIndex sets it from the table.
void TFrameValueList::SetSelectMode(TSelectMode Value) {
    FSelectMode = Value;
    if (Value == TSelectMode::smSQL)
        FEditTableName_Text = QStringLiteral("SQL");
    else if (Value == TSelectMode::smFile)
        FEditTableName_Text = QStringLiteral("FILE");
}

void TFrameValueList::SetShowNull(bool Value) {
    FShowNull = Value;
    TGridViewOptions o = cxDBCValue->Options();
    // CellText covers the cells the frame paints itself. The marker in the view's options is there
    // for the view's own drawing, which takes over after ApplyNoSkin.
    o.NullMarker = Value ? QStringLiteral("<null>") : QString();
    cxDBCValue->SetOptions(o);
    cxDBCValue->viewport()->update();
}

// ---- look -------------------------------------------------------------------------------------

void TFrameValueList::OptionsChanged() {
    // Applies changed formats and styles to the lines already on the card. With no open dataset
    // there is nothing to do, as BuildLines sets them for the next result.
    TDataSet* ds = FModel->DataSet();
    if (!cxDBCValue || !ds || !ds->Active())
        return;
    TGridColumnSet& columns = cxDBCValue->Columns();
    columns.BeginUpdate();
    for (int i = 0; i < columns.ColumnCount(); ++i) {
        TGridColumn& c = columns.Column(i);
        TcxGridControl::ApplyFormats(c, c.FieldName.isEmpty() ? nullptr : ds->FindField(c.FieldName));
        // A column holds a copy of the key style, so a changed style does not reach it by itself.
        // The name tells which columns carry that copy.
        if (ComMod && ComMod->StyleColHeadPrimaryKey && c.HeaderStyle &&
            c.HeaderStyle->Name == ComMod->StyleColHeadPrimaryKey->Name)
            c.HeaderStyle = *ComMod->StyleColHeadPrimaryKey;
    }
    columns.Changed();
    columns.EndUpdate();
    cxDBCValue->viewport()->update();
}

void TFrameValueList::SetFont() {
    TFontValues app;
    AssignAppFont(app);
    ToolBar1->setFont(FontOfValues(app));
    const QFont grid = FontOfValues(SimpleGridSettei.Font);
    EditFilter->setFont(grid);
    cxDBCValue->setFont(grid);
    cxHeader1->setFont(grid);
    // The height is fixed, so it has to be set again whenever the font changes.
    cxHeader1->setFixedHeight(QFontMetrics(grid).height() + 8);
    ScheduleLayout();
}

void TFrameValueList::InstallDrawing(bool on) {
    if (!on) {
        // Without these handlers the view draws its cells and captions itself.
        cxDBCValue->OnCustomDrawCell = nullptr;
        cxDBCValue->OnCustomDrawRowCaption = nullptr;
        return;
    }
    cxDBCValue->OnCustomDrawCell = [this](QPainter& p, const TGridCardCellInfo& info, bool& done) {
        PaintValueCell(p, info, done);
    };
    cxDBCValue->OnCustomDrawRowCaption = [](QPainter& p, TGridCardRowCaptionInfo& info, bool& done) {
        TcxGridControl::DrawCardRowCaption(p, info, done);
    };
}

void TFrameValueList::ApplySkin() {
    FNoSkin = false;
    cxDBCValue->SetGridPalette(TcxGridControl::SkinGridPalette());
    TGridViewStyles styles;
    if (ComMod && ComMod->StyleCardRowCaption)
        styles.CaptionRow = *ComMod->StyleCardRowCaption;
    cxDBCValue->SetStyles(styles);
    InstallDrawing(true);
    QPalette pal = CardArea->palette();
    const QColor back = SkinColors.EditorBackgroundColor;
    // With no valid skin colour the area keeps the background it has.
    if (back.isValid())
        pal.setColor(QPalette::Window, back);
    CardArea->setPalette(pal);
}

void TFrameValueList::ApplyNoSkin() {
    FNoSkin = true;
    cxDBCValue->SetGridPalette(TGridPalette());
    TGridViewStyles styles;
    if (ComMod && ComMod->StyleCardRowCaption_Def)
        styles.CaptionRow = *ComMod->StyleCardRowCaption_Def;
    cxDBCValue->SetStyles(styles);
    InstallDrawing(false);
    CardArea->setPalette(QPalette());
}

// Gives the text a line shows, going through CellText as the painting does, so that both agree on
// NULL and byte values. It is empty without a current row or a line for the field.
QString TFrameValueList::LineText(TField* inField) const {
    const int row = CurrentCardRow();
    if (!inField || row < 0)
        return QString();
    const int column = cxDBCValue->Columns().IndexOfField(inField->FieldName());
    const int modelColumn = FModel->FieldIndex(inField->FieldName());
    if (column < 0 || modelColumn < 0)
        return QString();
    const bool isNull = FController->Data(row, modelColumn, GridRole::IsNull).toBool();
    const QString display = GridCellDisplayText(cxDBCValue->Columns().Column(column), [&](int role) {
        return FController->Data(row, modelColumn, role);
    });
    return CellText(isNull, display, inField);
}

// Decides what a value cell shows. NULL comes first: nothing unless FShowNull is set, then [NULL]
// for memos and <null> for other types.
QString TFrameValueList::CellText(bool isNull, const QString& displayText, TField* field) const {
    if (isNull) {
        if (!FShowNull)
            return QString();
        return field && IsMemoType(field->DataType()) ? QStringLiteral("[NULL]") : QStringLiteral("<null>");
    }
    if (field && IsBytesType(field->DataType()))
        return HexText(field->AsBytes());
    return displayText;
}

void TFrameValueList::PaintValueCell(QPainter& p, const TGridCardCellInfo& info, bool& done) {
    TDataSet* ds = FModel->DataSet();
    const TGridColumnSet& columns = cxDBCValue->Columns();
    TField* field = ds && info.Column >= 0 && info.Column < columns.ColumnCount()
                        ? ds->FindField(columns.Column(info.Column).FieldName)
                        : nullptr;
    // The line number, not the column index, drives the striping, so colours still alternate when
    // columns are shown in another order.
    const int line =
        info.Column >= 0 && info.Column < int(FLineOfColumn.size()) ? FLineOfColumn[size_t(info.Column)] : -1;
    const TGridPalette& pal = cxDBCValue->GridPalette();
    const QPalette& wp = cxDBCValue->palette();
    // Lines alternate their content style; where no line applies the plain content style.
    TStyle* style = nullptr;
    if (ComMod)
        style = line < 0 ? ComMod->StyleCardContent
                         : (line % 2 == 1 ? ComMod->StyleCardContenOdd : ComMod->StyleCardContenEven);
    // A stripe style without a colour of its own gives way to the plain content style as a whole,
    // text colour and font included.
    if (style && !style->Color.isValid() && ComMod)
        style = ComMod->StyleCardContent;
    // Colours are looked for in the style, then in the grid palette, then in the widget's palette,
    // taking the first valid one.
    QColor back = style && style->Color.isValid()
                      ? style->Color
                      : (pal.Content.isValid() ? pal.Content : wp.color(QPalette::Base));
    QColor text = style && style->TextColor.isValid()
                      ? style->TextColor
                      : (pal.ContentText.isValid() ? pal.ContentText : wp.color(QPalette::Text));
    if (info.Focused) {
        // The focused line stays marked when the keyboard focus is elsewhere, but in the inactive
        // colours.
        const bool active = CardFocused();
        back = active ? (pal.Selection.isValid() ? pal.Selection : wp.color(QPalette::Highlight))
                      : (pal.Inactive.isValid() ? pal.Inactive : wp.color(QPalette::Midlight));
        text = active
                   ? (pal.SelectionText.isValid() ? pal.SelectionText : wp.color(QPalette::HighlightedText))
                   : (pal.InactiveText.isValid() ? pal.InactiveText : wp.color(QPalette::Text));
    }
    // The flag belongs to the row, so a modified row changes the text colour of its lines
    // together, not just that of the changed field.
    const TField* flag = ds ? ds->FindField(QString::fromLatin1(GridModifiedFieldName)) : nullptr;
    const bool modified = flag && !flag->IsNull() && flag->AsBoolean();
    // The NULL colour is tested first and wins over both the modified and the selection colours.
    if (info.IsNull)
        text = SkinColors.NullTextColor.isValid() ? SkinColors.NullTextColor
                                                  : wp.color(QPalette::PlaceholderText);
    else if (modified)
        text = info.Focused ? SkinColors.ModifiedSelectedTextColor : SkinColors.ModifiedTextColor;
    p.fillRect(info.Rect, back);
    p.setPen(text);
    if (style && style->Font)
        p.setFont(*style->Font);
    const QRect inner = info.Rect.adjusted(4, 2, -4, -2);
    const QString shown = CellText(info.IsNull, info.DisplayText, field);
    // Bytes and memo texts were not what the line was measured by: one line, cut with an
    // ellipsis, with the line breaks shown.
    if (!info.IsNull && field && (IsBytesType(field->DataType()) || IsMemoFieldType(field->DataType()))) {
        QString line = shown;
        // The pair is replaced before the single characters, otherwise one Windows line break
        // would show two marks.
        line.replace(QStringLiteral("\r\n"), QStringLiteral("↵")).replace(u'\n', u'↵').replace(u'\r', u'↵');
        p.drawText(inner, int(Qt::AlignLeft | Qt::AlignTop),
                   p.fontMetrics().elidedText(line, Qt::ElideRight, inner.width()));
        done = true;
        return;
    }
    const Qt::Alignment h = info.Column >= 0 && info.Column < columns.ColumnCount()
                                ? (columns.Column(info.Column).Alignment & Qt::AlignHorizontal_Mask)
                                : Qt::AlignLeft;
    // A column with no horizontal alignment is drawn from the left. The text may break anywhere,
    // so a long value without spaces wraps inside its cell.
    p.drawText(inner, int((h ? h : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWrapAnywhere), shown);
    done = true;
}

// ---- commands ---------------------------------------------------------------------------------

void TFrameValueList::UpdateCommands() {
    // Setting a state may trigger an action's update, which calls this method again; the flag
    // stops that nested call.
    if (!ActionList1 || FUpdatingCommands)
        return;
    FUpdatingCommands = true;
    const bool focused = CardFocused();
    TField* field = FocusedField();
    // These commands need the focus on the card and no open editor.
    const bool can = focused && field && !Editing();
    for (TAction* a :
         {ActSendField, ActSend, ActCopyFieldName, ActShowDialog, ActDBEditControl, ActDBMemoControl,
          ActDBRichControl, ActDBImageControl, ActUnKnouwnControl, ActDBBinaryControl})
        a->SetEnabled(can);
    // The file commands appear only on BLOB lines and, unlike those above, stay available while an
    // editor is open.
    const bool blob = focused && field && field->IsBlob();
    FileOpen1->SetVisible(blob);
    // Loading writes the field, so read-only and calculated fields are left out. The test of blob
    // comes first because it guarantees that the field is not null.
    FileOpen1->SetEnabled(blob && !field->ReadOnly() && !field->Calculated());
    FileSaveAs1->SetVisible(blob);
    FileSaveAs1->SetEnabled(blob);
    FUpdatingCommands = false;
}

void TFrameValueList::ContextPopup(QPoint global) {
    // The states depend on the line focused now, so they are refreshed before the menu appears.
    UpdateCommands();
    PopupMenu1->popup(global);
}

// Text of the focused field for sending to the SQL editor. It is written as a quoted literal only
// when the keyboard focus is in an edit and the field is of a text or date type.
QString TFrameValueList::SendText() const {
    TField* field = FocusedField();
    if (!field || CurrentCardRow() < 0)
        return QString();
    const QString text = field->IsNull() ? QString() : field->Text();
    // Typed into an edit of a text or date field, the value goes in as a literal.
    TField* editField = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus && cxDBCValue->Editor() && cxDBCValue->Editor()->isAncestorOf(focus))
        editField = field;
    // Walks up from the focused widget to find a field dialog around it. Only the dialog's
    // one-line text box counts, so focus in a memo or on a button leaves the text unquoted.
    for (QWidget* w = focus; w && !editField; w = w->parentWidget())
        if (auto* dialog = qobject_cast<TFormDBControlDialog*>(w))
            if (dialog->TextEditor() &&
                (focus == dialog->TextEditor() || dialog->TextEditor()->isAncestorOf(focus)))
                editField = dialog->Field();
    if (editField && QuotedFieldType(editField->DataType())) {
        // The literal goes into SQL for this connection's server: written in its reading.
        if (TCustomConnectionMod* conn = ConnectionMod(); conn && conn->IsConnected())
            return conn->StringLiteral(text);
        // Without a live connection to ask, the common SQL form is used, with inner quotes
        // doubled.
        return Quoted(text);
    }
    return text;
}

void TFrameValueList::AddTextToSQL(const QString& inText) {
    if (!FUseAddTextToSQL)
        return;
    // The page's own form gets the text; the main form is asked only when the frame has no page,
    // and only if it offers the interface.
    if (FParentFormDataSet) {
        FParentFormDataSet->AddTextToSQL(inText);
        return;
    }
    if (FDatMod)
        if (auto* main = dynamic_cast<IValueListMainForm*>(FDatMod->FormMain()))
            main->AddTextToCurrentSQL(inText);
}

QString TFrameValueList::FileFilter() const {
    return QStringLiteral(
        "すべてのファイル (*);;テキスト (*.txt *.csv);;リッチテキスト (*.rtf);;"
        "すべてのイメージ (*.png *.jpg *.jpeg *.bmp *.gif *.ico *.cur *.pcx *.ani *.tif *.tiff "
        "*.webp *.svg);;"
        "PNG (*.png);;JPEG (*.jpg *.jpeg);;ビットマップ (*.bmp);;GIF (*.gif);;アイコン (*.ico);;"
        "カーソル (*.cur);;PCX (*.pcx);;ANI (*.ani);;TIFF (*.tif *.tiff)");
}

QString TFrameValueList::AskFileName(bool save) {
    // When set, the callback replaces the platform's dialogs. In both cases an empty name means
    // cancelled, and the callers then do nothing.
    if (OnAskFileName)
        return OnAskFileName(save, FileFilter());
    return save ? QFileDialog::getSaveFileName(this, QString(), QString(), FileFilter())
                : QFileDialog::getOpenFileName(this, QString(), QString(), FileFilter());
}

void TFrameValueList::LoadFocusedFieldFromFile(const QString& inFileName) {
    TField* field = FocusedField();
    TDataSet* ds = FModel->DataSet();
    if (!field || !ds || !field->IsBlob() || CurrentCardRow() < 0)
        return;
    // An open editor would still hold the old value of this line, so it is closed before the field
    // changes.
    cxDBCValue->HideEditor(false);
    // The row has to be in edit mode before the field is written. Nothing here posts it, so the
    // loaded value stays pending.
    ds->Edit();
    field->LoadFromFile(inFileName);
}

void TFrameValueList::SaveFocusedFieldToFile(const QString& inFileName) {
    TField* field = FocusedField();
    if (!field || !field->IsBlob() || CurrentCardRow() < 0)
        return;
    // Reads the field without putting the row into edit mode, so it works for read-only fields as
    // well.
    field->SaveToFile(inFileName);
}

// ---- field dialogs ----------------------------------------------------------------------------

void TFrameValueList::ExecuteShowDialog(TBlobDataType kind) {
    ShowPopupField(kind, FocusedField());
}

// Opens the larger editor for a field, keeping one dialog per field. Asking again for the same
// kind brings the open dialog to the front; another kind replaces it.
void TFrameValueList::ShowPopupField(TBlobDataType inBlobDataType, TField* inField) {
    if (!inField)
        return;
    // Forget the dialogs the user closed.
    std::erase_if(FDialogDBCompoList, [](const std::unique_ptr<TDialogEntry>& e) { return !e->Dialog; });
    for (auto it = FDialogDBCompoList.begin(); it != FDialogDBCompoList.end(); ++it) {
        TDialogEntry& entry = **it;
        if (entry.Field != inField)
            continue;
        if (entry.Kind == inBlobDataType) {
            entry.Dialog->show();
            entry.Dialog->raise();
            entry.Dialog->activateWindow();
            return;
        }
        // The old dialog is deleted before its entry is erased, as the entry holds the pointer to
        // it. Erasing makes the iterator and the entry reference invalid, so the loop must end
        // here.
        delete entry.Dialog.data();
        FDialogDBCompoList.erase(it);
        break;
    }
    TDataSource* source = TargetDataSource();
    // Owned by the top-level window, which is why FreeDialogs has to delete it when this frame is
    // cleared. Without a target data source the frame's own one is passed.
    auto* dialog = new TFormDBControlDialog(window(), inField, source ? source : &FSource, inBlobDataType);
    // Without a page there is no table to take a title or a Japanese field name from, so a general
    // title is used and that box is hidden.
    if (!FParentFormDataSet) {
        dialog->setWindowTitle(QStringLiteral("ダイアログ表示"));
        dialog->EditJpField->hide();
    } else {
        dialog->setWindowTitle(FEditTableName_Text);
        TCustomConnectionMod* conn = ConnectionMod();
        QString jp;
        if (conn && !FCuurentDBTableName.isEmpty())
            jp = conn->TableDef().GetJapaneseFieldName(FCuurentDBTableName, inField->FieldName());
        dialog->SetJpFieldName(jp);
    }
    auto entry = std::make_unique<TDialogEntry>();
    entry->Dialog = dialog;
    entry->Field = inField;
    entry->Kind = inBlobDataType;
    FDialogDBCompoList.push_back(std::move(entry));
    dialog->show();
}

// Closes the dialogs from code by deleting them. A dialog the user has already closed left a null
// pointer, and deleting null does nothing.
void TFrameValueList::FreeDialogs() {
    for (auto& entry : FDialogDBCompoList)
        delete entry->Dialog.data();
    FDialogDBCompoList.clear();
}

// Leaves out dialogs already closed, whose entries stay in the list until ShowPopupField or
// FreeDialogs removes them.
std::vector<TFormDBControlDialog*> TFrameValueList::DialogDBCompoList() const {
    std::vector<TFormDBControlDialog*> dialogs;
    for (const auto& entry : FDialogDBCompoList)
        if (entry->Dialog)
            dialogs.push_back(entry->Dialog);
    return dialogs;
}
