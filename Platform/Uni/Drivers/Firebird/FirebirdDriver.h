#pragma once
// The InterBase/Firebird driver (fbclient, the classic ISC API), dialect 3, UTF8 session
// character set. Rows stream through isc_dsql_fetch; Break() raises a cancel on the attachment
// (fb_cancel_operation) for the round trip in flight only.
#include "Platform/Uni/UniDriver.h"

// The registry entry of the InterBase provider.
TUniDriverEntry FirebirdDriverEntry();

// Maps a described column (sqltype without the null bit, subtype, scale, length in bytes,
// character set id) to the layer's type, size, precision and scale; TypeName gets Firebird's
// name of the type.
void FirebirdMapType(int sqlType, int subType, int scale, int length, int charset, TUniColumnInfo& column);

// The exact decimal text of a scaled integer (value * 10^scale, scale <= 0).
QString FirebirdScaledText(int64_t value, int scale);
