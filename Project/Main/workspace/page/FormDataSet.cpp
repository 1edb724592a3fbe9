/*
 * Builds and drives one result page: a grid above an SQL frame, and the module that runs the
 * statements for both. OpenDataSet prepares the module and DoOpen starts it; the module's hooks
 * then report back, and AfterOpenWork connects the rows, the grid and the status texts.
 * FAfterOpening keeps that finishing work to one pass per open, and FDisabledByPage counts the
 * DisableControls calls the page still has to give back. A request that comes while a select runs
 * waits in FPendingOpen until OpenFinished picks it up. The module is made on demand, so FDsMod
 * can be null.
 */
#include "Project/Main/workspace/page/FormDataSet.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The fixed locale gives 1,234,567 whatever the system's number format is.
QString CountText(int64_t n) {
    return QLocale(QLocale::English).toString(qlonglong(n));
}

// "hh:mm:ss.zzz" of a span in milliseconds.
QString SpanText(qint64 ms) {
    if (ms < 0)
        ms = 0;
    // 3723004 ms gives 01:02:03.004. Hours do not wrap at a day: 90000000 ms gives 25:00:00.000.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

// Only the widgets are built here; the module is made later, by DsMod or MakeDstMod.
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
    PnlLeft = new QWidget(this);
    PnlLeft->setObjectName(QStringLiteral("PnlLeft"));
    auto* left = new QVBoxLayout(PnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    SplMain = new QSplitter(Qt::Vertical, PnlLeft);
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
    PnlSql = new QWidget(PnlBottom);
    PnlSql->setObjectName(QStringLiteral("PnlSql"));
    auto* sqlLayout = new QVBoxLayout(PnlSql);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    FrSql = new TFrameSql(PnlSql);
    sqlLayout->addWidget(FrSql);
    bottom->addWidget(PnlSql);
    SplMain->addWidget(PnlGrid);
    SplMain->addWidget(PnlBottom);
    // The indexes follow the addWidget calls above: 0 is the grid side, 1 the SQL side.
    SplMain->setStretchFactor(0, 3);
    SplMain->setStretchFactor(1, 2);
    left->addWidget(SplMain);
    root->addWidget(PnlLeft, 1);

    // The texts are copied to the main window's status bar; the page's own bar stays hidden.
    StatusBar1 = new QStatusBar(this);
    // One width per status panel. The count 9 also stands in StatusText, SetStatusTexts and
    // CopyToMainStatus, so a new panel has to be added in all of them.
    static constexpr int widths[] = {140, 100, 90, 90, 120, 120, 120, 160, 140};
    for (int i = 0; i < 9; ++i) {
        FPanels[size_t(i)] = new QLabel(StatusBar1);
        FPanels[size_t(i)]->setMinimumWidth(widths[i]);
        StatusBar1->addWidget(FPanels[size_t(i)]);
    }
    StatusBar1->hide();
    root->addWidget(StatusBar1);

    FrDBGrid->SetParentFormDataSet(this);
    FrSql->SetParentFormDataSet(this);
    // A page starts with one SQL tab to type into.
    if (FrSql->TabName().isEmpty())
        FrSql->NewSQL();
    // The first open shows the result side.
    PnlLeft->hide();
}

TFormDataSet::~TFormDataSet() {
    // A run still going on is broken before anything of the page goes away, and the module calls
    // nothing of the page from here on.
    FPendingOpen.reset();
    if (FDsMod) {
        // The hooks go first, because closing the dataset would otherwise call into the grid and
        // the status panels while the page is being taken down.
        HookDsMod(false);
        // A QPointer to the page is not yet cleared at this point, so a completion that arrives
        // during this call can still enter OpenFinished. The SQL frame it uses must therefore be
        // alive until the module has stopped.
        FDsMod->BeforeDestruction();
        OffConnect();
    }
    FrSql->SetParentFormDataSet(nullptr);
    FrDBGrid->SetParentFormDataSet(nullptr);
    // Both frames are deleted by hand while the module still exists, since the grid shows its
    // dataset. Left to the parent's cleanup, the order would depend on the child list.
    delete FrSql;
    FrSql = nullptr;
    delete FrDBGrid;
    FrDBGrid = nullptr;
    delete FDsMod;
    FDsMod = nullptr;
}

// ---------------------------------------------------------------- module

TCustomConnectionMod* TFormDataSet::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// Can still return null, when there is no connection to make a module on, so callers test the
// result.
TCustomDsMod* TFormDataSet::DsMod() {
    if (!FDsMod)
        MakeDsMod(FSelectMode);
    return FDsMod;
}

// Makes the module once: when there is one already it is kept, and a type passed later has no
// effect. A negative type means type 0.
void TFormDataSet::MakeDsMod(TSelectMode m, int t) {
    TCustomConnectionMod* conn = ConnectionMod();
    if ((m == TSelectMode::smTable || m == TSelectMode::smSQL) && !conn) {
        FConnectionType = TConnectionType::ctNon;
        return;
    }
    if (FDsMod || !conn)
        return; // a file page without a connection needs the ADO module, made by its loader
    FConnectionType = conn->ConnectionType();
    FDsMod = static_cast<TCustomDsMod*>(conn->MakeDatsetMod(this, t < 0 ? 0 : t));
    // Hooked right after creation, so that the first open is already seen.
    HookDsMod(true);
}

// The hooks capture the page without a guard, so they must be taken off before the page goes.
void TFormDataSet::HookDsMod(bool on) {
    if (!FDsMod)
        return;
    // Every hook set below needs its line here, or it would outlive the page.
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
        if (d) {
            d->DisableControls();
            // Counted so that EnableOwnControls gives back exactly the page's own calls and leaves
            // those of other code standing.
            ++FDisabledByPage;
        }
    };
    FDsMod->OnAfterOpen = [this](TCustomDsMod& m, TDataSet*) {
        // An asynchronous open is finished by OnFetchComplete instead. FAfterOpening stops a
        // second request for the finishing work until AfterOpenWork has begun.
        if (FAfterOpening || m.IsAsyncMode())
            return;
        FAfterOpening = true;
        // DoOpen clears FLoadingProject, so its opens take the posted way and AfterOpenWork runs
        // from the message loop, after the module has left this hook. Qt drops the posted event if
        // the page is deleted first.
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
    FDsMod->OnBeforeClose = [this](TCustomDsMod&, TDataSet*) { FrDBGrid->BeforeClose(); };
    FDsMod->OnAfterClose = [this](TCustomDsMod& m, TDataSet*) {
        FrDBGrid->AfterClose();
        // AfterOpenWork connects the dataset again after the next open.
        m.SetDataSetConnect(false);
        SetPanel(4, QString());
    };
    // The frame changes the list in place; cancel stays as the module passed it.
    FDsMod->OnDataSetParam = [this](TCustomDsMod&, TParamList& list, bool& cancel) {
        bool changed = false;
        FrSql->OnDataSetParam(this, list, changed);
        Q_UNUSED(cancel);
    };
}

void TFormDataSet::OnConnect() {
    if (FDsMod)
        FDsMod->OnConnect();
}

void TFormDataSet::OffConnect() {
    if (FDsMod)
        FDsMod->OffConnect();
}

// ---------------------------------------------------------------- opening

void TFormDataSet::OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen,
                               int inCuurentDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount) {
    // A select still running on the worker owns the result: the new request waits for it, or
    // breaks it, as the user says, and runs when it has ended.
    if (FDsMod && (FDsMod->AsyncSelectExecuting() || FDsMod->AsyncDataOpening())) {
        const int answer =
            MyMessageDlg(QStringLiteral("セレクトを実行中です。\r実行中のセレクトを中断して実行しますか？\r"
                                        "（いいえ：終了を待ってから実行します）"),
                         TMsgDlgType::mtConfirmation,
                         TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
        // Any answer but Yes or No, such as Cancel, drops the new request and lets the running
        // select go on.
        if (answer != mrYes && answer != mrNo)
            return;
        // There is one slot, so a later request replaces a waiting one. It is filled before the
        // cancel below, so that a completion arriving during that call already finds it.
        FPendingOpen = TOpenRequest{inSQL, inSelectMode, inDoOpen, inCuurentDBTableIndex, inMaxRecordCount};
        if (answer == mrYes)
            FDsMod->AsyncSelectExecuteCancel(false);
        return;
    }
    FSelectMode = inSelectMode;
    FCurrentDBTableIndex = inCuurentDBTableIndex;
    // Only an smTable request moves the original index; the current index follows every request.
    if (inSelectMode == TSelectMode::smTable)
        FOriginalDBTableIndex = inCuurentDBTableIndex;
    if (!ConnectionMod())
        return;
    TCustomDsMod* mod = DsMod();
    if (!mod)
        return;
    // The old result is closed and its filter switched off before the new text goes in. Without
    // inDoOpen the module keeps its SQL and its rows, and the page is only shown.
    if (inDoOpen) {
        mod->DataSetClose();
        FrDBGrid->ClearItems();
        mod->SetFiltered(false);
        mod->SetSQL(inSQL);
    }
    // Tests the mode as requested: an smTableReOpen skips this and leaves the frame's table SQL
    // alone.
    if (inSelectMode == TSelectMode::smTable)
        FrSql->SetTableSQL(inSQL);
    // A blank text ends here, after the old result has already been closed and the grid emptied.
    if (inSQL.trimmed().isEmpty())
        return;
    // From here on a reopen counts as a table open, which AfterOpenWork needs to pick the table
    // name.
    if (FSelectMode == TSelectMode::smTableReOpen)
        FSelectMode = TSelectMode::smTable;
    TCurrentMaxRecordCount rec = inMaxRecordCount;
    // cmrCurrentAll is passed on as cmrAll but skips ResetMaxRecordCount below, which runs only
    // when the caller asked for cmrAll itself. cmrNon leaves the module's setting untouched.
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
    if (!FDsMod)
        return;
    // The completion can come after the page was closed; the guard then turns it into nothing.
    QPointer<TFormDataSet> guard(this);
    try {
        FDsMod->DataSetOpen([guard] {
            if (guard)
                guard->OpenFinished();
        });
    } catch (...) {
        // The open never reached its after-open work: give the controls back.
        EnableOwnControls();
        // The page is shown after a failure too, so the SQL stays within reach; the exception then
        // goes on to the caller.
        PnlMainShow();
        FrSql->DoActBreakUpdate();
        throw;
    }
    PnlMainShow();
    FrSql->DoActBreakUpdate();
    // In asynchronous mode the select may still be running when DataSetOpen returns, so the
    // captions are brought up to date once more.
    if (FDsMod->AsyncMode())
        FrSql->UpdateSelectCaptions();
}

// The completion DoOpen hands to the module. It can run before AfterOpenWork, which may still be
// waiting in the message loop; in that case the controls are left for AfterOpenWork to enable.
void TFormDataSet::OpenFinished() {
    FrSql->DoActBreakUpdate();
    // A run that ended without a result (failed or broken) never reaches the after-open work.
    if (!FAfterOpening && !(FDsMod && FDsMod->DataSet() && FDsMod->DataSet()->Active()))
        EnableOwnControls();
    if (FPendingOpen) {
        // Run the waiting request from the message loop, once the module has left its callback.
        QTimer::singleShot(0, this, [this] {
            // Another select may have started before the timer fired. The request then stays in
            // its slot for the OpenFinished of that select.
            if (!FPendingOpen || (FDsMod && (FDsMod->AsyncSelectExecuting() || FDsMod->AsyncDataOpening())))
                return;
            // Copied out and cleared before it runs, because OpenDataSet may put a new request
            // into the same slot.
            const TOpenRequest r = *FPendingOpen;
            FPendingOpen.reset();
            // No exception may leave a function called by the Qt event loop, so errors are shown
            // here.
            try {
                OpenDataSet(r.SQL, r.Mode, r.DoOpen, r.Index, r.MaxRec);
            } catch (const Exception& e) {
                ShowExceptionMessage(e);
            } catch (const std::exception& e) {
                ShowExceptionMessage(e);
            }
        });
    }
}

// If the dataset's controls were disabled three times, twice by the page, this leaves one
// standing. The count returns to 0 even when the dataset is gone, so nothing is carried over to
// the next one.
void TFormDataSet::EnableOwnControls() {
    TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
    for (; FDisabledByPage > 0; --FDisabledByPage)
        if (d && d->ControlsDisabled())
            d->EnableControls();
    FDisabledByPage = 0;
}

void TFormDataSet::PnlMainShow() {
    PnlLeft->show();
}

// Runs the posted steps of an open. FRefreshing is read when the event is handled, not when it was
// posted, and errors are shown here because they must not reach the Qt event loop.
void TFormDataSet::customEvent(QEvent* event) {
    try {
        if (int(event->type()) == WM_DOOPEN)
            DoOpen();
        else if (int(event->type()) == WM_AFTEROPEN)
            AfterOpenWork(FRefreshing);
        else
            QFrame::customEvent(event);
    } catch (const Exception& e) {
        ShowExceptionMessage(e);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TFormDataSet::AfterOpenWork(bool inRefreshing) {
    // Cleared first, so that an open started during this work can ask for its own finishing pass.
    FAfterOpening = false;
    // Restores the cursor and ends the refresh on every way out, the early return and exceptions
    // included.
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
    if (d)
        SetFieldTextHandlers(*d);
    // The index only decides whether the page still stands for a table in the connection's list;
    // the name itself comes from FDBTableName.
    if (FSelectMode == TSelectMode::smTable && ConnectionMod() && FCurrentDBTableIndex >= 0 &&
        FCurrentDBTableIndex < int(ConnectionMod()->DBTableList().size()))
        FrDBGrid->SetCuurentDBTableName(FDBTableName);
    else
        FrDBGrid->SetCuurentDBTableName(QStringLiteral("SQL"));
    const QString caption = CurrentSqlTabCaption();
    // Connected while the controls are still disabled, so that they take up the new rows when the
    // page gives its calls back on the next line.
    FDsMod->SetDataSetConnect(true);
    EnableOwnControls();
    FrDBGrid->AfterOpen(FSelectMode, inRefreshing);
    // A refresh comes back to the row the user was on.
    if (inRefreshing && d && d->Active() && FRefreshRecNo > 0 && FRefreshRecNo <= d->RecordCount())
        d->SetRecNo(FRefreshRecNo);
    // Forgotten after one use, so a later open cannot jump to an old row. If the user was on row
    // 50 and 40 rows came back, the position is left as the open set it.
    FRefreshRecNo = -1;
    SetStatusTexts(caption, d);
    // Comes last because it may wait for the user in a dialog; the grid and the status texts are
    // complete by then.
    AskRecordLimit();
}

// Memo fields count as blobs but hold text, so they get the handler as well; other blobs do not.
// The handlers sit on the field objects and are set again after each open.
void TFormDataSet::SetFieldTextHandlers(TDataSet& d) {
    for (int i = 0; i < d.FieldCount(); ++i) {
        TField* f = d.Fields()[i];
        const TFieldType t = f->DataType();
        if (!f->IsBlob() || t == TFieldType::ftMemo || t == TFieldType::ftWideMemo)
            f->OnSetText = [this](TField& sender, const QString& text) { FieldSetText(sender, text); };
    }
}

// Turns text typed by the user into a field value. Empty text in a string or memo field becomes
// null only when the connection's BlankToNull is on; in every other type it always becomes null.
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
        // Size is compared with UTF-16 units: with size 5, abcdefg becomes abcde. Wide fields are
        // not cut here.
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

// Needs a module; AfterOpenWork has returned before this call when there is none.
void TFormDataSet::AskRecordLimit() {
    TDataSet* d = FDsMod->DataSet();
    const int64_t limit = FDsMod->MaxRecordCount();
    // Only a limit that actually left rows on the server is worth a question.
    if (!FDsMod->RecordCountLimiter() || limit == 0 || !d || !d->Active() || FDsMod->FetchedCount() < limit ||
        !FDsMod->MoreRowsExist() || FDsMod->CurrentMaxRecordCount() == TCurrentMaxRecordCount::cmrNative ||
        FDsMod->Loading() || FSelectMode == TSelectMode::smFile)
        return;
    // With a limit of 500, a result of 500 rows with more waiting gets here, while one of exactly
    // 500 rows does not.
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
    // Spaces around the number are accepted; text that is no whole number gives the error and
    // keeps the old limit.
    const qlonglong n = value.trimmed().toLongLong(&ok);
    if (!ok) {
        MyMessageDlg(QStringLiteral("無効な値です。"), TMsgDlgType::mtError,
                     TMsgDlgButtons{TMsgDlgBtn::mbOK});
        return;
    }
    // Only the limit changes. The rows shown stay as they are until the select is run again, as
    // the prompt says.
    FDsMod->SetMaxRecordCount(n);
}

// ---------------------------------------------------------------- status

void TFormDataSet::SetPanel(int i, const QString& t) {
    FPanels[size_t(i)]->setText(t);
}

// An index outside 0 to 8 gives empty text, while SetPanel expects a valid one.
QString TFormDataSet::StatusText(int inPanel) const {
    return inPanel >= 0 && inPanel < 9 ? FPanels[size_t(inPanel)]->text() : QString();
}

void TFormDataSet::SetStatusTexts(const QString& c, TDataSet* d) {
    // Without a tab caption or dataset the result texts are cleared, but panels 0 and 1 keep the
    // connection name and user.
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
    // The tab captioned Table shows the page's own caption instead.
    SetPanel(4, c == QStringLiteral("Table") ? FCaption : c);
    const bool unidac = FConnectionType == TConnectionType::ctUnidac;
    // With the limiter on, the total is shown only for a ctUnidac connection that has
    // QueryRecCount on; otherwise just the number of fetched rows appears.
    const bool showTotal = unidac ? (!FDsMod->RecordCountLimiter() || (conn && conn->QueryRecCount()))
                                  : !FDsMod->RecordCountLimiter();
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

QString TFormDataSet::CurrentSqlTabCaption() const {
    return FrSql ? FrSql->TabName() : QString();
}

// ---------------------------------------------------------------- commands

bool TFormDataSet::ActApplyUpdatesUpdate() {
    return FDsMod && FDsMod->ConnectionConnected() && FDsMod->ApplyUpdatesEnabled();
}

void TFormDataSet::ActApplyUpdatesExecute() {
    if (!FDsMod)
        return;
    // A row still being edited is posted first, so that its values are part of the update. A
    // closed dataset is not in dsBrowse either, hence the test of Active.
    if (TDataSet* d = FDsMod->DataSet(); d && d->State() != TDataSetState::dsBrowse && d->Active())
        d->Post();
    FDsMod->ApplyUpdates();
}

void TFormDataSet::ActCancelUpdateExecute() {
    if (FDsMod)
        FDsMod->CancelUpdates();
}

bool TFormDataSet::ActReSelectUpdate() {
    return FDsMod && FDsMod->DataSetConnect() && FSelectMode != TSelectMode::smFile && !FLoadingProject;
}

void TFormDataSet::ActReSelectExecute() {
    if (!FDsMod)
        return;
    TDataSet* d = FDsMod->DataSet();
    // The row number and the flag are set before the refresh starts, because AfterOpenWork reads
    // both to return to the row and then resets them.
    FRefreshRecNo = d && d->Active() ? d->RecNo() : -1;
    FRefreshing = true;
    FDsMod->DataSetRefresh();
}

// ---------------------------------------------------------------- ISqlFramePage

bool TFormDataSet::HasDsMod() const {
    // True before the module exists too, as long as there is a connection to make one on.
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
    // The module gets a local copy, so the caller's text cannot change. Without a module the
    // result is 0 rows.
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

// Asks the connection and not the module, so the answer is there before the first run.
bool TFormDataSet::SupportsScript() const {
    TCustomConnectionMod* c = ConnectionMod();
    return c && c->SupportScript();
}

void TFormDataSet::RunScript(const QString& inCaption, const QString& inSQL) {
    Q_UNUSED(inCaption);
    TCustomDsMod* mod = DsMod();
    if (!mod)
        return;
    // The text has to be set before ExecuteScript, which takes none itself.
    mod->SetScript(inSQL);
    QPointer<TFormDataSet> guard(this);
    // Only the number of results is kept; the list belongs to the caller of this function, and a
    // page closed in between is skipped.
    mod->ExecuteScript([guard](TScriptResultList& results) {
        if (guard)
            guard->FScriptResultCount = int(results.size());
    });
}

TDataSet* TFormDataSet::SqlHistory() const {
    // The history is a member of the module, so the pointer must not be kept beyond the module's
    // life.
    return FDsMod ? &FDsMod->SqlHistoryCds : nullptr;
}

// ---------------------------------------------------------------- to be completed

void ForEachFormDataSet(QObject* inOwner, const std::function<void(TFormDataSet&)>& inProc) {
    if (!inOwner)
        return;
    // Visits direct children only. inProc must not add or delete children of inOwner, since the
    // loop runs over the live child list.
    for (QObject* child : inOwner->children())
        if (auto* page = qobject_cast<TFormDataSet*>(child))
            inProc(*page);
}
void TFormDataSet::MakeDstMod(int inDstModType) {
    MakeDsMod(FSelectMode, inDstModType);
}
void TFormDataSet::LoadFromFile(const QString&) {}
void TFormDataSet::SQLFileOpen(const QString& AFileName) {
    FrSql->DoSQLFileOpen(AFileName);
}
// Leaves the closing to the OnClose handler; without one nothing happens.
void TFormDataSet::Close() {
    if (OnClose)
        OnClose(*this);
}
void TFormDataSet::DoCloneCursor(bool) {}
void TFormDataSet::SetFieldVisible(const QString&, bool) {}
void TFormDataSet::SetFrFieldList() {}
void TFormDataSet::EnableAction(bool) {}
void TFormDataSet::CopyToMainStatus() {
    // Pushes all nine texts, empty ones too, so that nothing of the page shown before stays in the
    // main window.
    if (FFormMain)
        for (int i = 0; i < 9; ++i)
            FFormMain->SetMainStatusText(i, StatusText(i));
}
void TFormDataSet::SetFont() {}
void TFormDataSet::ApplySkin() {}
void TFormDataSet::SetAlwaysShowEditor(bool) {}
void TFormDataSet::OutputCSVExecute(TCsvType) {}
void TFormDataSet::SetFloating(bool v) {
    FFloating = v;
}
void TFormDataSet::UpdateCommands() {}
void TFormDataSet::SetJapaneseMode(bool v) {
    FJapaneseMode = v;
}
bool TFormDataSet::IsActivePage() const {
    // A floating page counts as active whatever page the main window shows.
    return FFloating || (FFormMain && FFormMain->IsActiveFormDataSet(*this));
}
bool TFormDataSet::IsImportedData() const {
    return false;
}
