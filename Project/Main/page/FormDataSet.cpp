#include "Project/Main/page/FormDataSet.h"

#include "Platform/Core/Exception.h"
#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/Fonts.h"
#include "Project/Main/data-access/AdoDsMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "Project/Main/workspace/ui/FrameParam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString CountText(int64_t n) {
    return QLocale(QLocale::English).toString(qlonglong(n));
}

// "hh:mm:ss.zzz" of a span in milliseconds.
QString SpanText(qint64 ms) {
    if (ms < 0)
        ms = 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

TFormDataSet::TFormDataSet(QWidget* AOwner, IDatMod* ADatMod, TSelectMode inSelectMode,
                           IFormDataSetMain* AFormMain)
    : QFrame(AOwner), FFormMain(AFormMain), FSelectMode(inSelectMode), FDatMod(ADatMod),
      FOriginalSelectMode(inSelectMode) {
    CreateForm();
}

// ---------------------------------------------------------------- form definition

void TFormDataSet::CreateForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The floating window's bar: shown only while the page floats.
    BarFloat = new QToolBar(this);
    BarFloat->setObjectName(QStringLiteral("BarFloat"));
    root->addWidget(BarFloat);

    cxSplitter1 = new QSplitter(Qt::Horizontal, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setChildrenCollapsible(false);
    root->addWidget(cxSplitter1, 1);

    PnlLeft = new QWidget(cxSplitter1);
    PnlLeft->setObjectName(QStringLiteral("PnlLeft"));
    auto* left = new QVBoxLayout(PnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    ToolBar1 = new QToolBar(PnlLeft);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setIconSize(QSize(16, 16));
    left->addWidget(ToolBar1);
    SplMain = new QSplitter(Qt::Vertical, PnlLeft);
    SplMain->setObjectName(QStringLiteral("SplMain"));
    PnlGrid = new QWidget(SplMain);
    PnlGrid->setObjectName(QStringLiteral("PnlGrid"));
    auto* gridLayout = new QVBoxLayout(PnlGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    FrDBGrid = new TFrameDBGrid(PnlGrid);
    gridLayout->addWidget(FrDBGrid);
    PnlBottom = new QWidget(SplMain);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto* bottom = new QVBoxLayout(PnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    SplSql = new QSplitter(Qt::Horizontal, PnlBottom);
    SplSql->setObjectName(QStringLiteral("SplSql"));
    PnlSql = new QWidget(SplSql);
    PnlSql->setObjectName(QStringLiteral("PnlSql"));
    auto* sqlLayout = new QVBoxLayout(PnlSql);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    FrSql = new TFrameSql(PnlSql);
    sqlLayout->addWidget(FrSql);
    SplSql->addWidget(PnlSql);
    bottom->addWidget(SplSql, 1);
    BarTabs = new QToolBar(PnlBottom);
    BarTabs->setObjectName(QStringLiteral("BarTabs"));
    BarTabs->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bottom->addWidget(BarTabs);
    SplMain->addWidget(PnlGrid);
    SplMain->addWidget(PnlBottom);
    SplMain->setStretchFactor(0, 3);
    SplMain->setStretchFactor(1, 2);
    left->addWidget(SplMain, 1);
    cxSplitter1->addWidget(PnlLeft);

    PnlValue = new QWidget(cxSplitter1);
    PnlValue->setObjectName(QStringLiteral("PnlValue"));
    auto* valueLayout = new QVBoxLayout(PnlValue);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    FrValueList = new TFrameValueList(PnlValue);
    valueLayout->addWidget(FrValueList);
    cxSplitter1->addWidget(PnlValue);
    cxSplitter1->setStretchFactor(0, 4);
    cxSplitter1->setStretchFactor(1, 1);
    cxSplitter1->setSizes({600, 220});

    // The texts are copied to the main window's status bar; the page's own bar stays hidden.
    StatusBar1 = new QStatusBar(this);
    static constexpr int widths[] = {140, 100, 90, 90, 120, 120, 120, 160, 140};
    for (int i = 0; i < 9; ++i) {
        FPanels[size_t(i)] = new QLabel(StatusBar1);
        FPanels[size_t(i)]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(FPanels[size_t(i)]);
    }
    StatusBar1->hide();
    root->addWidget(StatusBar1);

    CreateActions();
    CreateToolBars();

    FrDBGrid->SetParentFormDataSet(this);
    FrDBGrid->SetColWidthMode(SimpleGridSettei.ColWidthMode);
    FrDBGrid->SetBindValueList(FrValueList);
    FrValueList->SetParentFormDataSet(this);
    FrValueList->SetDatMod(FDatMod ? FDatMod->GetDatMod() : nullptr);
    FrValueList->OnEditFieldEnter = [this](TField* f) {
        if (SimpleGridSettei.SelectSync && f)
            FrDBGrid->SelectColumn(f);
    };
    FrSql->SetParentFormDataSet(this);
    // A page starts with one SQL tab to type into.
    if (FrSql->TabName().isEmpty())
        FrSql->NewSQL();
    if (FSelectMode == TSelectMode::smSQL || FSelectMode == TSelectMode::smFile) {
        ActTabField->SetVisible(false);
        ActTabIndex->SetVisible(false);
    }
    BarFloat->hide();
    // The first open shows the result side.
    PnlLeft->hide();
    PnlValue->hide();
    SetFont();
    ApplySkin();
}

void TFormDataSet::CreateFieldList() {
    // Made hidden, outside the page's layout until it is added: nothing of the page moves.
    FrFieldList = new TFrameFieldList(SplSql);
    FrFieldList->setObjectName(QStringLiteral("FrFieldList"));
    FrFieldList->SetDatMod(FDatMod);
    for (QWidget* w :
         std::initializer_list<QWidget*>{FrFieldList->PnlTitle, FrFieldList->BarBottom, FrFieldList->BtnPin})
        if (w)
            w->hide();
    FrFieldList->OnEditFieldEnter = [](TField*) {};
    FrFieldList->SetMainForm(FFormMain ? FFormMain->FieldListMainForm() : nullptr);
    SplSql->addWidget(FrFieldList);
    SplSql->setStretchFactor(0, 3);
    SplSql->setStretchFactor(1, 2);
    FrFieldList->hide();
    CreateFilterList();
    // What the page told the lists before they were made; a page whose commands are suspended
    // (a run going on) has them suspended too.
    for (TActionList* list : FrFieldList->findChildren<TActionList*>())
        list->SetState(ActionList1->State());
    FrFieldList->SetFont();
    FilterListSetFont();
    if (FSideTableTabsHidden)
        for (TAction* a : {FrFieldList->ActTabField, FrFieldList->ActTabIndex})
            if (a)
                a->SetVisible(false);
    if (FSideShowsTable)
        ShowTableInFieldList();
    if (FSideConditionOn && FrFieldList->ActJyoukeinOn)
        FrFieldList->ActJyoukeinOn->SetChecked(*FSideConditionOn);
    FSideConditionOn.reset();
    if (FSideResultFields && FDsMod && FDsMod->DataSet() && FDsMod->DataSet()->Active())
        FilterListAfterOpen();
}

TFrameFieldList* TFormDataSet::SideFieldList() {
    if (!FrFieldList)
        CreateFieldList();
    return FrFieldList;
}

TFrameFilterList* TFormDataSet::SideFilterList() {
    SideFieldList();
    return FrFiterList;
}

bool TFormDataSet::FieldConditionOn() const {
    if (FrFieldList && FrFieldList->ActJyoukeinOn)
        return FrFieldList->ActJyoukeinOn->Checked();
    return FSideConditionOn.value_or(false);
}

void TFormDataSet::SetFieldConditionOn(bool inOn) {
    if (FrFieldList)
        IFieldListPage::SetFieldConditionOn(inOn);
    else
        FSideConditionOn = inOn;
}

TFormDataSet::~TFormDataSet() {
    // A run still going on is broken before anything of the page goes away, and the module calls
    // nothing of the page from here on.
    // The script window shows results the module owns: it goes first.
    if (FrSql)
        FrSql->FreeFormScript();
    if (FDsMod) {
        HookDsMod(false);
        FDsMod->BeforeDestruction();
        OffConnect();
    }
    // The editor frame keeps its page pointer until it goes (right after the record view): telling
    // it now would rebuild its tool bar while the window that owns the page is being torn down.
    FrDBGrid->SetParentFormDataSet(nullptr);
    FrDBGrid->SetBindValueList(nullptr);
    FrValueList->SetParentFormDataSet(nullptr);
    if (FrFiterList)
        FrFiterList->SetParentFormDataSet(nullptr);
    // The frames go before the module whose data they show.
    delete FrValueList;
    FrValueList = nullptr;
    delete FrSql;
    FrSql = nullptr;
    delete FrDBGrid;
    FrDBGrid = nullptr;
    delete FrFiterList;
    FrFiterList = nullptr;
    delete FrFieldList;
    FrFieldList = nullptr;
    delete FDsMod;
    FDsMod = nullptr;
}

// ---------------------------------------------------------------- module

TCustomConnectionMod* TFormDataSet::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

TCustomDsMod* TFormDataSet::DsMod() {
    if (!FDsMod)
        MakeDsMod(FSelectMode);
    return FDsMod;
}

void TFormDataSet::MakeDsMod(TSelectMode m, int t) {
    TCustomConnectionMod* conn = ConnectionMod();
    if ((m == TSelectMode::smTable || m == TSelectMode::smSQL) && !conn) {
        FConnectionType = TConnectionType::ctNon;
        return;
    }
    if (FDsMod)
        return;
    if (conn) {
        FConnectionType = conn->ConnectionType();
        FDsMod = static_cast<TCustomDsMod*>(conn->MakeDatsetMod(this, t < 0 ? 0 : t));
    } else {
        // A result file without a connection is read by a module of its own.
        FConnectionType = TConnectionType::ctAdo;
        auto* mod = new TAdoDsMod(this, nullptr);
        mod->AfterConstruction();
        FDsMod = mod;
    }
    HookDsMod(true);
    ActAsync->SetChecked(conn && conn->AsyncMode());
}

void TFormDataSet::HookDsMod(bool on) {
    if (!FDsMod)
        return;
    if (!on) {
        FDsMod->OnAfterClose = nullptr;
        FDsMod->OnBeforeOpen = nullptr;
        FDsMod->OnAfterOpen = nullptr;
        FDsMod->OnBeforeClose = nullptr;
        FDsMod->OnFetchComplete = nullptr;
        FDsMod->OnFetchProgress = nullptr;
        FDsMod->OnDataSetParam = nullptr;
        return;
    }
    FDsMod->OnBeforeOpen = [this](TCustomDsMod&, TDataSet* d) {
        FFirstRowsShown = false;
        FrDBGrid->SetRowsArriving(false);
        if (d) {
            d->DisableControls();
            ++FDisabledByPage;
        }
    };
    FDsMod->OnAfterOpen = [this](TCustomDsMod& m, TDataSet*) {
        if (FAfterOpening || m.IsAsyncMode())
            return;
        FAfterOpening = true;
        if (FLoadingProject)
            AfterOpenWork(FRefreshing);
        else
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_AFTEROPEN)));
    };
    FDsMod->OnFetchComplete = [this](TCustomDsMod& m, TDataSet*) {
        if (!FAfterOpening && m.IsAsyncMode()) {
            FAfterOpening = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_AFTEROPEN)));
        }
    };
    FDsMod->OnBeforeClose = [this](TCustomDsMod&, TDataSet*) {
        FrDBGrid->BeforeClose();
        FrValueList->BeforeClose();
    };
    FDsMod->OnAfterClose = [this](TCustomDsMod& m, TDataSet*) {
        FFirstRowsShown = false;
        FrDBGrid->SetRowsArriving(false);
        FrDBGrid->AfterClose();
        FrValueList->AfterClose();
        m.SetDataSetConnect(false);
        SetPanel(4, QString());
        if (IsActivePage())
            CopyToMainStatus();
    };
    FDsMod->OnFetchProgress = [this](TCustomDsMod& m, TDataSet* d, int64_t inProgress, int64_t) {
        // The standard view takes rows as they are appended, without re-reading the ones it has;
        // the aggregate and card views order and sum every row, so they wait for the end.
        if (inProgress > 0 && !FFirstRowsShown && !FAfterOpening && m.AsyncSelectExecuting() && d &&
            d == m.DataSet() && d->Active() && FrDBGrid->GrvMode() == TGrvMode::gmSpeed)
            ShowFirstRows();
        ShowFetchProgress(inProgress);
    };
    FDsMod->OnDataSetParam = [this](TCustomDsMod&, TParamList& list, bool& cancel) {
        // The frame's answer decides: a changed list (or one it cannot take) stops the run.
        bool changed = false;
        FrSql->OnDataSetParam(this, list, changed);
        cancel = changed;
    };
}

