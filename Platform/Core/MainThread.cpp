#include "Platform/Core/MainThread.h"

#include "Platform/Core/Exception.h"

#include <QCoreApplication>
#include <QThread>

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThreadBlocking(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    // The application object drops calls still queued for it when it goes away (shut-down); that
    // releases this thread without fn having run, and the caller must not use a result it never got.
    bool ran = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        QMetaObject::invokeMethod(
            app,
            [&] {
                ran = true;
                fn();
            },
            Qt::BlockingQueuedConnection);
    if (!ran)
        throw EAbort(QStringLiteral("the main thread did not run the call"));
}
