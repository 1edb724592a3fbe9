#include "Platform/Core/MainThread.h"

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
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}
