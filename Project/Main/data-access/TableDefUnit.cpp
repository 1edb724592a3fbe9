/*
 * Holds the Japanese names and comments of a database's tables and columns and answers lookups by
 * physical name. ReadTableDefFromExcel fills two in-memory tables, either through the workbook
 * reader or through ADO on Excel sheets, and the getters then find rows through hash indexes that
 * are rebuilt when a table's stamp shows a change. Open or closed is the shared signal: a read
 * closes both tables first, and a reported failure closes them again, so getters find nothing
 * instead of half the definitions. FJapaneseModeEnabled is set from that state at the end of a
 * read.
 */
#include "Project/Main/data-access/TableDefUnit.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/Paths.h"
#include "Platform/Data/Field.h"
#include "Project/Main/data-access/CheckExcelVersion.h"
#include "Project/Main/data-access/TableDefReaderUnit.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <functional>
#include <vector>

namespace {

const QString kTableNo = QStringLiteral("TABLE_NO");
const QString kColumnNo = QStringLiteral("COLUMN_NO");
const QString kSchemaName = QStringLiteral("SCHEMA_NAME");
const QString kTableName = QStringLiteral("TABLE_NAME");
const QString kJapaneseTableName = QStringLiteral("JAPANESE_TABLE_NAME");
const QString kColumnName = QStringLiteral("COLUMN_NAME");
const QString kJapaneseColumnName = QStringLiteral("JAPANESE_COLUMN_NAME");
const QString kComment = QStringLiteral("COMMENT");

// A TableDef key as stored; reading never adds the element when it is missing, so a read leaves
// the settings document as it found it.
QString Key(const TXmlElement& def, const QString& name) {
    return def.FindChild(name).Text();
}

// The list sheet's name, from the older misspelt element when only that one exists.
QString ListSheetKey(const TXmlElement& def) {
    // An element that exists wins even when its text is empty; the older one is asked only when
    // this one is absent.
    const TXmlElement current = def.FindChild(QStringLiteral("TableListSheetName"));
    if (!current.IsNull())
        return current.Text();
    return Key(def, QStringLiteral("TabeleListSheetName"));
}

QString FieldText(TDataSet& t, const QString& name) {
    return t.FieldByName(name)->AsString();
}

// The folder of the settings file that holds the connection, or empty when the document has no
// file yet.
QString SettingsFolderOf(const TConnectionInfo& info) {
    const TXmlDocument doc = info.ConnetionNode().OwnerDocument();
    if (doc.IsNull() || doc.FileName().isEmpty())
        return QString();
    return QFileInfo(doc.FileName()).absolutePath();
}

// The text of the column headed heading in the current row of an open sheet; empty when the
// heading is not configured or no column bears it.
class TSheetColumn {
public:
    TSheetColumn(TDataSet& sheet, const QString& heading)
        : FField(heading.isEmpty() ? nullptr : sheet.FindField(heading)) {}
    // Tells a column that is not there from one whose cell is empty; Text gives an empty string
    // for both.
    bool Present() const { return FField != nullptr; }
    QString Text() const { return FField ? FField->AsString() : QString(); }

private:
    TField* FField; // Not owned; valid while the sheet stays open.
};

// The name as a key that every name comparing equal to it without regard to case shares: each
// character case-folded alone, as that comparison folds them (a surrogate pair as one character).
QString FoldKey(const QString& name) {
    QString key;
    key.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        char32_t ucs4 = c;
        // A valid pair is folded as one character and ++i steps over its second half. A surrogate
        // standing alone goes on as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name[i + 1].unicode()))
            ucs4 = QChar::surrogateToUcs4(c, name[++i].unicode());
        key.append(QChar::fromUcs4(QChar::toCaseFolded(ucs4)));
    }
    return key;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What a table's order and content were when an index over it was made.
struct TViewStamp {
    // A default stamp is not Active, so it differs from that of an open table and the first lookup
    // builds the index.
    bool Active = false;
    int Count = -1;
    // RecordCount alone would miss an edit that renames a table, so a counter of changes is
    // compared as well.
    quint64 Changes = 0;
    // Index and filter are part of the stamp because they decide which rows the view holds and in
    // what order, and the first match in that order is the answer.
    QString IndexName, IndexFieldNames, Filter;
    bool Filtered = false;

    static TViewStamp Of(const TDataSet& t, quint64 changes) {
        return {t.Active(),          t.RecordCount(), changes,     t.IndexName(),
                t.IndexFieldNames(), t.Filter(),      t.Filtered()};
    }
    bool operator==(const TViewStamp&) const = default;
};

// Rows by key, each list in the table's view order.
using TRowsByKey = QHash<QString, std::vector<TRowId>>;

} // namespace

