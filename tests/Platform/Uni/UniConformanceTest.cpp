// One suite over every driver: what must behave the same whatever the database.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniScript.h"
#include "Platform/Uni/UniSql.h"
#include "UniTestSupport.h"
#include "tests/support/Stress.h"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Holds the driver fixture and one open connection for a test, with the driver's name as the test
// parameter. The forwarding methods are public because the captureless lambdas of the lost-session
// cases receive just a UniConformance reference and could not reach the protected fixture through
// it.
class UniConformance : public ::testing::TestWithParam<std::string> {
public:
    QString LongStatement() const { return F->LongStatement(); }
    QString Series(int n) const { return F->Series(n); }
    QString SelectValues(const QString& expressions) const { return F->SelectValues(expressions); }
    QString StoredName(const QString& name) const { return F->StoredName(name); }
    // A name as the suite spells it, with first-plane stand-ins where the engine's names cannot
    // hold characters beyond it.
    QString Names(const QString& name) const {
        if (F->NamesBeyondTheFirstPlane())
            return name;
        return QString(name)
            .replace(QStringLiteral("😀"), QStringLiteral("☃"))
            .replace(QStringLiteral("𠀋"), QStringLiteral("丁"));
    }
    QStringList Names(const QStringList& names) const {
        QStringList out;
        for (const QString& n : names)
            out << Names(n);
        return out;
    }

protected:
    void SetUp() override {
        // The fixture has to exist before the connection, as it is what opens it. A null
        // connection means the driver's server is not available, and the test is then skipped with
        // the reason the fixture wrote into skip.
        F = MakeUniDriverFixture(GetParam());
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
    }
    // Declared before the connection so that it is destroyed after it: members go in reverse
    // order, and a file-based fixture owns the folder in which the connection's database lies.
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C;
};

// Describes an empty table through Prepare first, then runs the same query and checks the
// dataset's view of the same columns. The index in the fixture's list ties a declaration to its
// column: entry 3 becomes c3.
TEST_P(UniConformance, TypeMappingOfCommonColumnTypes) {
    const std::vector<TUniTypeCase> cases = F->TypeCases();
    QStringList cols;
    for (size_t i = 0; i < cases.size(); ++i)
        cols << QStringLiteral("c%1 %2").arg(i).arg(QString::fromLatin1(cases[i].Decl));
    Exec(*C, QStringLiteral("CREATE TABLE types_t (%1)").arg(cols.join(", ")));
    TUniQuery q(C.get());
    q.SetSQL("SELECT * FROM types_t");
    q.Prepare();
    ASSERT_EQ(q.Columns().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Decl);
        const auto& c = q.Columns()[i];
        // Compares the names of the types instead of the enum values, so a mismatch prints
        // something readable.
        EXPECT_STREQ(UniDataTypeName(c.DataType), UniDataTypeName(cases[i].Type));
        EXPECT_EQ(c.Size, cases[i].Size);
        EXPECT_EQ(c.Precision, cases[i].Precision);
        EXPECT_EQ(c.Scale, cases[i].Scale);
    }
    // The same columns as dataset fields.
    Exec(*C, QStringLiteral("INSERT INTO types_t (c0) VALUES (%1)").arg(F->TrueLiteral()));
    // The query was prepared while the table was empty; opening it now has to deliver the row
    // inserted since.
    q.Open();
    TMemTable& ds = q.DataSet();
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.FieldDefs().Count(), int(cases.size()));
    EXPECT_EQ(ds.RecordCount(), 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Decl);
        const TFieldDef& d = ds.FieldDefs()[int(i)];
        EXPECT_EQ(FieldTypeMemberName(d.DataType), FieldTypeMemberName(cases[i].Field));
        // Size is compared only for the text kinds, where it is the declared length; for
        // VARCHAR(40) that is 40.
        if (d.DataType == TFieldType::ftWideString || d.DataType == TFieldType::ftFixedWideChar) {
            EXPECT_EQ(d.Size, cases[i].Size);
        }
        // For this field type Size carries the scale, not a length: NUMERIC(12,3) has to give
        // Precision 12 and Size 3.
        if (d.DataType == TFieldType::ftFMTBcd) {
            EXPECT_EQ(d.Precision, cases[i].Precision);
            EXPECT_EQ(d.Size, cases[i].Scale);
        }
    }
    // The insert named c0 alone, so the first entry of each fixture's list must take a true value,
    // and the second column shows how an unset one arrives.
    EXPECT_TRUE(ds.Fields()[0]->AsBoolean());
    EXPECT_TRUE(ds.Fields()[1]->IsNull());
}

// Three rows against a limit of two: Open has to stop early and say so, and FetchAll then appends
// the third row to the dataset that is already open.
TEST_P(UniConformance, OpenIntoTheDataSetStreamsWithALimitAndFetchesTheRestOnDemand) {
    Exec(*C, "CREATE TABLE ds (id int PRIMARY KEY, name varchar(20), amount numeric(10,2), due date)");
    Exec(*C, F->InsertRows("ds", {"(1, '一', 1.50, '2026-01-02')", "(2, 'two', NULL, NULL)",
                                  "(3, 'three', 3.25, '2026-12-15')"}));
    TUniQuery q(C.get());
    q.SetSQL("SELECT * FROM ds ORDER BY id");
    q.SetFetchLimit(2);
    int64_t last = 0;
    q.OnFetchProgress = [&](TUniQuery&, int64_t n) { last = n; };
    q.Open();
    TMemTable& ds = q.DataSet();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(last, 2);
    EXPECT_FALSE(q.Fetched());
    ds.First();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "一");
    // The column has scale 2, so an engine with exact decimals returns 1.50. One that stores a
    // floating value has lost the trailing zero and returns 1.5.
    EXPECT_EQ(ds.FieldByName("amount")->AsBCD(), F->ExactDecimals() ? "1.50" : "1.5");
    // A date is the number of days since 1899-12-30, with the time as the fraction; 2026-01-02 is
    // day 46024.
    EXPECT_DOUBLE_EQ(ds.FieldByName("due")->AsDateTime(), 46024);
    q.FetchAll();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_TRUE(q.Fetched());
    ds.Last();
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 3);
    // Stepping back from the last row must land on row 2, whose amount is NULL. This shows that
    // the row fetched later was added behind the first two.
    ds.Prior();
    EXPECT_TRUE(ds.FieldByName("amount")->IsNull());
    q.Close();
    EXPECT_FALSE(ds.Active());
}

// A leading U+FEFF is a character like any other: a value or a column name that starts with it
// comes back with it, into a dataset and through the plain row fetch alike.
TEST_P(UniConformance, ALeadingByteOrderMarkStaysInValuesAndNames) {
    const QString bom = QStringLiteral("\uFEFF");
    Exec(*C, "CREATE TABLE bm (id int PRIMARY KEY, t text)");
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO bm VALUES (1, :t)");
    // Bound as a parameter, so the mark travels as data and does not depend on how the statement
    // text is encoded.
    ins.ParamByName("t").SetValue(TUniValue::FromText(bom + "abc"));
    ins.Execute();
    // Here the mark stands inside the statement text, as the first character of a quoted alias.
    // The expected column name is the mark followed by U.
    const QString sql = QStringLiteral("SELECT t AS \"%1U\" FROM bm").arg(bom);
    TUniQuery q(C.get());
    q.SetSQL(sql);
    q.Open();
    TMemTable& ds = q.DataSet();
    ASSERT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.Fields()[0]->FieldName(), bom + "U");
    ds.First();
    EXPECT_EQ(ds.Fields()[0]->AsString(), bom + "abc");
    const TRowsSink rows = Fetch(*C, sql);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][0].ToText(), bom + "abc");
}

// The two tables share id and label in a different order, and each has a column the other lacks.
// Matching by position would put labels into id; matching by name leaves extra out and missing
// NULL.
TEST_P(UniConformance, LoaderFromADataSetMatchesFieldsByName) {
    Exec(*C, "CREATE TABLE src (id int, label text, extra int)");
    Exec(*C, "CREATE TABLE dst (label text, id int, missing int)");
    Exec(*C, F->InsertRows("src", {"(1, 'a', 9)", "(2, NULL, 9)", "(3, 'c\td', 9)"}));
    TUniQuery q(C.get());
    q.SetSQL("SELECT * FROM src ORDER BY id");
    q.Open();
    // Parks the cursor on the last row. The loader has to walk the rows from the first, so finding
    // id 3 afterwards proves it put the cursor back.
    q.DataSet().Last();
    TUniLoader l(C.get());
    l.SetTableName(F->StoredName("dst"));
    std::vector<int> percents;
    l.OnProgress = [&](TUniLoader&, int p) { percents.push_back(p); };
    l.LoadFromDataSet(q.DataSet());
    EXPECT_EQ(l.LoadedRows(), 3);
    // Progress is rounded down per row of three: 100/3 gives 33, 200/3 gives 66, and the last row
    // gives 100.
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(q.DataSet().FieldByName("id")->AsInteger(), 3) << "position restored";
    const TRowsSink r = Fetch(*C, "SELECT id, label, missing FROM dst ORDER BY id");
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_TRUE(r.At(1, "label").IsNull());
    EXPECT_EQ(r.At(2, "label").Text, "c\td");
    EXPECT_TRUE(r.At(0, "missing").IsNull());
}

// The hook receives the query pointer by reference and may replace it, so each statement runs in a
// query that the test owns. The results stay readable after the script has finished, because the
// vector keeps those queries alive.
TEST_P(UniConformance, ScriptStatementsCanKeepTheirRowsInTheCallersQuery) {
    TUniScript s(C.get());
    s.SetSQL("CREATE TABLE k (v int); " + F->InsertRows("k", {"(1)", "(2)"}) +
             "; SELECT v FROM k ORDER BY v");
    std::vector<std::unique_ptr<TUniQuery>> results;
    s.BeforeExecute = [&](TUniScript&, const TUniScriptStatement&, TUniQuery*& q) {
        // Held by pointer, so a growing vector does not move a query whose address the script has
        // been given.
        results.push_back(std::make_unique<TUniQuery>(C.get()));
        q = results.back().get();
    };
    s.Execute();
    // One query each for the create, the two-row insert and the select. Only the last of them
    // opens a dataset.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0]->DataSet().Active());
    EXPECT_EQ(results[1]->RowsAffected(), 2);
    ASSERT_TRUE(results[2]->DataSet().Active());
    EXPECT_EQ(results[2]->DataSet().RecordCount(), 2);
}

