/*
 * Passes errors to one process-wide handler, or logs them with their class name when none is
 * installed.
 */
#include "Platform/Core/ExceptionHandler.h"

#include <QDebug>

namespace {
TApplicationExceptionHandler& handler() {
    static TApplicationExceptionHandler h;
    return h;
}
} // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler h) {
    handler() = std::move(h);
}

void HandleException(const Exception& e) {
    // The cast also matches classes derived from EAbort.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    if (handler()) {
        try {
            // A throwing handler must not break the caller's event loop, so its error is swallowed
            // and the original message logged.
            handler()(e);
        } catch (...) {
            qWarning().noquote() << "error while showing an error:" << e.Message();
        }
        return;
    }
    qWarning().noquote() << "unhandled error:" << e.ClassName() << e.Message();
}

void HandleCurrentException() {
    const std::shared_ptr<const Exception> e = Exception::Current();
    if (e)
        HandleException(*e);
}
