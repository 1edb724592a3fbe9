/*
 * Shows the connection's tables as a two-level tree, type groups above tables, and narrows it by
 * the text of the filter box. SetList fills the tree: AddNode stores each node's data in
 * FNodeDataList and leaves only the index in the node, so pictures and selection are looked up
 * through NodeData. Typing rebuilds at once, while the narrowing command goes through
 * RequestSetTree, which waits for the event loop. A change of the current node only raises
 * FNeedSetFieldList; showing the columns is left to the window.
 */
#include "Project/Main/schema/TableListUnit.h"

#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/ImageList.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/schema/SchemaPaneCommon.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int NodeDataRole = Qt::UserRole + 1; // the node's index into FNodeDataList

} // namespace

TFrameTableList::TFrameTableList(QWidget* AOwner) : QFrame(AOwner) {
    FNodeDataList.emplace_back(); // the unused placeholder
    CreateForm();
}

TFrameTableList::~TFrameTableList() = default;

// ---- form definition

void TFrameTableList::CreateForm() {
    setObjectName(QStringLiteral("FrTableList"));
    ActionList1 = new TActionList(this);
    ActionList1->SetImages(SchemaPane::AllImages());
    // Comes before the filter row and the menu: the row dereferences ActSibori and the menu takes
    // the action pointers, which are still null until here.
    CreateActions();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    PnlFilter = new QFrame(this);
    PnlFilter->setObjectName(QStringLiteral("PnlFilter"));
    const SchemaPane::TFilterRow row =
        SchemaPane::MakeFilterRow(PnlFilter, QStringLiteral("テーブル名・論理名・備考で絞り込み"),
                                  ActSibori->Action(), [this](const QString& t) { EditFilterChange(t); });
    PnlFilter->setLayout(row.Layout);
    EditFilter = row.Edit;
    SpBtnSibori = row.Button;
    lay->addWidget(PnlFilter);

    VTreeTableList = new QTreeWidget(this);
    VTreeTableList->setObjectName(QStringLiteral("VTreeTableList"));
    VTreeTableList->setColumnCount(3);
    VTreeTableList->setHeaderLabels(
        {QStringLiteral("物理名"), QStringLiteral("論理名"), QStringLiteral("備考")});
    VTreeTableList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VTreeTableList->setSelectionBehavior(QAbstractItemView::SelectRows);
    VTreeTableList->setSelectionMode(QAbstractItemView::SingleSelection);
    VTreeTableList->setRootIsDecorated(false);
    VTreeTableList->setUniformRowHeights(true);
    VTreeTableList->setIconSize(QSize(16, 16));
    VTreeTableList->setContextMenuPolicy(Qt::DefaultContextMenu);
    VTreeTableList->header()->setStretchLastSection(true);
    VTreeTableList->setColumnWidth(TlcName, 160);
    VTreeTableList->setColumnWidth(TlcJapanesName, 140);
    // Focus and key events arrive at the tree itself, mouse context menu events at its viewport,
    // so the filter sits on both.
    VTreeTableList->installEventFilter(this);
    VTreeTableList->viewport()->installEventFilter(this);
    // clear() and setCurrentItem() during a rebuild also change the current item. FBuilding keeps
    // those silent; SetList raises the flag itself once the tree is complete.
    connect(VTreeTableList, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FBuilding)
            FNeedSetFieldList = true;
    });
    lay->addWidget(VTreeTableList, 1);

    dxBarPopupMenu1 = new QMenu(this);
    dxBarPopupMenu1->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    SchemaPane::AddOpenCommandsTo(*dxBarPopupMenu1, OpenCommands());
    connect(dxBarPopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenuOpen(); });

    // Both need the finished form: SetFont touches the tree and the filter box, UpdateCommands the
    // actions. No data module is set yet, so the narrowing command starts disabled.
    SetFont();
    UpdateCommands();
}

// The connection is handed over as a function, not as a pointer: at this time FDatMod is still
// null, and the count check has to act on whatever connection is current when it runs.
void TFrameTableList::CreateActions() {
    const SchemaPane::TOpenCommands opens =
        SchemaPane::AddOpenCommands(*ActionList1, [this] { return ConnectionMod(); });
    ActOpenTable10 = opens.Open10;
    ActOpenTable100 = opens.Open100;
    ActOpenTable = opens.OpenAll;
    ActOpenTableNative = opens.OpenNative;
    ActSelectCount = opens.SelectCount;
    RegisterCommands(*ActionList1,
                     {
                         {.Id = "ActSibori",
                          .Bind = &ActSibori,
                          .Caption = QStringLiteral("絞込"),
                          .Execute = [this] { RequestSetTree(); },
                          .Update = EnabledWhen([this] {
                              TCustomConnectionMod* conn = ConnectionMod();
                              return conn && conn->Connected();
                          }),
                          .Hint = QStringLiteral("入力した文字を含むテーブルだけを表示します。"),
                          .AutoCheck = true},
                     });
}

