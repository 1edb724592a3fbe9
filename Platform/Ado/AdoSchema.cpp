// The OLE DB schema rowsets of TADOConnection::OpenSchema. On the ODBC route they are reshaped
// from the catalog functions' own rows (SQLTables, SQLColumns, SQLStatistics, SQLPrimaryKeys,
// SQLForeignKeys, SQLProcedures, SQLProcedureColumns); on the file engine from SQLite's own
// tables and pragmas. Restrictions are values handed to the catalog function or bound as query
// parameters, and every rowset is filtered by them exactly afterwards, so a driver that folds or
// matches loosely cannot widen the result.
#include "Platform/Ado/AdoConnection.h"
#include "Platform/Ado/AdoDataSet.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniQuery.h"

#include <QRegularExpression>
#include <map>

namespace {

// Column kinds of the rowsets.
enum TColKind { ckText, ckInt, ckBool, ckDate };
struct TColSpec {
    const char* Name;
    TColKind Kind;
};
// Ties a rowset to its layout. The order of Columns is the order of the fields and values in the
// finished dataset, and the index of a name in Restrictions is the index of its value in the
// caller's list, so neither list can be reordered without changing what callers get.
struct TRowsetSpec {
    TSchemaInfo Kind;
    std::vector<TColSpec> Columns;
    std::vector<const char*> Restrictions; // OLE DB's order
};

// The table is built once on first use and not changed afterwards, so SpecOf can hand out pointers
// into it and TRow can keep a reference to an entry. A name in a Restrictions list must also be a
// column of the same entry, because Passes looks the row's value up by that name.
const std::vector<TRowsetSpec>& Specs() {
    static const std::vector<TRowsetSpec> specs = {
        {TSchemaInfo::siTables,
         {{"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"TABLE_TYPE", ckText},
          {"TABLE_GUID", ckText},
          {"DESCRIPTION", ckText},
          {"TABLE_PROPID", ckInt},
          {"DATE_CREATED", ckDate},
          {"DATE_MODIFIED", ckDate}},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}},
        {TSchemaInfo::siColumns,
         {{"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"COLUMN_NAME", ckText},
          {"COLUMN_GUID", ckText},
          {"COLUMN_PROPID", ckInt},
          {"ORDINAL_POSITION", ckInt},
          {"COLUMN_HASDEFAULT", ckBool},
          {"COLUMN_DEFAULT", ckText},
          {"COLUMN_FLAGS", ckInt},
          {"IS_NULLABLE", ckBool},
          {"DATA_TYPE", ckInt},
          {"TYPE_GUID", ckText},
          {"CHARACTER_MAXIMUM_LENGTH", ckInt},
          {"CHARACTER_OCTET_LENGTH", ckInt},
          {"NUMERIC_PRECISION", ckInt},
          {"NUMERIC_SCALE", ckInt},
          {"DATETIME_PRECISION", ckInt},
          {"CHARACTER_SET_CATALOG", ckText},
          {"CHARACTER_SET_SCHEMA", ckText},
          {"CHARACTER_SET_NAME", ckText},
          {"COLLATION_CATALOG", ckText},
          {"COLLATION_SCHEMA", ckText},
          {"COLLATION_NAME", ckText},
          {"DOMAIN_CATALOG", ckText},
          {"DOMAIN_SCHEMA", ckText},
          {"DOMAIN_NAME", ckText},
          {"DESCRIPTION", ckText}},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}},
        {TSchemaInfo::siIndexes,
         {{"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"INDEX_CATALOG", ckText},
          {"INDEX_SCHEMA", ckText},
          {"INDEX_NAME", ckText},
          {"PRIMARY_KEY", ckBool},
          {"UNIQUE", ckBool},
          {"CLUSTERED", ckBool},
          {"TYPE", ckInt},
          {"FILL_FACTOR", ckInt},
          {"INITIAL_SIZE", ckInt},
          {"NULLS", ckInt},
          {"SORT_BOOKMARKS", ckBool},
          {"AUTO_UPDATE", ckBool},
          {"NULL_COLLATION", ckInt},
          {"ORDINAL_POSITION", ckInt},
          {"COLUMN_NAME", ckText},
          {"COLUMN_GUID", ckText},
          {"COLUMN_PROPID", ckInt},
          {"COLLATION", ckInt},
          {"CARDINALITY", ckInt},
          {"PAGES", ckInt},
          {"FILTER_CONDITION", ckText},
          {"INTEGRATED", ckBool}},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "INDEX_NAME", "TYPE", "TABLE_NAME"}},
        {TSchemaInfo::siPrimaryKeys,
         {{"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"COLUMN_NAME", ckText},
          {"COLUMN_GUID", ckText},
          {"COLUMN_PROPID", ckInt},
          {"ORDINAL", ckInt},
          {"PK_NAME", ckText}},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"}},
        {TSchemaInfo::siForeignKeys,
         {{"PK_TABLE_CATALOG", ckText},
          {"PK_TABLE_SCHEMA", ckText},
          {"PK_TABLE_NAME", ckText},
          {"PK_COLUMN_NAME", ckText},
          {"PK_COLUMN_GUID", ckText},
          {"PK_COLUMN_PROPID", ckInt},
          {"FK_TABLE_CATALOG", ckText},
          {"FK_TABLE_SCHEMA", ckText},
          {"FK_TABLE_NAME", ckText},
          {"FK_COLUMN_NAME", ckText},
          {"FK_COLUMN_GUID", ckText},
          {"FK_COLUMN_PROPID", ckInt},
          {"ORDINAL", ckInt},
          {"UPDATE_RULE", ckText},
          {"DELETE_RULE", ckText},
          {"PK_NAME", ckText},
          {"FK_NAME", ckText},
          {"DEFERRABILITY", ckInt}},
         {"PK_TABLE_CATALOG", "PK_TABLE_SCHEMA", "PK_TABLE_NAME", "FK_TABLE_CATALOG", "FK_TABLE_SCHEMA",
          "FK_TABLE_NAME"}},
        {TSchemaInfo::siProcedures,
         {{"PROCEDURE_CATALOG", ckText},
          {"PROCEDURE_SCHEMA", ckText},
          {"PROCEDURE_NAME", ckText},
          {"PROCEDURE_TYPE", ckInt},
          {"PROCEDURE_DEFINITION", ckText},
          {"DESCRIPTION", ckText},
          {"DATE_CREATED", ckDate},
          {"DATE_MODIFIED", ckDate}},
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"}},
        {TSchemaInfo::siProcedureParameters,
         {{"PROCEDURE_CATALOG", ckText},
          {"PROCEDURE_SCHEMA", ckText},
          {"PROCEDURE_NAME", ckText},
          {"PARAMETER_NAME", ckText},
          {"ORDINAL_POSITION", ckInt},
          {"PARAMETER_TYPE", ckInt},
          {"PARAMETER_HASDEFAULT", ckBool},
          {"PARAMETER_DEFAULT", ckText},
          {"IS_NULLABLE", ckBool},
          {"DATA_TYPE", ckInt},
          {"CHARACTER_MAXIMUM_LENGTH", ckInt},
          {"CHARACTER_OCTET_LENGTH", ckInt},
          {"NUMERIC_PRECISION", ckInt},
          {"NUMERIC_SCALE", ckInt},
          {"DESCRIPTION", ckText},
          {"TYPE_NAME", ckText},
          {"LOCAL_TYPE_NAME", ckText}},
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"}},
        {TSchemaInfo::siProcedureColumns,
         {{"PROCEDURE_CATALOG", ckText},
          {"PROCEDURE_SCHEMA", ckText},
          {"PROCEDURE_NAME", ckText},
          {"COLUMN_NAME", ckText},
          {"COLUMN_GUID", ckText},
          {"COLUMN_PROPID", ckInt},
          {"ROWSET_NUMBER", ckInt},
          {"ORDINAL_POSITION", ckInt},
          {"IS_NULLABLE", ckBool},
          {"DATA_TYPE", ckInt},
          {"TYPE_GUID", ckText},
          {"CHARACTER_MAXIMUM_LENGTH", ckInt},
          {"CHARACTER_OCTET_LENGTH", ckInt},
          {"NUMERIC_PRECISION", ckInt},
          {"NUMERIC_SCALE", ckInt},
          {"DESCRIPTION", ckText}},
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "COLUMN_NAME"}},
        {TSchemaInfo::siViews,
         {{"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"VIEW_DEFINITION", ckText},
          {"CHECK_OPTION", ckBool},
          {"IS_UPDATABLE", ckBool},
          {"DESCRIPTION", ckText},
          {"DATE_CREATED", ckDate},
          {"DATE_MODIFIED", ckDate}},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"}},
        {TSchemaInfo::siCatalogs, {{"CATALOG_NAME", ckText}, {"DESCRIPTION", ckText}}, {"CATALOG_NAME"}},
        {TSchemaInfo::siProviderTypes,
         {{"TYPE_NAME", ckText},        {"DATA_TYPE", ckInt},
          {"COLUMN_SIZE", ckInt},       {"LITERAL_PREFIX", ckText},
          {"LITERAL_SUFFIX", ckText},   {"CREATE_PARAMS", ckText},
          {"IS_NULLABLE", ckBool},      {"CASE_SENSITIVE", ckBool},
          {"SEARCHABLE", ckInt},        {"UNSIGNED_ATTRIBUTE", ckBool},
          {"FIXED_PREC_SCALE", ckBool}, {"AUTO_UNIQUE_VALUE", ckBool},
          {"LOCAL_TYPE_NAME", ckText},  {"MINIMUM_SCALE", ckInt},
          {"MAXIMUM_SCALE", ckInt},     {"GUID", ckText},
          {"TYPELIB", ckText},          {"VERSION", ckText},
          {"IS_LONG", ckBool},          {"BEST_MATCH", ckBool},
          {"IS_FIXEDLENGTH", ckBool}},
         {"DATA_TYPE", "BEST_MATCH"}},
        {TSchemaInfo::siTableConstraints,
         {{"CONSTRAINT_CATALOG", ckText},
          {"CONSTRAINT_SCHEMA", ckText},
          {"CONSTRAINT_NAME", ckText},
          {"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"CONSTRAINT_TYPE", ckText},
          {"IS_DEFERRABLE", ckBool},
          {"INITIALLY_DEFERRED", ckBool},
          {"DESCRIPTION", ckText}},
         {"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME", "TABLE_CATALOG", "TABLE_SCHEMA",
          "TABLE_NAME", "CONSTRAINT_TYPE"}},
        {TSchemaInfo::siKeyColumnUsage,
         {{"CONSTRAINT_CATALOG", ckText},
          {"CONSTRAINT_SCHEMA", ckText},
          {"CONSTRAINT_NAME", ckText},
          {"TABLE_CATALOG", ckText},
          {"TABLE_SCHEMA", ckText},
          {"TABLE_NAME", ckText},
          {"COLUMN_NAME", ckText},
          {"COLUMN_GUID", ckText},
          {"COLUMN_PROPID", ckInt},
          {"ORDINAL_POSITION", ckInt}},
         {"CONSTRAINT_CATALOG", "CONSTRAINT_SCHEMA", "CONSTRAINT_NAME", "TABLE_CATALOG", "TABLE_SCHEMA",
          "TABLE_NAME", "COLUMN_NAME"}},
        {TSchemaInfo::siSchemata,
         {{"CATALOG_NAME", ckText},
          {"SCHEMA_NAME", ckText},
          {"SCHEMA_OWNER", ckText},
          {"DEFAULT_CHARACTER_SET_CATALOG", ckText},
          {"DEFAULT_CHARACTER_SET_SCHEMA", ckText},
          {"DEFAULT_CHARACTER_SET_NAME", ckText}},
         {"CATALOG_NAME", "SCHEMA_NAME", "SCHEMA_OWNER"}},
    };
    return specs;
}

// Returns null for a kind that has no layout in Specs; OpenSchema turns that into an error before
// it asks the database for anything.
const TRowsetSpec* SpecOf(TSchemaInfo kind) {
    for (const auto& s : Specs())
        if (s.Kind == kind)
            return &s;
    return nullptr;
}

// One row being built, by column name.
class TRow {
public:
    // One invalid variant is created per column, so a column that is not Set later stays without a
    // value. The row keeps a reference to the spec rather than a copy, so the spec must outlive
    // it.
    explicit TRow(const TRowsetSpec& spec) : FSpec(spec), FValues(spec.Columns.size()) {}
    // Returns the row so that calls can be chained. A name missing from the spec trips the
    // assertion in a debug build and is ignored when assertions are compiled out, so code shared
    // by several kinds may set only the columns that the current kind has.
    TRow& Set(const char* name, const QVariant& v) {
        for (size_t i = 0; i < FSpec.Columns.size(); ++i)
            if (qstrcmp(FSpec.Columns[i].Name, name) == 0) {
                FValues[i] = v;
                return *this;
            }
        Q_ASSERT_X(false, "TRow::Set", name);
        return *this;
    }
    // An unknown name and a column that was not set both give an invalid variant, which reads as
    // empty text or 0 when converted.
    QVariant Get(const char* name) const {
        for (size_t i = 0; i < FSpec.Columns.size(); ++i)
            if (qstrcmp(FSpec.Columns[i].Name, name) == 0)
                return FValues[i];
        return {};
    }
    // The values come in the order of the spec's columns; OpenSchema relies on this when it
    // appends them by position.
    const std::vector<QVariant>& Values() const { return FValues; }

private:
    const TRowsetSpec& FSpec;
    std::vector<QVariant> FValues;
};

// A restriction value: empty (no restriction) for an invalid, null or empty variant.
QString RestrictionText(const QVariantList& rs, int i) {
    // A list shorter than the layout is allowed: an index past its end counts as not given. With
    // three entries for siColumns, index 3 (COLUMN_NAME) restricts nothing.
    if (i >= rs.size() || !rs[i].isValid() || rs[i].isNull())
        return QString();
    return rs[i].toString();
}

// The rows of a query as values by column name (catalog rows, pragma rows).
class TCollectSink : public TUniRowSink {
public:
    std::vector<QString> Names;
    std::vector<std::vector<TUniValue>> Rows;
    void Start(const std::vector<TUniColumnInfo>& columns) override {
        // The names are stored in upper case because TRecord compares them exactly with upper-case
        // literals, whatever case the driver reports. Clearing names and rows here means that a
        // sink opened a second time holds only the newer result.
        Names.clear();
        for (const auto& c : columns)
            Names.push_back(c.Name.toUpper());
        Rows.clear();
    }
    void Append(const std::vector<TUniValue>& row) override { Rows.push_back(row); }
    void FetchRoundEnd(bool) override {}
};

// A light view of one collected row: a pointer to the sink and a row index, no values of its own.
// The sink has to stay alive and must not be refilled while its records are in use, which is why
// callers keep it in a local variable.
struct TRecord {
    const TCollectSink* Sink;
    size_t Row;
    // Gives null when the result has no such column and also when the row is shorter than the
    // column list. The other accessors build on this, so a column that a driver omits is treated
    // like a NULL value.
    const TUniValue* At(const char* name) const {
        for (size_t i = 0; i < Sink->Names.size(); ++i)
            if (Sink->Names[i] == QLatin1String(name))
                return i < Sink->Rows[Row].size() ? &Sink->Rows[Row][i] : nullptr;
        return nullptr;
    }
    // Keeps NULL apart from an empty string: NULL gives an invalid variant, an empty string a
    // valid one. The COLUMN_HASDEFAULT and PARAMETER_HASDEFAULT values depend on that difference.
    QVariant Text(const char* name) const {
        const TUniValue* v = At(name);
        return v && !v->IsNull() ? QVariant(v->ToText()) : QVariant();
    }
    QString Str(const char* name) const { return Text(name).toString(); }
    // An integer is taken as it is; any other kind is parsed from its trimmed text, since drivers
    // may deliver numbers as text. " 12 " gives 12, while "12.5" or "abc" gives an invalid
    // variant.
    QVariant Int(const char* name) const {
        const TUniValue* v = At(name);
        if (!v || v->IsNull())
            return {};
        if (v->Kind == TUniValue::vkInt)
            return QVariant(qlonglong(v->Int));
        bool ok = false;
        const qlonglong n = v->ToText().trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    // The fallback covers a missing column, a NULL and text that is not a whole number alike, so
    // choose it as the meaning of "the driver did not say".
    qlonglong IntOr(const char* name, qlonglong otherwise) const {
        const QVariant v = Int(name);
        return v.isValid() ? v.toLongLong() : otherwise;
    }
};

// The records point into s, so s must be a named object that outlives them; passing a temporary
// sink would leave them dangling.
std::vector<TRecord> Records(const TCollectSink& s) {
    std::vector<TRecord> out;
    for (size_t i = 0; i < s.Rows.size(); ++i)
        out.push_back({&s, i});
    return out;
}

// ---- ODBC

void RunOdbc(TUniConnection& c, const char* kind,
             const std::vector<std::pair<const char*, QString>>& restrictions, TCollectSink& sink) {
    // Empty restrictions are left out altogether, so an unspecified catalog or schema is not sent
    // as an empty name, which could match nothing. The sink copies the rows as they arrive, so
    // they remain usable after Close.
    TUniMetaData md(&c);
    md.SetMetaDataKind(QString::fromLatin1(kind));
    for (const auto& [name, value] : restrictions)
        if (!value.isEmpty())
            md.SetRestriction(QString::fromLatin1(name), value);
    md.Open(sink);
    md.Close();
}

// Binary types count as character types here because the same maximum-length and octet-length
// columns describe them.
bool IsCharacterType(int ado) {
    return ado == adChar || ado == adVarChar || ado == adLongVarChar || ado == adWChar || ado == adVarWChar ||
           ado == adLongVarWChar || ado == adBinary || ado == adVarBinary || ado == adLongVarBinary;
}
// Covers only the types with a length that are padded to it. Numbers and dates are fixed in size
// as well, and callers recognise those by their not being character types.
bool IsFixedType(int ado) {
    return ado == adChar || ado == adWChar || ado == adBinary;
}
bool IsLongType(int ado) {
    return ado == adLongVarChar || ado == adLongVarWChar || ado == adLongVarBinary;
}
// Decides which types get a NUMERIC_PRECISION. Dates, booleans, GUIDs and others fall to the
// default, and PutType then leaves both length and precision unset.
bool IsNumericType(int ado) {
    switch (ado) {
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adUnsignedBigInt:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        return true;
    default:
        return false;
    }
}

// DBCOLUMNFLAGS of a column: fixed length, nullable, long, writable.
qlonglong ColumnFlags(int ado, bool nullable) {
    // The bits add up. A nullable adInteger gives 0x4 + 0x10 + 0x20 + 0x40 = 0x74; an adVarWChar
    // that is not nullable gives just 0x4; a nullable adLongVarWChar gives 0x4 + 0x60 + 0x80 =
    // 0xE4.
    qlonglong f = 0x4; // DBCOLUMNFLAGS_WRITE
    if (IsFixedType(ado) || (!IsCharacterType(ado) && ado != adVariant))
        f |= 0x10; // ISFIXEDLENGTH
    if (nullable)
        f |= 0x20 | 0x40; // ISNULLABLE, MAYBENULL
    if (IsLongType(ado))
        f |= 0x80; // ISLONG
    return f;
}

// The type details of a catalog row (DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS, TYPE_NAME).
void PutType(TRow& row, const TRecord& r, bool octetsFromRow) {
    const QString typeName = r.Str("TYPE_NAME");
    // The column catalogs of ODBC have no separate sign attribute, so the sign is read from the
    // type name: "int unsigned" and "INT UNSIGNED" both select the unsigned ADO code.
    const bool isUnsigned = typeName.contains(QLatin1String("unsigned"), Qt::CaseInsensitive);
    const int ado = AdoTypeOfOdbcSqlType(int(r.IntOr("DATA_TYPE", 0)), isUnsigned);
    row.Set("DATA_TYPE", ado);
    const QVariant size = r.Int("COLUMN_SIZE");
    // COLUMN_SIZE means characters for these types and digits for numeric ones, so it goes to a
    // different column in each branch. A wide text column with size 40 and CHAR_OCTET_LENGTH 80
    // yields 40 and 80; without an octet length, the size is used for both.
    if (IsCharacterType(ado)) {
        row.Set("CHARACTER_MAXIMUM_LENGTH", size);
        const QVariant octets = octetsFromRow ? r.Int("CHAR_OCTET_LENGTH") : QVariant();
        row.Set("CHARACTER_OCTET_LENGTH", octets.isValid() ? octets : size);
    } else if (IsNumericType(ado)) {
        row.Set("NUMERIC_PRECISION", size);
        // Only the decimal types carry a scale; for integers and floating-point numbers
        // NUMERIC_SCALE stays unset.
        if (ado == adNumeric || ado == adDecimal || ado == adVarNumeric)
            row.Set("NUMERIC_SCALE", r.Int("DECIMAL_DIGITS"));
    }
}

// Handles one kind per case: it runs the matching catalog function and copies the ODBC column
// names to the OLE DB ones, appending to out. A kind without a case adds nothing, which makes an
// empty rowset rather than an error.
void OdbcRows(TUniConnection& c, TSchemaInfo kind, const QVariantList& rs, const TRowsetSpec& spec,
              std::vector<TRow>& out) {
    TCollectSink s;
    // The index follows the Restrictions order of the current kind, so the same number can mean
    // different things: the table name is R(2) for siColumns but R(4) for siIndexes and R(5) for
    // the referencing table of siForeignKeys.
    auto R = [&](int i) { return RestrictionText(rs, i); };
    switch (kind) {
    case TSchemaInfo::siTables:
    case TSchemaInfo::siViews: {
        // The restriction list of siViews ends at the table name, so the type is fixed here; for
        // siTables the caller's own type, if any, is passed on.
        const QString type = kind == TSchemaInfo::siViews ? QStringLiteral("VIEW") : R(3);
        RunOdbc(c, "ODBC.SQLTables",
                {{"TABLE_CATALOG", R(0)}, {"TABLE_SCHEMA", R(1)}, {"TABLE_NAME", R(2)}, {"TABLE_TYPE", type}},
                s);
        for (const auto& r : Records(s)) {
            const QString t = r.Str("TABLE_TYPE").toUpper();
            // The type given to the driver is not relied on: rows of another type are dropped
            // here, because the siViews layout has no TABLE_TYPE column that Passes could check
            // later.
            if (kind == TSchemaInfo::siViews && t != u"VIEW")
                continue;
            TRow row(spec);
            row.Set("TABLE_CATALOG", r.Text("TABLE_CAT")).Set("TABLE_SCHEMA", r.Text("TABLE_SCHEM"));
            row.Set("TABLE_NAME", r.Text("TABLE_NAME")).Set("DESCRIPTION", r.Text("REMARKS"));
            // Set for siTables alone, since the views layout lacks this column and Set would
            // assert. "BASE TABLE" is renamed so that a restriction of "TABLE" matches it in
            // Passes.
            if (kind == TSchemaInfo::siTables)
                row.Set("TABLE_TYPE", t == u"BASE TABLE" ? QStringLiteral("TABLE") : r.Str("TABLE_TYPE"));
            out.push_back(row);
        }
        return;
    }
    case TSchemaInfo::siColumns:
        RunOdbc(
            c, "ODBC.SQLColumns",
            {{"TABLE_CATALOG", R(0)}, {"TABLE_SCHEMA", R(1)}, {"TABLE_NAME", R(2)}, {"COLUMN_NAME", R(3)}},
            s);
        for (const auto& r : Records(s)) {
            TRow row(spec);
            row.Set("TABLE_CATALOG", r.Text("TABLE_CAT")).Set("TABLE_SCHEMA", r.Text("TABLE_SCHEM"));
            row.Set("TABLE_NAME", r.Text("TABLE_NAME")).Set("COLUMN_NAME", r.Text("COLUMN_NAME"));
            row.Set("ORDINAL_POSITION", r.Int("ORDINAL_POSITION"));
            // A NULL COLUMN_DEF gives an invalid variant, hence COLUMN_HASDEFAULT false; an empty
            // string would count as a default.
            const QVariant def = r.Text("COLUMN_DEF");
            row.Set("COLUMN_HASDEFAULT", def.isValid()).Set("COLUMN_DEFAULT", def);
            // Only 0 means not nullable. A driver that answers "unknown" (2), or leaves the value
            // out, has the column reported as nullable.
            const bool nullable = r.IntOr("NULLABLE", 1) != 0; // SQL_NO_NULLS is 0
            row.Set("IS_NULLABLE", nullable);
            PutType(row, r, true);
            // Must come after PutType, which stores the DATA_TYPE that is read back here; before
            // it the type would read as 0 and the flags would be wrong.
            row.Set("COLUMN_FLAGS", ColumnFlags(row.Get("DATA_TYPE").toInt(), nullable));
            row.Set("DESCRIPTION", r.Text("REMARKS"));
            out.push_back(row);
        }
        return;
    case TSchemaInfo::siIndexes: {
        // The table name is restriction 4 in this layout because INDEX_NAME and TYPE stand at 2
        // and 3. Those two are not handed to the driver; Passes applies them to the finished rows.
        RunOdbc(c, "ODBC.SQLStatistics",
                {{"TABLE_CATALOG", R(0)}, {"TABLE_SCHEMA", R(1)}, {"TABLE_NAME", R(4)}}, s);
        // The primary key's columns tell which index is the key's.
        TCollectSink pk;
        RunOdbc(c, "ODBC.SQLPrimaryKeys",
                {{"TABLE_CATALOG", R(0)}, {"TABLE_SCHEMA", R(1)}, {"TABLE_NAME", R(4)}}, pk);
        std::map<QString, QStringList> keyCols; // schema.table -> key columns in order
        std::map<QString, QString> keyNames;    // schema.table -> key name
        for (const auto& r : Records(pk)) {
            // Schema and table are joined with a control character that is not expected in names,
            // so that schema "ab" with table "c" cannot share a key with schema "a" and table
            // "bc".
            const QString t = r.Str("TABLE_SCHEM") + u'\x1f' + r.Str("TABLE_NAME");
            keyCols[t] << r.Str("COLUMN_NAME");
            keyNames[t] = r.Str("PK_NAME");
        }
        // The column list of an index has to be complete before any row can be judged, because the
        // key test compares whole lists. That is why the statistics rows are walked twice, here
        // and in the loop that builds the output.
        std::map<QString, QStringList> indexCols;
        for (const auto& r : Records(s))
            if (r.IntOr("TYPE", 0) != 0 && !r.Str("INDEX_NAME").isEmpty())
                indexCols[r.Str("TABLE_SCHEM") + u'\x1f' + r.Str("TABLE_NAME") + u'\x1f' +
                          r.Str("INDEX_NAME")]
                    << r.Str("COLUMN_NAME");
        for (const auto& r : Records(s)) {
            if (r.IntOr("TYPE", 0) == 0 || r.Str("INDEX_NAME").isEmpty())
                continue; // SQL_TABLE_STAT: the table's statistics, no index
            const QString t = r.Str("TABLE_SCHEM") + u'\x1f' + r.Str("TABLE_NAME");
            const QString index = r.Str("INDEX_NAME");
            // An index is the key's if it has the key's name, or if it is unique and has the same
            // columns in the same order. For a key (OrderID, LineNo), a unique index on (OrderID,
            // LineNo) qualifies, but one on (LineNo, OrderID) does not. Testing keyCols first
            // makes a table without a key give false and keeps the [] lookups on keyCols and
            // keyNames from adding entries.
            const bool isKey =
                keyCols.count(t) &&
                ((!keyNames[t].isEmpty() && keyNames[t] == index) ||
                 (indexCols[t + u'\x1f' + index] == keyCols[t] && r.IntOr("NON_UNIQUE", 1) == 0));
            TRow row(spec);
            row.Set("TABLE_CATALOG", r.Text("TABLE_CAT")).Set("TABLE_SCHEMA", r.Text("TABLE_SCHEM"));
            row.Set("TABLE_NAME", r.Text("TABLE_NAME")).Set("INDEX_CATALOG", r.Text("TABLE_CAT"));
            row.Set("INDEX_SCHEMA", r.Text("TABLE_SCHEM")).Set("INDEX_NAME", index);
            // A missing NON_UNIQUE is taken as 1, so an index is called unique only when the
            // driver says so.
            row.Set("PRIMARY_KEY", isKey).Set("UNIQUE", r.IntOr("NON_UNIQUE", 1) == 0);
            row.Set("CLUSTERED", r.IntOr("TYPE", 0) == 1);    // SQL_INDEX_CLUSTERED
            // ODBC marks a hashed index with 2, which maps to 2. The clustered type (1) and the
            // other type (3) both become 4; being clustered is reported in its own column.
            row.Set("TYPE", r.IntOr("TYPE", 0) == 2 ? 2 : 4); // DBPROPVAL_IT_HASH, _OTHER
            row.Set("ORDINAL_POSITION", r.Int("ORDINAL_POSITION")).Set("COLUMN_NAME", r.Text("COLUMN_NAME"));
            // Only "D" means descending; "A" and a NULL, which drivers give when an index has no
            // sort order, both become 1.
            row.Set("COLLATION", r.Str("ASC_OR_DESC").toUpper() == u"D" ? 2 : 1); // DB_COLLATION_DESC/ASC
            row.Set("CARDINALITY", r.Int("CARDINALITY")).Set("PAGES", r.Int("PAGES"));
            row.Set("FILTER_CONDITION", r.Text("FILTER_CONDITION"));
            out.push_back(row);
        }
        return;
    }
    case TSchemaInfo::siPrimaryKeys:
        RunOdbc(c, "ODBC.SQLPrimaryKeys",
                {{"TABLE_CATALOG", R(0)}, {"TABLE_SCHEMA", R(1)}, {"TABLE_NAME", R(2)}}, s);
        for (const auto& r : Records(s)) {
            TRow row(spec);
            row.Set("TABLE_CATALOG", r.Text("TABLE_CAT")).Set("TABLE_SCHEMA", r.Text("TABLE_SCHEM"));
            row.Set("TABLE_NAME", r.Text("TABLE_NAME")).Set("COLUMN_NAME", r.Text("COLUMN_NAME"));
            // KEY_SEQ counts the columns of a key from 1. ConstraintRows later passes this ordinal
            // on as ORDINAL_POSITION and uses PK_NAME as the constraint name when there is one.
            row.Set("ORDINAL", r.Int("KEY_SEQ")).Set("PK_NAME", r.Text("PK_NAME"));
            out.push_back(row);
        }
        return;
    case TSchemaInfo::siForeignKeys: {
        // Only the referencing side's restrictions (3 to 5) are handed over. Those on the
        // referenced table (0 to 2) are applied to the finished rows by Passes.
        RunOdbc(c, "ODBC.SQLForeignKeys",
                {{"TABLE_CATALOG", R(3)}, {"TABLE_SCHEMA", R(4)}, {"TABLE_NAME", R(5)}}, s);
        // The position in this array is the ODBC rule code, from 0 for CASCADE to 4 for SET
        // DEFAULT, so the order must not change.
        static const char* const rules[] = {"CASCADE", "RESTRICT", "SET NULL", "NO ACTION", "SET DEFAULT"};
        auto rule = [](const QVariant& v) {
            // A missing code is taken as 3, and a code outside 0 to 4 also ends as "NO ACTION": 2
            // gives "SET NULL", 7 gives "NO ACTION".
            const qlonglong n = v.isValid() ? v.toLongLong() : 3;
            return QString::fromLatin1(n >= 0 && n < 5 ? rules[n] : "NO ACTION");
        };
        for (const auto& r : Records(s)) {
            TRow row(spec);
            row.Set("PK_TABLE_CATALOG", r.Text("PKTABLE_CAT"))
                .Set("PK_TABLE_SCHEMA", r.Text("PKTABLE_SCHEM"));
            row.Set("PK_TABLE_NAME", r.Text("PKTABLE_NAME")).Set("PK_COLUMN_NAME", r.Text("PKCOLUMN_NAME"));
            row.Set("FK_TABLE_CATALOG", r.Text("FKTABLE_CAT"))
                .Set("FK_TABLE_SCHEMA", r.Text("FKTABLE_SCHEM"));
            row.Set("FK_TABLE_NAME", r.Text("FKTABLE_NAME")).Set("FK_COLUMN_NAME", r.Text("FKCOLUMN_NAME"));
            row.Set("ORDINAL", r.Int("KEY_SEQ"));
            row.Set("UPDATE_RULE", rule(r.Int("UPDATE_RULE"))).Set("DELETE_RULE", rule(r.Int("DELETE_RULE")));
            row.Set("PK_NAME", r.Text("PK_NAME")).Set("FK_NAME", r.Text("FK_NAME"));
            row.Set("DEFERRABILITY", r.Int("DEFERRABILITY"));
            out.push_back(row);
        }
        return;
    }
    case TSchemaInfo::siProcedures:
        RunOdbc(c, "ODBC.SQLProcedures",
                {{"PROCEDURE_CATALOG", R(0)}, {"PROCEDURE_SCHEMA", R(1)}, {"PROCEDURE_NAME", R(2)}}, s);
        for (const auto& r : Records(s)) {
            TRow row(spec);
            QString name = r.Str("PROCEDURE_NAME");
            // SQL Server numbers procedures ("name;1"); the number is no part of the name.
            static const QRegularExpression numbered(QStringLiteral(";\\d+$"));
            // "GetOrders;1" becomes "GetOrders". This has to happen before Passes compares the
            // name exactly, or a restriction of "GetOrders" would drop the row. A name without
            // such an ending is left as it is.
            name.remove(numbered);
            row.Set("PROCEDURE_CATALOG", r.Text("PROCEDURE_CAT"))
                .Set("PROCEDURE_SCHEMA", r.Text("PROCEDURE_SCHEM"));
            row.Set("PROCEDURE_NAME", name);
            // ODBC counts these from 0 and OLE DB from 1, so 0, 1 and 2 become 1, 2 and 3; a
            // missing type counts as unknown and gives 1.
            row.Set("PROCEDURE_TYPE", r.IntOr("PROCEDURE_TYPE", 0) + 1); // DB_PT_UNKNOWN/PROCEDURE/FUNCTION
            row.Set("DESCRIPTION", r.Text("REMARKS"));
            out.push_back(row);
        }
        return;
    case TSchemaInfo::siProcedureParameters:
    case TSchemaInfo::siProcedureColumns:
        RunOdbc(c, "ODBC.SQLProcedureColumns",
                {{"PROCEDURE_CATALOG", R(0)},
                 {"PROCEDURE_SCHEMA", R(1)},
                 {"PROCEDURE_NAME", R(2)},
                 {"COLUMN_NAME", R(3)}},
                s);
        for (const auto& r : Records(s)) {
            const qlonglong t = r.IntOr("COLUMN_TYPE", 0);
            const bool resultColumn = t == 3; // SQL_RESULT_COL
            // One catalog function returns parameters and result columns mixed together. A row is
            // kept when its nature fits the requested kind: COLUMN_TYPE 3 goes to
            // siProcedureColumns alone, and anything else, a missing type included, to
            // siProcedureParameters.
            if (resultColumn != (kind == TSchemaInfo::siProcedureColumns))
                continue;
            QString name = r.Str("PROCEDURE_NAME");
            static const QRegularExpression numbered(QStringLiteral(";\\d+$"));
            // The number is removed as for siProcedures, so that the names in both rowsets agree
            // and an exact restriction can match.
            name.remove(numbered);
            TRow row(spec);
            row.Set("PROCEDURE_CATALOG", r.Text("PROCEDURE_CAT"))
                .Set("PROCEDURE_SCHEMA", r.Text("PROCEDURE_SCHEM"));
            row.Set("PROCEDURE_NAME", name).Set("ORDINAL_POSITION", r.Int("ORDINAL_POSITION"));
            row.Set("IS_NULLABLE", r.IntOr("NULLABLE", 1) != 0).Set("DESCRIPTION", r.Text("REMARKS"));
            // The two layouts share the type, length and precision columns that PutType fills, so
            // one call serves both.
            PutType(row, r, true);
            // From here on the layouts differ: the driver's COLUMN_NAME goes to COLUMN_NAME in one
            // and to PARAMETER_NAME in the other, and setting a column of the wrong layout would
            // assert. Result columns are all assigned to rowset 1.
            if (kind == TSchemaInfo::siProcedureColumns) {
                row.Set("COLUMN_NAME", r.Text("COLUMN_NAME")).Set("ROWSET_NUMBER", 1);
            } else {
                // SQL_PARAM_INPUT 1, INPUT_OUTPUT 2, OUTPUT 4, RETURN_VALUE 5 -> DBPARAMTYPE 1..4.
                const int type = t == 2 ? 2 : t == 4 ? 3 : t == 5 ? 4 : 1;
                const QVariant def = r.Text("COLUMN_DEF");
                row.Set("PARAMETER_NAME", r.Text("COLUMN_NAME")).Set("PARAMETER_TYPE", type);
                row.Set("PARAMETER_HASDEFAULT", def.isValid()).Set("PARAMETER_DEFAULT", def);
                row.Set("TYPE_NAME", r.Text("TYPE_NAME")).Set("LOCAL_TYPE_NAME", r.Text("TYPE_NAME"));
            }
            out.push_back(row);
        }
        return;
    case TSchemaInfo::siCatalogs: {
        // This list comes from the metadata kind "Databases" instead of an ODBC catalog function,
        // so its column is called DATABASE_NAME. No restriction is passed in; Passes filters by
        // CATALOG_NAME afterwards.
        TUniMetaData md(&c);
        md.SetMetaDataKind(QStringLiteral("Databases"));
        md.Open(s);
        md.Close();
        for (const auto& r : Records(s)) {
            TRow row(spec);
            row.Set("CATALOG_NAME", r.Text("DATABASE_NAME"));
            out.push_back(row);
        }
        return;
    }
    case TSchemaInfo::siProviderTypes: {
        RunOdbc(c, "ODBC.SQLGetTypeInfo", {}, s);
        QList<int> best; // the first type the driver lists for an ADO code is its best match
        for (const auto& r : Records(s)) {
            // The type list has a sign column of its own, so the type name need not be searched as
            // PutType does.
            const bool isUnsigned = r.IntOr("UNSIGNED_ATTRIBUTE", 0) != 0;
            const int ado = AdoTypeOfOdbcSqlType(int(r.IntOr("DATA_TYPE", 0)), isUnsigned);
            TRow row(spec);
            row.Set("TYPE_NAME", r.Text("TYPE_NAME"))
                .Set("DATA_TYPE", ado)
                .Set("COLUMN_SIZE", r.Int("COLUMN_SIZE"));
            row.Set("LITERAL_PREFIX", r.Text("LITERAL_PREFIX"))
                .Set("LITERAL_SUFFIX", r.Text("LITERAL_SUFFIX"));
            row.Set("CREATE_PARAMS", r.Text("CREATE_PARAMS")).Set("IS_NULLABLE", r.IntOr("NULLABLE", 1) != 0);
            row.Set("CASE_SENSITIVE", r.IntOr("CASE_SENSITIVE", 0) != 0)
                .Set("SEARCHABLE", r.Int("SEARCHABLE"));
            row.Set("UNSIGNED_ATTRIBUTE", isUnsigned)
                .Set("FIXED_PREC_SCALE", r.IntOr("FIXED_PREC_SCALE", 0) != 0);
            row.Set("AUTO_UNIQUE_VALUE", r.IntOr("AUTO_UNIQUE_VALUE", 0) != 0);
            row.Set("LOCAL_TYPE_NAME", r.Text("LOCAL_TYPE_NAME"));
            row.Set("MINIMUM_SCALE", r.Int("MINIMUM_SCALE")).Set("MAXIMUM_SCALE", r.Int("MAXIMUM_SCALE"));
            row.Set("IS_LONG", IsLongType(ado))
                .Set("IS_FIXEDLENGTH", IsFixedType(ado) || !IsCharacterType(ado));
            // The test has to come before ado is added to the list, otherwise no type would be a
            // best match. If two listed types map to the same code, the first gets true and the
            // second false, so the driver's order decides.
            row.Set("BEST_MATCH", !best.contains(ado));
            best << ado;
            out.push_back(row);
        }
        return;
    }
    case TSchemaInfo::siSchemata:
        RunOdbc(c, "ODBC.SQLSchemas", {}, s);
        for (const auto& r : Records(s)) {
            // Rows without a schema name describe no schema and are left out.
            if (r.Str("TABLE_SCHEM").isEmpty())
                continue;
            TRow row(spec);
            row.Set("CATALOG_NAME", r.Text("TABLE_CAT")).Set("SCHEMA_NAME", r.Text("TABLE_SCHEM"));
            out.push_back(row);
        }
        return;
    default:
        return;
    }
}

// ---- the file engine (SQLite)

void RunSqlite(TUniConnection& c, const QString& sql, const std::vector<std::pair<QString, QString>>& params,
               TCollectSink& sink) {
    // Values are bound as parameters, so a table or index name with quotes or other special
    // characters needs no escaping. The sink keeps copies, so the query can be closed at once.
    TUniQuery q(&c);
    q.SetSQL(sql);
    for (const auto& [name, value] : params)
        q.ParamByName(name).SetAsString(value);
    q.Open(sink);
    q.Close();
}

// The tables (and views) of the database: name, type, sql.
TCollectSink SqliteTables(TUniConnection& c) {
    // The rows are returned by value and the caller owns them. In the pattern the underscore is
    // escaped because a bare one matches any character and would also hide a user's table named
    // "sqliteData"; SQLite reserves names beginning with "sqlite_" for itself.
    TCollectSink s;
    RunSqlite(c,
              QStringLiteral(
                  "SELECT name AS NAME, type AS TYPE, sql AS SQL FROM sqlite_master "
                  "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
              {}, s);
    return s;
}

// The declared length of "VARCHAR(40)"; 0 when none.
int DeclaredLength(const QString& type, int* scale = nullptr) {
    // Reads one or two numbers in brackets: "DECIMAL(10,2)" gives length 10 and scale 2,
    // "VARCHAR(40)" gives 40 and 0, and "TEXT" gives 0 for both. An absent second number is
    // captured as empty text, which converts to 0.
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto m = re.match(type);
    if (scale)
        *scale = m.hasMatch() ? m.captured(2).toInt() : 0;
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Walks the tables and views once and lets the requested kind add its rows for each of them. Kinds
// without a case, such as procedures or provider types, end as an empty rowset. Catalog and schema
// columns are not set on this route, so a restriction on either lets no row through Passes.
void SqliteRows(TUniConnection& c, TSchemaInfo kind, const QVariantList& rs, const TRowsetSpec& spec,
                std::vector<TRow>& out) {
    const TCollectSink tables = SqliteTables(c);
    auto R = [&](int i) { return RestrictionText(rs, i); };
    // The restriction of the table name for each kind (the filter afterwards checks the others).
    const QString onlyTable = kind == TSchemaInfo::siIndexes       ? R(4)
                              : kind == TSchemaInfo::siForeignKeys ? R(5)
                                                                   : R(2);
    for (const auto& t : Records(tables)) {
        const QString name = t.Str("NAME");
        const bool view = t.Str("TYPE") == u"view";
        if (!onlyTable.isEmpty() && name != onlyTable)
            continue;
        switch (kind) {
        case TSchemaInfo::siTables: {
            TRow row(spec);
            row.Set("TABLE_NAME", name)
                .Set("TABLE_TYPE", view ? QStringLiteral("VIEW") : QStringLiteral("TABLE"));
            out.push_back(row);
            break;
        }
        case TSchemaInfo::siViews:
            if (view) {
                TRow row(spec);
                // The definition is the stored CREATE VIEW statement as a whole. IS_UPDATABLE is
                // false because SQLite does not write through a view by itself.
                row.Set("TABLE_NAME", name).Set("VIEW_DEFINITION", t.Text("SQL")).Set("IS_UPDATABLE", false);
                out.push_back(row);
            }
            break;
        case TSchemaInfo::siColumns: {
            TCollectSink s;
            RunSqlite(
                c,
                QStringLiteral("SELECT cid AS CID, name AS NAME, type AS TYPE, \"notnull\" AS NOT_NULL, "
                               "dflt_value AS DFLT, pk AS PK FROM pragma_table_info(:t) ORDER BY cid"),
                {{QStringLiteral("t"), name}}, s);
            for (const auto& r : Records(s)) {
                const QString declared = r.Str("TYPE");
                const int ado = AdoTypeOfDeclaredType(declared);
                const bool nullable = r.IntOr("NOT_NULL", 0) == 0;
                TRow row(spec);
                row.Set("TABLE_NAME", name).Set("COLUMN_NAME", r.Text("NAME"));
                // SQLite numbers columns from 0 and the rowset from 1, so the first column (cid 0)
                // gets position 1.
                row.Set("ORDINAL_POSITION", r.IntOr("CID", 0) + 1);
                // The default is the expression as written in the declaration, so a text default
                // keeps its quotes. A column without one gives NULL and thus COLUMN_HASDEFAULT
                // false.
                const QVariant def = r.Text("DFLT");
                row.Set("COLUMN_HASDEFAULT", def.isValid()).Set("COLUMN_DEFAULT", def);
                row.Set("IS_NULLABLE", nullable).Set("DATA_TYPE", ado);
                row.Set("COLUMN_FLAGS", ColumnFlags(ado, nullable));
                int scale = 0;
                // The scale is requested for each column but used only in the adNumeric branch;
                // for other types it is ignored.
                const int length = DeclaredLength(declared, &scale);
                if (IsCharacterType(ado)) {
                    // Text without a declared length is as long as a Jet text column may be.
                    const int chars = length > 0 ? length : IsLongType(ado) ? 536870910 : 255;
                    row.Set("CHARACTER_MAXIMUM_LENGTH", chars);
                    // Wide types take two bytes per character, so a length of 40 gives 80 octets,
                    // while the other types give 40. The value is widened to 64 bits before
                    // doubling so that a very large declared length cannot overflow int.
                    row.Set("CHARACTER_OCTET_LENGTH",
                            ado == adVarWChar || ado == adWChar || ado == adLongVarWChar
                                ? qlonglong(chars) * 2
                                : qlonglong(chars));
                } else if (ado == adNumeric) {
                    // "DECIMAL(10,2)" gives precision 10 and scale 2; a numeric type without a
                    // declared length gets 38 and 0.
                    row.Set("NUMERIC_PRECISION", length > 0 ? length : 38).Set("NUMERIC_SCALE", scale);
                } else if (ado == adInteger) {
                    // From here down the precision is a property of the type, and a declared
                    // length is ignored: 10 digits are what a 32-bit integer needs, up to
                    // 2147483647. Types without a branch, such as dates, leave length and
                    // precision unset.
                    row.Set("NUMERIC_PRECISION", 10);
                } else if (ado == adDouble) {
                    row.Set("NUMERIC_PRECISION", 15);
                } else if (ado == adSmallInt) {
                    row.Set("NUMERIC_PRECISION", 5);
                } else if (ado == adBigInt) {
                    row.Set("NUMERIC_PRECISION", 19);
                } else if (ado == adCurrency) {
                    row.Set("NUMERIC_PRECISION", 19);
                }
                out.push_back(row);
            }
            break;
        }
        case TSchemaInfo::siIndexes: {
            // A view has no indexes of its own; the break leaves the switch and the loop goes on
            // with the next table.
            if (view)
                break;
            TCollectSink list;
            // A column declared INTEGER PRIMARY KEY is the row id itself and has no index in this
            // list, so such a key appears in the siPrimaryKeys rowset but not here.
            RunSqlite(c,
                      QStringLiteral("SELECT name AS NAME, \"unique\" AS UNIQ, origin AS ORIGIN FROM "
                                     "pragma_index_list(:t) ORDER BY name"),
                      {{QStringLiteral("t"), name}}, list);
            for (const auto& ix : Records(list)) {
                TCollectSink cols;
                RunSqlite(
                    c,
                    QStringLiteral(
                        "SELECT seqno AS SEQNO, name AS NAME FROM pragma_index_info(:i) ORDER BY seqno"),
                    {{QStringLiteral("i"), ix.Str("NAME")}}, cols);
                // One row is made per indexed column, so an index on two columns gives two rows
                // with the same INDEX_NAME and positions 1 and 2. For an indexed expression SQLite
                // reports no name, and COLUMN_NAME then stays NULL.
                for (const auto& col : Records(cols)) {
                    TRow row(spec);
                    row.Set("TABLE_NAME", name).Set("INDEX_NAME", ix.Text("NAME"));
                    // The origin is "pk" for the index behind a PRIMARY KEY clause, which tells it
                    // apart from indexes made by UNIQUE or CREATE INDEX without comparing columns
                    // as the ODBC side has to.
                    row.Set("PRIMARY_KEY", ix.Str("ORIGIN") == u"pk").Set("UNIQUE", ix.IntOr("UNIQ", 0) != 0);
                    row.Set("CLUSTERED", false).Set("TYPE", 1); // DBPROPVAL_IT_BTREE
                    row.Set("ORDINAL_POSITION", col.IntOr("SEQNO", 0) + 1)
                        .Set("COLUMN_NAME", col.Text("NAME"));
                    row.Set("COLLATION", 1);
                    out.push_back(row);
                }
            }
            break;
        }
        case TSchemaInfo::siPrimaryKeys: {
            if (view)
                break;
            TCollectSink s;
            // The pk value is 0 for a column outside the key, otherwise its place in the key
            // counted from 1. Sorting by it gives the order of the key, which may differ from the
            // order of the columns in the table.
            RunSqlite(
                c,
                QStringLiteral(
                    "SELECT name AS NAME, pk AS PK FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"),
                {{QStringLiteral("t"), name}}, s);
            for (const auto& r : Records(s)) {
                TRow row(spec);
                row.Set("TABLE_NAME", name).Set("COLUMN_NAME", r.Text("NAME")).Set("ORDINAL", r.Int("PK"));
                out.push_back(row);
            }
            break;
        }
        case TSchemaInfo::siForeignKeys: {
            if (view)
                break;
            TCollectSink s;
            // All columns of one foreign key share an id, and seq counts them from 0. The sort by
            // id and seq must stay: ConstraintRows recognises the next unnamed key by its ordinal
            // starting again at 1.
            RunSqlite(
                c,
                QStringLiteral("SELECT id AS ID, seq AS SEQ, \"table\" AS PKTABLE, \"from\" AS FROMCOL, "
                               "\"to\" AS TOCOL, on_update AS UPD, on_delete AS DEL FROM "
                               "pragma_foreign_key_list(:t) ORDER BY id, seq"),
                {{QStringLiteral("t"), name}}, s);
            for (const auto& r : Records(s)) {
                TRow row(spec);
                // SQLite gives NULL for the target column when the declaration names only the
                // referenced table, so PK_COLUMN_NAME can be NULL here.
                row.Set("PK_TABLE_NAME", r.Text("PKTABLE")).Set("PK_COLUMN_NAME", r.Text("TOCOL"));
                row.Set("FK_TABLE_NAME", name).Set("FK_COLUMN_NAME", r.Text("FROMCOL"));
                // A key of two columns followed by a key of one column gives the ordinals 1, 2, 1.
                row.Set("ORDINAL", r.IntOr("SEQ", 0) + 1);
                // SQLite delivers the rules as text, for example "CASCADE", so no code has to be
                // translated as in OdbcRows.
                row.Set("UPDATE_RULE", r.Text("UPD")).Set("DELETE_RULE", r.Text("DEL"));
                out.push_back(row);
            }
            break;
        }
        default:
            break;
        }
    }
}

// The key constraints (primary and foreign keys) and their columns, from the rows of the primary
// and foreign key rowsets: one constraint per key name (a key without a name is named after its
// table, as "PK_table" or "FK_table_n").
void ConstraintRows(TSchemaInfo kind, const TRowsetSpec& spec, const std::vector<TRow>& keys,
                    const std::vector<TRow>& foreign, std::vector<TRow>& out) {
    QStringList seen;
    // Serves both constraint rowsets. For siTableConstraints the first row of a key adds the
    // constraint and later rows with the same catalog, schema and name are skipped; for
    // siKeyColumnUsage nothing is skipped. A key of two columns thus gives one row in the former
    // and two in the latter.
    auto add = [&](const QVariant& cat, const QVariant& sch, const QVariant& table, const QString& name,
                   const char* type, const QVariant& column, const QVariant& ordinal) {
        if (kind == TSchemaInfo::siTableConstraints) {
            const QString key = cat.toString() + u'\x1f' + sch.toString() + u'\x1f' + name;
            if (seen.contains(key))
                return;
            seen << key;
        }
        TRow row(spec);
        row.Set("CONSTRAINT_CATALOG", cat).Set("CONSTRAINT_SCHEMA", sch).Set("CONSTRAINT_NAME", name);
        // The constraint takes the catalog and schema of its table, so the constraint restrictions
        // (0 and 1) and the table restrictions (3 and 4) are compared with the same values.
        row.Set("TABLE_CATALOG", cat).Set("TABLE_SCHEMA", sch).Set("TABLE_NAME", table);
        // The rest of the row depends on the layout: only siTableConstraints has the type and the
        // deferral flags, and only siKeyColumnUsage has the column and its position.
        if (kind == TSchemaInfo::siTableConstraints)
            row.Set("CONSTRAINT_TYPE", QString::fromLatin1(type))
                .Set("IS_DEFERRABLE", false)
                .Set("INITIALLY_DEFERRED", false);
        else
            row.Set("COLUMN_NAME", column).Set("ORDINAL_POSITION", ordinal);
        out.push_back(row);
    };
    for (const auto& k : keys) {
        QString name = k.Get("PK_NAME").toString();
        // An unnamed key of table "Orders" becomes "PK_Orders". All its columns get the same name,
        // which is what lets add see them as one constraint.
        if (name.isEmpty())
            name = QStringLiteral("PK_") + k.Get("TABLE_NAME").toString();
        add(k.Get("TABLE_CATALOG"), k.Get("TABLE_SCHEMA"), k.Get("TABLE_NAME"), name, "PRIMARY KEY",
            k.Get("COLUMN_NAME"), k.Get("ORDINAL"));
    }
    // Counts unnamed foreign keys over the whole list and does not restart for another table. If
    // "Lines" has two unnamed keys and "Notes" one, they are called FK_Lines_1, FK_Lines_2 and
    // FK_Notes_3. The columns of one key must stand together in order, because only an ordinal of
    // 1 or less moves the count.
    int unnamed = 0;
    for (const auto& f : foreign) {
        QString name = f.Get("FK_NAME").toString();
        if (name.isEmpty()) {
            // A new key starts where the ordinal starts again.
            if (f.Get("ORDINAL").toInt() <= 1)
                ++unnamed;
            name = QStringLiteral("FK_%1_%2").arg(f.Get("FK_TABLE_NAME").toString()).arg(unnamed);
        }
        // A foreign key is a constraint of the referencing table, so the FK_ columns supply the
        // table and the column here.
        add(f.Get("FK_TABLE_CATALOG"), f.Get("FK_TABLE_SCHEMA"), f.Get("FK_TABLE_NAME"), name, "FOREIGN KEY",
            f.Get("FK_COLUMN_NAME"), f.Get("ORDINAL"));
    }
}

TFieldType FieldTypeOf(TColKind k) {
    switch (k) {
    case ckText:
        return TFieldType::ftWideString;
    // Whole numbers use a 64-bit field because the rows hold qlonglong values, for example octet
    // lengths.
    case ckInt:
        return TFieldType::ftLargeint;
    case ckBool:
        return TFieldType::ftBoolean;
    case ckDate:
        return TFieldType::ftDateTime;
    }
    // Reached only for a value outside the enumeration; it gives the function a result on that
    // path too.
    return TFieldType::ftWideString;
}

// A row passes when every given restriction equals its column (TABLE_TYPE and PROCEDURE_TYPE
// without regard to case, as the providers compare them).
bool Passes(const TRow& row, const TRowsetSpec& spec, const QVariantList& rs) {
    // Walks the layout's restrictions, not the caller's list, so surplus values at the end of the
    // list have no effect.
    for (size_t i = 0; i < spec.Restrictions.size(); ++i) {
        const QString want = RestrictionText(rs, int(i));
        if (want.isEmpty())
            continue;
        const char* col = spec.Restrictions[i];
        // Both sides are compared as text, so a DATA_TYPE restriction matches whether it was given
        // as a number or as its digits, and a boolean matches as "true" or "false". A column
        // without a value reads as empty text and therefore fails any restriction that is given.
        const QString have = row.Get(col).toString();
        // With TABLE_TYPE, "view" matches "VIEW"; with a name, "orders" does not match "Orders".
        const bool folded = qstrcmp(col, "TABLE_TYPE") == 0;
        if (have.compare(want, folded ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

// Collects rows for the requested kind from the session's catalog, filters them, fills a memory
// table with the layout of the kind and opens dataSet on it. The dataset is touched only in the
// last two statements, so an error on the way leaves it as it was.
void TADOConnection::OpenSchema(TSchemaInfo kind, const QVariantList& restrictions, const QVariant& schemaID,
                                TCustomADODataSet& dataSet) {
    Q_UNUSED(schemaID);
    TUniConnection& c = Session();
    const TRowsetSpec* spec = SpecOf(kind);
    if (!spec)
        throw EADOError(QStringLiteral("スキーマ行セット「%1」はプロバイダー「%2」では取得できません。")
                            .arg(SchemaInfoName(kind), Provider()));
    std::vector<TRow> rows;
    try {
        // No catalog function is asked for constraints: both kinds are put together from the
        // primary and foreign key rowsets, which are fetched first with the table restrictions
        // moved to where those layouts expect them.
        if (kind == TSchemaInfo::siTableConstraints || kind == TSchemaInfo::siKeyColumnUsage) {
            // Restrictions 3..5 are the table's (catalog, schema, name).
            const QVariantList table{RestrictionText(restrictions, 3), RestrictionText(restrictions, 4),
                                     RestrictionText(restrictions, 5)};
            // The referencing table stands at 3 to 5 in the foreign key layout, and the three
            // blanks leave the referenced table open. For schema "dbo" and table "Lines", the
            // primary key query gets them at 1 and 2, this one at 4 and 5.
            const QVariantList referencing{QVariant(), QVariant(), QVariant(), table[0], table[1], table[2]};
            std::vector<TRow> keys, foreign;
            // Dereferenced without a check because both kinds have an entry in Specs; taking
            // either entry out would break the constraint rowsets here.
            const TRowsetSpec& pk = *SpecOf(TSchemaInfo::siPrimaryKeys);
            const TRowsetSpec& fk = *SpecOf(TSchemaInfo::siForeignKeys);
            if (IsFileEngine()) {
                SqliteRows(c, TSchemaInfo::siPrimaryKeys, table, pk, keys);
                SqliteRows(c, TSchemaInfo::siForeignKeys, referencing, fk, foreign);
            } else {
                OdbcRows(c, TSchemaInfo::siPrimaryKeys, table, pk, keys);
                OdbcRows(c, TSchemaInfo::siForeignKeys, referencing, fk, foreign);
            }
            ConstraintRows(kind, *spec, keys, foreign, rows);
        } else if (IsFileEngine()) {
            // The file engine has a single catalog, the source that was opened. It is answered
            // here because SqliteRows works table by table and has no case for catalogs.
            if (kind == TSchemaInfo::siCatalogs) {
                TRow row(*spec);
                row.Set("CATALOG_NAME", FFileEngineSource);
                rows.push_back(row);
            } else {
                SqliteRows(c, kind, restrictions, *spec, rows);
            }
        } else {
            OdbcRows(c, kind, restrictions, *spec, rows);
        }
    } catch (const EAbort&) {
        // Stands before the general handler so that an abort travels on unchanged and stays silent
        // instead of being turned into an error message.
        throw;
    } catch (const Exception& e) {
        RaiseTranslated(e);
    }
    TMemTable table;
    for (const auto& col : spec->Columns) {
        const TFieldType t = FieldTypeOf(col.Kind);
        table.FieldDefs().Add(QString::fromLatin1(col.Name), t, t == TFieldType::ftWideString ? 255 : 0);
    }
    table.CreateDataSet();
    // The rows are loaded with the change log off, so that they do not count as inserts waiting to
    // be sent to a database.
    table.SetLogChanges(false);
    for (const auto& row : rows) {
        // The caller's full restriction list is applied to every kind, including the parts not
        // handed to the queries, such as a constraint name, which exists only after ConstraintRows
        // has run.
        if (!Passes(row, *spec, restrictions))
            continue;
        // The values are appended by position. This works because the field definitions above and
        // TRow::Values both follow the column order of the spec.
        QVariantList values;
        for (const QVariant& v : row.Values())
            values << v;
        table.AppendRecord(values);
    }
    dataSet.SetConnection(this);
    dataSet.OpenPrepared(table);
}
