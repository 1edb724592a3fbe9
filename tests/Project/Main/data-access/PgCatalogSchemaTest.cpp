// The PostgreSQL column list of the UniDAC connection module, read from the system catalogs, over
// a fixture with every kind of column the list has to describe: sizes, precisions, domains, arrays,
// defaults, generated and dropped columns, comments, keys, Japanese and quoted names, two schemas,
// a view, a materialised view and a partitioned table with its partition.
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include "Platform/Data/Field.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"
#include "Project/Main/data-access/UnidacSchema.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/UnidacTestConnection.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The names are joined into SQL text as identifiers, which a query parameter cannot stand for, so
// each schema name passes through here before it is concatenated. Callers give the bare name;
// passing an already quoted one would quote it twice.
QString Q(const QString& name) {
    return UniQuoteIdentifier(name);
}

// Builds the fixture in schema s and s + "_b".
void MakePgSchemaFixture(TUniConnection& c, const QString& s) {
    // The suffix is added before quoting, so that it becomes part of the identifier. Q(s) + "_b"
    // would put it after the quoted name instead.
    const QString S = Q(s), B = Q(s + "_b");
    // Order matters here. Schema s must already exist, since only the second schema is created
    // below. The domains precede pc_orders, which uses them, and pc_orders precedes the foreign
    // key, the views and the comments that refer to it. Dropping doomed, the 22nd column, leaves a
    // gap in the numbering: total keeps 23 and late_col, added afterwards, gets 24.
    // ExpectedFixtureLines relies on these numbers, so a column inserted in the middle shifts
    // every later one.
    const QStringList sql{
        "DROP SCHEMA IF EXISTS " + B + " CASCADE",
        "CREATE SCHEMA " + B,
        "CREATE DOMAIN " + S + ".short_code AS varchar(20) NOT NULL",
        "CREATE DOMAIN " + S + ".money_amount AS numeric(8,3)",
        "CREATE TABLE " + S +
            ".pc_orders (code varchar(10) NOT NULL, line_no integer NOT NULL, amount numeric(10,2) DEFAULT 0,"
            " qty numeric, note varchar(40), memo varchar, flag char(3), one_char char, small smallint,"
            " big bigint DEFAULT 7, real_v real, dbl double precision, txt text, ok boolean DEFAULT true,"
            " at timestamp(3) with time zone DEFAULT now(), bin bytea, bits bit(5), vbits varbit(7),"
            " sc " +
            S + ".short_code, ma " + S +
            ".money_amount, ints integer[], doomed int,"
            " total numeric GENERATED ALWAYS AS (amount * 2) STORED,"
            " CONSTRAINT pk_orders PRIMARY KEY (code, line_no), CONSTRAINT uq_orders_note UNIQUE (note, flag))",
        "ALTER TABLE " + S + ".pc_orders DROP COLUMN doomed",
        "ALTER TABLE " + S + ".pc_orders ADD COLUMN late_col int",
        "CREATE UNIQUE INDEX ux_orders_memo ON " + S + ".pc_orders (memo)",
        "COMMENT ON TABLE " + S + ".pc_orders IS '注文'",
        "COMMENT ON COLUMN " + S + ".pc_orders.amount IS '金額'",
        "CREATE TABLE " + S +
            ".\"日本語表\" (\"列名\" varchar(5), \"Mixed Case\" int, \"has\"\"quote\" int,"
            " \"with.dot\" serial PRIMARY KEY)",
        "COMMENT ON COLUMN " + S + ".\"日本語表\".\"列名\" IS '名前の列'",
        "CREATE TABLE " + S +
            ".pc_items (id bigserial PRIMARY KEY, order_code varchar(10), order_line integer,"
            " FOREIGN KEY (order_code, order_line) REFERENCES " +
            S +
            ".pc_orders (code, line_no), nm name, uid uuid, js jsonb, ts timestamp, d date, t time(2),"
            " iv interval, f4 float4 NOT NULL)",
        "CREATE VIEW " + S + ".pc_v_orders AS SELECT code, amount, note FROM " + S + ".pc_orders",
        "COMMENT ON COLUMN " + S + ".pc_v_orders.note IS 'ビューの列'",
        "COMMENT ON VIEW " + S + ".pc_v_orders IS '注文ビュー'",
        "CREATE MATERIALIZED VIEW " + S + ".pc_mv_orders AS SELECT code, count(*) AS n FROM " + S +
            ".pc_orders GROUP BY code",
        "CREATE TABLE " + S +
            ".pc_measures (id int NOT NULL, at date NOT NULL, v numeric(6,1), PRIMARY KEY (id, at))"
            " PARTITION BY RANGE (at)",
        "CREATE TABLE " + S + ".pc_measures_2026 PARTITION OF " + S +
            ".pc_measures FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')",
        "CREATE TABLE " + B + ".pc_orders (code varchar(12) PRIMARY KEY, amount numeric(12,4))",
        "CREATE TABLE " + B + ".\"Other Table\" (x int UNIQUE, y text DEFAULT 'a''b')",
    };
    // Statements run one by one in list order, because later ones depend on objects made by
    // earlier ones.
    for (const QString& statement : sql)
        Exec(c, statement);
}

