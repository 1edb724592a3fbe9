#pragma once
// The SQLite driver (sqlite3 C API). The database is the file named by the connection's
// Database; server, port and user are not used.
#include "Platform/Uni/UniDriver.h"

// The registry entry of the SQLite provider.
TUniDriverEntry SqliteDriverEntry();

// Maps a declared column type ("VARCHAR(20)", "NUMERIC(10,2)", "DATETIME", ...) to the layer's
// type, size, precision and scale, following SQLite's affinity rules where no better-known name
// matches. An empty declaration gives dtUnknown.
void SqliteMapDeclaredType(const QString& declared, TUniColumnInfo& column);

struct sqlite3;
// The text of the first column of every row of sql on db. Raises EUniError when a step fails
// (a list cut short is never answered as if it were whole).
QStringList SqliteFirstColumnTexts(sqlite3* db, const char* sql);
// The open handle of a connection this driver made (null when it is closed or of another driver),
// for a driver that runs its work on an SQLite database of its own.
sqlite3* SqliteHandleOf(TUniDriverConnection& connection);
