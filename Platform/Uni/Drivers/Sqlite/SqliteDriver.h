#pragma once
// The SQLite driver (sqlite3 C API). The database is the file named by the connection's
// Database; server, port and user are not used.
#include "Platform/Uni/UniDriver.h"
#include <cstdint>
#include <string_view>

// The registry entry of the SQLite provider.
TUniDriverEntry SqliteDriverEntry();

// Maps a declared column type ("VARCHAR(20)", "NUMERIC(10,2)", "DATETIME", ...) to the layer's
// type, size, precision and scale, following SQLite's affinity rules where no better-known name
// matches. An empty declaration gives dtUnknown.
void SqliteMapDeclaredType(const QString& declared, TUniColumnInfo& column);

// The class SQLite stores an exact decimal's digits in: an integer (i), the real these digits are
// the shortest spelling of (d), or else the text itself.
enum class TSqliteDecimalClass { Integer, Real, Text };
TSqliteDecimalClass SqliteDecimalClass(std::string_view digits, int64_t& i, double& d);

struct sqlite3;
// The text of the first column of every row of sql on db. Raises EUniError when a step fails
// (a list cut short is never answered as if it were whole).
QStringList SqliteFirstColumnTexts(sqlite3* db, const char* sql);
// The open handle of a connection this driver made (null when it is closed or of another driver),
// for a driver that runs its work on an SQLite database of its own.
sqlite3* SqliteHandleOf(TUniDriverConnection& connection);