TEST_P(UniConformance, ParametersOfEachTypeRoundTrip) {
    Exec(*C, F->ParamTable());
    QByteArray blob(1024 * 1024, '\0');
    // The multiplier is odd, so each run of 256 bytes holds every byte value once, zero included:
    // the first bytes are 0, 239 and 222. A driver that treats the blob as text or stops at a zero
    // byte gets caught.
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 7919) & 0xff);
    const QString japanese = QStringLiteral("日本語のテキスト：テスト ①");
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO p_t VALUES (:id, :i, :f, :n, :b, :s, :bl, :d, :ts)");
    ASSERT_EQ(ins.Params().Count(), 9);
    ins.ParamByName("id").SetAsInteger(1);
    // This is 2 to the power of 53, plus 1, the first whole number a double cannot hold. A detour
    // through floating point would bring back a neighbour.
    ins.ParamByName("i").SetAsInteger(9007199254740993LL);
    ins.ParamByName("f").SetAsFloat(0.1);
    // The type is declared before the text is set, so that the digits go out as a number and not
    // as a plain string.
    ins.ParamByName("n").SetDataType(TUniDataType::dtNumeric);
    ins.ParamByName("n").SetAsString(F->WideDecimal());
    ins.ParamByName("b").SetAsBoolean(true);
    ins.ParamByName("s").SetAsString(japanese);
    ins.ParamByName("bl").SetAsBytes(blob);
    ins.ParamByName("d").SetDataType(TUniDataType::dtDate);
    ins.ParamByName("d").SetAsDateTime(46371);
    // Day 46371 is 2026-12-15; the half adds noon, and 1/86400000 of a day is one millisecond, so
    // the time is 12:00:00.123.
    ins.ParamByName("ts").SetAsDateTime(46371.5 + 1.0 / 86400000 * 123);
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // Second row: every value NULL.
    for (int i = 1; i < ins.Params().Count(); ++i)
        ins.Params()[i].Clear();
    // The loop above began at index 1 to leave the id alone. The same query runs again with eight
    // NULLs in place of the values it has just sent, so nothing of the first run may linger.
    ins.ParamByName("id").SetAsInteger(2);
    ins.Execute();

    TUniQuery sel(C.get());
    // Row 1 is found by its text and row 2 by its id, so the Japanese text has to work as a search
    // value as well as a stored one.
    sel.SetSQL("SELECT * FROM p_t WHERE id = :id OR s = :s ORDER BY id");
    sel.ParamByName("id").SetAsInteger(2);
    sel.ParamByName("s").SetAsString(japanese);
    TRowsSink rows;
    sel.Open(rows);
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rows.At(0, "i").Int, 9007199254740993LL);
    EXPECT_DOUBLE_EQ(rows.At(0, "f").Float, 0.1);
    // Where the engine keeps a floating value instead, the many digits cannot come back exactly,
    // and the text is not compared.
    if (F->ExactDecimals()) {
        EXPECT_EQ(rows.At(0, "n").ToText(), F->WideDecimal());
    }
    EXPECT_EQ(rows.At(0, "b").Kind, TUniValue::vkBool);
    EXPECT_TRUE(rows.At(0, "b").Bool);
    EXPECT_EQ(rows.At(0, "s").Text, japanese);
    EXPECT_EQ(rows.At(0, "bl").Bytes.size(), blob.size());
    // The comparison is made inside EXPECT_TRUE so that a mismatch does not print two blobs of a
    // megabyte.
    EXPECT_TRUE(rows.At(0, "bl").Bytes == blob);
    EXPECT_EQ(rows.At(0, "d").Kind, TUniValue::vkDateTime);
    EXPECT_DOUBLE_EQ(rows.At(0, "d").Float, 46371);
    // The tolerance of 1e-9 days is about 86 microseconds: wide enough for floating rounding, yet
    // far below the 123 milliseconds that must survive.
    EXPECT_NEAR(rows.At(0, "ts").Float, 46371.5 + 1.0 / 86400000 * 123, 1e-9);
    for (const char* col : {"i", "f", "n", "b", "s", "bl", "d", "ts"})
        EXPECT_TRUE(rows.At(1, col).IsNull()) << col;
}

// "?", "$1", "@x" are the database's own placeholders, not parameters of ours: alone they reach
// the database as written; mixed with :name parameters (which take the same numbers) the
// statement is refused before anything is sent, instead of binding one value in another's place.
TEST_P(UniConformance, NativePlaceholdersRunAsWrittenAndAMixWithNamesIsRefused) {
    {
        TUniQuery q(C.get());
        q.SetSQL(F->NativeOnlySql());
        EXPECT_EQ(q.Params().Count(), 0);
        TRowsSink rows;
        // Engines differ here. Some run a placeholder that has no value, and each column must then
        // be NULL; others refuse it.
        if (F->NativeOnlyRuns()) {
            q.Open(rows);
            ASSERT_EQ(rows.Rows.size(), 1u);
            for (size_t i = 0; i < rows.Columns.size(); ++i)
                EXPECT_TRUE(rows.Rows[0][i].IsNull()) << rows.Columns[i].Name.toStdString();
        } else {
            try {
                q.Open(rows);
                ADD_FAILURE() << "a native placeholder without a value cannot run";
            } catch (const EUniError& e) {
                // An SQLSTATE or an error code shows that the database answered. The refusal of a
                // mix further down is recognised by having no SQLSTATE.
                EXPECT_TRUE(!e.SqlState().isEmpty() || e.ErrorCode() != 0)
                    << "the server's own refusal: " << e.Message().toStdString();
            }
        }
    }

    Exec(*C, "CREATE TABLE mix (a int, b int)");
    const std::vector<TUniPlaceholderMix> mixes = F->PlaceholderMixes();
    for (const auto& [sql, native] : mixes) {
        SCOPED_TRACE(sql);
        TUniQuery q(C.get());
        q.SetSQL(sql);
        // Just the named parameter is recorded; the native marker is left out of the list even
        // though the two stand side by side.
        ASSERT_EQ(q.Params().Count(), 1);
        // With a value set, a missing value cannot be the reason for the refusal.
        q.ParamByName("b").SetAsInteger(7);
        TRowsSink rows;
        try {
            if (QByteArray(sql).startsWith("INSERT"))
                q.Execute();
            else
                q.Open(rows);
            ADD_FAILURE() << "ran, giving "
                          << (rows.Rows.empty() ? std::string("no rows")
                                                : rows.Rows[0][0].ToText().toStdString());
        } catch (const EUniError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(native))) << e.Message().toStdString();
            EXPECT_TRUE(e.SqlState().isEmpty()) << "refused before it reached the database";
        }
    }
    // One of the mixes may be an insert into this table, so an empty table confirms that nothing
    // was sent.
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM mix").At(0, "n").Int, 0);
}

// One metadata query with its restrictions, the columns to read from each row and the rows to
// expect. The name is more than a label: the fixture's override of the expected rows is looked up
// by it alone, without the metadata kind, so cases of different kinds that share a name share that
// key.
struct TMetaCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Restrictions; // "$schema": the test's schema
    std::vector<const char*> Columns;                              // joined with ':' per row
    QStringList Expected;                                          // unless the fixture differs
    bool AnyOrder = false;                                         // compared as sorted lists
    bool Routines = false; // expected only where the engine has routines; none otherwise
};

// One fixture made alike on each engine for every metadata kind: names with a quote, and names
// that hold "_" and "%" beside names those would match as LIKE patterns (a_b, axb, a%b). A
// restriction value is data: it matches one name exactly, never as a pattern, never as SQL.
class UniConformanceMeta : public UniConformance {
protected:
    void SetUp() override {
        UniConformance::SetUp();
        // A skip in the base SetUp only returns from that method, so control still arrives here,
        // with no connection to create tables on.
        if (!C)
            return;
        Exec(
            *C,
            "CREATE TABLE orders (shop int, num int, note text DEFAULT 'none', amount numeric(10,2) NOT NULL,"
            " code varchar(8), PRIMARY KEY (shop, num))");
        // Unique and descending, so that both the uniqueness flag and the sort order have a value
        // to show that differs from a plain index.
        Exec(*C, F->UniqueDescendingIndex("orders_code", "orders", "code"));
        Exec(*C, "CREATE VIEW v_orders AS SELECT shop, num FROM orders");
        Exec(*C, "CREATE TABLE \"o'neil\" (id int PRIMARY KEY, name text)");
        // Has a unique constraint and no primary key, while axb has a primary key and no unique
        // constraint. If a_b were taken as a pattern, the other table's constraint type would give
        // it away.
        Exec(*C, "CREATE TABLE a_b (c_d int, cxd int, \"c%d\" int, CONSTRAINT k_1 UNIQUE (cxd))");
        Exec(*C, "CREATE TABLE axb (c_d int PRIMARY KEY)");
        Exec(*C, "CREATE TABLE \"a%b\" (id int)");
        Exec(*C, Names("CREATE TABLE \"t😀\" (\"𠀋\" int)"));
        Exec(*C, "CREATE INDEX i_1 ON a_b (c_d)");
        Exec(*C, "CREATE INDEX \"i%1\" ON a_b (\"c%d\")");
        Exec(*C, "CREATE INDEX ix1 ON axb (c_d)");
        for (const QString& sql : F->RoutineFixture())
            Exec(*C, sql);
    }
    // Runs each case in a metadata query of its own, so no restriction carries over from the case
    // before. A row becomes one string, its columns joined by colons as in orders:TABLE, and the
    // lists of strings are compared.
    void Check(const char* kind, const std::vector<TMetaCase>& cases) {
        const bool routines = !F->RoutineFixture().isEmpty();
        for (const TMetaCase& c : cases) {
            SCOPED_TRACE(c.Name);
            TUniMetaData md(C.get());
            md.SetMetaDataKind(QString::fromLatin1(kind));
            for (const auto& [name, value] : c.Restrictions)
                md.SetRestriction(QString::fromLatin1(name),
                                  qstrcmp(value, "$schema") == 0
                                      ? F->SchemaName()
                                      : F->StoredName(Names(QString::fromUtf8(value))));
            TRowsSink r;
            md.Open(r);
            QStringList got;
            for (size_t i = 0; i < r.Rows.size(); ++i) {
                QStringList parts;
                for (const char* col : c.Columns)
                    parts << r.At(i, col).ToText();
                got << parts.join(u':');
            }
            // Without routines in the engine, a case marked for them expects an empty result, not
            // an error. Otherwise the fixture may replace the list written in the case.
            QStringList want =
                c.Routines && !routines ? QStringList() : Names(F->MetaExpected(c.Name, c.Expected));
            // Both lists are sorted, so the case checks which rows come back and leaves their
            // order open. Without this flag the order is part of what is tested.
            if (c.AnyOrder) {
                got.sort();
                want.sort();
            }
            EXPECT_EQ(got, want);
        }
    }
};

TEST_P(UniConformanceMeta, Tables) {
    // The first case also fixes the order by name. The value with OR in it would match every table
    // if it were spliced into the SQL, and the values with a percent sign would match several if
    // LIKE were used; as data they match nothing.
    Check("Tables",
          {
              {"TablesOfTheSchema",
               {{"TABLE_SCHEMA", "$schema"}},
               {"TABLE_NAME", "TABLE_TYPE"},
               {"a%b:TABLE", "a_b:TABLE", "axb:TABLE", "o'neil:TABLE", "orders:TABLE", "t😀:TABLE",
                "v_orders:VIEW"}},
              {"TablesOfOneType",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_TYPE", "VIEW"}},
               {"TABLE_NAME"},
               {"v_orders"}},
              {"ARestrictionIsData", {{"TABLE_NAME", "x' OR '1'='1"}}, {"TABLE_NAME"}, {}},
              {"AQuote", {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "o'neil"}}, {"TABLE_NAME"}, {"o'neil"}},
              {"AnUnderscoreIsNoWildcard",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}},
               {"TABLE_NAME"},
               {"a_b"}},
              {"AFourByteCharacter",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "t😀"}},
               {"TABLE_NAME"},
               {"t😀"}},
              {"APercentIsNoWildcard",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a%b"}},
               {"TABLE_NAME"},
               {"a%b"}},
              {"APatternMatchesNothing",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a%"}},
               {"TABLE_NAME"},
               {}},
              {"APercentAloneMatchesNothing", {{"TABLE_NAME", "%"}}, {"TABLE_NAME"}, {}},
          });
    TUniMetaData unknown(C.get());
    unknown.SetMetaDataKind(QStringLiteral("NoSuchKind"));
    TRowsSink r;
    // Setting an unknown kind passes without complaint; the error is due when the query is opened.
    EXPECT_THROW(unknown.Open(r), EUniError);
}

