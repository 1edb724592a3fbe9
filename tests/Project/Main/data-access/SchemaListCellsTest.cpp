// Every cell of the three schema lists after a fetch and after the loads of single tables, NULLs
// and empty texts told apart, with where each list's cursor stands: what the imports store is the
// same cell for cell however they write it, and what the cache gives back is what it was given.
#include "SchemaTestSupport.h"

#include "Platform/Data/FieldDefs.h"

#include <QRegularExpression>

namespace {

// Each test runs once per engine. The fixture base supplies the connection module FMod, its
// settings node FNode and the two schema names, while Cells and AllCells turn the module's three
// lists into plain text lines that can be compared whole.
class SchemaListCells : public ::testing::TestWithParam<TSchemaConnectionMod::TEngine>,
                        protected SchemaFixtureBase {
protected:
    void SetUp() override {
        // This comes before Start and applies to the Postgres instance alone, so the SQLite runs
        // don't depend on a server being available.
        if (GetParam() == TEngine::Postgres)
            SCHEMA_REQUIRE_PG();
        Start(GetParam());
    }
    // googletest calls TearDown even when SetUp failed or skipped, so Stop can be reached without
    // Start having run.
    void TearDown() override { Stop(); }

    // One line per row: the cells of every field in definition order, "~" for NULL, the schema
    // names of the fixture as A and B; then the record the cursor stands on.
    QStringList Cells(TMemTable& t) {
        QStringList out;
        // The position is read before the loop moves the cursor, because the closing "at" line
        // reports where the import left it. A list without rows reports "at 0".
        const int current = t.RecNo();
        // Taking a snapshot must not disturb what it measures: later loads and later snapshots
        // start from the cursor as the module left it, so the walk below has to be undone.
        const TBookmark keep = t.GetBookmark();
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList cells;
            for (int i = 0; i < t.FieldDefs().Count(); ++i) {
                TField* f = t.FieldByName(t.FieldDefs()[i].Name);
                // NULL is tested before the text is read, since AsString alone would not tell it
                // from an empty text. In the expected rows "||" therefore encloses an empty cell
                // and "|~|" a NULL one.
                QString v = f->IsNull() ? QStringLiteral("~") : f->AsString();
                // Names that vary between runs are replaced only when they fill the whole cell, so
                // a name inside a longer text stays as it is. The engine check matters: an unset
                // variable reads as an empty string, which would equal every empty cell of a
                // SQLite row and turn it into "DB".
                if (GetParam() == TEngine::Postgres &&
                    v == QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")))
                    v = QStringLiteral("DB");
                else if (v == SchemaA())
                    v = QStringLiteral("A");
                else if (v == SchemaB())
                    v = QStringLiteral("B");
                // Backslashes are doubled first. Done last, that step would also double the ones
                // added for line breaks. With this order a CR LF in a remark becomes the four
                // characters \r\n, written "\\r\\n" in the expected lists, and each record stays
                // on one line.
                cells << v.replace(u'\\', QStringLiteral("\\\\"))
                             .replace(u'\r', QStringLiteral("\\r"))
                             .replace(u'\n', QStringLiteral("\\n"));
            }
            out << cells.join(u'|');
        }
        // The loop ends past the last row, so the cursor is put back here, provided the bookmark
        // still denotes a record; with an empty list there may be none to return to.
        if (t.BookmarkValid(keep))
            t.GotoBookmark(keep);
        out << QStringLiteral("at %1").arg(current);
        return out;
    }
    // The headings keep the lists apart in the flat result, so a row that lands in the wrong list
    // shows up as a difference. The order is the one the expected lists follow.
    QStringList AllCells() {
        QStringList out;
        out << QStringLiteral("-- tables") << Cells(FMod->TableSchemaClt());
        out << QStringLiteral("-- fields") << Cells(FMod->FieldSchemaClt());
        out << QStringLiteral("-- indexes") << Cells(FMod->IndexSchemaClt());
        return out;
    }
};

// Gives each instance a readable suffix in place of an index. Googletest accepts only letters,
// digits and underscores here, and the names must be unique within the suite.
std::string SchemaListCellsEngine(const ::testing::TestParamInfo<TSchemaConnectionMod::TEngine>& info) {
    return info.param == TSchemaConnectionMod::TEngine::Sqlite ? "Sqlite" : "Postgres";
}

// The last cell of a table row is NULL until that table's indexes are loaded, then True or False:
// 受注 becomes True with two index rows, 品目 False with none. Loading also turns the key flag of 受注番号
// and 行番号 to True, and the field cursor goes from row 11 to row 7, which is 行番号, the last key
// column. A declared length stays inside the type text, as in VARCHAR(10), with -1 in the length
// cell.
QStringList SqliteExpected() {
    return {
        "-- tables",
        "|A|TABLE|0|customers|||True|~",
        "|A|VIEW|1|v_orders|||True|~",
        "|A|TABLE|2|受注||受注明細|True|~",
        "|B|TABLE|3|customers|||True|~",
        "|B|TABLE|4|品目|||True|~",
        "at 3",
        "-- fields",
        "0|1||A|customers||id||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|2||A|customers||code||False|True|~|VARCHAR(10)|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|3||A|customers||name||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|1||A|v_orders||受注番号||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|2||A|v_orders||商品||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|1||A|受注||受注番号||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|2||A|受注||行番号||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|3||A|受注||商品||False|False|~|TEXT|-1|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり||False|'なし'",
        "3|1||B|customers||x||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|1||B|品目||item_id||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|2||B|品目||label||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "at 11",
        "-- indexes",
        "at 0",
        "== loaded",
        "-- tables",
        "|A|TABLE|0|customers|||True|~",
        "|A|VIEW|1|v_orders|||True|~",
        "|A|TABLE|2|受注||受注明細|True|True",
        "|B|TABLE|3|customers|||True|~",
        "|B|TABLE|4|品目|||True|False",
        "at 3",
        "-- fields",
        "0|1||A|customers||id||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|2||A|customers||code||False|True|~|VARCHAR(10)|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|3||A|customers||name||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|1||A|v_orders||受注番号||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|2||A|v_orders||商品||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|1||A|受注||受注番号||True|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|2||A|受注||行番号||True|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|3||A|受注||商品||False|False|~|TEXT|-1|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり||False|'なし'",
        "3|1||B|customers||x||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|1||B|品目||item_id||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|2||B|品目||label||False|True|~|TEXT|-1|-1|-1|False|False|~|~|~|~|||False|",
        "at 7",
        "-- indexes",
        "2|1||A|受注||sqlite_autoindex_受注_1|受注番号||True|True|ASC|",
        "2|2||A|受注||sqlite_autoindex_受注_1|行番号||True|True|ASC|",
        "at 2",
        "== on demand",
        "-- tables",
        "|A|TABLE|5|customers|||~|~",
        "|A|VIEW|6|v_orders|||~|~",
        "|A|TABLE|7|受注||受注明細|True|True",
        "|B|TABLE|8|customers|||True|False",
        "|B|TABLE|9|品目|||~|~",
        "at 5",
        "-- fields",
        "8|1||B|customers||x||False|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|1||A|受注||受注番号||True|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|2||A|受注||行番号||True|True|~|INTEGER|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|3||A|受注||商品||False|False|~|TEXT|-1|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり||False|'なし'",
        "at 3",
        "-- indexes",
        "7|1||A|受注||sqlite_autoindex_受注_1|受注番号||True|True|ASC|",
        "7|2||A|受注||sqlite_autoindex_受注_1|行番号||True|True|ASC|",
        "at 2",
    };
}

// Differs from the SQLite list where the engines do: the database cell is filled, the length is
// separate from the type name (character varying, then 10), and defaults carry a cast. 品目 has a
// primary key index here, so its flag becomes True, a third index row appears, and the field
// cursor ends on row 10, item_id, instead of row 7.
QStringList PostgresExpected() {
    return {
        "-- tables",
        "DB|A|TABLE|0|customers|||True|~",
        "DB|A|VIEW|1|v_orders|||True|~",
        "DB|A|TABLE|2|受注||受注明細|True|~",
        "DB|B|TABLE|3|customers|||True|~",
        "DB|B|TABLE|4|品目|||True|~",
        "at 3",
        "-- fields",
        "0|1|DB|A|customers||id||False|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|2|DB|A|customers||code||False|True|1043|character varying|10|-1|-1|False|False|~|~|~|~||10|False|",
        "0|3|DB|A|customers||name||False|True|25|text|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|1|DB|A|v_orders||受注番号||False|True|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|2|DB|A|v_orders||商品||False|True|1043|character varying|20|-1|-1|False|False|~|~|~|~||20|False|",
        "2|1|DB|A|受注||受注番号||False|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|2|DB|A|受注||行番号||False|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|3|DB|A|受注||商品||False|False|1043|character varying|20|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり|20|False|'なし'::character varying",
        "3|1|DB|B|customers||x||False|True|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|1|DB|B|品目||item_id||False|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|2|DB|B|品目||label||False|True|25|text|-1|-1|-1|False|False|~|~|~|~|||False|",
        "at 11",
        "-- indexes",
        "at 0",
        "== loaded",
        "-- tables",
        "DB|A|TABLE|0|customers|||True|~",
        "DB|A|VIEW|1|v_orders|||True|~",
        "DB|A|TABLE|2|受注||受注明細|True|True",
        "DB|B|TABLE|3|customers|||True|~",
        "DB|B|TABLE|4|品目|||True|True",
        "at 3",
        "-- fields",
        "0|1|DB|A|customers||id||False|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "0|2|DB|A|customers||code||False|True|1043|character varying|10|-1|-1|False|False|~|~|~|~||10|False|",
        "0|3|DB|A|customers||name||False|True|25|text|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|1|DB|A|v_orders||受注番号||False|True|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "1|2|DB|A|v_orders||商品||False|True|1043|character varying|20|-1|-1|False|False|~|~|~|~||20|False|",
        "2|1|DB|A|受注||受注番号||True|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|2|DB|A|受注||行番号||True|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "2|3|DB|A|受注||商品||False|False|1043|character varying|20|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり|20|False|'なし'::character varying",
        "3|1|DB|B|customers||x||False|True|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|1|DB|B|品目||item_id||True|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "4|2|DB|B|品目||label||False|True|25|text|-1|-1|-1|False|False|~|~|~|~|||False|",
        "at 10",
        "-- indexes",
        "2|1|DB|A|受注||受注_pkey|受注番号||True|True|ASC|",
        "2|2|DB|A|受注||受注_pkey|行番号||True|True|ASC|",
        "4|1|DB|B|品目||品目_pkey|item_id||True|True|ASC|",
        "at 3",
        "== on demand",
        "-- tables",
        "DB|A|TABLE|5|customers|||~|~",
        "DB|A|VIEW|6|v_orders|||~|~",
        "DB|A|TABLE|7|受注||受注明細|True|True",
        "DB|B|TABLE|8|customers|||True|False",
        "DB|B|TABLE|9|品目|||~|~",
        "at 5",
        "-- fields",
        "8|1|DB|B|customers||x||False|True|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|1|DB|A|受注||受注番号||True|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|2|DB|A|受注||行番号||True|False|23|integer|-1|-1|-1|False|False|~|~|~|~|||False|",
        "7|3|DB|A|受注||商品||False|False|1043|character varying|20|-1|-1|False|False|~|~|~|~|商品名\\r\\n改行あり|20|False|'なし'::character varying",
        "at 3",
        "-- indexes",
        "7|1|DB|A|受注||受注_pkey|受注番号||True|True|ASC|",
        "7|2|DB|A|受注||受注_pkey|行番号||True|True|ASC|",
        "at 2",
    };
}

// Three stages run on one connection, and each is captured as text before the next changes the
// lists: a full fetch, two single loads on top of it, then a fresh fetch without columns followed
// by two single loads.
TEST_P(SchemaListCells, AFetchAndSingleTableLoadsStoreEveryCellAsBefore) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    const QStringList fetched = AllCells();
    FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("品目"));
    const QStringList loaded = AllCells();
    // With this setting off, the next fetch lists the tables but leaves their fields to the single
    // loads, so tables not loaded keep NULL in both flags. The table numbers run on from the first
    // fetch, 5 to 9 instead of 0 to 4.
    FNode.SetChildText(QStringLiteral("AllColumnSchema"), XmlBoolToStr(false));
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    // The later table is loaded first on purpose to be visible in the result: field rows follow
    // load order, so those of table 8 stand before those of table 7.
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("customers"));
    FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
    const QStringList onDemand = AllCells();
    const QStringList all =
        fetched + QStringList{"== loaded"} + loaded + QStringList{"== on demand"} + onDemand;
    // One comparison covers all stages. On failure the message prints the complete actual list,
    // one row per line behind "@@ ", so shifted rows can be read in context.
    EXPECT_EQ(all, GetParam() == TEngine::Sqlite ? SqliteExpected() : PostgresExpected())
        << ("@@ " + all.join(QStringLiteral("\n@@ "))).toStdString();
}