void TFormDataSet::OnConnect() {
    if (FDsMod)
        FDsMod->OnConnect();
    // The editor learns the connection it now writes for ("@" parameters on SQL Server).
    if (FrSql)
        FrSql->DatModChanged();
}

void TFormDataSet::OffConnect() {
    if (FDsMod)
        FDsMod->OffConnect();
}

// ---------------------------------------------------------------- opening

void TFormDataSet::OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen,
                               int inCuurentDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount) {
    // A run still going on owns the result: the request is refused before anything changes.
    if (RefuseRunWhileActive())
        return;
    // The old result closes below: its pending changes are applied or discarded first, or the
    // user keeps them and nothing opens.
    if (inDoOpen && FDsMod && !FDsMod->ConfirmDropPendingChanges())
        return;
    FSelectMode = inSelectMode;
    FCurrentDBTableIndex = inCuurentDBTableIndex;
    if (inSelectMode == TSelectMode::smTable)
        FOriginalDBTableIndex = inCuurentDBTableIndex;
    if (!ConnectionMod())
        return;
    TCustomDsMod* mod = DsMod();
    if (!mod)
        return;
    if (inDoOpen) {
        mod->DataSetClose();
        FrDBGrid->ClearItems();
        mod->SetFiltered(false);
        if (FrFiterList && FrFiterList->ActFlterOn)
            FrFiterList->ActFlterOn->SetChecked(false);
        mod->SetSQL(inSQL);
    }
    if (inSelectMode == TSelectMode::smTable) {
        FrSql->SetTableSQL(inSQL);
        FrSql->SelectTablePage(true);
        FrSql->Editor1->SetText(inSQL);
        FrSql->Editor1->ClearLineStates();
        FrSql->Editor1->setModified(false);
        FrSql->SaveMemo();
    }
    if (inSQL.trimmed().isEmpty())
        return;
    if (inSelectMode != TSelectMode::smTable) {
        FSideTableTabsHidden = true;
        if (FrFieldList)
            for (TAction* a : {FrFieldList->ActTabField, FrFieldList->ActTabIndex})
                if (a)
                    a->SetVisible(false);
    } else {
        FSideShowsTable = true;
        if (FrFieldList)
            ShowTableInFieldList();
    }
    if (FSelectMode == TSelectMode::smTableReOpen)
        FSelectMode = TSelectMode::smTable;
    TCurrentMaxRecordCount rec = inMaxRecordCount;
    if (rec == TCurrentMaxRecordCount::cmrCurrentAll)
        rec = TCurrentMaxRecordCount::cmrAll;
    if (rec != TCurrentMaxRecordCount::cmrNon) {
        mod->SetCurrentMaxRecordCount(rec);
        if (inMaxRecordCount == TCurrentMaxRecordCount::cmrAll)
            mod->ResetMaxRecordCount();
    }
    FrSql->UpdateSelectCaptions();
    if (inDoOpen)
        DoOpen();
    else
        PnlMainShow();
}

