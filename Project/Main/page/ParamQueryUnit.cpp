/*
 * Runs one SQL statement once for each chosen row of a result page, taking every parameter's value
 * from the field of the same name. ParamExecute has to come first: it fills FParamList and
 * FPreparedSql, and an edit of the statement clears both. ChooseData binds the page's live data
 * set, so a run moves that data set's own cursor. The run commands give RunRows a visitor that
 * positions the data set; RunRow then executes for the current row, and RunRows reports totals or
 * the first error. While it exists, the window also handles the connection's parameter event.
 */
#include "Project/Main/page/ParamQueryUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridLayout.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/workspace/SqlParamMarker.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "Project/Main/workspace/ui/FrameParam.h"
#include "Project/Main/workspace/ui/GridUnit.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The connection module's parameter requests while the window exists. It holds the window by a
// guarded pointer, and the window takes it away again when it goes; when another owner has put
// its own handler in meanwhile, that one is left alone.
struct TParamQueryRoute {
    // Becomes null by itself when the window is destroyed, so a copy of this handler that is still
    // held somewhere then does nothing but report that no parameter changed.
    QPointer<TFormParamQuery> Form;
    void operator()(TCustomConnectionMod&, TParamList& ParamList, bool& ParameterChanged) const {
        ParameterChanged = false;
        if (Form && Form->FrSql)
            Form->FrSql->OnDataSetParam(Form.data(), ParamList, ParameterChanged);
    }
};

// The program's own exceptions carry their text as a QString and are used as they are; for others
// what() is a byte string, read here in the local encoding.
QString ErrorText(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const Exception*>(&e))
        return ours->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

TFormParamQuery::TFormParamQuery(QWidget* AOwner, TDatMod* ADatMod) : TCommonForm(AOwner), FDatMod(ADatMod) {
    // The order matters: CreateActions fills the tool bar made by CreateForm, and the parameter
    // event is routed only when FrSql exists to receive it.
    CreateForm();
    CreateActions();
    RouteParamEvent();
    ApplySkin();
}

TFormParamQuery::~TFormParamQuery() {
    // The event goes back first, so no request reaches a window that is being taken apart.
    // ClearData then detaches the page's data set while the grid and the value list still exist;
    // Qt deletes the child widgets only after this body.
    ReleaseParamEvent();
    ClearData();
    FreeCommandMod();
}

// ---- form definition ----

