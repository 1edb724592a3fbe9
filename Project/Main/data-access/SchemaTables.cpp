#include "Project/Main/data-access/SchemaTables.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/MainThread.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/MemTable.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SqlKeywords.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// ---- transfer records ----

void TTableSchemaData::Reset() {
    *this = TTableSchemaData();
    TABLE_TYPE_NAME_Value = QStringLiteral("Table");
}

void TSchemaData::Reset() {
    *this = TSchemaData();
}

void TIndexSchemaData::Reset() {
    *this = TIndexSchemaData();
}

namespace {

TField* Find(TDataSet& ds, const char* name) {
    return ds.FindField(QString::fromLatin1(name));
}

QString Text(const TField* f) {
    return f && !f->IsNull() ? f->AsString() : QString();
}

int Int(const TField* f, int fallback = -1) {
    if (!f || f->IsNull())
        return fallback;
    try {
        return f->AsInteger();
    } catch (const std::exception&) {
        return fallback;
    }
}

bool Bool(const TField* f, bool fallback) {
    if (!f || f->IsNull())
        return fallback;
    try {
        return f->AsBoolean();
    } catch (const std::exception&) {
        // A flag given as text ("YES", "NO") by a catalog that has no Boolean type.
        const QString t = f->AsString().trimmed().toUpper();
        return t == u"YES" || t == u"Y" || t == u"TRUE" || t == u"1";
    }
}

QString FieldText(TDataSet& ds, const char* name) {
    return Text(Find(ds, name));
}

} // namespace

// ---- adapters ----

TCustomTableSchemaData::TCustomTableSchemaData(TCustomConnectionMod& AOwner, TDataSet& ATargetDataSet)
    : FOwner(&AOwner), FTargetDataSet(&ATargetDataSet), FTableDefMod(&AOwner.TableDef()) {}

void TCustomTableSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    TABLE_CATALOG = Find(ADataSet, "TABLE_CATALOG");
    TABLE_SCHEMA = Find(ADataSet, "TABLE_SCHEMA");
    TABLE_NAME = Find(ADataSet, "TABLE_NAME");
    TABLE_TYPE = Find(ADataSet, "TABLE_TYPE");
}

void TCustomTableSchemaData::GetTableData(TTableSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = Text(TABLE_CATALOG);
    Data.TABLE_SCHEMA_Value = Text(TABLE_SCHEMA);
    Data.TABLE_NAME_Value = Text(TABLE_NAME);
    if (TABLE_TYPE && !TABLE_TYPE->IsNull())
        Data.TABLE_TYPE_NAME_Value = FOwner->TalbleTypeToName(TABLE_TYPE->Value());
    if (!Data.TABLE_NAME_Value.isEmpty())
        FTableDefMod->GetTableInfo(Data.TABLE_NAME_Value, Data.JAPANESE_TABLE_NAME_Value, Data.COMMENT_Value);
}

TCustomColumnSchemaData::TCustomColumnSchemaData(TCustomConnectionMod& AOwner, const QString& ATableName,
                                                 const QString& ACatalogName, const QString& ASchemaName,
                                                 TDataSet& ATargetDataSet)
    : FOwner(&AOwner), FTargetDataSet(&ATargetDataSet), FSchemaName(ASchemaName), FCatalogName(ACatalogName),
      FTableName(ATableName), FTableDefMod(&AOwner.TableDef()) {}

void TCustomColumnSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    TABLE_CATALOGE = Find(ADataSet, "TABLE_CATALOG");
    TABLE_SCHEMA = Find(ADataSet, "TABLE_SCHEMA");
    TABLE_NAME = Find(ADataSet, "TABLE_NAME");
    TABLE_COMMENT = Find(ADataSet, "TABLE_COMMENT");
    COLUMN_NAME = Find(ADataSet, "COLUMN_NAME");
    COLUMN_FLAGS = Find(ADataSet, "COLUMN_FLAGS");
    IS_NULLABLE = Find(ADataSet, "IS_NULLABLE");
    DATA_TYPE = Find(ADataSet, "DATA_TYPE");
    DATA_SUBTYPE = Find(ADataSet, "DATA_SUBTYPE");
    DATA_TYPE_NAME = Find(ADataSet, "DATA_TYPE_NAME");
    CHARACTER_MAXIMUM_LENGTH = Find(ADataSet, "CHARACTER_MAXIMUM_LENGTH");
    BYTES_PER_CHARACTER = Find(ADataSet, "BYTES_PER_CHARACTER");
    NUMERIC_PRECISION = Find(ADataSet, "NUMERIC_PRECISION");
    NUMERIC_SCALE = Find(ADataSet, "NUMERIC_SCALE");
    COLUMN_DEFAULT = Find(ADataSet, "COLUMN_DEFAULT");
    COLUMN_COMMENT = Find(ADataSet, "COLUMN_COMMENT");
    INDEX_NAME = Find(ADataSet, "INDEX_NAME");
    PRIMARY_KEY = Find(ADataSet, "PRIMARY_KEY");
    UNIQUE = Find(ADataSet, "UNIQUE");
    ORDINAL_POSITION = Find(ADataSet, "ORDINAL_POSITION");
}

void TCustomColumnSchemaData::GetColoumnData(TSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = TABLE_CATALOGE ? Text(TABLE_CATALOGE) : FCatalogName;
    Data.TABLE_SCHEMA_Value = TABLE_SCHEMA ? Text(TABLE_SCHEMA) : FSchemaName;
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.TABLE_COMMENT_Value = Text(TABLE_COMMENT);
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    Data.COLUMN_NO_Value = Int(ORDINAL_POSITION);
    Data.IS_NULLABLE_Value = Bool(IS_NULLABLE, true);
    Data.DATA_TYPE_Value = Int(DATA_TYPE);
    Data.DATA_TYPE_NAME_Value = Text(DATA_TYPE_NAME);
    if (Data.DATA_TYPE_NAME_Value.isEmpty() && Data.DATA_TYPE_Value != -1)
        Data.DATA_TYPE_NAME_Value = FOwner->GetTypeName(Data.DATA_TYPE_Value, Int(DATA_SUBTYPE, 0));
    Data.CHARACTER_MAXIMUM_LENGTH_Value = Int(CHARACTER_MAXIMUM_LENGTH);
    Data.NUMERIC_PRECISION_Value = Int(NUMERIC_PRECISION);
    Data.NUMERIC_SCALE_Value = Int(NUMERIC_SCALE);
    Data.COLUMN_DEFAULT_Value = Text(COLUMN_DEFAULT);
    if (Data.CHARACTER_MAXIMUM_LENGTH_Value > 0)
        Data.SIZE_Value = QString::number(Data.CHARACTER_MAXIMUM_LENGTH_Value);
    else if (Data.NUMERIC_PRECISION_Value > 0)
        Data.SIZE_Value =
            Data.NUMERIC_SCALE_Value > 0
                ? QStringLiteral("%1,%2").arg(Data.NUMERIC_PRECISION_Value).arg(Data.NUMERIC_SCALE_Value)
                : QString::number(Data.NUMERIC_PRECISION_Value);
    const QString upperType = Data.DATA_TYPE_NAME_Value.toUpper();
    Data.IS_FIXED_CHAR_Value = upperType == u"CHAR" || upperType == u"NCHAR" || upperType == u"BPCHAR" ||
                               upperType.startsWith(QLatin1String("CHAR(")) ||
                               upperType.startsWith(QLatin1String("CHARACTER("));
    QString jpTable, jpColumn, comment;
    if (FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jpTable, jpColumn,
                                   comment)) {
        Data.JAPANESE_TABLE_NAME_Value = jpTable;
        Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
        Data.COMMENT_Value = comment;
    } else {
        QString tableComment;
        FTableDefMod->GetTableInfo(Data.TABLE_NAME_Value, Data.JAPANESE_TABLE_NAME_Value, tableComment);
    }
    // The database's own remark stands where the definitions give none.
    if (Data.COMMENT_Value.isEmpty())
        Data.COMMENT_Value = Text(COLUMN_COMMENT);
}

TCustomIndexSchemaData::TCustomIndexSchemaData(TCustomConnectionMod& AOwner, const QString& ATableName,
                                               const QString& ACatalogName, const QString& ASchemaName,
                                               TDataSet& ATargetDataSet)
    : FOwner(&AOwner), FTargetDataSet(&ATargetDataSet), FSchemaName(ASchemaName), FCatalogName(ACatalogName),
      FTableName(ATableName), FTableDefMod(&AOwner.TableDef()) {}

void TCustomIndexSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    TABLE_CATALOGE = Find(ADataSet, "TABLE_CATALOG");
    TABLE_SCHEMA = Find(ADataSet, "TABLE_SCHEMA");
    TABLE_NAME = Find(ADataSet, "TABLE_NAME");
    INDEX_NAME = Find(ADataSet, "INDEX_NAME");
    COLUMN_NAME = Find(ADataSet, "COLUMN_NAME");
    PRIMARY_KEY = Find(ADataSet, "PRIMARY_KEY");
    UNIQUE = Find(ADataSet, "UNIQUE");
    ORDINAL_POSITION = Find(ADataSet, "ORDINAL_POSITION");
    SORT_ORDER = Find(ADataSet, "SORT_ORDER");
}