// Drops the fixture's schemas when the test ends, so no other test finds its tables.
struct TDropFixtureSchemas {
    // The bare, unquoted name of the first schema. The destructor derives the second from it with
    // the same "_b" suffix as the fixture builders, so the suffix must stay the same in both
    // places.
    QString S;
    // Opens a connection of its own, because the tests declare this object before theirs: locals
    // are destroyed in reverse order, so the test's connection variable is already gone when this
    // runs. It also runs when a fatal assertion returns early from the test. Standard exceptions
    // are swallowed, since one leaving a destructor would end the whole test program.
    ~TDropFixtureSchemas() {
        try {
            auto c = MakePgConnection();
            c->Connect();
            Exec(*c, "DROP SCHEMA IF EXISTS " + Q(S + "_b") + " CASCADE");
            Exec(*c, "DROP SCHEMA IF EXISTS " + Q(S) + " CASCADE");
        } catch (const std::exception&) {
        }
    }
};

// The rows of the fixture's two schemas, one line each, with the schema names made stable.
QStringList FixtureLines(TMemTable& t, const QString& s) {
    QStringList lines;
    QStringList types;
    for (TField* f : t.Fields())
        types << f->FieldName() + u':' + FieldTypeName(f->DataType());
    lines << types.join(u'|');
    // Looked up once: the pointer serves to read the schema of each row and, further down, to
    // recognise the schema cell among the others.
    TField* schema = t.FieldByName(QStringLiteral("TABLE_SCHEMA"));
    // Moves the table's own cursor from the first row to the end and leaves it there, so a caller
    // that reads the table again must start with First().
    for (t.First(); !t.Eof(); t.Next()) {
        const QString name = schema->AsString();
        // An unfiltered list also returns the columns of other schemas on the server, which would
        // make the result depend on what else is installed. Both fixture schemas pass, so a query
        // that ignores its schema filter still shows up as surplus lines.
        if (name != s && name != s + "_b")
            continue;
        QStringList cells;
        for (TField* f : t.Fields()) {
            // NULL is spelled out so that it cannot be mistaken for an empty string; the two would
            // otherwise give the same cell.
            QString v = f->IsNull() ? QStringLiteral("<null>") : f->AsString();
            if (f == schema)
                v = name == s ? QStringLiteral("S") : QStringLiteral("S_b");
            // Schema names also occur inside other cells, for example in the default
            // nextval('S.pc_items_id_seq'::regclass). The quoted forms are replaced before the
            // bare ones, because changing the text between the quotes first would leave the quotes
            // behind. Every occurrence is replaced, so the schema name must not be part of any
            // other fixture name or text.
            v.replace(Q(s + "_b"), QStringLiteral("S_b")).replace(Q(s), QStringLiteral("S"));
            v.replace(s + "_b", QStringLiteral("S_b")).replace(s, QStringLiteral("S"));
            cells << f->FieldName() + u'=' + v;
        }
        lines << cells.join(u'|');
    }
    return lines;
}

// Names the first line that differs, rather than printing both lists whole.
void ExpectSameLines(const QStringList& actual, const QStringList& expected) {
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i, QStringLiteral("<none>"));
        const QString e = expected.value(i, QStringLiteral("<none>"));
        if (a != e) {
            // A non-fatal failure: the calling test carries on after this function returns, so one
            // test can report several comparisons. Stopping at the first difference avoids a long
            // tail of shifted lines after one inserted row.
            ADD_FAILURE() << "line " << i << "\n  actual:   " << a.toStdString()
                          << "\n  expected: " << e.toStdString();
            return;
        }
    }
}

// Runs a column list query and returns its rows in the stable form of FixtureLines. The SQL must
// have been built for the same filters as the names given here: an empty name binds nothing, and a
// name that is given is looked up as a parameter. The real schema name s is needed even without a
// filter, for picking and renaming the rows.
QStringList RunLines(TUniConnection& c, const QString& sql, const QString& s,
                     const QString& schemaName = QString(), const QString& tableName = QString()) {
    TUniQuery q(&c);
    // Switched on only when there is a name to bind, and set before the SQL text so that the text
    // is taken in with the setting already in place.
    q.SetParamCheck(!schemaName.isEmpty() || !tableName.isEmpty());
    q.SetSQL(sql);
    if (!schemaName.isEmpty())
        q.ParamByName(QStringLiteral("SchemaName")).SetValue(TUniValue::FromText(schemaName));
    if (!tableName.isEmpty())
        q.ParamByName(QStringLiteral("TableName")).SetValue(TUniValue::FromText(tableName));
    q.Open();
    // Brings in the whole result before the rows are walked, so the comparison does not depend on
    // how many rows are fetched at a time.
    q.FetchAll();
    return FixtureLines(q.DataSet(), s);
}