TEST_P(UniConformanceMeta, Columns) {
    // Positions count from 1. The row 10:2:0 is precision 10, scale 2 and not nullable, from
    // amount numeric(10,2) NOT NULL. A search for c_d must leave out cxd and the column with a
    // percent sign, which share its table and would fit it as a pattern.
    Check("Columns", {
                         {"ColumnsInOrder",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}},
                          {"COLUMN_NAME", "POSITION"},
                          {"shop:1", "num:2", "note:3", "amount:4", "code:5"}},
                         {"ColumnDetails",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}, {"COLUMN_NAME", "amount"}},
                          {"DATA_PRECISION", "DATA_SCALE", "NULLABLE"},
                          {"10:2:0"}},
                         {"ColumnLength",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}, {"COLUMN_NAME", "code"}},
                          {"DATA_LENGTH"},
                          {"8"}},
                         {"AQuoteInARestriction",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "o'neil"}},
                          {"COLUMN_NAME"},
                          {"id", "name"}},
                         {"AnUnderscoreInTableAndColumn",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}, {"COLUMN_NAME", "c_d"}},
                          {"TABLE_NAME", "COLUMN_NAME"},
                          {"a_b:c_d"}},
                         {"APercentInAColumnName",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}, {"COLUMN_NAME", "c%d"}},
                          {"TABLE_NAME", "COLUMN_NAME"},
                          {"a_b:c%d"}},
                         {"OneColumnOfEveryTable",
                          {{"TABLE_SCHEMA", "$schema"}, {"COLUMN_NAME", "c_d"}},
                          {"TABLE_NAME", "COLUMN_NAME"},
                          {"a_b:c_d", "axb:c_d"},
                          true},
                         {"ATableWithAPercent",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a%b"}},
                          {"TABLE_NAME", "COLUMN_NAME"},
                          {"a%b:id"}},
                         {"FourByteCharacters",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "t😀"}, {"COLUMN_NAME", "𠀋"}},
                          {"TABLE_NAME", "COLUMN_NAME"},
                          {"t😀:𠀋"}},
                         {"APatternMatchesNothing",
                          {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}, {"COLUMN_NAME", "c%"}},
                          {"COLUMN_NAME"},
                          {}},
                     });
}

// A column's type comes as the server's number where the server numbers its types, with the
// server's name beside it; SQLite (and DBF, read through it) has no numbers and gives its
// declared type in both.
TEST_P(UniConformanceMeta, ColumnTypesComeAsNumbersWithTheirNames) {
    TUniMetaData md(C.get());
    md.SetMetaDataKind(QStringLiteral("Columns"));
    md.SetRestriction(QStringLiteral("TABLE_SCHEMA"), F->SchemaName());
    md.SetRestriction(QStringLiteral("TABLE_NAME"), F->StoredName(QStringLiteral("orders")));
    TRowsSink r;
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 5u);
    // These two providers are exempt from the number check only; a type name is required of every
    // one.
    const bool numbered =
        C->ProviderName() != QLatin1String("SQLite") && C->ProviderName() != QLatin1String("DBF");
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        SCOPED_TRACE(r.At(i, "COLUMN_NAME").ToText().toStdString());
        EXPECT_FALSE(r.At(i, "COLUMN_TYPENAME").ToText().isEmpty());
        if (numbered) {
            EXPECT_EQ(r.At(i, "DATA_TYPE").Kind, TUniValue::vkInt)
                << r.At(i, "DATA_TYPE").ToText().toStdString();
        }
    }
    // Index 4 is the fifth column, code, because the rows come in position order. It was declared
    // varchar(8), and whatever the engine calls that type, the name has to contain char.
    const QString code = r.At(4, "COLUMN_TYPENAME").ToText().toLower();
    EXPECT_TRUE(code.contains(QLatin1String("char"))) << code.toStdString();
}

// The restriction lines of a kind are known before the connection opens.
TEST_P(UniConformanceMeta, AKindNamesItsRestrictionsBeforeTheConnectionOpens) {
    TUniMetaData live(C.get());
    live.SetMetaDataKind(QStringLiteral("IndexColumns"));
    // An empty list on both sides would make the comparison below pass without proving anything.
    ASSERT_FALSE(live.Restrictions().isEmpty());
    TUniConnection closed;
    // The provider name is the single thing this connection is given. It is never opened, so the
    // list has to come from the driver and not from the database.
    closed.SetProviderName(C->ProviderName());
    TUniMetaData md(&closed);
    md.SetMetaDataKind(QStringLiteral("IndexColumns"));
    EXPECT_EQ(md.Restrictions(), live.Restrictions());
}

TEST_P(UniConformanceMeta, Indexes) {
    // The unique flag is read as text, hence orders_code:1. The case asking a_b for ix1 must come
    // back empty: that index belongs to axb, which a_b would match if its underscore were a
    // wildcard. The table a%b has no index, but as a pattern it would bring in those of a_b and
    // axb.
    Check("Indexes",
          {
              {"OneIndex",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}, {"INDEX_NAME", "orders_code"}},
               // The flag as an integer; an engine with a boolean type shows true instead.
               {"INDEX_NAME", "UNIQUE"},
               {"orders_code:1"}},
              {"AnUnderscoreInTheIndexName",
               {{"TABLE_SCHEMA", "$schema"}, {"INDEX_NAME", "i_1"}},
               {"TABLE_NAME", "INDEX_NAME"},
               {"a_b:i_1"}},
              {"APercentInTheIndexName",
               {{"TABLE_SCHEMA", "$schema"}, {"INDEX_NAME", "i%1"}},
               {"TABLE_NAME", "INDEX_NAME"},
               {"a_b:i%1"}},
              {"AnUnderscoreInTheTableName",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}, {"INDEX_NAME", "ix1"}},
               {"INDEX_NAME"},
               {}},
              {"ATableWithoutIndexes",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a%b"}},
               {"INDEX_NAME"},
               {}},
          });
}

TEST_P(UniConformanceMeta, IndexColumns) {
    const QString pk = F->PrimaryKeyIndexName();
    // The columns of the primary key must follow the key's own order, shop before num. The
    // expected list also puts orders_code ahead of the key's index, and an engine that sorts
    // otherwise needs the fixture's override.
    Check("IndexColumns", {
                              {"IndexColumns",
                               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}},
                               {"INDEX_NAME", "COLUMN_NAME", "SORT_ORDER"},
                               {"orders_code:code:DESC", pk + ":shop:ASC", pk + ":num:ASC"}},
                              {"AnUnderscoreInTheIndexName",
                               {{"TABLE_SCHEMA", "$schema"}, {"INDEX_NAME", "i_1"}},
                               {"INDEX_NAME", "COLUMN_NAME"},
                               {"i_1:c_d"}},
                              {"APercentInTheIndexName",
                               {{"TABLE_SCHEMA", "$schema"}, {"INDEX_NAME", "i%1"}},
                               {"INDEX_NAME", "COLUMN_NAME"},
                               {"i%1:c%d"}},
                              {"AnIndexOfTheLookAlikeTable",
                               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "axb"}, {"INDEX_NAME", "ix1"}},
                               {"TABLE_NAME", "INDEX_NAME", "COLUMN_NAME"},
                               {"axb:ix1:c_d"}},
                          });
}

TEST_P(UniConformanceMeta, Constraints) {
    // The primary key constraint is expected under the same name as its index. The table with a
    // percent sign has no constraint at all, so a row there could only come from one of the tables
    // its name would match as a pattern.
    Check("Constraints",
          {
              {"PrimaryKeys",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "orders"}, {"CONSTRAINT_TYPE", "PRIMARY KEY"}},
               {"CONSTRAINT_NAME"},
               {F->PrimaryKeyIndexName()}},
              {"AnUnderscoreInTheTableName",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a_b"}},
               {"TABLE_NAME", "CONSTRAINT_TYPE"},
               {"a_b:UNIQUE"}},
              {"TheLookAlikeTable",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "axb"}},
               {"TABLE_NAME", "CONSTRAINT_TYPE"},
               {"axb:PRIMARY KEY"}},
              {"ATableWithAPercent",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "a%b"}},
               {"CONSTRAINT_NAME"},
               {}},
              {"AQuoteInTheTableName",
               {{"TABLE_SCHEMA", "$schema"}, {"TABLE_NAME", "o'neil"}},
               {"TABLE_NAME", "CONSTRAINT_TYPE"},
               {"o'neil:PRIMARY KEY"}},
          });
}

TEST_P(UniConformanceMeta, Procedures) {
    // The two flags at the end of a case are the free order and the dependence on routines, in
    // that order. Cases without the second flag expect nothing on every engine, so they hold with
    // or without routines.
    Check("Procedures",
          {
              {"RoutinesOfTheSchema",
               {{"PROCEDURE_SCHEMA", "$schema"}},
               {"PROCEDURE_NAME"},
               {"r_1", "rx1"},
               true,
               true},
              {"AnUnderscoreIsNoWildcard",
               {{"PROCEDURE_SCHEMA", "$schema"}, {"PROCEDURE_NAME", "r_1"}},
               {"PROCEDURE_NAME"},
               {"r_1"},
               false,
               true},
              {"APatternMatchesNothing",
               {{"PROCEDURE_SCHEMA", "$schema"}, {"PROCEDURE_NAME", "r%"}},
               {"PROCEDURE_NAME"},
               {}},
              {"ARestrictionIsData", {{"PROCEDURE_NAME", "x' OR '1'='1"}}, {"PROCEDURE_NAME"}, {}},
          });
}

TEST_P(UniConformanceMeta, ProcedureParameters) {
    // The second case names no routine and finds the parameter px1 across the schema. In the last
    // one r_% would fit both r_1 and rx1 as a pattern, but as a name it fits neither.
    Check("ProcedureParameters", {
                                     {"TheParameterOfOneRoutine",
                                      {{"PROCEDURE_SCHEMA", "$schema"}, {"PROCEDURE_NAME", "r_1"}},
                                      {"PROCEDURE_NAME", "PARAMETER_NAME", "DIRECTION"},
                                      {"r_1:p_1:IN"},
                                      false,
                                      true},
                                     {"AnUnderscoreInTheParameterName",
                                      {{"PROCEDURE_SCHEMA", "$schema"}, {"PARAMETER_NAME", "px1"}},
                                      {"PROCEDURE_NAME", "PARAMETER_NAME"},
                                      {"rx1:px1"},
                                      false,
                                      true},
                                     {"APatternMatchesNothing",
                                      {{"PROCEDURE_SCHEMA", "$schema"}, {"PROCEDURE_NAME", "r_%"}},
                                      {"PARAMETER_NAME"},
                                      {}},
                                 });
}