void TFormParamQuery::CreateForm() {
    setObjectName(QStringLiteral("FormParamQuery"));
    setWindowTitle(QStringLiteral("パラメータクエリ実行"));
    resize(900, 680);
    TFontValues app;
    AssignAppFont(app);
    setFont(FontOfValues(app));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    LbTitle = new QLabel;
    LbTitle->setObjectName(QStringLiteral("LbTitle"));
    TCustomConnectionMod* conn = ConnectionMod();
    const QString name =
        FDatMod ? FDatMod->ConnectionName()
                : (conn && conn->ConnectionInfo() ? conn->ConnectionInfo()->ConnectionName() : QString());
    LbTitle->setText(QStringLiteral("処理対象DB：") + name);
    layout->addWidget(LbTitle);
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);
    LbHint = new QLabel(
        QStringLiteral("SQL文中のパラメータ名に一致するグリッドのフィールド値を使用してSQLを実行します。"
                       "SQLを入力後ﾊﾟﾗﾒｰﾀ設定をクリックしてください。"));
    LbHint->setObjectName(QStringLiteral("LbHint"));
    LbHint->setWordWrap(true);
    layout->addWidget(LbHint);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    FrSql = new TFrameSql;
    FrSql->setObjectName(QStringLiteral("FrSql"));
    FrSql->SetParentFormDataSet(this);
    FrSql->ToolBar1->hide();
    FrSql->ToolBar2->hide();
    if (FrSql->SqlList().empty())
        FrSql->NewSQL(QStringLiteral("処理SQL"));
    else
        FrSql->SetTabName(QStringLiteral("処理SQL"));
    // Any edit of the statement asks for a new prepare.
    connect(FrSql->Editor1, &QsciScintilla::textChanged, this, [this] {
        // An empty FParamList is what disables both run commands, so a changed statement cannot
        // run with the parameters of the earlier text.
        FParamList.clear();
        FPreparedSql.clear();
    });
    Splitter1->addWidget(FrSql);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl1"));
    auto* tab = new QWidget;
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(new QLabel(QStringLiteral("データ選択")));
    CmbData = new QComboBox;
    CmbData->setObjectName(QStringLiteral("CmbData"));
    CmbData->setMinimumWidth(260);
    chooseRow->addWidget(CmbData);
    LbExplain = new QLabel(QStringLiteral("選択されたデータをもとにパラメータクエリを実行します。"));
    chooseRow->addWidget(LbExplain, 1);
    tabLayout->addLayout(chooseRow);

    auto* dataSplitter = new QSplitter(Qt::Horizontal);
    // The model reads the data set, the controller maps the view's rows to the model's, and the
    // view shows them. ExcuteSelectionExecute goes the same way back, from selected view rows to
    // records.
    FModel = new TDataSetModel(this);
    FController = new TGridDataController(FModel, this);
    GrvMain = new TGridBandedTableView;
    GrvMain->setObjectName(QStringLiteral("GrvMain"));
    GrvMain->SetController(FController);
    TcxGridControl::SetDrawEvent(*GrvMain);
    // The options are read, changed and written back as a whole, so the settings not named here
    // keep their values.
    TGridViewOptions options = GrvMain->Options();
    options.Editing = false;
    options.Appending = false;
    options.HeaderSorting = false;
    options.Indicator = true;
    options.Navigator = true;
    options.MultiSelect = true;
    GrvMain->SetOptions(options);
    // The rows are only read: the navigator moves, it does not change them.
    for (TGridNavigatorButton b :
         {TGridNavigatorButton::nbInsert, TGridNavigatorButton::nbDelete, TGridNavigatorButton::nbEdit,
          TGridNavigatorButton::nbPost, TGridNavigatorButton::nbCancel})
        GrvMain->SetNavigatorButtonVisible(b, false);
    dataSplitter->addWidget(GrvMain);
    FrValueList = new TFrameValueList;
    FrValueList->setObjectName(QStringLiteral("FrValueList"));
    FrValueList->SetUseAddTextToSQL(false);
    FrValueList->ToolBar1->hide();
    if (FrValueList->cxDBCValue) {
        TGridViewOptions vo = FrValueList->cxDBCValue->Options();
        vo.Editing = false;
        vo.Appending = false;
        FrValueList->cxDBCValue->SetOptions(vo);
    }
    // Entering a field in the record view moves the grid's focus to the same field's column. A
    // null field, or one without a column in the grid, leaves the focus where it is.
    FrValueList->OnEditFieldEnter = [this](TField* field) {
        if (!field)
            return;
        const int column = GrvMain->Columns().IndexOfField(field->FieldName());
        if (column >= 0)
            GrvMain->SetFocusedColumn(column);
    };
    dataSplitter->addWidget(FrValueList);
    dataSplitter->setStretchFactor(0, 3);
    dataSplitter->setStretchFactor(1, 1);
    // Wide enough for the record view's filter box and its captions.
    FrValueList->setMinimumWidth(260);
    dataSplitter->setSizes({640, 300});
    tabLayout->addWidget(dataSplitter, 1);
    tabs->addTab(tab, QStringLiteral("適用データ"));
    Splitter1->addWidget(tabs);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 2);
    layout->addWidget(Splitter1, 1);

    // The list is made when it opens, so it always names the windows and pages open now.
    CmbData->installEventFilter(this);
    // activated is sent only for a choice made by the user, not for setCurrentIndex, so refilling
    // the list does not bind the data again. It is also sent when the same entry is picked once
    // more, which loads the page anew.
    connect(CmbData, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        try {
            ChooseData(index);
        } catch (...) {
            // Exceptions have to be handled inside the slot, as Qt does not support them passing
            // through its signal delivery.
            HandleCurrentException();
        }
    });
}

