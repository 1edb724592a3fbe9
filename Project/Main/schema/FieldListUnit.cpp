/*
 * Shows the columns of one table with per-column marks (shown, condition, sort order) and turns
 * those marks into a SELECT that the main window opens in a result page. Two clones of the
 * connection's field rowset carry the marks: the first is filtered to the current table and feeds
 * the grid, the second has no filter and is walked for bulk changes and for building the SQL.
 * DoCloneCursor(true) has to open the clones before SetTableIndex can show rows; SetTableIndex
 * fills the title and hands over to SetRowFilter, which rebinds the grid. Edits reach the first
 * clone through the grid model, and its field handlers switch ActJyoukeinOn on. StoreEdits must
 * run before the second clone is read, or a row still being edited is missed.
 */
#include "Project/Main/schema/FieldListUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/ImageList.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/schema/IndexFrame.h"
#include "Project/Main/schema/SchemaPaneCommon.h"
#include "Project/Main/workspace/SelectSql.h"
#include "Project/Main/workspace/editor/FormSqlViewUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A missing field and a NULL both read as an empty string, so a rowset without the column needs no
// special case in the callers.
QString Text(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The fallback covers both a missing field and a NULL. Callers pass -1 where 0 could be a real
// value, so a row without a TABLE_NO is not taken for table 0.
int Int(TDataSet& ds, const char* name, int none = 0) {
    TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsInteger() : none;
}

// NULL and a missing field count as false, so a mark that was not set yet is simply off.
bool Bool(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() && f->AsBoolean();
}

// The remark below the grid asks for three lines, so the grid keeps the height.
class TCommentMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Three text lines plus margin: with a line spacing of 15 the memo asks for 3 * 15 + 10 = 55
    // pixels.
    QSize sizeHint() const override { return {200, fontMetrics().lineSpacing() * 3 + 10}; }
    // The splitter can squeeze the memo down to a single line, 15 + 8 = 23 pixels at the same line
    // spacing.
    QSize minimumSizeHint() const override { return {50, fontMetrics().lineSpacing() + 8}; }
};

} // namespace

// The drop-down of one cell (operator, sort direction, remembered values), placed over the cell
// while it is edited. It writes through the grid's model, which posts at once.
class TFieldListCellEditor : public QComboBox {
public:
    // Receives the outcome of the edit. The editor itself neither stores the value nor deletes
    // itself; whoever sets this handler has to do both.
    std::function<void(bool commit)> OnDone;

    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling and preselecting the list does not end the edit.
    explicit TFieldListCellEditor(QWidget* parent) : QComboBox(parent) {
        connect(this, &QComboBox::activated, this, [this] { Finish(true); });
    }
    // A choice, a key and a loss of focus can each end the edit, and hiding the editor inside
    // OnDone takes the focus away again. The flag is set before the call so that such a nested
    // call returns without a second store.
    void Finish(bool commit) {
        if (FDone)
            return;
        FDone = true;
        if (OnDone)
            OnDone(commit);
    }

protected:
    // Escape ends the edit without storing and Enter stores. Both stop here instead of going on to
    // the combo box; other keys keep its normal behaviour.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            Finish(false);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            Finish(true);
            return;
        }
        QComboBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QComboBox::focusOutEvent(e);
        // The drop-down list takes the focus while it is open; that is not leaving the cell.
        if (view() && view()->isVisible())
            return;
        // Typing in an editable combo happens in its line edit, so focus found there is still
        // inside the cell.
        if (isEditable() && lineEdit() && lineEdit()->hasFocus())
            return;
        // Leaving the cell in any other way stores the value, just as Enter does.
        Finish(true);
    }

private:
    // Set once and not reset: an editor object serves one edit and is then thrown away.
    bool FDone = false;
};

TFrameFieldList::TFrameFieldList(QWidget* AOwner) : QFrame(AOwner) {
    CreateForm();
}

// Left to its Qt parent, the grid view would be deleted by the QWidget base destructor, when the
// members FModel and FController are already gone.
TFrameFieldList::~TFrameFieldList() {
    // The views go before the models and controllers they read; the clones close with the frame.
    delete GrvField;
    GrvField = nullptr;
}

// ---- form definition