void TCustomIndexSchemaData::GetIndexData(TIndexSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = TABLE_CATALOGE ? Text(TABLE_CATALOGE) : FCatalogName;
    Data.TABLE_SCHEMA_Value = TABLE_SCHEMA ? Text(TABLE_SCHEMA) : FSchemaName;
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.INDEX_NAME_Value = Text(INDEX_NAME);
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    Data.COLUMN_NO_Value = Int(ORDINAL_POSITION);
    Data.IS_PRIMARY_Value = Bool(PRIMARY_KEY, false);
    Data.IS_UNIQUE_Value = Bool(UNIQUE, false) || Data.IS_PRIMARY_Value;
    Data.SORT_ORDER_Value = Text(SORT_ORDER);
    QString jpTable, jpColumn, comment;
    FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jpTable, jpColumn, comment);
    Data.JAPANESE_TABLE_NAME_Value = jpTable;
    Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
    Data.COMMENT_Value = comment;
}

// ---- factories of the module ----

std::unique_ptr<TCustomTableSchemaData> TCustomConnectionMod::CreateTableSchemaData(TDataSet& ARowset) {
    return std::make_unique<TCustomTableSchemaData>(*this, ARowset);
}

std::unique_ptr<TCustomColumnSchemaData> TCustomConnectionMod::CreateColumnSchemaData(const QString& ATable,
                                                                                      const QString& ACatalog,
                                                                                      const QString& ASchema,
                                                                                      TDataSet& ARowset) {
    return std::make_unique<TCustomColumnSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

std::unique_ptr<TCustomIndexSchemaData> TCustomConnectionMod::CreateIndexSchemaData(const QString& ATable,
                                                                                    const QString& ACatalog,
                                                                                    const QString& ASchema,
                                                                                    TDataSet& ARowset) {
    return std::make_unique<TCustomIndexSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

// ---- the imports ----

namespace {

// An index order set for the span of an import and put back however the import ends (a stop, an
// error): the lists bound to the table must never be left in the import's order.
class TOrderScope {
public:
    TOrderScope(TDataSet& ds, const QString& order)
        : FDs(ds), FIndexName(ds.IndexName()), FFieldNames(ds.IndexFieldNames()),
          // A list already in that order is left as it is: setting an order rebuilds the view of
          // every row, and a table shown passes here several times over the whole table list.
          FChanged(!FIndexName.isEmpty() || FFieldNames != order) {
        if (FChanged)
            ds.SetIndexFieldNames(order);
        else if (ds.Active())
            ds.CheckBrowseMode(); // an edit in progress is posted all the same
    }
    ~TOrderScope() {
        if (!FChanged)
            return;
        try {
            if (!FIndexName.isEmpty())
                FDs.SetIndexName(FIndexName);
            else
                FDs.SetIndexFieldNames(FFieldNames);
        } catch (const std::exception&) {
            // The table was closed meanwhile: it has no order to restore.
        }
    }
    TOrderScope(const TOrderScope&) = delete;
    TOrderScope& operator=(const TOrderScope&) = delete;

private:
    TDataSet& FDs;
    QString FIndexName, FFieldNames;
    bool FChanged;
};

} // namespace

// Finds table rows by the keys the caller has: catalog, schema and name in any combination of
// the first two. Built once per import over the rows then present and kept up to date with the
// rows the import appends, so a large schema is not searched row by row for every column. Each
// combination's map is made when it is first asked for: an import asks one or two of the four.
class TTableRowIndex {
public:
    explicit TTableRowIndex(TMemTable& t) : FTable(t) {
        if (!t.Active())
            return;
        TakeFields();
        const TBookmark keep = t.GetBookmark();
        FRows.reserve(size_t(std::max(0, t.RecordCount())));
        for (t.First(); !t.Eof(); t.Next())
            Put(t.GetBookmark().Row);
        if (t.BookmarkValid(keep))
            t.GotoBookmark(keep);
    }
    void Add(TRowId row) {
        TakeFields();
        Put(row);
    }
    const TMemTable& Table() const { return FTable; }
    // The rows indexed (those present when it was built and those added since).
    int Count() const { return FCount; }
    // The row is still the table's and holds the number (or the keys) it was found by.
    bool Holds(TRowId row, int no) const {
        if (row == InvalidRowId || !FTable.BookmarkValid(TBookmark{row}))
            return false;
        const QVariant v = FTable.FieldByName(QStringLiteral("TABLE_NO"))->ValueAt(row);
        return v.isValid() && !v.isNull() && v.toInt() == no;
    }
    bool Holds(TRowId row, bool useCatalog, bool useSchema, const QString& c, const QString& s,
               const QString& n) const {
        if (row == InvalidRowId || !FTable.BookmarkValid(TBookmark{row}))
            return false;
        auto text = [&](const char* field) {
            return FTable.FieldByName(QString::fromLatin1(field))->ValueAt(row).toString();
        };
        return text("TABLE_NAME") == n && (!useCatalog || text("TABLE_CATALOG") == c) &&
               (!useSchema || text("TABLE_SCHEMA") == s);
    }
    // mask bit 1: catalog given, bit 2: schema given.
    TRowId Find(bool useCatalog, bool useSchema, const QString& c, const QString& s, const QString& n) {
        const int mask = (useCatalog ? 1 : 0) | (useSchema ? 2 : 0);
        if (!FBuilt[mask]) {
            if (!FRows.empty())
                TakeFields();
            FBuilt[mask] = true;
            FByKey[mask].reserve(qsizetype(FRows.size()));
            for (TRowId row : FRows)
                Insert(mask, row);
        }
        return FByKey[mask].value(Key(mask, c, s, n), InvalidRowId);
    }
    TRowId FindNo(int no) const { return FByNo.value(no, InvalidRowId); }

private:
    static QString Key(int mask, const QString& c, const QString& s, const QString& n) {
        QString k;
        k.reserve(((mask & 1) ? c.size() : 0) + ((mask & 2) ? s.size() : 0) + n.size() + 2);
        if (mask & 1)
            k += c;
        k += QChar(0x1F);
        if (mask & 2)
            k += s;
        k += QChar(0x1F);
        k += n;
        return k;
    }
    // The fields of the table as it is now (a table opened again has fields of its own).
    void TakeFields() {
        FCatalog = FTable.FieldByName(QStringLiteral("TABLE_CATALOG"));
        FSchema = FTable.FieldByName(QStringLiteral("TABLE_SCHEMA"));
        FName = FTable.FieldByName(QStringLiteral("TABLE_NAME"));
        FNo = FTable.FieldByName(QStringLiteral("TABLE_NO"));
    }
    void Put(TRowId row) {
        FRows.push_back(row);
        for (int mask = 0; mask < 4; ++mask)
            if (FBuilt[mask])
                Insert(mask, row);
        const QVariant v = FNo->ValueAt(row);
        if (v.isValid() && !v.isNull() && !FByNo.contains(v.toInt()))
            FByNo.insert(v.toInt(), row);
        ++FCount;
    }
    void Insert(int mask, TRowId row) {
        const QString c = (mask & 1) ? FCatalog->ValueAt(row).toString() : QString();
        const QString s = (mask & 2) ? FSchema->ValueAt(row).toString() : QString();
        FByKey[mask].insert(Key(mask, c, s, FName->ValueAt(row).toString()),
                            row); // the first row of a key wins
    }
    TMemTable& FTable;
    TField *FCatalog = nullptr, *FSchema = nullptr, *FName = nullptr, *FNo = nullptr;
    int FCount = 0;
    std::vector<TRowId> FRows;
    bool FBuilt[4] = {false, false, false, false};
    QHash<QString, TRowId> FByKey[4];
    QHash<int, TRowId> FByNo;
};

// The rows of the column (or index) list by table number, in row order; kept up to date with the
// rows appended through Add.
class TRowsByTableNo {
public:
    explicit TRowsByTableNo(TMemTable& t) : FTable(t) {
        if (!t.Active())
            return;
        TField* no = t.FieldByName(QStringLiteral("TABLE_NO"));
        const TBookmark keep = t.GetBookmark();
        for (t.First(); !t.Eof(); t.Next())
            Add(t.GetBookmark().Row, no->IsNull() ? -1 : no->AsInteger());
        if (t.BookmarkValid(keep))
            t.GotoBookmark(keep);
    }
    void Add(TRowId row, int no) {
        FRows[no].push_back(row);
        ++FCount;
    }
    const TMemTable& Table() const { return FTable; }
    int Count() const { return FCount; }
    // The rows of table number no, or false when one of them is no longer what it was (the list
    // changed under the index).
    bool Rows(int no, std::vector<TRowId>& out) const {
        out.clear();
        const auto it = FRows.constFind(no);
        if (it == FRows.constEnd())
            return true;
        TField* field = FTable.FieldByName(QStringLiteral("TABLE_NO"));
        for (TRowId row : *it) {
            if (!FTable.BookmarkValid(TBookmark{row}))
                return false;
            const QVariant v = field->ValueAt(row);
            if (!v.isValid() || v.isNull() || v.toInt() != no)
                return false;
            out.push_back(row);
        }
        return true;
    }

private:
    TMemTable& FTable;
    int FCount = 0;
    QHash<int, std::vector<TRowId>> FRows;
};

namespace {

bool Stopped(const TCustomConnectionMod& mod) {
    return mod.StopGetSchemaFromDB();
}

bool HasRows(TDataSet* ds) {
    return ds && ds->Active() && !ds->IsEmpty();
}

void SetRowField(TMemTable& t, TRowId row, const char* field, const QVariant& value) {
    t.GotoBookmark(TBookmark{row});
    t.Edit();
    t.FieldByName(QString::fromLatin1(field))->SetValue(value);
    t.Post();
}

TRowId LastAppended(TMemTable& t) {
    return t.GetBookmark().Row;
}

// Rows of a schema list written straight into its columns: tens of thousands of rows without an
// insert, an edit buffer and a post each. Every value is stored as AppendRecord would store it,
// and a column not set stays NULL. Finish shows the rows to the list's cursors and leaves this one
// on the last row added, where a run of AppendRecord would have left it. A list with handlers on
// its row events gets its rows through AppendRecord, one by one, so every handler still runs.
class TSchemaRowWriter {
public:
    explicit TSchemaRowWriter(TMemTable& t) : FTable(t), FByRecord(Listened(t)) {
        t.CheckBrowseMode(); // a pending edit is posted first, as an insert would
        if (FByRecord)
            FValues.resize(size_t(t.FieldDefs().Count()));
        else
            FAppend.emplace(t.BeginAppend());
    }
    int Column(const char* name) const {
        const int i = FTable.FieldDefs().IndexOf(QString::fromLatin1(name));
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(QLatin1String(name)));
        return i;
    }
    void Text(int col, const QString& v) {
        if (FAppend)
            FAppend->SetText(col, v);
        else
            FValues[size_t(col)] = v;
    }
    void Int(int col, int v) {
        if (FAppend)
            FAppend->SetInt32(col, v);
        else
            FValues[size_t(col)] = v;
    }
    void IntOrNull(int col, const QVariant& v) {
        if (v.isValid() && !v.isNull())
            Int(col, v.toInt());
    }
    void Bool(int col, bool v) {
        if (FAppend)
            FAppend->SetBool(col, v);
        else
            FValues[size_t(col)] = v;
    }
    TRowId Post() {
        if (FAppend) {
            FAppend->Post();
            return FAppend->LastPosted();
        }
        QVariantList row(FValues.begin(), FValues.end());
        std::fill(FValues.begin(), FValues.end(), QVariant());
        FTable.AppendRecord(row);
        return FTable.GetBookmark().Row;
    }
    void Finish() {
        if (!FAppend)
            return;
        FAppend->Finish();
        if (FAppend->Posted() > 0)
            FTable.Last();
    }

private:
    static bool Listened(const TMemTable& t) {
        return t.BeforeInsert || t.AfterInsert || t.OnNewRecord || t.BeforePost || t.AfterPost ||
               t.BeforeScroll || t.AfterScroll || t.OnCalcFields;
    }
    TMemTable& FTable;
    const bool FByRecord;
    std::optional<TRowAppender> FAppend;
    std::vector<QVariant> FValues;
};

} // namespace

// The module's schema work, kept out of the module's own unit.
class TSchemaWork {
public:
    // The module's lookups, rebuilt when their list is another or has other rows than they know.
    static TTableRowIndex& SharedTableIndex(TCustomConnectionMod& m, bool rebuild = false) {
        TMemTable& t = m.TableSchemaClt();
        if (rebuild || !m.FTableRowIndex || &m.FTableRowIndex->Table() != &t ||
            m.FTableRowIndex->Count() != t.RecordCount())
            m.FTableRowIndex = std::make_shared<TTableRowIndex>(t);
        return *m.FTableRowIndex;
    }
    static TRowsByTableNo& SharedFieldIndex(TCustomConnectionMod& m, bool rebuild = false) {
        TMemTable& t = m.FieldSchemaClt();
        if (rebuild || !m.FFieldRowIndex || &m.FFieldRowIndex->Table() != &t ||
            m.FFieldRowIndex->Count() != t.RecordCount())
            m.FFieldRowIndex = std::make_shared<TRowsByTableNo>(t);
        return *m.FFieldRowIndex;
    }
    static void ForgetIndexes(TCustomConnectionMod& m) {
        m.FTableRowIndex.reset();
        m.FFieldRowIndex.reset();
    }

    static void ImportTableSchema(TCustomConnectionMod& m, TDataSet& rs, int& tableNo) {
        TMemTable& tables = m.TableSchemaClt();
        TCustomConnectionMod::EnsureSchemaTableOpen(tables);
        std::unique_ptr<TCustomTableSchemaData> adapter = m.CreateTableSchemaData(rs);
        adapter->SetTargetDataSet(rs);
        TOrderScope order(tables, QString());
        TSchemaRowWriter out(tables);
        const int cCatalog = out.Column("TABLE_CATALOG"), cSchema = out.Column("TABLE_SCHEMA"),
                  cType = out.Column("TABLE_TYPE"), cNo = out.Column("TABLE_NO"),
                  cName = out.Column("TABLE_NAME"), cJapanese = out.Column("JAPANESE_TABLE_NAME"),
                  cComment = out.Column("COMMENT");
        TTableSchemaData d;
        for (rs.First(); !rs.Eof(); rs.Next()) {
            if (Stopped(m))
                break;
            if (m.IsSystemSchema(rs, true))
                continue;
            adapter->GetTableData(d);
            if (d.TABLE_NAME_Value.isEmpty())
                continue;
            out.Text(cCatalog, d.TABLE_CATALOG_Value);
            out.Text(cSchema, d.TABLE_SCHEMA_Value);
            out.Text(cType, d.TABLE_TYPE_NAME_Value);
            out.Int(cNo, tableNo);
            out.Text(cName, d.TABLE_NAME_Value);
            out.Text(cJapanese, d.JAPANESE_TABLE_NAME_Value);
            out.Text(cComment, d.COMMENT_Value);
            out.Post();
            ++tableNo;
        }
        out.Finish();
    }

    // The table row of (catalog, schema, name), appended when missing and add is on; the flag
    // field is set True either way, since a column (or index) of the table is being imported.
    static TRowId MarkTableSchemaRow(TCustomConnectionMod& m, TTableRowIndex& index, const QString& type,
                                     bool useCatalog, bool useSchema, const QString& catalog,
                                     const QString& schema, const QString& name, const char* flagField,
                                     bool add) {
        TMemTable& tables = m.TableSchemaClt();
        TRowId row = index.Find(useCatalog, useSchema, catalog, schema, name);
        if (row != InvalidRowId) {
            const QVariant flag = tables.FieldByName(QString::fromLatin1(flagField))->ValueAt(row);
            if (!(flag.isValid() && !flag.isNull() && flag.toBool()))
                SetRowField(tables, row, flagField, true);
            return row;
        }
        if (!add)
            return InvalidRowId;
        QString jp, comment;
        m.TableDef().GetTableInfo(name, jp, comment);
        // Known to have columns (one is being imported) and no index rowset of its own to ask.
        tables.AppendRecord({catalog, schema, type, m.FTableNo, name, jp, comment, true, true});
        ++m.FTableNo;
        row = LastAppended(tables);
        index.Add(row);
        return row;
    }

    // A row of a column rowset and the table row its columns go to.
    struct TColumnRowPlace {
        TRowId Row, Table;
    };

    // For a column rowset whose rows came in another order than ColumnRowsOrder names (schema,
    // table name, column number): the rows to read, in that order. The schema and table name
    // order is the table list's own, made by the same sort: the rows are put in the order of
    // their tables' numbers, then of their column numbers, skipping those of tables not listed
    // (which the import skips too) and those of system schemas. Where the table list cannot
    // give the order (tables added from the columns, one table's load, no name columns) the
    // rowset is ordered by its index and read as it stands. False: read the rowset as it stands.
    static bool OrderColumnRows(TCustomConnectionMod& m, TDataSet& rs, TCustomColumnSchemaData& adapter,
                                TTableRowIndex& index, TField* tableNoField, const QString& startCatalog,
                                bool notByTableList, std::vector<TColumnRowPlace>& out) {
        const QString order = m.ColumnRowsOrder(rs);
        if (order.isEmpty())
            return false;
        const QStringList keys = order.split(u';');
        TField* number = keys.size() == 3 ? rs.FindField(keys[2]) : nullptr;
        const bool hasCatalog = adapter.TABLE_CATALOGE != nullptr,
                   hasSchema = adapter.TABLE_SCHEMA != nullptr;
        if (notByTableList || !number || !hasSchema || !adapter.TABLE_NAME ||
            keys[0] != adapter.TABLE_SCHEMA->FieldName() || keys[1] != adapter.TABLE_NAME->FieldName()) {
            rs.SetIndexFieldNames(order);
            return false;
        }
        struct TItem {
            int TableNo, ColumnNo;
            TColumnRowPlace Place;
        };
        struct TTableKey {
            int TableNo;
            QByteArray Schema, Name;
        };
        std::vector<TItem> items;
        std::vector<TTableKey> tablesSeen;
        items.reserve(size_t(std::max(0, rs.RecordCount())));
        QString lastCatalog, lastSchema, lastName;
        bool haveLast = false;
        int lastNo = -1;
        TRowId lastRow = InvalidRowId;
        auto readAsStands = [&] {
            rs.SetIndexFieldNames(order);
            return false;
        };
        for (rs.First(); !rs.Eof(); rs.Next()) {
            const QString rowCatalog = hasCatalog ? Text(adapter.TABLE_CATALOGE) : startCatalog;
            const QString rowSchema = Text(adapter.TABLE_SCHEMA);
            const QString rowName = Text(adapter.TABLE_NAME);
            if (!(haveLast && rowName == lastName && rowSchema == lastSchema && rowCatalog == lastCatalog)) {
                haveLast = true;
                lastCatalog = rowCatalog;
                lastSchema = rowSchema;
                lastName = rowName;
                // A system schema is one of the table's schema: asked once per table.
                lastRow = m.IsSystemSchema(rs, false)
                              ? InvalidRowId
                              : index.Find(hasCatalog, hasSchema, rowCatalog, rowSchema, rowName);
                if (lastRow != InvalidRowId) {
                    const QVariant v = tableNoField->ValueAt(lastRow);
                    if (!v.isValid() || v.isNull())
                        return readAsStands(); // a table without its number has no place
                    lastNo = v.toInt();
                    tablesSeen.push_back(TTableKey{lastNo, rowSchema.toUtf8(), rowName.toUtf8()});
                }
            }
            if (lastRow == InvalidRowId)
                continue;
            if (number->IsNull())
                return readAsStands(); // a column without its number has no place either
            items.push_back(
                TItem{lastNo, number->AsInteger(), TColumnRowPlace{rs.GetBookmark().Row, lastRow}});
        }
        // The table numbers give the order of the names only where they rise with the names,
        // byte by byte, as the table list was sorted: checked once per table.
        std::sort(tablesSeen.begin(), tablesSeen.end(),
                  [](const TTableKey& a, const TTableKey& b) { return a.TableNo < b.TableNo; });
        for (size_t i = 1; i < tablesSeen.size(); ++i) {
            const TTableKey &a = tablesSeen[i - 1], &b = tablesSeen[i];
            const int bySchema = a.Schema.compare(b.Schema);
            if (a.TableNo == b.TableNo ? (bySchema != 0 || a.Name != b.Name)
                                       : !(bySchema < 0 || (bySchema == 0 && a.Name < b.Name)))
                return readAsStands();
        }
        std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
            return a.TableNo != b.TableNo ? a.TableNo < b.TableNo : a.ColumnNo < b.ColumnNo;
        });
        out.clear();
        out.reserve(items.size());
        for (const TItem& i : items)
            out.push_back(i.Place);
        return true;
    }

    static void ImportColumnSchema(TCustomConnectionMod& m, TDataSet& rs, int& colNo, bool& hasCatalog,
                                   bool& hasSchema, const QString& table, const QString& catalog,
                                   const QString& schema, bool allColumns, bool addMissingTables,
                                   TRowId onlyTableRow = InvalidRowId,
                                   TTableRowIndex* sharedIndex = nullptr) {
        TMemTable& tables = m.TableSchemaClt();
        TMemTable& fields = m.FieldSchemaClt();
        TCustomConnectionMod::EnsureSchemaTableOpen(fields);
        TCustomConnectionMod::EnsureSchemaTableOpen(tables);
        hasCatalog = rs.Active() && rs.FindField(QStringLiteral("TABLE_CATALOG"));
        hasSchema = rs.Active() && rs.FindField(QStringLiteral("TABLE_SCHEMA"));
        if (!HasRows(&rs))
            return;
        std::unique_ptr<TCustomColumnSchemaData> adapter =
            m.CreateColumnSchemaData(table, catalog, schema, rs);
        adapter->SetTargetDataSet(rs);
        adapter->SupportORDINAL_POSITION = m.CheckOrdinalPosition(rs);
        hasCatalog = adapter->TABLE_CATALOGE != nullptr;
        hasSchema = adapter->TABLE_SCHEMA != nullptr;
        // Without a catalog or schema column, every row belongs to the current table row's.
        const QString startCatalog = tables.IsEmpty() ? catalog : FieldText(tables, "TABLE_CATALOG");
        const QString startSchema = tables.IsEmpty() ? schema : FieldText(tables, "TABLE_SCHEMA");
        TOrderScope tableOrder(tables, QString());
        TOrderScope fieldOrder(fields, QString());
        std::optional<TTableRowIndex> ownIndex;
        TTableRowIndex& index = sharedIndex ? *sharedIndex : ownIndex.emplace(tables);
        // The rows appended go into the column lookup too, while it is in step with the list.
        TRowsByTableNo* fieldIndex = m.FFieldRowIndex && &m.FFieldRowIndex->Table() == &fields &&
                                             m.FFieldRowIndex->Count() == fields.RecordCount()
                                         ? m.FFieldRowIndex.get()
                                         : nullptr;
        TField* tableNoField = tables.FieldByName(QStringLiteral("TABLE_NO"));
        TSchemaRowWriter out(fields);
        const int cTableNo = out.Column("TABLE_NO"), cColumnNo = out.Column("COLUMN_NO"),
                  cCatalog = out.Column("TABLE_CATALOG"), cSchema = out.Column("TABLE_SCHEMA"),
                  cTable = out.Column("TABLE_NAME"), cJapaneseTable = out.Column("JAPANESE_TABLE_NAME"),
                  cColumn = out.Column("COLUMN_NAME"), cJapaneseColumn = out.Column("JAPANESE_COLUMN_NAME"),
                  cPrimary = out.Column("IS_PRIMARY"), cNullable = out.Column("IS_NULLABLE"),
                  cType = out.Column("DATA_TYPE"), cTypeName = out.Column("DATA_TYPE_NAME"),
                  cLength = out.Column("CHARACTER_MAXIMUM_LENGTH"),
                  cPrecision = out.Column("NUMERIC_PRECISION"), cScale = out.Column("NUMERIC_SCALE"),
                  cVisible = out.Column("Visible"), cWhereCheck = out.Column("WhereCheck"),
                  cComment = out.Column("COMMENT"), cSize = out.Column("SIZE"),
                  cFixed = out.Column("IS_FIXEDCHAR"), cDefault = out.Column("DEFAULT_VALUE");
        // Rows that came unsorted are read in the order they would have come in.
        // Their table rows are known then (found once per table), and system schemas left out.
        std::vector<TColumnRowPlace> readOrder;
        const bool byReadOrder = OrderColumnRows(m, rs, *adapter, index, tableNoField, startCatalog,
                                                 addMissingTables || onlyTableRow != InvalidRowId, readOrder);
        size_t readAt = 0;
        auto first = [&] {
            if (!byReadOrder)
                rs.First();
            else if (!readOrder.empty())
                rs.GotoBookmark(TBookmark{readOrder.front().Row});
        };
        auto atEnd = [&] { return byReadOrder ? readAt >= readOrder.size() : rs.Eof(); };
        auto next = [&] {
            if (!byReadOrder)
                rs.Next();
            else if (++readAt < readOrder.size())
                rs.GotoBookmark(TBookmark{readOrder[readAt].Row});
        };
        QString lastCatalog, lastSchema, lastName;
        bool haveLast = false;
        TRowId lastTableRow = InvalidRowId;
        // The number of the table row the last column went to.
        TRowId tableNoRow = InvalidRowId;
        QVariant tableNo;
        bool stopped = false;
        TSchemaData d;
        for (first(); !atEnd(); next()) {
            if (Stopped(m)) {
                stopped = true;
                break;
            }
            const TRowId placed = byReadOrder ? readOrder[readAt].Table : InvalidRowId;
            QString rowCatalog, rowSchema, rowName;
            bool sameTable;
            if (byReadOrder && haveLast && placed == lastTableRow) {
                sameTable = true;
                rowCatalog = lastCatalog;
                rowSchema = lastSchema;
                rowName = lastName;
            } else {
                if (!byReadOrder && m.IsSystemSchema(rs, false))
                    continue;
                rowCatalog = hasCatalog ? Text(adapter->TABLE_CATALOGE) : startCatalog;
                rowSchema = hasSchema ? Text(adapter->TABLE_SCHEMA) : startSchema;
                rowName = adapter->TABLE_NAME ? Text(adapter->TABLE_NAME) : table;
                // A table's columns come one after another: the rows after its first take the
                // table row found for the first.
                sameTable = !byReadOrder && haveLast && rowName == lastName && rowSchema == lastSchema &&
                            rowCatalog == lastCatalog;
            }
            // The table row found for the remark is the row of the columns, unless the import
            // adds tables (a remark finds only a table that was there before).
            TRowId found = InvalidRowId;
            bool looked = false;
            if (!sameTable && adapter->TABLE_COMMENT) {
                const QString comment = Text(adapter->TABLE_COMMENT);
                found =
                    byReadOrder ? placed : index.Find(hasCatalog, hasSchema, rowCatalog, rowSchema, rowName);
                looked = true;
                // An empty remark of the database does not wipe one from the table definitions.
                if (found != InvalidRowId && !comment.isEmpty())
                    SetRowField(tables, found, "COMMENT", comment);
            }
            TRowId tableRow;
            if (sameTable)
                tableRow = lastTableRow;
            else if (addMissingTables)
                tableRow = MarkTableSchemaRow(m, index, QStringLiteral("Table"), hasCatalog, hasSchema,
                                              rowCatalog, rowSchema, rowName, "GotFieldInfo", true);
            else if (byReadOrder)
                tableRow = placed;
            else
                tableRow = looked ? found : index.Find(hasCatalog, hasSchema, rowCatalog, rowSchema, rowName);
            haveLast = true;
            lastCatalog = rowCatalog;
            lastSchema = rowSchema;
            lastName = rowName;
            lastTableRow = tableRow;
            // A load for one table takes that table's rows only: a back end whose column rowset
            // cannot be narrowed to one table answers every table's columns, and those of the
            // others come with their own first display.
            if (tableRow == InvalidRowId || (onlyTableRow != InvalidRowId && tableRow != onlyTableRow))
                continue;
            adapter->GetColoumnData(d);
            if (d.TABLE_NAME_Value.isEmpty())
                continue;
            int no = colNo;
            if (adapter->SupportORDINAL_POSITION && d.COLUMN_NO_Value != -1)
                no = d.COLUMN_NO_Value;
            if (tableRow != tableNoRow) {
                tableNoRow = tableRow;
                tableNo = tableNoField->ValueAt(tableRow);
            }
            out.IntOrNull(cTableNo, tableNo);
            out.Int(cColumnNo, no);
            out.Text(cCatalog, rowCatalog);
            out.Text(cSchema, rowSchema);
            out.Text(cTable, d.TABLE_NAME_Value);
            out.Text(cJapaneseTable, d.JAPANESE_TABLE_NAME_Value);
            out.Text(cColumn, d.COLUMN_NAME_Value);
            out.Text(cJapaneseColumn, d.JAPANESE_COLUMN_NAME_Value);
            out.Bool(cPrimary, false);
            out.Bool(cNullable, d.IS_NULLABLE_Value);
            if (d.DATA_TYPE_Value != -1)
                out.Int(cType, d.DATA_TYPE_Value);
            out.Text(cTypeName, d.DATA_TYPE_NAME_Value);
            out.Int(cLength, d.CHARACTER_MAXIMUM_LENGTH_Value);
            out.Int(cPrecision, d.NUMERIC_PRECISION_Value);
            out.Int(cScale, d.NUMERIC_SCALE_Value);
            out.Bool(cVisible, false);
            out.Bool(cWhereCheck, false);
            out.Text(cComment, d.COMMENT_Value);
            out.Text(cSize, d.SIZE_Value);
            out.Bool(cFixed, d.IS_FIXED_CHAR_Value);
            out.Text(cDefault, d.COLUMN_DEFAULT_Value.left(50));
            const TRowId added = out.Post();
            if (fieldIndex)
                fieldIndex->Add(added, tableNo.toInt());
            ++colNo;
        }
        out.Finish();
        if (allColumns && !stopped)
            MarkAll(tables, "GotFieldInfo");
    }

    static void ImportIndexSchema(TCustomConnectionMod& m, TDataSet& rs, int& indexNo, int tableNo,
                                  bool hasCatalog, bool hasSchema, const QString& table,
                                  const QString& catalog, const QString& schema, bool allIndexes,
                                  TTableRowIndex* sharedIndex = nullptr) {
        TMemTable& tables = m.TableSchemaClt();
        TMemTable& fields = m.FieldSchemaClt();
        TMemTable& indexes = m.IndexSchemaClt();
        TCustomConnectionMod::EnsureSchemaTableOpen(indexes);
        if (!HasRows(&rs))
            return;
        TCustomConnectionMod::EnsureSchemaTableOpen(fields);
        std::unique_ptr<TCustomIndexSchemaData> adapter = m.CreateIndexSchemaData(table, catalog, schema, rs);
        adapter->SetTargetDataSet(rs);
        adapter->SupportORDINAL_POSITION = m.CheckOrdinalPosition(rs);
        TOrderScope tableOrder(tables, QString());
        TOrderScope indexOrder(indexes, QString());
        std::optional<TTableRowIndex> ownIndex;
        TTableRowIndex& index = sharedIndex ? *sharedIndex : ownIndex.emplace(tables);
        TField* tableNoField = tables.FieldByName(QStringLiteral("TABLE_NO"));
        // Columns by (table number, name), for the primary-key flag: those of the one table
        // when the rowset is one table's, so a table shown does not pass over every column.
        QHash<QString, TRowId> columns;
        std::vector<TRowId> ofTable;
        if (tableNo != -1 && SharedFieldIndex(m).Rows(tableNo, ofTable)) {
            TField* name = fields.FieldByName(QStringLiteral("COLUMN_NAME"));
            for (TRowId row : ofTable) {
                const QString k = QString::number(tableNo) + QChar(0x1F) + name->ValueAt(row).toString();
                if (!columns.contains(k))
                    columns.insert(k, row);
            }
        } else {
            TOrderScope fieldOrder(fields, QString());
            const TBookmark keep = fields.GetBookmark();
            for (fields.First(); !fields.Eof(); fields.Next()) {
                const QString k =
                    FieldText(fields, "TABLE_NO") + QChar(0x1F) + FieldText(fields, "COLUMN_NAME");
                if (!columns.contains(k))
                    columns.insert(k, fields.GetBookmark().Row);
            }
            if (fields.BookmarkValid(keep))
                fields.GotoBookmark(keep);
        }
        bool stopped = false;
        TIndexSchemaData d;
        for (rs.First(); !rs.Eof(); rs.Next()) {
            if (Stopped(m)) {
                stopped = true;
                break;
            }
            if (m.IsSystemSchema(rs, false))
                continue;
            const QString rowCatalog = adapter->TABLE_CATALOGE ? Text(adapter->TABLE_CATALOGE) : catalog;
            const QString rowSchema = adapter->TABLE_SCHEMA ? Text(adapter->TABLE_SCHEMA) : schema;
            const QString rowName = adapter->TABLE_NAME ? Text(adapter->TABLE_NAME) : table;
            const TRowId tableRow = tableNo != -1
                                        ? index.FindNo(tableNo)
                                        : index.Find(hasCatalog, hasSchema, rowCatalog, rowSchema, rowName);
            if (tableRow == InvalidRowId)
                continue;
            adapter->GetIndexData(d);
            if (d.TABLE_NAME_Value.isEmpty())
                continue;
            const QVariant no = tableNoField->ValueAt(tableRow);
            const int columnNo =
                adapter->SupportORDINAL_POSITION && d.COLUMN_NO_Value != -1 ? d.COLUMN_NO_Value : indexNo;
            indexes.AppendRecord({no, columnNo, rowCatalog, rowSchema, d.TABLE_NAME_Value,
                                  d.JAPANESE_TABLE_NAME_Value, d.INDEX_NAME_Value, d.COLUMN_NAME_Value,
                                  d.JAPANESE_COLUMN_NAME_Value, d.IS_PRIMARY_Value, d.IS_UNIQUE_Value,
                                  d.SORT_ORDER_Value, d.COMMENT_Value});
            ++indexNo;
            if (d.IS_PRIMARY_Value) {
                const TRowId col =
                    columns.value(no.toString() + QChar(0x1F) + d.COLUMN_NAME_Value, InvalidRowId);
                if (col != InvalidRowId)
                    SetRowField(fields, col, "IS_PRIMARY", true);
            }
        }
        if (allIndexes && !stopped)
            MarkAll(tables, "GotIndexInfo");
    }

    static void MarkAll(TMemTable& t, const char* flagField) {
        const TBookmark keep = t.GetBookmark();
        TField* f = t.FieldByName(QString::fromLatin1(flagField));
        for (t.First(); !t.Eof(); t.Next()) {
            if (f->IsNull() || !f->AsBoolean()) {
                t.Edit();
                f->SetAsBoolean(true);
                t.Post();
            }
        }
        if (t.BookmarkValid(keep))
            t.GotoBookmark(keep);
    }

    static bool DoFetchSchema(TCustomConnectionMod& m, const QString& user, const QString& catalog,
                              const QString& schema, bool allColumns, bool temporary) {
        m.SetStopGetSchemaFromDB(false);
        const bool hadTransaction = m.InTransaction();
        std::vector<TDataSet*> used;
        auto finish = [&] {
            for (TDataSet* ds : used)
                try {
                    if (ds)
                        ds->Close();
                } catch (const std::exception&) {
                    // Closing the schema rowsets is tidying; the fetch's result stands.
                }
            // The schema queries may have opened a transaction (atAlways); it is not the user's.
            try {
                if (!hadTransaction && m.InTransaction())
                    m.DoRollback();
            } catch (const std::exception&) {
                // The fetch's result stands; a transaction the server will not roll back ends with the
                // session.
            }
        };
        try {
            bool result = Fetch(m, user, catalog, schema, allColumns, temporary, used);
            finish();
            return result;
        } catch (...) {
            finish();
            throw;
        }
    }

    static bool Fetch(TCustomConnectionMod& m, const QString& user, const QString& catalog,
                      const QString& schema, bool allColumns, bool temporary, std::vector<TDataSet*>& used) {
        TMemTable& tables = m.TableSchemaClt();
        ForgetIndexes(m);
        m.FTablePhaseWhole = false;
        m.FFetchWhole = false;
        // Open before the first request, so a fetch that ends there leaves an empty table list
        // rather than a closed one.
        TCustomConnectionMod::EnsureSchemaTableOpen(tables);
        TDataSet* rs = m.GetTableSchema(user, catalog, schema, QString());
        used.push_back(rs);
        if (HasRows(rs))
            ImportTableSchema(m, *rs, m.FTableNo);
        m.FsiTablesOK = !tables.IsEmpty();
        m.FTablePhaseWhole = !Stopped(m);
        if (!m.FsiTablesOK || allColumns) {
            if (Stopped(m))
                return false;
            bool columnsWhole = true;
            try {
                // With the table list in hand the import orders the rows by its table numbers,
                // so the back end need not sort them.
                struct TAnyOrder {
                    bool& Flag;
                    ~TAnyOrder() { Flag = false; }
                } anyOrder{m.FColumnRowsInAnyOrder};
                m.FColumnRowsInAnyOrder = m.FsiTablesOK;
                TDataSet* cols = m.GetColumnSchema(user, catalog, schema, QString(), QString());
                m.FColumnRowsInAnyOrder = false;
                used.push_back(cols);
                bool hasCatalog = false, hasSchema = false;
                if (cols)
                    ImportColumnSchema(m, *cols, m.FColNo, hasCatalog, hasSchema, QString(), catalog, schema,
                                       allColumns, !m.FsiTablesOK);
                else
                    TCustomConnectionMod::EnsureSchemaTableOpen(m.FieldSchemaClt());
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                // The table list stands as fetched; the columns load per table later. A break
                // lands here too, and the stop flag it set ends the fetch just below.
                columnsWhole = false;
            }
            m.FFetchWhole = m.FTablePhaseWhole && columnsWhole && !Stopped(m);
            if (Stopped(m) || temporary)
                return false;
        } else {
            try {
                TCustomConnectionMod::EnsureSchemaTableOpen(m.FieldSchemaClt());
                TCustomConnectionMod::EnsureSchemaTableOpen(m.IndexSchemaClt());
                m.FieldSchemaClt().EmptyDataSet();
                m.IndexSchemaClt().EmptyDataSet();
            } catch (const std::exception&) {
                // Columns and indexes load per table on demand either way.
            }
            m.FFetchWhole = m.FTablePhaseWhole && !Stopped(m);
        }
        // The lists bound to the index table find it open, if empty, until its rows load on demand.
        TCustomConnectionMod::EnsureSchemaTableOpen(m.IndexSchemaClt());
        return m.FieldSchemaClt().Active() && !m.FieldSchemaClt().IsEmpty();
    }

    // What a stopped or failed fetch leaves is never half a schema: a table list read to its end
    // stays, with every table's columns and indexes to load on demand (the rows a broken column
    // phase imported are dropped, so an on-demand load cannot add them twice); a table list that
    // broke off, or one made from a broken column rowset, is dropped whole.
    static void DiscardPartialFetch(TCustomConnectionMod& m) {
        ForgetIndexes(m);
        TMemTable& tables = m.TableSchemaClt();
        TMemTable& fields = m.FieldSchemaClt();
        TMemTable& indexes = m.IndexSchemaClt();
        for (TMemTable* t : {&tables, &fields, &indexes}) {
            TCustomConnectionMod::EnsureSchemaTableOpen(*t);
            t->CheckBrowseMode();
        }
        fields.EmptyDataSet();
        indexes.EmptyDataSet();
        if (!(m.FTablePhaseWhole && m.FsiTablesOK)) {
            tables.EmptyDataSet();
            m.FsiTablesOK = false;
            return;
        }
        TOrderScope order(tables, QString());
        TField* gotFields = tables.FieldByName(QStringLiteral("GotFieldInfo"));
        TField* gotIndexes = tables.FieldByName(QStringLiteral("GotIndexInfo"));
        for (tables.First(); !tables.Eof(); tables.Next()) {
            if (gotFields->IsNull() && gotIndexes->IsNull())
                continue;
            tables.Edit();
            gotFields->Clear();
            gotIndexes->Clear();
            tables.Post();
        }
        tables.First();
    }

    // Removes the column rows of one table number (before its rows are loaded again), found
    // through the module's lookup rather than a pass over every table's columns.
    static void DeleteColumnsOfTable(TCustomConnectionMod& m, int tableNo) {
        TMemTable& t = m.FieldSchemaClt();
        if (!t.Active() || t.IsEmpty())
            return;
        std::vector<TRowId> rows;
        if (!SharedFieldIndex(m).Rows(tableNo, rows))
            SharedFieldIndex(m, true).Rows(tableNo, rows);
        if (rows.empty())
            return;
        t.CheckBrowseMode();
        for (TRowId row : rows) {
            t.GotoBookmark(TBookmark{row});
            t.Delete();
        }
        m.FFieldRowIndex.reset();
        t.First();
    }

    // Removes the rows of one table number (before its rows are loaded again), or every row.
    static void DeleteRowsOfTable(TMemTable& t, int tableNo, bool all) {
        if (!t.Active() || t.IsEmpty())
            return;
        t.CheckBrowseMode();
        if (all) {
            t.EmptyDataSet();
            return;
        }
        TOrderScope order(t, QString());
        TField* no = t.FieldByName(QStringLiteral("TABLE_NO"));
        for (t.First(); !t.Eof();) {
            if (!no->IsNull() && no->AsInteger() == tableNo)
                t.Delete();
            else
                t.Next();
        }
        t.First();
    }
};

