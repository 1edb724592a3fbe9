#pragma once
// What the ADO module tests share: the saved connection string of each ODBC data source that
// scripts/test-servers registers, and a skip that turns into a failure when servers are required.
#include "AdoTestSupport.h"
#include "Platform/Ado/AdoConnectionString.h"

#include <QTemporaryDir>
#include <QUuid>
#include <dlfcn.h>

#define ADO_SKIP(why)                                                                                        \
    do {                                                                                                     \
        if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")                                                       \
            FAIL() << (why).toStdString();                                                                   \
        GTEST_SKIP() << (why).toStdString();                                                                 \
    } while (0)

// The MariaDB driver stays loaded like the others (see AdoTestSupport.cpp), so its leak reports
// name it.
inline const bool AdoMariaDbDriverPinned = [] {
    dlopen("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so", RTLD_NOW | RTLD_NODELETE);
    return true;
}();

inline QString AdoTestSuffix() {
    return QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// One ODBC data source as a saved ADO connection reaches it.
struct TAdoOdbcSource {
    QString ConnectionString;
    QString User;   // empty without a login
    QString Secret; // the password, which must never show
};

// key: of ORVANTA_TEST_ODBC_<key>_DSN; login: of ORVANTA_TEST_<login>_USER/_PASSWORD, or null
// for the SQLite source, whose file is made in dir. False with why when the source is missing.
inline bool MakeAdoOdbcSource(const char* key, const char* login, const QTemporaryDir& dir,
                              TAdoOdbcSource& out, QString& why) {
    const QString dsn = AdoTestDsn(key, &why);
    if (dsn.isEmpty())
        return false;
    if (login) {
        out.User = AdoTestServerValue(login, "USER");
        out.Secret = AdoTestServerValue(login, "PASSWORD");
        out.ConnectionString = AdoJoinConnectionString({{"Provider", "MSDASQL"},
                                                        {"Data Source", dsn},
                                                        {"User ID", out.User},
                                                        {"Password", out.Secret},
                                                        {"Persist Security Info", "False"}});
    } else {
        out.User.clear();
        out.Secret = QStringLiteral("odbc-ado-secret-") + AdoTestSuffix();
        out.ConnectionString = AdoJoinConnectionString(
            {{"Provider", "MSDASQL"},
             {"Extended Properties", QStringLiteral("DSN=%1;Database={%2}").arg(dsn, dir.filePath("t.db"))},
             {"Password", out.Secret}});
    }
    return true;
}