void TFormParamQuery::CreateActions() {
    ActionList1 = new TActionList(this);
    const auto connected = EnabledWhen([this] { return Connected(); });
    // Both halves are needed: a prepared statement with at least one parameter, and a chosen page
    // with rows. A statement without parameters leaves FParamList empty and cannot be run from
    // here.
    const auto canRun = EnabledWhen([this] { return !FParamList.empty() && DataHasRows(); });
    const auto inTransaction = EnabledWhen([this] {
        TCustomConnectionMod* conn = ConnectionMod();
        // Connected() is tested first because it is false without a module, which makes the use of
        // conn after it valid.
        return Connected() && conn->InTransaction();
    });
    // ActAtHennkann has an empty handler because only its check matters: ParamExecute reads it
    // when the statement is prepared. Changing it later has no effect until the parameters are set
    // again.
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActParam",
                                        .Bind = &ActParam,
                                        .Caption = QStringLiteral("パラメータ設定"),
                                        .Execute = [this] { ParamExecute(); },
                                        .Update = connected},
                                       {.Id = "ActAtHennkann",
                                        .Bind = &ActAtHennkann,
                                        .Caption = QStringLiteral("＠ﾊﾟﾗﾒｰﾀ"),
                                        .Execute = [] {},
                                        .AutoCheck = true},
                                       {.Id = "ActExcuteSelection",
                                        .Bind = &ActExcuteSelection,
                                        .Caption = QStringLiteral("選択行実行"),
                                        .Execute = [this] { ExcuteSelectionExecute(); },
                                        .Update = canRun},
                                       {.Id = "ActExcuteAll",
                                        .Bind = &ActExcuteAll,
                                        .Caption = QStringLiteral("全行実行"),
                                        .Execute = [this] { ExcuteAllExecute(); },
                                        .Update = canRun},
                                       {.Id = "ActTranStart",
                                        .Bind = &ActTranStart,
                                        .Caption = QStringLiteral("スタートトランザクション"),
                                        .Execute =
                                            [this] {
                                                TCustomConnectionMod* conn = ConnectionMod();
                                                if (conn && !conn->InTransaction())
                                                    conn->StartTransaction();
                                            },
                                        .Update = EnabledWhen([this] {
                                            TCustomConnectionMod* conn = ConnectionMod();
                                            return Connected() && !conn->InTransaction();
                                        })},
                                       {.Id = "ActTranCommit",
                                        .Bind = &ActTranCommit,
                                        .Caption = QStringLiteral("コミット"),
                                        .Execute =
                                            [this] {
                                                if (TCustomConnectionMod* conn = ConnectionMod())
                                                    conn->Commit();
                                            },
                                        .Update = inTransaction},
                                       {.Id = "ActTranRollBack",
                                        .Bind = &ActTranRollBack,
                                        .Caption = QStringLiteral("ロールバック"),
                                        .Execute =
                                            [this] {
                                                if (TCustomConnectionMod* conn = ConnectionMod())
                                                    conn->RollBack();
                                            },
                                        .Update = inTransaction},
                                   });
    AddCommands(ToolBar1, *ActionList1,
                {"ActParam", "ActAtHennkann", "-", "ActExcuteSelection", "ActExcuteAll", "-", "ActTranStart",
                 "ActTranCommit", "ActTranRollBack"});
    ActionList1->UpdateActions();
}

void TFormParamQuery::ApplySkin() {
    if (FrValueList)
        FrValueList->ApplySkin();
    if (FrSql)
        FrSql->ApplySkin();
}

// ---- the connection ----

TCustomConnectionMod* TFormParamQuery::ConnectionMod() const {
    return FDatMod ? FDatMod->ConnectionMod() : nullptr;
}

bool TFormParamQuery::Connected() const {
    TCustomConnectionMod* conn = ConnectionMod();
    return conn && conn->Connected();
}

void TFormParamQuery::RouteParamEvent() {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return;
    // The connection is remembered along with its earlier handler, so the handler is given back to
    // the same connection it was taken from.
    FRoutedConnection = conn;
    FPreviousDataSetParam = conn->OnDataSetParam;
    conn->OnDataSetParam = TParamQueryRoute{this};
}

void TFormParamQuery::ReleaseParamEvent() {
    // Null when no connection was there to route, or when the event has been given back already; a
    // second call therefore does nothing.
    auto* conn = static_cast<TCustomConnectionMod*>(FRoutedConnection.data());
    if (!conn)
        return;
    // target yields null when the handler is of another type. With two of these windows on one
    // connection it finds a route, but Form names the other window, so that window's route stays
    // in place.
    const TParamQueryRoute* route = conn->OnDataSetParam.target<TParamQueryRoute>();
    if (route && route->Form == this)
        conn->OnDataSetParam = FPreviousDataSetParam;
    FRoutedConnection = nullptr;
}

