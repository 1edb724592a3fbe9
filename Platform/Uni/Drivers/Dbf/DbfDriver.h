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
// - Connecting reads only the files' headers. A statement that only reads (SQLite says so of it
//   once prepared) reads a table's file as it steps, through a scan table of the file
//   (DbfFileTable.h) that stands in the temp schema under the table's name: a limited open reads
//   about the rows it shows, and fetching on reads on from the file it opened. Before anything
//   else uses a table (a change, a transaction, a statement naming main itself, any statement in
//   a session with views or triggers of its own) its rows are read into the mirror's table where
//   it stands, and the scan table goes. Values, column types and metadata are the same either
//   way; a table is found read-only when its rows are read into the mirror (see below).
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