void TFormDataSet::DoOpen() {
    FLoadingProject = false;
    if (!FDsMod || RefuseRunWhileActive())
        return;
    QPointer<TFormDataSet> guard(this);
    try {
        const TRunScope run(*this, QStringLiteral("セレクト"));
        FDsMod->DataSetOpen([guard] {
            if (guard)
                guard->OpenFinished();
        });
    } catch (...) {
        // The open never reached its after-open work: give the controls back.
        EnableOwnControls();
        PnlMainShow();
        FrSql->DoActBreakUpdate();
        throw;
    }
    PnlMainShow();
    FrSql->DoActBreakUpdate();
    if (FDsMod->AsyncMode())
        FrSql->UpdateSelectCaptions();
}

void TFormDataSet::OpenFinished() {
    FrSql->DoActBreakUpdate();
    // A fetch cancelled after its first rows were shown keeps them: the after-open work runs on
    // what arrived, which the module marks as not the whole result.
    if (FFirstRowsShown && !FAfterOpening) {
        if (FDsMod && FDsMod->DataSet() && FDsMod->DataSet()->Active()) {
            FAfterOpening = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_AFTEROPEN)));
            return;
        }
        FFirstRowsShown = false;
        FrDBGrid->SetRowsArriving(false);
    }
    // A run that ended without a result (failed or broken) never reaches the after-open work.
    if (!FAfterOpening && !(FDsMod && FDsMod->DataSet() && FDsMod->DataSet()->Active()))
        EnableOwnControls();
    // An asynchronous result opens before its rows arrive, and the after-open work may already have
    // counted none; now that the fetch has ended the counts and times are the final ones.
    if (!FAfterOpening && FDsMod && FDsMod->DataSet() && FDsMod->DataSet()->Active()) {
        SetStatusTexts(CurrentSqlTabCaption(), FDsMod->DataSet());
        if (IsActivePage())
            CopyToMainStatus();
    }
}