void TFrameFieldList::CreateForm() {
    setObjectName(QStringLiteral("FrFieldList"));
    ActionList1 = new TActionList(this);
    ActionList1->SetImages(SchemaPane::AllImages());
    // The actions come first because the tool bars, the open menu and the filter row below are
    // built from them. The update handlers of the two tab commands dereference PageControl, so
    // they must not run before the pages exist.
    CreateActions();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Title: picture, physical and logical names, the pin at the right.
    PnlTitle = new QFrame(this);
    PnlTitle->setObjectName(QStringLiteral("PnlTitle"));
    // Without this the Window colour that ApplySkin puts into the palette would not be painted.
    PnlTitle->setAutoFillBackground(true);
    PnlTitle->setFixedHeight(26);
    ImgTable = new QLabel(PnlTitle);
    ImgTable->setObjectName(QStringLiteral("ImgTable"));
    ImgTable->setFixedSize(16, 16);
    // Read-only line edits without a frame look like labels but still let the user select and copy
    // the name.
    auto makeTitleEdit = [this](const char* name) {
        auto* e = new QLineEdit(PnlTitle);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFrame(false);
        e->setAutoFillBackground(true);
        return e;
    };
    EditTableName = makeTitleEdit("EditTableName");
    EditJapaneseTableName = makeTitleEdit("EditJapaneseTableName");
    EditJapaneseTableName->setVisible(false);
    BtnPin = new QToolButton(PnlTitle);
    BtnPin->setObjectName(QStringLiteral("BtnPin"));
    BtnPin->setAutoRaise(true);
    BtnPin->setCheckable(true);
    BtnPin->setToolTip(QStringLiteral("フローティング"));
    // ComMod or its pin images may be absent; the button then shows a text sign instead of a
    // picture.
    if (TImageList* pins = ComMod && ComMod->ImgPin ? ComMod->ImgPin : nullptr)
        BtnPin->setIcon(pins->Icon(0));
    else
        BtnPin->setText(QStringLiteral("⊥"));
    connect(BtnPin, &QToolButton::clicked, this, [this] { PinClick(); });
    // The title has no layout of its own. Its events come to eventFilter, which places the
    // children through LayoutTitle.
    PnlTitle->installEventFilter(this);
    lay->addWidget(PnlTitle);

    // The top tool bar.
    BarTop = new QToolBar(this);
    BarTop->setObjectName(QStringLiteral("BarTop"));
    BarTop->setIconSize(QSize(16, 16));
    BarTop->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BsiOpen = new QToolButton(BarTop);
    BsiOpen->setObjectName(QStringLiteral("BsiOpen"));
    BsiOpen->setText(QStringLiteral("開く"));
    BsiOpen->setPopupMode(QToolButton::InstantPopup);
    BsiOpenMenu = new QMenu(BsiOpen);
    SchemaPane::AddOpenCommandsTo(*BsiOpenMenu, OpenCommands());
    BsiOpen->setMenu(BsiOpenMenu);
    // The states of the open commands are brought up to date at the moment the menu opens.
    connect(BsiOpenMenu, &QMenu::aboutToShow, this, [this] { OpenMenuPopup(); });
    BarTop->addWidget(BsiOpen);
    AddCommands(BarTop, *ActionList1,
                {"ActShowSQL", "ActJyoukeinOn", "ActAllShow", "ActAllHide", "ActShowVeiwDef"});
    lay->addWidget(BarTop);

    // Pages with hidden tabs.
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabField = new QWidget(PageControl);
    TabField->setObjectName(QStringLiteral("TabField"));
    TabField->setWindowTitle(QStringLiteral("フィールド"));
    TabIndex = new QWidget(PageControl);
    TabIndex->setObjectName(QStringLiteral("TabIndex"));
    TabIndex->setWindowTitle(QStringLiteral("インデックス"));
    TabFilter = new QWidget(PageControl);
    TabFilter->setObjectName(QStringLiteral("TabFilter"));
    auto* filterLay = new QVBoxLayout(TabFilter);
    filterLay->setContentsMargins(0, 0, 0, 0);
    PageControl->addWidget(TabField);
    PageControl->addWidget(TabIndex);
    PageControl->addWidget(TabFilter);
    lay->addWidget(PageControl, 1);

    auto* fieldLay = new QVBoxLayout(TabField);
    fieldLay->setContentsMargins(0, 0, 0, 0);
    fieldLay->setSpacing(1);
    // The row's button is tied to the ActShibori action, while typed text goes to
    // EditFilterChange, which checks or unchecks that same action.
    const SchemaPane::TFilterRow filterRow =
        SchemaPane::MakeFilterRow(TabField, QStringLiteral("物理名・論理名で絞り込み"), ActShibori->Action(),
                                  [this](const QString& t) { EditFilterChange(t); });
    EditFilter = filterRow.Edit;
    SpBtnSibori = filterRow.Button;
    fieldLay->addLayout(filterRow.Layout);

    SplComment = new QSplitter(Qt::Vertical, TabField);
    SplComment->setObjectName(QStringLiteral("SplComment"));
    SplComment->setChildrenCollapsible(false);
    // The rows reach the view through dataset, model and controller, so these are created in that
    // order. The model has no dataset until SetRowFilter binds one.
    FModel = std::make_unique<TDataSetModel>();
    FController = std::make_unique<TGridDataController>(FModel.get());
    FController->SetGridMode(false);
    GrvField = new TGridBandedTableView(SplComment);
    GrvField->setObjectName(QStringLiteral("GrvField"));
    GrvField->SetController(FController.get());
    TGridViewOptions o = GrvField->Options();
    o.Appending = false;
    o.BandHeaders = false;
    o.Navigator = false;
    o.GroupByBox = false;
    o.TabCycles = true;
    o.NullMarker.clear();
    GrvField->SetOptions(o);
    GrvField->SetGridPalette(TcxGridControl::SkinGridPalette());
    MemoTableComment = new TCommentMemo(SplComment);
    MemoTableComment->setObjectName(QStringLiteral("MemoTableComment"));
    MemoTableComment->setReadOnly(true);
    SplComment->addWidget(GrvField);
    SplComment->addWidget(MemoTableComment);
    // Extra height goes to the grid; the remark keeps the height it asks for.
    SplComment->setStretchFactor(0, 1);
    SplComment->setStretchFactor(1, 0);
    // Hidden until SetUseJapaneseDef(true), because the remark belongs to the table definition
    // mode.
    MemoTableComment->setVisible(false);
    fieldLay->addWidget(SplComment, 1);
    CreateColumns();

    // Left clicks on the mark columns are taken away from the grid, so focus, row and column have
    // to be set here by hand before OpenCellEditor toggles the check or opens the drop-down.
    // Clicks elsewhere return without setting handled and stay with the grid.
    GrvField->OnMouseDown = [this](QMouseEvent* e, const TGridHitInfo& hit, bool& handled) {
        if (e->button() != Qt::LeftButton || hit.Kind != TGridHitKind::hkCell || hit.Row < 0)
            return;
        if (!OwnEditorColumn(hit.Column))
            return;
        handled = true;
        GrvField->setFocus(Qt::MouseFocusReason);
        GrvField->SetFocusedRow(hit.Row);
        GrvField->SetFocusedColumn(hit.Column);
        OpenCellEditor(hit.Row, hit.Column);
    };
    // A double click must not open the grid's own text editor over a cell that has its editor here.
    GrvField->OnCellDblClick = [this](int, int column) {
        if (!OwnEditorColumn(column))
            return;
        // Editing is off just for the rest of this event. The zero timer turns it on again from
        // the event loop, and as GrvField is its context, it does not fire once the view is
        // deleted.
        TGridViewOptions off = GrvField->Options();
        off.Editing = false;
        GrvField->SetOptions(off);
        QTimer::singleShot(0, GrvField, [this] {
            TGridViewOptions on = GrvField->Options();
            on.Editing = true;
            GrvField->SetOptions(on);
        });
    };
    // F2 or Alt+Down opens the drop-down of a mark cell, Space toggles a check cell and Enter
    // opens the table. For other keys handled stays false and the grid acts on them.
    GrvField->OnKeyDown = [this](QKeyEvent* e, bool& handled) {
        const int row = GrvField->FocusedRow(), column = GrvField->FocusedColumn();
        const QString field = column >= 0 && column < GrvField->Columns().ColumnCount()
                                  ? GrvField->Columns().Column(column).FieldName
                                  : QString();
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        const bool own = field == QStringLiteral("WhereOperation") || field == QStringLiteral("WhereValue") ||
                         field == QStringLiteral("OrderKind");
        const bool check = field == QStringLiteral("WhereCheck") || field == QStringLiteral("Visible");
        if (row >= 0 && ((own && (e->key() == Qt::Key_F2 ||
                                  (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)))) ||
                         (check && e->key() == Qt::Key_Space))) {
            handled = true;
            OpenCellEditor(row, column);
            return;
        }
        // While the grid's own editor is open, as in the sort position, Enter belongs to that
        // editor and must not open the table.
        if (enter && !GrvField->Editing()) {
            handled = true;
            ActOpenTable->Execute();
        }
    };
    // Setting done means the cell is fully painted here; returning without it leaves the painting
    // to the grid. Values are looked up by model row, since sorting can make the view's row order
    // differ.
    GrvField->OnCustomDrawCell = [this](QPainter& p, const TGridCellInfo& info, bool& done) {
        const QString field = GrvField->Columns().Column(info.Column).FieldName;
        TDataSet* ds = FModel->DataSet();
        if (!ds || info.ModelRow < 0)
            return;
        if (field == QStringLiteral("IS_PRIMARY")) {
            const TGridPalette& pal = GrvField->GridPalette();
            // The cell is painted whole, so the background has to be chosen too: the stripe colour
            // of the row, then the content colour, then the widget's base colour, whichever is set
            // first.
            QColor back = info.Odd ? pal.OddRow : pal.EvenRow;
            if (!back.isValid())
                back = pal.Content.isValid() ? pal.Content : GrvField->palette().color(QPalette::Base);
            p.fillRect(info.Rect, back);
            if (info.Value.isValid() && info.Value.toBool()) {
                TImageList* keys = SchemaPane::KeyImages();
                if (keys && keys->Count() > 0)
                    keys->Draw(p, info.Rect.x() + (info.Rect.width() - keys->Width()) / 2,
                               info.Rect.y() + (info.Rect.height() - keys->Height()) / 2, 0);
            }
            done = true;
            return;
        }
        if (field == QStringLiteral("COLUMN_NAME")) {
            // The key columns' names stand out.
            const int pk = FModel->FieldIndex(QStringLiteral("IS_PRIMARY"));
            // Read from the model and not from a grid cell, so the bold type does not depend on
            // whether the key column is displayed.
            const QVariant key =
                pk >= 0 ? FModel->data(FModel->index(info.ModelRow, pk), Qt::EditRole) : QVariant();
            if (key.isValid() && key.toBool()) {
                QFont bold = GrvField->font();
                bold.setBold(true);
                SchemaPane::PaintTextCell(*GrvField, p, info, bold, Qt::AlignLeft | Qt::AlignVCenter);
                done = true;
            }
            return;
        }
        const bool isCheck = field == QStringLiteral("IS_NULLABLE") ||
                             field == QStringLiteral("WhereCheck") || field == QStringLiteral("Visible") ||
                             field == QStringLiteral("IS_FIXEDCHAR");
        if (!isCheck)
            return;
        // "必須" shows a column that does not take NULL as checked.
        bool on = info.Value.isValid() && info.Value.toBool();
        // An invalid value stays unchecked. A plain negation would show a column of unknown
        // nullability as required.
        if (field == QStringLiteral("IS_NULLABLE"))
            on = info.Value.isValid() && !info.Value.toBool();
        SchemaPane::PaintCheckCell(*GrvField, p, info, on);
        done = true;
    };
    TcxGridControl::SetDrawEvent(*GrvField);

    // The index page.
    auto* indexLay = new QVBoxLayout(TabIndex);
    indexLay->setContentsMargins(0, 0, 0, 0);
    FrIndex = new TFrameIndex(TabIndex);
    indexLay->addWidget(FrIndex);

    // The bottom bar: which page is shown.
    BarBottom = new QToolBar(this);
    BarBottom->setObjectName(QStringLiteral("BarBottom"));
    BarBottom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddCommands(BarBottom, *ActionList1, {"ActTabField", "ActTabIndex"});
    lay->addWidget(BarBottom);

    PageControl->setCurrentWidget(TabField);
    SetFont();
    ApplySkin();
    // Comes last because the tab commands take their checked state from the current page set
    // above.
    UpdateCommands();
}

