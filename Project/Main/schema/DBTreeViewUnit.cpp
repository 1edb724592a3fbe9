/*
 * Shows a connection's tables as a tree that loads on demand, with the chosen table's columns and
 * indexes in two grids below it, and opens a table as a select in the main window. A tree item
 * carries only an index into FNodeDataList, where its data lives, so items and list are cleared
 * together. ClearTree must run first, as it makes the "DB" node; expanding that node calls
 * LoadTables, and expanding a table or selecting anything inside it calls LoadTable, once per
 * table node. ShowTable then fills the grids from the node data, not from the database.
 */
#include "Project/Main/schema/DBTreeViewUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/ImageList.h"
#include "Platform/Ui/ProgramImages.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/SchemaTables.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/schema/SchemaPaneCommon.h"
#include "Project/Main/workspace/SelectSql.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <vector>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The tool bar's drop-down and the tree's popup offer the same open commands.
void AddOpenCommands(QMenu* menu, const TActionList& list) {
    // The strings are the Ids that CreateActions registers, so an Id renamed there has to be
    // renamed here too.
    AddCommands(menu, list,
                {"ActSelectExecute10", "ActSelectExecute100", "ActSelectExecute", "ActSelectExecuteNative",
                 "-", "ActSelectCount"});
}

constexpr int kNodeRole = Qt::UserRole + 1; // the node's index into FNodeDataList

// A column of the panel's grids: the row table's field, the caption, and whether it is a check.
struct TGridColumnDef {
    // Field goes through fromLatin1 and Caption through fromUtf8 in MakeGrid, so only the caption
    // may hold Japanese text.
    const char* Field;
    const char* Caption;
    // Decides both the width of the row table's field (256 for text, 0 for a check) and whether
    // the grid column is a check box or text.
    TFieldType Type;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

constexpr Qt::Alignment kCheckAlignment = Qt::AlignHCenter | Qt::AlignVCenter;

// The order is a contract with ShowTable, which fills the rows by position: 0 name, 1 type, 2
// size, 3 not null, 4 default. Moving or inserting an entry means changing those numbers as well.
const TGridColumnDef kFieldColumns[] = {
    {"FIELD_NAME", "フィールド名", TFieldType::ftWideString},
    {"FIELD_TYPE", "データ型", TFieldType::ftWideString},
    {"FIELD_SIZE", "サイズ", TFieldType::ftWideString, Qt::AlignRight | Qt::AlignVCenter},
    {"NOT_NULL", "必須", TFieldType::ftBoolean, kCheckAlignment},
    {"FIELD_DEFAULT", "デフォルト", TFieldType::ftWideString},
};

// ShowIndex fills these by position: 0 the column's name, 1 primary, 2 unique.
const TGridColumnDef kIndexColumns[] = {
    {"FIELD_NAME", "フィールド名", TFieldType::ftWideString},
    {"PRIMARY_KEY", "プライマリ", TFieldType::ftBoolean, kCheckAlignment},
    {"IS_UNIQUE", "ﾕﾆｰｸ", TFieldType::ftBoolean, kCheckAlignment},
};

// A read-only grid over rows, one column a definition, in the skin's grid colours. The rows are
// made empty and read-only; their fields are filled through an appender.
template <size_t N>
TGridBandedTableView* MakeGrid(const TGridColumnDef (&defs)[N], TMemTable& rows,
                               std::unique_ptr<TDataSetModel>& model,
                               std::unique_ptr<TGridDataController>& controller, QWidget* parent) {
    // The field definitions follow defs one to one, which is what lets the callers address a field
    // by its position in the definition array.
    for (const TGridColumnDef& d : defs)
        rows.FieldDefs().Add(QString::fromLatin1(d.Field), d.Type, d.Type == TFieldType::ftBoolean ? 0 : 256);
    rows.SetLogChangesOnOpen(false); // copies for display, never applied
    rows.CreateDataSet();
    for (int i = 0; i < rows.FieldCount(); ++i)
        rows.Fields()[i]->SetReadOnly(true);
    // The caller's unique_ptrs own the model and the controller, while the returned view belongs
    // to parent and only points at them. The view therefore has to be deleted before they are; the
    // destructor sees to that.
    model = std::make_unique<TDataSetModel>();
    model->SetDataSet(&rows);
    controller = std::make_unique<TGridDataController>(model.get());
    controller->SetGridMode(false);
    auto* g = new TGridBandedTableView(parent);
    g->SetController(controller.get());
    // Options() is taken as a copy, changed and handed back whole, so the options not named here
    // keep the view's own settings.
    TGridViewOptions o = g->Options();
    o.Editing = false;
    o.Appending = false;
    o.BandHeaders = false;
    o.Indicator = false;
    o.Navigator = false;
    o.GroupByBox = false;
    o.HeaderSorting = false;
    o.ColumnMoving = false;
    o.NullMarker.clear();
    g->SetOptions(o);
    TcxGridControl::SetDrawEvent(*g);
    SchemaPane::PaintCheckColumns(*g);
    g->SetGridPalette(TcxGridControl::SkinGridPalette());
    TGridColumnSet& cols = g->Columns();
    cols.BeginUpdate();
    for (const TGridColumnDef& d : defs) {
        TGridColumn c;
        c.FieldName = QString::fromLatin1(d.Field);
        c.Caption = QString::fromUtf8(d.Caption);
        c.Alignment = d.Alignment;
        // The editor kind has to agree with the field type created above: a boolean field is shown
        // as a check box, everything else as text.
        c.Properties.Kind =
            d.Type == TFieldType::ftBoolean ? TGridEditorKind::ekCheckBox : TGridEditorKind::ekText;
        cols.AddColumn(c);
    }
    cols.EndUpdate();
    return g;
}

// An empty name, a field the rowset does not have and a null value all give an empty string.
// LoadTables relies on this: AddNode refuses an empty caption, so a level the database does not
// report simply drops out of the tree.
QString FieldText(TDataSet& ds, const QString& name) {
    if (name.isEmpty())
        return QString();
    TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsString() : QString();
}

} // namespace

