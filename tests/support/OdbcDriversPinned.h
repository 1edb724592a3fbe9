#pragma once
// Keeps the ODBC drivers of the test data sources loaded for the life of the test process. The
// driver manager unloads a driver with its last connection; what the driver keeps for the life of
// the process would then be reported as leaks without a module to name. Kept loaded, it is named
// (and suppressed in scripts/lsan.supp as the drivers' own). Including this header is enough.
#include <QByteArray>
#include <dlfcn.h>

inline const bool OdbcDriversPinned = [] {
    for (const char* lib : {"libsqlite3odbc.so", "psqlodbcw.so", "libmaodbc.so"}) {
        const QByteArray path = QByteArray("/usr/lib/x86_64-linux-gnu/odbc/") + lib;
        dlopen(path.constData(), RTLD_NOW | RTLD_NODELETE);
    }
    return true;
}();