// The names of both tables by FoldKey. A key never tells two names apart that compare equal, so
// the rows a scan would find are among a key's rows; each is still compared as the scan compared
// it, and the first that matches in view order answers, as it did for the scan.
struct TDatModTableDef::TLookups {
    TViewStamp Tables, Fields;
    TRowsByKey TableByName;        // TABLE_NAME not NULL
    TRowsByKey FieldByTableColumn; // TABLE_NAME and COLUMN_NAME not NULL, key table + U+0000 + column
    TRowsByKey NamedFieldByColumn; // a JAPANESE_COLUMN_NAME text; COLUMN_NAME's text (NULL as empty)
};

// Creates the indexes on first use and brings one of the two groups up to date before returning
// them. Callers ask again for every lookup instead of keeping the reference, since a later change
// to a table makes the contents stale.
TDatModTableDef::TLookups& TDatModTableDef::Lookups(bool fields) {
    if (!FLookups)
        FLookups = std::make_unique<TLookups>();
    TLookups& l = *FLookups;
    if (fields)
        UpdateFieldLookups(l);
    else
        UpdateTableLookups(l);
    return l;
}

void TDatModTableDef::UpdateTableLookups(TLookups& l) {
    const TViewStamp tables = TViewStamp::Of(*FExcelTableListClt, FTableChanges);
    if (!(l.Tables == tables)) {
        l.TableByName.clear();
        if (tables.Active) {
            TDataSet& t = *FExcelTableListClt;
            const TField* name = t.FieldByName(kTableName);
            // Rows are taken by view position, so every key's list comes out in view order without
            // further sorting.
            for (int v = 0; v < t.RecordCount(); ++v) {
                const TRowId row = t.RowIdAt(v);
                if (!name->IsNullAt(row))
                    l.TableByName[FoldKey(name->AsStringAt(row))].push_back(row);
            }
        }
        // Stored last: if building throws, the old stamp stays and the next lookup builds the
        // index anew.
        l.Tables = tables;
    }
}

void TDatModTableDef::UpdateFieldLookups(TLookups& l) {
    const TViewStamp fields = TViewStamp::Of(*FExcelFeildListClt, FFieldChanges);
    if (!(l.Fields == fields)) {
        l.FieldByTableColumn.clear();
        l.NamedFieldByColumn.clear();
        if (fields.Active) {
            TDataSet& t = *FExcelFeildListClt;
            const TField* table = t.FieldByName(kTableName);
            const TField* column = t.FieldByName(kColumnName);
            const TField* japanese = t.FieldByName(kJapaneseColumnName);
            for (int v = 0; v < t.RecordCount(); ++v) {
                const TRowId row = t.RowIdAt(v);
                const QString columnKey = FoldKey(column->AsStringAt(row));
                // U+0000 keeps the two names apart: without it, table "AB" with column "C" and
                // table "A" with column "BC" would share one key.
                if (!table->IsNullAt(row) && !column->IsNullAt(row))
                    l.FieldByTableColumn[FoldKey(table->AsStringAt(row)) + QChar(0) + columnKey].push_back(
                        row);
                // Rows without a Japanese name are left out here, so whatever GetJapaneseFieldName
                // finds under a column key has a name to give.
                if (!japanese->AsStringAt(row).isEmpty())
                    l.NamedFieldByColumn[columnKey].push_back(row);
            }
        }
        l.Fields = fields;
    }
}

QString MakeExcelConnectionString(const QString& fileName) {
    QString provider;
    GetExcelOleDbProvider(provider);
    return AdoJoinConnectionString({{QStringLiteral("Provider"), provider},
                                    {QStringLiteral("Data Source"), fileName},
                                    {QStringLiteral("Extended Properties"), ExcelOleDbExtendedProperties()},
                                    {QStringLiteral("Persist Security Info"), QStringLiteral("False")}});
}

// Turns a configured file name into a path. Absolute names and empty ones come back as they are
// apart from trimming; a relative one is tried in the program folder, then in the settings folder.
// When neither has the file, the program folder's path is returned, so a result does not mean that
// the file exists, and the reads below check it with isFile.
QString ResolveDefFilePath(const QString& name, const QString& settingsFolder) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || QDir::isAbsolutePath(trimmed))
        return trimmed;
    const QString inProgramDir = QDir(ProgramDir()).filePath(trimmed);
    if (QFileInfo(inProgramDir).isFile())
        return inProgramDir;
    if (!settingsFolder.isEmpty()) {
        const QString inSettingsDir = QDir(settingsFolder).filePath(trimmed);
        if (QFileInfo(inSettingsDir).isFile())
            return inSettingsDir;
    }
    return inProgramDir;
}

