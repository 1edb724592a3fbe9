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
//   read: the cache file is deleted and the schema fetched. A container that cannot be opened at
//   all is reported and kept (the connect's schema work then stops there).
// - The file is written atomically (TStreamBackup::SaveExecue); write errors make SaveSchema
//   answer false without a message.
#include <QString>

class TStreamBackup;
class TCustomConnectionMod;
class TMemTable;

// The value recorded as SOURCE_PATH for the module's bound connection.
QString SchemaCacheSourcePath(const TCustomConnectionMod& mod);
// Whether a loaded memory table has exactly the field names and types of the template.
bool SameFieldStructure(const TMemTable& loaded, const TMemTable& expected);
// Reads every entry of a container the way a connect does, into a module; false when the column
// or table entry could not be read. For the fuzzer and the connect alike.
bool ReadSchemaEntries(TCustomConnectionMod& mod, const TStreamBackup& source, bool fromCacheFile);