void TFormDataSet::EnableOwnControls() {
    TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
    for (; FDisabledByPage > 0; --FDisabledByPage)
        if (d && d->ControlsDisabled())
            d->EnableControls();
    FDisabledByPage = 0;
}

void TFormDataSet::PnlMainShow() {
    PnlValue->show();
    PnlLeft->show();
}

void TFormDataSet::SetBottomPanelHeight(int inHeight) {
    // A splitter shares a change of its size in proportion to the stretching panes; with the grid
    // the only one, the bottom panel's height stands until the user moves the splitter, whenever
    // the page is laid out.
    SplMain->setStretchFactor(0, 1);
    SplMain->setStretchFactor(1, 0);
    // Neither share may be nothing, which would collapse its pane; the grid's takes the rest anyway.
    const int height = std::max(inHeight, 1);
    SplMain->setSizes({std::max(SplMain->height() - SplMain->handleWidth() - height, 1), height});
}

void TFormDataSet::customEvent(QEvent* event) {
    try {
        if (int(event->type()) == WM_DOOPEN)
            DoOpen();
        else if (int(event->type()) == WM_AFTEROPEN)
            AfterOpenWork(FRefreshing);
        else
            QFrame::customEvent(event);
    } catch (const EAbort&) {
        // A run the user (or a refusal) stopped has said what it had to.
    } catch (const Exception& e) {
        ShowExceptionMessage(e);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TFormDataSet::AfterOpenWork(bool inRefreshing) {
    FAfterOpening = false;
    struct TRestore {
        TFormDataSet* p;
        ~TRestore() {
            QGuiApplication::restoreOverrideCursor();
            p->FRefreshing = false;
        }
    };
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TRestore restore{this};
    if (!FDsMod)
        return;
    TDataSet* d = FDsMod->DataSet();
    // The grid has shown the rows since the first arrived, set up as below: only what needs every
    // row is left to do.
    const bool shown = FFirstRowsShown;
    FFirstRowsShown = false;
    FrDBGrid->SetRowsArriving(false);
    if (!shown)
        PrepareResultDisplay(d);
    const QString caption = CurrentSqlTabCaption();
    FDsMod->SetDataSetConnect(true);
    EnableOwnControls();
    FrDBGrid->AfterOpen(FSelectMode, inRefreshing);
    FrValueList->AfterOpen(inRefreshing);
    if (!inRefreshing) {
        FSideResultFields = true;
        if (FrFiterList)
            FilterListAfterOpen();
    }
    // A refresh comes back to the row the user was on.
    if (inRefreshing && d && d->Active() && FRefreshRecNo > 0 && FRefreshRecNo <= d->RecordCount())
        d->SetRecNo(FRefreshRecNo);
    FRefreshRecNo = -1;
    SetStatusTexts(caption, d);
    if (IsActivePage())
        CopyToMainStatus();
    AskRecordLimit();
}

void TFormDataSet::ShowFirstRows() {
    TDataSet* d = FDsMod->DataSet();
    FFirstRowsShown = true;
    PrepareResultDisplay(d);
    FDsMod->SetDataSetConnect(true);
    // From here on the grid hears each round of rows as rows appended at the end.
    EnableOwnControls();
    FrDBGrid->SetRowsArriving(true);
    FrDBGrid->AfterOpen(FSelectMode, FRefreshing);
}

void TFormDataSet::PrepareResultDisplay(TDataSet* d) {
    if (d) {
        SetFieldTextHandlers(*d);
        SetBytesTextHandlers(*d);
    }
    TCustomConnectionMod* conn = FDsMod->ConnectionMod();
    TDatMod* holder = FDatMod ? FDatMod->GetDatMod() : nullptr;
    FJapaneseMode = conn && conn->TableDef().JapaneseModeEnabled() && holder && holder->JapaneseMode();
    FrValueList->SetJapaneseMode(FJapaneseMode);
    FrDBGrid->SetCuurentDBTableName(QString());
    FrValueList->SetSelectMode(FSelectMode);
    TCustomConnectionMod* pageConn = ConnectionMod();
    if (FSelectMode == TSelectMode::smTable && pageConn && FCurrentDBTableIndex >= 0 &&
        FCurrentDBTableIndex < int(pageConn->DBTableList().size())) {
        FrDBGrid->SetCuurentDBTableName(pageConn->GetDBTableName(FCurrentDBTableIndex));
        FrValueList->SetCuurentDBTableIndex(FCurrentDBTableIndex);
    } else {
        // A saved client result carries the SQL that made it.
        if (FSelectMode == TSelectMode::smFile && d && dynamic_cast<TMyClientDataSet*>(d) &&
            !FDsMod->SQL().isEmpty())
            FrSql->AddTextToSQL(FDsMod->SQL());
        FrDBGrid->SetCuurentDBTableName(QStringLiteral("SQL"));
        FrValueList->SetCuurentDBTableIndex(-1);
    }
    if (FJapaneseMode)
        ApplyLogicalNames();
}

void TFormDataSet::SetFieldTextHandlers(TDataSet& d) {
    for (int i = 0; i < d.FieldCount(); ++i) {
        TField* f = d.Fields()[i];
        const TFieldType t = f->DataType();
        if (!f->IsBlob() || t == TFieldType::ftMemo || t == TFieldType::ftWideMemo)
            f->OnSetText = [this](TField& sender, const QString& text) { FieldSetText(sender, text); };
    }
}

void TFormDataSet::FieldSetText(TField& f, const QString& t) {
    TCustomConnectionMod* conn = ConnectionMod();
    const bool blankToNull = conn && conn->BlankToNull();
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar: {
        if (t.isEmpty() && blankToNull) {
            f.Clear();
            return;
        }
        QString v = t;
        const bool wide =
            f.DataType() == TFieldType::ftWideString || f.DataType() == TFieldType::ftFixedWideChar;
        if (!wide && f.Size() > 0 && v.size() > f.Size()) {
            v.truncate(f.Size());
            // Half a surrogate pair is no character: it goes with the rest.
            if (!v.isEmpty() && v.back().isHighSurrogate())
                v.chop(1);
        }
        f.SetAsString(v);
        return;
    }
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        if (t.isEmpty() && blankToNull)
            f.Clear();
        else
            f.SetAsString(t);
        return;
    default:
        if (t.isEmpty())
            f.Clear();
        else
            f.SetAsString(t);
        return;
    }
}

void TFormDataSet::AskRecordLimit() {
    TDataSet* d = FDsMod->DataSet();
    const int64_t limit = FDsMod->MaxRecordCount();
    // Only a limit that actually left rows on the server is worth a question.
    if (!FDsMod->RecordCountLimiter() || limit == 0 || !d || !d->Active() || FDsMod->FetchedCount() < limit ||
        !FDsMod->MoreRowsExist() || FDsMod->CurrentMaxRecordCount() == TCurrentMaxRecordCount::cmrNative ||
        FDsMod->Loading() || FSelectMode == TSelectMode::smFile)
        return;
    const QString old = QString::number(limit);
    QString value = old;
    if (!MyInputQuery(
            QStringLiteral("最大レコード数設定"),
            QStringLiteral(
                "取得されたレコード数が制限値に達しました。\r制限値を変更し再度セレクト実行してください。"),
            value) ||
        value == old)
        return;
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok);
    if (!ok) {
        MyMessageDlg(QStringLiteral("無効な値です。"), TMsgDlgType::mtError,
                     TMsgDlgButtons{TMsgDlgBtn::mbOK});
        return;
    }
    // The new limit is for the select the user runs next, as the prompt says: running the
    // statement again on its own would repeat whatever else it does. The module closes the result
    // the old limit cut, so it is not taken for a complete one.
    FDsMod->SetMaxRecordCount(n);
}

