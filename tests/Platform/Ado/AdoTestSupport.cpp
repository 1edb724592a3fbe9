#include "AdoTestSupport.h"

#include "Platform/Data/Field.h"

#include <dlfcn.h>

namespace {
// The driver manager unloads a driver with its last connection; what the driver keeps for the
// life of the process would then be reported without a module to name. Kept loaded, it is named
// (and suppressed in scripts/lsan.supp as the drivers' own).
const bool driversPinned = [] {
    for (const char* lib : {"libsqlite3odbc.so", "psqlodbcw.so"}) {
        const QByteArray path = QByteArray("/usr/lib/x86_64-linux-gnu/odbc/") + lib;
        dlopen(path.constData(), RTLD_NOW | RTLD_NODELETE);
    }
    return true;
}();
} // namespace

QString AdoTestServerValue(const char* key, const char* item) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_") + key + '_' + item));
}

QString AdoTestDsn(const char* key, QString* why) {
    const QString dsn = QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN"));
    if (!dsn.isEmpty() && !qgetenv("ODBCSYSINI").isEmpty())
        return dsn;
    if (why)
        *why = QStringLiteral(
                   "ODBC data source %1 not available: ORVANTA_TEST_ODBC_%1_DSN and ODBCSYSINI are not set "
                   "(run the tests through ./test, which registers it with scripts/test-servers)")
                   .arg(QString::fromLatin1(key));
    return QString();
}

QStringList ColumnTexts(TDataSet& ds, const QString& field) {
    QStringList out;
    TField* f = ds.FieldByName(field);
    for (ds.First(); !ds.Eof(); ds.Next())
        out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
    return out;
}
