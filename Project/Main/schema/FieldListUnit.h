#pragma once
// TFrameFieldList: the columns of one table (physical and logical names, type, size, nullability,
// default, remark) with the marks a user sets per column: shown or not, a condition (operator and
// value) and a sort position. From the marks it builds the SELECT that opens the table in a result
// page. A second tab holds the index frame, a third is left to the page's filter list.
//
// Contract:
// - The frame reads two clones of the connection module's column table (the displayed one, ordered
//   by COLUMN_NO and filtered to the shown table, and one the builder walks); edits in either
//   change the shared rows. It never queries the database.
// - The rows of the shown table are the rows with its TABLE_NO, in the grid, in the SELECT builder,
//   in "全表示"/"全非表示" and in the value history alike; the filter text narrows only the grid.
// - The SELECT: every name is quoted with the connection's quote pair (AddKakoi: an embedded closing
//   quote doubled). A condition value can never become SQL of its own: it is written bare only when
//   it is a plain number literal and the column's type is not a text or date type and the operator
//   is not LIKE; otherwise it becomes a string literal with inner single quotes doubled (and, on a
//   MySQL connection, backslashes doubled too, since MySQL reads them as escapes). A value that
//   does not read as a number on a numeric column is therefore compared as a string literal, which
//   the database converts or refuses, but never runs. An operator outside the seven of the list is
//   written as "=".
// - The text is laid out by the SQL formatter with all its options off.
// - Opening a table goes through IFieldListMainForm (the page of that table, or a new table page)
//   and IFieldListPage::OpenDataSet; without a main window the open commands do nothing.
// - Main thread only.
#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/schema/SchemaPaneCommon.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IDatMod;
class QLabel;
class QLineEdit;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TAction;
class TActionList;
class TCustomConnectionMod;
class TDataSetModel;
class TField;
class TFrameFieldList;
class TFormSqlView;
class TFrameIndex;
class TGridBandedTableView;
class TGridDataController;
class TFieldListCellEditor;

// What the field list asks of a result page (the page implements it next to ISqlFramePage; the
// one OpenDataSet of the page serves both).
class IFieldListPage {
public:
    virtual ~IFieldListPage() = default;
    virtual void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen,
                             int inCuurentDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount) = 0;
    // The page's own field list (nullptr while it has none).
    virtual TFrameFieldList* PageFieldList() = 0;
    // The "有効" of the conditions of the page's own field list, after a table was opened in the
    // page from another list (by default on the page's list, when it has one).
    virtual void SetFieldConditionOn(bool inOn);
};

// What the field list asks of its main window.
class IFieldListMainForm {
public:
    virtual ~IFieldListMainForm() = default;
    // The first page whose schema, catalog and table name all equal these (exact, case counts);
    // nullptr when there is none.
    virtual IFieldListPage* GetFormDataSets(const QString& inSchemaName, const QString& inCatalogName,
                                            const QString& inTableName) = 0;
    // A new docked table page for that table (select mode smTable), its SQL tabs removed.
    virtual IFieldListPage* AddTablePage(const QString& inSchemaName, const QString& inCatalogName,
                                         const QString& inTableName) = 0;
    // Makes the page the active one.
    virtual void SelectPage(IFieldListPage* inPage) = 0;
    // Moves the field list into its floating panel (the pin button).
    virtual void FloatFieldList() = 0;
};

class TFrameFieldList : public QFrame {
    Q_OBJECT
public:
    explicit TFrameFieldList(QWidget* AOwner = nullptr);
    ~TFrameFieldList() override;

    // ---- properties
    IDatMod* DatMod() const { return FDatMod; }
    // Not owned. Also decides UseJapaneseDef (a connected module whose table definitions give
    // Japanese names) and passes the holder to FrIndex.
    void SetDatMod(IDatMod* Value);
    IFieldListMainForm* MainForm() const { return FMainForm; }
    // Not owned; the main window outlives its field lists.
    void SetMainForm(IFieldListMainForm* Value) { FMainForm = Value; }
    bool UseJapaneseDef() const { return FUseJapaneseDef; }
    void SetUseJapaneseDef(bool Value);
    int TableIndex() const { return FTableIndex; }
    void SetTableIndex(int Value);
    // Not raised by the frame itself; the owner may bind it.
    std::function<void(TField* Sender)> OnEditFieldEnter;