TEST_P(UniConformanceMeta, Restrictions) {
    // These rows describe the kinds themselves, so no schema is given and the order of the names
    // is checked. Here an unknown kind is a restriction value, and so yields no rows, whereas an
    // unknown kind on the query itself raises an error.
    Check("Restrictions",
          {
              {"RestrictionsOfAKind",
               {{"METADATA_NAME", "Indexes"}},
               {"RESTRICTION_NAME"},
               {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"}},
              {"RestrictionsOfTables",
               {{"METADATA_NAME", "Tables"}},
               {"RESTRICTION_NAME"},
               {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}},
              {"AnUnknownKindHasNone", {{"METADATA_NAME", "No'Such_Kind%"}}, {"RESTRICTION_NAME"}, {}},
          });
}

TEST_P(UniConformance, RowsAffectedIsTheRealCount) {
    Exec(*C, "CREATE TABLE ra (id int, v int)");
    struct TCase {
        const char* Sql;
        int64_t Rows;
    };
    // The cases build on each other and must keep their order. Three rows go in, ids 2 and 3 are
    // updated, an update finds nothing, id 1 is deleted and then the remaining two. Zero means a
    // statement that changed no row; -1 means one for which a count has no meaning.
    const TCase cases[] = {
        {"$insert", 3}, // three rows in one statement
        {"UPDATE ra SET v = 1 WHERE id >= 2", 2},
        {"UPDATE ra SET v = 2 WHERE id > 100", 0},
        {"DELETE FROM ra WHERE id = 1", 1},
        {"DELETE FROM ra", 2},
        {"CREATE TABLE ra2 (x int)", -1},
        {"SELECT * FROM ra", -1},
    };
    // One query serves all the cases, so a count left over from the previous statement would show:
    // the create must report -1 right after a delete reported 2.
    TUniQuery q(C.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        // The marker stands for the multi-row insert, whose wording the fixture supplies.
        q.SetSQL(qstrcmp(c.Sql, "$insert") == 0 ? F->InsertRows("ra", {"(1, 0)", "(2, 0)", "(3, 0)"})
                                                : QString::fromUtf8(c.Sql));
        q.Execute();
        EXPECT_EQ(q.RowsAffected(), c.Rows);
    }
}

TEST_P(UniConformance, RecordLimitStreamsAndReportsProgress) {
    TUniQuery q(C.get());
    q.SetSQL(Series(1000));
    // The limit is met in four batches of 25 rows, which is what the progress list 25, 50, 75, 100
    // checks.
    q.SetFetchLimit(100);
    q.SetFetchRows(25);
    std::vector<int64_t> progress;
    q.OnFetchProgress = [&](TUniQuery&, int64_t n) { progress.push_back(n); };
    TRowsSink rows;
    q.Open(rows);
    EXPECT_EQ(rows.Rows.size(), 100u);
    EXPECT_FALSE(q.Fetched());
    EXPECT_FALSE(rows.AllFetched);
    EXPECT_EQ(progress, (std::vector<int64_t>{25, 50, 75, 100}));
    // Asks for 50 more on top of the 100 rows already held. The series counts from 1, so the row
    // at index 149 has to be number 150.
    EXPECT_EQ(q.FetchNext(50), 50);
    EXPECT_EQ(rows.At(149, "n").Int, 150);
    q.FetchAll();
    EXPECT_TRUE(q.Fetched());
    EXPECT_TRUE(rows.AllFetched);
    ASSERT_EQ(rows.Rows.size(), 1000u);
    EXPECT_EQ(rows.At(999, "label").Text, "row 1000");
    EXPECT_EQ(progress.back(), 1000);
    // A limit equal to the row count leaves nothing pending.
    q.SetSQL(Series(10));
    // To know that nothing is left, the query has to notice the end of the result on reaching the
    // tenth row instead of merely stopping at its limit.
    q.SetFetchLimit(10);
    q.Open(rows);
    EXPECT_TRUE(q.Fetched());
}

TEST_P(UniConformance, BaseTableAndColumnOfAJoin) {
    Exec(*C, "CREATE TABLE dept (id int PRIMARY KEY, name varchar(20))");
    Exec(*C, "CREATE TABLE emp (id int, dept_id int, ename varchar(20), PRIMARY KEY (id, dept_id))");
    TUniQuery q(C.get());
    // Two columns are renamed, two more share the base name id in different tables, and one is an
    // expression with no table behind it, for which table, column and key flag must be empty.
    q.SetSQL(
        "SELECT e.ename AS who, d.name, e.id, d.id AS did, e.dept_id, 1 + 1 AS expr FROM emp e JOIN dept d ON d.id = e.dept_id");
    q.Prepare();
    struct TWant {
        const char* Table;
        const char* Column;
        bool Key;
    };
    // Both columns of emp's composite key count as key columns, and so does dept's single one,
    // although a join result has no key of its own.
    const TWant want[] = {{"emp", "ename", false}, {"dept", "name", false},  {"emp", "id", true},
                          {"dept", "id", true},    {"emp", "dept_id", true}, {"", "", false}};
    ASSERT_EQ(q.Columns().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(q.Columns()[i].Name.toStdString());
        EXPECT_EQ(q.Columns()[i].BaseTable, F->StoredName(want[i].Table));
        // A column counts as renamed when its name in the result differs from its base column, as
        // who does from ename. The expression has no base column and is not taken for one.
        const bool aliased = *want[i].Column && q.Columns()[i].Name != QLatin1String(want[i].Column);
        // Some engines lose the original column name behind an alias. The base table has been
        // checked by then; only column and key are passed over.
        if (aliased && !F->BaseColumnsOfAliases())
            continue;
        EXPECT_EQ(q.Columns()[i].BaseColumn, F->StoredName(want[i].Column));
        EXPECT_EQ(q.Columns()[i].IsKey, want[i].Key);
    }
    EXPECT_EQ(q.Columns()[0].Name, F->StoredName("who"));
}

// Another thread asks for the break once the statement's run has begun (the monitor's execute
// event): wherever the run then is, before the server or inside it, the statement ends as
// cancelled. A break that were lost would let the long statement finish, and the test fail.
TEST_P(UniConformance, BreakFromAnotherThreadCancelsAndTheConnectionStillWorks) {
    TUniQuery q(C.get());
    q.SetSQL(LongStatement());
    std::mutex lock;
    std::condition_variable started;
    bool running = false;
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        // The sender is compared because the monitor belongs to no particular connection; the flag
        // picks the moment at which the statement's run has begun.
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfQExecute) {
            std::lock_guard<std::mutex> g(lock);
            running = true;
            started.notify_all();
        }
    };
    m.SetActive(true);
    QString breakError; // an exception must not leave the breaker's thread
    std::thread breaker([&] {
        std::unique_lock<std::mutex> g(lock);
        // The wait tests the flag, so it does not matter whether the event came before or after
        // this thread got here.
        started.wait(g, [&] { return running; });
        // Released before the break, since the monitor hook on the main thread takes the same
        // mutex and must not have to wait for Break to return.
        g.unlock();
        try {
            C->Break();
        } catch (const Exception& e) {
            breakError = e.Message();
        }
    });
    bool cancelled = false;
    try {
        TRowsSink rows;
        q.Open(rows);
    } catch (const EUniCancelled&) {
        cancelled = true;
    } catch (const Exception& e) {
        ADD_FAILURE() << "not a cancel: " << e.ClassName() << " " << e.Message().toStdString();
    }
    m.SetActive(false);
    {
        // Lets the breaker end even when the run failed before its execute event.
        std::lock_guard<std::mutex> g(lock);
        running = true;
        started.notify_all();
    }
    // Joined before the error text is read, which makes that read free of a race. A thread still
    // joinable at the end of the scope would terminate the program.
    breaker.join();
    EXPECT_TRUE(breakError.isEmpty()) << breakError.toStdString();
    EXPECT_TRUE(cancelled);
    C->Break(); // nothing runs: harmless
    const TRowsSink r = Fetch(*C, F->SelectValues("42 AS v"));
    ASSERT_EQ(r.Rows.size(), 1u);
    // The session must answer with the right value, not merely accept the statement: neither the
    // earlier cancel nor the break sent while idle may affect it.
    EXPECT_EQ(r.At(0, "v").Int, 42);
}

TEST_P(UniConformance, BreakWhileRowsArePendingCancelsTheRestOfTheFetch) {
    TUniQuery q(C.get());
    q.SetSQL(Series(2000000));
    q.SetFetchLimit(10);
    TRowsSink rows;
    q.Open(rows);
    ASSERT_FALSE(q.Fetched());
    // No statement is executing here, but the open query still has rows to come. The break is kept
    // for it and takes effect at its next fetch.
    C->Break();
    EXPECT_THROW(q.FetchAll(), EUniCancelled);
    EXPECT_FALSE(q.Active());
    // Two million rows are enough that the fetch cannot have reached the end by the time it is
    // stopped.
    EXPECT_LT(rows.Rows.size(), 2000000u);
    EXPECT_EQ(Fetch(*C, F->SelectValues("3 AS v")).At(0, "v").Int, 3);
}

// Ties a way of starting a statement to the event that announces it. Preparing has an event of its
// own, while Execute and Open share one.
struct TStartBreakCase {
    const char* Name;
    TUniTraceFlag Flag; // the monitor event that starts the run
    void (*Run)(TUniQuery& q);
};

// A hook that runs at the start of a statement's run asks for a break: that statement ends as
// cancelled before anything reaches the database, and the next one runs.
TEST_P(UniConformance, ABreakAskedAtTheStartOfARunCancelsThatStatementAndNotTheNext) {
    const TStartBreakCase cases[] = {
        {"Execute", TUniTraceFlag::tfQExecute, [](TUniQuery& q) { q.Execute(); }},
        {"Open", TUniTraceFlag::tfQExecute, [](TUniQuery& q) { q.Open(); }},
        {"Prepare", TUniTraceFlag::tfQPrepare, [](TUniQuery& q) { q.Prepare(); }},
    };
    Exec(*C, "CREATE TABLE sb (id int)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With RETURNING the insert delivers a row, so the same text suits Execute, Open and
        // Prepare. If it ran after all, the count of the table would show it.
        const QString target = QStringLiteral("INSERT INTO sb VALUES (1) RETURNING id");
        TUniSQLMonitor m;
        m.OnSQL = [&](const TUniMonitorEvent& e) {
            // The break comes from inside the hook, on the statement's own thread. Comparing the
            // text keeps it away from other statements of the same connection.
            if (e.Sender == C.get() && e.Flag == c.Flag && e.Text == target)
                C->Break();
        };
        m.SetActive(true);
        TUniQuery q(C.get());
        q.SetSQL(target);
        EXPECT_THROW(c.Run(q), EUniCancelled);
        EXPECT_FALSE(q.Active());
        m.SetActive(false);
        EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM sb").At(0, "n").Int, 0)
            << "nothing of the cancelled statement ran";
        // The same query object is used again, so a cancel must leave neither the object nor the
        // connection marked.
        q.SetSQL(F->SelectValues("7 AS v"));
        TRowsSink rows;
        q.Open(rows);
        ASSERT_EQ(rows.Rows.size(), 1u);
        EXPECT_EQ(rows.At(0, "v").Int, 7);
    }
}

// A break while nothing executes but an open query has rows pending stops that query at its
// next fetch and reaches no other statement.
TEST_P(UniConformance, ABreakWhileOnlyAnOpenQueryHasRowsPendingReachesNoOtherStatement) {
    TUniQuery open(C.get());
    open.SetSQL(Series(100000));
    open.SetFetchLimit(10);
    TRowsSink rows;
    open.Open(rows);
    ASSERT_FALSE(open.Fetched());
    C->Break();
    // Each round asks for a different number, so a stale answer is noticed, and a break meant for
    // the open query would surface here as a cancelled statement.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Fetch(*C, F->SelectValues(QStringLiteral("%1 AS v").arg(i))).At(0, "v").Int, i);
    }
    Exec(*C, "CREATE TABLE later_t (id int)");
    Exec(*C, "INSERT INTO later_t VALUES (1)");
    // The open query itself stops: cancelled, or cut short by the statements that needed the session.
    try {
        open.FetchAll();
        // Reached when FetchAll returns normally: the query then has to admit that its result was
        // cut short, rather than pass off a partial result as complete.
        EXPECT_TRUE(open.Truncated());
    } catch (const EUniCancelled&) {
        // Cancelled is one of the two endings this case allows.
    }
    EXPECT_LT(rows.Rows.size(), 100000u);
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM later_t").At(0, "n").Int, 1);
}