// Creates the shared open commands first and then this list's own. The handlers capture the frame
// and ask for the connection each time they run, so a later SetDatMod needs no new registration.
void TFrameFieldList::CreateActions() {
    const SchemaPane::TOpenCommands opens =
        SchemaPane::AddOpenCommands(*ActionList1, [this] { return ConnectionMod(); });
    ActOpenTable10 = opens.Open10;
    ActOpenTable100 = opens.Open100;
    ActOpenTable = opens.OpenAll;
    ActOpenTableNative = opens.OpenNative;
    ActSelectCount = opens.SelectCount;

    const auto connected = EnabledWhen([this] { return ConnectionOpen(); });
    // ActJyoukeinOn has an empty Execute because its checked state is the switch itself:
    // MakeSelectSQL reads it to decide whether the marks count, and editing a mark turns it on.
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActShowSQL",
             .Bind = &ActShowSQL,
             .Caption = QStringLiteral("SQL"),
             .Execute = [this] { ShowSQLExecute(); },
             .Update = EnabledWhen([this] { return ConnectionOpen() && FMainForm; }),
             .Hint = QStringLiteral("SQLを作成して表示します。")},
            {.Id = "ActJyoukeinOn",
             .Bind = &ActJyoukeinOn,
             .Caption = QStringLiteral("有効"),
             .Execute = [] {},
             .Update = connected,
             .Hint = QStringLiteral("表示・条件・順序の指定を有効にします。"),
             .AutoCheck = true},
            {.Id = "ActAllShow",
             .Bind = &ActAllShow,
             .Caption = QStringLiteral("全表示"),
             .Execute = [this] { SetAllVisible(true); },
             .Update = connected},
            {.Id = "ActAllHide",
             .Bind = &ActAllHide,
             .Caption = QStringLiteral("全非表示"),
             .Execute = [this] { SetAllVisible(false); },
             .Update = connected},
            {.Id = "ActShowVeiwDef",
             .Bind = &ActShowVeiwDef,
             .Caption = QStringLiteral("View定義"),
             .Execute = [this] { ShowVeiwDefExecute(); },
             .Update =
                 [this](TAction& a) {
                     TCustomConnectionMod* conn = ConnectionMod();
                     a.SetVisible(conn && conn->SupportViewDef());
                     // The command is hidden where the connection offers no view definitions and
                     // disabled where the table is not a view. ConnectionOpen() is tested first,
                     // which guarantees that conn is not null in the later terms.
                     a.SetEnabled(ConnectionOpen() && FTableIsView && FTableIndex >= 0 &&
                                  size_t(FTableIndex) < conn->DBTableList().size());
                 }},
            {.Id = "ActShibori",
             .Bind = &ActShibori,
             .Caption = QStringLiteral("絞込"),
             .Execute = [this] { SetRowFilter(); },
             .Update = connected,
             .Hint = QStringLiteral("入力した文字を含むフィールドだけを表示します。"),
             .AutoCheck = true},
            {.Id = "ActTabField",
             .Bind = &ActTabField,
             .Caption = QStringLiteral("フィールド情報"),
             .Execute = [this] { ShowTab(TabField); },
             .Update = [this](TAction& a) { a.SetChecked(PageControl->currentWidget() == TabField); },
             .GroupIndex = 1},
            {.Id = "ActTabIndex",
             .Bind = &ActTabIndex,
             .Caption = QStringLiteral("インデックス情報"),
             .Execute = [this] { ShowTab(TabIndex); },
             .Update = [this](TAction& a) { a.SetChecked(PageControl->currentWidget() == TabIndex); },
             .GroupIndex = 1},
        });

    // The open commands are the shared ones; what they open and when is this list's.
    ActOpenTable10->OnExecute = [this](TAction*) { OpenTableExecute(TCurrentMaxRecordCount::cmr10); };
    ActOpenTable100->OnExecute = [this](TAction*) { OpenTableExecute(TCurrentMaxRecordCount::cmr100); };
    ActOpenTable->OnExecute = [this](TAction*) { OpenTableExecute(TCurrentMaxRecordCount::cmrCurrentAll); };
    ActOpenTableNative->OnExecute = [this](TAction*) { OpenTableExecute(TCurrentMaxRecordCount::cmrNative); };
    // The four open commands share this test. The index is compared with the current table list,
    // so index 5 with five tables disables them instead of reading past the end.
    auto openUpdate = [this](TAction* a) {
        TCustomConnectionMod* conn = ConnectionMod();
        a->SetEnabled(ConnectionOpen() && FMainForm && conn && FTableIndex >= 0 &&
                      size_t(FTableIndex) < conn->DBTableList().size());
    };
    ActOpenTable10->OnUpdate = openUpdate;
    ActOpenTable100->OnUpdate = openUpdate;
    ActOpenTable->OnUpdate = openUpdate;
    ActOpenTableNative->OnUpdate = openUpdate;
    ActSelectCount->OnUpdate = [this](TAction* a) {
        TCustomConnectionMod* conn = ConnectionMod();
        // ConnectionOpen() is false without a connection module, so the right-hand side is not
        // reached with a null conn.
        a->SetEnabled(ConnectionOpen() && conn->SupportRecordCount());
        // The check mirrors the setting kept in the connection module, not a state of this frame.
        if (conn)
            a->SetChecked(conn->QueryRecCount());
    };
}