    // ---- operations
    void DoCloneCursor(bool inActive);
    // Opens the shown table in a result page with that record mode (nothing without a main window,
    // a connection or a shown table).
    void OpenTableExecute(TCurrentMaxRecordCount inMaxRecordCount);
    // The SELECT the marks make for the shown table (empty when there is nothing to select from).
    // Asks the connection about unknown types of checked conditions and records the condition
    // values in the where-value history, as the open commands do.
    QString MakeSelectSQL();
    // Empties the titles and the memo and unbinds the grid.
    void Clear();
    void SetFont();
    void ApplySkin();

    // ---- the shown table (filter of the displayed rows)
    int FilterTableNo() const { return FFilterTableNo; }
    const QString& FilterSchemaName() const { return FFilterSchemaName; }
    const QString& FilterCatalogName() const { return FFilterCatalogName; }
    const QString& FilterTableName() const { return FFilterTableName; }

    // ---- components (form definition)
    QFrame* PnlTitle = nullptr; // Owned (child), as every component below.
    QLabel* ImgTable = nullptr;
    QLineEdit* EditTableName = nullptr;
    QLineEdit* EditJapaneseTableName = nullptr;
    QToolButton* BtnPin = nullptr;
    QStackedWidget* PageControl = nullptr; // tabs hidden
    QWidget* TabField = nullptr;           // "フィールド"
    QWidget* TabIndex = nullptr;           // "インデックス", holds FrIndex
    QWidget* TabFilter = nullptr;          // left empty for the page's filter list
    QToolBar* BarTop = nullptr;
    QComboBox* EditFilter = nullptr; // editable; its list holds the texts entered before
    QToolButton* SpBtnSibori = nullptr;
    TGridBandedTableView* GrvField = nullptr;
    QSplitter* SplComment = nullptr;
    QPlainTextEdit* MemoTableComment = nullptr;
    QToolBar* BarBottom = nullptr;
    QToolButton* BsiOpen = nullptr;
    QMenu* BsiOpenMenu = nullptr;
    TFrameIndex* FrIndex = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction *ActOpenTable10 = nullptr, *ActOpenTable100 = nullptr, *ActOpenTable = nullptr,
            *ActOpenTableNative = nullptr, *ActSelectCount = nullptr, *ActShowSQL = nullptr,
            *ActJyoukeinOn = nullptr, *ActAllShow = nullptr, *ActAllHide = nullptr, *ActShowVeiwDef = nullptr,
            *ActShibori = nullptr, *ActTabField = nullptr, *ActTabIndex = nullptr;

    // The displayed cursor and the builder's cursor on the connection's column table.
    TMemTable& SchemaCltClone() { return FSchemaCltClone; }
    TMemTable& SchemaCltClone2() { return FSchemaCltClone2; }

    // Shows the page control on that tab (TabField, TabIndex or TabFilter).
    void ShowTab(QWidget* inTab);
    // The viewer of view definitions ("View定義"), made on first use; null before.
    TFormSqlView* SqlViewForm() const;
    void ShowVeiwDefExecute();
    // Runs every command's update handler now (they also run at idle).
    void UpdateCommands();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SchemaPane::TOpenCommands OpenCommands() const;
    void CreateForm();
    void CreateActions();
    void CreateColumns();
    void LayoutTitle();
    TCustomConnectionMod* ConnectionMod() const;
    bool ConnectionOpen() const;
    void SetRowFilter();
    void FilterRecord(TDataSet& ds, bool& accept);
    void AttachChangeHandlers();
    void MarkChanged(TField& sender);
    void WhereValueChanged(TField& sender);
    void SetAllVisible(bool inVisible);
    void ShowSQLExecute();
    void OpenMenuPopup();
    void EditFilterChange(const QString& text);
    void PinClick();
    void StoreEdits();
    QString SelectTableName() const;
    void BindGrid(bool on);
    void OpenCellEditor(int row, int column);
    bool OwnEditorColumn(int column) const;

    IDatMod* FDatMod = nullptr;              // Not owned.
    IFieldListMainForm* FMainForm = nullptr; // Not owned.
    int FFilterTableNo = -1;
    QString FFilterSchemaName, FFilterCatalogName, FFilterTableName;
    int FTableIndex = -1;
    bool FTableIsView = false;
    QPointer<TFormSqlView> FFormSqlView; // a child window of the frame
    bool FVisibleCounting = false;
    bool FUseJapaneseDef = false;
    bool FDataSetting = false;
    int FTableImage = -1; // the picture of the shown table (-1: none)
    TMemTable FSchemaCltClone;
    TMemTable FSchemaCltClone2;
    std::unique_ptr<TDataSetModel> FModel;
    std::unique_ptr<TGridDataController> FController;
    TFieldListCellEditor* FCellEditor = nullptr; // Owned (child of the grid's viewport) while open.
};
