/*
 * Reads table and column definitions out of workbook cells into two in-memory tables linked by
 * TableIndex. Each public read empties both tables, loads a workbook, picks a sheet through
 * FActiveSheet and lets ReadRows walk down from the configured cells; CellText and ReadRows see
 * only that active sheet, so it must be set before they run. Load keeps the last workbook in
 * FBook, and FFileName tells which one it is. The reads differ in where a table's name comes from:
 * a row of a list sheet, or a fixed cell on each sheet.
 */
#include "Project/Main/data-access/TableDefReaderUnit.h"

#include "Platform/Data/Field.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {
// Both widths serve to define the fields and to cut the texts put into them, so a stored text fits
// its field.
constexpr int kNameWidth = 50;
constexpr int kCommentWidth = 200;

void DefineTable(TMemTable& t, bool withSchema) {
    t.FieldDefs().Add(QStringLiteral("TableIndex"), TFieldType::ftInteger);
    if (withSchema)
        t.FieldDefs().Add(QStringLiteral("Schema"), TFieldType::ftWideString, kNameWidth);
    t.FieldDefs().Add(QStringLiteral("Name"), TFieldType::ftWideString, kNameWidth);
    t.FieldDefs().Add(QStringLiteral("JapaneseName"), TFieldType::ftWideString, kNameWidth);
    t.FieldDefs().Add(QStringLiteral("Comment"), TFieldType::ftWideString, kCommentWidth);
}
} // namespace

QString CutToFieldWidth(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    // With width 50, a high surrogate at position 49 would lose its partner, so 49 units are kept.
    int n = width;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

TTableDefCell ParseTableDefCell(const QString& text) {
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() != 2)
        return {};
    bool okCol = false, okRow = false;
    const int col = parts[0].trimmed().toInt(&okCol);
    const int row = parts[1].trimmed().toInt(&okRow);
    if (!okCol || !okRow)
        return {};
    // "2:5" becomes {1, 4}. "0:3" parses too but gives column -1, which IsSet treats as not set.
    return {col - 1, row - 1};
}

TTableDefReader::TTableDefReader(QObject* AOwner)
    : FBook(std::make_unique<TWorkbook>()), FTableDataSet(std::make_unique<TMemTable>()),
      FFieldDataSet(std::make_unique<TMemTable>()) {
    (void)AOwner; // the reader owns its parts; the owner only decides its lifetime
    DefineTable(*FTableDataSet, true);
    DefineTable(*FFieldDataSet, false);
}

TTableDefReader::~TTableDefReader() {
    FBook->Clear();
    FTableDataSet->Close();
    FFieldDataSet->Close();
}

TTableDefReader::TCells TTableDefReader::Cells(const QString& schema, const QString& name,
                                               const QString& japanese, const QString& comment) {
    return {ParseTableDefCell(schema), ParseTableDefCell(name), ParseTableDefCell(japanese),
            ParseTableDefCell(comment)};
}

// The structure is created once, on the first read; later reads find the tables open and just
// empty them. Running this before Load means that a workbook that fails leaves empty tables, not
// the rows of the read before.
void TTableDefReader::ResetTables() {
    for (TMemTable* t : {FTableDataSet.get(), FFieldDataSet.get()}) {
        if (!t->Active())
            t->CreateDataSet();
        t->SetLogChanges(false);
        t->EmptyDataSet();
    }
}

// Loads a workbook into FBook unless the same path is already there with at least one sheet. The
// path is all that is compared, so a file changed on disk in between is not read again by this
// reader. False means that there are no sheets to read. The early return leaves FActiveSheet as it
// was, so callers choose their sheet themselves.
bool TTableDefReader::Load(const QString& fileName) {
    if (!FFileName.isEmpty() && fileName == FFileName && FBook->SheetCount() > 0)
        return true;
    try {
        FBook->LoadFromFile(fileName);
    } catch (const Exception&) {
        // A workbook that cannot be loaded yields nothing; the one loaded before is gone too, so
        // its name must not make a later read skip loading.
        FFileName.clear();
        return false;
    }
    FFileName = fileName;
    FActiveSheet = FBook->SheetCount() > 0 ? 0 : -1;
    return FBook->SheetCount() > 0;
}

int TTableDefReader::GetSheetCount() const {
    return FBook->SheetCount();
}

