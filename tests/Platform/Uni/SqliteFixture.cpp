// The SQLite driver in the conformance suite: a fresh database file per test.
#include "SqliteFixture.h"

// Order matters: the type-mapping test names the columns c0, c1 and so on in this order, stores a
// true literal in c0 and expects c1 to stay NULL, so the boolean has to come first. The three
// numbers are size, precision and scale; NUMERIC(12,3) therefore reads 0, 12, 3.
std::vector<TUniTypeCase> TSqliteFixture::TypeCases() const {
    return {
        {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
        // SQLite integer columns hold 64-bit values whatever their declared width.
        {"SMALLINT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
        {"INT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
        {"INTEGER", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
        {"REAL", TUniDataType::dtFloat, 0, 0, 0, TFieldType::ftFloat},
        {"NUMERIC(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
        {"VARCHAR(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
        {"CHAR(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
        {"TEXT", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
        {"BLOB", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
        {"DATE", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
        {"TIME", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
        {"DATETIME", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
    };
}

TUniDialectScript TSqliteFixture::DialectScript() const {
    TUniDialectScript s = TUniDriverFixture::DialectScript();
    // Bracketed and backquoted names, a trigger body whose statements and CASE ... END hold ';'.
    s.Script += QStringLiteral(
        "CREATE TABLE [odd;name] (`x;y` int);\n"
        "CREATE TRIGGER sc_t AFTER INSERT ON sc WHEN NEW.id = 6 BEGIN\n"
        "  INSERT INTO [odd;name] VALUES (7);\n"
        "  UPDATE sc SET t = t || CASE WHEN NEW.id = 6 THEN ';end' ELSE 'x;' END WHERE id = NEW.id;\n"
        "END;\n"
        "INSERT INTO sc VALUES (6, 'a;b');\n"
        "INSERT INTO sc SELECT 7, `x;y` || ';' FROM [odd;name] -- the trigger's row\n");
    // The appended text holds four statements: the table, the trigger up to its END, and two
    // inserts. A splitter that cut at a semicolon inside a name, a literal or the trigger body
    // would count more.
    s.Statements += 4;
    // Row 6 starts as 'a;b' and the trigger appends ';end'. The trigger also stores 7 in the oddly
    // named table, which the last insert turns into '7;'. That insert has id 7, so the WHEN clause
    // keeps the trigger from firing again.
    s.Rows << QStringLiteral("a;b;end") << QStringLiteral("7;");
    return s;
}

namespace {

// Constructing this object during static initialisation enters the driver in the suite. Each call
// of the factory builds a new fixture, and with it a new temporary folder.
const TUniFixtureRegistration sqliteRegistration("SQLite", 10,
                                                 [] { return std::make_shared<TSqliteFixture>(); });

} // namespace