// CreateForm comes first because SetFont and ApplySkin use the widgets it makes without checking
// them.
TFormDBTreeView::TFormDBTreeView(QWidget* AOwner) : QFrame(AOwner) {
    CreateForm();
    SetFont();
    ApplySkin();
}

// Both grids are Qt children, which the base class would delete only after this class's unique_ptr
// members are gone. Deleting them here turns that order round, and it also takes them out of their
// parents, so Qt does not delete them a second time.
TFormDBTreeView::~TFormDBTreeView() {
    // The views go before the models and controllers they read.
    delete GrvField;
    GrvField = nullptr;
    delete GrvIndex;
    GrvIndex = nullptr;
}

// ---- form definition ---------------------------------------------------------------------------

void TFormDBTreeView::CreateForm() {
    setObjectName(QStringLiteral("FormDBTreeView"));
    FImages = new TImageList(16, 16, this); // drawn by ApplySkin

    // The actions must exist before the tool bar and the menus below, which are built from
    // ActionList1 and ActSelectTop.
    CreateActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(16, 16));
    AddCommands(ToolBar, *ActionList1, {"ActRefresh"});
    auto* selectMenu = new QMenu(this);
    AddOpenCommands(selectMenu, *ActionList1);
    auto* selectButton = new QToolButton(ToolBar);
    selectButton->setDefaultAction(ActSelectTop->Action());
    selectButton->setMenu(selectMenu);
    selectButton->setPopupMode(QToolButton::InstantPopup);
    selectButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->addWidget(selectButton);
    // The button's menu and the tree's popup are two menus over the same actions, so each
    // refreshes them just before it opens.
    connect(selectMenu, &QMenu::aboutToShow, this, [this] { PopOpenAboutToShow(); });
    layout->addWidget(ToolBar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    VTree = new QTreeWidget(splitter);
    VTree->setHeaderHidden(true);
    VTree->setRootIsDecorated(true);
    VTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VTree->setContextMenuPolicy(Qt::CustomContextMenu);
    VTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* pnlField = new QWidget(splitter);
    pnlField->setObjectName(QStringLiteral("PnlField"));
    auto* fieldLayout = new QVBoxLayout(pnlField);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(2);
    EditTableName = new QLineEdit(pnlField);
    EditTableName->setReadOnly(true);
    fieldLayout->addWidget(EditTableName);
    PageControl = new QTabWidget(pnlField);
    GrvField = MakeGrid(kFieldColumns, FFieldRows, FFieldModel, FFieldController, PageControl);
    GrvField->setObjectName(QStringLiteral("GrvField"));
    PageControl->addTab(GrvField, QStringLiteral("フィールド"));
    auto* tabIndex = new QWidget(PageControl);
    auto* indexLayout = new QVBoxLayout(tabIndex);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->setSpacing(2);
    CmbIndex = new QComboBox(tabIndex);
    CmbIndex->setEditable(false);
    indexLayout->addWidget(CmbIndex);
    GrvIndex = MakeGrid(kIndexColumns, FIndexRows, FIndexModel, FIndexController, tabIndex);
    GrvIndex->setObjectName(QStringLiteral("GrvIndex"));
    indexLayout->addWidget(GrvIndex);
    PageControl->addTab(tabIndex, QStringLiteral("インデックス"));
    fieldLayout->addWidget(PageControl);
    // Both widgets were already made as children of the splitter; adding them again moves each to
    // the end in turn, which settles the order as tree 0, panel 1. The stretch factors below
    // depend on those indexes.
    splitter->addWidget(VTree);
    splitter->addWidget(pnlField);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter);

    PopOpen = new QMenu(this);
    AddOpenCommands(PopOpen, *ActionList1);
    connect(PopOpen, &QMenu::aboutToShow, this, [this] { PopOpenAboutToShow(); });

    // Loading asks the database and may throw. An exception must not travel through Qt's signal
    // dispatch, so it is handled inside the slot; the next connection does the same.
    connect(VTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        try {
            ExpandNode(item);
        } catch (...) {
            HandleCurrentException();
        }
    });
    connect(VTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        try {
            ShowTable(current);
        } catch (...) {
            HandleCurrentException();
        }
    });
    // The commands act on the current item, so a right click on a node makes it current first.
    // That also runs ShowTable, which may load the table before the menu appears. A click on empty
    // space keeps the current node.
    connect(VTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = VTree->itemAt(at))
            VTree->setCurrentItem(item);
        // A scroll area reports this position in viewport coordinates, so it is mapped from the
        // viewport and not from VTree itself.
        PopOpen->popup(VTree->viewport()->mapToGlobal(at));
    });
    // This serves the user's choice in the combo box. ShowTable fills the box with its signals
    // blocked and calls ShowIndex itself.
    connect(CmbIndex, &QComboBox::currentIndexChanged, this, [this](int i) { ShowIndex(i); });
}