// row replaces the cell's own row when it is 0 or more, which lets ReadRows go down a column; the
// default -1 reads the cell where it was configured. A cell that is not set gives empty text even
// with a row.
QString TTableDefReader::CellText(const TTableDefCell& cell, int row) const {
    if (!cell.IsSet() || FActiveSheet < 0 || FActiveSheet >= FBook->SheetCount())
        return {};
    return FBook->Sheet(FActiveSheet).Text(cell.Col, row < 0 ? cell.Row : row);
}

void TTableDefReader::AppendTable(int index, const QString& schema, const QString& name,
                                  const QString& japanese, const QString& comment) {
    TMemTable& t = *FTableDataSet;
    t.Append();
    t.FieldByName(QStringLiteral("TableIndex"))->SetAsInteger(index);
    t.FieldByName(QStringLiteral("Schema"))->SetAsString(CutToFieldWidth(schema, kNameWidth));
    t.FieldByName(QStringLiteral("Name"))->SetAsString(CutToFieldWidth(name, kNameWidth));
    t.FieldByName(QStringLiteral("JapaneseName"))->SetAsString(CutToFieldWidth(japanese, kNameWidth));
    t.FieldByName(QStringLiteral("Comment"))->SetAsString(CutToFieldWidth(comment, kCommentWidth));
    t.Post();
}

void TTableDefReader::AppendField(int index, const QString& name, const QString& japanese,
                                  const QString& comment) {
    TMemTable& t = *FFieldDataSet;
    t.Append();
    t.FieldByName(QStringLiteral("TableIndex"))->SetAsInteger(index);
    t.FieldByName(QStringLiteral("Name"))->SetAsString(CutToFieldWidth(name, kNameWidth));
    t.FieldByName(QStringLiteral("JapaneseName"))->SetAsString(CutToFieldWidth(japanese, kNameWidth));
    t.FieldByName(QStringLiteral("Comment"))->SetAsString(CutToFieldWidth(comment, kCommentWidth));
    t.Post();
}

// Returns the next free table index: for tables it has grown by the rows added, for columns it
// comes back unchanged, because all columns of one list belong to the same table.
int TTableDefReader::ReadRows(const TCells& cells, bool tables, int index) {
    FSchemaCell = tables ? cells.Schema : TTableDefCell{};
    FNameCell = cells.Name;
    FJapaneseNameCell = cells.JapaneseName;
    FCommentCell = cells.Comment;
    if (FActiveSheet < 0)
        return index;
    const TWorksheet& sheet = FBook->Sheet(FActiveSheet);
    // Name at "2:5" and Japanese name at "3:4" are rows 4 and 3 from 0, so reading starts at 4.
    // The 0 covers cells not set, whose row is -1.
    const int start = std::max({FNameCell.Row, FJapaneseNameCell.Row, 0});
    int blanks = 0;
    for (int row = start; row <= sheet.LastRow(); ++row) {
        const QString name = CellText(FNameCell, row);
        if (name.trimmed().isEmpty()) {
            if (++blanks >= MaxBlankRows)
                break;
            continue;
        }
        // Only an unbroken run counts: after 99 blank rows, a name starts the count again.
        blanks = 0;
        if (tables) {
            AppendTable(index++, CellText(FSchemaCell, row), name, CellText(FJapaneseNameCell, row),
                        CellText(FCommentCell, row));
        } else {
            AppendField(index, name, CellText(FJapaneseNameCell, row), CellText(FCommentCell, row));
        }
    }
    return index;
}