// A break that comes while a clone is still connecting belongs to the statement that follows.
TEST_P(UniConformance, ABreakWhileACloneConnectsCancelsTheStatementThatFollows) {
    for (bool disconnectedMode : {false, true}) {
        SCOPED_TRACE(disconnectedMode ? "connects on demand" : "connected first");
        auto clone = C->Clone();
        clone->SetDisconnectedMode(disconnectedMode);
        // The login hook runs in the middle of connecting, which places the break at a moment when
        // no statement of this connection can be running.
        clone->OnLogin = [](TUniConnection& c, QString&, QString&) { c.Break(); };
        // In the first mode connecting and executing are two calls, and the break must be
        // remembered between them. In the second, Execute connects by itself, so the hook fires
        // inside the very call that has to be cancelled.
        if (!disconnectedMode)
            clone->Connect();
        TUniQuery q(clone.get());
        q.SetSQL(F->SelectValues("1 AS v"));
        EXPECT_THROW(q.Execute(), EUniCancelled);
        // The break cancels the statement and not the connecting. As the session stays up, the
        // second run needs no login, and the hook does not ask for another break.
        EXPECT_TRUE(clone->Connected());
        TRowsSink rows;
        q.Open(rows);
        ASSERT_EQ(rows.Rows.size(), 1u);
        EXPECT_EQ(rows.At(0, "v").Int, 1);
    }
}

// Hundreds of short statements, each with a break sent from another thread while it runs. A
// break may stop the statement it was sent for (or come too late and stop nothing), never one
// that began after it. Break() tells the monitor once it has noted which runs have begun: a
// cancelled statement must have been running at such a moment.
TEST_P(UniConformance, ABreakNeverReachesAStatementThatBeganAfterIt) {
    const QString sql = F->ShortWork();
    const int total = 300;
    // A shared counter in place of real time: every begin, end and break draws the next number,
    // which gives the events of both threads one order that can be compared.
    std::atomic<uint64_t> clock{0};
    std::mutex stampsLock;
    std::vector<uint64_t> breaks;
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        // Break() raises this event itself, on the breaker's thread, so the stamps need a mutex of
        // their own.
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfMisc && e.Text == "Break") {
            std::lock_guard<std::mutex> g(stampsLock);
            breaks.push_back(++clock);
        }
    };
    m.SetActive(true);
    std::mutex signalLock;
    std::condition_variable signal;
    int started = -1;
    bool done = false;
    std::thread breaker([&] {
        int last = -1;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(signalLock);
                // Starts equal at -1, so the thread sleeps until statement 0 is announced. If it
                // falls behind, it sees just the newest number and skips the ones between, so
                // there may be fewer breaks than statements.
                signal.wait(g, [&] { return done || started != last; });
                if (done)
                    return;
                last = started;
            }
            try {
                C->Break();
            } catch (const EUniError& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
    });
    std::vector<uint64_t> begins(total), ends(total);
    std::vector<bool> cancelled(total, false);
    TUniQuery q(C.get());
    q.SetSQL(sql);
    for (int i = 0; i < total; ++i) {
        // Stamped before the statement is announced. A break made in answer to statement i is
        // thereby sure to carry a higher number than its begin, even if it comes before Execute
        // has started.
        begins[size_t(i)] = ++clock;
        {
            std::lock_guard<std::mutex> g(signalLock);
            started = i;
        }
        signal.notify_one();
        try {
            q.Execute();
        } catch (const EUniCancelled&) {
            cancelled[size_t(i)] = true;
        }
        ends[size_t(i)] = ++clock;
    }
    {
        std::lock_guard<std::mutex> g(signalLock);
        done = true;
    }
    signal.notify_one();
    // After the join no other thread can add stamps, so the list is read below without its mutex.
    breaker.join();
    m.SetActive(false);
    int hits = 0;
    for (int i = 0; i < total; ++i) {
        if (!cancelled[size_t(i)])
            continue;
        ++hits;
        // Looks for a break stamped between begin and end. With a begin of 10 and an end of 13,
        // one at 11 explains the cancel; one at 9 does not, for it was meant for an earlier
        // statement.
        const bool aimed = std::any_of(breaks.begin(), breaks.end(), [&](uint64_t t) {
            return begins[size_t(i)] < t && t < ends[size_t(i)];
        });
        EXPECT_TRUE(aimed) << "statement " << i << " was cancelled by a break that came before it began";
    }
    // Printed and not checked: a break may arrive after its short statement is over, so the number
    // of hits varies from run to run.
    std::cout << "cancelled " << hits << " of " << total << " statements\n";
    EXPECT_EQ(Fetch(*C, F->SelectValues("1 AS v")).At(0, "v").Int, 1);
}

TEST_P(UniConformance, TransactionsCommitAndRollBack) {
    Exec(*C, "CREATE TABLE tx (id int)");
    EXPECT_FALSE(C->InTransaction());
    // Each driver has to accept all five levels, whether or not its engine tells them apart. After
    // every rollback the table must be as empty as before, and the count after the loop checks the
    // five together.
    for (TCRIsolationLevel level : {TCRIsolationLevel::ilReadCommitted, TCRIsolationLevel::ilReadUnCommitted,
                                    TCRIsolationLevel::ilRepeatableRead, TCRIsolationLevel::ilIsolated,
                                    TCRIsolationLevel::ilSnapshot}) {
        SCOPED_TRACE(IsolationLevelName(level).toStdString());
        C->StartTransaction(level);
        EXPECT_TRUE(C->InTransaction());
        Exec(*C, "INSERT INTO tx VALUES (1)");
        C->Rollback();
        EXPECT_FALSE(C->InTransaction());
    }
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM tx").At(0, "n").Int, 0);
    C->StartTransaction();
    Exec(*C, "INSERT INTO tx VALUES (2)");
    C->Commit();
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM tx").At(0, "n").Int, 1);
}

TEST_P(UniConformance, ErrorsAreClearAndLeaveTheConnectionUsable) {
    TUniQuery q(C.get());
    std::vector<QString> seen;
    // Collects what the connection's handler is told. The same error must reach it exactly once
    // and be thrown to the caller too.
    C->OnError = [&](TUniConnection&, const EUniError& e) { seen.push_back(e.Message()); };
    q.SetSQL("SELEC 1");
    try {
        q.Execute();
        // Reaching this line means that the misspelt statement was accepted.
        ADD_FAILURE() << "no error";
    } catch (const EUniCancelled&) {
        ADD_FAILURE() << "a syntax error is no cancel";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains(F->SyntaxErrorWord(), Qt::CaseInsensitive))
            << e.Message().toStdString();
        // Codes and states differ between engines, so the fixture judges them. The suite itself
        // only asks that the message name the offending word.
        F->ExpectSyntaxError(e);
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(C->Connected());
    EXPECT_EQ(Fetch(*C, F->SelectValues("1 AS one")).At(0, "one").Int, 1);
}

TEST_P(UniConformance, ScriptRunsStatementByStatementAndAsksOnError) {
    const QString script = F->TriggerScript();
    TUniScript s(C.get());
    s.SetSQL(script);
    // Splitting happens before anything is run, so a wrong cut inside the trigger body is reported
    // here rather than as a puzzling error from the database.
    ASSERT_EQ(s.Statements().size(), F->TriggerScriptStatements());
    std::vector<QString> failed;
    std::vector<int64_t> affected;
    s.OnError = [&](TUniScript&, const TUniScriptStatement& st, const EUniError&, TErrorAction& a) {
        failed.push_back(st.Text);
        a = TErrorAction::eaContinue;
    };
    s.AfterExecute = [&](TUniScript&, const TUniScriptStatement&, int64_t n) { affected.push_back(n); };
    s.Execute();
    ASSERT_EQ(failed.size(), 1u);
    // The handler sees the statement alone, without its terminator or the line break before it.
    EXPECT_EQ(failed[0], "INSERT INTO s1 VALUES (1, 'dup')");
    // The last insert adds one row, and its trigger updates that row; the trigger's work must not
    // be added to the count.
    EXPECT_EQ(affected.back(), 1);
    const TRowsSink r = Fetch(*C, "SELECT id, t FROM s1 ORDER BY id");
    ASSERT_EQ(r.Rows.size(), 2u);
    // The stored text had a semicolon inside the literal, and the trigger appended ';x': 'a;b'
    // becomes 'a;b;x'. The row with the duplicate key left no trace.
    EXPECT_EQ(r.At(0, "t").Text, "a;b;x");
    EXPECT_EQ(r.At(1, "t").Text, "c;x");

    // Stopping raises the statement's error and runs nothing after it.
    Exec(*C, "DELETE FROM s1");
    TUniScript stop(C.get());
    stop.SetSQL(
        "INSERT INTO s1 VALUES (5, 'a'); INSERT INTO nowhere VALUES (1); INSERT INTO s1 VALUES (6, 'b')");
    stop.OnError = [](TUniScript&, const TUniScriptStatement&, const EUniError&, TErrorAction& a) {
        a = TErrorAction::eaFail;
    };
    EXPECT_THROW(stop.Execute(), EUniError);
    // The first insert stays, as no transaction surrounds the script. The third never ran, so one
    // row is left out of the two that are valid.
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM s1").At(0, "n").Int, 1);
}

TEST_P(UniConformance, LoaderBringsAwkwardTextIntact) {
    Exec(*C, "CREATE TABLE ld (id int PRIMARY KEY, t text, n int)");
    const int total = 100000;
    // Depends on the row number alone, so the check at the end can compute the same value again.
    // The five forms are NULL, a tab with a backslash-N that looks like a bulk-copy NULL mark,
    // line breaks, backslashes, and characters of three and four bytes.
    auto text = [](int64_t i) -> TUniValue {
        switch (i % 5) {
        case 0:
            return TUniValue();
        case 1:
            return TUniValue::FromText(QStringLiteral("tab\there\\N"));
        case 2:
            return TUniValue::FromText(QStringLiteral("line\nbreak\r\nend"));
        case 3:
            return TUniValue::FromText(QStringLiteral("back\\slash\\\\"));
        default:
            return TUniValue::FromText(QStringLiteral("日本語😀𠀋 %1").arg(i));
        }
    };
    TUniLoader l(C.get());
    l.SetTableName(F->StoredName("ld"));
    // The loader cannot know how many rows the callback will deliver; this number gives it the
    // whole from which to work out percentages.
    l.SetRowCount(total);
    std::vector<int> percents;
    l.OnProgress = [&](TUniLoader&, int p) { percents.push_back(p); };
    l.OnGetColumnData = [&](TUniLoader&, int col, int64_t row, TUniValue& v, bool& eof) {
        // Rows count from 1, and the callback is asked for one more than exists; that call has to
        // set eof and leave the value alone.
        if (row > total) {
            eof = true;
            return;
        }
        if (col == 0)
            v = TUniValue::FromInt(row);
        else if (col == 1)
            v = text(row);
        else
            v = TUniValue::FromInt(row * 2);
    };
    l.Load();
    EXPECT_EQ(l.LoadedRows(), total);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Column n holds twice the row number, so its sum is total * (total + 1), or 10000100000. That
    // exceeds 32 bits, hence the widening before the product. It is compared as text because
    // engines may give a sum another type than the column's.
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n, sum(n) AS s FROM ld").At(0, "s").ToText(),
              QString::number(int64_t(total) * (total + 1)));
    // Ten rows meet each of the five forms twice; ids 5 and 10 are the NULLs.
    const TRowsSink r = Fetch(*C, "SELECT id, t FROM ld WHERE id <= 10 ORDER BY id");
    for (const auto& row : r.Rows) {
        SCOPED_TRACE(row[0].Int);
        EXPECT_TRUE(row[1] == text(row[0].Int)) << row[1].Text.toStdString();
    }
}