void TFormDBTreeView::CreateActions() {
    ActionList1 = new TActionList(this);
    ActionList1->SetImages(SchemaPane::AllImages());
    // The lambda reads VTree when it is called, not here: the tree is made only after
    // CreateActions has returned. A node that is not a table, or a closed connection, disables the
    // open commands.
    const auto tableFocused = EnabledWhen([this] {
        const DBTreeViewUnit::TNodeData* d = NodeData(VTree->currentItem());
        return ConnectionOpen() && d && d->NodeDataType == TNodeDataType::ndtTable;
    });
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActRefresh",
                                        .Bind = &ActRefresh,
                                        .Caption = QStringLiteral("最新の情報に更新"),
                                        .Execute =
                                            [this] {
                                                // ClearTree leaves only the unloaded "DB" node.
                                                // ExpandNode is then called directly, so the tables
                                                // are read at once even though the node is not
                                                // visibly expanded; a later expansion finds it
                                                // marked as loaded and does not ask again.
                                                ClearTree();
                                                if (QTreeWidgetItem* top = VTree->topLevelItem(0))
                                                    ExpandNode(top);
                                            },
                                        .Update = EnabledWhen([this] { return ConnectionOpen(); })},
                                       // The sub-menu holder has no command of its own.
                                       {.Id = "ActSelectTop",
                                        .Bind = &ActSelectTop,
                                        .Caption = QStringLiteral("セレクト実行"),
                                        .Execute = [] {}},
                                       {.Id = "ActSelectExecute10",
                                        .Bind = &ActSelectExecute10,
                                        .Caption = QStringLiteral("10行取得"),
                                        .Execute = [this] { OpenFocused(TCurrentMaxRecordCount::cmr10); },
                                        .Update = tableFocused},
                                       {.Id = "ActSelectExecute100",
                                        .Bind = &ActSelectExecute100,
                                        .Caption = QStringLiteral("100行取得"),
                                        .Execute = [this] { OpenFocused(TCurrentMaxRecordCount::cmr100); },
                                        .Update = tableFocused},
                                       {.Id = "ActSelectExecute",
                                        .Bind = &ActSelectExecute,
                                        .Caption = QStringLiteral("すべて取得"),
                                        .Execute = [this] { OpenFocused(TCurrentMaxRecordCount::cmrAll); },
                                        .Update = tableFocused},
                                       {.Id = "ActSelectExecuteNative",
                                        .Bind = &ActSelectExecuteNative,
                                        .Caption = QStringLiteral("ネイティブ実行"),
                                        .Execute = [this] { OpenFocused(TCurrentMaxRecordCount::cmrNative); },
                                        .Update = tableFocused},
                                       {.Id = "ActSelectCount",
                                        .Bind = &ActSelectCount,
                                        .Caption = QStringLiteral("件数取得"),
                                        .Execute =
                                            [this] {
                                                // The setting is kept by the connection module, not
                                                // by this frame; PopOpenAboutToShow reads it back
                                                // into the check mark each time a menu opens.
                                                if (TCustomConnectionMod* c = Conn())
                                                    c->SetQueryRecCount(ActSelectCount->Checked());
                                            },
                                        .Update = tableFocused,
                                        .Hint = QStringLiteral("件数取得のSQLを実行します。"),
                                        .AutoCheck = true},
                                   });
}

// ---- the tree ----------------------------------------------------------------------------------