// The two data sets are built on FADOCntExcel's pointer, so the connection has to be constructed
// before them. DefineTables runs here because a later CreateDataSet works from the fields and
// indexes it sets up.
TDatModTableDef::TDatModTableDef(QObject* AOwner)
    : FADOCntExcel(std::make_unique<TADOConnection>()),
      FADOSchemaTableDs(std::make_unique<TADODataSet>(FADOCntExcel.get())),
      FADODataSetExcel(std::make_unique<TADODataSet>(FADOCntExcel.get())),
      FExcelTableListClt(std::make_unique<TMemTable>()), FExcelFeildListClt(std::make_unique<TMemTable>()) {
    (void)AOwner; // the model owns its parts; the owner only decides its lifetime
    FADOCntExcel->SetLoginPrompt(false);
    FADODataSetExcel->SetCursorType(TCursorType::ctStatic);
    // The command text is then a table name, not SQL, which is what OpenSheet supplies.
    FADODataSetExcel->SetCommandType(TCommandType::cmdTableDirect);
    DefineTables();
    DataModuleCreate();
}

// Defined here rather than in the header because TLookups, which FLookups owns, is a complete type
// only from this file on.
TDatModTableDef::~TDatModTableDef() = default;

void TDatModTableDef::DataModuleCreate() {
    FJapaneseModeEnabled = false;
}

void TDatModTableDef::DefineTables() {
    TMemTable& tables = *FExcelTableListClt;
    tables.FieldDefs().Add(kTableNo, TFieldType::ftInteger);
    tables.FieldDefs().Add(kSchemaName, TFieldType::ftWideString, NameWidth);
    tables.FieldDefs().Add(kTableName, TFieldType::ftWideString, NameWidth);
    tables.FieldDefs().Add(kJapaneseTableName, TFieldType::ftWideString, NameWidth);
    tables.FieldDefs().Add(kComment, TFieldType::ftWideString, CommentWidth);
    tables.IndexDefs().Add(QStringLiteral("ExcelTableListCltIndex1"), kTableNo);
    tables.SetIndexName(QStringLiteral("ExcelTableListCltIndex1"));

    TMemTable& fields = *FExcelFeildListClt;
    fields.FieldDefs().Add(kColumnNo, TFieldType::ftInteger);
    fields.FieldDefs().Add(kTableName, TFieldType::ftWideString, NameWidth);
    fields.FieldDefs().Add(kJapaneseTableName, TFieldType::ftWideString, NameWidth);
    fields.FieldDefs().Add(kColumnName, TFieldType::ftWideString, NameWidth);
    fields.FieldDefs().Add(kJapaneseColumnName, TFieldType::ftWideString, NameWidth);
    fields.FieldDefs().Add(kComment, TFieldType::ftWideString, CommentWidth);
    fields.IndexDefs().Add(QStringLiteral("ExcelFeildListCltIndex1"), kColumnNo);
    fields.IndexDefs().Add(QStringLiteral("ExcelFeildListCltIndex_Name"), kTableName + u';' + kColumnName,
                           ixCaseInsensitive);
    // This index puts columns in order of table and column name, regardless of case. That order
    // decides which row is first when GetJapaneseFieldName borrows a name from another table: with
    // a named CODE in both CUST and ORDERS, the one of CUST answers.
    fields.SetIndexName(QStringLiteral("ExcelFeildListCltIndex_Name"));

    for (TMemTable* t : {FExcelTableListClt.get(), FExcelFeildListClt.get()}) {
        // The handlers capture this reference, which stands for the member itself, so they stay
        // valid after the loop. They are tied to this object's address, so it must not be moved
        // while its tables can raise events.
        quint64& changes = t == FExcelTableListClt.get() ? FTableChanges : FFieldChanges;
        t->AfterOpen = [this, &changes](TDataSet& dataSet) {
            ++changes;
            ExcelTableListCltAfterOpen(dataSet);
        };
        // Opening, closing, posting and deleting each raise the counter, so a table whose row
        // count is the same after an edit still gets a new stamp.
        t->AfterClose = t->AfterPost = t->AfterDelete = [&changes](TDataSet&) { ++changes; };
    }
}

