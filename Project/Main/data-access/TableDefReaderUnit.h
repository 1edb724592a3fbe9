#pragma once
// Reads table definitions (physical and Japanese names and remarks of tables and their columns)
// from workbooks whose cells are addressed by position: one workbook with a list sheet
// (ReadOneFileWithListDef), one workbook with a sheet per table (ReadOneFileDef), or a folder of
// workbooks with one table each (ReadFolderDef).
//
// Contract:
// - Cell addresses are "column:row", both counted from 1 ("2:5" is column B, row 5), blanks
//   around allowed; any other text means "not set", and a cell that is not set reads as empty.
// - TableDataSet holds TableIndex, Schema, Name, JapaneseName, Comment; FieldDataSet holds
//   TableIndex (that of its table), Name, JapaneseName, Comment. Texts are kept as the cells show
//   them (not trimmed), cut to the field width (50, remarks 200). Every read first empties both
//   tables and keeps no change log.
// - A list of rows (tables or columns) starts at the lower of the name cell's and the Japanese
//   name cell's rows and runs to the sheet's last row; a row whose name is blank after trimming is
//   skipped, and 100 blank rows in a row end the list.
// - A workbook that cannot be loaded yields no rows; the same path is not loaded twice in a row.
#include "Platform/Data/MemTable.h"
#include "Platform/Workbook/Workbook.h"

#include <QObject>
#include <QString>
#include <memory>

// A cell position from 0; (-1, -1) when not set.
struct TTableDefCell {
    int Col = -1;
    int Row = -1;
    bool IsSet() const { return Col >= 0 && Row >= 0; }
};
TTableDefCell ParseTableDefCell(const QString& text);

// The text cut to at most width UTF-16 units, as a text field of that width holds it; a character
// that needs two units is never cut in half.
QString CutToFieldWidth(const QString& text, int width);

class TTableDefReader {
public:
    explicit TTableDefReader(QObject* AOwner = nullptr);
    ~TTableDefReader();
    TTableDefReader(const TTableDefReader&) = delete;
    TTableDefReader& operator=(const TTableDefReader&) = delete;

    void ReadOneFileWithListDef(const QString& inFileName, const QString& inTableListSheetName,
                                const QString& inTableSchemaCell, const QString& inTableNameCell,
                                const QString& inTableJapaneseNameCell, const QString& inTableCommentCell,
                                const QString& inFieldNameCell, const QString& inFieldJapaneseNameCell,
                                const QString& inFieldCommentCell);
    void ReadOneFileDef(const QString& inFileName, const QString& inTableSchemaCell,
                        const QString& inTableNameCell, const QString& inTableJapaneseNameCell,
                        const QString& inTableCommentCell, const QString& inFieldNameCell,
                        const QString& inFieldJapaneseNameCell, const QString& inFieldCommentCell);
    void ReadFolderDef(const QString& inFolderName, const QString& inTableSchemaCell,
                       const QString& inTableNameCell, const QString& inTableJapaneseNameCell,
                       const QString& inTableCommentCell, const QString& inFieldNameCell,
                       const QString& inFieldJapaneseNameCell, const QString& inFieldCommentCell);

    int GetSheetCount() const;

    TMemTable& TableDataSet() { return *FTableDataSet; }
    TMemTable& FieldDataSet() { return *FFieldDataSet; }

    // Blank rows in a row that end a list.
    static constexpr int MaxBlankRows = 100;

private:
    struct TCells {
        TTableDefCell Schema, Name, JapaneseName, Comment;
    };
    static TCells Cells(const QString& schema, const QString& name, const QString& japanese,
                        const QString& comment);
    void ResetTables();
    bool Load(const QString& fileName);
    // The text a cell of the active sheet shows (see the contract).
    QString CellText(const TTableDefCell& cell, int row = -1) const;
    // Reads the rows of a list from the active sheet: tables (with schema) or columns of table index.
    int ReadRows(const TCells& cells, bool tables, int index);
    void AppendTable(int index, const QString& schema, const QString& name, const QString& japanese,
                     const QString& comment);
    void AppendField(int index, const QString& name, const QString& japanese, const QString& comment);
    // One workbook whose every sheet is one table; index runs on across calls.
    void ReadSheetsAsTables(const TCells& table, const TCells& field, int& index);

    std::unique_ptr<TWorkbook> FBook;
    std::unique_ptr<TMemTable> FTableDataSet;
    std::unique_ptr<TMemTable> FFieldDataSet;
    QString FFileName;
    int FActiveSheet = -1;
    TTableDefCell FSchemaCell, FNameCell, FJapaneseNameCell, FCommentCell;
};