// What the list says of the fixture, column by column, in the list's order.
const QStringList& ExpectedFixtureLines() {
    static const QStringList lines{
        "TABLE_SCHEMA:WideMemo|TABLE_NAME:WideMemo|TABLE_DESCRIPTION:WideMemo|COLUMN_NAME:WideMemo|COLUMN_NO:Integer|DATA_TYPE:WideMemo|DATA_LENGTH:Integer|DATA_PRECISION:Integer|DATA_SCALE:Integer|NULLABLE:Integer|isUnique:WideMemo|isPrimary:WideMemo|DEFAULT_VALUE:WideMemo|DESCRIPTION:WideMemo",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=id|COLUMN_NO=1|DATA_TYPE=int8|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=nextval('S.pc_items_id_seq'::regclass)|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=order_code|COLUMN_NO=2|DATA_TYPE=varchar|DATA_LENGTH=10|DATA_PRECISION=10|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=order_line|COLUMN_NO=3|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=nm|COLUMN_NO=4|DATA_TYPE=name|DATA_LENGTH=64|DATA_PRECISION=64|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=uid|COLUMN_NO=5|DATA_TYPE=uuid|DATA_LENGTH=16|DATA_PRECISION=16|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=js|COLUMN_NO=6|DATA_TYPE=jsonb|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=ts|COLUMN_NO=7|DATA_TYPE=timestamp|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=d|COLUMN_NO=8|DATA_TYPE=date|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=t|COLUMN_NO=9|DATA_TYPE=time|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=iv|COLUMN_NO=10|DATA_TYPE=interval|DATA_LENGTH=16|DATA_PRECISION=16|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_items|TABLE_DESCRIPTION=<null>|COLUMN_NAME=f4|COLUMN_NO=11|DATA_TYPE=float4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_measures|TABLE_DESCRIPTION=<null>|COLUMN_NAME=id|COLUMN_NO=1|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_measures|TABLE_DESCRIPTION=<null>|COLUMN_NAME=at|COLUMN_NO=2|DATA_TYPE=date|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_measures|TABLE_DESCRIPTION=<null>|COLUMN_NAME=v|COLUMN_NO=3|DATA_TYPE=numeric|DATA_LENGTH=6|DATA_PRECISION=6|DATA_SCALE=1|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=code|COLUMN_NO=1|DATA_TYPE=varchar|DATA_LENGTH=10|DATA_PRECISION=10|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=line_no|COLUMN_NO=2|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=amount|COLUMN_NO=3|DATA_TYPE=numeric|DATA_LENGTH=10|DATA_PRECISION=10|DATA_SCALE=2|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=0|DESCRIPTION=金額",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=qty|COLUMN_NO=4|DATA_TYPE=numeric|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=note|COLUMN_NO=5|DATA_TYPE=varchar|DATA_LENGTH=40|DATA_PRECISION=40|DATA_SCALE=0|NULLABLE=1|isUnique=1|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=memo|COLUMN_NO=6|DATA_TYPE=varchar|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=flag|COLUMN_NO=7|DATA_TYPE=bpchar|DATA_LENGTH=3|DATA_PRECISION=3|DATA_SCALE=0|NULLABLE=1|isUnique=1|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=one_char|COLUMN_NO=8|DATA_TYPE=bpchar|DATA_LENGTH=1|DATA_PRECISION=1|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=small|COLUMN_NO=9|DATA_TYPE=int2|DATA_LENGTH=2|DATA_PRECISION=2|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=big|COLUMN_NO=10|DATA_TYPE=int8|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=7|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=real_v|COLUMN_NO=11|DATA_TYPE=float4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=dbl|COLUMN_NO=12|DATA_TYPE=float8|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=txt|COLUMN_NO=13|DATA_TYPE=text|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=ok|COLUMN_NO=14|DATA_TYPE=bool|DATA_LENGTH=1|DATA_PRECISION=1|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=true|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=at|COLUMN_NO=15|DATA_TYPE=timestamptz|DATA_LENGTH=8|DATA_PRECISION=8|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=now()|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=bin|COLUMN_NO=16|DATA_TYPE=bytea|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=bits|COLUMN_NO=17|DATA_TYPE=bit|DATA_LENGTH=5|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=vbits|COLUMN_NO=18|DATA_TYPE=varbit|DATA_LENGTH=7|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=sc|COLUMN_NO=19|DATA_TYPE=short_code|DATA_LENGTH=20|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=ma|COLUMN_NO=20|DATA_TYPE=money_amount|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=ints|COLUMN_NO=21|DATA_TYPE=_int4|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=total|COLUMN_NO=23|DATA_TYPE=numeric|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=注文|COLUMN_NAME=late_col|COLUMN_NO=24|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_v_orders|TABLE_DESCRIPTION=注文ビュー|COLUMN_NAME=code|COLUMN_NO=1|DATA_TYPE=varchar|DATA_LENGTH=10|DATA_PRECISION=10|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_v_orders|TABLE_DESCRIPTION=注文ビュー|COLUMN_NAME=amount|COLUMN_NO=2|DATA_TYPE=numeric|DATA_LENGTH=10|DATA_PRECISION=10|DATA_SCALE=2|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=pc_v_orders|TABLE_DESCRIPTION=注文ビュー|COLUMN_NAME=note|COLUMN_NO=3|DATA_TYPE=varchar|DATA_LENGTH=40|DATA_PRECISION=40|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=ビューの列",
        "TABLE_SCHEMA=S|TABLE_NAME=日本語表|TABLE_DESCRIPTION=<null>|COLUMN_NAME=列名|COLUMN_NO=1|DATA_TYPE=varchar|DATA_LENGTH=5|DATA_PRECISION=5|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=名前の列",
        "TABLE_SCHEMA=S|TABLE_NAME=日本語表|TABLE_DESCRIPTION=<null>|COLUMN_NAME=Mixed Case|COLUMN_NO=2|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=日本語表|TABLE_DESCRIPTION=<null>|COLUMN_NAME=has\"quote|COLUMN_NO=3|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S|TABLE_NAME=日本語表|TABLE_DESCRIPTION=<null>|COLUMN_NAME=with.dot|COLUMN_NO=4|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=nextval('S.\"日本語表_with.dot_seq\"'::regclass)|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S_b|TABLE_NAME=Other Table|TABLE_DESCRIPTION=<null>|COLUMN_NAME=x|COLUMN_NO=1|DATA_TYPE=int4|DATA_LENGTH=4|DATA_PRECISION=4|DATA_SCALE=0|NULLABLE=1|isUnique=1|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S_b|TABLE_NAME=Other Table|TABLE_DESCRIPTION=<null>|COLUMN_NAME=y|COLUMN_NO=2|DATA_TYPE=text|DATA_LENGTH=<null>|DATA_PRECISION=<null>|DATA_SCALE=0|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE='a''b'::text|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S_b|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=<null>|COLUMN_NAME=code|COLUMN_NO=1|DATA_TYPE=varchar|DATA_LENGTH=12|DATA_PRECISION=12|DATA_SCALE=0|NULLABLE=0|isUnique=0|isPrimary=1|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
        "TABLE_SCHEMA=S_b|TABLE_NAME=pc_orders|TABLE_DESCRIPTION=<null>|COLUMN_NAME=amount|COLUMN_NO=2|DATA_TYPE=numeric|DATA_LENGTH=12|DATA_PRECISION=12|DATA_SCALE=4|NULLABLE=1|isUnique=0|isPrimary=0|DEFAULT_VALUE=<null>|DESCRIPTION=<null>",
    };
    // Further cases held by these lines: a domain is listed under its own name, with length 20 for
    // short_code but NULL for money_amount, and NULLABLE follows the column's own constraint, not
    // the domain's. isUnique is set by a unique constraint (note, flag), but neither by a bare
    // unique index (memo) nor by the primary key. The expression of the generated column total is
    // not shown as a default. The materialised view and the partition have no lines at all.
    return lines;
}

} // namespace

