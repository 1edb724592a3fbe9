#pragma once
// The PostgreSQL driver (libpq), also used for Redshift. Rows stream in libpq's single-row mode;
// Break() sends a cancel request (PQcancel) for the statement in flight.
#include "Platform/Uni/UniDriver.h"

// The registry entry of the PostgreSQL and Redshift providers.
TUniDriverEntry PostgresDriverEntry();

// Maps a type OID and modifier to the layer's type, size, precision and scale; TypeName gets the
// usual short name for built-in types. Unknown OIDs give dtMemo (text).
void PostgresMapType(unsigned oid, int typmod, TUniColumnInfo& column);

// One value in COPY's text format (NULL as \N; backslash, tab, newline, CR escaped).
void PostgresAppendCopyValue(QByteArray& out, const TUniValue& value, TUniDataType columnType);
