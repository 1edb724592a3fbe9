#pragma once
// The table-definition model of one connection: the physical, Japanese (logical) names and the
// remarks of tables and their columns, read from the workbooks the connection's "TableDef"
// settings describe, and the lookups that give a Japanese name or remark for a physical name.
//
// Contract:
// - Two memory tables. ExcelTableListClt: TABLE_NO (from 0, in reading order; the active order),
//   SCHEMA_NAME, TABLE_NAME, JAPANESE_TABLE_NAME (50 characters each), COMMENT (200).
//   ExcelFeildListClt: COLUMN_NO (reading order, hidden from grids), TABLE_NAME,
//   JAPANESE_TABLE_NAME, COLUMN_NAME, JAPANESE_COLUMN_NAME (50 each), COMMENT (200); its active
//   order is TABLE_NAME;COLUMN_NAME without regard to case. A longer text is cut to the width.
//   Both keep no change log whenever they are open.
// - JapaneseModeEnabled is true exactly when the last read left both tables open (a workbook
//   that defines nothing gives two open, empty tables); false after construction, DBClose, and a
//   read that found no source or could not read the table list.
// - The two ADO modes open the workbook through ADOCntExcel (the provider GetExcelOleDbProvider
//   chooses) and read each sheet as a table whose first row names the columns; a sheet ends at
//   its 101st blank row, counted over the whole sheet. A table sheet that cannot be opened is
//   tried under the table's Japanese name, then passed over. The three workbook modes read cells
//   by position through TTableDefReader, where a column without a Japanese name is not taken.
//   ADOCntExcel is open only while an ADO read runs (and while the sheet chooser asks it for
//   sheets and headings).
// - ReadTableDefFromExcel never raises. A missing source ends the read silently, except in tdFile
//   ("テーブル定義ファイルが見つかりません。") and tdFolder ("テーブル定義フォルダが見つかりません。");
//   any other failure shows the error (ShowExceptionMessage) and then a warning
//   ("テーブル一覧の取得に失敗しました。" when the ADO modes cannot read the table list,
//   "テーブル定義の取得に失敗しました。" otherwise). tdNon leaves the tables as they are; a missing
//   connection view or Connection element reads nothing. Reading the keys never adds elements
//   to the settings document.
// - Lookups compare names without regard to case and never raise: a closed table or no match
//   gives empty texts (and false). Of two table rows with the same name the one with the lower
//   TABLE_NO answers; of two column rows, the first in the active order. A lookup goes through an
//   index of the names, made on first use after a table opened, closed, posted, deleted or
//   changed its order or filter, and leaves the tables' cursors where they are.
// - The definition file named by TableDefFileName is found by ResolveDefFilePath (below), never
//   in the process's current folder.
//
// Reads run on the main thread; lookups may run on a worker while the main thread waits for it,
// so nothing else touches the model meanwhile and it has no lock.
#include "Platform/Ado/AdoDataSet.h"
#include "Platform/Data/MemTable.h"

#include <QObject>
#include <QString>
#include <memory>

class TConnectionInfo;

// Where the definition workbook named in the settings is: the name with surrounding blanks
// removed; an absolute name as it stands; a relative one in the program folder when a file of
// that name is there, else in settingsFolder (the settings file's folder, may be empty) when it is
// there, else in the program folder (the caller then finds no file). The current folder is never
// consulted: where a program was started from must not decide which definitions it shows. An
// empty name stays empty.
QString ResolveDefFilePath(const QString& name, const QString& settingsFolder = QString());

// The connection string that opens the workbook fileName through the workbook provider (with the
// Extended Properties value that goes with it). Every value is quoted where it must be, so a
// path holding ';', quotes or blanks names that file and adds no attribute.
QString MakeExcelConnectionString(const QString& fileName);

class TDatModTableDef {
public:
    explicit TDatModTableDef(QObject* AOwner = nullptr);
    ~TDatModTableDef();
    TDatModTableDef(const TDatModTableDef&) = delete;
    TDatModTableDef& operator=(const TDatModTableDef&) = delete;