// The order of the definitions is the order of the grid's columns. Later code finds a column by
// its field name and not by position, so rows may be moved here.
void TFrameFieldList::CreateColumns() {
    struct TDef {
        const char* Field;
        const char* Caption;
        int Width;
        TGridEditorKind Kind;
        bool Editable;
        Qt::Alignment Align;
    };
    using enum TGridEditorKind;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter,
                        centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const TDef defs[] = {
        {"IS_PRIMARY", "", 20, ekText, false, centre},
        {"COLUMN_NAME", "物理名", 120, ekText, false, left},
        {"JAPANESE_COLUMN_NAME", "論理名", 120, ekText, false, left},
        {"WhereOperation", "条件", 44, ekText, false, left},
        {"WhereValue", "抽出値", 90, ekText, false, left},
        {"WhereCheck", "抽出", 34, ekCheckBox, false, centre},
        {"Visible", "表示", 34, ekCheckBox, false, centre},
        {"OrderValue", "順序", 36, ekCalc, true, right},
        {"OrderKind", "昇降", 44, ekText, false, left},
        {"DATA_TYPE_NAME", "データ型", 90, ekText, false, left},
        {"IS_FIXEDCHAR", "固定長", 40, ekCheckBox, false, centre},
        {"SIZE", "ｻｲｽﾞ", 50, ekText, false, right},
        {"IS_NULLABLE", "必須", 34, ekCheckBox, false, centre},
        {"COMMENT", "備考", 140, ekText, false, left},
        {"DEFAULT_VALUE", "ﾃﾞﾌｫﾙﾄ", 80, ekText, false, left},
    };
    TGridColumnSet& cols = GrvField->Columns();
    cols.BeginUpdate();
    cols.Reset();
    for (const TDef& d : defs) {
        TGridColumn c;
        c.FieldName = QString::fromLatin1(d.Field);
        // Captions hold Japanese text and need UTF-8 decoding; the field names are plain ASCII.
        c.Caption = QString::fromUtf8(d.Caption);
        c.Width = d.Width;
        c.Properties.Kind = d.Kind;
        c.Alignment = d.Align;
        // Tag carries the Editable flag, which is 1 for OrderValue alone. The other marks are
        // edited through OpenCellEditor, and the remaining columns are not edited.
        c.Tag = d.Editable ? 1 : 0;
        // Both start hidden. SetUseJapaneseDef shows the logical name, and DoCloneCursor shows the
        // fixed length column for an ADO connection.
        if (c.FieldName == QStringLiteral("JAPANESE_COLUMN_NAME") ||
            c.FieldName == QStringLiteral("IS_FIXEDCHAR"))
            c.Visible = false;
        cols.AddColumn(c);
    }
    cols.EndUpdate();
}

// ---- properties

TCustomConnectionMod* TFrameFieldList::ConnectionMod() const {
    // Null until a data module has been set, so callers have to test the result.
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// A true result implies that ConnectionMod() is not null; several command updates rely on this
// when they use conn right after it.
bool TFrameFieldList::ConnectionOpen() const {
    TCustomConnectionMod* conn = ConnectionMod();
    return conn && conn->Connected();
}

// The table definition is looked at just for a connected module. With a null or closed one the
// logical names are switched off.
void TFrameFieldList::SetDatMod(IDatMod* Value) {
    FDatMod = Value;
    FrIndex->SetDatMod(Value);
    TCustomConnectionMod* conn = ConnectionMod();
    SetUseJapaneseDef(conn && conn->Connected() && conn->TableDef().JapaneseModeEnabled());
}

// Switches the logical names in the title, the grid, the remark and the index page together.
// LayoutTitle has to follow, because it divides the title between one or two names according to
// FUseJapaneseDef.
void TFrameFieldList::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
    EditJapaneseTableName->setVisible(Value);
    TGridColumnSet& cols = GrvField->Columns();
    if (const int i = cols.IndexOfField(QStringLiteral("JAPANESE_COLUMN_NAME")); i >= 0) {
        cols.Column(i).Visible = Value;
        cols.Changed();
    }
    MemoTableComment->setVisible(Value);
    LayoutTitle();
    FrIndex->SetUseJapaneseDef(Value);
}

// ---- showing a table

void TFrameFieldList::SetTableIndex(int Value) {
    // The same table again changes nothing, once its title has been shown.
    if (Value == FTableIndex && !EditTableName->text().isEmpty())
        return;
    TWaitCursor wait;
    FDataSetting = true;
    // Clears the flag on every way out, including the early return below and an exception.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FDataSetting};
    FTableIndex = Value;
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn || conn->DBTableList().empty())
        return;
    ImgTable->clear();
    FTableImage = -1;
    ActShowVeiwDef->SetEnabled(false);
    FTableIsView = false;
    // An index outside the list, normally -1, stands for a free SQL text without a table. The
    // title then reads "SQL", and SetRowFilter leaves the grid without rows.
    if (Value < 0 || size_t(Value) >= conn->DBTableList().size()) {
        EditTableName->setText(QStringLiteral("SQL"));
        EditJapaneseTableName->clear();
        MemoTableComment->clear();
    } else {
        const TTableInfo& e = conn->DBTableList()[size_t(Value)];
        EditTableName->setText(e.TableName);
        // Puts the cursor at the start, so a name too long for the title shows its beginning and
        // not its end.
        EditTableName->setCursorPosition(0);
        FTableImage = SchemaPane::TableImageIndex(e.TableTypeName);
        // The test is for a prefix and ignores case: "View" counts as a view, "SYSTEM VIEW" does
        // not.
        FTableIsView = e.TableTypeName.toUpper().startsWith(QStringLiteral("VIEW"));
        ActShowVeiwDef->SetEnabled(FTableIsView);
        if (TImageList* images = SchemaPane::AllImages())
            ImgTable->setPixmap(images->Icon(FTableImage).pixmap(16, 16));
        EditJapaneseTableName->setText(FUseJapaneseDef ? e.JapaneseTableName : QString());
        EditJapaneseTableName->setCursorPosition(0);
        MemoTableComment->setPlainText(e.Comment);
    }
    // A free SQL text shows no table's columns either.
    SetRowFilter();
    // The index page follows the same table index, also when it stands for no table.
    FrIndex->SetIndexCombo(Value);
}

TFormSqlView* TFrameFieldList::SqlViewForm() const {
    return FFormSqlView;
}

void TFrameFieldList::ShowVeiwDefExecute() {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn || FTableIndex < 0 || size_t(FTableIndex) >= conn->DBTableList().size())
        return;
    // A copy, so the names stay valid whatever the calls below do to the table list.
    const TTableInfo e = conn->DBTableList()[size_t(FTableIndex)];
    const QString definition = conn->GetViewDef(e.SchemaName, e.CatalogName, e.TableName);
    // One window serves all views: it is created on first use, kept, and each definition is added
    // to it. The frame is its parent and deletes it.
    if (!FFormSqlView) {
        FFormSqlView = new TFormSqlView(this);
        FFormSqlView->setWindowTitle(QStringLiteral("VIEW定義"));
    }
    FFormSqlView->AddSql(e.TableName, definition);
    // A minimised window would stay minimised with show() alone.
    if (FFormSqlView->isMinimized())
        FFormSqlView->showNormal();
    FFormSqlView->show();
    FFormSqlView->raise();
}