TCustomDsMod* TFormParamQuery::CommandMod() {
    TCustomConnectionMod* conn = ConnectionMod();
    // One module serves all rows of a run and later runs too, as long as the connection stays the
    // same. After a change of connection the old module is freed and a new one is made, so callers
    // should ask here each time and be ready for null.
    if (FCommandMod && FCommandModConnection.data() == conn)
        return FCommandMod;
    FreeCommandMod();
    if (!conn)
        return nullptr;
    FCommandMod = dynamic_cast<TCustomDsMod*>(conn->MakeDatsetMod(this, 0));
    FCommandModConnection = conn;
    if (FCommandMod) {
        // Each row's run is over before the next one starts: the summary counts them all.
        FCommandMod->SetSyncOnly(true);
        // The module asks for the values before it runs: the current row's.
        FCommandMod->OnDataSetParam = [this](TCustomDsMod& Sender, TParamList&, bool& Cancel) {
            // The values are read at the time of the request, so RunRow has to store them in
            // FRowValues before it calls Execute.
            Cancel = false;
            Sender.ParamValueToCommand(FRowValues);
        };
    }
    return FCommandMod;
}

void TFormParamQuery::FreeCommandMod() {
    if (!FCommandMod)
        return;
    TCustomDsMod* mod = FCommandMod;
    // The member is cleared before the module is torn down, so nothing that runs meanwhile can
    // reach it through FCommandMod. BeforeDestruction is called while the object is still
    // complete, ahead of delete.
    FCommandMod = nullptr;
    mod->BeforeDestruction();
    delete mod;
}

// ---- the editor frame's parameter frame ----

ISqlParamFrame* TFormParamQuery::MakeParamFrame(QWidget* parent) {
    FrParam = new TFrameParam(parent, FDatMod);
    FrParam->SetTargetFrameSql(FrSql);
    // The frame gets a function and not the module itself, because CommandMod may replace the
    // module when the connection changes.
    FrParam->SetParentFrameDataSet([this] { return CommandMod(); });
    // The values come from the data rows: the frame only shows which parameters there are.
    FrParam->ToolBar1->hide();
    return FrParam;
}

// ---- prepare ----

void TFormParamQuery::ParamExecute() {
    QString sql = FrSql->Editor1->Text();
    // Only the copy is converted; the text in the editor stays as typed.
    if (ActAtHennkann->Checked())
        sql = AtMarkToColon(sql);
    TCustomDsMod* mod = CommandMod();
    if (!mod)
        return;
    TParamList list = mod->GetParamListByCom(sql);
    bool changed = false;
    // Before the parameter frame exists, the list goes through the editor frame's own request
    // handling. MakeParamFrame is what sets FrParam, so the pointer is tested again further down.
    // Once it exists, the list is set directly, and an empty list hides the frame.
    if (!FrParam) {
        FrSql->OnDataSetParam(this, list, changed);
    } else {
        FrParam->SetParamList(list);
        FrSql->ShowFrParam(!list.empty());
    }
    if (FrParam && FrParam->GrvParam) {
        TGridColumnSet& cols = FrParam->GrvParam->Columns();
        // The values differ from row to row, so a value column would have nothing fixed to show.
        // Changed() is called only when the column was really visible, which spares repeated calls
        // the update.
        const int value = cols.IndexOfField(QStringLiteral("Value"));
        if (value >= 0 && cols.Column(value).Visible) {
            cols.Column(value).Visible = false;
            cols.Changed();
        }
    }
    // Set last: showing the list may have touched the editor.
    FParamList = list;
    // This is the text after a possible AtMarkToColon, the one the parameter list was read from.
    // RunRow executes it instead of reading the editor again.
    FPreparedSql = sql;
    ActionList1->UpdateActions();
}

// ---- data ----

bool TFormParamQuery::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the combo box does, so the list is fresh when it opens or
    // when a key steps through it. The event is then passed on and the box reacts as usual.
    if (watched == CmbData &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        try {
            FillDataList();
        } catch (...) {
            HandleCurrentException();
        }
    }
    return TCommonForm::eventFilter(watched, event);
}