// Asks for the list with no filter, so the query covers the whole database and FixtureLines cuts
// it down to the two fixture schemas. The full expected text is compared, types and order
// included.
TEST(PgCatalogColumnList, DescribesEveryKindOfColumnAsBefore) {
    UNI_REQUIRE_PG();
    const QString s = PgFreshSchema();
    // Must be declared before the connection, so that it is destroyed after it, and before the
    // fixture is built, so that a failure halfway through the build is cleaned up too.
    const TDropFixtureSchemas drop{s};
    auto c = MakePgConnection();
    c->Connect();
    MakePgSchemaFixture(*c, s);
    const QStringList lines = RunLines(*c, UnidacColumnListSql(TProviderType::ptPostgreSQL), s);
    ExpectSameLines(lines, ExpectedFixtureLines());
}

namespace {

// The expected lines whose schema and table are the ones given (an empty one matches all).
QStringList ExpectedWhere(const QString& schema, const QString& table) {
    // The header is kept whatever the filter, because FixtureLines writes it even for an empty
    // result. A filter that matches nothing therefore expects exactly one line, and callers that
    // want a number of columns subtract 1 from the size.
    QStringList out{ExpectedFixtureLines().first()};
    // The closing bar is part of both search texts and makes them whole-cell matches. Without it
    // "TABLE_SCHEMA=S" would also match the lines of S_b, and a table name would match any longer
    // name that begins with it.
    for (const QString& l : ExpectedFixtureLines().mid(1))
        if ((schema.isEmpty() || l.startsWith("TABLE_SCHEMA=" + schema + "|")) &&
            (table.isEmpty() || l.contains("|TABLE_NAME=" + table + "|")))
            out << l;
    return out;
}

} // namespace

// Named, not anonymous: the fixture below is a base of the test classes at global scope.
namespace pg_catalog_filter {
// One combination of filters for the parameterised test. The expected rows are not stored;
// ExpectedWhere derives them from the full list with the same two values.
struct TFilterCase {
    // Becomes the last part of the generated test's name, so it must be unique within the suite
    // and consist of ASCII letters and digits. That is why the Japanese table is called
    // JapaneseName here.
    const char* Name;
    const char* Schema; // "S" or "S_b", or empty
    const char* Table;  // empty for every table
};
} // namespace pg_catalog_filter
using pg_catalog_filter::TFilterCase;

// Holds no state of its own and serves only to pass the parameter. Every case builds and drops its
// fixture in the test body, so the cases do not depend on each other or on their order.
class PgCatalogColumnFilter : public ::testing::TestWithParam<TFilterCase> {};