// Finishes a row still in edit state on the grid's clone. Needed before the filter changes and
// before the second clone is read, since a value that is not posted yet would be missing there.
void TFrameFieldList::StoreEdits() {
    if (FSchemaCltClone.Active())
        FSchemaCltClone.CheckBrowseMode();
}

void TFrameFieldList::BindGrid(bool on) {
    // An open drop-down holds a model index into the rows about to be exchanged, so it is closed
    // first and without storing.
    if (FCellEditor)
        FCellEditor->Finish(false);
    FModel->SetDataSet(on && FSchemaCltClone.Active() ? &FSchemaCltClone : nullptr);
}

// Detaches the grid and forgets the table before anything is tested, so each early return leaves
// an empty grid and no filter table. The grid is bound again as the last step, when filter, order
// and position are settled.
void TFrameFieldList::SetRowFilter() {
    StoreEdits();
    BindGrid(false);
    // -1 means no table; SetAllVisible tests for it and then does nothing.
    FFilterTableNo = -1;
    FFilterSchemaName.clear();
    FFilterCatalogName.clear();
    FFilterTableName.clear();
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn || FTableIndex < 0 || size_t(FTableIndex) >= conn->DBTableList().size())
        return;
    if (!FSchemaCltClone.Active())
        return;
    const TTableInfo& e = conn->DBTableList()[size_t(FTableIndex)];
    FFilterTableNo = e.TableNo;
    FFilterSchemaName = e.SchemaName;
    FFilterCatalogName = e.CatalogName;
    FFilterTableName = e.TableName;
    FSchemaCltClone.SetIndexFieldNames(QStringLiteral("COLUMN_NO"));
    // The handler reads the table number and the search text from the frame at the time of each
    // call, so the number has to be set before filtering starts. The dataset cannot notice when
    // they change, which is why Refresh follows.
    FSchemaCltClone.OnFilterRecord = [this](TDataSet& ds, bool& accept) { FilterRecord(ds, accept); };
    FSchemaCltClone.SetFiltered(true);
    FSchemaCltClone.Refresh();
    FSchemaCltClone.First();
    // A sort chosen for the previous table is dropped, and the new one starts in COLUMN_NO order.
    GrvField->Columns().ClearSorting();
    BindGrid(true);
}

// The table decides first, then the search text. With table 3 and the text "cust", a row
// CUSTOMER_ID of table 3 passes because "CUST" is part of it, AMOUNT of table 3 fails unless its
// logical name matches, and rows of table 4 are refused before the text is read.
void TFrameFieldList::FilterRecord(TDataSet& ds, bool& accept) {
    accept = Int(ds, "TABLE_NO", -1) == FFilterTableNo;
    if (!accept || FVisibleCounting || !ActShibori->Checked())
        return;
    const QString text = EditFilter->currentText().toUpper();
    // An empty text with the filter switched on hides every row. Typing does not lead here, as
    // EditFilterChange switches the filter off for an empty text; pressing the button on its own
    // does.
    if (text.isEmpty()) {
        accept = false;
        return;
    }
    accept = Text(ds, "COLUMN_NAME").toUpper().contains(text) ||
             Text(ds, "JAPANESE_COLUMN_NAME").toUpper().contains(text);
}

// The check is set before the rows are filtered again, because FilterRecord reads it for each row.
void TFrameFieldList::EditFilterChange(const QString& text) {
    ActShibori->SetChecked(!text.isEmpty());
    SetRowFilter();
}

// ---- marks

void TFrameFieldList::AttachChangeHandlers() {
    // The handlers sit on the fields of the grid's clone, so they have to be attached again
    // whenever the clones are opened. The second clone has none; code writing through it must
    // switch ActJyoukeinOn on itself.
    for (const char* name : {"WhereCheck", "WhereOperation", "OrderKind", "Visible", "OrderValue"})
        if (TField* f = FSchemaCltClone.FindField(QString::fromLatin1(name)))
            f->OnChange = [this](TField& s) { MarkChanged(s); };
    if (TField* f = FSchemaCltClone.FindField(QStringLiteral("WhereValue")))
        f->OnChange = [this](TField& s) { WhereValueChanged(s); };
    // The field stores 1 for ascending and 2 for descending and shows the word; NULL or another
    // number shows nothing. The item data in OpenCellEditor uses the same numbers.
    if (TField* f = FSchemaCltClone.FindField(QStringLiteral("OrderKind"))) {
        f->OnGetText = [](TField& s, QString& text, bool) {
            text = s.IsNull()           ? QString()
                   : s.AsInteger() == 1 ? QStringLiteral("昇順")
                   : s.AsInteger() == 2 ? QStringLiteral("降順")
                                        : QString();
        };
    }
    // What the schema says of a column is not the user's to edit; the marks are (the grid edits the
    // sort position itself, the others have their own editors here).
    static const QStringList marks = {QStringLiteral("WhereCheck"), QStringLiteral("WhereOperation"),
                                      QStringLiteral("WhereValue"), QStringLiteral("Visible"),
                                      QStringLiteral("OrderValue"), QStringLiteral("OrderKind")};
    for (int i = 0; i < FSchemaCltClone.FieldCount(); ++i) {
        TField* f = FSchemaCltClone.Fields()[i];
        f->SetReadOnly(!marks.contains(f->FieldName()));
    }
}

// Changing a mark switches the marks on, so that the next SELECT takes the change into account.
void TFrameFieldList::MarkChanged(TField&) {
    ActJyoukeinOn->SetChecked(true);
}

void TFrameFieldList::WhereValueChanged(TField& sender) {
    ActJyoukeinOn->SetChecked(true);
    // The condition's check follows its value: entering 10 ticks it, emptying the cell unticks it.
    // The user can still untick it afterwards and keep the value.
    if (TField* check = sender.DataSet()->FindField(QStringLiteral("WhereCheck")))
        check->SetAsBoolean(!sender.IsNull() && !sender.AsString().isEmpty());
}

// Writes through the second clone, because the search text may hide columns in the grid's clone
// and those have to change as well.
void TFrameFieldList::SetAllVisible(bool inVisible) {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn || !FSchemaCltClone2.Active() || FFilterTableNo < 0)
        return;
    // A pending edit is posted before the same row is edited through the other clone.
    StoreEdits();
    GrvField->BeginUpdate();
    FSchemaCltClone.DisableControls();
    FSchemaCltClone2.DisableControls();
    // Undoes the three locks in reverse order, even if a row fails to post.
    struct TRestore {
        TFrameFieldList* F;
        ~TRestore() {
            F->FSchemaCltClone2.EnableControls();
            F->FSchemaCltClone.EnableControls();
            F->GrvField->EndUpdate();
        }
    } restore{this};
    // The clone holds the columns of other tables too and is ordered by COLUMN_NO, so the rows of
    // one table are not adjacent and the loop has to run to the end.
    for (FSchemaCltClone2.First(); !FSchemaCltClone2.Eof(); FSchemaCltClone2.Next()) {
        if (Int(FSchemaCltClone2, "TABLE_NO", -1) != FFilterTableNo)
            continue;
        FSchemaCltClone2.Edit();
        FSchemaCltClone2.FieldByName(QStringLiteral("Visible"))->SetAsBoolean(inVisible);
        FSchemaCltClone2.Post();
    }
    ActJyoukeinOn->SetChecked(true);
}

// ---- the cell editors of the marks

