#include "Platform/Uni/UniDriver.h"

QString UniCancelledMessage() { return QStringLiteral("実行がキャンセルされました。"); }

void TUniDriverConnection::CheckCancel() const {
    if (CancelRequested())
        throw EUniCancelled(UniCancelledMessage());
}
