#include "Project/Main/data-access/UnidacThread.h"

// The first cut only keeps the interface in the build; the runs come in the next steps.

struct TUnidacThread::TShared {};
struct TUnidacThread::TRun {};

TUnidacThread::TUnidacThread(QObject* AOwner)
    : FOwner(AOwner), FShared(std::make_shared<TShared>()), FReceiver(std::make_unique<QObject>()) {}

TUnidacThread::~TUnidacThread() = default;

void TUnidacThread::GetData(TCustomConnectionMod*, TUniQuery*, TUniProvider*, TMemTable*, int64_t, bool,
                            std::function<void()>) {}
void TUnidacThread::Execute(TUniConnection*, TUniQuery*, bool, std::function<void()>) {}
void TUnidacThread::ExecuteScript(TUniConnection*, TUniScript*, std::vector<std::unique_ptr<TScriptResult>>*,
                                  bool, std::function<void()>) {}
void TUnidacThread::BreakExec(bool) {}
int64_t TUnidacThread::GetRecordCount() {
    return 0;
}
bool TUnidacThread::AsyncExecuting() {
    return false;
}
bool TUnidacThread::AsyncSelectExecuting() {
    return false;
}
bool TUnidacThread::AsyncCommandExecuting() {
    return false;
}
bool TUnidacThread::AsyncScriptExecuting() {
    return false;
}
TUniQuery* TUnidacThread::AsyncCommand() {
    return nullptr;
}
int64_t TUnidacThread::RowsAffected() const {
    return FRowsAffected;
}
int TUnidacThread::RunningWorkers() {
    return 0;
}
void TUnidacThread::StartRun(const std::shared_ptr<TRun>&, std::function<void()>) {}
void TUnidacThread::EndStep(const std::shared_ptr<TRun>&) {}
bool TUnidacThread::WaitForEnd(const std::shared_ptr<TRun>&) {
    return false;
}
