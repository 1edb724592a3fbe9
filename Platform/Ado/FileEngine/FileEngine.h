#pragma once
// The file engine: a workbook, a folder of text files or an Access file opened as a database the
// way the Jet and ACE OLE DB providers open them. The source is read whole into an in-memory
// SQLite database (through the SQLite driver of the data access layer), which then refuses writes.
//
// Contract:
// - Provider is "Microsoft.Jet.OLEDB.4.0" or "Microsoft.ACE.OLEDB.12.0" (any case). The kind comes
//   from Extended Properties: its first item without "=" names the kind ("Excel 8.0", "Excel 12.0",
//   "Excel 12.0 Xml", "Excel 12.0 Macro", "Excel 5.0", "Excel 97": a workbook; "text": a folder of
//   text files). Without one, the path decides: .mdb/.accdb/.mde/.accde an Access file,
//   .xls/.xlsx/.xlsm a workbook. Anything else raises EFileEngineError. The workbook's format is
//   told by its content, not by its name (the programs ask for "Excel 8.0" with .xlsx files too).
// - Extended Properties items are "key=value" separated by ";", keys in any case; a value may be
//   quoted. Workbooks: HDR (Yes/No/True/False/1/0; Yes by default), IMEX (1: mixed columns are
//   text), MaxScanRows. Text folders: HDR, FMT (Delimited, Delimited(c), CSVDelimited,
//   TabDelimited, FixedLength), CharacterSet (ANSI and OEM are UTF-8 on this platform, Unicode is
//   UTF-16 LE, a number is that code page: 932 Shift_JIS, 65001 UTF-8, ...), MaxScanRows.
// - Tables: every sheet is "SheetName$" (hidden ones too); a text file "name.csv" is "name#csv"
//   (the last dot of the file name becomes "#"); an Access table keeps its name. Names compare
//   without regard to case, so "[sheet1$]" finds "Sheet1$".
// - Columns: with HDR=Yes the first row names the columns. A blank heading, or one equal (without
//   regard to case) to an earlier one, is named F<n> with n the column's position from 1, the way
//   Jet names columns without a heading; when a heading already took that name, "_2", "_3" ... is
//   added. With HDR=No every column is F1, F2, ... The first used row and column of a sheet start
//   its table (leading empty rows and columns are not part of it); at most 255 columns are read
//   (Jet's limit), columns beyond are left out.
// - Workbook column types are guessed from every row below the heading (Jet reads 8 by default;
//   reading them all never types a column by a part of it): each value is a number, a date (a
//   number under a date format), a boolean or a text; error cells and empty texts count as empty.
//   The kind most values have wins (a tie: number, then date, boolean, text); values of another
//   kind are NULL, as Jet gives them. With IMEX=1 a column of more than one kind is text, and every
//   value is given as text: a number in its shortest exact decimal form, a date as the cell shows
//   it, a boolean as TRUE/FALSE. Declared types: DOUBLE (the cell's double, exactly), DATETIME,
//   BOOLEAN, VARCHAR(255), and TEXT for a text column holding a value longer than 255 characters.
// - Text files: the folder's schema.ini (sections named by file, any case) gives per file
//   ColNameHeader, Format, MaxScanRows, CharacterSet and ColN=name type [Width n] (the name may be
//   quoted; type words Bit, Byte, Short, Integer, Long, Currency, Single, Double, Float, Decimal,
//   Numeric, Date, DateTime, Char, Text, LongChar, Memo, OLE; an empty or unknown word is text).
//   schema.ini wins over Extended Properties, which win over the defaults (a header row, commas,
//   ANSI). Columns that ColN does not name are guessed, as are all columns of a file without
//   them: from every row (MaxScanRows=n: from the first n), INTEGER when every value is a 32-bit
//   integer, DOUBLE when every one is a number, DATETIME when every one is a date (y/m/d or y-m-d,
//   with an optional h:mm[:ss]), else VARCHAR(255) or TEXT past 255 characters. A value that its
//   column's type cannot hold is NULL; an empty field is NULL. Fields may be quoted with '"',
//   holding delimiters, line breaks and doubled quotes. A byte-order mark tells the encoding over
//   CharacterSet. FixedLength files need a Width for every column; their values lose surrounding
//   blanks. Files read are those ending .csv, .txt, .tab, .asc and those schema.ini names.
// - Access files are read with mdbtools' libmdb: every user table, its columns by the file's
//   types (numbers and date-times from their stored bytes, exactly; a zero-length text is NULL,
//   as libmdb cannot tell the two apart). A memo of 256 KiB or more and an OLE object past 64 MiB
//   are refused rather than cut short. Password is not asked for: libmdb reads a Jet file with a
//   database password without it (that password encrypts nothing); an encrypted .accdb cannot be
//   read and says so.
// - Errors: a missing, damaged or unreadable source raises EFileEngineError naming the file (a
//   text in an encoding it is not written in, an unclosed quote, a fixed-length column without a
//   width included); nothing half-loaded is returned. Outside files are untrusted: each file is
//   read only when it is a regular file within its size cap (1 GiB per file, 2 GiB for a text
//   folder in all, 4096 text files), and no allocation follows a size the file claims.
// - The rows are loaded with prepared INSERTs inside one transaction; afterwards the database is
//   read-only (PRAGMA query_only): a statement that would change it fails in SQLite with EUniError
//   whose ErrorCode() & 0xff is SQLITE_READONLY (8), which the ADO layer reports with
//   FileEngineReadOnlyMessage.
#include "Platform/Core/Exception.h"
#include "Platform/Uni/UniConnection.h"

#include <QString>
#include <memory>

ORVANTA_EXCEPTION_CLASS(EFileEngineError, Exception)

struct TFileEngineSource {
    QString Provider;           // "Microsoft.Jet.OLEDB.4.0" or "Microsoft.ACE.OLEDB.12.0"
    QString DataSource;         // the workbook file, the text folder, or the Access file
    QString ExtendedProperties; // raw value, e.g. "Excel 12.0;HDR=Yes;IMEX=1" or "text;HDR=Yes;FMT=Delimited"
    QString Password;           // "Jet OLEDB:Database Password" (Access), may be empty
};

enum class TFileEngineKind { Workbook, TextFolder, AccessFile };

struct TFileEngineDatabase {
    std::unique_ptr<TUniConnection> Connection; // connected, SQLite in memory, every table loaded
    TFileEngineKind Kind = TFileEngineKind::Workbook;
};

// Which kind the source names (by Extended Properties and the path); throws Exception when none.
TFileEngineKind FileEngineKindOf(const TFileEngineSource& source);

// Loads the source. Throws Exception (or a subclass) with a clear Japanese message naming the file
// on a missing, damaged or unreadable source; nothing half-loaded is returned.
TFileEngineDatabase OpenFileEngineDatabase(const TFileEngineSource& source);

// The message raised when a statement would change a file engine database (all kinds are read-only).
QString FileEngineReadOnlyMessage(TFileEngineKind kind, const QString& dataSource);