// Shows that the filters work inside the query: the rows it returns are compared with the part of
// the full expected list that has the same schema and table. Any fixture row beyond the filter
// appears as a surplus line.
TEST_P(PgCatalogColumnFilter, TheServerReadsOnlyTheSchemaAndTableAsked) {
    UNI_REQUIRE_PG();
    const QString s = PgFreshSchema();
    const TDropFixtureSchemas drop{s};
    auto c = MakePgConnection();
    c->Connect();
    MakePgSchemaFixture(*c, s);
    // The literals are decoded as UTF-8 because one table name is Japanese; a Latin-1 conversion
    // would yield a name that matches no table.
    const QString schema = QString::fromUtf8(GetParam().Schema), table = QString::fromUtf8(GetParam().Table);
    const QString schemaName = schema == u"S" ? s : schema == u"S_b" ? s + "_b" : QString();
    // The two flags follow from the same emptiness tests that RunLines applies when it binds, so
    // the query has a placeholder exactly where a value is supplied. Changing one side alone would
    // leave a placeholder unbound or a value without a place.
    const QString sql =
        UnidacColumnListSql(TProviderType::ptPostgreSQL, !schemaName.isEmpty(), !table.isEmpty());
    ExpectSameLines(RunLines(*c, sql, s, schemaName, table), ExpectedWhere(schema, table));
}

// pc_orders exists in both schemas with different columns, 23 in S and 2 in S_b, so a lost schema
// filter is noticed. The materialised view, the partition and pc_items asked for in S_b expect the
// header line alone. QuotedNameInEverySchema filters by table only and finds its two rows in S_b.
INSTANTIATE_TEST_SUITE_P(Cases, PgCatalogColumnFilter,
                         ::testing::Values(TFilterCase{"OneSchema", "S", ""},
                                           TFilterCase{"OtherSchema", "S_b", ""},
                                           TFilterCase{"TableOfOneSchema", "S", "pc_orders"},
                                           TFilterCase{"SameNameInTheOther", "S_b", "pc_orders"},
                                           TFilterCase{"JapaneseName", "S", "日本語表"},
                                           TFilterCase{"QuotedNameInEverySchema", "", "Other Table"},
                                           TFilterCase{"View", "S", "pc_v_orders"},
                                           TFilterCase{"MaterialisedViewHasNone", "S", "pc_mv_orders"},
                                           TFilterCase{"PartitionHasNone", "S", "pc_measures_2026"},
                                           TFilterCase{"NotInThatSchema", "S_b", "pc_items"}),
                         [](const ::testing::TestParamInfo<TFilterCase>& i) {
                             // Replaces the default numeric suffix, so a failing case is reported
                             // by its name and can be picked with a test filter.
                             return std::string(i.param.Name);
                         });

