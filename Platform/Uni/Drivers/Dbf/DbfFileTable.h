#pragma once
// A read-only SQLite virtual table over one .dbf file: the DBF driver's way of answering a
// statement that only reads a table whose rows the mirror does not hold yet. Records are read
// from the file as SQLite steps through them, so a statement that stops after a hundred rows reads
// about a hundred records, whatever the size of the file.
//
// Contract:
// - The table declares the columns of the mirror's table (names and declared types), and each
//   value comes in the storage class the mirror's table would hold it in: the loader's binding
//   and the column's affinity are applied exactly as SQLite applies them on insert, where a
//   conversion is not plainly exact (number texts beyond a few decimals) by SQLite itself.
// - Rowids are the ordinals of the records that are not deleted (1, 2, ...), as the mirror's
//   table gives them when it is filled from the file.
// - Each scan opens the files itself and reads what the open file holds: a file another program
//   or the driver replaces afterwards (a new file renamed over it) leaves the scan reading the
//   file it opened, whole and unchanged. A file written over in place while it is read, or found
//   different at the start of a scan from the header the table was declared from, makes the
//   scan fail with a message naming the file; rows are never mixed from two versions.
// - A damaged record or memo reference fails the statement when the scan reaches it, with the
//   message the reader gives.
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// What one table's file was when its header was read.
struct TDbfFileSource {
    QString Path;     // the .dbf file
    QString MemoPath; // the memo file; empty when there is none
    TDbfTableDef Def;
    qint64 HeaderLength = 0;
    qint64 RecordCount = 0;
    qint64 Size = -1, ModifiedNs = 0, Inode = 0; // the file's stamp as the header was read
    QStringList Names, Decls;                    // the mirror table's columns
};

// The "dbf_file" module of one database handle and the files its tables read.
class TDbfFileTables {
public:
    TDbfFileTables() = default;
    TDbfFileTables(const TDbfFileTables&) = delete;
    TDbfFileTables& operator=(const TDbfFileTables&) = delete;
    ~TDbfFileTables();

    // Registers the module on db (a new handle); Detach before the handle closes.
    void Attach(sqlite3* db);
    void Detach();
    // The argument of "CREATE VIRTUAL TABLE ... USING dbf_file(id)" for a source.
    int Add(std::shared_ptr<TDbfFileSource> source);
    void Remove(int id);
    std::shared_ptr<TDbfFileSource> Find(int id) const;

    // Applies the affinity of a column to a text the way SQLite does on insert (through SQLite
    // itself). aff is SQLite's affinity letter of the column.
    struct TStored {
        int Type = 0; // SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_TEXT
        int64_t Int = 0;
        double Real = 0;
    };
    TStored NumericAffinity(const char* text, int length, char aff);
    // The text SQLite gives a number stored in a TEXT column.
    QByteArray TextOf(bool isInt, int64_t i, double d);

private:
    sqlite3* FDb = nullptr;        // Not owned.
    sqlite3_stmt* FEcho = nullptr; // "SELECT ?1", for the conversions SQLite does itself; owned
    mutable std::mutex FLock;
    std::map<int, std::shared_ptr<TDbfFileSource>> FSources;
    int FNextId = 0;
};

// Records read from .dbf files by the DBF driver of this process, for tests and benchmarks that
// show how much of a file an operation read (a whole read counts every record).
int64_t DbfRecordsRead();
void DbfCountRecordsRead(int64_t n);
