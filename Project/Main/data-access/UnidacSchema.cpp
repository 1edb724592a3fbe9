/*
 * Reads a database's table, column and index schema and turns the rows into schema records.
 * Providers with catalog SQL of their own are read through TableInfoQry and ColumnInfoQry; the
 * rest, and the index reads, go through the metadata set SchemaDs, for which a ladder of
 * restriction values is tried until one gives rows. The adapters then bind the fields of such a
 * rowset in SetTargetDataSet and copy its current row out in their Get...Data methods. SchemaDs is
 * shared by the table, column and index reads, so a new read through it replaces the rowset an
 * earlier one returned.
 */
#include "Project/Main/data-access/UnidacSchema.h"

#include "Platform/Core/MainThread.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniSql.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QRegularExpression>
#include <exception>

namespace {

// The first five are metadata kinds handed to PrepareMetaData. The TABLE_ names serve twice, as
// names of restrictions set before a read and as names of fields looked up in the rowset it gives,
// so a changed spelling affects both.
const QString kTables = QStringLiteral("Tables");
const QString kColumns = QStringLiteral("Columns");
const QString kIndexColumns = QStringLiteral("IndexColumns");
const QString kIndexes = QStringLiteral("Indexes");
const QString kConstraints = QStringLiteral("Constraints");
const QString kCatalog = QStringLiteral("TABLE_CATALOG");
const QString kSchema = QStringLiteral("TABLE_SCHEMA");
const QString kTableName = QStringLiteral("TABLE_NAME");

// Restrictions are listed as lines of the form NAME=value; "TABLE_NAME=ORDERS" gives "TABLE_NAME".
// A line without an equals sign is taken as the name itself.
QString RestrictionName(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

// Reads a field without raising: a field that was not found, a NULL and a value that cannot be
// converted all give the empty string. A caller that has to tell a missing column from an empty
// one must test the pointer itself, as GetIndexData does for catalog and schema.
QString Text(const TField* f) {
    if (!f)
        return QString();
    try {
        return f->IsNull() ? QString() : f->AsString();
    } catch (const std::exception&) {
        return QString();
    }
}

bool HasValue(const TField* f) {
    return f && !f->IsNull();
}

// Dereferences f without a test, as HoldsInteger does too, so callers check the field first,
// usually with HasValue.
bool IsIntegerField(const TField* f) {
    switch (f->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLongWord:
        return true;
    default:
        return false;
    }
}

// An integer field, or a variant one (a catalog function's column) holding an integer.
bool HoldsInteger(const TField* f) {
    if (IsIntegerField(f))
        return true;
    if (f->DataType() != TFieldType::ftVariant)
        return false;
    // A variant field's declared type says nothing about its content, so the type of the current
    // row's value decides. The answer can therefore differ from row to row.
    switch (f->Value().typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A whole number however the driver typed it (SQLite and ODBC may hand back text or floats).
bool IntOf(const TField* f, int& out) {
    // On every failing path out keeps the value it had, so callers must test the result or set a
    // default beforehand.
    if (!HasValue(f))
        return false;
    try {
        if (IsIntegerField(f)) {
            out = f->AsInteger();
            return true;
        }
        bool ok = false;
        // Going through double accepts text such as "10.0", which a plain integer conversion would
        // refuse. The cast drops any fraction towards zero, so "12.7" becomes 12.
        const QString t = f->AsString().trimmed();
        const double d = t.toDouble(&ok);
        if (!ok)
            return false;
        out = int(d);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsKind(const TUniMetaData& ds, const QString& kind) {
    return ds.MetaDataKind().compare(kind, Qt::CaseInsensitive) == 0;
}

// Rows of ds whose named fields equal the values without regard to case (a NULL reads as empty);
// a field the rowset lacks does not take part.
bool LocateRow(TDataSet& ds, const QStringList& names, const QStringList& values) {
    // On success the cursor stays on the matching row, and callers rely on that to read further
    // fields of it. On failure the rowset has been run through to its end.
    if (!ds.Active())
        return false;
    // The fields are looked up once, before the scan, so each row costs comparisons only. A name
    // the rowset lacks adds no key; if none of the names exist, the first row matches.
    std::vector<std::pair<TField*, QString>> keys;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (TField* f = ds.FindField(names[i]))
            keys.emplace_back(f, values.value(i));
    // This is a linear scan from the first row on each call, whatever position the cursor had
    // before.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        bool all = true;
        for (const auto& [f, v] : keys)
            if (Text(f).compare(v, Qt::CaseInsensitive) != 0) {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    return false;
}

// The field read as a flag the way its type says: Boolean as it reads, a number as not 0, a text
// as equal to textTrue (or, without one, as a number).
bool FlagOf(const TField* f, const QString& textTrue) {
    if (!HasValue(f))
        return false;
    // The order of the tests matters: a numeric field is judged by its number even when textTrue
    // is given. CONSTRAINT_TYPE with textTrue "PRIMARY KEY" reaches the text comparison, so
    // "primary key" gives true and "UNIQUE" gives false.
    if (f->DataType() == TFieldType::ftBoolean)
        return f->AsBoolean();
    int n = 0;
    if (IsIntegerField(f) || IsNumericFieldType(f->DataType()))
        return IntOf(f, n) && n != 0;
    if (!textTrue.isEmpty())
        return f->AsString().trimmed().compare(textTrue, Qt::CaseInsensitive) == 0;
    // Text without a textTrue counts as set only when it reads as 1, which is stricter than the
    // not-0 rule for numeric fields: the text "2" gives false, the number 2 gives true.
    return IntOf(f, n) && n == 1;
}

// ---- the attempts of the fallback ladder ----

bool OpenMetaData(TUniMetaData& ds) {
    // Closing first makes the open run again with the restrictions set since the last attempt.
    // EAbort is caught ahead of the general handlers so that a cancelled operation reaches the
    // caller as a cancel. Any other failure becomes ENeedTableNameException, which no step of the
    // ladder catches, so an error ends the ladder instead of moving it on.
    try {
        ds.Close();
        ds.Open();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw ENeedTableNameException(e.Message());
    } catch (const std::exception& e) {
        throw ENeedTableNameException(QString::fromLocal8Bit(e.what()));
    }
    // An open that succeeds without rows counts as a failed attempt; this is what sends the ladder
    // on to its next step.
    return ds.Active() && !ds.DataSet().IsEmpty();
}

// Tries the names as given, then upper-cased, for servers that store unquoted names in upper case.
// With schema "scott" the second attempt asks for "SCOTT"; with "SCOTT" and no catalog there is
// just one attempt. The upper-cased restrictions stay in ds afterwards, so each attempt has to set
// both again.
bool TryRestrictions(TUniMetaData& ds, const QString& catalog, const QString& schema) {
    SetMetaRestriction(ds, kCatalog, catalog);
    SetMetaRestriction(ds, kSchema, schema);
    if (OpenMetaData(ds))
        return true;
    if (catalog == catalog.toUpper() && schema == schema.toUpper())
        return false; // the same attempt again would find the same nothing
    SetMetaRestriction(ds, kCatalog, catalog.toUpper());
    SetMetaRestriction(ds, kSchema, schema.toUpper());
    return OpenMetaData(ds);
}

// The unfiltered read: asked first unless another restriction (a table name) keeps it small.
bool OpenUnfiltered(TUnidacConnectionMod& mod, TUniMetaData& ds) {
    const TProviderType provider = mod.ProviderType();
    if (provider == TProviderType::ptOracle)
        return false;
    // Any restriction with a value other than catalog and schema, for example TABLE_NAME=ORDERS,
    // limits the read enough to go ahead without asking the user.
    bool narrowed = false;
    for (const QString& line : ds.Restrictions()) {
        const QString name = RestrictionName(line);
        if (name.compare(kCatalog, Qt::CaseInsensitive) == 0 ||
            name.compare(kSchema, Qt::CaseInsensitive) == 0)
            continue;
        if (!ds.Restriction(name).isEmpty())
            narrowed = true;
    }
    // A SQLite or DBF connection is one file: the read without a catalog or schema filter is
    // the whole of it and never reaches other databases, so there is nothing to warn about.
    if (provider == TProviderType::ptSQLite || provider == TProviderType::ptDBF)
        narrowed = true;
    const bool indexKind = IsKind(ds, kIndexColumns) || IsKind(ds, kIndexes);
    if (!narrowed) {
        // This case gives up without a message, while the other providers show the index warning
        // below.
        if (provider == TProviderType::ptMySQL && indexKind)
            return false;
        const QString crlf = QStringLiteral("\r\n");
        QString message;
        if (IsKind(ds, kTables))
            message = QStringLiteral("テーブル情報の取得ができません。");
        else if (IsKind(ds, kColumns))
            message = QStringLiteral("フィールド情報の取得ができません。");
        else if (indexKind)
            message = QStringLiteral("インデックス情報の取得ができません。");
        // An unfiltered read of every index is not offered at all. The user is told that the
        // indexes will be fetched table by table later, and the false result makes the caller
        // treat the full read as not done.
        if (indexKind) {
            runOnMainSync([&] {
                MyMessageDlg(message + crlf + QStringLiteral("後でテーブル毎に取得します。"),
                             TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
            });
            return false;
        }
        // The dialog has to run on the main thread, and the call waits there for the answer. A
        // caller that holds something the main thread needs would block both.
        const int answer = runOnMainSync([&] {
            return MyMessageDlg(
                message + crlf + QStringLiteral("フィルターなしでスキーマの取得を試みますが、いいですか？") +
                    crlf + QStringLiteral("非常に時間がかかるかもしれません。"),
                TMsgDlgType::mtWarning, mbOKCancel);
        });
        if (answer != mrOk)
            return false;
    }
    // Empty values lift the two filters. They are cleared only after the user has agreed, so a
    // refusal leaves the restrictions of the last attempt in place.
    SetMetaRestriction(ds, kCatalog, QString());
    SetMetaRestriction(ds, kSchema, QString());
    return OpenMetaData(ds);
}

// One restriction strategy of the ladder (modes 0 to 8).
bool OpenSchema(int mode, TUniMetaData& ds, TUnidacConnectionMod& mod, const QString& user,
                const QString& catalog, const QString& schema) {
    // Each mode decides which values stand in for a missing catalog or schema, and answers false
    // without a read when its conditions do not hold. For modes 4 to 7 these include that the
    // metadata kind has the restriction at all: SetMetaRestriction skips an unknown one, so the
    // substitute would be dropped and the read would run without that filter.
    ds.Close();
    const TProviderType provider = mod.ProviderType();
    const QString database = mod.MainConnection.Database();
    // The database name can stand in for a catalog or schema only where the provider has several
    // databases and the connection names one.
    const bool databases = ProviderSupportsDatabases(provider) && !database.isEmpty();
    switch (mode) {
    // Mode 0 reads even when catalog and schema are both empty; OpenSchemaAsGiven uses it. Mode 1
    // of the ladder refuses that case, since it would be an unfiltered read made without asking.
    case 0:
        return TryRestrictions(ds, catalog, schema);
    case 1:
        return (!catalog.isEmpty() || !schema.isEmpty()) && TryRestrictions(ds, catalog, schema);
    case 4:
        // A provider without catalogs (MySQL's is always "def") never has its database there:
        // asking would read every database of the server twice for nothing.
        return databases && ProviderUsesCatalog(provider) && catalog.isEmpty() &&
               HasRestriction(ds, kCatalog) && TryRestrictions(ds, database, schema);
    // The database name is tried as the schema. On MySQL with database "shop" and nothing else
    // given, mode 1 has no value to use and mode 4 is closed to providers without catalogs, so
    // this is the step that reads with TABLE_SCHEMA=shop.
    case 5:
        return databases && schema.isEmpty() && HasRestriction(ds, kSchema) &&
               TryRestrictions(ds, catalog, database);
    case 6:
        return ProviderUsesCatalog(provider) && !user.isEmpty() && catalog.isEmpty() &&
               HasRestriction(ds, kCatalog) && TryRestrictions(ds, user, schema);
    // Last of the filtered attempts: the user name as schema, for servers where a user's objects
    // live in a schema of the same name.
    case 7:
        return ProviderUsesSchema(provider) && !user.isEmpty() && schema.isEmpty() &&
               HasRestriction(ds, kSchema) && TryRestrictions(ds, catalog, user);
    case 8:
        return OpenUnfiltered(mod, ds);
    default:
        return false;
    }
}

// The order runs from the values the caller gave, through the database and user names as
// substitutes, to the unfiltered read. The first attempt that yields rows wins and leaves ds open
// on them.
bool OpenSchemaWithFallback(TUniMetaData& ds, TUnidacConnectionMod& mod, const QString& user,
                            const QString& catalog, const QString& schema, bool noUnfiltered) {
    if (mod.StopGetSchemaFromDB())
        return false;
    for (int mode : {1, 2, 3, 4, 5, 6, 7}) {
        // The stop flag is read again before each attempt, because a single attempt may take long
        // and the user may give up in between. A stop is reported like a read that found nothing.
        if (mod.StopGetSchemaFromDB())
            return false;
        if (OpenSchema(mode, ds, mod, user, catalog, schema))
            return true;
    }
    // Mode 8 stands outside the loop because it may ask the user a question and because
    // noUnfiltered rules it out.
    if (noUnfiltered || mod.StopGetSchemaFromDB())
        return false;
    return OpenSchema(8, ds, mod, user, catalog, schema);
}

// Reads with exactly the catalog and schema given, plus their upper-cased form, and with no
// substitutes and no question. The index read uses it instead of the ladder.
bool OpenSchemaAsGiven(TUniMetaData& ds, TUnidacConnectionMod& mod, const QString& user,
                       const QString& catalog, const QString& schema) {
    return !mod.StopGetSchemaFromDB() && OpenSchema(0, ds, mod, user, catalog, schema);
}

// Opens the module's own catalog SQL with the schema and table it was built to filter by bound as
// parameters (an empty one is not in the statement).
void OpenCatalogSql(TUniQuery& q, const QString& sql, const QString& schema, const QString& table) {
    q.Close();
    // Catalog rows are never posted back: no look-up of their base tables.
    q.SetSpecificOptions({QStringLiteral("ExtendedFieldsInfo=False")});
    // With nothing to bind, the search for parameters is switched off, so colons in the statement,
    // as in n.nspname::text, are left alone. It is set before the SQL, since the parameters are
    // found when the text is assigned.
    q.SetParamCheck(!schema.isEmpty() || !table.isEmpty());
    q.SetSQL(sql);
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("SchemaName"), schema}, std::pair{QStringLiteral("TableName"), table}}) {
        // A value must be given exactly when the statement was built with its condition: a name
        // that is not in the text has no parameter to bind, and a condition without its value
        // would go unbound. Callers keep the bySchema and byTable flags in step with the values
        // passed here.
        if (value.isEmpty())
            continue;
        q.ParamByName(name).SetValue(TUniValue::FromText(value));
        q.ParamByName(name).SetDataType(TUniDataType::dtString);
    }
    q.Open();
}

void SetIndexFieldNamesIfPresent(TDataSet& ds, const QString& names) {
    try {
        // The whole string is looked up as one field name. If it is empty or not found, or the
        // rowset is closed, any earlier ordering is cleared instead.
        ds.SetIndexFieldNames(ds.Active() && !names.isEmpty() && ds.FindField(names) ? names : QString());
    } catch (const std::exception&) {
        // A rowset that cannot be ordered by these names keeps its own order.
    }
}

// The order PostgreSQL's catalog SQL sorts its rows in, when the client may establish it from
// rows sent unsorted: from 12 on the names of the catalogs carry the collation "C", so their
// text sorts byte by byte in the server's encoding, and in UTF-8 those bytes are the ones the
// rowset holds and its index compares. Other servers (older ones sort by the database's
// collation) sort on the server.
bool CatalogNamesSortBytewise(TUniConnection& c) {
    // The connection's version text is checked first, which saves older servers the query. "14.5"
    // gives 14; a text that does not start with a number gives 0 and so false.
    if (c.ServerVersion().section(u'.', 0, 0).toInt() < 12)
        return false;
    TUniQuery q(&c);
    q.SetParamCheck(false);
    // The server's own figures settle the matter: 120000 is version 12.0 in server_version_num.
    // Both conditions are needed, as the version fixes the collation of the catalog names and the
    // encoding fixes which bytes are compared.
    q.SetSQL(QStringLiteral("SELECT CASE WHEN current_setting('server_encoding') = 'UTF8'"
                            " AND current_setting('server_version_num')::int >= 120000 THEN 1 ELSE 0 END"));
    q.Open();
    q.FetchAll();
    const bool bytewise = !q.DataSet().IsEmpty() && q.DataSet().Fields()[0]->AsInteger() == 1;
    q.Close();
    return bytewise;
}

// Names the same three columns as the ORDER BY 1, 2, 5 of the PostgreSQL column statement.
// GetColumnSchema hands this text out when it left that clause away, so the two must change
// together.
const QString kColumnListOrder = QStringLiteral("TABLE_SCHEMA;TABLE_NAME;COLUMN_NO");

} // namespace

// ---- provider rules ----

bool ProviderUsesCatalog(TProviderType type) {
    // Where this is false the catalog is neither sought under the database or user name nor used
    // to qualify a table name, and the index adapter does not bind it as a field.
    return type != TProviderType::ptMySQL;
}

bool ProviderUsesSchema(TProviderType) {
    return true;
}

// FilterSchemaByCatalogSchema asks this to decide whether a name is compared as typed or
// upper-cased.
bool ProviderFoldsToLowerCase(TProviderType type) {
    return type == TProviderType::ptPostgreSQL || type == TProviderType::Redshift;
}

bool ProviderSupportsDatabases(TProviderType type) {
    switch (type) {
    case TProviderType::ptMySQL:
    case TProviderType::ptSQLServer:
    case TProviderType::ptASE:
    case TProviderType::ptDB2:
    case TProviderType::ptPostgreSQL:
    case TProviderType::Redshift:
        return true;
    default:
        return false;
    }
}

// ---- metadata set helpers ----

void PrepareMetaData(TUniMetaData& ds, const QString& kind) {
    // Filter and sort order go before the kind changes, because they may name fields that the next
    // kind's rowset does not have. Restrictions belong to the kind, so callers set theirs after
    // this call.
    TMemTable& t = ds.DataSet();
    t.SetFiltered(false);
    t.SetFilter(QString());
    ds.Close();
    t.SetIndexFieldNames(QString());
    ds.SetMetaDataKind(kind);
}

bool HasRestriction(const TUniMetaData& ds, const QString& name) {
    for (const QString& line : ds.Restrictions())
        if (RestrictionName(line).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A restriction the current kind does not know is skipped without an error. Callers can therefore
// set catalog, schema and table name for any kind, but must ask HasRestriction when it matters
// that the value took effect.
void SetMetaRestriction(TUniMetaData& ds, const QString& name, const QString& value) {
    if (HasRestriction(ds, name))
        ds.SetRestriction(name, value);
}

void CatalogSchemaFromOptions(const QStringList& options, QString& catalog, QString& schema) {
    // Both flags are taken before the loop, so a value the caller passed in is kept, while among
    // several matching options the last one wins.
    const bool takeCatalog = catalog.isEmpty(), takeSchema = schema.isEmpty();
    for (const QString& line : options) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Only the end of the name is compared, so a provider prefix does not matter:
        // "PostgreSQL.Schema=public" becomes "POSTGRESQL.SCHEMA" and sets schema to "public". The
        // value is everything after the first equals sign, untrimmed.
        const QString name = line.left(eq).trimmed().toUpper();
        if (takeCatalog && name.endsWith(QLatin1String("CATALOG")))
            catalog = line.mid(eq + 1);
        if (takeSchema && name.endsWith(QLatin1String("SCHEMA")))
            schema = line.mid(eq + 1);
    }
}

// Accepts both line endings and writes CRLF between the lines it keeps: "a\r\n\r\nb\n" becomes
// "a\r\nb". Lines of blanks alone are dropped; the others keep their indentation.
QString RemoveEmptyLines(const QString& text) {
    QStringList kept;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            kept << line;
    }
    return kept.join(QStringLiteral("\r\n"));
}

// Maps ADO type codes to their names by a linear search, for example 3 to "Integer" and 202 to
// "VarWChar". A code outside the table gives an empty string, which GetTypeName takes as the sign
// to show the number.
QString AdoTypeCodeName(int code) {
    // clang-format off
    static const std::pair<const char*, int> table[] = {
        {"Empty", 0}, {"TinyInt", 16}, {"SmallInt", 2}, {"Integer", 3}, {"BigInt", 20},
        {"UnsignedTinyInt", 17}, {"UnsignedSmallInt", 18}, {"UnsignedInt", 19}, {"UnsignedBigInt", 21},
        {"Single", 4}, {"Double", 5}, {"Currency", 6}, {"Decimal", 14}, {"Numeric", 131}, {"Boolean", 11},
        {"Error", 10}, {"UserDefined", 132}, {"Variant", 12}, {"IDispatch", 9}, {"IUnknown", 13},
        {"GUID", 72}, {"Date", 7}, {"DBDate", 133}, {"DBTime", 134}, {"DBTimeStamp", 135}, {"BSTR", 8},
        {"Char", 129}, {"VarChar", 200}, {"LongVarChar", 201}, {"WChar", 130}, {"VarWChar", 202},
        {"LongVarWChar", 203}, {"Binary", 128}, {"VarBinary", 204}, {"LongVarBinary", 205},
        {"Chapter", 136}, {"FileTime", 64}, {"DBFileTime", 137}, {"PropVariant", 138}, {"VarNumeric", 139}};
    // clang-format on
    for (const auto& [name, c] : table)
        if (c == code)
            return QString::fromLatin1(name);
    return QString();
}

// ---- the module's own catalog SQL ----

QString UnidacTableListSql(TProviderType type, bool bySchema) {
    // An empty result means that the provider has no statement here and is read through the
    // metadata set. DoGetTableSchema and GetTableSchema both choose their rowset by that test, so
    // adding a provider moves both to TableInfoQry. Of the two statements only PostgreSQL's takes
    // the schema filter; SQL Server's ignores bySchema and has no parameter to bind.
    switch (type) {
    case TProviderType::ptPostgreSQL:
        return QStringLiteral(
                   "SELECT CAST('' AS text) AS \"TABLE_CATALOG\", n.nspname::text AS \"TABLE_SCHEMA\","
                   " c.relname::text AS \"TABLE_NAME\","
                   " CASE WHEN c.relkind IN ('r', 'p') THEN 'TABLE' ELSE 'VIEW' END AS \"TABLE_TYPE\""
                   " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                   " WHERE c.relkind IN ('r', 'p', 'v', 'm') AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
                   " AND NOT c.relispartition") +
               (bySchema ? QStringLiteral(" AND n.nspname = :SchemaName") : QString()) +
               QStringLiteral(" ORDER BY 1, 2, 3");
    case TProviderType::ptSQLServer:
        return QStringLiteral(
            "SELECT DB_NAME() AS TABLE_CATALOG, s.name AS TABLE_SCHEMA, o.name AS TABLE_NAME,"
            " CASE o.type WHEN 'U' THEN 'TABLE' ELSE 'VIEW' END AS TABLE_TYPE"
            " FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id"
            " WHERE o.type IN ('U', 'V') AND o.is_ms_shipped = 0"
            " ORDER BY 1, 2, 3");
    default:
        return QString();
    }
}

QString UnidacColumnListSql(TProviderType type, bool bySchema, bool byTable, bool generatedColumns,
                            bool sorted) {
    // An empty result sends GetColumnSchema to the metadata set. The flags are not honoured alike:
    // PostgreSQL uses all four, InterBase only byTable, SQL Server none. The column aliases are
    // the field names TUnidacColumnSchemaData looks up, so a renamed alias makes its value read as
    // missing.
    switch (type) {
    case TProviderType::ptPostgreSQL: {
        // Straight from the system catalogs: the information_schema views cost seconds per
        // thousand tables and read every schema whatever the filter. The rows are the ones those
        // views give: plain tables, views, foreign and partitioned tables (no partitions, no
        // materialised views), columns the user may use, sizes of domains from their base type,
        // no default for a generated column. A type modifier below 4 (varchar, numeric without
        // a length) and a variable attribute length (-1) mean no size at all, never a negative
        // one.
        // The character length as information_schema's _pg_char_max_length(_pg_truetypid(a.*, t.*),
        // _pg_truetypmod(a.*, t.*)) gives it, written out: those functions take whole rows,
        // which the server builds for every column, and that took half of the query's time.
        const QString trueTypeId =
            QStringLiteral("CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END");
        // A column of a domain type carries the length in the type's row and not in its own. For a
        // domain over varchar(20), atttypmod is -1 and typtypmod is 24, so the expression below
        // gives 20.
        const QString trueTypeMod =
            QStringLiteral("CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END");
        // Both placeholders are filled in one call, %1 with the modifier and %2 with the type id.
        // A NULL result lets DATA_LENGTH go on to its own branches for the type.
        const QString charLength = QStringLiteral("(CASE WHEN %1 = -1 THEN NULL"
                                                  " WHEN %2 IN (1042, 1043) THEN %1 - 4"
                                                  " WHEN %2 IN (1560, 1562) THEN %1 END)")
                                       .arg(trueTypeMod, trueTypeId);
        // A key column: one of the table's own constraints of that kind lists it, where the user
        // may see the table's constraints at all.
        // For a whole schema the key columns are read once, as arrays per table, and joined by
        // table: a probe per column row took a third of the query's time there, and a join by
        // table and column made the server sort every column row by table first. One table's
        // columns keep the probe, which reads that table's constraints only.
        const bool keysJoined = !byTable;
        // Builds the flag expression for one constraint kind, "u" or "p". The letter names either
        // the array column of the joined kf table or the contype value of the probe, so kf's
        // column names have to stay equal to the constraint codes.
        auto keyFlag = [keysJoined](const char* kind) {
            const QString listed =
                keysJoined
                    ? QStringLiteral(" CASE WHEN COALESCE(a.attnum = ANY (kf.%1), false)")
                    : QStringLiteral(
                          " CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k"
                          " WHERE k.conrelid = c.oid AND k.contype = '%1' AND a.attnum = ANY (k.conkey))");
            // In the joined form a table without such a constraint has a NULL array, which
            // COALESCE turns into false. The privilege test applies to both forms: without rights
            // on the table the flag reads '0' even for a key column.
            return (listed +
                    QStringLiteral(
                        " AND (pg_has_role(c.relowner, 'USAGE')"
                        " OR has_table_privilege(c.oid, 'INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER')"
                        " OR has_any_column_privilege(c.oid, 'INSERT, UPDATE, REFERENCES'))"
                        " THEN '1' ELSE '0' END"))
                .arg(QLatin1String(kind));
        };
        // The modifier of numeric packs precision and scale: for numeric(10,2) it is 10 * 65536 +
        // 2 + 4 = 655366, and taking off 4 gives 10 by division and 2 as the remainder. For
        // varchar(50) it is 54, which gives 50. The blank after % in "% 65536" keeps arg() from
        // taking it for a placeholder; only the two %1 marks are replaced by charLength.
        QString sql =
            QStringLiteral(
                "SELECT n.nspname::text AS \"TABLE_SCHEMA\", c.relname::text AS \"TABLE_NAME\","
                " td.description AS \"TABLE_DESCRIPTION\","
                " a.attname::text AS \"COLUMN_NAME\", a.attnum::int AS \"COLUMN_NO\","
                " t.typname::text AS \"DATA_TYPE\","
                " CASE WHEN %1 IS NOT NULL THEN (%1)::int"
                "  WHEN t.typname IN ('bpchar', 'varchar') THEN CASE WHEN a.atttypmod >= 4 THEN a.atttypmod - 4 END"
                "  WHEN t.typname = 'numeric' THEN CASE WHEN a.atttypmod >= 4 THEN (a.atttypmod - 4) / 65536 END"
                "  WHEN a.attlen > 0 THEN a.attlen::int END AS \"DATA_LENGTH\","
                " CASE WHEN t.typname IN ('bpchar', 'varchar') THEN CASE WHEN a.atttypmod >= 4 THEN a.atttypmod - 4 END"
                "  WHEN t.typname = 'numeric' THEN CASE WHEN a.atttypmod >= 4 THEN (a.atttypmod - 4) / 65536 END"
                "  WHEN a.attlen > 0 THEN a.attlen::int END AS \"DATA_PRECISION\","
                " CASE WHEN t.typname = 'numeric' AND a.atttypmod >= 4 THEN (a.atttypmod - 4) % 65536 ELSE 0 END"
                "  AS \"DATA_SCALE\","
                " CASE WHEN a.attnotnull THEN 0 ELSE 1 END AS \"NULLABLE\",")
                .arg(charLength) +
            keyFlag("u") + QStringLiteral(" AS \"isUnique\",") + keyFlag("p") +
            QStringLiteral(" AS \"isPrimary\",") +
            (generatedColumns
                 ? QStringLiteral(" CASE WHEN a.attgenerated = '' THEN pg_get_expr(ad.adbin, ad.adrelid) END")
                 : QStringLiteral(" pg_get_expr(ad.adbin, ad.adrelid)")) +
            QStringLiteral(" AS \"DEFAULT_VALUE\", d.description AS \"DESCRIPTION\""
                           " FROM pg_catalog.pg_class c"
                           " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                           " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
                           " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid") +
            (keysJoined
                 ? QStringLiteral(
                       " LEFT JOIN (SELECT k.conrelid,"
                       " array_agg(x.attnum) FILTER (WHERE k.contype = 'u') AS u,"
                       " array_agg(x.attnum) FILTER (WHERE k.contype = 'p') AS p"
                       " FROM pg_catalog.pg_constraint k CROSS JOIN LATERAL unnest(k.conkey) AS x(attnum)"
                       " WHERE k.contype IN ('u', 'p') GROUP BY k.conrelid) kf ON kf.conrelid = c.oid")
                 : QString()) +
            QStringLiteral(
                " LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum"
                " LEFT JOIN pg_catalog.pg_description td ON td.objoid = c.oid"
                "  AND td.classoid = 'pg_catalog.pg_class'::regclass AND td.objsubid = 0"
                " LEFT JOIN pg_catalog.pg_description d ON d.objoid = c.oid"
                "  AND d.classoid = 'pg_catalog.pg_class'::regclass AND d.objsubid = a.attnum"
                " WHERE c.relkind IN ('r', 'v', 'f', 'p') AND NOT c.relispartition"
                " AND a.attnum > 0 AND NOT a.attisdropped"
                " AND n.nspname NOT IN ('information_schema', 'pg_catalog')"
                " AND NOT pg_is_other_temp_schema(n.oid)"
                " AND (pg_has_role(c.relowner, 'USAGE')"
                " OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES'))");
        // The parameter names here are the ones OpenCatalogSql binds.
        if (bySchema)
            sql += QStringLiteral(" AND n.nspname = :SchemaName");
        if (byTable)
            sql += QStringLiteral(" AND c.relname = :TableName");
        // Column 5 is COLUMN_NO, so the rows come by schema, table and position. Without the
        // clause the caller has to restore that order itself.
        return sorted ? sql + QStringLiteral(" ORDER BY 1, 2, 5") : sql;
    }
    case TProviderType::ptSQLServer:
        // SQL Server stores defaults in parentheses, and the CASE peels them off: "((0))" has five
        // characters, so SUBSTRING from 3 for 5 - 4 = 1 gives "0"; "('abc')" loses one pair and
        // keeps its quotes. Lengths of nchar and nvarchar are stored in bytes and halved, so
        // nvarchar(50) comes as 100 and is shown as 50. A length of -1, used for the max types, is
        // passed on as it is.
        return QStringLiteral(
            "SELECT s.name AS TABLE_SCHEMA, o.name AS TABLE_NAME,"
            " CAST(tp.value AS nvarchar(4000)) AS TABLE_DESCRIPTION, c.column_id AS COLUMN_NO,"
            " c.name AS COLUMN_NAME, ty.name AS DATA_TYPE,"
            " CASE WHEN ty.name IN ('nvarchar', 'nchar') AND c.max_length > 0 THEN c.max_length / 2"
            "  ELSE c.max_length END AS DATA_LENGTH,"
            " c.precision AS DATA_PRECISION, c.scale AS DATA_SCALE,"
            " CASE WHEN c.is_nullable = 1 THEN 1 ELSE 0 END AS NULLABLE,"
            " CASE WHEN dc.definition LIKE '((%))' THEN SUBSTRING(dc.definition, 3, LEN(dc.definition) - 4)"
            "  WHEN dc.definition LIKE '(%)' THEN SUBSTRING(dc.definition, 2, LEN(dc.definition) - 2)"
            "  ELSE dc.definition END AS DEFAULT_VALUE,"
            " CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i JOIN sys.index_columns ic"
            "  ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
            "  WHERE i.object_id = o.object_id AND i.is_primary_key = 1 AND ic.column_id = c.column_id)"
            "  THEN 1 ELSE 0 END AS isPrimary,"
            " CAST(cp.value AS nvarchar(4000)) AS DESCRIPTION"
            " FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id"
            " JOIN sys.columns c ON c.object_id = o.object_id"
            " JOIN sys.types ty ON ty.user_type_id = c.user_type_id"
            " LEFT JOIN sys.default_constraints dc ON dc.object_id = c.default_object_id"
            " LEFT JOIN sys.extended_properties tp ON tp.major_id = o.object_id AND tp.minor_id = 0"
            "  AND tp.class = 1 AND tp.name = 'MS_Description'"
            " LEFT JOIN sys.extended_properties cp ON cp.major_id = o.object_id AND cp.minor_id = c.column_id"
            "  AND cp.class = 1 AND cp.name = 'MS_Description'"
            " WHERE o.type IN ('U', 'V')"
            " ORDER BY 1, 2, 4");
    case TProviderType::ptInterBase:
        // The scale is stored negative, so -2 becomes 2. The character set is joined for the
        // character types alone; for the other types BYTES_PER_CHARACTER is NULL and
        // GetColoumnData leaves the length undivided. NOT NULL may be set on the column or on its
        // domain, and COALESCE takes the column's own flag first.
        return QStringLiteral(
                   "SELECT TRIM(rf.RDB$RELATION_NAME) AS TABLE_NAME, rel.RDB$DESCRIPTION AS TABLE_DESCRIPTION,"
                   " TRIM(rf.RDB$FIELD_NAME) AS COLUMN_NAME,"
                   " CASE f.RDB$FIELD_TYPE"
                   "  WHEN 7 THEN CASE f.RDB$FIELD_SUB_TYPE WHEN 1 THEN 'NUMERIC' WHEN 2 THEN 'DECIMAL' ELSE 'SMALLINT' END"
                   "  WHEN 8 THEN CASE f.RDB$FIELD_SUB_TYPE WHEN 1 THEN 'NUMERIC' WHEN 2 THEN 'DECIMAL' ELSE 'INTEGER' END"
                   "  WHEN 9 THEN 'QUAD' WHEN 10 THEN 'FLOAT' WHEN 11 THEN 'D_FLOAT' WHEN 12 THEN 'DATE'"
                   "  WHEN 13 THEN 'TIME' WHEN 14 THEN 'CHAR'"
                   "  WHEN 16 THEN CASE f.RDB$FIELD_SUB_TYPE WHEN 0 THEN 'BIGINT' WHEN 1 THEN 'NUMERIC'"
                   "   WHEN 2 THEN 'DECIMAL' ELSE 'INT64' END"
                   "  WHEN 17 THEN 'BOOLEAN' WHEN 23 THEN 'BOOLEAN' WHEN 24 THEN 'DECFLOAT' WHEN 26 THEN 'INT128'"
                   "  WHEN 27 THEN 'DOUBLE' WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR' WHEN 40 THEN 'CSTRING'"
                   "  WHEN 45 THEN 'BLOB_ID' WHEN 261 THEN 'BLOB SUB_TYPE ' || f.RDB$FIELD_SUB_TYPE"
                   "  ELSE 'RDB$FIELD_TYPE: ' || f.RDB$FIELD_TYPE || '?' END AS DATA_TYPE,"
                   " f.RDB$FIELD_LENGTH AS DATA_LENGTH, f.RDB$FIELD_PRECISION AS DATA_PRECISION,"
                   " -f.RDB$FIELD_SCALE AS DATA_SCALE, cs.RDB$BYTES_PER_CHARACTER AS BYTES_PER_CHARACTER,"
                   " CASE WHEN COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) = 1 THEN 0 ELSE 1 END AS NULLABLE,"
                   " TRIM(cs.RDB$CHARACTER_SET_NAME) AS FIELD_CHARSET, TRIM(co.RDB$COLLATION_NAME) AS FIELD_COLLATION,"
                   " COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS DEFAULT_VALUE,"
                   " f.RDB$VALIDATION_SOURCE AS FIELD_CHECK, rf.RDB$DESCRIPTION AS DESCRIPTION"
                   " FROM RDB$RELATION_FIELDS rf"
                   " JOIN RDB$RELATIONS rel ON rel.RDB$RELATION_NAME = rf.RDB$RELATION_NAME"
                   " JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                   " LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
                   "  AND f.RDB$FIELD_TYPE IN (14, 37, 40)"
                   " LEFT JOIN RDB$COLLATIONS co ON co.RDB$COLLATION_ID = COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID)"
                   "  AND co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID AND f.RDB$FIELD_TYPE IN (14, 37, 40)"
                   " WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0") +
               // One table's columns through the catalog's index on the relation name (the padded
               // name equals the given one when the trimmed one does).
               (byTable ? QStringLiteral(" AND rf.RDB$RELATION_NAME = :TableName") : QString()) +
               QStringLiteral(" ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION");
    default:
        return QString();
    }
}

// ---- adapters ----

TUnidacTableSchemaData::TUnidacTableSchemaData(TUnidacConnectionMod& AOwner, TDataSet& ATargetDataSet)
    : TCustomTableSchemaData(AOwner, ATargetDataSet), FModule(&AOwner) {}

// The bound fields belong to ADataSet, so this must run again before rows of another rowset are
// read.
void TUnidacTableSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    // A rowset that spells the column without underscores teaches the module that spelling.
    auto bind = [&ADataSet](QString& name) -> TField* {
        // name is a reference to the module's own member. The fallback from "TABLE_NAME" to
        // "TABLENAME" therefore writes the bare spelling back, but only once such a field was
        // found; if neither exists, the member stays as it was and the field is null.
        if (TField* f = ADataSet.FindField(name))
            return f;
        const QString bare = QString(name).remove(u'_');
        if (TField* f = ADataSet.FindField(bare)) {
            name = bare;
            return f;
        }
        return nullptr;
    };
    TABLE_CATALOG = bind(FModule->FTableCatalogName);
    TABLE_SCHEMA = bind(FModule->FTableSchemaName);
    TABLE_NAME = bind(FModule->FTableNameName);
    TABLE_TYPE = bind(FModule->FTableTypeName);
}

// Copies the current row and does not move the cursor. The lookups stand in separate try blocks,
// so a failure in one does not cost the values of the others.
void TUnidacTableSchemaData::GetTableData(TTableSchemaData& Data) {
    Data.Reset();
    try {
        if (HasValue(TABLE_TYPE))
            Data.TABLE_TYPE_NAME_Value = FOwner->TalbleTypeToName(TABLE_TYPE->Value());
    } catch (const std::exception&) {
        // A type that cannot be named leaves the type name empty; the table still lists.
    }
    Data.TABLE_CATALOG_Value = Text(TABLE_CATALOG);
    Data.TABLE_SCHEMA_Value = Text(TABLE_SCHEMA);
    Data.TABLE_NAME_Value = Text(TABLE_NAME);
    // Without a table name there is nothing to look up in the table definitions.
    if (Data.TABLE_NAME_Value.isEmpty())
        return;
    try {
        Data.JAPANESE_TABLE_NAME_Value = FTableDefMod->GetJapaneseTableName(Data.TABLE_NAME_Value);
    } catch (const std::exception&) {
        Data.JAPANESE_TABLE_NAME_Value.clear();
    }
    try {
        Data.COMMENT_Value = FTableDefMod->GetTableCommnet(Data.TABLE_NAME_Value);
    } catch (const std::exception&) {
        Data.COMMENT_Value.clear();
    }
}

// FModule repeats the owner under its own type, since the adapter asks it for the field names of
// this kind of connection. It is a plain pointer: the module must outlive the adapter.
TUnidacColumnSchemaData::TUnidacColumnSchemaData(TUnidacConnectionMod& AOwner, const QString& ATableName,
                                                 const QString& ACatalogName, const QString& ASchemaName,
                                                 TDataSet& ATargetDataSet)
    : TCustomColumnSchemaData(AOwner, ATableName, ACatalogName, ASchemaName, ATargetDataSet),
      FModule(&AOwner) {}

void TUnidacColumnSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    // Column names differ between the catalog statements and the metadata set, and no rowset has
    // to supply them all. A missing one leaves a null pointer, which Text, IntOf and HasValue read
    // as no value.
    auto find = [&ADataSet](const QString& name) { return ADataSet.FindField(name); };
    TABLE_CATALOGE = find(FModule->TABLE_CATALOG_NAME());
    TABLE_SCHEMA = find(FModule->TABLE_SCHEMA_NAME());
    TABLE_NAME = find(FModule->TABLE_NAME_NAME());
    TABLE_COMMENT = find(QStringLiteral("TABLE_DESCRIPTION"));
    COLUMN_NAME = find(QStringLiteral("COLUMN_NAME"));
    IS_NULLABLE = find(QStringLiteral("NULLABLE"));
    DATA_TYPE = find(QStringLiteral("DATA_TYPE"));
    DATA_SUBTYPE = find(QStringLiteral("DATA_SUBTYPE"));
    DATA_TYPE_NAME = find(QStringLiteral("COLUMN_TYPENAME"));
    // Two members share one field: the driver's name for the type, read in GetColoumnData when
    // DATA_TYPE itself is a number.
    COLUMN_TYPENAME = DATA_TYPE_NAME;
    CHARACTER_MAXIMUM_LENGTH = find(QStringLiteral("DATA_LENGTH"));
    BYTES_PER_CHARACTER = find(QStringLiteral("BYTES_PER_CHARACTER"));
    NUMERIC_PRECISION = find(QStringLiteral("DATA_PRECISION"));
    NUMERIC_SCALE = find(QStringLiteral("DATA_SCALE"));
    ORDINAL_POSITION = find(FModule->ORDINAL_POSITION_NAME());
    COLUMN_DEFAULT = find(QStringLiteral("DEFAULT_VALUE"));
    COLUMN_COMMENT = find(QStringLiteral("DESCRIPTION"));
}

void TUnidacColumnSchemaData::GetColoumnData(TSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = Text(TABLE_CATALOGE);
    Data.TABLE_SCHEMA_Value = Text(TABLE_SCHEMA);
    // The test is on the field and not on its text: a rowset that has the column is believed even
    // when the value is empty, and the requested table name is used only where the column is
    // missing.
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.TABLE_COMMENT_Value = Text(TABLE_COMMENT);
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    int n = 0;
    if (ORDINAL_POSITION && IntOf(ORDINAL_POSITION, n))
        Data.COLUMN_NO_Value = n;
    // A column counts as nullable unless the rowset clearly says 0; a missing field, a NULL or
    // unreadable text all give true.
    Data.IS_NULLABLE_Value = !IS_NULLABLE || !IntOf(IS_NULLABLE, n) || n != 0;
    if (HasValue(DATA_TYPE)) {
        // DATA_TYPE holds either a code or a name. A code is kept and then given a name; a text
        // such as "varchar" from the catalog statements is the name already, and the code is set
        // to -1.
        if (HoldsInteger(DATA_TYPE)) {
            Data.DATA_TYPE_Value = DATA_TYPE->AsInteger();
            int sub = -1;
            if (!DATA_SUBTYPE || !IntOf(DATA_SUBTYPE, sub))
                sub = -1;
            // The driver's own name of the type stands beside its number; the number's text
            // is the name only where the driver gives none.
            Data.DATA_TYPE_NAME_Value = Text(COLUMN_TYPENAME);
            if (Data.DATA_TYPE_NAME_Value.isEmpty())
                Data.DATA_TYPE_NAME_Value = FOwner->GetTypeName(Data.DATA_TYPE_Value, sub);
        } else {
            Data.DATA_TYPE_Value = -1;
            Data.DATA_TYPE_NAME_Value = Text(DATA_TYPE);
        }
    }
    if (IntOf(CHARACTER_MAXIMUM_LENGTH, n)) {
        // The length may be counted in bytes. With a length of 40 and 4 bytes per character the
        // result is 10; without a usable divisor the length is taken as it stands.
        int bytes = 0;
        Data.CHARACTER_MAXIMUM_LENGTH_Value = IntOf(BYTES_PER_CHARACTER, bytes) && bytes > 0 ? n / bytes : n;
    }
    int precision = 0, scale = 0;
    const bool hasPrecision = IntOf(NUMERIC_PRECISION, precision);
    const bool hasScale = IntOf(NUMERIC_SCALE, scale);
    if (hasPrecision)
        Data.NUMERIC_PRECISION_Value = precision;
    if (hasScale)
        Data.NUMERIC_SCALE_Value = scale;
    // Precision 10 and scale 2 give "10.2". A precision of 0 skips this branch even with a scale
    // present and gives "0", which the test below treats as no size.
    if (hasPrecision && hasScale && precision > 0)
        Data.SIZE_Value = QString::number(precision) + u'.' + QString::number(scale);
    else if (hasPrecision)
        Data.SIZE_Value = QString::number(precision);
    // Character columns may report a precision of 0, as SQL Server's varchar(50) does; the size
    // then becomes the length, "50". A length of 0 or less, such as the -1 of the max types, does
    // not replace it.
    if ((Data.SIZE_Value.isEmpty() || Data.SIZE_Value == u"0" || Data.SIZE_Value == u"0.0") &&
        Data.CHARACTER_MAXIMUM_LENGTH_Value > 0)
        Data.SIZE_Value = QString::number(Data.CHARACTER_MAXIMUM_LENGTH_Value);
    const QString upperType = Data.DATA_TYPE_NAME_Value.toUpper();
    // Types may come bare or with a length, so both forms are tested. The opening parenthesis in
    // the prefixes keeps a longer name that merely begins with CHAR, or CHARACTER VARYING, from
    // counting as fixed.
    Data.IS_FIXED_CHAR_Value = upperType == u"CHAR" || upperType == u"NCHAR" || upperType == u"BPCHAR" ||
                               upperType.startsWith(QLatin1String("CHAR(")) ||
                               upperType.startsWith(QLatin1String("CHARACTER("));
    try {
        Data.JAPANESE_TABLE_NAME_Value = FTableDefMod->GetJapaneseTableName(Data.TABLE_NAME_Value);
    } catch (const std::exception&) {
        // A definition that cannot be looked up leaves the Japanese name empty.
    }
    // The server's comment is set first and gives way only to a definition that has a comment of
    // its own. An empty one in the definitions leaves the server's text in place.
    Data.COMMENT_Value = Text(COLUMN_COMMENT);
    try {
        QString jpTable, jpColumn, comment;
        if (FTableDefMod->JapaneseModeEnabled() &&
            FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jpTable, jpColumn,
                                       comment)) {
            Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
            if (!comment.isEmpty())
                Data.COMMENT_Value = comment;
        }
    } catch (const std::exception&) {
        // A definition that cannot be looked up leaves the Japanese names and the server's comment.
    }
    Data.COLUMN_DEFAULT_Value = Text(COLUMN_DEFAULT);
}

// The index rowset says nothing of uniqueness or of primary keys, so the adapter owns two more
// metadata sets on the same connection and looks each index up in them.
TUnidacIndexSchemaData::TUnidacIndexSchemaData(TUnidacConnectionMod& AOwner, const QString& ATableName,
                                               const QString& ACatalogName, const QString& ASchemaName,
                                               TDataSet& ATargetDataSet)
    : TCustomIndexSchemaData(AOwner, ATableName, ACatalogName, ASchemaName, ATargetDataSet),
      ProviderType(AOwner.ProviderType()), FModule(&AOwner),
      FIndexesDs(std::make_unique<TUniMetaData>(&AOwner.MainConnection)),
      FConstraintsDs(std::make_unique<TUniMetaData>(&AOwner.MainConnection)) {}

// Defined here, where the type of the owned sets is complete, as unique_ptr needs that to delete
// them.
TUnidacIndexSchemaData::~TUnidacIndexSchemaData() = default;

// Besides binding the fields this runs two further reads on the connection, for indexes and for
// primary keys. It is therefore costly to call for each row, and one call serves all rows of the
// target.
void TUnidacIndexSchemaData::SetTargetDataSet(TDataSet& ADataSet) {
    FTargetDataSet = &ADataSet;
    auto find = [&ADataSet](const QString& name) { return ADataSet.FindField(name); };
    TABLE_CATALOGE = ProviderUsesCatalog(ProviderType) ? find(FModule->TABLE_CATALOG_NAME()) : nullptr;
    TABLE_SCHEMA = find(FModule->TABLE_SCHEMA_NAME());
    TABLE_NAME = find(FModule->TABLE_NAME_NAME());
    COLUMN_NAME = find(QStringLiteral("COLUMN_NAME"));
    INDEX_NAME = find(QStringLiteral("INDEX_NAME"));
    SORT_ORDER = find(QStringLiteral("SORT_ORDER"));
    // The restrictions the target was read with, for the two companion sets.
    const TUniMetaData* target = &ADataSet == &FModule->SchemaDs.DataSet() ? &FModule->SchemaDs : nullptr;
    // Copies a restriction only if the companion set has it still empty and the target knows it
    // too. The target is recognised by address: when it is not the module's SchemaDs, its
    // restrictions are unknown and nothing is copied. The explicit settings that follow override
    // what was inherited.
    auto inherit = [target](TUniMetaData& ds) {
        if (!target)
            return;
        for (const QString& line : ds.Restrictions()) {
            const QString name = RestrictionName(line);
            if (ds.Restriction(name).isEmpty() && HasRestriction(*target, name))
                ds.SetRestriction(name, target->Restriction(name));
        }
    };
    // The two fields are cleared before the reads, since a failed open would otherwise leave
    // pointers into the previous rowset. Null is also how GetIndexData learns that the information
    // is missing.
    UNIQUE = nullptr;
    PRIMARY_KEY = nullptr;
    try {
        PrepareMetaData(*FIndexesDs, kIndexes);
        inherit(*FIndexesDs);
        SetMetaRestriction(*FIndexesDs, kTableName, FTableName);
        // An index name taken over from the target would hide the table's other indexes, so this
        // filter is lifted.
        SetMetaRestriction(*FIndexesDs, QStringLiteral("INDEX_NAME"), QString());
        FIndexesDs->Open();
        // A failure here is kept from the caller: the indexes still list, but none is reported as
        // unique. The same holds for the primary key read below.
        UNIQUE = FIndexesDs->DataSet().FindField(QStringLiteral("UNIQUE"));
    } catch (const std::exception&) {
        FIndexesDs->Close();
    }
    try {
        PrepareMetaData(*FConstraintsDs, kConstraints);
        inherit(*FConstraintsDs);
        if (ProviderUsesCatalog(ProviderType))
            SetMetaRestriction(*FConstraintsDs, kCatalog, FCatalogName);
        SetMetaRestriction(*FConstraintsDs, kSchema, FSchemaName);
        SetMetaRestriction(*FConstraintsDs, kTableName, FTableName);
        // Where the provider knows this restriction, the set holds primary keys alone.
        // GetIndexData still checks the type of the row it finds, for providers that ignore the
        // filter.
        SetMetaRestriction(*FConstraintsDs, QStringLiteral("CONSTRAINT_TYPE"), QStringLiteral("PRIMARY KEY"));
        FConstraintsDs->Open();
        PRIMARY_KEY = FConstraintsDs->DataSet().FindField(QStringLiteral("CONSTRAINT_TYPE"));
    } catch (const std::exception&) {
        FConstraintsDs->Close();
    }
}

// Reads the target's current row without moving it, but moves the cursors of the two companion
// sets. For catalog, schema and table, the values given to the constructor stand in where the
// rowset has no such column.
void TUnidacIndexSchemaData::GetIndexData(TIndexSchemaData& Data) {
    Data.Reset();
    Data.TABLE_CATALOG_Value = TABLE_CATALOGE ? Text(TABLE_CATALOGE) : FCatalogName;
    Data.TABLE_SCHEMA_Value = TABLE_SCHEMA ? Text(TABLE_SCHEMA) : FSchemaName;
    Data.TABLE_NAME_Value = TABLE_NAME ? Text(TABLE_NAME) : FTableName;
    Data.INDEX_NAME_Value = Text(INDEX_NAME);
    Data.COLUMN_NAME_Value = Text(COLUMN_NAME);
    int n = 0;
    if (ORDINAL_POSITION && IntOf(ORDINAL_POSITION, n))
        Data.COLUMN_NO_Value = n;
    // For MySQL the catalog field is deliberately left unbound, so its value is read from the
    // rowset directly. It is needed as a key for the unique lookup below, while the record shows
    // the catalog given to the constructor.
    const QString catalog =
        TABLE_CATALOGE ? Data.TABLE_CATALOG_Value : Text(FTargetDataSet->FindField(kCatalog));
    QStringList keys{kSchema, kTableName}, values{Data.TABLE_SCHEMA_Value, Data.TABLE_NAME_Value};
    // MySQL's constraint rows are matched by schema and table alone; for the others the catalog
    // goes to the front of both lists, which must stay parallel.
    if (ProviderType != TProviderType::ptMySQL) {
        keys.prepend(kCatalog);
        values.prepend(catalog);
    }
    try {
        // A key whose index carries a name of its own (Firebird's unnamed keys) is found by the
        // index the constraint names, where the provider lists it.
        TMemTable& constraints = FConstraintsDs->DataSet();
        // The second search asks for the INDEX_NAME field first, because LocateRow ignores a name
        // the rowset lacks. Without that test the search would match on the table alone, and any
        // index of a table with a primary key would be reported as primary.
        if (PRIMARY_KEY && (LocateRow(constraints, keys + QStringList{QStringLiteral("CONSTRAINT_NAME")},
                                      values + QStringList{Data.INDEX_NAME_Value}) ||
                            (constraints.FindField(QStringLiteral("INDEX_NAME")) &&
                             LocateRow(constraints, keys + QStringList{QStringLiteral("INDEX_NAME")},
                                       values + QStringList{Data.INDEX_NAME_Value}))))
            Data.IS_PRIMARY_Value = FlagOf(PRIMARY_KEY, QStringLiteral("PRIMARY KEY"));
    } catch (const std::exception&) {
        Data.IS_PRIMARY_Value = false;
    }
    try {
        const QStringList indexKeys{kCatalog, kSchema, kTableName, QStringLiteral("INDEX_NAME")};
        const QStringList indexValues{catalog, Data.TABLE_SCHEMA_Value, Data.TABLE_NAME_Value,
                                      Data.INDEX_NAME_Value};
        // The order of the operands matters: LocateRow puts the companion set on the index's row,
        // and FlagOf then reads UNIQUE from that row.
        Data.IS_UNIQUE_Value =
            UNIQUE && LocateRow(FIndexesDs->DataSet(), indexKeys, indexValues) && FlagOf(UNIQUE, QString());
    } catch (const std::exception&) {
        Data.IS_UNIQUE_Value = false;
    }
    try {
        Data.JAPANESE_TABLE_NAME_Value = FTableDefMod->GetJapaneseTableName(Data.TABLE_NAME_Value);
    } catch (const std::exception&) {
        // A definition that cannot be looked up leaves the Japanese name empty.
    }
    Data.SORT_ORDER_Value = Text(SORT_ORDER);
    try {
        if (FTableDefMod->JapaneseModeEnabled()) {
            QString jpTable, jpColumn, comment;
            if (FTableDefMod->GetFieldInfo(Data.TABLE_NAME_Value, Data.COLUMN_NAME_Value, jpTable, jpColumn,
                                           comment)) {
                Data.JAPANESE_COLUMN_NAME_Value = jpColumn;
                // Unlike the column adapter, there is no server comment to keep, so the
                // definition's comment is taken even when it is empty.
                Data.COMMENT_Value = comment;
            }
        }
    } catch (const std::exception&) {
        Data.JAPANESE_COLUMN_NAME_Value.clear();
        Data.COMMENT_Value.clear();
    }
}

// ---- the module's schema operations ----

std::unique_ptr<TCustomTableSchemaData> TUnidacConnectionMod::CreateTableSchemaData(TDataSet& ARowset) {
    // The caller owns the adapter, which keeps a pointer to this module and uses the rowset passed
    // in without owning it.
    return std::make_unique<TUnidacTableSchemaData>(*this, ARowset);
}

std::unique_ptr<TCustomColumnSchemaData> TUnidacConnectionMod::CreateColumnSchemaData(const QString& ATable,
                                                                                      const QString& ACatalog,
                                                                                      const QString& ASchema,
                                                                                      TDataSet& ARowset) {
    return std::make_unique<TUnidacColumnSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

std::unique_ptr<TCustomIndexSchemaData> TUnidacConnectionMod::CreateIndexSchemaData(const QString& ATable,
                                                                                    const QString& ACatalog,
                                                                                    const QString& ASchema,
                                                                                    TDataSet& ARowset) {
    return std::make_unique<TUnidacIndexSchemaData>(*this, ATable, ACatalog, ASchema, ARowset);
}

bool TUnidacConnectionMod::GetSchemaFromDB(const QString& UserID, const QString& Catalog,
                                           const QString& Schema, bool GetAllColumnSchema,
                                           bool inTemporaryMode) {
    // An empty catalog or schema is filled from the connection's options before the common fetch
    // begins, so that all of its steps see the same values.
    QString catalog = Catalog, schema = Schema;
    CatalogSchemaFromOptions(MainConnection.SpecificOptions(), catalog, schema);
    return TCustomConnectionMod::GetSchemaFromDB(UserID, catalog, schema, GetAllColumnSchema,
                                                 inTemporaryMode);
}

// Narrows an open rowset on the client, after the read. A column the rowset lacks adds no
// condition, and a filter that would hide every row is taken off again, so the user sees all rows
// instead of none.
void TUnidacConnectionMod::FilterSchemaByCatalogSchema(TDataSet& SchemaDs, const QString& Catalog,
                                                       const QString& Schema) {
    if (!SchemaDs.Active() || SchemaDs.IsEmpty() || (Catalog.isEmpty() && Schema.isEmpty()))
        return;
    // Names that fold to lower case are stored as the user types them; the others upper-cased.
    const bool upper = !ProviderFoldsToLowerCase(FProviderType);
    auto literal = [upper](const QString& v) {
        // The value becomes a quoted literal with its quotes doubled: on an upper-casing provider
        // O'Brien gives 'O''BRIEN', on PostgreSQL 'O''Brien'.
        return u'\'' + QString(upper ? v.toUpper() : v).replace(u'\'', QStringLiteral("''")) + u'\'';
    };
    SchemaDs.SetFiltered(false);
    QString filter;
    if (!Catalog.isEmpty() && SchemaDs.FindField(kCatalog))
        filter = QStringLiteral("TABLE_CATALOG=") + literal(Catalog);
    if (!Schema.isEmpty() && SchemaDs.FindField(kSchema)) {
        if (!filter.isEmpty())
            filter += QStringLiteral(" AND ");
        filter += QStringLiteral("TABLE_SCHEMA=") + literal(Schema);
    }
    // Assigned even when empty, so that the condition of an earlier call does not linger.
    SchemaDs.SetFilter(filter);
    if (filter.isEmpty())
        return;
    SchemaDs.SetFiltered(true);
    if (SchemaDs.IsEmpty())
        SchemaDs.SetFiltered(false);
}

// The rowset parameter is not used: the rows go to TableInfoQry where the provider has a table
// statement and to SchemaDs otherwise.
bool TUnidacConnectionMod::DoGetTableSchema(TDataSet&, const QString& inUserID, const QString& inCatalog,
                                            const QString& inSchema) {
    QString catalog = inCatalog, schema = inSchema;
    CatalogSchemaFromOptions(MainConnection.SpecificOptions(), catalog, schema);
    bool result = false;
    const QString sql = UnidacTableListSql(FProviderType);
    if (!sql.isEmpty()) {
        // The metadata set builds its own statement: the catalog SQL runs on the plain query.
        // The schema filter is the server's work where the list gives what the filter compares
        // (the list names no catalog); a schema without tables still shows every schema's.
        const bool bySchema =
            FProviderType == TProviderType::ptPostgreSQL && catalog.isEmpty() && !schema.isEmpty();
        // The provider test in bySchema matters here, because the other statement has no
        // :SchemaName to bind. If the filtered list comes back empty, the second run takes the
        // statement without parameters.
        OpenCatalogSql(TableInfoQry, UnidacTableListSql(FProviderType, bySchema),
                       bySchema ? schema : QString(), QString());
        if (bySchema && TableInfoQry.DataSet().IsEmpty())
            OpenCatalogSql(TableInfoQry, sql, QString(), QString());
        // The catalog path counts as a success even without rows; its failures arrive as
        // exceptions. The ladder's result tells whether any attempt found rows.
        result = true;
    } else {
        PrepareMetaData(SchemaDs, kTables);
        result = OpenSchemaWithFallback(SchemaDs, *this, inUserID, catalog, schema, false);
    }
    FilterSchemaByCatalogSchema(sql.isEmpty() ? SchemaDs.DataSet() : TableInfoQry.DataSet(), catalog, schema);
    return result;
}

TDataSet* TUnidacConnectionMod::GetTableSchema(const QString& UserID, const QString& Catalog,
                                               const QString& Schema, const QString& IndexFieldNames) {
    // Must pick the rowset by the same test as DoGetTableSchema, which fills it. The module keeps
    // ownership, and the next read into the same rowset replaces the rows behind the returned
    // pointer.
    TDataSet& ds = UnidacTableListSql(FProviderType).isEmpty() ? SchemaDs.DataSet() : TableInfoQry.DataSet();
    DoGetTableSchema(ds, UserID, Catalog, Schema);
    SetIndexFieldNamesIfPresent(ds, IndexFieldNames);
    return &ds;
}

// Tries the provider's own statement first and turns to the metadata set when there is none or
// when it fails. The rows can thus lie in either of two rowsets, and callers must use the pointer
// returned.
TDataSet* TUnidacConnectionMod::GetColumnSchema(const QString& UserID, const QString& Catalog,
                                                const QString& Schema, const QString& TableName,
                                                const QString& IndexFieldNames) {
    QString catalog = Catalog, schema = Schema;
    CatalogSchemaFromOptions(MainConnection.SpecificOptions(), catalog, schema);
    const QString sql = UnidacColumnListSql(FProviderType);
    // Cleared up front, so that a read which fails or takes another path does not leave the order
    // of an earlier one behind.
    FColumnRowsOrder.clear();
    if (!sql.isEmpty()) {
        try {
            if (FProviderType == TProviderType::ptPostgreSQL) {
                // One table's columns cost that table's rows only; the whole list is read for the
                // schema asked for, or for every schema when that one has no columns to show.
                const bool generated = MainConnection.ServerVersion().section(u'.', 0, 0).toInt() >= 12;
                const bool bySchema = !schema.isEmpty(), byTable = !TableName.isEmpty();
                // For a whole fetch's import, which puts the rows in order itself, the server
                // leaves them unsorted: its sort of hundreds of thousands of wide rows spills to
                // disk. One table's few rows, and every other caller's, come sorted.
                const bool unsorted = FColumnRowsInAnyOrder && IndexFieldNames.isEmpty() && !byTable &&
                                      CatalogNamesSortBytewise(MainConnection);
                // The flags and the bound values are derived from the same two tests, so the
                // statement has a parameter for each value passed. Both runs also use the same
                // generated and unsorted choices, which keeps FColumnRowsOrder right whichever one
                // supplied the rows.
                OpenCatalogSql(ColumnInfoQry,
                               UnidacColumnListSql(FProviderType, bySchema, byTable, generated, !unsorted),
                               bySchema ? schema : QString(), TableName);
                if (bySchema && !byTable && ColumnInfoQry.DataSet().IsEmpty())
                    OpenCatalogSql(ColumnInfoQry,
                                   UnidacColumnListSql(FProviderType, false, false, generated, !unsorted),
                                   QString(), QString());
                FColumnRowsOrder = unsorted ? kColumnListOrder : QString();
            } else if (FProviderType == TProviderType::ptInterBase && !TableName.isEmpty()) {
                // One table shown reads that table's columns, not every table's.
                OpenCatalogSql(ColumnInfoQry, UnidacColumnListSql(FProviderType, false, true), QString(),
                               TableName);
            } else {
                // SQL Server is read whole even for one table, as its statement has no filter; so
                // is InterBase when no table is named.
                OpenCatalogSql(ColumnInfoQry, sql, QString(), QString());
            }
            SetIndexFieldNamesIfPresent(ColumnInfoQry.DataSet(), IndexFieldNames);
            return &ColumnInfoQry.DataSet();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            // The metadata set answers instead.
            ColumnInfoQry.Close();
        }
    }
    PrepareMetaData(SchemaDs, kColumns);
    SetMetaRestriction(SchemaDs, kTableName, TableName);
    // For SQLite without a table name nothing is opened: the set stays closed, as PrepareMetaData
    // left it, and the filter and order calls below accept that.
    if (!(FProviderType == TProviderType::ptSQLite && TableName.isEmpty())) {
        // The last attempt drops catalog and schema: for all tables only once the user agrees, for
        // one named table at once (the name keeps it small), so a provider without catalogs or
        // schemas still loads a table's columns on demand.
        const bool found = OpenSchemaWithFallback(SchemaDs, *this, UserID, catalog, schema, false);
        // The name is tried upper-cased only if that changes it: "orders" is asked for again as
        // "ORDERS", while "ORDERS" is not read twice.
        if (!found && !TableName.isEmpty() && TableName != TableName.toUpper()) {
            SetMetaRestriction(SchemaDs, kTableName, TableName.toUpper());
            OpenSchemaWithFallback(SchemaDs, *this, UserID, catalog, schema, false);
        }
    }
    FilterSchemaByCatalogSchema(SchemaDs.DataSet(), catalog, schema);
    SetIndexFieldNamesIfPresent(SchemaDs.DataSet(), IndexFieldNames);
    return &SchemaDs.DataSet();
}

QString TUnidacConnectionMod::ColumnRowsOrder(const TDataSet& rs) {
    // The order is reported only for the open catalog rowset. After a fall back to the metadata
    // set ColumnInfoQry is closed, so the caller gets an empty string and not an order that no
    // longer applies.
    return &rs == &ColumnInfoQry.DataSet() && ColumnInfoQry.DataSet().Active() ? FColumnRowsOrder : QString();
}

bool TUnidacConnectionMod::DoGetColumnSchema(TDataSet&, const QString&, const QString&, const QString&,
                                             const QString&) {
    // Nothing is left to do here, because GetColumnSchema does the whole read itself.
    return true;
}

TDataSet* TUnidacConnectionMod::GetIndexSchema(const QString& UserID, const QString& Catalog,
                                               const QString& Schema, const QString& TableName,
                                               bool& AllTables, const QString& IndexFieldNames) {
    // Tells the caller whether the rowset is meant to cover every table or just the one named.
    AllTables = TableName.isEmpty();
    PrepareMetaData(SchemaDs, kIndexColumns);
    SetMetaRestriction(SchemaDs, kTableName, TableName);
    if (!(FProviderType == TProviderType::ptSQLite && TableName.isEmpty())) {
        // Catalog and schema are used as passed, without a look at the connection's options or the
        // ladder's substitutes. An open that raises leaves here as ENeedTableNameException, so the
        // caller has to be ready for it.
        const bool found = OpenSchemaAsGiven(SchemaDs, *this, UserID, Catalog, Schema);
        if (!found && !TableName.isEmpty() && TableName != TableName.toUpper()) {
            SetMetaRestriction(SchemaDs, kTableName, TableName.toUpper());
            OpenSchemaAsGiven(SchemaDs, *this, UserID, Catalog, Schema);
        }
    }
    SetIndexFieldNamesIfPresent(SchemaDs.DataSet(), IndexFieldNames);
    FilterSchemaByCatalogSchema(SchemaDs.DataSet(), Catalog, Schema);
    return &SchemaDs.DataSet();
}

TDataSet* TUnidacConnectionMod::DoGetSchema(TMySchemaType inSchemaType, const QString& inCatalog,
                                            const QString& inSchema, const QString& inTable, const QString&,
                                            const QString& inIndexFieldNames) {
    // A plain read without the ladder: one attempt with the names as given and, if that raises,
    // one with them upper-cased. Unlike TryRestrictions, an empty result does not cause the second
    // attempt.
    QString catalog = inCatalog, schema = inSchema;
    CatalogSchemaFromOptions(MainConnection.SpecificOptions(), catalog, schema);
    if (ConnectionModHooks.BeginWaitCursor)
        ConnectionModHooks.BeginWaitCursor();
    // Its destructor pairs the hook called above on every way out, including the rethrown cancel.
    // Either hook may be unset.
    struct TCursor {
        ~TCursor() {
            if (ConnectionModHooks.EndWaitCursor)
                ConnectionModHooks.EndWaitCursor();
        }
    } cursor;
    const QString kind = inSchemaType == TMySchemaType::stTable    ? kTables
                         : inSchemaType == TMySchemaType::stColumn ? kColumns
                                                                   : kIndexColumns;
    PrepareMetaData(SchemaDs, kind);
    auto open = [&](bool upper) {
        auto v = [upper](const QString& s) { return upper ? s.toUpper() : s; };
        // MySQL's catalog restriction is left alone, and a table read gets no table name, as it is
        // to list them all.
        if (ProviderUsesCatalog(FProviderType))
            SetMetaRestriction(SchemaDs, kCatalog, v(catalog));
        SetMetaRestriction(SchemaDs, kSchema, v(schema));
        if (inSchemaType != TMySchemaType::stTable)
            SetMetaRestriction(SchemaDs, kTableName, v(inTable));
        // The set may still be open from the first attempt; closing it makes the open use the new
        // restrictions.
        SchemaDs.Close();
        SchemaDs.Open();
    };
    try {
        open(false);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        try {
            open(true);
        } catch (const std::exception&) {
            // Neither spelling of the restrictions opens: the rowset stays closed, which callers read as no
            // rows.
        }
    }
    SetIndexFieldNamesIfPresent(SchemaDs.DataSet(), inIndexFieldNames);
    return &SchemaDs.DataSet();
}

void TUnidacConnectionMod::DoGetSchemaByDataSet(TMySchemaType, const QString& inCatalog,
                                                const QString& inSchema, const QString& inTable,
                                                const QString&, const QString&) {
    const TUniSqlDialect dialect = MainConnection.Dialect();
    // Empty parts are left out before joining, so no stray dots appear. Each part is quoted on its
    // own, which keeps a dot inside a name from being read as a separator.
    auto quoted = [dialect](const QStringList& parts) {
        QStringList out;
        for (const QString& p : parts)
            if (!p.isEmpty())
                out << UniQuoteIdentifier(p, dialect);
        return out.join(u'.');
    };
    // Qualified the way the provider reads names: catalog (where it has one) before schema.
    const QString catalog = ProviderUsesCatalog(FProviderType) ? inCatalog : QString();
    // From the most to the least qualified: "db", "dbo" and "t" give db.dbo.t, dbo.t and t, each
    // part quoted. With empty parts neighbours become equal, and comparing with the last name
    // tried is enough to skip them.
    const QStringList tries{quoted({catalog, inSchema, inTable}), quoted({inSchema, inTable}),
                            quoted({inTable})};
    QString last;
    for (const QString& name : tries) {
        if (name == last || name.isEmpty())
            continue;
        last = name;
        TmpQry.Close();
        // A quoted table name may contain a colon, which must not be taken for a parameter.
        TmpQry.SetParamCheck(false);
        TmpQry.SetSQL(QStringLiteral("SELECT * FROM ") + name);
        try {
            // Preparing is enough to learn the columns and their types, so no rows are fetched.
            // The first name that prepares ends the search; if none does, no type entries are
            // added and the caller gets no error.
            TmpQry.Prepare();
            for (const TUniColumnInfo& c : TmpQry.Columns())
                AddDataTypeMapEntry(inTable, c.Name, UniFieldType(c));
            TmpQry.Close();
            return;
        } catch (const EAbort&) {
            TmpQry.Close();
            throw;
        } catch (const std::exception&) {
            TmpQry.Close();
        }
    }
}

// For a table the type is asked first and the schema name second; for other objects the schema
// name alone decides. Providers outside the switch are judged by type only.
bool TUnidacConnectionMod::IsSystemSchema(TDataSet& inSchemaDs, bool inIsTable) {
    if (inIsTable) {
        try {
            TField* type = inSchemaDs.FindField(TABLE_TYPE_NAME());
            const QString name = HasValue(type) ? TalbleTypeToName(type->Value()) : QString();
            // The blank belongs to the prefix: "SYSTEM TABLE" and "SYSTEM VIEW" match, a type that
            // merely starts with the same letters does not.
            if (name.startsWith(QLatin1String("SYSTEM ")))
                return true;
            if (FProviderType == TProviderType::ptAccess &&
                (name.startsWith(QLatin1String("ACCESS ")) || name.startsWith(QLatin1String("INDEX"))))
                return true;
        } catch (const std::exception&) {
            // A type that cannot be read is no sign of a system table; the name test below decides.
        }
    }
    try {
        const QString schema = Text(inSchemaDs.FindField(TABLE_SCHEMA_NAME()));
        // The comparison is case-sensitive, so each list holds the names in the case its server
        // reports them: lower for MySQL and PostgreSQL, upper for Oracle.
        static const QStringList mysql{"performance_schema", "information_schema", "mysql"};
        static const QStringList oracle{"SYS",    "SYSTEM",  "SYSMAN",
                                        "EXFSYS", "DBSNMP",  "CTXSYS",
                                        "ORDSYS", "OLAPSYS", "SI_INFORMTN_SCHEMA"};
        static const QStringList postgres{"information_schema", "pg_catalog", "pg_toast"};
        switch (FProviderType) {
        case TProviderType::ptMySQL:
            return mysql.contains(schema);
        case TProviderType::ptOracle:
            return oracle.contains(schema);
        case TProviderType::ptPostgreSQL:
            return postgres.contains(schema);
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

QString TUnidacConnectionMod::GetTypeName(int inTypeCode, int) {
    // Codes are named for SQL Server alone, for example 3 as "Integer"; an unlisted code, or any
    // code of another provider, is shown as its digits. The subtype is ignored.
    if (FProviderType == TProviderType::ptSQLServer) {
        const QString name = AdoTypeCodeName(inTypeCode);
        if (!name.isEmpty())
            return name;
    }
    return QString::number(inTypeCode);
}

QString TUnidacConnectionMod::GetViewDef(const QString& inSchemaName, const QString& inCatalogName,
                                         const QString& inDBViewName) {
    QString sql;
    // The database a MySQL view lives in: the one its list entry names (the server's catalog
    // column holds "def" for every object), else the current one.
    QString mySqlDatabase;
    // The schema is looked at before the catalog, and the first one that is neither empty nor
    // "def" wins. With schema "shop" and catalog "def" the result is "shop"; with both unusable it
    // stays empty and the statement asks for DATABASE().
    for (const QString& name : {inSchemaName, inCatalogName})
        if (mySqlDatabase.isEmpty() && !name.isEmpty() &&
            name.compare(QStringLiteral("def"), Qt::CaseInsensitive) != 0)
            mySqlDatabase = name;
    switch (FProviderType) {
    case TProviderType::ptOracle:
        // The alias is quoted here and for InterBase because both turn unquoted names into upper
        // case, while the result is looked up as "definition".
        sql = QStringLiteral("SELECT TEXT AS \"definition\" FROM ALL_VIEWS WHERE VIEW_NAME = :ViewName");
        break;
    case TProviderType::ptPostgreSQL:
        sql = QStringLiteral("SELECT definition FROM pg_catalog.pg_views WHERE viewname = :ViewName");
        break;
    case TProviderType::ptSQLServer:
        sql = QStringLiteral(
            "SELECT m.definition FROM sys.views v JOIN sys.objects o ON o.object_id = v.object_id"
            " JOIN sys.schemas s ON s.schema_id = o.schema_id"
            " JOIN sys.sql_modules m ON m.object_id = v.object_id"
            " WHERE s.name = :Schema AND v.name = :ViewName");
        break;
    case TProviderType::ptSQLite:
        sql = QStringLiteral(
            "SELECT sql AS definition FROM sqlite_master WHERE type = 'view' AND name = :ViewName");
        break;
    case TProviderType::ptMySQL:
        sql = mySqlDatabase.isEmpty()
                  ? QStringLiteral("SELECT VIEW_DEFINITION AS definition FROM information_schema.VIEWS"
                                   " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :ViewName")
                  : QStringLiteral("SELECT VIEW_DEFINITION AS definition FROM information_schema.VIEWS"
                                   " WHERE TABLE_SCHEMA = :Schema AND TABLE_NAME = :ViewName");
        break;
    case TProviderType::ptInterBase:
        // RDB$RELATION_NAME may come padded with blanks, so it is trimmed before the comparison
        // with the bare view name.
        sql = QStringLiteral("SELECT RDB$VIEW_SOURCE AS \"definition\" FROM RDB$RELATIONS"
                             " WHERE TRIM(RDB$RELATION_NAME) = :ViewName");
        break;
    default:
        return QString();
    }
    // Declared after the switch, so an unsupported provider returns without touching the query. On
    // the other paths it closes TmpQry after the return value has been built, also when the open
    // raises.
    struct TClose {
        TUniQuery& Q;
        ~TClose() {
            try {
                Q.Close();
            } catch (...) {
                // A destructor cannot raise; the next open of the query closes it first.
            }
        }
    } close{TmpQry};
    TmpQry.Close();
    // TmpQry is shared with DoGetSchemaByDataSet, which switches the parameter search off, so it
    // has to be switched on again before the SQL is assigned.
    TmpQry.SetParamCheck(true);
    TmpQry.SetSQL(sql);
    TmpQry.ParamByName(QStringLiteral("ViewName")).SetValue(TUniValue::FromText(inDBViewName));
    TmpQry.ParamByName(QStringLiteral("ViewName")).SetDataType(TUniDataType::dtString);
    // Schema is bound under the same condition that put :Schema into the statement: for MySQL only
    // with a database found, for SQL Server in every case.
    if (FProviderType == TProviderType::ptMySQL && !mySqlDatabase.isEmpty()) {
        TmpQry.ParamByName(QStringLiteral("Schema")).SetValue(TUniValue::FromText(mySqlDatabase));
        TmpQry.ParamByName(QStringLiteral("Schema")).SetDataType(TUniDataType::dtString);
    }
    if (FProviderType == TProviderType::ptSQLServer) {
        TmpQry.ParamByName(QStringLiteral("Schema")).SetValue(TUniValue::FromText(inSchemaName));
        TmpQry.ParamByName(QStringLiteral("Schema")).SetDataType(TUniDataType::dtString);
    }
    TmpQry.Open();
    TMemTable& t = TmpQry.DataSet();
    if (t.IsEmpty())
        return QString();
    t.First();
    TField* f = t.FindField(QStringLiteral("definition"));
    // The text is copied while the query is still open. If the column comes under another name,
    // the first field is used, as each statement selects just one; a view that is not found has
    // already returned an empty string.
    return RemoveEmptyLines(Text(f ? f : t.Fields()[0]));
}