// ---------------------------------------------------------------- status

void TFormDataSet::SetPanel(int i, const QString& t) {
    FPanels[size_t(i)]->setText(t);
}

QString TFormDataSet::StatusText(int inPanel) const {
    return inPanel >= 0 && inPanel < 9 ? FPanels[size_t(inPanel)]->text() : QString();
}

void TFormDataSet::SetStatusTexts(const QString& c, TDataSet* d) {
    if (c.isEmpty() || !d) {
        for (int i = 2; i < 9; ++i)
            SetPanel(i, QString());
        return;
    }
    TCustomConnectionMod* conn = ConnectionMod();
    if (FSelectMode == TSelectMode::smFile) {
        SetPanel(0, QString());
        SetPanel(1, QString());
    } else if (conn && conn->ConnectionInfo()) {
        TConnectionInfo* info = conn->ConnectionInfo();
        SetPanel(0, info->ConnectionName());
        SetPanel(1, conn->UserID());
        SetPanel(2, info->ConnetionNode().Catalog());
        SetPanel(3, info->ConnetionNode().Schema());
    } else {
        for (int i = 0; i < 4; ++i)
            SetPanel(i, QString());
    }
    SetPanel(4, c == QStringLiteral("Table") ? FCaption : c);
    const bool unidac = FConnectionType == TConnectionType::ctUnidac;
    // The total is shown whenever it is known, on every back end: when the server counted the
    // rows, or when nothing was left out (by the limit, or by a cancel while the rows arrived):
    // the rows fetched are all there are.
    const bool counted = unidac && conn && conn->QueryRecCount();
    const bool showTotal = counted || !FDsMod->MoreRowsExist();
    if (!d->Active()) {
        SetPanel(5, QString());
        SetPanel(6, QString());
    } else if (showTotal) {
        SetPanel(5, CountText(FDsMod->RecordCount()) + QStringLiteral(" レコード"));
        SetPanel(6, QStringLiteral("取得：") + CountText(d->RecordCount()) + QStringLiteral(" 件"));
    } else {
        SetPanel(5, QString());
        SetPanel(6, QStringLiteral("取得：") + CountText(d->RecordCount()) + QStringLiteral(" 件"));
    }
    SetPanel(7, QStringLiteral("取得完了:") + SpanText(FDsMod->SQLTimeMs()));
    if (unidac)
        SetPanel(8, QStringLiteral("応答:") + SpanText(FDsMod->ResponseTimeMs()));
}

void TFormDataSet::ShowFetchProgress(int64_t inFetched) {
    // While the rows arrive the total is not known yet: the count so far stands alone, and the
    // after-open work puts the final texts in place.
    SetPanel(5, QString());
    SetPanel(6, QStringLiteral("取得：") + CountText(inFetched) + QStringLiteral(" 件"));
    if (IsActivePage())
        CopyToMainStatus();
}