bool TFrameFieldList::OwnEditorColumn(int column) const {
    // Mouse hits can carry no column, so the range is tested before the name is looked up.
    // OrderValue is left out on purpose: the grid's own editor handles it.
    if (column < 0 || column >= GrvField->Columns().ColumnCount())
        return false;
    static const QStringList own = {QStringLiteral("WhereOperation"), QStringLiteral("WhereValue"),
                                    QStringLiteral("OrderKind"), QStringLiteral("WhereCheck"),
                                    QStringLiteral("Visible")};
    return own.contains(GrvField->Columns().Column(column).FieldName);
}

void TFrameFieldList::OpenCellEditor(int row, int column) {
    // An editor still open is stored before the row is mapped, so the mapping below is made on the
    // data after that write.
    if (FCellEditor)
        FCellEditor->Finish(true);
    const int modelRow = FController->ModelRow(row);
    if (modelRow < 0 || !FModel->DataSet())
        return;
    const QString field = GrvField->Columns().Column(column).FieldName;
    const int mc = FModel->FieldIndex(field);
    if (mc < 0)
        return;
    const QModelIndex index = FModel->index(modelRow, mc);
    if (field == QStringLiteral("WhereCheck") || field == QStringLiteral("Visible")) {
        // A click toggles and stores at once.
        const QVariant v = FModel->data(index, Qt::EditRole);
        // An invalid value counts as off, so the first click on an unset mark turns it on.
        FModel->setData(index, !(v.isValid() && v.toBool()), Qt::EditRole);
        return;
    }
    // The cell is scrolled into view first, because the editor is placed at its rectangle on
    // screen; an empty rectangle leaves nothing to place it on.
    GrvField->MakeRowVisible(row);
    GrvField->MakeColumnVisible(column);
    const QRect r = GrvField->CellRect(row, column);
    if (r.isEmpty())
        return;
    auto* ed = new TFieldListCellEditor(GrvField->viewport());
    FCellEditor = ed;
    ed->setFont(GrvField->font());
    const QVariant current = FModel->data(index, Qt::EditRole);
    if (field == QStringLiteral("WhereOperation")) {
        // The empty entry lets the user remove the operator again.
        ed->addItem(QString());
        const QStringList& ops = ComMod && !ComMod->cxComboBoxWhereOperation.Items.isEmpty()
                                     ? ComMod->cxComboBoxWhereOperation.Items
                                     : SelectWhereOperations();
        ed->addItems(ops);
        ed->setMaxVisibleItems(10);
        // findText gives -1 for an operator that is not in the list; max turns that into 0, the
        // empty entry.
        ed->setCurrentIndex(std::max(0, ed->findText(current.toString())));
    } else if (field == QStringLiteral("OrderKind")) {
        // The item data is what gets stored. The empty entry carries an invalid value, which ends
        // up as NULL and so removes the sort direction.
        ed->addItem(QString(), QVariant());
        ed->addItem(QStringLiteral("昇順"), 1);
        ed->addItem(QStringLiteral("降順"), 2);
        ed->setCurrentIndex(current.isValid() ? std::max(0, ed->findData(current.toInt())) : 0);
    } else {
        ed->setEditable(true);
        // Typed text is not added to the drop-down by the combo box; remembered values come from
        // CommonMod's history alone.
        ed->setInsertPolicy(QComboBox::NoInsert);
        ed->setMaxVisibleItems(15);
        ed->lineEdit()->setMaxLength(80);
        // Completion that ignores case could turn a typed abc into a remembered ABC, which is a
        // different value in a condition.
        ed->completer()->setCaseSensitivity(Qt::CaseSensitive);
        // Remembered values are kept by column name, so the name is read from the same model row.
        const QString column0 =
            FModel
                ->data(FModel->index(modelRow, FModel->FieldIndex(QStringLiteral("COLUMN_NAME"))),
                       Qt::EditRole)
                .toString();
        if (CommonMod)
            if (const QStringList* history = CommonMod->GetWhereHistoryPickList(column0))
                ed->addItems(*history);
        // Adding items makes the first one current and puts its text into the editor. Clearing the
        // selection first leaves just the cell's own value.
        ed->setCurrentIndex(-1);
        ed->setEditText(current.toString());
    }
    // Makes the editor at least as tall as it asks for. A cell 20 pixels high grows to 22, and
    // with a size hint of 24 the union gives 24; the width stays that of the column.
    ed->setGeometry(
        r.adjusted(0, 0, 0, 2).united(QRect(r.topLeft(), QSize(r.width(), ed->sizeHint().height()))));
    const bool editable = ed->isEditable();
    // Keeps a plain model index, which is valid as long as the model's rows are not exchanged;
    // BindGrid ends the editor before doing that.
    ed->OnDone = [this, ed, index, field, editable](bool commit) {
        // Cleared before the value is written, so code reached by the write does not try to finish
        // this editor again.
        if (FCellEditor == ed)
            FCellEditor = nullptr;
        if (commit && FModel->DataSet()) {
            QVariant v;
            if (field == QStringLiteral("OrderKind"))
                v = ed->currentData();
            else
                v = ed->currentText();
            const QVariant old = FModel->data(index, Qt::EditRole);
            // Invalid and empty text are treated alike, and a write happens just for a real
            // change, because a write fires the handlers that switch the marks on. NULL against ""
            // writes nothing; "5" against "" writes NULL, which also unticks WhereCheck.
            const bool empty = !v.isValid() || v.toString().isEmpty();
            const bool oldEmpty = !old.isValid() || old.toString().isEmpty();
            if (empty != oldEmpty || (!empty && v.toString() != old.toString()))
                FModel->setData(index, empty ? QVariant() : v, Qt::EditRole);
        }
        ed->hide();
        // The call comes from inside the editor's own key, focus or signal handling, so it must
        // not be deleted on the spot.
        ed->deleteLater();
        GrvField->setFocus();
    };
    ed->show();
    ed->setFocus();
    // The fixed lists open at once. The value editor stays closed so that the user can type.
    if (!editable)
        ed->showPopup();
}

// ---- the SELECT

QString TFrameFieldList::SelectTableName() const {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return QString();
    // Either setting is enough to use the qualified name; both flags are passed on, so the
    // connection adds just the parts asked for.
    bool withSchema = false, withCatalog = false;
    if (TConnectionInfo* info = conn->ConnectionInfo()) {
        const TXMLConnectionType& node = info->ConnetionNode();
        if (!node.IsNull()) {
            // Read-or-default, as every connection option: a missing setting is off.
            withSchema = GetChildBoolDef(node, QStringLiteral("TableNameWithSchema"), false);
            withCatalog = GetChildBoolDef(node, QStringLiteral("TableNameWithCatalog"), false);
        }
    }
    if (withSchema || withCatalog)
        return conn->GetDBTableNameWithSchemaCatalog(FTableIndex, withSchema, withCatalog);
    return conn->GetDBTableName(FTableIndex);
}