// Through the connection module as a connect and the field list ask: the list of every column
// reads the connection's schema only, and a table shown in the field list reads its own columns.
TEST(PgCatalogColumnModule, TheSchemaOptionAndTheTableShownNarrowWhatIsRead) {
    UNI_REQUIRE_PG();
    TTestProgramFolders folders;
    TSqlLogAutoSaveOff noLog;
    const QString s = PgFreshSchema();
    const TDropFixtureSchemas drop{s};
    {
        // The connection that builds the fixture is confined to this block, so it goes out of
        // scope before the module under test connects and reads the schema.
        auto c = MakePgConnection();
        c->Connect();
        MakePgSchemaFixture(*c, s);
    }
    // Both settings must lead to the same answers below; they differ in whether the columns are
    // read at connect or when they are asked for. Each pass makes a new test connection, so
    // nothing loaded in the first pass can satisfy the second.
    for (const bool allColumns : {true, false}) {
        SCOPED_TRACE(allColumns ? "all columns at connect" : "columns on demand");
        TUnidacTestConnection t;
        const QString param = UnidacTestLines(
            {"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
             "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
             "Username=" + TestServerValue("PG", "USER"), "Password=" + TestServerValue("PG", "PASSWORD")});
        // The Schema option is what narrows the lists that follow. The callback sets the switch
        // for this pass on the connection's node, and it captures the loop variable by value.
        t.Connect(NewSetting(), QStringLiteral("カタログ"), param, UnidacTestLines({"Schema=" + s}),
                  [allColumns](TXMLConnectionType& node) { node.SetAllColumnSchema(allColumns); });
        TUnidacConnectionMod& mod = *t.Conn;
        // The tables are gathered in the order the module lists them, and the order is part of the
        // check. A table from the second schema would show up as "S_b." followed by its name. The
        // materialised view is expected here although the column list has nothing for it, while
        // the partition pc_measures_2026 is expected in neither.
        QStringList tables;
        TMemTable& list = mod.TableSchemaClt();
        for (list.First(); !list.Eof(); list.Next())
            tables << list.FieldByName("TABLE_SCHEMA")->AsString().replace(s, "S") + u'.' +
                          list.FieldByName("TABLE_NAME")->AsString();
        EXPECT_EQ(tables.join(u' ').toStdString(),
                  "S.pc_items S.pc_measures S.pc_mv_orders S.pc_orders S.pc_v_orders S.日本語表");

        // An empty table name asks for the columns of the whole schema. The expected number is the
        // 44 column lines of S, the header being taken off; the 4 lines of S_b must not be
        // counted, and the answer has to hold in the on-demand pass too.
        TDataSet* all = mod.GetColumnSchema(mod.UserID(), QString(), s, QString(), QString());
        // A fatal assertion, since the next statement dereferences the pointer.
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->RecordCount(), ExpectedWhere("S", QString()).size() - 1);
        // The same request narrowed to one table, whose four columns are the ones with Japanese,
        // mixed-case, quoted and dotted names.
        TDataSet* one =
            mod.GetColumnSchema(mod.UserID(), QString(), s, QStringLiteral("日本語表"), QString());
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->RecordCount(), ExpectedWhere("S", "日本語表").size() - 1);

        // The field list's load of one table.
        int tableNo = -1;
        // Finds the module's own number for the table, by which the field list is keyed. Matching
        // the name alone is enough because the schema option leaves one pc_orders in the list; -1
        // marks that none was found, and the assertion then stops before that value is used.
        for (list.First(); !list.Eof(); list.Next())
            if (list.FieldByName("TABLE_NAME")->AsString() == u"pc_orders")
                tableNo = list.FieldByName("TABLE_NO")->AsInteger();
        ASSERT_NE(tableNo, -1);
        // Has to come before the field list is read: in the on-demand pass the columns of this
        // table are not expected there until it is asked for. In the other pass the call must not
        // add them a second time, which the exact count below would reveal.
        mod.GetScheamaOfTable(tableNo, s, QString(), QStringLiteral("pc_orders"));
        QStringList columns;
        TMemTable& fields = mod.FieldSchemaClt();
        // The field list can hold columns of several tables at once, so only the rows with this
        // table's number are collected.
        for (fields.First(); !fields.Eof(); fields.Next())
            if (fields.FieldByName("TABLE_NO")->AsInteger() == tableNo)
                columns << fields.FieldByName("COLUMN_NAME")->AsString() + u'=' +
                               fields.FieldByName("IS_PRIMARY")->AsString();
        // 23 columns are expected: 24 numbers were given out and the dropped one is absent. The
        // joined names are printed on failure, which shows the missing or doubled column at once.
        EXPECT_EQ(columns.size(), ExpectedWhere("S", "pc_orders").size() - 1)
            << columns.join(u' ').toStdString();
        // Checks that the key information arrives with the columns; code is the first column of
        // the primary key. Either spelling of the Boolean text is accepted. The list is searched
        // for a whole element, so a longer column name ending in "code" would not satisfy it.
        EXPECT_TRUE(columns.contains("code=True") || columns.contains("code=true"))
            << columns.join(u' ').toStdString();
    }
}