// The values are matched to TOpenCommands by position and all have the same type, so the compiler
// would not notice two of them swapped. Keep the order Open10, Open100, OpenAll, OpenNative,
// SelectCount.
SchemaPane::TOpenCommands TFrameTableList::OpenCommands() const {
    return {ActOpenTable10, ActOpenTable100, ActOpenTable, ActOpenTableNative, ActSelectCount};
}

// ---- the tree

TCustomConnectionMod* TFrameTableList::ConnectionMod() const {
    // Null as long as no data module is set; callers test the result before they use it.
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// The order matters: the entry is appended first so that size() - 1 is its index, and the index is
// stored before NodeImageIndex, which finds the type through it. Nodes hold an index because
// push_back may move the entries in memory. A null parent makes a top-level node.
QTreeWidgetItem* TFrameTableList::AddNode(QTreeWidgetItem* parent, const TNodeData& data) {
    FNodeDataList.push_back(data);
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VTreeTableList);
    node->setData(TlcName, NodeDataRole, int(FNodeDataList.size() - 1));
    if (TImageList* images = SchemaPane::AllImages())
        node->setIcon(TlcName, images->Icon(NodeImageIndex(node)));
    return node;
}

void TFrameTableList::SetList() {
    // Lowered first, so a rebuild still waiting in RequestSetTree's timer finds nothing left to
    // do. Without a connection the tree stays as it is.
    FNeedSetTree = false;
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return;
    FBuilding = true;
    VTreeTableList->setUpdatesEnabled(false);
    // Switches painting back on and lowers FBuilding however the function is left, also by an
    // exception from the code below.
    struct TRestore {
        TFrameTableList* F;
        ~TRestore() {
            F->VTreeTableList->setUpdatesEnabled(true);
            F->FBuilding = false;
        }
    } restore{this};
    // With logical names on, the remark column shows even when the connection reports no table
    // comments.
    const bool showComment = FUseJapaneseDef || conn->HasTableComment();
    VTreeTableList->setColumnHidden(TlcJapanesName, !FUseJapaneseDef);
    VTreeTableList->setColumnHidden(TlcComment, !showComment);
    VTreeTableList->clear();
    // Cuts back to the placeholder after the nodes are gone. Pointers obtained from NodeData
    // before this are no longer valid.
    FNodeDataList.resize(1);

    const QString filter = EditFilter->currentText().toUpper();
    // The text alone does not narrow: with the command unchecked the list shows all tables
    // although the box still holds text.
    const bool narrow = !filter.isEmpty() && ActSibori->Checked();
    const QString ideographicSpace = QStringLiteral("\u3000");
    const TTableInfoList& list = conn->DBTableList();
    for (size_t i = 0; i < list.size(); ++i) {
        const TTableInfo& e = list[i];
        QString search = e.JapaneseTableName.isEmpty() ? e.TableName
                                                       : e.JapaneseTableName + ideographicSpace + e.TableName;
        search += ideographicSpace + e.Comment;
        if (narrow && !search.toUpper().contains(filter))
            continue;
        // Only the group gets the substitute name. The table's own entry keeps the empty type
        // name, and that is what chooses its picture.
        const QString groupName = e.TableTypeName.isEmpty() ? QStringLiteral("不明") : e.TableTypeName;
        QTreeWidgetItem* group = nullptr;
        for (int g = 0; g < VTreeTableList->topLevelItemCount() && !group; ++g) {
            QTreeWidgetItem* top = VTreeTableList->topLevelItem(g);
            const TNodeData* d = NodeData(top);
            if (d && d->NodeDataType == TNodeDataType::ndtTableType && d->TableTypeName == groupName)
                group = top;
        }
        if (!group) {
            group = AddNode(nullptr, {-1, -1, TNodeDataType::ndtTableType, groupName, groupName, {}, {}});
            group->setText(TlcName, groupName);
        }
        // The stored index is the position in DBTableList, not the row in the tree. If the filter
        // leaves only list[4], its node is the first child but still carries 4. Group nodes carry
        // -1.
        QTreeWidgetItem* node = AddNode(group, {int(i), e.TableNo, TNodeDataType::ndtTable, e.TableTypeName,
                                                e.TableName, e.JapaneseTableName, e.Comment});
        node->setText(TlcName, e.TableName);
        node->setText(TlcJapanesName, e.JapaneseTableName);
        // The remark shows its first line; the whole text is the tool tip.
        node->setText(TlcComment, e.Comment.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0));
        if (!e.Comment.isEmpty())
            node->setToolTip(TlcComment, e.Comment);
        group->setExpanded(true);
    }
    // Only the name column fills the width when it is the only one.
    VTreeTableList->header()->setStretchLastSection(true);
    if (!FUseJapaneseDef && !showComment)
        VTreeTableList->header()->setSectionResizeMode(TlcName, QHeaderView::Stretch);
    else
        VTreeTableList->header()->setSectionResizeMode(TlcName, QHeaderView::Interactive);
    for (int g = 0; g < VTreeTableList->topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = VTreeTableList->topLevelItem(g);
        if (top->childCount() > 0) {
            VTreeTableList->setCurrentItem(top->child(0));
            break;
        }
    }
    // Raised here because the handler was silent during the rebuild. It is raised for an empty
    // result too, so the field list does not keep the columns of a table no longer shown.
    FNeedSetFieldList = true;
    UpdateCommands();
}