QString TFormDataSet::CurrentSqlTabCaption() const {
    return FrSql ? FrSql->TabName() : QString();
}

// ---------------------------------------------------------------- commands

bool TFormDataSet::ActApplyUpdatesUpdate() {
    return FDsMod && FDsMod->ConnectionConnected() && FDsMod->ApplyUpdatesEnabled() && !RowsArriving();
}

void TFormDataSet::ActApplyUpdatesExecute() {
    if (!FDsMod)
        return;
    if (TDataSet* d = FDsMod->DataSet(); d && d->State() != TDataSetState::dsBrowse && d->Active())
        d->Post();
    FDsMod->ApplyUpdates();
}

void TFormDataSet::ActCancelUpdateExecute() {
    if (FDsMod)
        FDsMod->CancelUpdates();
}

bool TFormDataSet::ActReSelectUpdate() {
    // A fetch still going on is cancelled first (the editor's cancel), not run again over itself.
    return FDsMod && FDsMod->DataSetConnect() && FSelectMode != TSelectMode::smFile && !FLoadingProject &&
           !RowsArriving();
}

void TFormDataSet::ActReSelectExecute() {
    if (!FDsMod || RefuseRunWhileActive())
        return;
    const TRunScope run(*this, QStringLiteral("セレクト"));
    TDataSet* d = FDsMod->DataSet();
    FRefreshRecNo = d && d->Active() ? d->RecNo() : -1;
    FRefreshing = true;
    FDsMod->DataSetRefresh();
}

// ---------------------------------------------------------------- ISqlFramePage

bool TFormDataSet::HasDsMod() const {
    return FDsMod || ConnectionMod();
}

bool TFormDataSet::Connected() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->Connected();
}

TCurrentMaxRecordCount TFormDataSet::CurrentMaxRecordCount() const {
    return FDsMod ? FDsMod->CurrentMaxRecordCount() : TCurrentMaxRecordCount::cmrNon;
}

int64_t TFormDataSet::Execute(const QString& inSQL) {
    TCustomDsMod* mod = const_cast<TFormDataSet*>(this)->DsMod();
    if (!mod)
        return 0;
    // A refused command reports no count either.
    if (RefuseRunWhileActive())
        Abort();
    const TRunScope run(*this, QStringLiteral("コマンド"));
    QString sql = inSQL;
    int64_t rows = 0;
    mod->Execute(sql, rows, mod->GetParamListByCom(sql));
    return rows;
}

bool TFormDataSet::AsyncMode() const {
    return FDsMod && FDsMod->AsyncMode();
}
bool TFormDataSet::AsyncSelectExecuting() const {
    return FDsMod && FDsMod->AsyncSelectExecuting();
}
bool TFormDataSet::AsyncCommandExecuting() const {
    return FDsMod && FDsMod->AsyncCommandExecuting();
}
bool TFormDataSet::AsyncScriptExecuting() const {
    return FDsMod && FDsMod->AsyncScriptExecuting();
}

void TFormDataSet::AsyncSelectExecuteCancel(bool inForce) {
    if (FDsMod)
        FDsMod->AsyncSelectExecuteCancel(inForce);
}
void TFormDataSet::AsyncCommandExecuteCancel(bool inForce) {
    if (FDsMod)
        FDsMod->AsyncCommandExecuteCancel(inForce);
}
void TFormDataSet::AsyncScriptExecuteCancel(bool inForce) {
    if (FDsMod)
        FDsMod->AsyncScriptExecuteCancel(inForce);
}

bool TFormDataSet::SupportsScript() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->SupportScript();
}

void TFormDataSet::RunScript(const QString& inCaption, const QString& inSQL) {
    TCustomDsMod* mod = DsMod();
    if (!mod || RefuseRunWhileActive())
        return;
    TFormScript* form = FrSql->FormScript();
    if (!form) {
        form = FrSql->MakeFormScript(mod, FDatMod);
        QPointer<TFormDataSet> guard(this);
        form->OnEditorPopup = [guard]() -> QMenu* { return guard ? guard->EditorPopupMenu() : nullptr; };
    }
    form->setWindowTitle(inCaption);
    form->Editor1->SetText(inSQL);
    // Shown at once, so a long script's progress is seen while it runs.
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
    form->raise();
    const TRunScope run(*this, QStringLiteral("スクリプト"));
    form->ActSQLExecute->Execute();
}

int TFormDataSet::ScriptResultCount() const {
    TFormScript* form = FrSql ? FrSql->FormScript() : nullptr;
    return form ? form->ResultCount() : 0;
}

void TFormDataSet::ExecuteConnection(const QString& inSQL) {
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return;
    const TRunScope run(*this, QStringLiteral("一括実行"));
    QString sql = inSQL;
    int rows = 0;
    conn->Execute(sql, rows, TParamList());
}

TParamList TFormDataSet::CommandParams(const QString& inSQL) {
    TCustomConnectionMod* conn = ConnectionMod();
    return conn ? conn->GetParamListByCom(inSQL) : TParamList();
}

ISqlParamFrame* TFormDataSet::MakeParamFrame(QWidget* parent) {
    auto* frame = new TFrameParam(parent, FDatMod);
    frame->SetTargetFrameSql(FrSql);
    frame->SetParentFrameDataSet([this] { return FDsMod; });
    return frame;
}

bool TFormDataSet::RefuseRunWhileActive() {
    QString running = FSyncRun;
    if (running.isEmpty() && FDsMod) {
        running = FDsMod->ActiveRunName();
        // Between the worker's start and its first rows the select is still this page's.
        if (running.isEmpty() && FDsMod->AsyncDataOpening())
            running = QStringLiteral("セレクト");
    }
    if (running.isEmpty())
        return false;
    TCustomDsMod::ShowRunActive(running);
    return true;
}