// Both tables, however they were opened (made afresh or restored from the schema cache), hold
// plain rows: nothing here is ever applied anywhere, so a change log would only cost memory.
void TDatModTableDef::ExcelTableListCltAfterOpen(TDataSet& dataSet) {
    dataSet.SetLogChanges(false);
    // Only the column table has COLUMN_NO; for the table list FindField gives nothing and the step
    // is skipped.
    if (TField* no = dataSet.FindField(kColumnNo))
        no->SetVisible(false);
}

// Closes both tables before creating them, so the rows of an earlier read are gone and both end up
// open and empty.
void TDatModTableDef::CreateTables() {
    FExcelTableListClt->Close();
    FExcelFeildListClt->Close();
    FExcelTableListClt->CreateDataSet();
    FExcelFeildListClt->CreateDataSet();
}

void TDatModTableDef::AppendTable(int no, const QString& schema, const QString& name, const QString& japanese,
                                  const QString& comment) {
    TMemTable& t = *FExcelTableListClt;
    t.Append();
    t.FieldByName(kTableNo)->SetAsInteger(no);
    t.FieldByName(kSchemaName)->SetAsString(CutToFieldWidth(schema, NameWidth));
    t.FieldByName(kTableName)->SetAsString(CutToFieldWidth(name, NameWidth));
    t.FieldByName(kJapaneseTableName)->SetAsString(CutToFieldWidth(japanese, NameWidth));
    t.FieldByName(kComment)->SetAsString(CutToFieldWidth(comment, CommentWidth));
    t.Post();
}

// Table names are stored with every column row, so a column can be found by table and column name
// from this one table.
void TDatModTableDef::AppendField(int no, const QString& tableName, const QString& japaneseTableName,
                                  const QString& name, const QString& japanese, const QString& comment) {
    TMemTable& t = *FExcelFeildListClt;
    t.Append();
    t.FieldByName(kColumnNo)->SetAsInteger(no);
    t.FieldByName(kTableName)->SetAsString(CutToFieldWidth(tableName, NameWidth));
    t.FieldByName(kJapaneseTableName)->SetAsString(CutToFieldWidth(japaneseTableName, NameWidth));
    t.FieldByName(kColumnName)->SetAsString(CutToFieldWidth(name, NameWidth));
    t.FieldByName(kJapaneseColumnName)->SetAsString(CutToFieldWidth(japanese, NameWidth));
    t.FieldByName(kComment)->SetAsString(CutToFieldWidth(comment, CommentWidth));
    t.Post();
}

// Chooses the reader by mode. No connection, no node or tdNon returns before any table is closed,
// so rows read earlier stay in place in those cases; DBClose is what drops them.
void TDatModTableDef::ReadTableDefFromExcel(const TConnectionInfo* inConnectionInfo) {
    if (!inConnectionInfo || inConnectionInfo->ConnetionNode().IsNull())
        return;
    switch (inConnectionInfo->TableDefMode()) {
    case TTableDefMode::tdNon:
        return;
    case TTableDefMode::tdAdo:
    case TTableDefMode::tdAdo_1Sheet:
        ReadByAdo(*inConnectionInfo);
        return;
    case TTableDefMode::tdFileList:
    case TTableDefMode::tdFile:
    case TTableDefMode::tdFolder:
        ReadByWorkbook(*inConnectionInfo);
        return;
    }
}