// Empties the tree without raising FNeedSetFieldList; a caller that wants the field list refreshed
// has to see to it itself.
void TFrameTableList::ClearList() {
    FBuilding = true;
    VTreeTableList->clear();
    FNodeDataList.resize(1);
    FBuilding = false;
}

// A node without the role yields 0, which falls into the rejected range together with indexes past
// the end. The pointer goes into a vector that AddNode extends, so use it at once and do not keep
// it across a rebuild.
const TNodeData* TFrameTableList::NodeData(const QTreeWidgetItem* node) const {
    if (!node)
        return nullptr;
    const int i = node->data(TlcName, NodeDataRole).toInt();
    if (i <= 0 || size_t(i) >= FNodeDataList.size())
        return nullptr;
    return &FNodeDataList[size_t(i)];
}

// Groups and nodes without data get picture 10; a table's picture follows its type name. AddNode
// and ApplySkin both rely on it.
int TFrameTableList::NodeImageIndex(const QTreeWidgetItem* node) const {
    const TNodeData* d = NodeData(node);
    if (!d || d->NodeDataType != TNodeDataType::ndtTable)
        return 10;
    return SchemaPane::TableImageIndex(d->TableTypeName);
}

// Gives the position in DBTableList, or -1 when nothing or a group is selected.
int TFrameTableList::SelectedTableIndex() const {
    const TNodeData* d = NodeData(VTreeTableList->currentItem());
    if (!d || d->NodeDataType == TNodeDataType::ndtTableType)
        return -1;
    return d->TableIndex;
}

// Falls back to the first group when no node carries the value, for example because the filter
// hides that table; SelectedTableIndex then answers -1. Passing -1 ends there too, since group
// nodes carry -1. An empty tree is left alone.
void TFrameTableList::SetSelectedTableIndex(int Value) {
    if (VTreeTableList->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(VTreeTableList); *it && !found; ++it) {
        const TNodeData* d = NodeData(*it);
        if (d && d->TableIndex == Value)
            found = *it;
    }
    if (!found)
        found = VTreeTableList->topLevelItem(0);
    VTreeTableList->setCurrentItem(found);
    VTreeTableList->scrollToItem(found);
}

// ---- filter box and commands

void TFrameTableList::EditFilterChange(const QString& text) {
    // Set before the rebuild, because SetList reads the checked state to decide whether to narrow.
    ActSibori->SetChecked(!text.isEmpty());
    SetList();
}

// Several requests in one turn of the event loop lead to one rebuild. The flag is tested again
// when the timer fires, since a direct SetList in between has already done the work and lowered
// it.
void TFrameTableList::RequestSetTree() {
    if (FNeedSetTree)
        return;
    FNeedSetTree = true;
    QTimer::singleShot(0, this, [this] {
        if (FNeedSetTree)
            SetList();
    });
}

void TFrameTableList::PopupMenuOpen() {
    SchemaPane::RefreshOpenCommands(OpenCommands(), ConnectionMod());
}

void TFrameTableList::SetFont() {
    SchemaPane::AssignAppFontToBars(this);
    // The tree and the filter box show data, so they take the grid font instead of the frame's
    // application font.
    VTreeTableList->setFont(SchemaPane::GridFont());
    EditFilter->setFont(SchemaPane::GridFont());
}

void TFrameTableList::ApplySkin() {
    TImageList* images = SchemaPane::AllImages();
    ActionList1->SetImages(images);
    if (!images)
        return;
    // The icons are stored in the items, so each node, group or table, needs a new one. Replacing
    // them in place keeps the selection, the scroll position and the expanded groups, which a
    // rebuild would lose.
    for (QTreeWidgetItemIterator it(VTreeTableList); *it; ++it)
        (*it)->setIcon(TlcName, images->Icon(NodeImageIndex(*it)));
}

void TFrameTableList::UpdateCommands() {
    ActionList1->UpdateActions();
}

bool TFrameTableList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VTreeTableList) {
        // Gives the keyboard a starting point when the tree gets the focus with no current node.
        // The event then goes on to the tree as usual.
        if (event->type() == QEvent::FocusIn && !VTreeTableList->currentItem() &&
            VTreeTableList->topLevelItemCount() > 0)
            VTreeTableList->setCurrentItem(VTreeTableList->topLevelItem(0));
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                ActOpenTable->Execute();
                // Consumed, so that the tree does not also act on the key.
                return true;
            }
        }
    }
    // The position is in viewport coordinates, as itemAt expects. The node under the mouse becomes
    // current before the menu opens, so the commands meet the right table; a click on empty space
    // keeps the current one. Without a connection no menu appears, but the event is consumed all
    // the same.
    if (watched == VTreeTableList->viewport() && event->type() == QEvent::ContextMenu) {
        if (ConnectionMod()) {
            auto* ce = static_cast<QContextMenuEvent*>(event);
            if (QTreeWidgetItem* item = VTreeTableList->itemAt(ce->pos()))
                VTreeTableList->setCurrentItem(item);
            dxBarPopupMenu1->popup(ce->globalPos());
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