bool TFormDataSet::RowsArriving() const {
    return FDsMod && FDsMod->AsyncSelectExecuting();
}

bool TFormDataSet::CanCloseResult() {
    return !FDsMod || FDsMod->ConfirmDropPendingChanges();
}

TDataSet* TFormDataSet::ResultDataSet() const {
    TCustomDsMod* mod = const_cast<TFormDataSet*>(this)->DsMod();
    return mod ? mod->DataSet() : nullptr;
}

void TFormDataSet::VisitSelectedRows(
    const std::function<void(int Count, int Index, TDataSet* DataSet)>& inAction) {
    if (FrDBGrid)
        FrDBGrid->GridSelectionAction(inAction);
    else
        ISqlFramePage::VisitSelectedRows(inAction);
}

TDataSet* TFormDataSet::SqlHistory() const {
    return FDsMod ? &FDsMod->SqlHistoryCds : nullptr;
}

bool TFormDataSet::SupportsRecordCount() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->SupportRecordCount();
}

bool TFormDataSet::RecordCountOption() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->QueryRecCount();
}

void TFormDataSet::SetRecordCountOption(bool inOn) {
    if (TCustomConnectionMod* c = ConnectionMod())
        c->SetQueryRecCount(inOn);
}

bool TFormDataSet::ModuleLimiter(int& outMax) const {
    // A module in temporary mode (or without a connection) has no limit at all (-1).
    if (!FDsMod || !FDsMod->RecordCountLimiter() || FDsMod->MaxRecordCount() < 0)
        return false;
    outMax = int(FDsMod->MaxRecordCount());
    return true;
}

bool TFormDataSet::ConnectionLimiter(int& outMax) const {
    TCustomConnectionMod* c = ConnectionMod();
    if (!c || !c->RecordCountLimiter())
        return false;
    outMax = c->MaxRecordCount();
    return true;
}

QString TFormDataSet::NativeDatasetName() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c ? c->NativeDatasetName() : QString();
}

bool TFormDataSet::IsAttMarkParam() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->IsAttMarkParam();
}

QMenu* TFormDataSet::EditorPopupMenu() {
    return FFormMain ? FFormMain->EditorPopupMenu() : nullptr;
}

bool TFormDataSet::RunEditorCommand(int inCommand) {
    return FFormMain && FFormMain->RunEditorCommand(inCommand);
}

// ---------------------------------------------------------------- text of bytes and logical names

void TFormDataSet::SetBytesTextHandlers(TDataSet& d) {
    for (int i = 0; i < d.FieldCount(); ++i) {
        TField* f = d.Fields()[i];
        if (f->DataType() != TFieldType::ftBytes && f->DataType() != TFieldType::ftVarBytes)
            continue;
        f->OnGetText = [](TField& sender, QString& text, bool) {
            const QByteArray bytes = sender.IsNull() ? QByteArray() : sender.AsBytes();
            text = bytes.isEmpty() ? QString()
                                   : QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
        };
    }
}

void TFormDataSet::SetJapaneseMode(bool v) {
    FJapaneseMode = v;
    FrValueList->SetJapaneseMode(v);
    ApplyLogicalNames();
}

void TFormDataSet::ApplyLogicalNames() {
    TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
    if (!d)
        return;
    d->DisableControls();
    struct TEnable {
        TDataSet* D;
        ~TEnable() { D->EnableControls(); }
    } enable{d};
    TCustomConnectionMod* conn = FDsMod->ConnectionMod();
    if (FJapaneseMode) {
        if (!conn || !conn->TableDef().ExcelFeildListClt().Active())
            return;
        for (int i = 0; i < d->FieldCount(); ++i) {
            TField* f = d->Fields()[i];
            const QString logical = conn->TableDef().GetJapaneseFieldName(FDBTableName, f->FieldName());
            if (!logical.isEmpty())
                f->SetDisplayLabel(logical);
        }
    } else {
        for (int i = 0; i < d->FieldCount(); ++i)
            d->Fields()[i]->SetDisplayLabel(d->Fields()[i]->FieldName());
    }
    // The physical name stays at hand as the header's hint.
    for (TGridBandedTableView* v : {FrDBGrid->cxGTVSpeed, FrDBGrid->cxGTVSyukei}) {
        TGridViewOptions o = v->Options();
        o.ColumnHeaderHints = FJapaneseMode;
        v->SetOptions(o);
    }
}

// ---------------------------------------------------------------- files, schema, side frames

void ForEachFormDataSet(QObject* inOwner, const std::function<void(TFormDataSet&)>& inProc) {
    if (!inOwner)
        return;
    for (QObject* child : inOwner->children())
        if (auto* page = qobject_cast<TFormDataSet*>(child))
            inProc(*page);
}

void TFormDataSet::MakeDstMod(int inDstModType) {
    MakeDsMod(FSelectMode, inDstModType);
}

void TFormDataSet::LoadFromFile(const QString& inFileName) {
    // The file's rows replace the shown result.
    if (FDsMod && !FDsMod->ConfirmDropPendingChanges())
        return;
    FSelectMode = TSelectMode::smFile;
    TCustomDsMod* mod = DsMod();
    if (!mod)
        return;
    mod->LoadFromFile(inFileName);
    FCaption = QFileInfo(inFileName).completeBaseName();
    FFileName = inFileName;
    PnlMainShow();
}

void TFormDataSet::SQLFileOpen(const QString& AFileName) {
    FrSql->DoSQLFileOpen(AFileName, TEncoding());
}

void TFormDataSet::Close() {
    if (OnClose)
        OnClose(*this);
}

