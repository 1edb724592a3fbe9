/*
 * Reads the test servers' settings from environment variables and turns them into ODBC logins, and
 * reads dataset columns back as text. A test first asks for the data source name and goes on to
 * build a connection string only when it is not empty.
 */
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"
#include "tests/support/OdbcDriversPinned.h"

#include <dlfcn.h>

namespace {} // namespace

QString AdoTestServerValue(const char* key, const char* item) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_") + key + '_' + item));
}

QString AdoTestConnectionString(const char* key, const QString& dsn) {
    return AdoJoinConnectionString({{"Provider", "MSDASQL.1"},
                                    {"Data Source", dsn},
                                    {"User ID", AdoTestServerValue(key, "USER")},
                                    {"Password", AdoTestServerValue(key, "PASSWORD")}});
}

QString AdoTestDsn(const char* key, QString* why) {
    const QString dsn = QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN"));
    // Both variables must be set: a name without ODBCSYSINI counts as not available. why may be
    // null and is written only on failure.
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
    // The field is fetched once and follows the cursor, so it reads the current record on each
    // pass. The dataset is left at Eof.
    TField* f = ds.FieldByName(field);
    for (ds.First(); !ds.Eof(); ds.Next())
        out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
    return out;
}