TCustomConnectionMod* TFormDBTreeView::Conn() const {
    // Null when no data module is set, so callers check the result or go through ConnectionOpen
    // first.
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

bool TFormDBTreeView::ConnectionOpen() const {
    TCustomConnectionMod* c = Conn();
    return c && c->Connected();
}

// Puts the frame back to a single unloaded "DB" node. The items hold indexes into FNodeDataList,
// so clearing one without the other would leave nodes pointing at the wrong data.
void TFormDBTreeView::ClearTree() {
    VTree->clear();
    FNodeDataList.clear();
    // An item without the role reads as index 0, and NodeData answers null for 0. Without this
    // filler the "DB" node would get index 0 and be taken for a node without data.
    FNodeDataList.emplace_back(); // entry 0 stays unused
    FFieldRows.EmptyDataSet();
    FIndexRows.EmptyDataSet();
    EditTableName->clear();
    // Signals are not blocked here, so ShowIndex may be called with -1. It returns before it reads
    // FShownIndexes, whose items VTree->clear() has already deleted.
    CmbIndex->clear();
    FShownIndexes.clear();
    AddNode(nullptr, QStringLiteral("DB"), TNodeDataType::ndtTop);
}

// For nodes known to come from AddNode: inNode must not be null, and an index outside the list
// throws. The reference is for short use only, since AddNode appends to the list and may move its
// elements; fetch it again after adding a node.
DBTreeViewUnit::TNodeData& TFormDBTreeView::Data(QTreeWidgetItem* inNode) {
    return FNodeDataList.at(size_t(inNode->data(0, kNodeRole).toInt()));
}

// The forgiving counterpart of Data: a null node, index 0 or an index past the end gives null. Use
// it for whatever the tree reports as current. The pointer, too, should not be kept across an
// AddNode.
const DBTreeViewUnit::TNodeData* TFormDBTreeView::NodeData(QTreeWidgetItem* inNode) const {
    if (!inNode)
        return nullptr;
    const int i = inNode->data(0, kNodeRole).toInt();
    return i > 0 && size_t(i) < FNodeDataList.size() ? &FNodeDataList[size_t(i)] : nullptr;
}

// Finds or adds the child of inParent (null: a top-level item) with this type and caption. An
// empty caption adds nothing and returns null.
QTreeWidgetItem* TFormDBTreeView::AddNode(QTreeWidgetItem* inParent, const QString& inCaption,
                                          TNodeDataType inType) {
    if (inCaption.isEmpty())
        return nullptr;
    const int count = inParent ? inParent->childCount() : VTree->topLevelItemCount();
    // Reusing an equal sibling is what folds flat rowsets into a tree: 50 table rows with the same
    // schema make one schema node, and an index of three columns makes one index node. The type is
    // compared too, so a column and an index of the same name under one table stay apart.
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = inParent ? inParent->child(i) : VTree->topLevelItem(i);
        const DBTreeViewUnit::TNodeData* d = NodeData(child);
        if (d && d->NodeDataType == inType && d->Caption == inCaption)
            return child;
    }
    DBTreeViewUnit::TNodeData d;
    d.Caption = inCaption;
    d.NodeDataType = inType;
    // Column nodes have nothing below them, so they start as already checked and without an expand
    // mark. Other nodes show the mark before their children are known, or the user could not
    // expand them to load them.
    const bool leaf = inType == TNodeDataType::ndtColunm || inType == TNodeDataType::ndtIndexColunm;
    d.ChildChecked = leaf;
    FNodeDataList.push_back(d);
    auto* item = inParent ? new QTreeWidgetItem(inParent) : new QTreeWidgetItem(VTree);
    item->setText(0, inCaption);
    // Must be set before RefreshImage, which finds the node's data through this role. The index
    // stays valid until ClearTree, because the list only grows at its end.
    item->setData(0, kNodeRole, int(FNodeDataList.size() - 1));
    item->setChildIndicatorPolicy(leaf ? QTreeWidgetItem::DontShowIndicator : QTreeWidgetItem::ShowIndicator);
    RefreshImage(item);
    return item;
}

// The picture number is the node type's own value, except for 8, a primary-key index, and 9, a key
// column under a table or an index. Call it again whenever IsPrimary or PRIMARY_KEY changes on a
// node.
void TFormDBTreeView::RefreshImage(QTreeWidgetItem* inNode) {
    const DBTreeViewUnit::TNodeData& d = Data(inNode);
    int image = int(d.NodeDataType);
    if (d.NodeDataType == TNodeDataType::ndtIndex && d.IsPrimary)
        image = 8;
    else if ((d.NodeDataType == TNodeDataType::ndtColunm && d.FieldData.PRIMARY_KEY) ||
             (d.NodeDataType == TNodeDataType::ndtIndexColunm && d.IndexData.PRIMARY_KEY))
        image = 9;
    inNode->setIcon(0, FImages->Icon(image));
}