// Collects the marks of the table's columns from the second clone, asks about types the connection
// does not know, resolves the types needed for conditions and has the text written. The values are
// remembered last. It may open a question to the user, so it is not a plain getter.
QString TFrameFieldList::MakeSelectSQL() {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return QString();
    const QString tableName = SelectTableName();
    // Stands in for a connection without settings. The writer's lambda keeps a reference to q, so
    // this object has to live as long as the writer.
    TConnectionInfo none;
    const TConnectionInfo& q = conn->ConnectionInfo() ? *conn->ConnectionInfo() : none;
    // Written for the server the text will reach, in the mode its session is in (a backslash
    // escapes on MySQL/MariaDB by default, over any route), so a value never ends its literal.
    const TSelectSqlWriter writer{[&q](const QString& name) { return q.AddKakoi(name); },
                                  [conn](const QString& value) { return conn->StringLiteral(value); }};
    // Without column rows there are no marks to apply, and the text is made from the table name
    // alone.
    if (!FSchemaCltClone.Active())
        return MakeColumnSelectSql(tableName, {}, false, writer);
    if (FTableIndex < 0 || tableName.isEmpty())
        return QString();
    StoreEdits();

    struct TRow {
        TSelectColumn Column;
        QString TypeName;
        int DataType, Precision, Scale;
    };
    std::vector<TRow> rows;
    TMemTable& c2 = FSchemaCltClone2;
    if (c2.Active()) {
        // Walking the rows moves the clone's cursor. The position is kept and restored afterwards,
        // with the controls disabled in between.
        c2.DisableControls();
        const TBookmark keep = c2.GetBookmark();
        for (c2.First(); !c2.Eof(); c2.Next()) {
            // The table's columns are taken whatever the search text hides, as this clone is not
            // filtered.
            if (Int(c2, "TABLE_NO", -1) != FFilterTableNo)
                continue;
            TSelectColumn c;
            c.ColumnNo = Int(c2, "COLUMN_NO");
            c.Name = Text(c2, "COLUMN_NAME");
            c.Visible = Bool(c2, "Visible");
            c.WhereCheck = Bool(c2, "WhereCheck");
            c.Op = Text(c2, "WhereOperation").trimmed();
            c.Value = Text(c2, "WhereValue");
            c.OrderValue = Int(c2, "OrderValue");
            c.OrderKind = Int(c2, "OrderKind");
            // -1 marks an unknown type, precision or scale, since 0 is a usable value, for example
            // a scale of 0.
            rows.push_back({c, Text(c2, "DATA_TYPE_NAME"), Int(c2, "DATA_TYPE", -1),
                            Int(c2, "NUMERIC_PRECISION", -1), Int(c2, "NUMERIC_SCALE", -1)});
        }
        if (c2.BookmarkValid(keep))
            c2.GotoBookmark(keep);
        c2.EnableControls();
    }

    const bool on = ActJyoukeinOn->Checked();
    // The user is asked about types just when the marks are switched on and at least one condition
    // is ticked.
    if (on && std::any_of(rows.begin(), rows.end(), [](const TRow& r) { return r.Column.WhereCheck; })) {
        // Types the connection cannot map yet are asked for before the values are written.
        if (auto* uni = dynamic_cast<TUnidacConnectionMod*>(conn)) {
            // This kind of connection knows its types one by one, so just the ticked columns whose
            // type name has no mapping are listed, quoted as they will appear in the SQL.
            QStringList unknown;
            for (const TRow& r : rows)
                if (r.Column.WhereCheck && !uni->HasDataTypeMap(r.TypeName))
                    unknown << q.AddKakoi(r.Column.Name);
            if (!unknown.isEmpty())
                uni->AskUnknownDataType(FFilterTableName, unknown);
        } else if (!conn->HasDataTypeMap()) {
            // Other connections have a type map as a whole or not at all; without one every ticked
            // column is listed.
            QStringList unknown;
            for (const TRow& r : rows)
                if (r.Column.WhereCheck)
                    unknown << q.AddKakoi(r.Column.Name);
            if (!unknown.isEmpty())
                conn->AskUnknownDataType(FFilterTableName, unknown);
        }
    }
    std::vector<TSelectColumn> columns;
    for (TRow& r : rows) {
        // The type matters for writing a value as a literal, so it is resolved just for ticked
        // conditions that have one.
        if (on && r.Column.WhereCheck && !r.Column.Value.isEmpty())
            r.Column.Type = conn->TypeToFieldType(r.DataType, r.TypeName, r.Precision, r.Scale, false);
        // Copied, not moved: the rows are read again below for their names and values.
        columns.push_back(r.Column);
    }
    const QString out = MakeColumnSelectSql(tableName, std::move(columns), on, writer);
    // Reached when the text has been built, so a condition that stops the builder leaves no trace
    // in the history. Values are remembered even if their condition is not ticked.
    if (CommonMod)
        for (const TRow& r : rows)
            if (!r.Column.Value.isEmpty())
                CommonMod->AddWhereHistory(r.Column.Name, r.Column.Value);
    return out;
}

// ---- opening

void TFrameFieldList::OpenTableExecute(TCurrentMaxRecordCount inMaxRecordCount) {
    // The enabled state may be out of date when the command comes from the Enter key, so it is
    // computed again. Passing this test also guarantees the connection, the main window and a
    // table index within the list, which the lines below use unchecked.
    ActOpenTable->Update();
    if (!ActOpenTable->Enabled())
        return;
    TCustomConnectionMod* conn = ConnectionMod();
    StoreEdits();
    // The marks are posted and merged into the rowset behind the clones, so they no longer count
    // as pending changes when the page is opened.
    conn->FieldSchemaClt().CheckBrowseMode();
    conn->FieldSchemaClt().MergeChangeLog();
    const TTableInfo e = conn->DBTableList()[size_t(FTableIndex)];
    // Built first: a condition the builder refuses leaves the pages as they were.
    const QString sql = MakeSelectSQL();
    // A page already showing this table is used again; a new one is added when there is none.
    IFieldListPage* page = FMainForm->GetFormDataSets(e.SchemaName, e.CatalogName, e.TableName);
    if (!page)
        page = FMainForm->AddTablePage(e.SchemaName, e.CatalogName, e.TableName);
    if (!page)
        return;
    FMainForm->SelectPage(page);
    const bool on = ActJyoukeinOn->Checked();
    page->OpenDataSet(sql, TSelectMode::smTable, true, FTableIndex, inMaxRecordCount);
    // A page with a field list of its own gets the same switch setting; if it uses this very list,
    // there is nothing to copy.
    if (page->PageFieldList() != this)
        page->SetFieldConditionOn(on);
}

// Takes the same path as OpenTableExecute but tests the preconditions itself and hands OpenDataSet
// a false flag and cmrAll.
void TFrameFieldList::ShowSQLExecute() {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!ConnectionOpen() || !FMainForm || FTableIndex < 0 ||
        size_t(FTableIndex) >= conn->DBTableList().size())
        return;
    StoreEdits();
    conn->FieldSchemaClt().CheckBrowseMode();
    conn->FieldSchemaClt().MergeChangeLog();
    const TTableInfo e = conn->DBTableList()[size_t(FTableIndex)];
    const QString sql = MakeSelectSQL();
    IFieldListPage* page = FMainForm->GetFormDataSets(e.SchemaName, e.CatalogName, e.TableName);
    if (!page)
        page = FMainForm->AddTablePage(e.SchemaName, e.CatalogName, e.TableName);
    if (!page)
        return;
    FMainForm->SelectPage(page);
    const bool on = ActJyoukeinOn->Checked();
    page->OpenDataSet(sql, TSelectMode::smTable, false, FTableIndex, TCurrentMaxRecordCount::cmrAll);
    if (page->PageFieldList() != this)
        page->SetFieldConditionOn(on);
}