    // The workbook connection (login prompt off; its string is set before each use), the dataset
    // for schema rowsets, and the dataset that opens one sheet as a table (static cursor, table
    // direct).
    TADOConnection& ADOCntExcel() { return *FADOCntExcel; }
    TADODataSet& ADOSchemaTableDs() { return *FADOSchemaTableDs; }
    TADODataSet& ADODataSetExcel() { return *FADODataSetExcel; }

    // The two tables; the schema cache saves and restores them under these names.
    TMemTable& ExcelTableListClt() { return *FExcelTableListClt; }
    TMemTable& ExcelFeildListClt() { return *FExcelFeildListClt; }

    bool JapaneseModeEnabled() const { return FJapaneseModeEnabled; }
    // Set by the schema cache after it restored both tables.
    void SetJapaneseModeEnabled(bool v) { FJapaneseModeEnabled = v; }

    void ReadTableDefFromExcel(const TConnectionInfo* inConnectionInfo);

    QString GetJapaneseTableName(const QString& inDBTableName);
    QString GetSchemaName(const QString& inDBTableName);
    QString GetTableCommnet(const QString& inDBTableName);
    bool GetTableInfo(const QString& inDBTableName, QString& outJAPANESE_TABLE_NAME, QString& outComment);
    bool GetFieldInfo(const QString& inDBTableName, const QString& inDBFieldName,
                      QString& outJAPANESE_TABLE_NAME, QString& outJAPANESE_COLUMN, QString& outComment);
    // The column's Japanese name; when it has none (or is not defined), that of the first column
    // of the same name in the TABLE_NAME;COLUMN_NAME order that has one.
    QString GetJapaneseFieldName(const QString& inDBTableName, const QString& inDBFeildName);

    // Closes the workbook connection and both tables; the Japanese mode goes off.
    void DBClose();
    // Writes both tables in the binary packet format as "ExcelTableListClt.cds" and
    // "ExcelFeildListClt.cds" into folder (the current folder when empty); a closed table raises.
    void SaveToFile(const QString& folder = QString());

    static constexpr int NameWidth = 50;
    static constexpr int CommentWidth = 200;
    // In the ADO modes a sheet ends at its 101st blank row, counted over the whole sheet.
    static constexpr int MaxAdoBlankRows = 100;

private:
    struct TLookups;
    void DataModuleCreate();
    void ExcelTableListCltAfterOpen(TDataSet& dataSet);
    void DefineTables();
    void CreateTables();
    bool BothOpen() const { return FExcelTableListClt->Active() && FExcelFeildListClt->Active(); }
    // The table-list row of that name (first in TABLE_NO order), without regard to case.
    // Its row id, or InvalidRowId.
    TRowId FindTable(const QString& inDBTableName);
    // The lookups' index, up to date with the field table (fields) or the table list.
    TLookups& Lookups(bool fields);
    void UpdateTableLookups(TLookups& l);
    void UpdateFieldLookups(TLookups& l);
    void AppendTable(int no, const QString& schema, const QString& name, const QString& japanese,
                     const QString& comment);
    void AppendField(int no, const QString& tableName, const QString& japaneseTableName, const QString& name,
                     const QString& japanese, const QString& comment);
    void ReadByWorkbook(const TConnectionInfo& info);
    void ReadByAdo(const TConnectionInfo& info);
    // Opens the sheet as a table on ADODataSetExcel.
    void OpenSheet(const QString& sheetName);

    // Declared before the datasets on it, so they go first.
    std::unique_ptr<TADOConnection> FADOCntExcel;
    std::unique_ptr<TADODataSet> FADOSchemaTableDs;
    std::unique_ptr<TADODataSet> FADODataSetExcel;
    std::unique_ptr<TMemTable> FExcelTableListClt;
    std::unique_ptr<TMemTable> FExcelFeildListClt;
    bool FJapaneseModeEnabled = false;
    // Counts the changes of each table that its events report (open, close, post, delete).
    quint64 FTableChanges = 0;
    quint64 FFieldChanges = 0;
    std::unique_ptr<TLookups> FLookups;
};
