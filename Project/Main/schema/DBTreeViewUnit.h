#pragma once
// TFormDBTreeView: the main window's database tree, DB -> catalog -> schema -> table type -> table,
// where a table opens into its columns and indexes and an index into its columns. Below the tree a
// panel shows the focused table's title, its columns and its indexes.
//
// Contract:
// - Unlike the table list the tree asks the database itself, through the connection module's
//   schema rowsets, the first time a level is opened; a loaded level is not asked again until
//   ClearTree or the refresh command. Errors while loading the table level are swallowed (the tree
//   keeps what it got); column and index loading report theirs through the connection module.
// - Every node refers to its entry of FNodeDataList by index (entry 0 is unused); the list only
//   grows until it is cleared.
// - The open commands build "SELECT * FROM" the focused table with every name quoted by the
//   connection's quoting (AddKakoi) and hand it to the main window, which opens it in a new result
//   page; the tree never runs it itself.
// - The index rows of a table are found with a filter whose value is quoted as a string literal,
//   so a table name holding quotes still finds its rows and cannot change the filter.
// - The panel's column and index grids are read-only grid views over rows of their own, painted
//   in the skin's grid colours; a check column shows its state without taking clicks.
// - Main thread only; the loading runs synchronously under the connection's wait cursor.
#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/schema/TableListUnit.h"

#include <QFrame>
#include <QString>
#include <memory>
#include <vector>

class IDatMod;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAction;
class TActionList;
class TCustomConnectionMod;
class TDataSetModel;
class TGridBandedTableView;
class TGridDataController;
class TImageList;

// The records of the tree's own nodes. The node kinds are those of the table list; the records
// differ from its records, so they live in this unit's namespace.
namespace DBTreeViewUnit {

struct TFieldNodeData {
    QString FieldName;
    QString FieldType;
    QString FieldSize;
    bool FieldNotNull = false;
    QString FieldDefault;
    bool PRIMARY_KEY = false;
};

struct TIndexNodeData {
    QString FieldName;
    bool PRIMARY_KEY = false;
    bool UNIQUE = false;
};

struct TNodeData {
    QString Caption;
    TNodeDataType NodeDataType = TNodeDataType::ndtTop;
    bool ChildChecked = false; // the children were loaded, or the node has none
    bool IsPrimary = false;    // an index node of the primary key
    TFieldNodeData FieldData;
    TIndexNodeData IndexData;
};

} // namespace DBTreeViewUnit

// What the tree asks of its main window: a new result page for the table (captioned with the
// table's name, select mode smTable) whose editor holds inSQL, opened with that record mode as a
// free SQL text (smSQL, no table index) and made the active page.
class IDBTreeMainForm {
public:
    virtual ~IDBTreeMainForm() = default;
    virtual void OpenTreeTable(const QString& inCaption, const QString& inSQL,
                               TCurrentMaxRecordCount inMaxRecordCount) = 0;
};

class TFormDBTreeView : public QFrame {
    Q_OBJECT
public:
    explicit TFormDBTreeView(QWidget* AOwner = nullptr);
    ~TFormDBTreeView() override;

    // Empties the tree and the node list and adds the single top node "DB" (not loaded yet).
    void ClearTree();
    IDatMod* DatMod() const { return FDatMod; }
    void SetDatMod(IDatMod* Value) { FDatMod = Value; } // Not owned.
    IDBTreeMainForm* MainForm() const { return FMainForm; }
    void SetMainForm(IDBTreeMainForm* Value) { FMainForm = Value; } // Not owned.
    void SetFont();
    // The grids' skin colours and the node pictures in the skin's text colour.
    void ApplySkin();

    // The SELECT of a table node (empty for any other node).
    QString MakeSelectSQL(QTreeWidgetItem* inTableNode) const;
    // The node data of a tree item (nullptr for none).
    const DBTreeViewUnit::TNodeData* NodeData(QTreeWidgetItem* inNode) const;
    // Loads the children of a node as expanding it does.
    void ExpandNode(QTreeWidgetItem* inNode);

    QTreeWidget* VTree = nullptr;
    QLineEdit* EditTableName = nullptr;
    QTabWidget* PageControl = nullptr;
    // The focused table's columns: フィールド名, データ型, サイズ, 必須 (check), デフォルト.
    TGridBandedTableView* GrvField = nullptr;
    QComboBox* CmbIndex = nullptr;
    // The chosen index's columns: フィールド名, プライマリ (check), ﾕﾆｰｸ (check).
    TGridBandedTableView* GrvIndex = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* PopOpen = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction *ActRefresh = nullptr, *ActSelectTop = nullptr, *ActSelectExecute10 = nullptr,
            *ActSelectExecute100 = nullptr, *ActSelectExecute = nullptr, *ActSelectExecuteNative = nullptr,
            *ActSelectCount = nullptr;

protected:
    // A new palette (a skin applied to the application or to the window) redraws the node pictures.
    void changeEvent(QEvent* event) override;

private:
    void RenderNodeImages();

    void CreateForm();
    void CreateActions();
    TCustomConnectionMod* Conn() const;
    bool ConnectionOpen() const;
    QTreeWidgetItem* AddNode(QTreeWidgetItem* inParent, const QString& inCaption, TNodeDataType inType);
    DBTreeViewUnit::TNodeData& Data(QTreeWidgetItem* inNode);
    void LoadTables(QTreeWidgetItem* inTop);
    void LoadTable(QTreeWidgetItem* inTable);
    void ShowTable(QTreeWidgetItem* inNode);
    void ShowIndex(int inComboIndex);
    void RefreshImage(QTreeWidgetItem* inNode);
    QTreeWidgetItem* TableNodeOf(QTreeWidgetItem* inNode) const;
    QTreeWidgetItem* NearestOf(QTreeWidgetItem* inNode, TNodeDataType inType) const;
    void OpenFocused(TCurrentMaxRecordCount inMaxRecordCount);
    void PopOpenAboutToShow();

    IDatMod* FDatMod = nullptr;
    IDBTreeMainForm* FMainForm = nullptr;
    std::vector<DBTreeViewUnit::TNodeData> FNodeDataList;
    TImageList* FImages = nullptr;               // Owned (child).
    std::vector<QTreeWidgetItem*> FShownIndexes; // the index nodes CmbIndex lists, in order
    // The rows the grids show, and what the grids read them through (the views go first).
    TMemTable FFieldRows, FIndexRows;
    std::unique_ptr<TDataSetModel> FFieldModel, FIndexModel;
    std::unique_ptr<TGridDataController> FFieldController, FIndexController;
};
