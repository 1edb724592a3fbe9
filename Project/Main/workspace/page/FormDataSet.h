#pragma once
// TFormDataSet: a result page. It pairs the SQL editor frame with the result grid, owns the page's
// result-set module, opens SQL through it and, after every open, sets up the grid and the status
// texts and asks for a larger record limit when the limit left rows on the server.
//
// Contract:
// - WM_USER+3 (DoOpen) runs the module's open; WM_USER+4 runs the after-open work. Both come from
//   the message loop, so a module event never re-enters the page in the middle of its own open.
// - An open requested while an asynchronous select runs is not dropped: the user chooses between
//   breaking the running select and waiting for it; either way the new request runs as soon as the
//   running one has ended (Cancel gives the request up).
// - The page disables the dataset's controls before an open and enables exactly as often as it
//   disabled them when the open ends, failed or not.
// - Destruction first detaches the module's events and breaks a running asynchronous run (the
//   module's BeforeDestruction); only then are the frames and the module freed. The module's worker
//   completions are guarded by the module itself, so nothing calls a freed page back.
// - Main thread only.
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <array>
#include <optional>

class QLabel;
class QSplitter;
class QStatusBar;

inline constexpr int WM_DOOPEN = QEvent::User + 3;
inline constexpr int WM_AFTEROPEN = QEvent::User + 4;

enum class TCsvType { ctComma, ctCommaNonQuote, ctTab };

class TFormDataSet : public QFrame, public IDBGridFramePage, public ISqlFramePage {
    Q_OBJECT
public:
    TFormDataSet(QWidget* AOwner, IDatMod* ADatMod, TSelectMode inSelectMode);
    ~TFormDataSet() override;

    // ---- opening
    void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen, int inCuurentDBTableIndex,
                     TCurrentMaxRecordCount inMaxRecordCount) override;
    void DoOpen();
    void PnlMainShow();
    void OnConnect();
    void OffConnect();

    // ---- commands
    void ActApplyUpdatesExecute();
    bool ActApplyUpdatesUpdate();
    void ActCancelUpdateExecute();
    void ActReSelectExecute();
    bool ActReSelectUpdate();

    // ---- status
    QString StatusText(int inPanel) const;
    QStatusBar* StatusBar1 = nullptr;

    // ---- properties
    TCustomDsMod* DsMod() override;
    TSelectMode SelectMode() const override { return FSelectMode; }
    void SetSelectMode(TSelectMode v) { FSelectMode = v; }
    TSelectMode OriginalSelectMode() const { return FOriginalSelectMode; }
    QString Caption() const override { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    QString CurrentSqlTabCaption() const override;
    QString FileName() const override { return FFileName; }
    TCustomConnectionMod* ConnectionMod() const;
    int CurrentDBTableIndex() const { return FCurrentDBTableIndex; }
    int OriginalDBTableIndex() const override { return FOriginalDBTableIndex; }
    bool Refreshing() const { return FRefreshing; }
    bool LoadingProject() const { return FLoadingProject; }
    void SetLoadingProject(bool v) { FLoadingProject = v; }
    // True while an open request waits for the running asynchronous select to end.
    bool OpenPending() const { return FPendingOpen.has_value(); }

    // ---- ISqlFramePage
    bool HasDsMod() const override;
    bool Connected() const override;
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override;
    int64_t Execute(const QString& inSQL) override;
    bool AsyncMode() const override;
    bool AsyncSelectExecuting() const override;
    bool AsyncCommandExecuting() const override;
    bool AsyncScriptExecuting() const override;
    void AsyncSelectExecuteCancel(bool inForce) override;
    void AsyncCommandExecuteCancel(bool inForce) override;
    void AsyncScriptExecuteCancel(bool inForce) override;
    bool SupportsScript() const override;
    void RunScript(const QString& inCaption, const QString& inSQL) override;
    TDataSet* SqlHistory() const override;
    // The statements the last script run handed back.
    int ScriptResultCount() const { return FScriptResultCount; }

    TFrameDBGrid* FrDBGrid = nullptr;
    TFrameSql* FrSql = nullptr;

protected:
    void customEvent(QEvent* event) override;

private:
    struct TOpenRequest {
        QString SQL;
        TSelectMode Mode;
        bool DoOpen;
        int Index;
        TCurrentMaxRecordCount MaxRec;
    };
    void CreateForm();
    void MakeDsMod(TSelectMode m, int t = -1);
    void HookDsMod(bool on);
    void AfterOpenWork(bool inRefreshing);
    void OpenFinished();
    void EnableOwnControls();
    void SetStatusTexts(const QString& c, TDataSet* d);
    void AskRecordLimit();
    // Edited text follows the connection's blank-to-NULL rule and the field's size.
    void SetFieldTextHandlers(TDataSet& d);
    void FieldSetText(TField& f, const QString& t);
    void SetPanel(int i, const QString& t);

    QString FSchemaName, FCatalogName, FDBTableName, FFileName;
    TSelectMode FSelectMode = TSelectMode::smNon;
    int FCurrentDBTableIndex = -1;
    bool FRefreshing = false;
    TCustomDsMod* FDsMod = nullptr; // Owned.
    TConnectionType FConnectionType = TConnectionType::ctNon;
    IDatMod* FDatMod = nullptr;
    bool FAfterOpening = false;
    TSelectMode FOriginalSelectMode = TSelectMode::smNon;
    int FOriginalDBTableIndex = -1;
    bool FLoadingProject = false;
    QString FCaption;
    int FDisabledByPage = 0; // DisableControls calls of ours not yet matched
    int FRefreshRecNo = -1;  // the row to come back to after a refresh
    std::optional<TOpenRequest> FPendingOpen;
    int FScriptResultCount = 0;

    QWidget* PnlLeft = nullptr;
    QWidget* PnlGrid = nullptr;
    QWidget* PnlBottom = nullptr;
    QWidget* PnlSql = nullptr;
    QSplitter* SplMain = nullptr;
    std::array<QLabel*, 9> FPanels{};
};