// A page without a field list is left as it is.
void IFieldListPage::SetFieldConditionOn(bool inOn) {
    if (TFrameFieldList* own = PageFieldList(); own && own->ActJyoukeinOn)
        own->ActJyoukeinOn->SetChecked(inOn);
}

void TFrameFieldList::OpenMenuPopup() {
    SchemaPane::RefreshOpenCommands(OpenCommands(), ConnectionMod());
}

SchemaPane::TOpenCommands TFrameFieldList::OpenCommands() const {
    // The values are matched by position, so their order has to follow the members of
    // TOpenCommands.
    return {ActOpenTable10, ActOpenTable100, ActOpenTable, ActOpenTableNative, ActSelectCount};
}

void TFrameFieldList::PinClick() {
    // A click toggles a checkable button. Unchecking it at once makes it act as a plain push
    // button.
    BtnPin->setChecked(false);
    if (FMainForm)
        FMainForm->FloatFieldList();
}

// ---- life of the cursors

void TFrameFieldList::DoCloneCursor(bool inActive) {
    TCustomConnectionMod* conn = ConnectionMod();
    if (inActive) {
        // Opening twice is harmless: with the clones in place neither they nor the index page are
        // touched.
        if (FSchemaCltClone.Active())
            return;
        if (conn && conn->FieldSchemaClt().Active()) {
            FSchemaCltClone.CloneCursor(conn->FieldSchemaClt(), true);
            FSchemaCltClone.SetIndexFieldNames(QStringLiteral("COLUMN_NO"));
            FSchemaCltClone2.CloneCursor(conn->FieldSchemaClt(), true);
            FSchemaCltClone2.SetIndexFieldNames(QStringLiteral("COLUMN_NO"));
            // The fields belong to the clones just opened, so the handlers can be attached no
            // earlier.
            AttachChangeHandlers();
            // An ADO connection gets its own caption for the type column and also shows the fixed
            // length column.
            const bool ado = conn->ConnectionType() == TConnectionType::ctAdo;
            TGridColumnSet& cols = GrvField->Columns();
            if (const int i = cols.IndexOfField(QStringLiteral("DATA_TYPE_NAME")); i >= 0)
                cols.Column(i).Caption = ado ? QStringLiteral("ADO型") : QStringLiteral("データ型");
            if (const int i = cols.IndexOfField(QStringLiteral("IS_FIXEDCHAR")); i >= 0)
                cols.Column(i).Visible = ado;
            cols.Changed();
            ActShowVeiwDef->SetVisible(conn->SupportViewDef());
        }
        // The index page is asked to open its cursors even if the field rowset is not available.
        FrIndex->DoCloneCursor(true);
        return;
    }
    // Forgetting the index lets a later SetTableIndex with the same number load the table again
    // instead of returning early.
    FTableIndex = -1;
    // The grid lets go of the clone before it is closed.
    BindGrid(false);
    FSchemaCltClone.Close();
    FSchemaCltClone2.Close();
    FSchemaCltClone.OnFilterRecord = nullptr;
    FSchemaCltClone.SetFiltered(false);
    FFilterTableNo = -1;
    FFilterSchemaName.clear();
    FFilterCatalogName.clear();
    FFilterTableName.clear();
    GrvField->Columns().ClearSorting();
    FrIndex->DoCloneCursor(false);
}

void TFrameFieldList::Clear() {
    // An empty title also defeats the early return in SetTableIndex, so the same table can be
    // shown again although FTableIndex is kept.
    EditTableName->clear();
    EditJapaneseTableName->clear();
    ImgTable->clear();
    FTableImage = -1;
    MemoTableComment->clear();
    BindGrid(false);
}

// ---- looks

void TFrameFieldList::SetFont() {
    SchemaPane::AssignAppFontToBars(this);
    QFont bold = SchemaPane::GridFont();
    bold.setBold(true);
    EditTableName->setFont(bold);
    EditJapaneseTableName->setFont(bold);
    EditFilter->setFont(SchemaPane::GridFont());
    GrvField->setFont(SchemaPane::GridFont());
    FrIndex->SetFont();
    // The height of the title's edits depends on their font, so they are placed again.
    LayoutTitle();
}

// Colours are copied into palettes and pictures here, so this has to run again after each change
// of skin.
void TFrameFieldList::ApplySkin() {
    QPalette p = PnlTitle->palette();
    p.setColor(QPalette::Window, SkinColors.ContentColor);
    PnlTitle->setPalette(p);
    for (QLineEdit* e : {EditTableName, EditJapaneseTableName}) {
        QPalette ep = e->palette();
        // Both roles are needed: Base colours the text area of an edit, Window the background it
        // fills itself.
        ep.setColor(QPalette::Base, SkinColors.ContentColor);
        ep.setColor(QPalette::Window, SkinColors.ContentColor);
        ep.setColor(QPalette::Text, SkinColors.ContentTextColor);
        e->setPalette(ep);
    }
    GrvField->SetGridPalette(TcxGridControl::SkinGridPalette());
    FrIndex->GrvIndex->SetGridPalette(TcxGridControl::SkinGridPalette());
    // The pictures follow the skin's text colour.
    if (TImageList* images = SchemaPane::AllImages(); images && FTableImage >= 0)
        ImgTable->setPixmap(images->Icon(FTableImage).pixmap(16, 16));
    ActionList1->SetImages(SchemaPane::AllImages());
}

// Places the title's children by hand. With a width of 300 and the pin shown, right is 300 - 22 -
// 2 = 276, left is 3 + 16 + 4 = 23 and 253 pixels remain. In logical name mode half is 126: the
// first edit takes 23 to 147, the second starts at 149 and ends at 276.
void TFrameFieldList::LayoutTitle() {
    if (!PnlTitle)
        return;
    const int h = PnlTitle->height();
    // isVisible() is false until the window is on screen, so a layout made before that gives the
    // pin no room; eventFilter repeats it when the title is shown.
    const int pinWidth = BtnPin->isVisible() ? 22 : 0;
    const int right = PnlTitle->width() - pinWidth - 2;
    ImgTable->move(3, (h - ImgTable->height()) / 2);
    const int left = ImgTable->x() + ImgTable->width() + 4;
    const int editHeight = std::min(h - 2, EditTableName->sizeHint().height());
    const int top = (h - editHeight) / 2;
    // Keeps the width from going negative while the frame is narrower than picture and pin.
    const int width = std::max(0, right - left);
    if (FUseJapaneseDef) {
        const int half = width / 2;
        EditTableName->setGeometry(left, top, half - 2, editHeight);
        EditJapaneseTableName->setGeometry(left + half, top, width - half, editHeight);
    } else {
        EditTableName->setGeometry(left, top, width, editHeight);
    }
    BtnPin->setGeometry(PnlTitle->width() - pinWidth - 1, (h - 20) / 2, pinWidth, 20);
}

void TFrameFieldList::ShowTab(QWidget* inTab) {
    if (inTab)
        PageControl->setCurrentWidget(inTab);
    // Runs for a null page too, and refreshes which of the two tab commands is checked.
    UpdateCommands();
}

void TFrameFieldList::UpdateCommands() {
    ActionList1->UpdateActions();
}

void TFrameFieldList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutTitle();
}

bool TFrameFieldList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PnlTitle && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        LayoutTitle();
    // The event is just observed and goes on to the title as usual.
    return QFrame::eventFilter(watched, event);
}
