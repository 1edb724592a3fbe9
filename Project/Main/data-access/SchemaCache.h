#pragma once
// The schema cache of a connection module: a stream container per saved connection holding the
// schema tables, the table definitions, the completion lists, the type map and the query
// builder's metadata; the same entries go into project files.
//
// Contract:
// - The file is "<folder>/<name>.sc4": the folder is the program folder when it is writable, else
//   the per-user data folder; the name is the connection name made one safe file-name component,
//   so no connection name ("../x", "a/b", control characters) can reach another folder, for
//   writing or for deleting.
// - Besides "FILE_VERSION" = "3.00" the container records "SOURCE_PATH": what the cache was made
//   for (a file connection's absolute file or folder path, else the connection name). A cache
//   file whose SOURCE_PATH differs is as unreadable as one of another version: two workbooks of
//   the same name in different folders, or two connection names made into the same file name,
//   never share a schema.
// - Loading never trusts the file: a schema table whose field definitions are not the module's
//   own, or a list whose structure is not the definition model's, is not taken; completion lists
//   of unequal lengths are both dropped. An unreadable column or table entry counts as a failed
//   read: the cache file is deleted and the schema fetched. So is a cache file whose content
//   cannot be opened as a container, and one whose entries inflate past MaxSchemaCacheEntryBytes
//   (MaxSchemaCacheTotalBytes together) or whose tables hold more than MaxSchemaCacheRows rows
//   (counted while reading, so a small file cannot make the reader take gigabytes); each such
//   discard writes one line to the warning log. A file that cannot be read at all (a file
//   error) is reported and kept (the connect's schema work then stops there).
// - The file is written atomically (TStreamBackup::SaveExecue); write errors make SaveSchema
//   answer false without a message.
#include <QString>

#include <cstdint>

class TStreamBackup;
class TCustomConnectionMod;
class TMemTable;

// The value recorded as SOURCE_PATH for the module's bound connection.
QString SchemaCacheSourcePath(const TCustomConnectionMod& mod);
// Whether a loaded memory table has exactly the field names and types of the template.
bool SameFieldStructure(const TMemTable& loaded, const TMemTable& expected);
// Bounds of what a schema cache may hold: far above the schema of any real database (a million
// columns), far below what would exhaust memory.
constexpr uint64_t MaxSchemaCacheRows = 2'000'000;
constexpr qint64 MaxSchemaCacheEntryBytes = qint64(256) << 20;
constexpr qint64 MaxSchemaCacheTotalBytes = qint64(768) << 20;

// Reads every entry of a container the way a connect does, into a module; false when the column
// or table entry could not be read (why, when given, then says why). For the fuzzer and the
// connect alike.
bool ReadSchemaEntries(TCustomConnectionMod& mod, const TStreamBackup& source, bool fromCacheFile,
                       QString* why = nullptr);