// The cache gives back every cell of the three lists as the fetch left it, NULLs included (the
// flags of a table whose indexes were never asked for, the order columns of every field).
TEST_P(SchemaListCells, ACachedConnectGivesBackEveryCell) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    // Loading just one table gives the cache a mix to preserve: set flags for 受注, NULL flags for
    // the others, and an index list that is not empty.
    FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
    const QStringList fetched = AllCells();
    ASSERT_TRUE(FMod->SaveSchema());
    // The lists are emptied after saving, so rows found after the next call cannot be leftovers
    // from the fetch.
    for (TMemTable* t : {&FMod->TableSchemaClt(), &FMod->FieldSchemaClt(), &FMod->IndexSchemaClt()})
        t->EmptyDataSet();
    // The first argument is false here, unlike in the fetches above, so that the saved schema is
    // used.
    ASSERT_TRUE(FMod->ReadDBInfo(false, false));
    // The rows, not where each list's cursor stands.
    const QStringList cached = AllCells().filter(QRegularExpression("^(?!at )"));
    EXPECT_EQ(cached, fetched.filter(QRegularExpression("^(?!at )")))
        << ("@@ " + cached.join(QStringLiteral("\n@@ "))).toStdString();
    // Two empty results would also compare equal; this count rules that out. The full fetch yields
    // 11 field rows.
    EXPECT_GT(FMod->FieldSchemaClt().RecordCount(), 5);
}

// Both tests run for both engines, with names ending in /Sqlite or /Postgres.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaListCells,
                         ::testing::Values(TSchemaConnectionMod::TEngine::Sqlite,
                                           TSchemaConnectionMod::TEngine::Postgres),
                         SchemaListCellsEngine);

} // namespace