// Loads a node's children the first time it is opened. With the connection closed it leaves
// ChildChecked false, so a later expansion tries again. Catalog, schema, type and index nodes fall
// through, since their children were added together with them.
void TFormDBTreeView::ExpandNode(QTreeWidgetItem* inNode) {
    const DBTreeViewUnit::TNodeData* d = NodeData(inNode);
    if (!d || d->ChildChecked || !ConnectionOpen())
        return;
    TModuleWaitCursor wait;
    if (d->NodeDataType == TNodeDataType::ndtTop)
        LoadTables(inNode);
    else if (d->NodeDataType == TNodeDataType::ndtTable) {
        LoadTable(inNode);
        // The panel switches to the table just expanded, even if another node is the current one.
        ShowTable(inNode);
    }
}

void TFormDBTreeView::LoadTables(QTreeWidgetItem* inTop) {
    TCustomConnectionMod* c = Conn();
    // Marked before the query, so a failed load is not repeated on each expansion; only ClearTree
    // resets it.
    Data(inTop).ChildChecked = true;
    inTop->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    TDataSet* ds = nullptr;
    try {
        const TConnectionInfo* info = c->ConnectionInfo();
        const QString catalog = info ? info->ConnetionNode().Catalog() : QString();
        const QString schema = info ? info->ConnetionNode().Schema() : QString();
        ds = c->GetTableSchema(c->UserID(), catalog, schema, QString());
        if (ds && ds->Active())
            for (ds->First(); !ds->Eof(); ds->Next()) {
                QTreeWidgetItem* at = inTop;
                // Goes one level down if the row has a value for it and otherwise stays where it
                // is. A row with no catalog, schema "dbo", type "TABLE" and table "Orders" becomes
                // DB > dbo > TABLE > Orders.
                auto level = [&](const QString& caption, TNodeDataType type) {
                    if (QTreeWidgetItem* n = AddNode(at, caption, type))
                        at = n;
                };
                level(FieldText(*ds, c->TABLE_CATALOG_NAME()), TNodeDataType::ndtCatalog);
                level(FieldText(*ds, c->TABLE_SCHEMA_NAME()), TNodeDataType::ndtSchema);
                const QString type = c->TABLE_TYPE_NAME().isEmpty() || !ds->FindField(c->TABLE_TYPE_NAME())
                                         ? QString()
                                         : c->TalbleTypeToName(ds->FindField(c->TABLE_TYPE_NAME())->Value());
                level(type, TNodeDataType::ndtTableType);
                AddNode(at, FieldText(*ds, c->TABLE_NAME_NAME()), TNodeDataType::ndtTable);
            }
    } catch (const std::exception&) {
        // The tree keeps what it got; the next refresh asks again.
    }
    // Stands after the catch so that the rowset is closed after a failed read as well.
    if (ds)
        ds->Close();
}

// The search begins with inNode itself, so a table node is its own nearest table. Null when no
// node of that type lies on the way up to the root.
QTreeWidgetItem* TFormDBTreeView::NearestOf(QTreeWidgetItem* inNode, TNodeDataType inType) const {
    for (QTreeWidgetItem* n = inNode; n; n = n->parent())
        if (const DBTreeViewUnit::TNodeData* d = NodeData(n); d && d->NodeDataType == inType)
            return n;
    return nullptr;
}

QTreeWidgetItem* TFormDBTreeView::TableNodeOf(QTreeWidgetItem* inNode) const {
    return NearestOf(inNode, TNodeDataType::ndtTable);
}