void TCustomConnectionMod::DiscardPartialFetch() {
    TSchemaWork::DiscardPartialFetch(*this);
}

// ---- the fetch behind the wait dialog ----

namespace {

struct TWaitState {
    std::function<bool()> ThreadFunc;
    std::atomic<bool> Done{false};
    bool Result = false;
    QPointer<QEventLoop> Loop;
};

} // namespace

TThreadWaitResult RunThreadWaitWithoutDialog(const std::function<bool()>& ThreadFunc,
                                             const std::function<void()>& /*BreakProc*/) {
    if (!QCoreApplication::instance())
        return ThreadFunc() ? TThreadWaitResult::twOK : TThreadWaitResult::twNo;
    auto state = std::make_shared<TWaitState>();
    state->ThreadFunc = ThreadFunc;
    QEventLoop loop;
    state->Loop = &loop;
    std::thread([state] {
        bool r = false;
        try {
            r = state->ThreadFunc();
        } catch (...) {
            r = false;
        }
        try {
            runOnMainSync([&] {
                state->Result = r;
                state->Done = true;
                if (state->Loop)
                    state->Loop->quit();
            });
        } catch (...) {
            state->Done = true;
        }
    }).detach();
    if (!state->Done)
        loop.exec();
    return state->Result ? TThreadWaitResult::twOK : TThreadWaitResult::twNo;
}

