#pragma once
// Connections of the ODBC tests, through the data sources scripts/test-servers registers.
#include "UniTestSupport.h"

// The data source name exported as ORVANTA_TEST_ODBC_<key>_DSN; empty when none.
QString OdbcTestDsn(const char* key);
// True when that data source and the private driver registry are set; otherwise explains why.
bool OdbcDsnConfigured(const char* key, const char* label, QString* why = nullptr);
// An ODBC connection (not yet connected) whose server field is connectionString.
std::unique_ptr<TUniConnection> MakeOdbcConnection(const QString& connectionString, const QString& user,
                                                   const QString& password);
