#pragma once
// TFormParamQuery: the window "パラメータクエリ実行" that runs one statement with named parameters
// once per row of a result page of any open main window: each parameter takes the value of the
// row's field of the same name.
//
// Contract:
// - "パラメータ設定" prepares the statement on the window's own command (a result-set module of
//   its own, made from the holder's connection module), never on the connection module's shared
//   command, which the pages' line-by-line runs use. With "＠ﾊﾟﾗﾒｰﾀ" checked, every "@" of the code
//   becomes ":" first; one inside a string literal, a quoted name or a comment stays as written.
//   The prepared list is shown in the parameter frame beside the editor (its tool bar and value
//   column hidden). Any edit of the text empties the list: the run commands wait for a new
//   prepare.
// - The data chooser lists, for every open main window, "[" + caption + "]" and then " " + the
//   caption of each of its result pages. Choosing a page shows its result read-only in the data
//   grid (its standard view's columns, no sorting, several rows selectable) and in the record
//   view; choosing a header, or a page without a result, empties both.
// - "選択行実行" runs for the selected rows of the data grid in row order (none selected: the
//   focused row); "全行実行" asks first and runs for every row. A row's run binds each parameter
//   to the row's field of that name (a missing field raises the data layer's error) and executes
//   synchronously; the affected rows are added up. At the end "%d件実行し、%dレコード影響を受けま
//   した。" is shown with the rows run and the rows affected.
// - A failing row stops the loop: the message names the row that failed (counted from 1 in run
//   order), how many ran before it and whether those are still inside the open transaction or
//   committed, followed by the error; no summary is shown.
// - While the window exists it answers the connection module's parameter requests (through the
//   editor frame); it gives the event back when it is destroyed, so a later run of a page never
//   reaches the freed window.
// - The transaction commands start, commit and roll back the connection's transaction.
#include "Platform/Data/DataSource.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/foundation/ui/CommonForm.h"
#include "Project/Main/workspace/editor/FrameSql.h"

#include <QPointer>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QSplitter;
class QToolBar;
class TCustomDsMod;
class TDataSetModel;
class TFormDataSet;
class TFrameParam;
class TFrameValueList;
class TGridBandedTableView;
class TGridDataController;
class TDatMod;

// One entry of the data chooser: a main window's header (Page null) or one of its pages.
struct TParamQueryDataEntry {
    QString Caption;
    QPointer<TFormDataSet> Page;
};

class TFormParamQuery : public TCommonForm, public ISkinForm, public ISqlFramePage {
    Q_OBJECT
public:
    TFormParamQuery(QWidget* AOwner, TDatMod* ADatMod);
    ~TFormParamQuery() override;

    TDatMod* DatMod() const { return FDatMod; }
    void SetDatMod(TDatMod* Value) { FDatMod = Value; }
    TCustomConnectionMod* ConnectionMod() const override;

    // The entries of the data chooser (the main window fills them from every open window).
    std::function<std::vector<TParamQueryDataEntry>()> OnListData;
    void FillDataList();
    // Chooses entry inIndex of the list (-1: none).
    void ChooseData(int inIndex);
    TFormDataSet* DataPage() const { return FDataPage; }

    const TParamList& ParamList() const { return FParamList; }
    void ParamExecute();
    void ExcuteSelectionExecute();
    void ExcuteAllExecute();

    void ApplySkin() override;

    // ISqlFramePage: the editor frame's view of the window.
    bool HasDsMod() const override { return false; }
    bool Connected() const override;
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override { return TCurrentMaxRecordCount::cmrNon; }
    void OpenDataSet(const QString&, TSelectMode, bool, int, TCurrentMaxRecordCount) override {}
    int64_t Execute(const QString&) override { return 0; }
    ISqlParamFrame* MakeParamFrame(QWidget* parent) override;

    // Components (form definition).
    QLabel* LbTitle = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QLabel* LbHint = nullptr;
    TFrameSql* FrSql = nullptr;
    QSplitter* Splitter1 = nullptr;
    QComboBox* CmbData = nullptr;
    QLabel* LbExplain = nullptr;
    TGridBandedTableView* GrvMain = nullptr;
    TFrameValueList* FrValueList = nullptr;
    TFrameParam* FrParam = nullptr; // made by the editor frame on first need
    TDataSource DSrcMoto;
    TActionList* ActionList1 = nullptr;
    TAction* ActParam = nullptr;
    TAction* ActAtHennkann = nullptr;
    TAction* ActExcuteSelection = nullptr;
    TAction* ActExcuteAll = nullptr;
    TAction* ActTranStart = nullptr;
    TAction* ActTranCommit = nullptr;
    TAction* ActTranRollBack = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    void RouteParamEvent();
    void ReleaseParamEvent();
    TCustomDsMod* CommandMod();
    void FreeCommandMod();
    void ClearData();
    bool DataHasRows() const;
    // Runs the prepared statement with the values of the data set's current row; adds the rows
    // it affected to ioAffected.
    void RunRow(TDataSet& inData, int64_t& ioAffected);
    // The loop of a run: inVisit calls its argument once per row to run.
    void RunRows(const std::function<void(const std::function<void()>&)>& inVisit);

    TDatMod* FDatMod = nullptr; // Not owned.
    TParamList FParamList;
    QString FPreparedSql;
    TParamList FRowValues;               // the values of the row being run
    TCustomDsMod* FCommandMod = nullptr; // Owned (QObject child); the window's own command
    QPointer<QObject> FCommandModConnection;
    QPointer<QObject> FRoutedConnection; // the connection module whose event the window holds
    TDataSetParamEvent FPreviousDataSetParam;
    std::vector<TParamQueryDataEntry> FDataEntries;
    QPointer<TFormDataSet> FDataPage;
    TDataSetModel* FModel = nullptr;
    TGridDataController* FController = nullptr;
};