void TTableDefReader::ReadOneFileWithListDef(const QString& inFileName, const QString& inTableListSheetName,
                                             const QString& inTableSchemaCell, const QString& inTableNameCell,
                                             const QString& inTableJapaneseNameCell,
                                             const QString& inTableCommentCell,
                                             const QString& inFieldNameCell,
                                             const QString& inFieldJapaneseNameCell,
                                             const QString& inFieldCommentCell) {
    ResetTables();
    if (!Load(inFileName))
        return;
    FActiveSheet = FBook->IndexOfSheet(inTableListSheetName);
    if (FActiveSheet < 0)
        return;
    ReadRows(Cells(inTableSchemaCell, inTableNameCell, inTableJapaneseNameCell, inTableCommentCell), true, 0);
    const TCells field = Cells(QString(), inFieldNameCell, inFieldJapaneseNameCell, inFieldCommentCell);
    // The list is complete before any table sheet is read.
    struct TTable {
        int Index;
        QString Name, JapaneseName;
    };
    // Names and indexes are copied out so that the loop below works from a plain list rather than
    // from the table's cursor.
    std::vector<TTable> tables;
    TMemTable& t = *FTableDataSet;
    for (t.First(); !t.Eof(); t.Next())
        tables.push_back({t.FieldByName(QStringLiteral("TableIndex"))->AsInteger(),
                          t.FieldByName(QStringLiteral("Name"))->AsString(),
                          t.FieldByName(QStringLiteral("JapaneseName"))->AsString()});
    // The sheet is looked up by physical name first, then by Japanese name. A table with neither
    // sheet stays in TableDataSet without columns.
    for (const TTable& table : tables) {
        int sheet = FBook->IndexOfSheet(table.Name);
        if (sheet < 0)
            sheet = FBook->IndexOfSheet(table.JapaneseName);
        if (sheet < 0)
            continue;
        FActiveSheet = sheet;
        ReadRows(field, false, table.Index);
    }
}

// A sheet whose name cell is filled becomes one table; other sheets use up no index. Columns get
// the index before it is raised, which is what ties them to their table.
void TTableDefReader::ReadSheetsAsTables(const TCells& table, const TCells& field, int& index) {
    for (int s = 0; s < FBook->SheetCount(); ++s) {
        FActiveSheet = s;
        const QString name = CellText(table.Name);
        if (name.trimmed().isEmpty())
            continue;
        AppendTable(index, CellText(table.Schema), name, CellText(table.JapaneseName),
                    CellText(table.Comment));
        ReadRows(field, false, index);
        ++index;
    }
}

void TTableDefReader::ReadOneFileDef(const QString& inFileName, const QString& inTableSchemaCell,
                                     const QString& inTableNameCell, const QString& inTableJapaneseNameCell,
                                     const QString& inTableCommentCell, const QString& inFieldNameCell,
                                     const QString& inFieldJapaneseNameCell,
                                     const QString& inFieldCommentCell) {
    ResetTables();
    if (!Load(inFileName))
        return;
    int index = 0;
    ReadSheetsAsTables(Cells(inTableSchemaCell, inTableNameCell, inTableJapaneseNameCell, inTableCommentCell),
                       Cells(QString(), inFieldNameCell, inFieldJapaneseNameCell, inFieldCommentCell), index);
}

void TTableDefReader::ReadFolderDef(const QString& inFolderName, const QString& inTableSchemaCell,
                                    const QString& inTableNameCell, const QString& inTableJapaneseNameCell,
                                    const QString& inTableCommentCell, const QString& inFieldNameCell,
                                    const QString& inFieldJapaneseNameCell,
                                    const QString& inFieldCommentCell) {
    ResetTables();
    const TCells table =
        Cells(inTableSchemaCell, inTableNameCell, inTableJapaneseNameCell, inTableCommentCell);
    const TCells field = Cells(QString(), inFieldNameCell, inFieldJapaneseNameCell, inFieldCommentCell);
    // Every .xls below the folder, then every .xlsx, each pass depth first in name order. Links
    // to folders are not followed, so a link back up cannot make the walk endless.
    QStringList files;
    // A std::function, because the lambda has to call itself by name.
    const std::function<void(const QString&, const QString&)> walk = [&](const QString& dir,
                                                                         const QString& ext) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& e : entries) {
            // A linked folder enters this branch too and is dropped here. Below, the suffix is
            // compared whole, so the "xls" pass does not pick up "xlsx" files.
            if (e.isDir()) {
                if (!e.isSymLink())
                    walk(e.filePath(), ext);
            } else if (e.suffix().compare(ext, Qt::CaseInsensitive) == 0 && !files.contains(e.filePath())) {
                files << e.filePath();
            }
        }
    };
    walk(inFolderName, QStringLiteral("xls"));
    walk(inFolderName, QStringLiteral("xlsx"));
    // One counter for the whole folder keeps TableIndex unique across files; a file that fails to
    // load is passed over without using a number.
    int index = 0;
    for (const QString& file : files) {
        if (Load(file))
            ReadSheetsAsTables(table, field, index);
    }
}