void TFormParamQuery::FillDataList() {
    const QPointer<TFormDataSet> chosen = FDataPage;
    FDataEntries = OnListData ? OnListData() : std::vector<TParamQueryDataEntry>{};
    // Clearing and refilling would otherwise send index changes for each step.
    const QSignalBlocker block(CmbData);
    CmbData->clear();
    int current = -1;
    for (size_t i = 0; i < FDataEntries.size(); ++i) {
        CmbData->addItem(FDataEntries[i].Caption);
        // Entries and combo rows share the same index, which ChooseData relies on. The test of
        // chosen keeps an entry without a page from matching when nothing was chosen. If the page
        // is no longer listed, current stays -1 and the box shows no selection.
        if (chosen && FDataEntries[i].Page == chosen)
            current = int(i);
    }
    CmbData->setCurrentIndex(current);
}

void TFormParamQuery::ClearData() {
    // The value list, the model and the source let go of the data set before the columns are
    // reset.
    FrValueList->ClearAll();
    FModel->SetDataSet(nullptr);
    DSrcMoto.SetDataSet(nullptr);
    GrvMain->Columns().Reset();
    GrvMain->Columns().Changed();
    FDataPage = nullptr;
}

void TFormParamQuery::ChooseData(int inIndex) {
    // Whatever was bound goes first, so an index out of range or a page without an open data set
    // leaves the window empty rather than showing the earlier data.
    ClearData();
    if (inIndex < 0 || size_t(inIndex) >= FDataEntries.size())
        return;
    TFormDataSet* page = FDataEntries[size_t(inIndex)].Page;
    TCustomDsMod* mod = page ? page->DsMod() : nullptr;
    TDataSet* ds = mod ? mod->DataSet() : nullptr;
    if (!page || !page->FrDBGrid || !page->FrDBGrid->cxGTVSpeed || !ds || !ds->Active())
        return;
    FDataPage = page;
    DSrcMoto.SetDataSet(ds);
    // The page's standard view, made read-only and unsorted here.
    const TGridBandedTableView& source = *page->FrDBGrid->cxGTVSpeed;
    TGridViewOptions options = GrvMain->Options();
    // Copies the page's columns into this grid and its options into the local variable. The
    // read-only settings therefore have to be applied after this call, or the page's own would
    // replace them.
    RestoreGridLayout(SaveGridLayout(source.Columns(), source.Options()), GrvMain->Columns(), options, true);
    for (int i = 0; i < GrvMain->Columns().ColumnCount(); ++i) {
        // The copied columns bring the page's sort order with them; it is dropped so that the rows
        // stand in the data set's order, the order in which ExcuteAllExecute visits them.
        GrvMain->Columns().Column(i).SortOrder = TGridSortOrder::soNone;
    }
    GrvMain->Columns().Changed();
    options.Editing = false;
    options.Appending = false;
    options.HeaderSorting = false;
    options.MultiSelect = true;
    options.GroupByBox = false;
    GrvMain->SetOptions(options);
    GrvMain->OnCustomDrawCell = nullptr;
    // The data set is attached before CreateColumnsForFields, which needs its fields, and after
    // the copied layout is in place.
    FModel->SetDataSet(ds);
    GrvMain->CreateColumnsForFields();
    FrValueList->AfterOpen(&DSrcMoto, false);
    FrValueList->Rebuild();
    ActionList1->UpdateActions();
}

bool TFormParamQuery::DataHasRows() const {
    TDataSet* ds = DSrcMoto.DataSet();
    return FDataPage && ds && ds->Active() && !ds->IsEmpty();
}

// ---- runs ----

void TFormParamQuery::RunRow(TDataSet& inData, int64_t& ioAffected) {
    // Works on a copy, so the prepared list stays free of one row's values. Name and order come
    // from the preparation, while type, size and value come from the field with the parameter's
    // name; a null field gives an empty QVariant.
    TParamList values = FParamList;
    for (TParamInfo& p : values) {
        TField* field = inData.FieldByName(p.ParamName);
        p.FieldType = field->DataType();
        p.Size = field->Size();
        p.Value = field->IsNull() ? QVariant() : field->Value();
    }
    TCustomDsMod* mod = CommandMod();
    TCustomConnectionMod* conn = ConnectionMod();
    // Abort raises the silent exception, which RunRows passes on without a message of its own.
    if (!mod || !conn)
        Abort();
    conn->CheckStartAutoTransaction();
    // Has to be set before Execute, because the module asks for the values through OnDataSetParam
    // while it runs.
    FRowValues = values;
    QString sql = FPreparedSql;
    int64_t rows = 0;
    mod->Execute(sql, rows, values);
    // A negative count adds nothing: three rows that report 2, -1 and 3 bring the total to 5.
    ioAffected += rows < 0 ? 0 : rows;
}