// Reads the table's columns first and its indexes second. The order matters: the index pass looks
// up the column nodes to mark those that belong to the primary key.
void TFormDBTreeView::LoadTable(QTreeWidgetItem* inTable) {
    TCustomConnectionMod* c = Conn();
    DBTreeViewUnit::TNodeData& t = Data(inTable);
    if (t.ChildChecked || !c)
        return;
    t.ChildChecked = true;
    inTable->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Copied because t refers into FNodeDataList, which the AddNode calls below extend; t is not
    // used after this line.
    const QString table = t.Caption;
    const QTreeWidgetItem* catalogNode = NearestOf(inTable, TNodeDataType::ndtCatalog);
    const QTreeWidgetItem* schemaNode = NearestOf(inTable, TNodeDataType::ndtSchema);
    const QString catalog = catalogNode ? catalogNode->text(0) : QString();
    const QString schema = schemaNode ? schemaNode->text(0) : QString();

    // Columns.
    if (TDataSet* cols =
            c->DoGetSchema(TMySchemaType::stColumn, catalog, schema, table, QString(), QString())) {
        // Closes the rowset on every way out of the block, including an exception from the
        // adapter. It does not delete it.
        struct TCloser {
            TDataSet* ds;
            ~TCloser() { ds->Close(); }
        } closeCols{cols};
        if (cols->Active()) {
            std::unique_ptr<TCustomColumnSchemaData> adapter =
                c->CreateColumnSchemaData(table, catalog, schema, *cols);
            adapter->SetTargetDataSet(*cols); // binds the rowset's columns
            for (cols->First(); !cols->Eof(); cols->Next()) {
                TSchemaData d;
                adapter->GetColoumnData(d);
                QTreeWidgetItem* n = AddNode(inTable, d.COLUMN_NAME_Value, TNodeDataType::ndtColunm);
                // A row without a column name has no node to carry its data.
                if (!n)
                    continue;
                DBTreeViewUnit::TFieldNodeData& f = Data(n).FieldData;
                f.FieldName = d.COLUMN_NAME_Value;
                f.FieldType = d.DATA_TYPE_NAME_Value;
                f.FieldSize = d.SIZE_Value;
                f.FieldNotNull = !d.IS_NULLABLE_Value;
                f.FieldDefault = d.COLUMN_DEFAULT_Value;
                // The column rowset is not asked about keys; the index loop below sets this for
                // the columns of the primary key.
                f.PRIMARY_KEY = false;
            }
        }
    }

    // Indexes: some drivers answer only without a table restriction; the rows are then narrowed
    // to the table by a filter whose value is a quoted literal.
    const QString order = c->ORDINAL_POSITION_NAME();
    TDataSet* idx = c->DoGetSchema(TMySchemaType::stIndex, catalog, schema, table, QString(), order);
    // The second request names no table and can return the indexes of many tables, which is why
    // the filter below is applied whichever request answered.
    if (!idx || !idx->Active() || idx->IsEmpty())
        idx = c->DoGetSchema(TMySchemaType::stIndex, catalog, schema, QString(), QString(), order);
    if (!idx)
        return;
    // Takes the filter off and closes the rowset on each return below and on an exception, so this
    // table's filter does not stay behind on the data set.
    struct TRestorer {
        TDataSet* ds;
        ~TRestorer() {
            try {
                ds->SetFiltered(false);
                ds->SetFilter(QString());
            } catch (...) {
                // A destructor cannot raise; the next schema request clears the filter before it opens.
            }
            ds->Close();
        }
    } restore{idx};
    // Without a table name column the rows cannot be narrowed, and indexes of other tables could
    // end up under this one, so none are loaded.
    if (!idx->Active() || c->TABLE_NAME_NAME().isEmpty() || !idx->FindField(c->TABLE_NAME_NAME()))
        return;
    QString quotedTable = table;
    // Quotes are doubled so that the name stays one literal: for a table a'b and a column
    // TABLE_NAME the filter reads [TABLE_NAME] = 'a''b'. A closing bracket in the column name is
    // doubled for the same reason.
    quotedTable.replace(u'\'', QStringLiteral("''"));
    QString column = c->TABLE_NAME_NAME();
    column.replace(u']', QStringLiteral("]]"));
    idx->SetFilter(u'[' + column + QStringLiteral("] = '") + quotedTable + u'\'');
    idx->SetFiltered(true);
    if (idx->IsEmpty())
        return;
    std::unique_ptr<TCustomIndexSchemaData> adapter = c->CreateIndexSchemaData(table, catalog, schema, *idx);
    adapter->SetTargetDataSet(*idx);
    // There is one row per index column. For an index IX over A and B the first row adds IX and A;
    // the second gets the same IX node back from AddNode and adds B beneath it.
    for (idx->First(); !idx->Eof(); idx->Next()) {
        TIndexSchemaData d;
        adapter->GetIndexData(d);
        QTreeWidgetItem* indexNode = AddNode(inTable, d.INDEX_NAME_Value, TNodeDataType::ndtIndex);
        if (!indexNode)
            continue;
        QTreeWidgetItem* columnNode = AddNode(indexNode, d.COLUMN_NAME_Value, TNodeDataType::ndtIndexColunm);
        if (columnNode) {
            DBTreeViewUnit::TIndexNodeData& x = Data(columnNode).IndexData;
            x.FieldName = d.COLUMN_NAME_Value;
            x.PRIMARY_KEY = d.IS_PRIMARY_Value;
            // A primary key counts as unique even if the driver does not flag it so.
            x.UNIQUE = d.IS_PRIMARY_Value || d.IS_UNIQUE_Value;
            RefreshImage(columnNode);
        }
        Data(indexNode).IsPrimary = d.IS_PRIMARY_Value;
        RefreshImage(indexNode);
        // Marks the table's own column node as well, so the key shows in the column list and not
        // just under the index. With columns ID and NAME and a primary index over ID, only ID
        // takes picture 9. The names must match exactly, including case.
        if (d.IS_PRIMARY_Value)
            for (int i = 0; i < inTable->childCount(); ++i) {
                QTreeWidgetItem* n = inTable->child(i);
                DBTreeViewUnit::TNodeData& nd = Data(n);
                if (nd.NodeDataType == TNodeDataType::ndtColunm && nd.Caption == d.COLUMN_NAME_Value) {
                    nd.FieldData.PRIMARY_KEY = true;
                    RefreshImage(n);
                }
            }
    }
}

