#pragma once
// TFrameFilterList: the "filter" tab of a result page. One row per column of the page's result
// set, in which the user shows or hides columns, writes a simple condition per column, gives
// columns a sort position and switches the whole set on or off. Applying turns the conditions
// into the result-set module's filter, the sort positions into its sort field list, and the
// visibility flags into the grid's and the record view's columns.
//
// Contract:
// - The frame reaches its page only through IFilterListPage (the result page implements it).
// - FieldClt holds one row per result field (index order COLUMN_NO); rows cannot be deleted (a
//   delete is refused silently). FieldCltClone is a second cursor over the same rows that walks
//   all of them whatever the narrowing shows.
// - SetFieldList_AfterOpen rebuilds the rows from a newly opened result and carries the user's
//   settings (shown, checked, value, sort position) over by exact column name; columns that
//   disappeared are dropped, new ones take the defaults. A rebuild never nests.
// - The filter text (FilterText) is the checked rows in COLUMN_NO order, one condition per line,
//   each line ending with CR LF, joined by "AND ". Whatever the user types stays one condition of
//   its own column: a value is one literal (quoted text, with inner quotes doubled, for text and
//   date columns; a number or TRUE/FALSE as typed for the others, anything else quoted), and a
//   column name that is not a plain name is written in brackets for the dataset's filter reader.
//   An empty value gives "<name> = NULL" whatever the operator.
// - The sort list (SortFields) is the names of the rows with a sort position other than 0, in the
//   order of that position and then of COLUMN_NO, joined by ",".
// - Apply (ActFilteExec, ActFlterOn, Enter in the grid) posts a pending edit, hands filter and
//   sort list to the module and switches its filtering on while "有効" is checked (off and no sort
//   otherwise), reports the record count, sets every field's visibility through the page (all
//   shown while "有効" is off), lets the grid and the record view follow, and remembers each
//   non-empty value in the WHERE history of its column. A filter the result cannot evaluate
//   raises the dataset's error from Apply; the rows keep their text for correction.
// - The filter window (ActCustom) is created once, owned by the frame, and freed with it.
// - Main thread only.
#include "Platform/Data/MemTable.h"
#include "Platform/Ui/ActionList.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class IDatMod;
class QIODevice;
class QKeyEvent;
class QLineEdit;
class QToolBar;
class QToolButton;
class TCustomConnectionMod;
class TCustomDsMod;
class TDataSetModel;
class TField;
class TFormFilter;
class TFrameDBGrid;
class TFrameValueList;
class TGridBandedTableView;
class TGridDataController;

// What the filter list (and its filter window) asks of the page that hosts it. The result page
// implements it; tests use a small double.
class IFilterListPage {
public:
    virtual ~IFilterListPage() = default;
    // The page's result-set module; nullptr while it has none.
    virtual TCustomDsMod* DsMod() = 0;
    // The page's connection module; nullptr while it has none.
    virtual TCustomConnectionMod* ConnectionMod() const = 0;
    virtual QString Caption() const = 0;
    // Shows or hides the result field of that name (nothing when the module or field is missing).
    virtual void SetFieldVisible(const QString& inDBFiled, bool inVisivle) = 0;
    // The page's result grid and record view (nullptr when the page has none).
    virtual TFrameDBGrid* FilterListGridFrame() = 0;
    virtual TFrameValueList* FilterListValueList() = 0;
    // Inserts text at the cursor of the main window's SQL editor.
    virtual void AddTextToSQL(const QString& inText) = 0;
};

class TFrameFilterList : public QFrame {
    Q_OBJECT
public:
    explicit TFrameFilterList(QWidget* AOwner = nullptr);
    ~TFrameFilterList() override;

    // ---- per result
    // Rebuilds the rows from a newly opened result set (nothing while a rebuild runs).
    void SetFieldList_AfterOpen(TDataSet* inDataSet);
    // Replaces the rows with those stored in a project file (FieldClt's packet) and re-attaches
    // the second cursor; the caller restores "有効" beside it.
    void LoadFromStream(QIODevice& Stream);
    // Writes FieldClt's rows as a packet (what LoadFromStream reads back); a closed table writes
    // nothing and answers false.
    bool SaveToStream(QIODevice& Stream) const;
    // Before the page's schema is replaced: the second cursor closes, the rows are emptied and
    // the table closes.
    void CloseFieldTables();