TEST_P(UniConformance, LoaderDuplicateKeyRaisesAndLeavesTheTransactionToTheCaller) {
    Exec(*C, "CREATE TABLE ldk (id int PRIMARY KEY)");
    C->StartTransaction();
    TUniLoader l(C.get());
    l.SetTableName(F->StoredName("ldk"));
    l.OnGetColumnData = [](TUniLoader&, int, int64_t row, TUniValue& v, bool& eof) {
        if (row > 1000) {
            eof = true;
            return;
        }
        // The key 5 is stored by row 5 and offered again by row 600, so the load fails with many
        // rows already handed over.
        v = TUniValue::FromInt(row == 600 ? 5 : row); // 5 again halfway
    };
    EXPECT_THROW(l.Load(), EUniError);
    EXPECT_TRUE(C->InTransaction()) << "the caller's transaction is the caller's to end";
    // Takes back whatever the load had managed to send, so the table must be empty whether rows
    // went out singly or in blocks.
    C->Rollback();
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM ldk").At(0, "n").Int, 0);
}

// Names that need quoting reach the database as the user spelled them, through the loader's
// describe of the table as well as the insert or COPY itself.
TEST_P(UniConformance, LoaderTakesNamesWithQuotesInThemAsTheyAre) {
    const struct {
        const char* Table;
        const char* Column;
    } cases[] = {
        {"o\"neil", "it\"s"},        {"o'brien", "a'b"}, {"a\"\"b", "x\"\"y"},
        {"with space", "two words"}, {"表😀", "列𠀋"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        const QString table = Names(QString::fromUtf8(c.Table)), column = Names(QString::fromUtf8(c.Column));
        Exec(*C, QStringLiteral("CREATE TABLE %1 (id int, %2 text)")
                     .arg(UniQuoteIdentifier(table), UniQuoteIdentifier(column)));
        TUniLoader l(C.get());
        // The plain name goes in, without quotes. It is not passed through StoredName as in the
        // other tests, because the table was created with a quoted name and that keeps its
        // spelling.
        l.SetTableName(table);
        l.OnGetColumnData = [](TUniLoader&, int col, int64_t row, TUniValue& v, bool& eof) {
            if (row > 3) {
                eof = true;
                return;
            }
            v = col == 0 ? TUniValue::FromInt(row) : TUniValue::FromText(QStringLiteral("v%1").arg(row));
        };
        ASSERT_NO_THROW(l.Load());
        ASSERT_EQ(l.Columns().size(), 2u);
        // This name came back from the database through the loader's describe, so it shows that
        // doubled quotes were neither added nor lost on the way.
        EXPECT_EQ(l.Columns()[1].Name, column);
        EXPECT_EQ(l.LoadedRows(), 3);
        const TRowsSink r = Fetch(*C, QStringLiteral("SELECT id, %1 AS v FROM %2 ORDER BY id")
                                          .arg(UniQuoteIdentifier(column), UniQuoteIdentifier(table)));
        ASSERT_EQ(r.Rows.size(), 3u);
        EXPECT_EQ(r.At(2, "v").Text, "v3");
    }
}

TEST_P(UniConformance, MonitorSeesStatementsParametersAndConnectWithoutPassword) {
    std::vector<TUniMonitorEvent> events;
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        if (e.Sender == C.get())
            events.push_back(e);
    };
    m.SetActive(true);
    // A recognisable password is in place during the disconnect, and the real one during the
    // connect, so either would be found if an event printed it.
    C->SetPassword("pw-not-for-logs");
    C->Disconnect();
    C->SetPassword(F->Password());
    C->Connect();
    TUniQuery q(C.get());
    // The cast gives the parameter a type, for engines that cannot infer one for a bare value in a
    // select list.
    const QString sql = F->SelectValues("CAST(:a AS INTEGER) AS a");
    q.SetSQL(sql);
    q.ParamByName("a").SetAsInteger(7);
    TRowsSink rows;
    q.Open(rows);
    C->StartTransaction();
    C->Commit();
    auto has = [&](TUniTraceFlag f, const QString& text) {
        return std::any_of(events.begin(), events.end(),
                           [&](const auto& e) { return e.Flag == f && e.Text.contains(text); });
    };
    EXPECT_TRUE(has(TUniTraceFlag::tfConnect, "Disconnect"));
    EXPECT_TRUE(has(TUniTraceFlag::tfConnect, "Connect: Provider=" + C->ProviderName()));
    // The event has to carry the text with its :a, as the user wrote it, and not a version
    // rewritten for the driver.
    EXPECT_TRUE(has(TUniTraceFlag::tfQExecute, sql));
    EXPECT_TRUE(has(TUniTraceFlag::tfQFetch, "Fetch"));
    EXPECT_TRUE(has(TUniTraceFlag::tfTransact, "Commit"));
    for (const auto& e : events) {
        EXPECT_FALSE(e.Text.contains("pw-not-for-logs"));
        // Each text contains the empty string, so the check would fail for a connection without a
        // password if that case were not excluded.
        EXPECT_FALSE(e.Text.contains(C->Password()) && !C->Password().isEmpty());
        if (e.Flag == TUniTraceFlag::tfQExecute) {
            // The value is reported next to the statement, as name and value, and not written into
            // its text.
            EXPECT_EQ(e.Params, ":a=7");
        }
    }
}

TEST_P(UniConformance, CloneOpensASeparateSessionWithTheSameSettings) {
    auto clone = C->Clone();
    // A clone takes over the settings and not the session; it has to be connected by itself.
    EXPECT_FALSE(clone->Connected());
    EXPECT_EQ(clone->ProviderName(), C->ProviderName());
    EXPECT_EQ(clone->Database(), C->Database());
    EXPECT_EQ(clone->SpecificOptions(), C->SpecificOptions());
    clone->Connect();
    // Created before the transaction starts, so the table is there for both sessions and only the
    // row is in doubt.
    Exec(*C, "CREATE TABLE cl (id int)");
    C->StartTransaction();
    Exec(*C, "INSERT INTO cl VALUES (1)");
    // Uncommitted rows of the first session are not seen by the second.
    EXPECT_EQ(Fetch(*clone, "SELECT count(*) AS n FROM cl").At(0, "n").Int, 0);
    C->Commit();
    EXPECT_EQ(Fetch(*clone, "SELECT count(*) AS n FROM cl").At(0, "n").Int, 1);
}

TEST_P(UniConformance, OpenQueriesAreListedAndClosedOnDisconnect) {
    TUniQuery a(C.get()), b(C.get());
    // A query is listed from its construction on, whether or not it has any SQL, so b counts
    // although it is never opened.
    ASSERT_EQ(C->Queries().size(), 2u);
    a.SetSQL(Series(500));
    a.SetFetchLimit(10);
    TRowsSink rows;
    a.Open(rows);
    EXPECT_TRUE(a.Active());
    EXPECT_FALSE(a.Fetched());
    C->Disconnect();
    // Disconnecting closes the query and its pending rows but keeps it in the list: after the
    // reconnect, tmp makes three, and its destructor brings the number back to two.
    EXPECT_FALSE(a.Active());
    C->Connect();
    {
        TUniQuery tmp(C.get());
        EXPECT_EQ(C->Queries().size(), 3u);
    }
    EXPECT_EQ(C->Queries().size(), 2u);
}

// Text beyond the Basic Multilingual Plane (4-byte UTF-8), text that is empty or blank, and NULL
// of every type, typed and untyped: bound as :name parameters, found again by parameter and by
// literal, fetched as rows and into the dataset, and bound again from the dataset's fields (as an
// edit posted back would be), each value comes back as it went.
TEST_P(UniConformance, TextOfEveryPlaneAndNullsOfEveryTypeRoundTripThroughParametersAndTheDataSet) {
    Exec(*C, F->ParamTable());
    const QStringList texts = {
        QStringLiteral("😀👍🏽"),              // emoji, with a skin-tone modifier
        QStringLiteral("𠀋𡈽𩸽"),                    // CJK extension B
        QStringLiteral("a😀b𠀋c日本"),                // mixed with 1-, 3- and 4-byte characters
        QStringLiteral("👨‍👩‍👧 家族"), // a joined sequence
        QStringLiteral("𝄞 ♪"),                       // musical symbols plane
        QString(),                                   // empty, not NULL: set below as an empty text
        QStringLiteral("  "),                        // blanks only
    };
    const char* columns[] = {"i", "f", "n", "b", "s", "bl", "d", "ts"};
    // Runs parallel to the column names: the type at an index belongs to the name at the same
    // index, so the two lists must change together.
    const TUniDataType types[] = {TUniDataType::dtLargeInt, TUniDataType::dtFloat,   TUniDataType::dtNumeric,
                                  TUniDataType::dtBoolean,  TUniDataType::dtMemo,    TUniDataType::dtBlob,
                                  TUniDataType::dtDate,     TUniDataType::dtDateTime};
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO p_t (id, s) VALUES (:id, :s)");
    for (int k = 0; k < texts.size(); ++k) {
        ins.ParamByName("id").SetAsInteger(k + 1);
        // A null QString is swapped for an empty one before binding, so that this row tests an
        // empty text and not a NULL.
        ins.ParamByName("s").SetValue(TUniValue::FromText(texts[k].isNull() ? QStringLiteral("") : texts[k]));
        ins.Execute();
        EXPECT_EQ(ins.RowsAffected(), 1);
    }
    TUniQuery nulls(C.get());
    nulls.SetSQL("INSERT INTO p_t VALUES (:id, :i, :f, :n, :b, :s, :bl, :d, :ts)");
    for (bool typed : {true, false}) {
        nulls.ParamByName("id").SetAsInteger(typed ? 100 : 101);
        for (size_t c = 0; c < std::size(columns); ++c) {
            TUniParam& p = nulls.ParamByName(QLatin1String(columns[c]));
            // The first pass gives each NULL the type of its column; the second leaves the type
            // unknown, and the driver has to send a NULL without that help. The rows get ids 100
            // and 101, clear of the texts.
            p.SetDataType(typed ? types[c] : TUniDataType::dtUnknown);
            p.Clear();
        }
        nulls.Execute();
    }

    // Found again by parameter and by literal: the server holds the characters, not their halves.
    for (int k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(texts[k].toStdString());
        TUniQuery byParam(C.get());
        byParam.SetSQL("SELECT id FROM p_t WHERE s = :s ORDER BY id");
        byParam.ParamByName("s").SetValue(
            TUniValue::FromText(texts[k].isNull() ? QStringLiteral("") : texts[k]));
        // The text itself; where the engine compares texts padded with blanks, also the texts
        // that differ from it in trailing blanks only.
        const auto unpadded = [](const QString& t) {
            qsizetype n = t.size();
            while (n > 0 && t[n - 1] == u' ')
                --n;
            return t.left(n);
        };
        QStringList want;
        // Without padding each text finds only itself. With padding the empty text and the two
        // blanks are equal, so a search for either has to return ids 6 and 7.
        for (int j = 0; j < texts.size(); ++j)
            if (j == k || (F->PadsTextInComparisons() && unpadded(texts[j]) == unpadded(texts[k])))
                want << QString::number(j + 1);
        const auto ids = [](const TRowsSink& r) {
            QStringList out;
            for (const auto& row : r.Rows)
                out << row[0].ToText();
            return out;
        };
        TRowsSink found;
        byParam.Open(found);
        EXPECT_EQ(ids(found), want);
        // A high surrogate is the first half of a character beyond the first plane, so one is
        // enough to tell that the text holds such a character.
        const bool astral =
            std::any_of(texts[k].begin(), texts[k].end(), [](QChar c) { return c.isHighSurrogate(); });
        // The literal form is left out for the empty text, and for such characters where the
        // engine's statement text cannot carry them. None of the texts has a quote in it, so they
        // can be put between quotes unescaped.
        if (!texts[k].isEmpty() && (F->StatementTextBeyondTheFirstPlane() || !astral)) {
            const TRowsSink literal =
                Fetch(*C, QStringLiteral("SELECT id FROM p_t WHERE s = '%1' ORDER BY id").arg(texts[k]));
            EXPECT_EQ(ids(literal), want);
        }
    }

    // Parameter names are letters of any plane too.
    TUniQuery named(C.get());
    // The wide character stands at the end, at the start and after a Latin letter. A parser that
    // looks at UTF-16 units one by one would cut the name at a half character and find other
    // parameters than these three.
    named.SetSQL(F->SelectValues(QStringLiteral("%1 AS a, %2 AS b, %3 AS c")
                                     .arg(F->TextParameter(QStringLiteral(":名𠀋")),
                                          F->TextParameter(QStringLiteral(":𠀋x")),
                                          F->TextParameter(QStringLiteral(":x𠀋")))));
    ASSERT_EQ(named.Params().Count(), 3);
    EXPECT_EQ(named.Params()[0].Name(), QStringLiteral("名𠀋"));
    EXPECT_EQ(named.Params()[1].Name(), QStringLiteral("𠀋x"));
    EXPECT_EQ(named.Params()[2].Name(), QStringLiteral("x𠀋"));
    for (int i = 0; i < 3; ++i)
        named.Params()[i].SetValue(TUniValue::FromText(texts[i]));
    TRowsSink namedRows;
    ASSERT_NO_THROW(named.Open(namedRows));
    ASSERT_EQ(namedRows.Rows.size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(namedRows.Rows[0][size_t(i)].ToText(), texts[i]);

    const QString all = QStringLiteral("SELECT * FROM p_t ORDER BY id");
    const TRowsSink rows = Fetch(*C, all);
    // The seven texts come first, as ids 1 to 7, followed by the typed and the untyped NULL row.
    ASSERT_EQ(rows.Rows.size(), size_t(texts.size()) + 2);
    for (int k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(rows.At(size_t(k), "s").IsNull()) << "empty text is no NULL";
        EXPECT_EQ(rows.At(size_t(k), "s").ToText(), texts[k].isNull() ? QString() : texts[k]);
    }
    for (size_t r : {size_t(texts.size()), size_t(texts.size()) + 1})
        for (const char* col : columns)
            EXPECT_TRUE(rows.At(r, col).IsNull()) << "row " << r << " " << col;

    // Into the dataset, then bound again from its fields into copies of each row.
    TUniQuery q(C.get());
    q.SetSQL(all);
    q.Open();
    TMemTable& ds = q.DataSet();
    ASSERT_EQ(ds.RecordCount(), texts.size() + 2);
    TUniQuery copy(C.get());
    copy.SetSQL("INSERT INTO p_t VALUES (:id, :i, :f, :n, :b, :s, :bl, :d, :ts)");
    int k = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++k) {
        SCOPED_TRACE(k);
        TField* s = ds.FieldByName("s");
        if (k < texts.size()) {
            EXPECT_FALSE(s->IsNull());
            EXPECT_EQ(s->AsString(), texts[k].isNull() ? QString() : texts[k]);
        } else {
            for (const char* col : columns)
                EXPECT_TRUE(ds.FieldByName(QLatin1String(col))->IsNull()) << col;
        }
        // The copies get ids from 1001 up, apart from the originals. Row 1 becomes 1001 and row
        // 100 becomes 1100, so both sets sort alike and can be compared row by row.
        copy.ParamByName("id").SetAsInteger(1000 + ds.FieldByName("id")->AsInteger());
        for (const char* col : columns) {
            TField* f = ds.FieldByName(QLatin1String(col));
            TUniParam& p = copy.ParamByName(QLatin1String(col));
            // The type is taken from the field, so even a NULL is bound with the type its column
            // had in the dataset.
            p.SetDataType(UniDataTypeOfField(f->DataType()));
            p.SetValue(UniValueOfField(*f));
        }
        copy.Execute();
    }
    const TRowsSink copies = Fetch(*C, "SELECT * FROM p_t WHERE id >= 1000 ORDER BY id");
    ASSERT_EQ(copies.Rows.size(), rows.Rows.size());
    for (size_t r = 0; r < rows.Rows.size(); ++r)
        for (const char* col : columns)
            EXPECT_TRUE(copies.At(r, col) == rows.At(r, col))
                << "row " << r << " " << col << ": " << copies.At(r, col).ToText().toStdString() << " for "
                << rows.At(r, col).ToText().toStdString();
}

