#pragma once
// The MySQL driver (MariaDB Connector/C), for MySQL and MariaDB servers. Text travels as utf8mb4;
// rows stream (mysql_use_result for plain statements, an unbuffered prepared statement when
// parameters are bound); Break() sends KILL QUERY for the statement in flight from a second
// session of the same login.
#include "Platform/Uni/UniDriver.h"

// The registry entry of the MySQL provider.
TUniDriverEntry MySqlDriverEntry();