bool TCustomConnectionMod::GetSchemaFromDB(const QString& UserID, const QString& Catalog,
                                           const QString& Schema, bool GetAllColumnSchema,
                                           bool inTemporaryMode) {
    // The error of the worker, shown here on the main thread once the wait has ended.
    auto error = std::make_shared<std::exception_ptr>();
    std::function<bool()> threadFunc = [this, error, UserID, Catalog, Schema, GetAllColumnSchema,
                                        inTemporaryMode]() -> bool {
        try {
            return TSchemaWork::DoFetchSchema(*this, UserID, Catalog, Schema, GetAllColumnSchema,
                                              inTemporaryMode);
        } catch (...) {
            *error = std::current_exception();
            return false;
        }
    };
    std::function<void()> breakProc = [this] {
        SetStopGetSchemaFromDB(true);
        try {
            BreakConnection();
        } catch (const std::exception&) {
            // A driver that could not deliver the break: the stop flag still ends the fetch.
        }
    };
    SetForceCancelConnect(true);
    TThreadWaitResult result;
    try {
        result = ConnectionModHooks.RunThreadWait ? ConnectionModHooks.RunThreadWait(threadFunc, breakProc)
                                                  : RunThreadWaitWithoutDialog(threadFunc, breakProc);
    } catch (...) {
        SetForceCancelConnect(false);
        throw;
    }
    SetForceCancelConnect(false);
    if (result == TThreadWaitResult::twCancel)
        FFetchWhole = false; // the user's cancel, however far the worker got
    if (*error && result != TThreadWaitResult::twCancel && !StopGetSchemaFromDB()) {
        try {
            std::rethrow_exception(*error);
        } catch (const EAbort&) {
            // An abort is the silent error: there is nothing to show.
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    return result == TThreadWaitResult::twOK;
}

// ---- the on-demand load ----

void TCustomConnectionMod::GetScheamaOfTable(int inTableNo, const QString& inSchemaName,
                                             const QString& inCatalogName, const QString& inTableName) {
    SetStopGetSchemaFromDB(false);
    TMemTable& tables = *FTableSchemaClt;
    if (!tables.Active())
        return;
    if (ConnectionModHooks.BeginWaitCursor)
        ConnectionModHooks.BeginWaitCursor();
    tables.DisableControls();
    const TBookmark keep = tables.GetBookmark();
    try {
        // The lookup kept from the last load, unless what it finds is no longer so.
        auto find = [&](TTableRowIndex& index) {
            return inTableNo != -1 ? index.FindNo(inTableNo)
                                   : index.Find(!inCatalogName.isEmpty(), !inSchemaName.isEmpty(),
                                                inCatalogName, inSchemaName, inTableName);
        };
        auto holds = [&](TTableRowIndex& index, TRowId r) {
            return inTableNo != -1 ? index.Holds(r, inTableNo)
                                   : index.Holds(r, !inCatalogName.isEmpty(), !inSchemaName.isEmpty(),
                                                 inCatalogName, inSchemaName, inTableName);
        };
        TTableRowIndex* index = &TSchemaWork::SharedTableIndex(*this);
        TRowId row = find(*index);
        if (!holds(*index, row)) {
            index = &TSchemaWork::SharedTableIndex(*this, true);
            row = find(*index);
        }
        if (row != InvalidRowId) {
            tables.GotoBookmark(TBookmark{row});
            const QString catalog = FieldText(tables, "TABLE_CATALOG");
            const QString schema = FieldText(tables, "TABLE_SCHEMA");
            const int tableNo = Int(tables.FieldByName(QStringLiteral("TABLE_NO")));
            bool hasCatalog = true, hasSchema = true;
            if (tables.FieldByName(QStringLiteral("GotFieldInfo"))->IsNull()) {
                try {
                    TDataSet* rs = GetColumnSchema(FUserID, catalog, schema, inTableName, QString());
                    const bool had = HasRows(rs);
                    if (had) {
                        // Rows of this table already here (a load that broke off) are replaced,
                        // never added to.
                        TSchemaWork::DeleteColumnsOfTable(*this, tableNo);
                        TSchemaWork::ImportColumnSchema(*this, *rs, FColNo, hasCatalog, hasSchema,
                                                        inTableName, catalog, schema, false, !FsiTablesOK,
                                                        FsiTablesOK ? row : InvalidRowId,
                                                        &TSchemaWork::SharedTableIndex(*this));
                        SetSyntComple(FAsistList, FAsistDisplay, 20000, inTableName, QString(), false);
                    }
                    if (rs)
                        rs->Close();
                    SetRowField(tables, row, "GotFieldInfo", had);
                } catch (const std::exception&) {
                    // The columns stay unknown and are asked for again next time.
                }
            }
            if (tables.FieldByName(QStringLiteral("GotIndexInfo"))->ValueAt(row).isNull()) {
                try {
                    bool all = false;
                    TDataSet* rs = GetIndexSchema(FUserID, catalog, schema, inTableName, all, QString());
                    const bool had = HasRows(rs);
                    if (had) {
                        TSchemaWork::DeleteRowsOfTable(*FIndexSchemaClt, tableNo, all);
                        TSchemaWork::ImportIndexSchema(*this, *rs, FIndexNo, tableNo, hasCatalog, hasSchema,
                                                       inTableName, catalog, schema, all,
                                                       &TSchemaWork::SharedTableIndex(*this));
                    }
                    if (rs)
                        rs->Close();
                    if (tables.FieldByName(QStringLiteral("GotIndexInfo"))->ValueAt(row).isNull())
                        SetRowField(tables, row, "GotIndexInfo", had);
                } catch (const std::exception&) {
                    // A table whose indexes cannot be read shows none; it is asked again the next time.
                }
            }
        }
    } catch (const std::exception&) {
        // On-demand loads never raise: a table that cannot be read shows nothing.
    }
    if (tables.Active() && tables.BookmarkValid(keep))
        tables.GotoBookmark(keep);
    tables.EnableControls();
    if (ConnectionModHooks.EndWaitCursor)
        ConnectionModHooks.EndWaitCursor();
}

// ---- table definitions ----

bool TCustomConnectionMod::ApplyTableDefToSchema() {
    if (!FConnectionInfo || FConnectionInfo->TableDefMode() == TTableDefMode::tdNon)
        return false;
    TDatModTableDef& def = *FTableDefMod;
    def.ReadTableDefFromExcel(FConnectionInfo);
    if (!def.JapaneseModeEnabled())
        return false;
    // The names as they stand, so a failure part-way puts every row back: half-applied names
    // would be shown and cached as if they were the definitions.
    struct TKept {
        TMemTable* Table;
        TRowId Row;
        QVariantList Values;
    };
    static const char* const kNameFields[] = {"JAPANESE_TABLE_NAME", "JAPANESE_COLUMN_NAME", "COMMENT"};
    std::vector<TKept> kept;
    auto keep = [&](TMemTable& t) {
        if (!t.Active())
            return;
        t.CheckBrowseMode();
        const TBookmark at = t.GetBookmark();
        for (t.First(); !t.Eof(); t.Next()) {
            QVariantList values;
            for (const char* name : kNameFields)
                if (TField* f = t.FindField(QString::fromLatin1(name)))
                    values << f->Value();
            kept.push_back({&t, t.GetBookmark().Row, values});
        }
        if (t.BookmarkValid(at))
            t.GotoBookmark(at);
    };
    auto restore = [&] {
        for (const TKept& k : kept) {
            TMemTable& t = *k.Table;
            if (!t.Active() || !t.BookmarkValid(TBookmark{k.Row}))
                continue;
            t.GotoBookmark(TBookmark{k.Row});
            t.Edit();
            int i = 0;
            for (const char* name : kNameFields)
                if (TField* f = t.FindField(QString::fromLatin1(name)))
                    f->SetValue(k.Values.value(i++));
            t.Post();
        }
    };
    try {
        for (TMemTable* t : {FTableSchemaClt.get(), FFieldSchemaClt.get(), FIndexSchemaClt.get()})
            keep(*t);
        auto each = [](TMemTable& t, const std::function<void()>& fn) {
            if (!t.Active())
                return;
            const TBookmark keep = t.GetBookmark();
            for (t.First(); !t.Eof(); t.Next())
                fn();
            if (t.BookmarkValid(keep))
                t.GotoBookmark(keep);
        };
        TMemTable& tables = *FTableSchemaClt;
        each(tables, [&] {
            QString jp, comment;
            def.GetTableInfo(FieldText(tables, "TABLE_NAME"), jp, comment);
            tables.Edit();
            tables.FieldByName(QStringLiteral("JAPANESE_TABLE_NAME"))->SetAsString(jp);
            tables.FieldByName(QStringLiteral("COMMENT"))->SetAsString(comment);
            tables.Post();
        });
        auto columnRows = [&](TMemTable& t, bool tableOnlyCase) {
            each(t, [&] {
                QString jt, jc, comment;
                const QString table = FieldText(t, "TABLE_NAME");
                if (!def.GetFieldInfo(table, FieldText(t, "COLUMN_NAME"), jt, jc, comment) && tableOnlyCase) {
                    QString unused;
                    def.GetTableInfo(table, jt, unused);
                }
                t.Edit();
                t.FieldByName(QStringLiteral("JAPANESE_TABLE_NAME"))->SetAsString(jt);
                t.FieldByName(QStringLiteral("JAPANESE_COLUMN_NAME"))->SetAsString(jc);
                t.FieldByName(QStringLiteral("COMMENT"))->SetAsString(comment);
                t.Post();
            });
        };
        columnRows(*FFieldSchemaClt, true);
        columnRows(*FIndexSchemaClt, false);
    } catch (const std::exception& e) {
        // What was shown as an error is not reported as success: the caller then neither
        // rebuilds the table list nor writes the half-applied names into the cache.
        for (TMemTable* t : {FTableSchemaClt.get(), FFieldSchemaClt.get(), FIndexSchemaClt.get()})
            try {
                if (t->Active())
                    t->Cancel();
            } catch (const std::exception&) {
                // The apply's own error is shown below; the cancel only drops a pending edit.
            }
        try {
            restore();
        } catch (const std::exception&) {
            // Rows that cannot be put back: the schema is not cached from this session.
            FSchemaCacheable = false;
        }
        ShowExceptionMessage(e);
        return false;
    }
    return true;
}

// ---- completion lists ----

const QStringList& CompletionExtraWords() {
    static const QStringList words = {
        QStringLiteral("SELECT"),
        QStringLiteral("SELECT * FROM"),
        QStringLiteral("DISTINCT"),
        QStringLiteral("WHERE"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),
        QStringLiteral("DELETE FROM"),
        QStringLiteral("VALUES"),
        QStringLiteral("SET"),
        QStringLiteral("INSERT"),
        QStringLiteral("INSERT INTO"),
        QStringLiteral("INSERT ALL INTO"),
        QStringLiteral("INTO"),
        QStringLiteral("FROM"),
        QStringLiteral("HAVING"),
        QStringLiteral("UNION"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("GROUP BY"),
        QStringLiteral("CREATE TABLE"),
        QStringLiteral("/*"),
        QStringLiteral("*/"),
        QStringLiteral("FOR UPDATE"),
        QStringLiteral("FOR UPDATE NOWAIT"),
        QStringLiteral("DECLARE"),
    };
    return words;
}

QString CompletionDisplayLine(int kind, const QString& name, bool japanese, const QString& japaneseName,
                              const QString& comment) {
    static const QString kinds[3] = {QStringLiteral("Table"), QStringLiteral("Field"),
                                     QStringLiteral("予約語")};
    const QString kindWord = kinds[qBound(0, kind, 2)];
    if (japanese)
        return Format(QStringLiteral("\\I%d\\\\S0\\ %s \\T\\\\S1\\ %s \\S0\\\\T\\ %s \\T\\ %s"),
                      {kind, kindWord, name, japaneseName, comment});
    return Format(QStringLiteral("\\I%d\\\\S0\\ %s \\T\\\\S1\\ %s"), {kind, kindWord, name});
}

void TCustomConnectionMod::SetSyntComple(QStringList& List, QStringList& Display, int MaxCount,
                                         const QString& inTableName, const QString& /*HeadText*/,
                                         bool TableOnly) {
    if (ConnectionModHooks.BeginWaitCursor)
        ConnectionModHooks.BeginWaitCursor();
    const bool japanese = FTableDefMod->JapaneseModeEnabled();
    // The words already listed, folded. A table shown adds its few columns to a list of up to
    // tens of thousands of words: only those of the list that are one of the new words are kept,
    // rather than a set of the whole list built each time, which cost more than the table's own
    // columns once the list was large.
    QSet<QString> seen;
    const auto seeListed = [&](const std::vector<QString>* only) {
        if (!only) {
            for (const QString& w : List)
                seen.insert(w.toCaseFolded());
            return;
        }
        // Compared in place, without a folded copy of every listed word: only a word as long as
        // one of the new ones can be one of them. A table's few columns are held in a plain array
        // (walking a hash set's buckets for each listed word was most of the cost of a table
        // shown); the many of a wide table are looked up by their folded text instead.
        if (only->size() <= 32) {
            for (const QString& w : List) {
                const qsizetype size = w.size();
                for (const QString& k : *only)
                    if (k.size() == size && w.compare(k, Qt::CaseInsensitive) == 0) {
                        seen.insert(k);
                        break;
                    }
            }
            return;
        }
        QSet<qsizetype> sizes;
        QSet<QString> keys;
        for (const QString& k : *only) {
            sizes.insert(k.size());
            keys.insert(k);
        }
        for (const QString& w : List) {
            if (!sizes.contains(w.size()))
                continue;
            QString folded = w.toCaseFolded();
            if (keys.contains(folded))
                seen.insert(std::move(folded));
        }
    };
    if (inTableName.isEmpty())
        seeListed(nullptr);
    auto add = [&](const QString& word, int kind, const QString& jp, const QString& comment) {
        const QString key = word.toCaseFolded();
        if (seen.contains(key))
            return false;
        seen.insert(key);
        List << word;
        QString oneLine = comment;
        oneLine.replace(u'\n', u' ').replace(u'\r', u' ');
        Display << CompletionDisplayLine(kind, word, japanese, jp, oneLine);
        return true;
    };
    int count = 0;
    try {
        // A cursor of its own over the rows: the lists bound to the tables keep their order and row.
        if (inTableName.isEmpty() && FTableSchemaClt->Active()) {
            TMemTable t;
            t.CloneCursor(*FTableSchemaClt);
            const TField* name = Find(t, "TABLE_NAME");
            const TField* jp = Find(t, "JAPANESE_TABLE_NAME");
            const TField* comment = Find(t, "COMMENT");
            for (t.First(); !t.Eof() && count <= MaxCount; t.Next())
                if (add(Text(name), 0, Text(jp), Text(comment)))
                    ++count;
        }
        if (!TableOnly && FFieldSchemaClt->Active()) {
            TMemTable f;
            f.CloneCursor(*FFieldSchemaClt, true);
            const TField* table = Find(f, "TABLE_NAME");
            const TField* name = Find(f, "COLUMN_NAME");
            const TField* jp = Find(f, "JAPANESE_COLUMN_NAME");
            const TField* comment = Find(f, "COMMENT");
            if (inTableName.isEmpty()) {
                f.SetIndexFieldNames(QStringLiteral("TABLE_NAME;COLUMN_NO"));
                for (f.First(); !f.Eof() && count <= MaxCount; f.Next())
                    if (add(Text(name), 1, Text(jp), Text(comment)))
                        ++count;
            } else {
                // The one table's columns by column number (a missing number first, rows of one
                // number in the order they came), as the sorted list gives them, without sorting
                // the columns of every table loaded so far for each table shown.
                const TField* columnNo = Find(f, "COLUMN_NO");
                struct TWord {
                    bool HasNo;
                    int No;
                    QString Name, Japanese, Comment;
                };
                std::vector<TWord> words;
                for (f.First(); !f.Eof(); f.Next())
                    if (Text(table) == inTableName) {
                        const bool hasNo = columnNo && !columnNo->IsNull();
                        words.push_back(
                            {hasNo, hasNo ? columnNo->AsInteger() : 0, Text(name), Text(jp), Text(comment)});
                    }
                std::stable_sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) {
                    return a.HasNo != b.HasNo ? !a.HasNo : a.HasNo && a.No < b.No;
                });
                std::vector<QString> keys;
                QSet<QString> distinct;
                for (const TWord& w : words) {
                    QString key = w.Name.toCaseFolded();
                    if (!distinct.contains(key)) {
                        distinct.insert(key);
                        keys.push_back(std::move(key));
                    }
                }
                if (!words.empty())
                    seeListed(&keys);
                for (size_t i = 0; i < words.size() && count <= MaxCount; ++i)
                    if (add(words[i].Name, 1, words[i].Japanese, words[i].Comment))
                        ++count;
            }
        }
        if (inTableName.isEmpty()) {
            QStringList keywords;
            GetSqlKeywordList(keywords);
            keywords << CompletionExtraWords();
            if (ConnectionModHooks.KeywordRuleTags)
                for (const QString& tag : ConnectionModHooks.KeywordRuleTags())
                    keywords << tag.toUpper();
            for (const QString& w : keywords)
                add(w, 2, QString(), QString());
        }
    } catch (...) {
        if (ConnectionModHooks.EndWaitCursor)
            ConnectionModHooks.EndWaitCursor();
        throw;
    }
    if (ConnectionModHooks.EndWaitCursor)
        ConnectionModHooks.EndWaitCursor();
}

// ---- the type map ----

QStringList DataTypeMapToLines(const QHash<QString, TFieldType>& map) {
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines << it.key() + u'=' + FieldTypeMemberName(it.value());
    lines.sort();
    return lines;
}

void DataTypeMapFromLines(const QStringList& lines, QHash<QString, TFieldType>& map) {
    map.clear();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        if (const auto type = FieldTypeFromMemberName(QStringView(line).mid(eq + 1)))
            map.insert(line.left(eq), *type);
    }
}