// CHAR keeps its blanks: the dataset holds them (they identify the row when an edit is posted),
// its field only shows them trimmed.
TEST_P(UniConformance, FixedCharIsShownTrimmedButHeldWithItsBlanks) {
    if (!F->ReportsFixedChar())
        GTEST_SKIP() << F->Name() << " reports CHAR columns as VARCHAR, so none is known to be fixed-length";
    Exec(*C, "CREATE TABLE fc (c char(5))");
    Exec(*C, "INSERT INTO fc VALUES ('ab   ')");
    TUniQuery q(C.get());
    q.SetSQL("SELECT c FROM fc");
    // Trimming concerns the text for display. The field's own value and the one taken from it for
    // binding must stay as the engine delivered them.
    q.SetTrimFixedChar(true);
    q.Open();
    TField* f = q.DataSet().Fields()[0];
    EXPECT_EQ(f->DisplayText(), "ab");
    // Some engines strip the blanks before the driver sees them, and then the shorter text is all
    // there is to hold.
    const QString held = F->KeepsCharBlanks() ? QStringLiteral("ab   ") : QStringLiteral("ab");
    EXPECT_EQ(f->AsString(), held);
    EXPECT_EQ(UniValueOfField(*f).Text, held);
}

// Splitting follows the engine's dialect: each statement of a script full of its awkward
// constructs runs once, whole.
TEST_P(UniConformance, AScriptInTheEnginesDialectSplitsIntoItsStatementsAndRuns) {
    const TUniDialectScript d = F->DialectScript();
    TUniScript s(C.get());
    s.SetSQL(d.Script);
    // Checked before running, so that a script cut in the wrong places stops the test instead of
    // sending fragments to the database.
    ASSERT_EQ(s.Statements().size(), d.Statements);
    size_t ran = 0;
    s.AfterExecute = [&](TUniScript&, const TUniScriptStatement&, int64_t) { ++ran; };
    s.OnError = [](TUniScript&, const TUniScriptStatement& st, const EUniError& e, TErrorAction& a) {
        ADD_FAILURE() << st.Text.toStdString() << ": " << e.Message().toStdString();
        // Goes on after a failure, so one run reports each statement that the engine rejects. The
        // count of executed statements still falls short, as a failed one is not counted.
        a = TErrorAction::eaContinue;
    };
    s.Execute();
    EXPECT_EQ(ran, d.Statements);
    const TRowsSink r = Fetch(*C, "SELECT t FROM sc ORDER BY id");
    QStringList got;
    for (const auto& row : r.Rows)
        got << row[0].ToText();
    // The order of the rows is compared too, and each text shows that its semicolons and comment
    // marks came through as data.
    EXPECT_EQ(got, d.Rows);
}

// The connection's events in order; an abort in BeforeConnect is silent and opens nothing; the
// login hook's credentials are the ones used and kept.
TEST_P(UniConformance, BeforeConnectAbortIsSilentAndTheLoginHookSuppliesTheCredentials) {
    auto c = C->Clone();
    std::vector<std::string> order;
    c->BeforeConnect = [&](TUniConnection&) {
        order.push_back("before");
        // Raises EAbort from inside the hook. It has to pass through Connect unchanged, and
        // AfterConnect must not fire.
        Abort();
    };
    c->AfterConnect = [&](TUniConnection&) { order.push_back("after"); };
    EXPECT_THROW(c->Connect(), EAbort);
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(order, (std::vector<std::string>{"before"}));
    c->BeforeConnect = [&](TUniConnection&) { order.push_back("before"); };
    // Both are read before they are overwritten with wrong ones below; the login hook hands them
    // back.
    const QString user = c->Username(), password = F->Password();
    c->SetUsername(QStringLiteral("not-the-user"));
    c->SetPassword(QStringLiteral("not-the-password"));
    c->OnLogin = [&](TUniConnection&, QString& u, QString& p) {
        order.push_back("login");
        // The hook changes the credentials by reference. Connecting with the wrong pair left in
        // place would fail wherever the server checks it.
        u = user;
        p = password;
    };
    c->BeforeDisconnect = [&](TUniConnection&) { order.push_back("beforeDisconnect"); };
    c->AfterDisconnect = [&](TUniConnection&) { order.push_back("afterDisconnect"); };
    c->Connect();
    EXPECT_EQ(Fetch(*c, F->SelectValues("1 AS v")).At(0, "v").Int, 1);
    c->Disconnect();
    // The first entry stems from the aborted attempt. The login comes after BeforeConnect and
    // ahead of AfterConnect.
    EXPECT_EQ(order, (std::vector<std::string>{"before", "before", "login", "after", "beforeDisconnect",
                                               "afterDisconnect"}));
    EXPECT_EQ(c->Username(), user);
    EXPECT_EQ(c->Password(), password);
}

TEST_P(UniConformance, BreakAfterTheStatementFinishedDoesNothingHarmful) {
    EXPECT_EQ(Fetch(*C, F->SelectValues("1 AS v")).At(0, "v").Int, 1);
    // Two in a row, so that neither a single break nor a repeated one is stored up for the
    // statements below.
    C->Break();
    C->Break();
    // Work that takes the server a while, so a late break would have time to land in it.
    EXPECT_EQ(Fetch(*C, F->ShortWork()).Rows.size(), 1u);
    EXPECT_EQ(Fetch(*C, F->SelectValues("2 AS v")).At(0, "v").Int, 2);
}

// A thread that calls Break() on a connection when asked. Request hands a break over; with wait
// it returns once Break() has returned, so the break lands at exactly that point of the run.
class TBreakerThread {
public:
    explicit TBreakerThread(TUniConnection& c) : C(c), T([this] { Loop(); }) {}
    // Stop is set under the mutex, so the worker cannot miss it between testing its condition and
    // going to sleep. Breaks already asked for are still made before the thread ends.
    ~TBreakerThread() {
        {
            std::lock_guard<std::mutex> g(M);
            Stop = true;
        }
        Cv.notify_all();
        T.join();
    }
    void Request(bool wait) {
        std::unique_lock<std::mutex> g(M);
        ++Asked;
        Cv.notify_all();
        // Waits for the counters to meet, which covers earlier requests that nobody waited for as
        // well as this one.
        if (wait)
            Cv.wait(g, [&] { return Done == Asked; });
    }
    // Returns once every break asked for has been made.
    void Settle() {
        std::unique_lock<std::mutex> g(M);
        Cv.wait(g, [&] { return Done == Asked; });
    }
    QString Error; // a failed Break(), read after Settle

private:
    void Loop() {
        std::unique_lock<std::mutex> g(M);
        for (;;) {
            Cv.wait(g, [&] { return Stop || Done < Asked; });
            // Equal counters can only mean that Stop woke the loop. With requests outstanding it
            // carries on, so nobody waiting for Done is left hanging.
            if (Done == Asked)
                return;
            // Break runs without the mutex, so that other threads can hand over further requests
            // while it is under way.
            g.unlock();
            QString error;
            try {
                C.Break();
            } catch (const Exception& e) {
                error = e.Message();
            }
            g.lock();
            // A later success does not wipe out an earlier error.
            if (!error.isEmpty())
                Error = error;
            ++Done;
            // Worker and waiting callers share one condition variable, so all are woken and each
            // tests its own condition.
            Cv.notify_all();
        }
    }
    TUniConnection& C;
    std::mutex M;
    std::condition_variable Cv;
    int Asked = 0, Done = 0;
    bool Stop = false;
    std::thread T; // last: starts once the members it uses exist
};

