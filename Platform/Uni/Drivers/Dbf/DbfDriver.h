#pragma once
// The DBF driver: a folder of .dbf files (the connection's Database) as one database. Every file
// becomes a table of its name in an in-memory SQLite database (the mirror, run by the SQLite
// driver), so SQL, metadata, scripts and Break() are SQLite's. A change is written back to its
// file when it commits: after each changing statement outside a transaction, at Commit inside
// one. Each file is replaced atomically; a write that fails leaves the old file whole, raises,
// and the mirror's table is read again from the file, so the mirror never claims what the file
// does not hold.
//
// - CREATE TABLE makes a file (Visual FoxPro unless the DBFFormat option names another family),
//   DROP TABLE removes it with its memo file, ALTER TABLE rewrites it. Views, indexes and
//   triggers live in the mirror only, for the session.
// - Before each statement outside a transaction the folder is looked at again: files another
//   program changed, added or removed are read again, added or dropped. Writing over a file that
//   changed since it was read raises instead.
// - A table holding values the mirror cannot keep exactly (a field type of no other family, text
//   invalid in its code page, numbers of more than 15 significant digits) is read-only: changing
//   it raises instead of writing the file back altered.
// - Options: DBFFormat (the family of new files), CodePage ("cpDefault": the file's
//   language-driver byte, UTF-8 when it has none; a code page number such as 932 reads and writes
//   every file in it).
#include "Platform/Uni/UniDriver.h"

// The registry entry of the DBF provider.
TUniDriverEntry DbfDriverEntry();
