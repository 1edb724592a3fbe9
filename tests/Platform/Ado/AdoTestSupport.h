#pragma once
// What the ADO tests share: the ODBC data sources of scripts/test-servers and text in failure
// messages.
#include "Platform/Ado/AdoConnection.h"
#include "Platform/Ado/AdoDataSet.h"

#include "tests/support/QtPrint.h"
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// ORVANTA_TEST_<key>_<item> as exported by scripts/test-servers.
QString AdoTestServerValue(const char* key, const char* item);
// The ODBC data source exported as ORVANTA_TEST_ODBC_<key>_DSN when the private registry is set;
// empty (with why saying what is missing) otherwise.
QString AdoTestDsn(const char* key, QString* why);
// The connection string of that data source through the ODBC provider, with the server's login.
QString AdoTestConnectionString(const char* key, const QString& dsn);
// The values of one column of an open dataset, in its order.
QStringList ColumnTexts(TDataSet& ds, const QString& field);