void TDatModTableDef::ReadByWorkbook(const TConnectionInfo& info) {
    // Closed before any check, so every early return below leaves no definitions of an earlier
    // connection behind.
    FExcelTableListClt->Close();
    FExcelFeildListClt->Close();
    FJapaneseModeEnabled = false;

    const TTableDefMode mode = info.TableDefMode();
    const TXmlElement def = info.ConnetionNode().TableDef();
    QString source;
    if (mode == TTableDefMode::tdFolder) {
        source = Key(def, QStringLiteral("TableDefFolder")).trimmed();
        if (source.isEmpty())
            return;
        if (!QFileInfo(source).isDir()) {
            MyMessageDlg(QStringLiteral("テーブル定義フォルダが見つかりません。"), TMsgDlgType::mtError,
                         {TMsgDlgBtn::mbOK});
            return;
        }
    } else {
        source = Key(def, QStringLiteral("TableDefFileName")).trimmed();
        if (source.isEmpty())
            return;
        source = ResolveDefFilePath(source, SettingsFolderOf(info));
        if (!QFileInfo(source).isFile()) {
            // Only tdFile reports a file that is not found; tdFileList ends without a message and
            // without definitions.
            if (mode == TTableDefMode::tdFile)
                MyMessageDlg(QStringLiteral("テーブル定義ファイルが見つかりません。"), TMsgDlgType::mtError,
                             {TMsgDlgBtn::mbOK});
            return;
        }
    }

    const QString schemaCell = Key(def, QStringLiteral("SchemaCell"));
    const QString tableNameCell = Key(def, QStringLiteral("TableNameCell"));
    const QString tableJapaneseNameCell = Key(def, QStringLiteral("TableJapaneseNameCell"));
    const QString tableCommentCell = Key(def, QStringLiteral("TableCommentCell"));
    const QString fieldNameCell = Key(def, QStringLiteral("FieldNameCell"));
    const QString fieldJapaneseNameCell = Key(def, QStringLiteral("FieldJapaneseNameCell"));
    const QString fieldCommentCell = Key(def, QStringLiteral("FieldCommentCell"));

    // A generic lambda, so each catch clause passes its own exception type on to
    // ShowExceptionMessage.
    auto fail = [this](const auto& e) {
        // Rows already written are not definitions: a read that failed leaves none, so nothing
        // half-read is applied to the schema or cached.
        FExcelTableListClt->Close();
        FExcelFeildListClt->Close();
        ShowExceptionMessage(e);
        MyMessageDlg(QStringLiteral("テーブル定義の取得に失敗しました。"), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
    };
    // Reads everything into the reader's own tables first and copies it over afterwards. The
    // reader lives inside this block, so its tables must not be used beyond it.
    try {
        TTableDefReader reader;
        switch (mode) {
        case TTableDefMode::tdFileList:
            reader.ReadOneFileWithListDef(source, ListSheetKey(def), schemaCell, tableNameCell,
                                          tableJapaneseNameCell, tableCommentCell, fieldNameCell,
                                          fieldJapaneseNameCell, fieldCommentCell);
            break;
        case TTableDefMode::tdFile:
            reader.ReadOneFileDef(source, schemaCell, tableNameCell, tableJapaneseNameCell, tableCommentCell,
                                  fieldNameCell, fieldJapaneseNameCell, fieldCommentCell);
            break;
        default:
            reader.ReadFolderDef(source, schemaCell, tableNameCell, tableJapaneseNameCell, tableCommentCell,
                                 fieldNameCell, fieldJapaneseNameCell, fieldCommentCell);
            break;
        }

        CreateTables();
        TMemTable& readTables = reader.TableDataSet();
        struct TTableNames {
            QString Name, JapaneseName;
        };
        // From TableIndex to the table's names, because the reader's column rows carry only the
        // index.
        QHash<int, TTableNames> byIndex;
        int tableNo = 0;
        for (readTables.First(); !readTables.Eof(); readTables.Next()) {
            const QString name = FieldText(readTables, QStringLiteral("Name"));
            const QString japanese = FieldText(readTables, QStringLiteral("JapaneseName"));
            const int index = readTables.FieldByName(QStringLiteral("TableIndex"))->AsInteger();
            if (!byIndex.contains(index))
                byIndex.insert(index, {name, japanese});
            if (name.isEmpty() && japanese.isEmpty())
                continue;
            // Tables are numbered afresh from 0 in reading order, which the index on TABLE_NO then
            // keeps in the view.
            AppendTable(tableNo++, FieldText(readTables, QStringLiteral("Schema")), name, japanese,
                        FieldText(readTables, QStringLiteral("Comment")));
        }

        TMemTable& readFields = reader.FieldDataSet();
        try {
            int columnNo = 0;
            for (readFields.First(); !readFields.Eof(); readFields.Next()) {
                const auto table =
                    byIndex.constFind(readFields.FieldByName(QStringLiteral("TableIndex"))->AsInteger());
                const QString name = FieldText(readFields, QStringLiteral("Name"));
                const QString japanese = FieldText(readFields, QStringLiteral("JapaneseName"));
                // A column needs a known table and both of its names. Rows left out use no number:
                // with A and C complete and B lacking its Japanese name, A gets 0 and C gets 1.
                if (table == byIndex.constEnd() || name.isEmpty() || japanese.isEmpty())
                    continue;
                AppendField(columnNo++, table->Name, table->JapaneseName, name, japanese,
                            FieldText(readFields, QStringLiteral("Comment")));
            }
        } catch (const std::exception&) {
            // A column list that breaks off still leaves the tables and the columns read so far.
        }
        readTables.Close();
        readFields.Close();
    } catch (const Exception& e) {
        fail(e);
    } catch (const std::exception& e) {
        fail(e);
    }
    // After a failure both tables are closed, so this turns the mode off; a column list that broke
    // off leaves them open and the mode on.
    FJapaneseModeEnabled = BothOpen();
}

// Opens one worksheet as a table. The Excel provider names a worksheet with a trailing "$", so
// "Sheet1" is asked for as "Sheet1$". Errors are left to the caller; ReadByAdo relies on them to
// try a table's second sheet name.
void TDatModTableDef::OpenSheet(const QString& sheetName) {
    FADODataSetExcel->Close();
    FADODataSetExcel->SetCommandText(sheetName + u'$');
    FADODataSetExcel->Open();
}

// Reads in two steps over one connection: first the table list from the list sheet, then the
// columns, either from that same sheet (tdAdo_1Sheet) or from a sheet per table. The list step
// must succeed before the columns are tried; a failure that reaches either outer catch closes the
// tables.
void TDatModTableDef::ReadByAdo(const TConnectionInfo& info) {
    FExcelTableListClt->Close();
    FExcelFeildListClt->Close();
    FJapaneseModeEnabled = false;

    const TTableDefMode mode = info.TableDefMode();
    const bool oneSheet = mode == TTableDefMode::tdAdo_1Sheet;
    const TXmlElement def = info.ConnetionNode().TableDef();
    const QString file =
        ResolveDefFilePath(Key(def, QStringLiteral("TableDefFileName")), SettingsFolderOf(info));
    if (!QFileInfo(file).isFile())
        return;
    const QString listSheet = ListSheetKey(def);
    const QString schemaCol = Key(def, QStringLiteral("SchemaColName"));
    const QString tableCol = Key(def, QStringLiteral("TableColName"));
    const QString tableJapaneseCol = Key(def, QStringLiteral("TableJapaneseColName"));
    const QString tableCommentCol = Key(def, QStringLiteral("TabeleCommentColName"));
    const QString fieldCol = Key(def, QStringLiteral("FieldColName"));
    const QString fieldJapaneseCol = Key(def, QStringLiteral("FieldJapaneseColName"));
    const QString fieldCommentCol = Key(def, QStringLiteral("FieldCommentColName"));

    struct TTableRow {
        QString Name, JapaneseName;
    };
    // Keeps the names in memory because the data set that reads the list is reopened on other
    // sheets for the columns.
    std::vector<TTableRow> tableRows;
    try {
        FADOCntExcel->Close();
        FADOCntExcel->SetConnectionString(MakeExcelConnectionString(file));
        FADOCntExcel->Open();
        FExcelTableListClt->CreateDataSet();
        OpenSheet(listSheet);
        TADODataSet& sheet = *FADODataSetExcel;
        // Columns are bound to the sheet now open, so these must come after OpenSheet and not be
        // used once another sheet is opened.
        const TSheetColumn schema(sheet, schemaCol), name(sheet, tableCol), japanese(sheet, tableJapaneseCol),
            comment(sheet, tableCommentCol);
        QSet<QString> taken;
        int blanks = 0;
        for (sheet.First(); !sheet.Eof(); sheet.Next()) {
            const QString tableName = name.Text();
            const QString japaneseName = japanese.Text();
            // Blank rows are counted over the whole sheet, not only those standing together.
            if (tableName.isEmpty() && japaneseName.isEmpty()) {
                // MaxAdoBlankRows blank rows are let through; the next one ends the reading.
                if (++blanks > MaxAdoBlankRows)
                    break;
                continue;
            }
            // With one sheet, a table's name stands on each of its column rows. Names T1, T1, T2
            // give two tables, numbered 0 and 1. Names are compared exactly here, so T1 and t1
            // count as two.
            if (oneSheet) {
                if (taken.contains(tableName))
                    continue;
                taken.insert(tableName);
            }
            AppendTable(int(tableRows.size()), schema.Text(), tableName, japaneseName, comment.Text());
            tableRows.push_back({tableName, japaneseName});
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        MyMessageDlg(QStringLiteral("テーブル一覧の取得に失敗しました。"), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
        FADODataSetExcel->Close();
        FADOCntExcel->Close();
        FExcelTableListClt->Close();
        return;
    }

    // The column rows of the open sheet, with the table names each row takes.
    auto readColumns = [&](const std::function<TTableRow()>& tableOf, int& columnNo) {
        TADODataSet& sheet = *FADODataSetExcel;
        const TSheetColumn name(sheet, fieldCol), japanese(sheet, fieldJapaneseCol),
            comment(sheet, fieldCommentCol);
        struct TColumnRow {
            TTableRow Table;
            QString Name, JapaneseName, Comment;
        };
        std::vector<TColumnRow> rows;
        int blanks = 0;
        for (sheet.First(); !sheet.Eof(); sheet.Next()) {
            const QString columnName = name.Text();
            const QString japaneseName = japanese.Text();
            // A column whose heading is found must be filled; one that is not found is not asked
            // for. A sheet with no Japanese heading therefore still gives its physical names.
            if ((name.Present() && columnName.isEmpty()) || (japanese.Present() && japaneseName.isEmpty())) {
                if (++blanks > MaxAdoBlankRows)
                    break;
                continue;
            }
            // tableOf is called while the cursor is on this row, since on a single sheet the table
            // names come from the row itself.
            rows.push_back({tableOf(), columnName, japaneseName, comment.Text()});
        }
        // Only a sheet read to its end gives columns, so a table whose own sheet breaks off
        // does not keep half of them before the next sheet is tried.
        for (const TColumnRow& r : rows)
            AppendField(columnNo++, r.Table.Name, r.Table.JapaneseName, r.Name, r.JapaneseName, r.Comment);
    };

    try {
        FExcelFeildListClt->CreateDataSet();
        int columnNo = 0;
        if (oneSheet) {
            // The list sheet is still open from the first step; readColumns goes back to its first
            // row.
            TADODataSet& sheet = *FADODataSetExcel;
            const TSheetColumn tableName(sheet, tableCol), tableJapanese(sheet, tableJapaneseCol);
            readColumns([&] { return TTableRow{tableName.Text(), tableJapanese.Text()}; }, columnNo);
        } else {
            for (const TTableRow& table : tableRows) {
                // The physical name is tried before the Japanese one. The break after readColumns
                // ends this loop at the first sheet read through, so a table's columns are not
                // added twice even when both sheets exist.
                for (const QString& sheetName : {table.Name, table.JapaneseName}) {
                    try {
                        OpenSheet(sheetName);
                        readColumns([&] { return table; }, columnNo);
                        break;
                    } catch (const std::exception&) {
                        // The sheet is missing or unreadable: the next name, or no columns.
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // The table list was read but its columns could not be taken in: without them the
        // definitions are not whole, so none are used.
        ShowExceptionMessage(e);
        MyMessageDlg(QStringLiteral("テーブル定義の取得に失敗しました。"), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
        FExcelTableListClt->Close();
        FExcelFeildListClt->Close();
    }
    FADODataSetExcel->Close();
    FADOCntExcel->Close();
    FJapaneseModeEnabled = BothOpen();
}

// Gives the first row in view order whose table name equals the argument without regard to case,
// or InvalidRowId when the list is closed, has no such name or the lookup throws.
TRowId TDatModTableDef::FindTable(const QString& inDBTableName) {
    TMemTable& t = *FExcelTableListClt;
    if (!t.Active())
        return InvalidRowId;
    try {
        // Before Lookups, so that any change this call makes to the table is in the stamp that
        // Lookups compares.
        t.CheckBrowseMode();
        const TLookups& l = Lookups(false);
        const TField* name = t.FieldByName(kTableName);
        const auto it = l.TableByName.constFind(FoldKey(inDBTableName));
        if (it != l.TableByName.cend())
            for (const TRowId row : *it)
                if (SameName(name->AsStringAt(row), inDBTableName))
                    return row;
    } catch (const std::exception&) {
        // A definition that cannot be looked up counts as not defined; the physical names still show.
    }
    return InvalidRowId;
}

namespace {

// InvalidRowId gives empty text before the field is touched, so the getters below can pass on
// FindTable's result unchecked, even with a closed table.
QString TextAt(TDataSet& t, const QString& field, TRowId row) {
    return row == InvalidRowId ? QString() : t.FieldByName(field)->AsStringAt(row);
}

} // namespace

QString TDatModTableDef::GetJapaneseTableName(const QString& inDBTableName) {
    return TextAt(*FExcelTableListClt, kJapaneseTableName, FindTable(inDBTableName));
}

QString TDatModTableDef::GetSchemaName(const QString& inDBTableName) {
    return TextAt(*FExcelTableListClt, kSchemaName, FindTable(inDBTableName));
}

QString TDatModTableDef::GetTableCommnet(const QString& inDBTableName) {
    return TextAt(*FExcelTableListClt, kComment, FindTable(inDBTableName));
}

// Unlike the single getters, tells a table that is not defined (false) from one whose texts are
// empty (true), and does so with one lookup for both texts.
bool TDatModTableDef::GetTableInfo(const QString& inDBTableName, QString& outJAPANESE_TABLE_NAME,
                                   QString& outComment) {
    outJAPANESE_TABLE_NAME.clear();
    outComment.clear();
    const TRowId row = FindTable(inDBTableName);
    if (row == InvalidRowId)
        return false;
    outJAPANESE_TABLE_NAME = TextAt(*FExcelTableListClt, kJapaneseTableName, row);
    outComment = TextAt(*FExcelTableListClt, kComment, row);
    return true;
}

// Looks for the column in its own table only and returns false when it is not there; borrowing
// from other tables is left to GetJapaneseFieldName. The outputs are cleared first, so no old
// texts remain in them when nothing is found.
bool TDatModTableDef::GetFieldInfo(const QString& inDBTableName, const QString& inDBFieldName,
                                   QString& outJAPANESE_TABLE_NAME, QString& outJAPANESE_COLUMN,
                                   QString& outComment) {
    outJAPANESE_TABLE_NAME.clear();
    outJAPANESE_COLUMN.clear();
    outComment.clear();
    if (!BothOpen())
        return false;
    TMemTable& t = *FExcelFeildListClt;
    try {
        t.CheckBrowseMode();
        const TLookups& l = Lookups(true);
        const TField* table = t.FieldByName(kTableName);
        const TField* column = t.FieldByName(kColumnName);
        const auto it =
            l.FieldByTableColumn.constFind(FoldKey(inDBTableName) + QChar(0) + FoldKey(inDBFieldName));
        if (it == l.FieldByTableColumn.cend())
            return false;
        for (const TRowId row : *it) {
            if (!SameName(table->AsStringAt(row), inDBTableName) ||
                !SameName(column->AsStringAt(row), inDBFieldName))
                continue;
            outJAPANESE_TABLE_NAME = TextAt(t, kJapaneseTableName, row);
            outJAPANESE_COLUMN = TextAt(t, kJapaneseColumnName, row);
            outComment = TextAt(t, kComment, row);
            return true;
        }
    } catch (const std::exception&) {
        // A definition that cannot be looked up counts as not defined; the physical names still show.
    }
    return false;
}

QString TDatModTableDef::GetJapaneseFieldName(const QString& inDBTableName, const QString& inDBFeildName) {
    TMemTable& t = *FExcelFeildListClt;
    if (!t.Active())
        return QString();
    try {
        t.CheckBrowseMode();
        const TLookups& l = Lookups(true);
        const TField* table = t.FieldByName(kTableName);
        const TField* column = t.FieldByName(kColumnName);
        const QString columnKey = FoldKey(inDBFeildName);
        const auto own = l.FieldByTableColumn.constFind(FoldKey(inDBTableName) + QChar(0) + columnKey);
        if (own != l.FieldByTableColumn.cend()) {
            for (const TRowId row : *own) {
                if (!SameName(table->AsStringAt(row), inDBTableName) ||
                    !SameName(column->AsStringAt(row), inDBFeildName))
                    continue;
                const QString japanese = TextAt(t, kJapaneseColumnName, row);
                if (!japanese.isEmpty())
                    return japanese;
                // The first matching row decides for its own table; without a name there, the
                // search goes on to the other tables instead of ending.
                break;
            }
        }
        // The same column name in another table usually means the same thing (a code or date
        // column repeated across tables). The first such row that has a Japanese name gives it: a
        // row without one, its own table's included, has nothing to give.
        const auto other = l.NamedFieldByColumn.constFind(columnKey);
        if (other != l.NamedFieldByColumn.cend())
            for (const TRowId row : *other)
                if (SameName(column->AsStringAt(row), inDBFeildName))
                    return TextAt(t, kJapaneseColumnName, row);
    } catch (const std::exception&) {
        // A definition that cannot be looked up counts as not defined; the physical names still show.
    }
    return QString();
}

// Data sets are closed before the connection they read through. The indexes need no clearing here,
// since closing the tables changes their stamps.
void TDatModTableDef::DBClose() {
    FADODataSetExcel->Close();
    FADOSchemaTableDs->Close();
    FADOCntExcel->Close();
    FExcelTableListClt->Close();
    FExcelFeildListClt->Close();
    FJapaneseModeEnabled = false;
}

void TDatModTableDef::SaveToFile(const QString& folder) {
    // An empty folder means the process's current directory.
    const QDir dir = folder.isEmpty() ? QDir::current() : QDir(folder);
    FExcelTableListClt->SaveToFile(dir.filePath(QStringLiteral("ExcelTableListClt.cds")));
    FExcelFeildListClt->SaveToFile(dir.filePath(QStringLiteral("ExcelFeildListClt.cds")));
}