// ---- the panel below the tree ------------------------------------------------------------------

void TFormDBTreeView::ShowTable(QTreeWidgetItem* inNode) {
    // Everything is emptied before the node is looked at, so choosing a schema, or nothing at all,
    // leaves an empty panel and not the previous table's data.
    FFieldRows.EmptyDataSet();
    FIndexRows.EmptyDataSet();
    EditTableName->clear();
    {
        // Clearing the box would otherwise call ShowIndex while the panel is only half reset.
        const QSignalBlocker block(CmbIndex);
        CmbIndex->clear();
    }
    FShownIndexes.clear();
    // A column or index node leads to the table above it, so the panel keeps showing that table
    // while the user moves among its children.
    QTreeWidgetItem* table = TableNodeOf(inNode);
    if (!table)
        return;
    // Selecting a table loads it without expanding it. With the connection closed the panel shows
    // the title and whatever was loaded earlier.
    if (!Data(table).ChildChecked && ConnectionOpen()) {
        TModuleWaitCursor wait;
        LoadTable(table);
    }
    // Built from the table upwards, stopping before "DB": " Orders" becomes "TABLE- Orders" and
    // then "dbo-TABLE- Orders".
    QString title = u' ' + table->text(0);
    for (QTreeWidgetItem* p = table->parent(); p; p = p->parent()) {
        const DBTreeViewUnit::TNodeData* d = NodeData(p);
        if (!d || d->NodeDataType == TNodeDataType::ndtTop)
            break;
        title = d->Caption + u'-' + title;
    }
    EditTableName->setText(title);
    // Puts the start of a long title in view; setText leaves the cursor at the end.
    EditTableName->setCursorPosition(0);
    {
        // The appender has its own block so that it is finished before ApplyBestFitAll measures
        // the rows.
        TRowAppender rows = FFieldRows.BeginAppend();
        for (int i = 0; i < table->childCount(); ++i) {
            QTreeWidgetItem* n = table->child(i);
            const DBTreeViewUnit::TNodeData& d = Data(n);
            if (d.NodeDataType == TNodeDataType::ndtColunm) {
                rows.SetText(0, d.FieldData.FieldName);
                rows.SetText(1, d.FieldData.FieldType);
                rows.SetText(2, d.FieldData.FieldSize);
                rows.SetBool(3, d.FieldData.FieldNotNull);
                rows.SetText(4, d.FieldData.FieldDefault);
                rows.Post();
            } else if (d.NodeDataType == TNodeDataType::ndtIndex)
                FShownIndexes.push_back(n);
        }
    }
    GrvField->ApplyBestFitAll();
    {
        const QSignalBlocker block(CmbIndex);
        // The box lists the indexes in the order of FShownIndexes, because ShowIndex uses the
        // box's position directly as an index into that list.
        for (QTreeWidgetItem* n : FShownIndexes)
            CmbIndex->addItem(n->text(0));
        CmbIndex->setCurrentIndex(FShownIndexes.empty() ? -1 : 0);
    }
    // Called by hand because the blocked signals did not announce the new index. With no indexes
    // it gets -1 and leaves the grid empty.
    ShowIndex(CmbIndex->currentIndex());
}

// Shows the columns of one index from the tree's nodes, without asking the database. An index of
// -1 or one past the list just empties the grid.
void TFormDBTreeView::ShowIndex(int inComboIndex) {
    FIndexRows.EmptyDataSet();
    if (inComboIndex < 0 || size_t(inComboIndex) >= FShownIndexes.size())
        return;
    QTreeWidgetItem* index = FShownIndexes[size_t(inComboIndex)];
    {
        TRowAppender rows = FIndexRows.BeginAppend();
        for (int i = 0; i < index->childCount(); ++i) {
            const DBTreeViewUnit::TNodeData& d = Data(index->child(i));
            if (d.NodeDataType != TNodeDataType::ndtIndexColunm)
                continue;
            rows.SetText(0, d.IndexData.FieldName);
            rows.SetBool(1, d.IndexData.PRIMARY_KEY);
            rows.SetBool(2, d.IndexData.UNIQUE);
            rows.Post();
        }
    }
    GrvIndex->ApplyBestFitAll();
}

// ---- opening a table ---------------------------------------------------------------------------