void TFormDataSet::DoCloneCursor(bool inActive) {
    TCustomConnectionMod* conn = ConnectionMod();
    if (inActive) {
        FCurrentDBTableIndex = conn ? conn->GetTableIndex(FSchemaName, FCatalogName, FDBTableName) : -1;
        if (!FrFieldList)
            return;
        FrFieldList->DoCloneCursor(true);
        FrFieldList->SetTableIndex(FCurrentDBTableIndex);
    } else if (FrFieldList) {
        FrFieldList->DoCloneCursor(false);
        FilterListReleaseClones();
    }
}

void TFormDataSet::SetFieldVisible(const QString& inDBFiled, bool inVisivle) {
    TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
    if (!d)
        return;
    if (TField* f = d->FindField(inDBFiled))
        f->SetVisible(inVisivle);
}

void TFormDataSet::ShowTableInFieldList() {
    SetFrFieldList();
    if (FrFieldList->ActShibori) {
        FrFieldList->ActShibori->SetChecked(false);
        FrFieldList->ActShibori->Execute();
        if (FrFieldList->SchemaCltClone().Active() && FrFieldList->SchemaCltClone().IsEmpty())
            FrFieldList->ActShibori->Execute();
    }
}

void TFormDataSet::SetFrFieldList() {
    FSideShowsTable = true;
    if (!FrFieldList)
        return;
    FrFieldList->SetDatMod(FDatMod);
    FrFieldList->DoCloneCursor(true);
    FrFieldList->SetTableIndex(FCurrentDBTableIndex);
}

// ---------------------------------------------------------------- display

void TFormDataSet::EnableAction(bool inEnable) {
    const TActionListState state = inEnable ? TActionListState::asNormal : TActionListState::asSuspended;
    for (TActionList* list : findChildren<TActionList*>())
        list->SetState(state);
    if (inEnable && FrSql->EditorScrollBar())
        FrSql->SetScrollBar();
}

void TFormDataSet::CopyToMainStatus() {
    if (!FFormMain)
        return;
    for (int i = 0; i < 9; ++i)
        FFormMain->SetMainStatusText(i, StatusText(i));
}

void TFormDataSet::SetFont() {
    QFont font(ApplicationSettei.Font.Name);
    QStringList families{ApplicationSettei.Font.Name};
    // The settings name a Latin family; Japanese captions need the families that have kana.
    families += JapaneseFontFamilies();
    font.setFamilies(families);
    if (ApplicationSettei.Font.Size > 0)
        font.setPointSize(std::max(ApplicationSettei.Font.Size, 9));
    setFont(font);
    // The editor's text is drawn in the SQL font of the options (the highlighter's), the rest of
    // the page in the application font.
    FrSql->SetFont(ComMod && ComMod->SyntAnalSQL ? ComMod->SyntAnalSQL->DefaultFont() : font);
    FrDBGrid->SetFont();
    FrValueList->SetFont();
    if (FrFieldList) {
        FrFieldList->SetFont();
        FilterListSetFont();
    }
}

void TFormDataSet::ApplySkin() {
    FrSql->ApplySkin();
    FrValueList->ApplySkin();
}

void TFormDataSet::SetAlwaysShowEditor(bool inValue) {
    for (TGridBandedTableView* v : {FrDBGrid->cxGTVSpeed, FrDBGrid->cxGTVSyukei}) {
        TGridViewOptions o = v->Options();
        o.ImmediateEditor = inValue;
        v->SetOptions(o);
    }
}

void TFormDataSet::SetFloating(bool v) {
    FFloating = v;
    BarFloat->setVisible(v);
}

void TFormDataSet::SetFormMain(IFormDataSetMain* v) {
    FFormMain = v;
    if (FrFieldList)
        FrFieldList->SetMainForm(v ? v->FieldListMainForm() : nullptr);
}

bool TFormDataSet::IsActivePage() const {
    // A page outside any main window (a tool's own page) has no other page to yield to.
    return FFloating || !FFormMain || FFormMain->IsActiveFormDataSet(*this);
}

bool TFormDataSet::IsImportedData() const {
    if (FSelectMode != TSelectMode::smFile || !FDsMod)
        return false;
    return !dynamic_cast<TMyClientDataSet*>(FDsMod->DataSet());
}

void TFormDataSet::AddTextToSQL(const QString& inText) {
    FrSql->AddTextToSQL(inText);
}

// ---------------------------------------------------------------- the filter list

void TFormDataSet::CreateFilterList() {
    QWidget* host = FrFieldList->TabFilter ? FrFieldList->TabFilter : FrFieldList;
    FrFiterList = new TFrameFilterList(host);
    FrFiterList->setObjectName(QStringLiteral("FrFiterList"));
    if (!host->layout()) {
        auto* l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(FrFiterList);
    FrFiterList->SetParentFormDataSet(this);
    TCustomConnectionMod* conn = ConnectionMod();
    FrFiterList->SetUseJapaneseDef(conn && conn->Connected() && conn->TableDef().JapaneseModeEnabled());
    FrFiterList->SetDatMod(FDatMod);
    FrFiterList->OnStatusChange = [this](QObject*, const QString& text) {
        SetPanel(5, text);
        if (IsActivePage())
            CopyToMainStatus();
    };
    FrFiterList->OnEditFieldEnter = [](TField*) {};
}

void TFormDataSet::FilterListAfterOpen() {
    FrFiterList->SetFieldList_AfterOpen(FDsMod ? FDsMod->DataSet() : nullptr);
}

void TFormDataSet::FilterListReleaseClones() {
    FrFiterList->CloseFieldTables();
}

void TFormDataSet::FilterListSetFont() {
    FrFiterList->SetFont();
}