void TFormParamQuery::RunRows(const std::function<void(const std::function<void()>&)>& inVisit) {
    TDataSet* ds = DSrcMoto.DataSet();
    if (!ds)
        return;
    ds->CheckBrowseMode();
    // Keeps the bound views from following every step of the cursor. The local object below turns
    // them on again on each way out, exceptions included.
    ds->DisableControls();
    struct TEnable {
        TDataSet& D;
        ~TEnable() { D.EnableControls(); }
    } enable{*ds};
    int run = 0;
    int64_t affected = 0;
    try {
        inVisit([&] {
            RunRow(*ds, affected);
            // Counted only after the row has succeeded, so on an error run is the number of
            // finished rows. With 3 done, the message names row 4, counted in the order of the
            // visit and not by grid position.
            ++run;
        });
    } catch (const EAbort&) {
        // This handler must stand before the general one, or a silent abort would be reported as
        // an error.
        throw;
    } catch (const std::exception& e) {
        TCustomConnectionMod* conn = ConnectionMod();
        // Asked after the failure, because the answer decides whether the message calls the
        // finished rows part of an open transaction or committed. With no finished rows that
        // sentence is left out.
        const bool inTransaction = conn && conn->InTransaction();
        QString text =
            QStringLiteral("%1行目でエラーが発生しました。以降の行は実行していません。").arg(run + 1);
        if (run > 0)
            text +=
                QStringLiteral("\r\n") +
                (inTransaction ? QStringLiteral(
                                     "それまでの%1行は実行済みで、開いているトランザクションの中にあります。")
                               : QStringLiteral("それまでの%1行は実行済みで、コミットされています。"))
                    .arg(run);
        text += QStringLiteral("\r\n\r\n") + ErrorText(e);
        MyMessageDlg(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    MyMessageDlg(QStringLiteral("%1件実行し、%2レコード影響を受けました。").arg(run).arg(affected),
                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

void TFormParamQuery::ExcuteSelectionExecute() {
    if (FParamList.empty()) {
        MyMessageDlg(QStringLiteral("パラメータの設定をおこなってください。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    RunRows([this](const std::function<void()>& runOne) {
        TDataSet* ds = DSrcMoto.DataSet();
        const std::vector<int> rows = GrvMain->SelectedRows();
        // Without a selection, the row the data set stands on is run.
        if (rows.empty()) {
            runOne();
            return;
        }
        // All bookmarks are collected before the first run, because moving the cursor can change
        // the selection and the row numbers. View rows without a model row are left out.
        std::vector<TBookmark> marks;
        for (int r : rows) {
            const int m = FController->ModelRow(r);
            if (m >= 0)
                marks.push_back(TBookmark{FModel->RowIdAt(m)});
        }
        for (const TBookmark& mark : marks) {
            // A record that no longer exists by the time its turn comes is passed over and not
            // counted.
            if (!ds->BookmarkValid(mark))
                continue;
            ds->GotoBookmark(mark);
            runOne();
        }
    });
}

void TFormParamQuery::ExcuteAllExecute() {
    if (FParamList.empty()) {
        MyMessageDlg(QStringLiteral("パラメータの設定をおこなってください。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    // Asked once before the whole run; any answer other than OK, closing the box included, runs
    // nothing.
    if (MyMessageDlg(
            QStringLiteral("グリッドに表示されている全データを用いて実行します。\r\nよろしいですか？"),
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}) != mrOk)
        return;
    RunRows([this](const std::function<void()>& runOne) {
        TDataSet* ds = DSrcMoto.DataSet();
        // Walks the data set itself from its first record, so the grid's selection and focus play
        // no part.
        ds->First();
        while (!ds->Eof()) {
            runOne();
            ds->Next();
        }
    });
}