QString TFormDBTreeView::MakeSelectSQL(QTreeWidgetItem* inTableNode) const {
    const DBTreeViewUnit::TNodeData* d = NodeData(inTableNode);
    if (!d || d->NodeDataType != TNodeDataType::ndtTable)
        return QString();
    TCustomConnectionMod* c = Conn();
    const TConnectionInfo* info = c ? c->ConnectionInfo() : nullptr;
    const QTreeWidgetItem* catalogNode = NearestOf(inTableNode, TNodeDataType::ndtCatalog);
    const QTreeWidgetItem* schemaNode = NearestOf(inTableNode, TNodeDataType::ndtSchema);
    QString catalog = catalogNode ? catalogNode->text(0) : QString();
    const QString schema = schemaNode ? schemaNode->text(0) : QString();
    // SQL Server's catalog is the database the connection is in; naming it would tie the text to
    // that database.
    if (auto* uni = dynamic_cast<TUnidacConnectionMod*>(c);
        uni && uni->ProviderType() == TProviderType::ptSQLServer)
        catalog.clear();
    TSelectSqlWriter writer;
    // Names are quoted by the rules of the current connection. Without connection information
    // QuoteName is left as the writer sets it.
    if (info)
        writer.QuoteName = [info](const QString& name) { return info->AddKakoi(name); };
    return MakeTableSelectSql({catalog, schema, d->Caption}, writer);
}

// Does nothing until FMainForm is set, or when the current node is not a table; the record limit
// is passed on unchanged.
void TFormDBTreeView::OpenFocused(TCurrentMaxRecordCount inMaxRecordCount) {
    QTreeWidgetItem* node = VTree->currentItem();
    const DBTreeViewUnit::TNodeData* d = NodeData(node);
    if (!FMainForm || !d || d->NodeDataType != TNodeDataType::ndtTable)
        return;
    FMainForm->OpenTreeTable(d->Caption, MakeSelectSQL(node), inMaxRecordCount);
}

// Brings the shared actions up to date for the menu about to open. Without a connection module
// they stay as they were.
void TFormDBTreeView::PopOpenAboutToShow() {
    TCustomConnectionMod* c = Conn();
    if (!c)
        return;
    ActSelectCount->SetChecked(c->QueryRecCount());
    const QString native = c->NativeDatasetName();
    // The native command carries the connection's own name for that kind of data set and is hidden
    // when the connection has none.
    ActSelectExecuteNative->SetCaption(native.isEmpty() ? QStringLiteral("ネイティブ実行") : native);
    ActSelectExecuteNative->SetVisible(!native.isEmpty());
    // Enabled states depend on the current node, which a right click may have changed a moment
    // ago.
    ActionList1->UpdateActions();
}

// ---- looks -------------------------------------------------------------------------------------

void TFormDBTreeView::SetFont() {
    // The frame's font goes first because its children inherit it; the tree, the grids and the
    // title then get their own.
    setFont(SchemaPane::AppFont());
    SchemaPane::AssignAppFontToBars(this);
    const QFont grid = SchemaPane::GridFont();
    VTree->setFont(grid);
    GrvField->setFont(grid);
    GrvIndex->setFont(grid);
    QFont bold = grid;
    bold.setBold(true);
    EditTableName->setFont(bold);
}

void TFormDBTreeView::RenderNodeImages() {
    // Eight node-type pictures, then the primary-key index and the key column, drawn in the text
    // colour of the skin; every node then takes its picture again.
    // Each is drawn when a node first shows it: the tree is often hidden, and redrawn on every
    // change of palette.
    const QColor ink = palette().color(QPalette::WindowText);
    std::vector<QString> pictures;
    // The list is filled up to each entry's index, and a gap takes the picture of the entry that
    // closes it: with two pictures so far and an entry of index 3, slots 2 and 3 both get that
    // entry's picture.
    for (const TImageEntry& e : ProgramImageTable().EntriesOf(QStringLiteral("ImLDBTree")))
        while (int(pictures.size()) <= e.Index)
            pictures.push_back(e.Picture);
    // The lambda holds copies of the names and the colour, since it runs after this method has
    // returned.
    FImages->AssignLazy(int(pictures.size()), [pictures, ink](int index) {
        return RenderProgramPicture(pictures[size_t(index)], 16, ink);
    });
    for (QTreeWidgetItemIterator it(VTree); *it; ++it)
        RefreshImage(*it);
}

void TFormDBTreeView::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // A palette change can arrive while the form is still being built, before the image list or
    // the tree exists.
    if (event->type() == QEvent::PaletteChange && FImages && VTree)
        RenderNodeImages();
}

void TFormDBTreeView::ApplySkin() {
    RenderNodeImages();
    // Starts from the field's present palette so that the colour roles not set here are kept.
    QPalette p = EditTableName->palette();
    p.setColor(QPalette::Base, SkinColors.ContentColor);
    p.setColor(QPalette::Window, SkinColors.ContentColor);
    p.setColor(QPalette::Text, SkinColors.ContentTextColor);
    EditTableName->setPalette(p);
    GrvField->SetGridPalette(TcxGridControl::SkinGridPalette());
    GrvIndex->SetGridPalette(TcxGridControl::SkinGridPalette());
}