    // ---- applying
    // The filter text and the sort list of the rows now (empty while "有効" is off).
    QString FilterText();
    QString SortFields();
    // What "ﾘﾌﾚｯｼｭ" does (see the contract).
    void ApplyFilter();
    // The "有効" state (project files store and restore it).
    bool FilterActive() const;
    void SetFilterActive(bool v);

    // ---- properties
    IFilterListPage* ParentFormDataSet() const { return FParentFormDataSet; }
    void SetParentFormDataSet(IFilterListPage* Value) { FParentFormDataSet = Value; }
    IDatMod* DatMod() const { return FDatMod; }
    void SetDatMod(IDatMod* Value) { FDatMod = Value; }
    bool UseJapaneseDef() const { return FUseJapaneseDef; }
    void SetUseJapaneseDef(bool Value);
    int CuurentDBTableIndex() const { return FCuurentDBTableIndex; }
    void SetCuurentDBTableIndex(int Value);
    const QString& CuurentDBTableName() const { return FCuurentDBTableName; }
    bool DataSetting() const { return FDataSetting; }
    std::function<void(QObject* Sender, const QString& Text)> OnStatusChange;
    std::function<void(TField* Sender)> OnEditFieldEnter;

    // The application font on the frame and its toolbar; the result-grid font on the narrowing
    // box and the grid.
    void SetFont();
    void ApplySkin();

    // The filter window, once made (nullptr before the first "ｶｽﾀﾑ").
    TFormFilter* FormFilter() const { return FFormFilter.get(); }

    // Refreshes availability and checks of the commands (also run at idle).
    void UpdateCommands();

    // ---- components (form definition)
    TMemTable FieldClt;
    TMemTable FieldCltClone;
    TDataSetModel* FieldCltModel = nullptr;         // Owned (child).
    TGridDataController* FieldCltControl = nullptr; // Owned (child).
    TGridBandedTableView* GrvFilter = nullptr;      // Owned (child).
    QLineEdit* EditField = nullptr;                 // Owned (child).
    QToolButton* SpBtnSibori = nullptr;             // Owned (child).
    QToolBar* ToolBar1 = nullptr;                   // Owned (child).
    TActionList* ActionList1 = nullptr;             // Owned (child).
    TAction *ActFlterOn = nullptr, *ActFilteExec = nullptr, *ActAllShow = nullptr, *ActAllHide = nullptr;
    TAction *ActCustom = nullptr, *ActSibori = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateActions();
    void CreateFieldTable();
    void CreateGridColumns();
    // Labels, text hooks and read-only flags of FieldClt's fields (made anew at every open).
    void SetupFields(TDataSet& ds);
    void SetFieldsReadOnly(bool on);
    void AttachClone();
    void FieldCltBeforeDelete(TDataSet& DataSet);
    void WhereValueChanged(TField& Sender);
    void ToggleBoolean(const QString& fieldName);
    void SetAllVisible(bool inVisible);
    bool NarrowAccepts(TDataSet& ds) const;
    void ApplySiboriFilter();
    void ApplySibori();
    void EditFieldChanged(const QString& text);
    // Moves FieldClt to the row the view shows at that line; false when there is none.
    bool GotoViewRow(int row);
    void CellClick(int row, int column);
    void CellDblClick(int row, int column);
    void GridKeyDown(QKeyEvent* e, bool& handled);
    void ShowFormFilter();
    QStringList WherePickList();
    TField* CurrentResultField() const;

    QString FNarrowText; // what the narrowing filters by now (empty: every row)
    QString FCuurentDBTableName;
    int FCuurentDBTableIndex = -1;
    bool FDataSetting = false;
    bool FUseJapaneseDef = false;
    std::unique_ptr<TFormFilter> FFormFilter;      // Owned; made at the first "ｶｽﾀﾑ".
    IDatMod* FDatMod = nullptr;                    // Not owned; the main window's holder.
    IFilterListPage* FParentFormDataSet = nullptr; // Not owned; the page owns the frame.
};
