#pragma once
// TFrameParam: the parameter frame shown beside the SQL editor when a statement about to run has
// parameters. A small table of names, values, types and sizes that the user fills in; it
// remembers values and types between runs, asks the type of a parameter it cannot type by itself
// (TFormParamType) and writes the values into the page's result-set module, for a select or a
// command.
//
// Contract:
// - SetParamValueListEdit answers false only when the previous list had the same names in the
//   same order (exact comparison); the run then proceeds at once with the values in the table.
//   Any other list answers true: the run stops and the user fills the table.
// - A parameter takes back the value, type and size of its name from the previous list, else from
//   the remembered values (one entry per name and type, every non-empty value of a write).
// - Values are held as the user typed them, of any length. A value the user has not given is an
//   empty text, never NULL: NULL is bound only when the user chose it, by typing the grid's NULL
//   marker "<null>" into the value cell (the cell then shows that marker).
// - Writing the values (ParamValueToDataSet): every parameter still without a type is asked for
//   one (Cancel aborts the run silently; "すべて同じ" types the rest of the pass alike); an empty
//   value of a type that is no text stops the run with a message naming the parameter, before
//   anything is written; the types go into the connection's type history.
// - The rows cannot be inserted or deleted; Enter in the grid runs "SQL実行".
// - Main thread only.
#include "Platform/Data/MemTable.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/workspace/editor/FrameSql.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class IDatMod;
class QKeyEvent;
class QToolBar;
class TCustomDsMod;
class TDataSetModel;
class TFormParamType;
class TGridBandedTableView;
class TGridDataController;

class TFrameParam : public QFrame, public ISqlParamFrame {
    Q_OBJECT
public:
    // ADatMod: the connection holder whose connection module keeps the type history. Not owned.
    TFrameParam(QWidget* AOwner, IDatMod* ADatMod);
    ~TFrameParam() override;

    // ISqlParamFrame.
    QWidget* Widget() override { return this; }
    void SetCommandMode(bool inCommandMode) override;
    bool SetParamList(const TParamList& inParamList) override {
        return SetParamValueListEdit(inParamList, false);
    }
    void FocusParamGrid() override;
    void ParamValueToDataSet() override;

    // The editor frame that runs the statement. Not owned; cleared when it is destroyed.
    TFrameSql* TargetFrameSql() const { return FTargetFrameSql; }
    void SetTargetFrameSql(TFrameSql* v) { FTargetFrameSql = v; }
    // The page's result-set module, asked each time (the page may make a new one).
    using TDsModGetter = std::function<TCustomDsMod*()>;
    void SetParentFrameDataSet(TDsModGetter v) { FParentFormDataSet = std::move(v); }
    bool CommandMode() const { return FCommandMode; }

    bool SetParamValueListEdit(const TParamList& inParamList, bool inClear);
    void MakePramListFromTable(TMemTable& inParamCds);
    void SetFont();
    void ApplySkin();

    const TParamList& ParamList() const { return FParamList; }
    const TParamList& OldParamValues() const { return FOldParamValues; }

    // Components (form definition).
    TMemTable ParamCds;
    TMemTable ParamCdsClone; // a second cursor over the rows, for writing asked types
    TDataSetModel* ParamModel = nullptr;
    TGridDataController* ParamControl = nullptr;
    TGridBandedTableView* GrvParam = nullptr;
    QToolBar* ToolBar1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActExecute = nullptr;
    TAction* ActParamReset = nullptr;

    // The value that stands for NULL in the value cell.
    static QString NullText();

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    void CreateParamTable();
    void CreateGridColumns();
    TCustomConnectionMod* ConnectionMod() const;
    TCustomDsMod* DsMod() const;
    // Takes type, value and size of every parameter of the list from its row of the table.
    void ReadTable(TParamList& ioList);
    void FillTable();
    QStringList ValuePickList();
    void GridKeyDown(QKeyEvent* e, bool& handled);
    void Execute();
    void ParamReset();

    QPointer<TFrameSql> FTargetFrameSql;
    TParamList FParamList;
    TParamList FOldParamList;
    TParamList FOldParamValues;
    TDsModGetter FParentFormDataSet;
    bool FCommandMode = false;
    IDatMod* FDatMod = nullptr;
    bool FApplyingSkin = false;
    bool FFilling = false; // the frame appends its own rows
};
