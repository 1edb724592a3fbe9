#pragma once
// TFrameTableList: the dockable table list of a main window. A tree of the connection's tables
// grouped by table type (physical name, logical name, remark), a filter box above it and a context
// menu with the open commands. It reads only the connection module's table list; it never asks the
// database anything.
//
// Contract:
// - SetList rebuilds the tree from DBTableList in list order: groups appear in the order of their
//   first table, tables in list order inside their group; nothing is sorted. A group is matched by
//   its type name exactly (case counts); an empty type name makes the group "不明".
// - With the filter on and a filter text, a table stays when the upper-cased text occurs in its
//   logical name, physical name or remark. Typing turns the filter on exactly when the box holds
//   text.
// - The open commands carry no handler of their own: the main window binds them (and Enter in the
//   tree runs ActOpenTable). NeedSetFieldList is raised by every rebuild and every change of the
//   focused table; the main window lowers it once it has shown the table's columns.
// - After a rebuild the first table of the first group that has tables is the focused one, so the
//   window's field list follows the list from the first connect on.
// - Main thread only.
#include "Project/Main/schema/SchemaPaneCommon.h"

#include <QFrame>
#include <QString>
#include <vector>

class IDatMod;
class QComboBox;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAction;
class TActionList;
class TCustomConnectionMod;

enum class TNodeDataType {
    ndtTop,
    ndtCatalog,
    ndtSchema,
    ndtTableType,
    ndtTable,
    ndtColunm,
    ndtIndex,
    ndtIndexColunm
};

struct TNodeData {
    int TableIndex = -1;
    int TableNo = -1;
    TNodeDataType NodeDataType = TNodeDataType::ndtTop;
    QString TableTypeName;
    QString DBTableName;
    QString JapaneseName;
    QString Commnet;
};

class TFrameTableList : public QFrame {
    Q_OBJECT
public:
    explicit TFrameTableList(QWidget* AOwner = nullptr);
    ~TFrameTableList() override;

    void SetList();
    void ClearList();
    void SetFont();
    // The pictures follow the skin's text colour; nothing else changes.
    void ApplySkin();
    void SetColWidth() {}

    bool UseJapaneseDef() const { return FUseJapaneseDef; }
    void SetUseJapaneseDef(bool Value) { FUseJapaneseDef = Value; }
    IDatMod* DatMod() const { return FDatMod; }
    // Not owned; the window owns both.
    void SetDatMod(IDatMod* Value) { FDatMod = Value; }
    bool NeedSetFieldList() const { return FNeedSetFieldList; }
    void SetNeedSetFieldList(bool Value) { FNeedSetFieldList = Value; }
    int SelectedTableIndex() const;
    void SetSelectedTableIndex(int Value);
    // The payload of a node (nullptr for none).
    const TNodeData* NodeData(const QTreeWidgetItem* node) const;
    // The picture a node shows (indexes of the shared image list).
    int NodeImageIndex(const QTreeWidgetItem* node) const;

    // ---- components (form definition)
    QFrame* PnlFilter = nullptr;     // Owned (child), as every component below.
    QComboBox* EditFilter = nullptr; // editable; its list holds the texts entered before
    QToolButton* SpBtnSibori = nullptr;
    QTreeWidget* VTreeTableList = nullptr; // columns TlcName, TlcJapanesName, TlcComment
    QMenu* dxBarPopupMenu1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction *ActOpenTable10 = nullptr, *ActOpenTable100 = nullptr, *ActOpenTable = nullptr,
            *ActOpenTableNative = nullptr, *ActSelectCount = nullptr, *ActSibori = nullptr;
    static constexpr int TlcName = 0, TlcJapanesName = 1, TlcComment = 2;

    // Runs every command's update handler now (they also run at idle).
    void UpdateCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SchemaPane::TOpenCommands OpenCommands() const;
    void CreateForm();
    void CreateActions();
    TCustomConnectionMod* ConnectionMod() const;
    void EditFilterChange(const QString& text);
    void PopupMenuOpen();
    void RequestSetTree();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const TNodeData& data);

    bool FUseJapaneseDef = false;
    bool FNeedSetFieldList = false;
    IDatMod* FDatMod = nullptr; // Not owned.
    bool FNeedSetTree = false;
    bool FBuilding = false;
    // Entry 0 is the unused placeholder; a node refers to its entry by index (0: no payload).
    std::vector<TNodeData> FNodeDataList;
};