// The seed of a randomised run: ORVANTA_TEST_SEED when set (to repeat a run), else a new one.
uint64_t TestSeed() {
    bool ok = false;
    // An unset variable or one that is not a decimal number leaves ok false, and a random seed is
    // drawn instead.
    const uint64_t given = qEnvironmentVariable("ORVANTA_TEST_SEED").toULongLong(&ok);
    if (ok)
        return given;
    // The generator gives 32 bits at a time, so two draws make up the 64.
    return std::random_device{}() | (uint64_t(std::random_device{}()) << 32);
}

// The order is tied to the list of names below and to the range 0 to 4 from which a moment is
// drawn; a new moment has to be added in all three places.
enum class TBreakMoment { bmBeforeTheRun, bmAtTheStart, bmDuringExecute, bmDuringFetch, bmAfterTheEnd };
const char* const kBreakMomentNames[] = {"before the run", "at its start", "during execute", "during fetch",
                                         "after its end"};

// Breaks from another thread at moments drawn from a seed: before a statement, at the start of
// its run, while the server executes it, after a drawn number of fetched rows, after its end. The
// moments are counted in the run's own progress (its execute event, rows fetched), never in time,
// so a seed always gives the same run. A break inside a run cancels that run; one outside any run
// cancels nothing; the statement after each is never cancelled.
TEST_P(UniConformance, BreaksAtRandomMomentsCancelOnlyTheStatementTheyMeet) {
    const uint64_t seed = TestSeed();
    std::cout << "break moments from seed " << seed << " (ORVANTA_TEST_SEED=" << seed << " repeats them)\n";
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    // Both bounds can come up, so a break may fall after the very first row or after the last.
    auto draw = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(random);
    };
    TBreakerThread breaker(*C);
    std::atomic<bool> breakAtStart{false}, waitAtStart{false};
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        // The exchange clears the request as it reads it, so only the first execute event after
        // arming triggers a break. The query that closes the round raises the same event and must
        // not.
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfQExecute && breakAtStart.exchange(false))
            breaker.Request(waitAtStart);
    };
    m.SetActive(true);
    const int rounds = StressRounds(10, 40);
    for (int round = 0; round < rounds; ++round) {
        const auto moment = TBreakMoment(draw(0, 4));
        // The total is drawn first, as it is the upper bound for the row at which the break falls.
        const int64_t total = draw(2, 3000), at = draw(1, total);
        SCOPED_TRACE(QStringLiteral("round %1, a break %2 (%3 rows, after row %4)")
                         .arg(round)
                         .arg(QLatin1String(kBreakMomentNames[int(moment)]))
                         .arg(total)
                         .arg(at)
                         .toStdString());
        // Reports the number of rows held after each one is added, which turns the progress of the
        // fetch into a place where a break can be set.
        struct TCountingSink : TRowsSink {
            std::function<void(size_t)> OnRow;
            void Append(const std::vector<TUniValue>& row) override {
                TRowsSink::Append(row);
                if (OnRow)
                    OnRow(Rows.size());
            }
        } rows;
        TUniQuery q(C.get());
        q.SetSQL(moment == TBreakMoment::bmDuringExecute ? LongStatement() : Series(int(total)));
        if (moment == TBreakMoment::bmDuringFetch)
            rows.OnRow = [&](size_t n) {
                // The request waits, so Break has returned before the next row can be taken. With
                // at equal to total it follows the last row but still lies inside the run, and has
                // to cancel it.
                if (int64_t(n) == at)
                    breaker.Request(true);
            };
        if (moment == TBreakMoment::bmBeforeTheRun)
            breaker.Request(true);
        // At the start the hook waits until the break is made, so it comes before the statement
        // goes any further. During execute it does not wait: the endless statement goes on while
        // the break is on its way.
        waitAtStart = moment == TBreakMoment::bmAtTheStart;
        breakAtStart = moment == TBreakMoment::bmAtTheStart || moment == TBreakMoment::bmDuringExecute;
        bool cancelled = false;
        try {
            q.Open(rows);
        } catch (const EUniCancelled&) {
            cancelled = true;
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a cancel: " << e.ClassName() << " " << e.Message().toStdString();
        }
        // Disarmed in case the run ended without its execute event; otherwise the next statement
        // would set off the break.
        breakAtStart = false;
        if (moment == TBreakMoment::bmAfterTheEnd)
            breaker.Request(true);
        const bool meant = moment == TBreakMoment::bmAtTheStart || moment == TBreakMoment::bmDuringExecute ||
                           moment == TBreakMoment::bmDuringFetch;
        EXPECT_EQ(cancelled, meant);
        // A cancelled query is closed. One that ran through has all its rows, no limit being set,
        // and remains open.
        EXPECT_EQ(q.Active(), !cancelled);
        EXPECT_EQ(q.Fetched(), !cancelled);
        if (moment == TBreakMoment::bmDuringFetch) {
            // The sink must hold exactly the rows delivered up to the break: neither one more, nor
            // fewer through dropping what had arrived.
            EXPECT_EQ(int64_t(rows.Rows.size()), at) << "no row after the break";
        } else if (!meant) {
            EXPECT_EQ(int64_t(rows.Rows.size()), total);
        }
        // The next statement, while a late break of this round may still be on its way.
        const TRowsSink next = Fetch(*C, F->SelectValues(QStringLiteral("%1 AS v").arg(round)));
        ASSERT_EQ(next.Rows.size(), 1u);
        EXPECT_EQ(next.At(0, "v").Int, round);
        // Ends the round only when no break is outstanding, so none can stray into the next one.
        // It also makes the error text ready to read.
        breaker.Settle();
        EXPECT_TRUE(breaker.Error.isEmpty()) << breaker.Error.toStdString();
    }
    m.SetActive(false);
}

// The function is a plain pointer, so its lambdas capture nothing and receive the test, the
// connection and the kill as arguments. It is expected to leave by an exception; returning
// normally counts as a failure.
struct TLostCase {
    const char* Name;
    // Does something on the session, ending it with kill() on the way; raises what the connection
    // raised.
    void (*Run)(UniConformance& t, TUniConnection& c, const std::function<void()>& kill);
};

// The session is ended from a second connection, as an administrator would end it: whatever the
// connection was doing fails as a lost session (never as a cancel or a plain error, never a hang),
// the connection is left disconnected with its queries closed, and it connects again with nothing
// of the lost work kept.
TEST_P(UniConformance, ASessionEndedFromOutsideIsReportedAsLostAndTheConnectionReconnects) {
    QString why;
    // This first call only asks whether the session can be ended from outside. An empty function
    // means it cannot, and why then holds the reason for the skip.
    if (!F->KillSession(*C, why))
        GTEST_SKIP() << why.toStdString();
    const TLostCase cases[] = {
        {"MidFetch",
         [](UniConformance& t, TUniConnection& c, const std::function<void()>& kill) {
             TUniQuery q(&c);
             q.SetSQL(t.Series(2000000));
             q.SetFetchLimit(10);
             TRowsSink rows;
             q.Open(rows);
             ASSERT_FALSE(q.Fetched());
             kill();
             // FetchAll is expected to throw, so a check written after it would not be reached.
             // The destructor runs while the exception passes through, before q itself is
             // destroyed.
             struct TEnd {
                 TUniQuery& Q;
                 ~TEnd() { EXPECT_FALSE(Q.Active()); }
             } end{q};
             q.FetchAll();
         }},
        {"MidExecute",
         [](UniConformance& t, TUniConnection& c, const std::function<void()>& kill) {
             // Killed from another thread once the long statement's run has begun.
             std::thread killer;
             // Joins the killer on the way out by exception as well, since destroying a joinable
             // thread ends the program. It is declared after the thread, so its destructor runs
             // first.
             struct TJoin {
                 std::thread& T;
                 ~TJoin() {
                     if (T.joinable())
                         T.join();
                 }
             } join{killer};
             TUniSQLMonitor m;
             m.OnSQL = [&](const TUniMonitorEvent& e) {
                 // Once the thread has been started it is joinable, so a further execute event
                 // does not start a second one.
                 if (e.Sender == &c && e.Flag == TUniTraceFlag::tfQExecute && !killer.joinable())
                     killer = std::thread(kill);
             };
             m.SetActive(true);
             TUniQuery q(&c);
             q.SetSQL(t.LongStatement());
             q.Execute();
         }},
        {"WhileIdle",
         [](UniConformance& t, TUniConnection& c, const std::function<void()>& kill) {
             // Nothing is running when the session ends, so the loss is first noticed by the
             // statement that follows.
             kill();
             Fetch(c, t.SelectValues("1 AS v"));
         }},
        {"InATransaction",
         [](UniConformance&, TUniConnection& c, const std::function<void()>& kill) {
             c.StartTransaction();
             Exec(c, "INSERT INTO lost_t VALUES (1)");
             kill();
             // The insert succeeded, but its session is gone. Commit must report that instead of
             // passing as done.
             c.Commit();
         }},
        {"DuringALoad",
         [](UniConformance& t, TUniConnection& c, const std::function<void()>& kill) {
             TUniLoader l(&c);
             l.SetTableName(t.StoredName("lost_t"));
             l.OnGetColumnData = [&](TUniLoader&, int, int64_t row, TUniValue& v, bool& eof) {
                 if (row > 200000) {
                     eof = true;
                     return;
                 }
                 // The table has a single column, so the callback runs once per row and the
                 // session is ended once, early in a load of 200000 rows.
                 if (row == 1000)
                     kill();
                 v = TUniValue::FromInt(row);
             };
             l.Load();
         }},
    };
    Exec(*C, "CREATE TABLE lost_t (id int)");
    for (const TLostCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Fetched anew for each case, because every round ends with a reconnect and the next kill
        // has to aim at the new session.
        const std::function<void()> kill = F->KillSession(*C, why);
        ASSERT_TRUE(kill);
        // Another query of the connection with rows pending when the session goes.
        TUniQuery pending(C.get());
        pending.SetSQL(Series(100000));
        pending.SetFetchLimit(5);
        TRowsSink pendingRows;
        pending.Open(pendingRows);
        int errors = 0;
        C->OnError = [&](TUniConnection&, const EUniError&) { ++errors; };
        try {
            c.Run(*this, *C, kill);
            ADD_FAILURE() << "went on after the session ended";
        } catch (const EUniConnectionLost& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a lost session: " << e.ClassName() << " " << e.Message().toStdString();
        }
        // The handler refers to a counter that lives only for this round.
        C->OnError = nullptr;
        EXPECT_GE(errors, 1) << "the error handler heard of it";
        try {
            pending.FetchAll();
        } catch (const EUniError&) {
            // Raising or not, the query's state below is what this case is about.
        }
        // Two states are accepted: the query is closed, or it stays open with everything fetched.
        // Open with rows still pending would promise data that no session can deliver.
        EXPECT_FALSE(pending.Active() && !pending.Fetched())
            << "a query whose session is gone claims no rows still to come";
        EXPECT_FALSE(C->Connected());
        EXPECT_FALSE(C->InTransaction());
        C->Connect();
        EXPECT_FALSE(C->InTransaction());
        // Neither the uncommitted insert nor the rows of the broken load may remain, so each case
        // also leaves the table empty for the one after it.
        EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM lost_t").At(0, "n").Int, 0);
    }
}

// Runs each test once per registered driver and uses the driver's name as the suffix, which
// GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, UniConformance, ::testing::ValuesIn(UniDriverFixtureNames()),
                         [](const auto& info) { return info.param; });
// The derived suite needs its own instantiation; its tests would otherwise not run. The tests of
// the base class are not repeated by it.
INSTANTIATE_TEST_SUITE_P(Drivers, UniConformanceMeta, ::testing::ValuesIn(UniDriverFixtureNames()),
                         [](const auto& info) { return info.param; });

} // namespace