namespace {

// A schema of the column types people use every day, with defaults, an identity and a generated
// column, a plain domain, comments on a table, a view and columns, a composite primary key, a
// composite unique key and a view; and a second schema the filter must keep out.
void MakeCommonTypesFixture(TUniConnection& c, const QString& s) {
    // As in the other fixture builder, s must already exist and only the second schema is made
    // here. Its ct_all has the same name as the main table but other columns, so a query that
    // forgets the schema returns visibly wrong rows.
    const QString S = Q(s), B = Q(s + "_b");
    // Changing the columns here also means changing the figures in AgreesWithInformationSchema,
    // which counts 32 columns for ct_all and 4 each for ct_child and ct_view. The order follows
    // the dependencies: the domain before ct_all, ct_all before the child that references it, and
    // both before the view that joins them.
    const QStringList sql{
        "DROP SCHEMA IF EXISTS " + B + " CASCADE",
        "CREATE SCHEMA " + B,
        "CREATE DOMAIN " + S + ".rate AS numeric(5,4)",
        "CREATE TABLE " + S +
            ".ct_all (region char(2) NOT NULL, seq integer NOT NULL, small smallint, big bigint DEFAULT 42,"
            " dec numeric(12,3) DEFAULT 1.5, anynum numeric, r real, d double precision, money_v money,"
            " name_v varchar(30), free_v varchar, code char(4), one char, body text NOT NULL DEFAULT '',"
            " ok boolean DEFAULT false, day date, tm time, tmz time with time zone, ts timestamp(0),"
            " tsz timestamptz DEFAULT now(), span interval, raw bytea, id uuid, doc json, docb jsonb,"
            " addr inet, flags bit(3), vflags varbit(9), tags text[], rt " +
            S +
            ".rate, auto_id integer GENERATED ALWAYS AS IDENTITY, twice bigint GENERATED ALWAYS AS (big * 2)"
            " STORED, CONSTRAINT ct_all_pk PRIMARY KEY (region, seq), CONSTRAINT ct_all_uq UNIQUE (code, one))",
        "COMMENT ON TABLE " + S + ".ct_all IS 'すべての型'",
        "COMMENT ON COLUMN " + S + ".ct_all.dec IS '小数'",
        "COMMENT ON COLUMN " + S + ".ct_all.tags IS 'tag list'",
        "CREATE TABLE " + S +
            ".ct_child (id serial PRIMARY KEY, region char(2), seq integer,"
            " FOREIGN KEY (region, seq) REFERENCES " +
            S + ".ct_all (region, seq), label varchar(10) UNIQUE)",
        "CREATE VIEW " + S + ".ct_view AS SELECT a.region, a.seq, a.dec, c.label FROM " + S +
            ".ct_all a JOIN " + S + ".ct_child c ON c.region = a.region AND c.seq = a.seq",
        "COMMENT ON VIEW " + S + ".ct_view IS '結合ビュー'",
        "COMMENT ON COLUMN " + S + ".ct_view.label IS 'ラベル'",
        "CREATE TABLE " + B + ".ct_all (region char(2) PRIMARY KEY, other int)",
    };
    for (const QString& statement : sql)
        Exec(c, statement);
}

// The same result columns as the module's list, taken from information_schema's views: what the
// standard catalog says of every column, independently of the system catalogs the list reads.
// Sizes that information_schema does not carry (a fixed type's length in bytes) come from the
// type's own entry, found by the names information_schema gives.
QString InformationSchemaColumnSql() {
    // A column typed by a domain takes the domain's name, any other the name of its type: rt gives
    // "rate", not "numeric". Because this text also steers the CASE branches below, a domain over
    // numeric does not take the numeric branch. The cast turns the catalog's own identifier type
    // into plain text.
    const QString typeName = QStringLiteral("COALESCE(col.domain_name, col.udt_name)::text");
    // typlen is positive only for types of fixed size, so int4 gives 4, while text, whose typlen
    // is negative, falls through the CASE and gives NULL. For a domain, udt_name names the
    // underlying type. The schema is compared as well, because a type name is unique only within
    // its schema.
    const QString typeLength =
        QStringLiteral("(SELECT CASE WHEN ty.typlen > 0 THEN ty.typlen::int END FROM pg_catalog.pg_type ty"
                       " JOIN pg_catalog.pg_namespace tn ON tn.oid = ty.typnamespace"
                       " WHERE ty.typname = col.udt_name AND tn.nspname = col.udt_schema)");
    // Builds a subquery of the columns that take part in a constraint of the given kind. DISTINCT
    // is needed because a column in two such constraints would otherwise double its row in the
    // outer join. The table name is part of the join since PostgreSQL lets two tables of one
    // schema have constraints of the same name. A unique index without a constraint is not found
    // this way.
    auto keyColumns = [](const char* kind) {
        return QStringLiteral(
                   "(SELECT DISTINCT k.table_schema, k.table_name, k.column_name"
                   " FROM information_schema.table_constraints tc JOIN information_schema.key_column_usage k"
                   " ON k.constraint_name = tc.constraint_name AND k.constraint_schema = tc.constraint_schema"
                   " AND k.table_name = tc.table_name WHERE tc.constraint_type = '%1')")
            .arg(QLatin1String(kind));
    };
    return QStringLiteral(
               "SELECT col.table_schema::text AS \"TABLE_SCHEMA\", col.table_name::text AS \"TABLE_NAME\","
               " obj_description(format('%I.%I', col.table_schema, col.table_name)::regclass, 'pg_class')"
               "  AS \"TABLE_DESCRIPTION\","
               " col.column_name::text AS \"COLUMN_NAME\", col.ordinal_position::int AS \"COLUMN_NO\","
               " %1 AS \"DATA_TYPE\","
               " CASE WHEN col.character_maximum_length IS NOT NULL THEN col.character_maximum_length::int"
               "  WHEN %1 = 'numeric' THEN col.numeric_precision::int"
               "  WHEN %1 IN ('bpchar', 'varchar') THEN NULL ELSE %2 END AS \"DATA_LENGTH\","
               " CASE WHEN %1 IN ('bpchar', 'varchar') THEN col.character_maximum_length::int"
               "  WHEN %1 = 'numeric' THEN col.numeric_precision::int ELSE %2 END AS \"DATA_PRECISION\","
               " CASE WHEN %1 = 'numeric' THEN COALESCE(col.numeric_scale::int, 0) ELSE 0 END AS \"DATA_SCALE\","
               " CASE WHEN col.is_nullable = 'NO' THEN 0 ELSE 1 END AS \"NULLABLE\","
               " CASE WHEN uq.column_name IS NULL THEN '0' ELSE '1' END AS \"isUnique\","
               " CASE WHEN pk.column_name IS NULL THEN '0' ELSE '1' END AS \"isPrimary\","
               " col.column_default::text AS \"DEFAULT_VALUE\","
               " col_description(format('%I.%I', col.table_schema, col.table_name)::regclass,"
               "  col.ordinal_position::int) AS \"DESCRIPTION\""
               " FROM information_schema.columns col"
               " LEFT JOIN %3 pk ON pk.table_schema = col.table_schema AND pk.table_name = col.table_name"
               "  AND pk.column_name = col.column_name"
               " LEFT JOIN %4 uq ON uq.table_schema = col.table_schema AND uq.table_name = col.table_name"
               "  AND uq.column_name = col.column_name"
               " WHERE col.table_schema = :SchemaName ORDER BY 1, 2, 5")
        .arg(typeName, typeLength, keyColumns("PRIMARY KEY"), keyColumns("UNIQUE"));
}

// The rows as name=value cells, without the field types (information_schema types its own).
QStringList CellLines(TMemTable& t, const QString& table = QString()) {
    // Unlike FixtureLines, this leaves the schema name as it is, because both sides of the
    // comparison come from the same run. The header still checks the names and order of the result
    // columns.
    QStringList lines;
    QStringList names;
    for (TField* f : t.Fields())
        names << f->FieldName();
    lines << names.join(u'|');
    TField* name = t.FieldByName(QStringLiteral("TABLE_NAME"));
    for (t.First(); !t.Eof(); t.Next()) {
        // An empty table name keeps every row. Otherwise the rows are narrowed here, after the
        // query, so the information_schema query needs no table parameter.
        if (!table.isEmpty() && name->AsString() != table)
            continue;
        QStringList cells;
        for (TField* f : t.Fields())
            cells << f->FieldName() + u'=' + (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        lines << cells.join(u'|');
    }
    return lines;
}

// Serves both sides of the comparison. The schema is always bound, so the SQL must contain
// :SchemaName. A non-empty table is bound as :TableName and filters on the server, while keepTable
// filters the rows after they have been read; the list uses the first way and the reference the
// second.
QStringList OpenLines(TUniConnection& c, const QString& sql, const QString& schema, const QString& table,
                      const QString& keepTable = QString()) {
    TUniQuery q(&c);
    q.SetParamCheck(true);
    q.SetSQL(sql);
    q.ParamByName(QStringLiteral("SchemaName")).SetValue(TUniValue::FromText(schema));
    if (!table.isEmpty())
        q.ParamByName(QStringLiteral("TableName")).SetValue(TUniValue::FromText(table));
    q.Open();
    q.FetchAll();
    return CellLines(q.DataSet(), keepTable);
}

} // namespace

// The list read from the system catalogs says of every column what information_schema says of it,
// for the connection's schema and for each of its tables alone.
TEST(PgCatalogColumnList, AgreesWithInformationSchema) {
    // The reference is read first and checked against fixed figures, then the list is compared
    // with it, once for the whole schema and once for each table. The fixture has to be in place
    // before either query runs.
    UNI_REQUIRE_PG();
    const QString s = PgFreshSchema();
    const TDropFixtureSchemas drop{s};
    auto c = MakePgConnection();
    c->Connect();
    MakeCommonTypesFixture(*c, s);
    // Only the major number counts: "14.5" is cut to "14". Text that is not a number converts to 0
    // and so counts as too old. The result is also handed to the list's SQL builder further down.
    const bool generated = c->ServerVersion().section(u'.', 0, 0).toInt() >= 12;
    ASSERT_TRUE(generated) << "the fixture's generated column needs PostgreSQL 12";
    // Read once for the whole schema. The size expected next is 1 header line, 32 columns of
    // ct_all, 4 of ct_child and 4 of ct_view, 41 in all.
    const QStringList reference = OpenLines(*c, InformationSchemaColumnSql(), s, QString());
    // The fixture's own figures, so an empty or shrunken reference cannot pass for agreement.
    ASSERT_EQ(reference.size(), 1 + 32 + 4 + 4) << reference.join(u'\n').toStdString();
    // seq occurs in all three relations, but ct_all sorts first, so first() picks the one that
    // belongs to the primary key. The header cannot match, since it holds names without "=".
    // Calling first() needs at least one match, which is why the line count is asserted
    // beforehand.
    EXPECT_TRUE(reference.filter("|COLUMN_NAME=seq|").first().contains("|isPrimary=1|"));
    EXPECT_TRUE(reference.filter("|COLUMN_NAME=one|").first().contains("|isUnique=1|"));
    // The view has a dec column as well, without a comment; again the line of ct_all comes first.
    // DESCRIPTION is the last cell, so no bar follows it.
    EXPECT_TRUE(reference.filter("|COLUMN_NAME=dec|").first().contains("|DESCRIPTION=小数"));

    SCOPED_TRACE("the whole schema");
    // Filters by schema alone, so this also proves that the ct_all of the second schema stays out.
    // A difference is reported without ending the test, and the single tables are still compared.
    ExpectSameLines(
        OpenLines(*c, UnidacColumnListSql(TProviderType::ptPostgreSQL, true, false, generated), s, QString()),
        reference);
    // One ordinary table with every type, one with a serial key and a unique column, and one view,
    // which has neither keys nor defaults.
    for (const char* table : {"ct_all", "ct_child", "ct_view"}) {
        SCOPED_TRACE(table);
        const QString name = QString::fromLatin1(table);
        // The two sides are narrowed in different ways on purpose: the list by its own :TableName
        // condition on the server, the reference by dropping rows after a read of the whole
        // schema. A fault in the list's table filter therefore cannot be hidden by the same fault
        // in the reference.
        ExpectSameLines(
            OpenLines(*c, UnidacColumnListSql(TProviderType::ptPostgreSQL, true, true, generated), s, name),
            OpenLines(*c, InformationSchemaColumnSql(), s, QString(), name));
    }
}
