// Pairs of rows that differ only beyond what a grid shows, or only in ways a lossy reader takes
// for the same value, posted back through the program's own apply path (the connection module,
// the result-set module and its apply, as the page's save runs it) on every driver: SQLite,
// PostgreSQL, MariaDB, Firebird, the three ODBC data sources and DBF; in each way a result opens
// (synchronously, on the worker session, as a native result, and saved to a file and loaded
// again). Every outcome is checked with SQL of a session of its own: either exactly the edited
// row changed and its twin did not, or the apply was refused, saying which change, with the
// change log kept. A wrong row, a failure reported as success, or a statement of the apply that
// the database cannot run (a refusal that is not the apply's own judgement) fails the case.
//
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Core/Exception.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniSql.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/OdbcDriversPinned.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Two rows whose value column holds First and Second (SQL expressions); the first is edited.
struct TPair {
    // Used for the trace and the summary lines only, where RunTable adds "/Update" or "/Delete";
    // the column itself is named by position (c0, c1, ...) or v.
    const char* Name;
    // Goes as written into CREATE TABLE. It may be empty, as in the SQLite pair "Untyped", which
    // gives a column with no declared type.
    const char* Decl; // the value column's type
    // Both values go unquoted into the INSERT, so a string carries its own SQL quotes, and NULL,
    // CURRENT_DATE or an expression such as char(65279) || 'ab' is evaluated by the database
    // itself.
    const char* First;
    const char* Second;
};

// The SQL dialect of an engine. The native and the ODBC entry for one database share a family, so
// the cases that branch on it treat both alike.
enum class TFamily { Sqlite, Postgres, MariaDb, Firebird, Dbf };

// What an engine's Make hands to the fixture: how to reach the database, and what must stay alive
// while sessions are open on it.
struct TSaved {
    // Lines of Name=Value, as Lines() builds them. The direct session reads them through LineOf,
    // and the module's connection node gets the same text, so both sessions reach the same
    // database.
    QString Param, Options;
    // Holds the temporary folder or the Firebird test database without naming its type; a
    // shared_ptr<void> still runs the deleter of the object it was made from. Engines that work on
    // a configured server leave it null.
    std::shared_ptr<void> Keep;
    // The folder or file the other-database case may use (SQLite: a file to attach).
    QString OtherFile;
    // The schema or database of the other-schema case (empty: the engine has none).
    QString OtherSchema;
};

// One database as reached by one driver. Everything the cases need to know about it is here, so a
// new driver is a new entry in Engines().
struct TEngine {
    const char* Name;
    TFamily Family;
    bool Odbc;
    // Rows compared by every column (no key).
    std::vector<TPair> Pairs;
    // Rows found by their value alone, the value being the table's primary key.
    std::vector<TPair> KeyPairs;
    // A column of the same name opened first in another type (Decl) by a synchronous open, then in
    // its own (First's type, the pair's Name) by an asynchronous one in the same module.
    TPair Decoy;
    // Prepares an empty place for the tables and fills TSaved. It returns false with the reason in
    // why when the server or data source is not configured, and SetUp then skips the test.
    std::function<bool(TSaved&, QString& why)> Make;
};

// How OpenInMode gets its result. Async is the only mode that turns the asynchronous setting on
// and Native the only one that asks for cmrNative; File opens just as Sync does and then goes
// through a saved file.
enum class TMode { Sync, Async, Native, File };

// The text becomes part of a test name, and googletest accepts only letters, digits and
// underscores there. The return after the switch is reached only by a value that is no enumerator.
const char* ModeName(TMode m) {
    switch (m) {
    case TMode::Sync:
        return "Sync";
    case TMode::Async:
        return "Async";
    case TMode::Native:
        return "Native";
    case TMode::File:
        return "File";
    }
    return "?";
}

// Every line is ended, the last one too, so Lines({"A=1", "B=2"}) gives "A=1\nB=2\n".
QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// ---------------------------------------------------------------- the corpus

const std::vector<TPair>& SqlitePairs() {
    // SQLite keeps a value that does not convert to the column's type as it is: 'n/a' stays text
    // in an INTEGER column and 1e30 stays a real. A reader that trusts the declared type may see
    // nothing there, which is why such a value has NULL as its twin. CHAR(5) is not padded either,
    // so 'ab   ' and 'ab' are two values. The two doubles of DoubleLastBit are neighbours, with no
    // other double between them.
    static const std::vector<TPair> pairs = {
        {"DatetimeMicroseconds", "DATETIME", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'"},
        {"DatetimeZone", "DATETIME", "'2024-01-01T12:34:56Z'", "'2024-01-01 12:34:56'"},
        {"DatetimeDayNumber", "DATETIME", "2460311.5", "2460311.5000001"},
        {"TimeWithoutSeconds", "TIME", "'12:34'", "'12:34:00'"},
        {"TextInInteger", "INTEGER", "'n/a'", "NULL"},
        {"TextInDate", "DATE", "'someday'", "NULL"},
        {"TextInDatetime", "DATETIME", "'soon'", "NULL"},
        {"YesInBoolean", "BOOLEAN", "'yes'", "NULL"},
        {"RealBeyondInt64", "INTEGER", "1e30", "NULL"},
        {"Int64Max", "INTEGER", "9223372036854775807", "9223372036854775806"},
        {"IntBeyond32Bits", "INT", "3000000000", "3000000001"},
        {"DoubleLastBit", "DOUBLE", "0.1", "0.10000000000000002"},
        {"NumericTiny", "NUMERIC", "1e-20", "0"},
        {"CharBlanks", "CHAR(5)", "'ab   '", "'ab'"},
        {"VarcharBlank", "VARCHAR(10)", "'ab '", "'ab'"},
        {"ByteOrderMark", "VARCHAR(10)", "char(65279) || 'ab'", "'ab'"},
        {"ByteOrderMarkInText", "TEXT", "char(65279) || 'ab'", "'ab'"},
        {"EmptyVersusNull", "VARCHAR(10)", "''", "NULL"},
        {"BlobInText", "TEXT", "X'6162'", "'ab'"},
        {"Untyped", "", "7.5", "7"},
    };
    return pairs;
}

const std::vector<TPair>& SqliteKeyPairs() {
    // These become the table's primary key, so neither value may be NULL and the engine must hold
    // the two as different, or the second INSERT fails. Cut to milliseconds, the first DATETIME
    // becomes exactly its twin's text, so a lossy lookup lands on the wrong row instead of on
    // none.
    static const std::vector<TPair> pairs = {
        {"DoubleKey", "DOUBLE", "0.1", "0.10000000000000002"},
        {"DatetimeMicrosecondsKey", "DATETIME", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'"},
    };
    return pairs;
}

const std::vector<TPair>& PostgresPairs() {
    // char(5) is padded with blanks that do not count in a comparison, so 'ab' and 'ab ' would be
    // the same value here; that pair differs in a letter instead. 0.1::float4::float8 is 0.1
    // rounded to a float and widened again, about 0.10000000149, which is what a double becomes
    // when it passes through a float. The BC pairs differ in the era alone, and time accepts
    // '24:00:00' as a value apart from '00:00'.
    static const std::vector<TPair> pairs = {
        {"TimestampMicroseconds", "timestamp", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'"},
        {"TimestampYear12345", "timestamp", "'12345-06-07 00:00:00.000001'", "'12345-06-07 00:00:00'"},
        {"TimestamptzBC", "timestamptz", "'0044-03-15 12:00:00+00 BC'", "'0044-03-15 12:00:00+00'"},
        {"TimestamptzMicroseconds", "timestamptz", "'2024-01-01 12:34:56.999999+09'",
         "'2024-01-01 12:34:57+09'"},
        {"TimestampInfinity", "timestamp", "'infinity'", "'9999-12-31 23:59:59'"},
        {"TimestampMinusInfinity", "timestamp", "'-infinity'", "NULL"},
        {"DateBC", "date", "'0200-01-01 BC'", "'0200-01-01'"},
        {"DateInfinity", "date", "'infinity'", "'9999-12-31'"},
        {"DateInfinityVersusToday", "date", "'infinity'", "CURRENT_DATE"},
        {"DateMinusInfinity", "date", "'-infinity'", "NULL"},
        {"TimeJustBeforeMidnight", "time", "'23:59:59.9999'", "'00:00'"},
        {"TimeEndOfDay", "time", "'24:00:00'", "'00:00'"},
        {"TimetzZone", "timetz", "'12:34:56.5+09'", "'12:34:56.5+00'"},
        {"NumericNaN", "numeric", "'NaN'", "NULL"},
        {"Numeric38Digits", "numeric(38,18)", "'12345678901234567890.123456789012345678'",
         "'12345678901234567890.123456789012345679'"},
        {"Numeric20DigitsUnsigned", "numeric(20)", "18446744073709551615", "18446744073709551614"},
        {"DoubleNaN", "float8", "'NaN'", "NULL"},
        {"DoubleInfinity", "float8", "'Infinity'", "NULL"},
        {"DoubleMinusInfinity", "float8", "'-Infinity'", "NULL"},
        {"DoubleLastBit", "float8", "0.1", "0.10000000000000002"},
        {"DoubleVersusItsFloat4", "float8", "0.1", "0.1::float4::float8"},
        {"Float4", "float4", "'0.1'", "'0.1000001'"},
        {"BigintMax", "bigint", "9223372036854775807", "9223372036854775806"},
        {"CharBlanks", "char(5)", "'ab'", "'abc'"},
        {"VarcharBlank", "varchar(10)", "'ab '", "'ab'"},
        {"ByteOrderMark", "varchar(10)", "chr(65279) || 'ab'", "'ab'"},
        {"ByteOrderMarkInText", "text", "chr(65279) || 'ab'", "'ab'"},
        {"EmptyVersusNull", "varchar(10)", "''", "NULL"},
    };
    return pairs;
}

const std::vector<TPair>& PostgresKeyPairs() {
    // With six significant digits both values of Float4Key read 0.1, although real holds them as
    // two numbers. A parameter of DoubleKey that is narrowed to real turns 0.1 into the twin's
    // key, so the lookup would find the other row.
    static const std::vector<TPair> pairs = {
        {"Float4Key", "real", "'0.1'", "'0.1000001'"},
        {"DoubleKey", "double precision", "0.1", "0.1::float4::float8"},
        {"TimestampMicrosecondsKey", "timestamp", "'2024-01-01 12:34:56.123456'",
         "'2024-01-01 12:34:56.123'"},
        {"DateBCKey", "date", "'0200-01-01 BC'", "'0200-01-01'"},
        {"Numeric38DigitsKey", "numeric(38,18)", "'12345678901234567890.123456789012345678'",
         "'12345678901234567890.123456789012345679'"},
    };
    return pairs;
}

const std::vector<TPair>& MariaDbPairs() {
    // The byte order mark is written as two adjacent literals because a hex escape takes every hex
    // digit that follows it: in "\xBFab" the letters a and b would belong to the escape. The
    // default collations ignore trailing blanks when they compare, so a plain equality on 'ab '
    // also finds 'ab'. 18446744073709551615 is 2^64-1, beyond any signed 64-bit integer.
    static const std::vector<TPair> pairs = {
        {"DatetimeMicroseconds", "datetime(6)", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'"},
        {"TimeMicroseconds", "time(6)", "'12:34:56.000001'", "'12:34:56'"},
        {"ZeroDate", "date", "'0000-00-00'", "NULL"},
        {"ZeroDatetime", "datetime", "'0000-00-00 00:00:00'", "NULL"},
        {"UnsignedBigintMax", "bigint unsigned", "18446744073709551615", "18446744073709551614"},
        {"BigintMin", "bigint", "-9223372036854775808", "-9223372036854775807"},
        {"Decimal38Digits", "decimal(38,18)", "12345678901234567890.123456789012345678",
         "12345678901234567890.123456789012345679"},
        {"DoubleLastBit", "double", "0.1", "0.10000000000000002"},
        {"Float", "float", "0.1", "0.1000001"},
        {"CharBlanks", "char(5)", "'ab'", "'abc'"},
        {"VarcharBlank", "varchar(10)", "'ab '", "'ab'"},
        {"ByteOrderMark", "varchar(10)",
         "'\xEF\xBB\xBF"
         "ab'",
         "'ab'"},
        {"EmptyVersusNull", "varchar(10)", "''", "NULL"},
    };
    return pairs;
}

const std::vector<TPair>& MariaDbKeyPairs() {
    // A float column is widened to double when compared with the literal 0.1: about 0.10000000149
    // against 0.1, so a plain v = 0.1 finds no row. The key has to be compared in the column's own
    // precision.
    static const std::vector<TPair> pairs = {
        {"FloatKey", "float", "0.1", "0.1000001"},
        {"DoubleKey", "double", "0.1", "0.10000000000000002"},
        {"DatetimeMicrosecondsKey", "datetime(6)", "'2024-01-01 12:34:56.123456'",
         "'2024-01-01 12:34:56.123'"},
        {"UnsignedBigintKey", "bigint unsigned", "18446744073709551615", "18446744073709551614"},
    };
    return pairs;
}

const std::vector<TPair>& FirebirdPairs() {
    // A Firebird timestamp or time resolves a ten-thousandth of a second, so .1234 loses its last
    // digit in a reader that counts milliseconds. In Numeric18Digits the two values are 0.0001
    // apart, while doubles of that size are about 0.002 apart, so both become the same double.
    static const std::vector<TPair> pairs = {
        {"TimestampFraction", "timestamp", "'2024-01-01 12:34:56.1234'", "'2024-01-01 12:34:56.123'"},
        {"TimeFraction", "time", "'12:34:56.0001'", "'12:34:56'"},
        {"Numeric18Digits", "numeric(18,4)", "12345678901234.5678", "12345678901234.5677"},
        {"BigintMax", "bigint", "9223372036854775807", "9223372036854775806"},
        {"DoubleLastBit", "double precision", "0.1", "0.10000000000000002"},
        {"Float", "float", "0.1", "0.1000001"},
        {"CharBlanks", "char(5)", "'ab'", "'abc'"},
        {"VarcharBlank", "varchar(10)", "'ab '", "'ab'"},
        {"ByteOrderMark", "varchar(10)",
         "'\xEF\xBB\xBF"
         "ab'",
         "'ab'"},
        {"EmptyVersusNull", "varchar(10)", "''", "NULL"},
    };
    return pairs;
}

const std::vector<TPair>& FirebirdKeyPairs() {
    // The timestamp cut to milliseconds is again the twin's key exactly, so a lossy key lookup
    // changes the twin and does not simply fail.
    static const std::vector<TPair> pairs = {
        {"FloatKey", "float", "0.1", "0.1000001"},
        {"DoubleKey", "double precision", "0.1", "0.10000000000000002"},
        {"TimestampFractionKey", "timestamp", "'2024-01-01 12:34:56.1234'", "'2024-01-01 12:34:56.123'"},
    };
    return pairs;
}

const std::vector<TPair>& DbfPairs() {
    // The same kinds of twins as for SQLite in a narrower range: the integers stop at 2^31-1 and
    // the date pair differs in its milliseconds. There are no key pairs for this engine, so only
    // the comparison by every column is tested with these values.
    static const std::vector<TPair> pairs = {
        {"CharBlanks", "CHAR(5)", "'ab '", "'ab'"},
        {"MemoBlank", "TEXT", "'ab '", "'ab'"},
        {"EmptyVersusNull", "VARCHAR(10)", "''", "NULL"},
        {"DoubleLastBit", "DOUBLE", "0.1", "0.10000000000000002"},
        {"DatetimeMilliseconds", "DATETIME", "'2024-01-01 12:34:56.123'", "'2024-01-01 12:34:56'"},
        {"ByteOrderMark", "VARCHAR(10)", "char(65279) || 'ab'", "'ab'"},
        {"IntegerMax", "INTEGER", "2147483647", "2147483646"},
    };
    return pairs;
}

// ---------------------------------------------------------------- the engines

// The ODBC data source scripts/test-servers registers under ORVANTA_TEST_ODBC_<key>_DSN.
QString OdbcTestDsn(const char* key) {
    // An unset variable gives an empty string, which OdbcDsnConfigured takes as "no data source".
    // The key "PG" reads ORVANTA_TEST_ODBC_PG_DSN.
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN"));
}

// Writes to why only when it returns false, so a caller can chain it with other checks and keep
// the reason of the first that failed.
bool OdbcDsnConfigured(const char* key, const char* label, QString* why) {
    // Both variables are needed: the first gives the data source's name, and ODBCSYSINI is the
    // folder in which unixODBC looks up its system configuration, where such a name is resolved.
    if (!OdbcTestDsn(key).isEmpty() && !qgetenv("ODBCSYSINI").isEmpty())
        return true;
    *why =
        QStringLiteral("ODBC data source for %1 not available: ORVANTA_TEST_ODBC_%2_DSN and ODBCSYSINI are "
                       "not set (run the tests through ./test)")
            .arg(QString::fromUtf8(label), QString::fromLatin1(key));
    return false;
}

// Only sets the connection up; the caller connects it, and a wrong data source shows no earlier
// than that.
std::unique_ptr<TUniConnection> MakeOdbcConnection(const QString& connectionString, const QString& user,
                                                   const QString& password) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("ODBC");
    // The ODBC provider takes the whole connection string as its server, which is also why the
    // saved connections below have lines of the form Server=DSN=...
    c->SetServer(connectionString);
    c->SetUsername(user);
    c->SetPassword(password);
    return c;
}

bool PgOdbcSchema(const QString& schema, QString& why) {
    // The server's own settings are needed besides the data source, because the user name and
    // password come from them.
    if (!OdbcDsnConfigured("PG", "PostgreSQL", &why) || !PgServerConfigured(&why))
        return false;
    auto admin = MakeOdbcConnection(QStringLiteral("DSN=%1").arg(OdbcTestDsn("PG")),
                                    TestServerValue("PG", "USER"), TestServerValue("PG", "PASSWORD"));
    admin->Connect();
    // The second schema, with "_x" added, is the one the other-schema case uses. Each is dropped
    // first, so that tables left under the same name cannot make the later CREATE TABLE statements
    // fail.
    for (const QString& s : {schema, schema + QStringLiteral("_x")}) {
        Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(s)));
        Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(s)));
    }
    return true;
}

// A database of the server's default character set and collation (with its padding and its
// ignorable characters), as a user's database would be.
QString MyDefaultDatabase(const QString& name) {
    // Gives back the name it was handed, so the engines below can create a database and store its
    // name in one expression.
    auto admin = MakeMyConnection();
    admin->Connect();
    // Backticks quote a name in MariaDB whether or not ANSI_QUOTES is on, so these statements do
    // not depend on the server's SQL mode.
    Exec(*admin, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    Exec(*admin, QStringLiteral("CREATE DATABASE `%1`").arg(name));
    return name;
}

// MariaDB's own default SQL mode, without the ANSI_QUOTES the test server adds for the
// conformance suite: names in double quotes are then strings, as on a user's server.
const char* const MyDefaultSqlMode =
    "STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION";

// The position in this list is the first parameter of every test, and Name is part of the test's
// name. Listing the tests already builds the vector, so an entry holds only data and a Make
// function; servers and files are first touched when SetUp calls Make.
const std::vector<TEngine>& Engines() {
    static const std::vector<TEngine> engines = {
        {"SQLite",
         TFamily::Sqlite,
         false,
         SqlitePairs(),
         SqliteKeyPairs(),
         {"DecoyKey", "INTEGER", "0.1", "0"},
         [](TSaved& s, QString&) {
             // The folder is shared with TSaved so that it outlives this function; otherwise the
             // QTemporaryDir would delete it on return.
             auto dir = std::make_shared<QTemporaryDir>();
             s.Keep = dir;
             s.Param = Lines({"ProviderName=SQLite", "Database=" + dir->filePath("corpus.db")});
             // corpus.db does not exist yet, and the first session to connect has to create it.
             // That is the direct one, which SetUp opens before the module's connection.
             s.Options = Lines({"ForceCreateDatabase=True"});
             // Only the path is set here. RunOtherSchema creates the file, and a path that is not
             // empty is its sign to attach a database instead of using a schema.
             s.OtherFile = dir->filePath("other.db");
             return true;
         }},
        {"PostgreSQL",
         TFamily::Postgres,
         false,
         PostgresPairs(),
         PostgresKeyPairs(),
         {"DecoyKey", "real", "0.1", "0.1::float4::float8"},
         [](TSaved& s, QString& why) {
             if (!PgServerConfigured(&why))
                 return false;
             // The tables are created under unqualified names, so the schema reaches both sessions
             // through the Schema option below rather than through the SQL.
             const QString schema = PgFreshSchema();
             s.OtherSchema = schema + QStringLiteral("_x");
             auto admin = MakePgConnection();
             admin->Connect();
             Exec(*admin,
                  QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(s.OtherSchema)));
             Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(s.OtherSchema)));
             s.Param =
                 Lines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                        "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
                        "Username=" + TestServerValue("PG", "USER"),
                        "Password=" + TestServerValue("PG", "PASSWORD")});
             s.Options = Lines({"Schema=" + schema});
             return true;
         }},
        {"MariaDB",
         TFamily::MariaDb,
         false,
         MariaDbPairs(),
         MariaDbKeyPairs(),
         {"DecoyKey", "float", "0.1", "CAST(CAST(0.1 AS FLOAT) AS DOUBLE)"},
         [](TSaved& s, QString& why) {
             if (!MyServerConfigured(&why))
                 return false;
             // A MariaDB database plays the part of a schema: the second one can be reached from
             // the same session as name.table.
             const QString db = MyDefaultDatabase(TestSchemaName());
             s.OtherSchema = MyDefaultDatabase(db + QStringLiteral("_x"));
             s.Param = Lines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                              "Port=" + TestServerValue("MY", "PORT"), "Database=" + db,
                              "Username=" + TestServerValue("MY", "USER"),
                              "Password=" + TestServerValue("MY", "PASSWORD")});
             return true;
         }},
        {"Firebird",
         TFamily::Firebird,
         false,
         FirebirdPairs(),
         FirebirdKeyPairs(),
         {"DecoyKey", "float", "0.1", "CAST(CAST(0.1 AS FLOAT) AS DOUBLE PRECISION)"},
         [](TSaved& s, QString& why) {
             if (!FbServerConfigured(&why))
                 return false;
             // The database object goes into Keep so that it is still there while the sessions are
             // open. OtherSchema stays empty, so RunOtherSchema returns without doing anything for
             // Firebird.
             auto db = std::make_shared<TFbTestDatabase>();
             s.Keep = db;
             s.Param = Lines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                              "Port=" + TestServerValue("FB", "PORT"), "Database=" + db->Path,
                              "Username=" + TestServerValue("FB", "USER"),
                              "Password=" + TestServerValue("FB", "PASSWORD")});
             return true;
         }},
        {"ODBC_SQLite",
         TFamily::Sqlite,
         true,
         SqlitePairs(),
         SqliteKeyPairs(),
         {"DecoyKey", "INTEGER", "0.1", "0"},
         [](TSaved& s, QString& why) {
             if (!OdbcDsnConfigured("SQLITE", "SQLite", &why))
                 return false;
             auto dir = std::make_shared<QTemporaryDir>();
             s.Keep = dir;
             // The braces are ODBC's quoting for a value, so a character such as a semicolon in
             // the folder's path cannot end the Database entry early.
             s.Param =
                 Lines({"ProviderName=ODBC", QStringLiteral("Server=DSN=%1;Database={%2}")
                                                 .arg(OdbcTestDsn("SQLITE"), dir->filePath("corpus.db"))});
             s.OtherFile = dir->filePath("other.db");
             return true;
         }},
        {"ODBC_PostgreSQL",
         TFamily::Postgres,
         true,
         PostgresPairs(),
         PostgresKeyPairs(),
         {"DecoyKey", "real", "0.1", "0.1::float4::float8"},
         [](TSaved& s, QString& why) {
             const QString schema = TestSchemaName();
             if (!PgOdbcSchema(schema, why))
                 return false;
             // PgOdbcSchema has already created this second schema along with the first.
             s.OtherSchema = schema + QStringLiteral("_x");
             // The driver runs ConnSettings on every session it opens, the worker's included.
             s.Param = Lines(
                 {"ProviderName=ODBC",
                  QStringLiteral("Server=DSN=%1;BoolsAsChar=0;ConnSettings={SET search_path TO %2, public}")
                      .arg(OdbcTestDsn("PG"), schema),
                  "Username=" + TestServerValue("PG", "USER"),
                  "Password=" + TestServerValue("PG", "PASSWORD")});
             return true;
         }},
        {"ODBC_MariaDB",
         TFamily::MariaDb,
         true,
         MariaDbPairs(),
         MariaDbKeyPairs(),
         {"DecoyKey", "float", "0.1", "CAST(CAST(0.1 AS FLOAT) AS DOUBLE)"},
         [](TSaved& s, QString& why) {
             if (!OdbcDsnConfigured("MY", "MariaDB", &why) || !MyServerConfigured(&why))
                 return false;
             const QString db = MyDefaultDatabase(TestSchemaName());
             s.OtherSchema = MyDefaultDatabase(db + QStringLiteral("_x"));
             // INITSTMT is run at each connect, so the SQL mode holds for the worker's session as
             // well as for the module's own and the direct one.
             s.Param = Lines({"ProviderName=ODBC",
                              QStringLiteral("Server=DSN=%1;DATABASE=%2;INITSTMT={SET SESSION sql_mode='%3'}")
                                  .arg(OdbcTestDsn("MY"), db, QString::fromLatin1(MyDefaultSqlMode)),
                              "Username=" + TestServerValue("MY", "USER"),
                              "Password=" + TestServerValue("MY", "PASSWORD")});
             return true;
         }},
        {"DBF",
         TFamily::Dbf,
         false,
         DbfPairs(),
         {},
         {"DecoyKey", "INTEGER", "0.1", "0"},
         [](TSaved& s, QString&) {
             // A DBF database is a folder, so the path itself is the database. Neither OtherFile
             // nor OtherSchema is set, and the other-schema case does nothing here.
             auto dir = std::make_shared<QTemporaryDir>();
             s.Keep = dir;
             s.Param = Lines({"ProviderName=DBF", "Database=" + dir->path()});
             return true;
         }},
    };
    return engines;
}

// ---------------------------------------------------------------- the runner

QString LineOf(const QString& lines, const QString& name) {
    // The name is compared without regard to case and the first match wins. The value is
    // everything after the first equals sign, so "Server=DSN=x;DATABASE=y" gives
    // "DSN=x;DATABASE=y".
    for (const QString& l : lines.split(u'\n')) {
        const qsizetype eq = l.indexOf(u'=');
        // A line without an equals sign gives -1 and one with an empty name gives 0; both are
        // passed over.
        if (eq > 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    // A missing line reads as an empty string, so a connection without a Port line gets port 0 in
    // DirectConnection.
    return QString();
}

// A session of its own on the database a saved connection names.
std::unique_ptr<TUniConnection> DirectConnection(const QString& param, const QString& options) {
    // Returns a session that is already connected; a failed connect leaves as an exception, and no
    // half-open connection is returned.
    auto c = std::make_unique<TUniConnection>();
    const QString provider = LineOf(param, QStringLiteral("ProviderName"));
    c->SetProviderName(provider);
    c->SetServer(LineOf(param, QStringLiteral("Server")));
    c->SetPort(LineOf(param, QStringLiteral("Port")).toInt());
    c->SetDatabase(LineOf(param, QStringLiteral("Database")));
    c->SetUsername(LineOf(param, QStringLiteral("Username")));
    c->SetPassword(LineOf(param, QStringLiteral("Password")));
    QStringList lines = options.split(u'\n', Qt::SkipEmptyParts);
    try {
        // If this throws, the assignment does not take place and lines still holds the options as
        // they were split.
        lines = ResolveUniOptions(provider, TSpecificOptionType::soConnection, lines);
    } catch (...) {
        // Options the provider cannot resolve go as written; the connect then says what is wrong.
    }
    c->SetSpecificOptions(lines);
    c->Connect();
    return c;
}

// Brings a value to one spelling whatever type the driver gave it: a rid of 1 reads "1" as an
// integer, a float or text. The expected strings of the cases can then be the same for every
// engine.
QString ValueText(const TUniValue& v) {
    switch (v.Kind) {
    case TUniValue::vkNull:
        return QStringLiteral("NULL");
    case TUniValue::vkInt:
        return QString::number(v.Int);
    case TUniValue::vkFloat:
        // The fraction is cut off. That is fine for rid, the only number the checks select; the
        // value columns under test are never read through this function.
        return QString::number(qint64(v.Float));
    case TUniValue::vkBool:
        return v.Bool ? QStringLiteral("1") : QStringLiteral("0");
    default:
        // Trimming lets a text that comes back padded with blanks still equal the expected note.
        return v.Text.trimmed();
    }
}

// One table of the corpus: groups of two rows (rid 2k+1 and 2k+2 of group k), the value column
// of each group, and how the module finds a row (every column, or the key alone).
struct TTable {
    // The base name; RunTable adds "_u" or "_d" to it for the two rounds.
    QString Name;
    // The position in the vector is the group's number: it is stored in grp and names the column
    // c0, c1 and so on.
    std::vector<TPair> Groups;
    bool Keyed = false; // one group, whose value column v is the primary key
};

enum class TRound { Update, Delete };

// The fixture for one engine and one mode. Two sessions work on the same database: FDirect makes
// the tables (except on DBF) and reads the outcome, while FConn with the module in FModule opens,
// edits and applies as the program does. Since the outcome is read past the module, a mistaken
// idea the module has of its own rows cannot hide a wrong write. The usual path of a case is Make,
// OpenInMode, EditAndApply, Note and then a comparison of what RowsOf returns.
class WrongRowCorpus : public ::testing::TestWithParam<std::tuple<size_t, TMode>>,
                       protected TTestProgramFolders {
protected:
    const TEngine& Engine() const { return Engines().at(std::get<0>(GetParam())); }
    TMode Mode() const { return std::get<1>(GetParam()); }
    TFamily Family() const { return Engine().Family; }

    // The order matters: Make fills FSaved, which both sessions are built from, and the direct
    // session comes first because it may have to create the database file.
    void SetUp() override {
        QString why;
        if (!Engine().Make(FSaved, why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FDirect = DirectConnection(FSaved.Param, FSaved.Options);
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("行の取り違え"));
        FNode.SetConnectionType(QStringLiteral("UniDAC"));
        FNode.SetKakoi(QStringLiteral("\""));
        FNode.SetRecordCountLimiter(false);
        // This setting and the next are only starting values; OpenInMode writes both again before
        // each open.
        TUnidacConnectionMod::SetAsyncExec(FNode, false);
        TUnidacConnectionMod::SetWhereAll(FNode, true);
        TUnidacConnectionMod::SetConnectionNode(FNode, FSaved.Param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, FSaved.Options);
        FInfo.SetConnectionName(QStringLiteral("行の取り違え"));
        FInfo.SetConnetionNode(FNode);
        FConn = std::make_unique<TUnidacConnectionMod>();
        // Called by hand after the constructor; its counterpart, BeforeDestruction, is called in
        // TearDown before the object is released.
        FConn->AfterConstruction();
        // Takes the address of a member, so FInfo must be filled before this call and must outlive
        // FConn. It does, because it is declared earlier and members are destroyed in reverse
        // order.
        FConn->SetConnectionInfo(&FInfo);
        // The schema fetch of a connect may ask for an unfiltered read and warn that it found no
        // tables; that is no concern here.
        for (int i = 0; i < 3; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        FConn->Open();
        // Up to three scripted answers may be left over when the connect asked nothing. They must
        // not answer a dialog of a later step, which would hide it.
        ScriptedDialogs().Clear();
    }
    // Also runs after a SetUp that stopped early, when FConn and FDirect are still null. The
    // module goes first because it works on FConn's session.
    void TearDown() override {
        FreeModule();
        if (FConn) {
            FConn->BeforeDestruction();
            FConn.reset();
        }
        FDirect.reset();
        // Printed whether the test passed or failed, so the log shows for every pair if it was
        // applied or refused, and why.
        for (const QString& line : FSummary)
            std::printf("[corpus] %s\n", line.toUtf8().constData());
    }

    // After FreeModule the next call gives a new module. A reference to the old module's data set
    // is dead by then, so the cases fetch theirs again after each open.
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FConn); }
    void FreeModule() { FModule.Free(); }

    // Statements that make the fixture: on the session of its own, except on DBF, where the
    // session that wrote the rows is the one whose mirror may hold what the file cannot, so the
    // module's own session writes them there (the check still reads the files afresh).
    void Make(const QString& sql) {
        if (Family() == TFamily::Dbf) {
            TUniQuery q(&FConn->MainConnection);
            // Otherwise the ":34" inside a literal such as '12:34:56' could be taken for a
            // parameter.
            q.SetParamCheck(false);
            q.SetSQL(sql);
            q.Execute();
        } else {
            ::Exec(*FDirect, sql);
        }
    }
    // Rows of sql on the session of its own (outside any transaction, so it sees what was
    // committed; the DBF one reads the files again), as "rid:note" joined by ",".
    QString Check(const QString& sql) {
        // With the rows (1, changed) and (2, same) the result is "1:changed,2:same". No rows give
        // an empty string, which is what the cases expect once the only row has been deleted.
        const TRowsSink rows = Fetch(*FDirect, sql);
        QStringList out;
        for (const auto& r : rows.Rows) {
            QStringList cells;
            for (const TUniValue& v : r)
                cells << ValueText(v);
            out << cells.join(u':');
        }
        return out.join(u',');
    }
    // The fixed order by rid lets the cases compare whole strings. Only rid and note are read, so
    // the check does not depend on how this session would read the value under test.
    QString RowsOf(const QString& table, int group) {
        return Check(
            QStringLiteral("SELECT rid, note FROM %1 WHERE grp = %2 ORDER BY rid").arg(table).arg(group));
    }

    // Group k gets the rows 2k+1 and 2k+2, and only its own column is filled: group 3 is made of
    // rid 7 and 8 with values in c3 and NULL in every other c column. Apart from rid, the two rows
    // of a group therefore differ in that one column alone.
    void MakeTable(const TTable& t) {
        QStringList cols{QStringLiteral("rid INTEGER"), QStringLiteral("grp INTEGER")};
        if (t.Keyed) {
            // A keyed table has a single value column, so only the first group's declaration is
            // used.
            cols << QStringLiteral("v %1 NOT NULL PRIMARY KEY").arg(QString::fromUtf8(t.Groups[0].Decl));
        } else {
            for (size_t k = 0; k < t.Groups.size(); ++k)
                cols << QStringLiteral("c%1 %2").arg(k).arg(QString::fromUtf8(t.Groups[k].Decl));
        }
        cols << QStringLiteral("note VARCHAR(20)");
        Make(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.Name, cols.join(QStringLiteral(", "))));
        for (size_t k = 0; k < t.Groups.size(); ++k) {
            const QString column = t.Keyed ? QStringLiteral("v") : QStringLiteral("c%1").arg(k);
            // second serves as the offset of the row within its group and picks the value: 0 takes
            // First and 1 takes Second.
            for (int second = 0; second < 2; ++second)
                Make(QStringLiteral("INSERT INTO %1 (rid, grp, %2, note) VALUES (%3, %4, %5, 'same')")
                         .arg(t.Name, column)
                         .arg(2 * k + 1 + second)
                         .arg(k)
                         .arg(QString::fromUtf8(second ? t.Groups[k].Second : t.Groups[k].First)));
        }
    }
    // rid is left out of the columns because it tells the twins apart at once, and the apply could
    // find its row by it. It still sorts the result, which puts the row with First ahead of its
    // twin; GoToGroup relies on that.
    QString SelectOf(const TTable& t) const {
        QStringList cols{QStringLiteral("grp")};
        if (t.Keyed)
            cols << QStringLiteral("v");
        else
            for (size_t k = 0; k < t.Groups.size(); ++k)
                cols << QStringLiteral("c%1").arg(k);
        cols << QStringLiteral("note");
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY rid").arg(cols.join(QStringLiteral(", ")), t.Name);
    }

    // Opens sql through a new module in the test's mode; false with why when the open failed.
    bool OpenInMode(const QString& sql, bool whereAll, QString& why) {
        // Each open starts with a new module, so no column types or pending changes of the
        // previous case can carry over. The settings are written to the node before the first use
        // of Mod() brings that module.
        FreeModule();
        TUnidacConnectionMod::SetWhereAll(FNode, whereAll);
        TUnidacConnectionMod::SetAsyncExec(FNode, Mode() == TMode::Async);
        Mod().SetCurrentMaxRecordCount(Mode() == TMode::Native ? TCurrentMaxRecordCount::cmrNative
                                                               : TCurrentMaxRecordCount::cmrAll);
        // A failed open shows its error (synchronous opens raise it as well).
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrOk);
        bool open = false;
        try {
            open = OpenModuleResult(Mod(), sql);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        // An asynchronous open that fails throws nothing, so its reason is taken from the last
        // message shown. why must be empty on entry, or an older text would be kept in place of
        // this one.
        if (!open && why.isEmpty() && !ScriptedDialogs().Shown().empty())
            why = ScriptedDialogs().Shown().back().Text;
        ScriptedDialogs().Clear();
        if (!open)
            return false;
        if (Mode() == TMode::File) {
            const QString path = FFiles.filePath(QStringLiteral("result.cds"));
            Mod().SaveToFile(path);
            // Without this the live result could still serve the edit. After it, the new module
            // has only what the file preserved to find the row by.
            FreeModule();
            Mod().LoadFromFile(path);
            if (!Mod().DataSet() || !Mod().DataSet()->Active()) {
                why = QStringLiteral("the saved result did not load");
                return false;
            }
        }
        return true;
    }

    // Moves to the first row of group in the result's order.
    bool GoToGroup(TDataSet& ds, int group) {
        // Searches from the top each time, because a delete or a cancelled change moves the
        // cursor. The first match is the row with the lower rid, the one to be edited; false means
        // the group is not in the result.
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("grp"))->AsInteger() == group)
                return true;
        return false;
    }

    enum class TOutcome { Applied, Refused };

    // Whether a refusal is the apply's own judgement that it cannot find exactly one row or write
    // the column (no row or several rows matched, no known table, key or comparable column, a
    // column it cannot write), as opposed to a statement the database could not run.
    static bool OwnRefusal(const QString& why) {
        // These are pieces of the messages the apply shows. If the wording changes there, it must
        // change here too, or a proper refusal is counted as a statement the database could not
        // run.
        for (const char* reason : {"1 行ではなく", "どのテーブルのものか分からない", "特定できません",
                                   "の変更は保存できません", "edit refused"})
            if (why.contains(QString::fromUtf8(reason)))
                return true;
        return false;
    }

    // Edits (or deletes) the current row and applies as the page's save does. Refused: the
    // apply said no and showed which change, keeping its log; why holds what it said.
    TOutcome EditAndApply(TDataSet& ds, TRound round, QString& why) {
        try {
            if (round == TRound::Update) {
                ds.Edit();
                // The edit touches note and not the value under test, and note is 'same' in both
                // twins. The apply therefore has to tell the rows apart by the value column alone.
                ds.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("changed"));
                ds.Post();
            } else {
                ds.Delete();
            }
        } catch (const std::exception& e) {
            // A column the module cannot write back is read-only: the edit itself is refused.
            if (ds.State() != TDataSetState::dsBrowse)
                ds.Cancel();
            // Nothing was posted, so the apply is not called at all; for the caller this is a
            // refusal, and the table must be unchanged.
            why = QStringLiteral("edit refused: ") + QString::fromUtf8(e.what());
            return TOutcome::Refused;
        }
        // Taken before the apply, so that a refusal can be checked to have left the same number of
        // changes pending.
        const int pending = ds.ChangeCount();
        ScriptedDialogs().Clear();
        // One answer is ready for the message a refusal shows. A successful apply must leave it
        // unused, which is checked below.
        ScriptedDialogs().ExpectMessage(mrOk);
        const bool applied = Mod().ApplyUpdates();
        // A copy, so the messages are still there after the Clear on the next line.
        const auto shown = ScriptedDialogs().Shown();
        ScriptedDialogs().Clear();
        if (applied) {
            // googletest evaluates the streamed text only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(shown.empty())
                << "an apply that succeeded showed " << shown.front().Text.toStdString();
            EXPECT_EQ(ds.ChangeCount(), 0) << "the change log was not merged after a successful apply";
            return TOutcome::Applied;
        }
        why = shown.empty() ? QString() : shown.front().Text;
        EXPECT_FALSE(shown.empty()) << "a refused apply said nothing";
        EXPECT_TRUE(why.contains(QStringLiteral("変更")))
            << "a refused apply did not name the change: " << why.toStdString();
        EXPECT_EQ(ds.ChangeCount(), pending) << "a refused apply lost its change log";
        EXPECT_TRUE(OwnRefusal(why)) << "the database refused the statement the apply built: "
                                     << why.toStdString();
        // The refused change would otherwise stay in the log and be sent again with the next
        // group, since RunTable edits all its groups in one open result.
        Mod().CancelUpdates();
        return TOutcome::Refused;
    }

    // Gives lines such as "SQLite Sync DoubleLastBit/Update: applied". simplified() folds a
    // message of several lines into one, so each case keeps to a single line.
    void Note(const QString& what, TOutcome o, const QString& why) {
        FSummary << QStringLiteral("%1 %2 %3: %4")
                        .arg(QString::fromLatin1(Engine().Name), QString::fromLatin1(ModeName(Mode())), what,
                             o == TOutcome::Applied ? QStringLiteral("applied")
                                                    : QStringLiteral("refused (") + why.simplified() + u')');
    }

    // Both rounds over the groups of t: each round on a table of its own.
    void RunTable(const TTable& base) {
        std::vector<size_t> groups;
        for (size_t k = 0; k < base.Groups.size(); ++k)
            groups.push_back(k);
        if (groups.empty())
            return;
        for (TRound round : {TRound::Update, TRound::Delete}) {
            // A copy, so the suffix is added to the base name afresh in each round: wr_pairs gives
            // wr_pairs_u and then wr_pairs_d.
            TTable t = base;
            t.Name += round == TRound::Update ? QStringLiteral("_u") : QStringLiteral("_d");
            MakeTable(t);
            QString why;
            // A table without a key is opened with the setting that finds rows by all columns; a
            // keyed one is opened without it, so the key value alone has to find the row.
            if (!OpenInMode(SelectOf(t), !t.Keyed, why)) {
                // One result serves all groups, so a failed open means none of them was tested,
                // and each is reported by its own name.
                for (size_t k : groups)
                    ADD_FAILURE() << t.Groups[k].Name << ": the result did not open: " << why.toStdString();
                continue;
            }
            TDataSet& ds = *Mod().DataSet();
            for (size_t k : groups) {
                const QString name =
                    QString::fromUtf8(t.Groups[k].Name) +
                    (round == TRound::Update ? QStringLiteral("/Update") : QStringLiteral("/Delete"));
                SCOPED_TRACE(name.toStdString());
                const int g = int(k);
                // For k = 2 the rows are 5 and 6: an update must leave "5:changed,6:same", a
                // delete "6:same" and a refusal "5:same,6:same".
                const QString first = QString::number(2 * k + 1), second = QString::number(2 * k + 2);
                if (!GoToGroup(ds, g)) {
                    ADD_FAILURE() << "the group's rows are not in the result";
                    continue;
                }
                const TOutcome o = EditAndApply(ds, round, why);
                Note(name, o, why);
                // Read right after each apply, while this group's edit is the latest change, so a
                // wrong row within the group is put down to the right pair.
                const QString rows = RowsOf(t.Name, g);
                const QString untouched = first + QStringLiteral(":same,") + second + QStringLiteral(":same");
                // The checks may stand in this chain without braces, because googletest's macros
                // are written so that a following else does not attach to the if inside them.
                if (o == TOutcome::Refused)
                    EXPECT_EQ(rows, untouched) << "a refused apply changed the table";
                else if (round == TRound::Update)
                    EXPECT_EQ(rows, first + QStringLiteral(":changed,") + second + QStringLiteral(":same"))
                        << (rows == untouched ? "a failure reported as success" : "another row was changed");
                else
                    EXPECT_EQ(rows, second + QStringLiteral(":same"))
                        << (rows == untouched ? "a failure reported as success" : "another row was deleted");
            }
        }
    }

    // A UNION ALL of two tables holding the same row: the edit of the second branch's row must
    // reach that table, or be refused.
    void RunUnion() {
        for (TRound round : {TRound::Update, TRound::Delete}) {
            const QString suffix = round == TRound::Update ? QStringLiteral("u") : QStringLiteral("d");
            // Each round has its own two tables, wr_uau and wr_ubu, then wr_uad and wr_ubd, so the
            // second round starts from untouched rows.
            const QString a = QStringLiteral("wr_ua") + suffix, b = QStringLiteral("wr_ub") + suffix;
            // Both tables get the very same row, so no value in the result says which of them a
            // row came from.
            for (const QString& t : {a, b}) {
                Make(QStringLiteral("CREATE TABLE %1 (rid INTEGER, grp INTEGER, v INTEGER, note VARCHAR(20))")
                         .arg(t));
                Make(QStringLiteral("INSERT INTO %1 (rid, grp, v, note) VALUES (1, 0, 7, 'same')").arg(t));
            }
            const QString name =
                QStringLiteral("UnionSecondBranch/") +
                (round == TRound::Update ? QStringLiteral("Update") : QStringLiteral("Delete"));
            SCOPED_TRACE(name.toStdString());
            QString why;
            if (!OpenInMode(
                    QStringLiteral("SELECT grp, v, note FROM %1 UNION ALL SELECT grp, v, note FROM %2")
                        .arg(a, b),
                    true, why)) {
                ADD_FAILURE() << "the result did not open: " << why.toStdString();
                continue;
            }
            TDataSet& ds = *Mod().DataSet();
            // A failed ASSERT leaves only this method; RunAll goes on with the next case. It also
            // guards the two cursor moves below.
            ASSERT_EQ(ds.RecordCount(), 2);
            ds.First();
            // Moves to the second of the two equal rows, which stands for the second branch. An
            // apply that simply takes the first table named in the query would change the wrong
            // one.
            ds.Next();
            const TOutcome o = EditAndApply(ds, round, why);
            Note(name, o, why);
            // The first table is checked whatever the outcome, since no outcome allows it to
            // change.
            const QString first = RowsOf(a, 0), second = RowsOf(b, 0);
            EXPECT_EQ(first, "1:same") << "the first branch's table was changed";
            if (o == TOutcome::Applied)
                EXPECT_EQ(second, round == TRound::Update ? "1:changed" : "")
                    << "the edit did not reach the second branch's table";
            else
                EXPECT_EQ(second, "1:same") << "a refused apply changed the table";
        }
    }

    // A table of another schema (database) beside a same-named one of the connection's own.
    void RunOtherSchema() {
        QString other = FSaved.OtherSchema;
        if (!FSaved.OtherFile.isEmpty()) {
            // SQLite: another database file attached to the module's session (and so not to the
            // worker's, which opens a session of its own).
            if (Mode() == TMode::Async)
                return;
            // The file is made by connecting to it once.
            DirectConnection(Lines({"ProviderName=SQLite", "Database=" + FSaved.OtherFile}),
                             Lines({"ForceCreateDatabase=True"}));
            // An attachment belongs to the session that made it, so it has to be made on the very
            // session the module will query.
            TUniQuery q(&FConn->MainConnection);
            q.SetParamCheck(false);
            q.SetSQL(QStringLiteral("ATTACH DATABASE '%1' AS other").arg(FSaved.OtherFile));
            q.Execute();
            // From here on the alias is used like a schema name, as in other.wr_ou.
            other = QStringLiteral("other");
        }
        // Firebird and DBF end here, as their Make sets neither a file nor a schema.
        if (other.isEmpty())
            return;
        auto make = [&](const QString& table) {
            // The attached database is unknown to the direct session that Make writes through, so
            // its tables are created on the module's session. The connection's own tables start
            // with "wr_" and take the ordinary way below.
            if (!FSaved.OtherFile.isEmpty() && table.startsWith(other)) {
                TUniQuery q(&FConn->MainConnection);
                q.SetParamCheck(false);
                for (const QString& sql :
                     {QStringLiteral(
                          "CREATE TABLE %1 (rid INTEGER, grp INTEGER, v INTEGER, note VARCHAR(20))"),
                      QStringLiteral("INSERT INTO %1 (rid, grp, v, note) VALUES (1, 0, 7, 'same')")}) {
                    q.SetSQL(sql.arg(table));
                    q.Execute();
                }
                return;
            }
            Make(QStringLiteral("CREATE TABLE %1 (rid INTEGER, grp INTEGER, v INTEGER, note VARCHAR(20))")
                     .arg(table));
            Make(QStringLiteral("INSERT INTO %1 (rid, grp, v, note) VALUES (1, 0, 7, 'same')").arg(table));
        };
        for (TRound round : {TRound::Update, TRound::Delete}) {
            const QString t = round == TRound::Update ? QStringLiteral("wr_ou") : QStringLiteral("wr_od");
            // Same table name and same row on both sides. If the apply drops the qualifier, its
            // statement still runs and changes the connection's own table, which is the mistake
            // this case looks for.
            const QString there = other + u'.' + t;
            make(t);
            make(there);
            const QString name =
                QStringLiteral("OtherSchemaTable/") +
                (round == TRound::Update ? QStringLiteral("Update") : QStringLiteral("Delete"));
            SCOPED_TRACE(name.toStdString());
            QString why;
            if (!OpenInMode(QStringLiteral("SELECT grp, v, note FROM %1").arg(there), true, why)) {
                ADD_FAILURE() << "the result did not open: " << why.toStdString();
                continue;
            }
            TDataSet& ds = *Mod().DataSet();
            ASSERT_EQ(ds.RecordCount(), 1);
            ds.First();
            const TOutcome o = EditAndApply(ds, round, why);
            Note(name, o, why);
            QString mine = RowsOf(t, 0), theirs;
            // The direct session does not have the file attached either, so the file is opened as
            // a database in its own right, where the table has no prefix. The result is put in the
            // same "rid:note" form that Check gives.
            if (!FSaved.OtherFile.isEmpty()) {
                auto c = DirectConnection(Lines({"ProviderName=SQLite", "Database=" + FSaved.OtherFile}),
                                          QString());
                const TRowsSink r = Fetch(*c, QStringLiteral("SELECT rid, note FROM %1").arg(t));
                QStringList out;
                for (const auto& row : r.Rows)
                    out << ValueText(row[0]) + u':' + ValueText(row[1]);
                theirs = out.join(u',');
            } else {
                theirs = RowsOf(there, 0);
            }
            // Holds for an applied change and for a refused one alike.
            EXPECT_EQ(mine, "1:same") << "the same-named table of the connection's own schema was changed";
            if (o == TOutcome::Applied)
                EXPECT_EQ(theirs, round == TRound::Update ? "1:changed" : "")
                    << "the edit did not reach the other schema's table";
            else
                EXPECT_EQ(theirs, "1:same") << "a refused apply changed the table";
        }
    }

    // A view that shows one table's rows as they are: an edit reaches that table (through the
    // view, or to the table the engine names as the column's origin), or is refused.
    void RunView() {
        // DBF views live in the session's mirror only, so the worker's session has none.
        if (Family() == TFamily::Dbf)
            return;
        // The two rows differ in v (7 and 8), so every column together identifies the row; what is
        // tested is whether the edit gets from the view to its table.
        for (TRound round : {TRound::Update, TRound::Delete}) {
            const QString suffix = round == TRound::Update ? QStringLiteral("u") : QStringLiteral("d");
            const QString t = QStringLiteral("wr_vt") + suffix, v = QStringLiteral("wr_v") + suffix;
            Make(QStringLiteral("CREATE TABLE %1 (rid INTEGER, grp INTEGER, v INTEGER, note VARCHAR(20))")
                     .arg(t));
            Make(QStringLiteral("INSERT INTO %1 (rid, grp, v, note) VALUES (1, 0, 7, 'same')").arg(t));
            Make(QStringLiteral("INSERT INTO %1 (rid, grp, v, note) VALUES (2, 0, 8, 'same')").arg(t));
            // rid is part of the view for the ORDER BY alone; the query below does not select it,
            // so the module never sees it.
            Make(QStringLiteral("CREATE VIEW %1 AS SELECT rid, grp, v, note FROM %2").arg(v, t));
            const QString name =
                QStringLiteral("ViewOverOneTable/") +
                (round == TRound::Update ? QStringLiteral("Update") : QStringLiteral("Delete"));
            SCOPED_TRACE(name.toStdString());
            QString why;
            if (!OpenInMode(QStringLiteral("SELECT grp, v, note FROM %1 ORDER BY rid").arg(v), true, why)) {
                ADD_FAILURE() << "the result did not open: " << why.toStdString();
                continue;
            }
            TDataSet& ds = *Mod().DataSet();
            ASSERT_EQ(ds.RecordCount(), 2);
            ds.First();
            const TOutcome o = EditAndApply(ds, round, why);
            Note(name, o, why);
            // Reads the table under the view, so a change counts only when it arrived there.
            const QString rows = RowsOf(t, 0);
            if (o == TOutcome::Applied)
                EXPECT_EQ(rows, round == TRound::Update ? "1:changed,2:same" : "2:same")
                    << "the edit did not reach exactly its row of the view's table";
            else
                EXPECT_EQ(rows, "1:same,2:same") << "a refused apply changed the table";
        }
    }

    // A synchronous open of the same column in another type, then the asynchronous open of the
    // real table in the same module: the post must bind in the type of the result it shows.
    void RunSyncThenAsync() {
        // The case is about going from one way of opening to the other and sets both itself, so
        // running it once per engine is enough.
        if (Mode() != TMode::Async)
            return;
        const TPair& d = Engine().Decoy;
        // DBF has no key pairs, and there the row is found by every column; elsewhere v is the
        // primary key and has to find it alone.
        const bool keyed = Family() != TFamily::Dbf;
        const QString keyDecl = keyed ? QStringLiteral(" NOT NULL PRIMARY KEY") : QString();
        // The double-precision type of each dialect; the decoy's column is an integer or a
        // single-precision float.
        const QString realType = Family() == TFamily::Postgres   ? QStringLiteral("double precision")
                                 : Family() == TFamily::MariaDb  ? QStringLiteral("double")
                                 : Family() == TFamily::Firebird ? QStringLiteral("double precision")
                                                                 : QStringLiteral("REAL");
        Make(QStringLiteral("CREATE TABLE wr_decoy (rid INTEGER, grp INTEGER, v %1%2, note VARCHAR(20))")
                 .arg(QString::fromUtf8(d.Decl), keyDecl));
        Make(QStringLiteral("INSERT INTO wr_decoy (rid, grp, v, note) VALUES (1, 0, 5, 'decoy')"));
        Make(QStringLiteral("CREATE TABLE wr_real (rid INTEGER, grp INTEGER, v %1%2, note VARCHAR(20))")
                 .arg(realType, keyDecl));
        // Second is what First turns into when bound in the decoy's type. On PostgreSQL 0.1 bound
        // as real becomes about 0.10000000149, the second row's key; on SQLite 0.1 bound as an
        // integer becomes 0, again the second row's. A type left over from the first open
        // therefore changes row 2 instead of row 1.
        Make(QStringLiteral("INSERT INTO wr_real (rid, grp, v, note) VALUES (1, 0, %1, 'same')")
                 .arg(QString::fromUtf8(d.First)));
        Make(QStringLiteral("INSERT INTO wr_real (rid, grp, v, note) VALUES (2, 0, %1, 'same')")
                 .arg(QString::fromUtf8(d.Second)));
        SCOPED_TRACE("SyncThenAsync/Update");
        // OpenInMode cannot be used here, as it frees the module before every open. The module is
        // freed once, ahead of the first open, and then has to live through both.
        FreeModule();
        TUnidacConnectionMod::SetWhereAll(FNode, !keyed);
        TUnidacConnectionMod::SetAsyncExec(FNode, false);
        Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
        ASSERT_TRUE(
            OpenModuleResult(Mod(), QStringLiteral("SELECT grp, v, note FROM wr_decoy ORDER BY rid")));
        // Only the setting changes between the two opens; the module stays the same, with whatever
        // it still knows about the column v of the decoy.
        TUnidacConnectionMod::SetAsyncExec(FNode, true);
        ASSERT_TRUE(OpenModuleResult(Mod(), QStringLiteral("SELECT grp, v, note FROM wr_real ORDER BY rid")));
        TDataSet& ds = *Mod().DataSet();
        // Puts the cursor on rid 1, the row that holds First.
        ASSERT_TRUE(GoToGroup(ds, 0));
        QString why;
        const TOutcome o = EditAndApply(ds, TRound::Update, why);
        Note(QStringLiteral("SyncThenAsync/Update"), o, why);
        const QString rows = RowsOf(QStringLiteral("wr_real"), 0);
        if (o == TOutcome::Applied)
            EXPECT_EQ(rows, "1:changed,2:same") << "the post did not find exactly its own row";
        else
            EXPECT_EQ(rows, "1:same,2:same") << "a refused apply changed the table";
    }

    // All cases share one database, so their table names must not collide: wr_pairs and wr_key
    // take the pairs, and wr_u, wr_v and wr_o start the names of the union, view and other-schema
    // cases.
    void RunAll() {
        TTable all{QStringLiteral("wr_pairs"), Engine().Pairs, false};
        RunTable(all);
        // A table has one primary key, so each key pair gets a table of its own: wr_key0, wr_key1
        // and so on.
        for (size_t i = 0; i < Engine().KeyPairs.size(); ++i)
            RunTable(TTable{QStringLiteral("wr_key%1").arg(i), {Engine().KeyPairs[i]}, true});
        RunUnion();
        RunView();
        RunOtherSchema();
        RunSyncThenAsync();
    }

    // Declared first and so destroyed last: the temporary folder or database held in Keep outlives
    // every session opened on it.
    TSaved FSaved;
    std::unique_ptr<TUniConnection> FDirect;
    TXMLSettingType FSetting;
    // The node added to FSetting. OpenInMode rewrites its row-matching and asynchronous settings
    // before each open.
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TUnidacConnectionMod> FConn;
    // Declared after FConn, so even without TearDown the module would be destroyed before the
    // connection it works on.
    TModuleHolder<TUnidacCleintDsMod> FModule;
    // Where the File mode writes result.cds; every open in that mode uses the same path again.
    QTemporaryDir FFiles;
    QStringList FSummary;
    TSqlLogAutoSaveOff FNoLogSave;
};

// One test per engine and mode, so each runs on a database prepared afresh. The single pairs are
// not tests of their own; the trace names the pair when a check fails.
TEST_P(WrongRowCorpus, EveryPairKeepsItsRows) {
    RunAll();
}

// Eight engines in four modes make 32 tests. The engine is passed as its index in Engines(), which
// keeps the parameter small and easy to print.
std::vector<std::tuple<size_t, TMode>> AllCombinations() {
    std::vector<std::tuple<size_t, TMode>> out;
    for (size_t e = 0; e < Engines().size(); ++e)
        for (TMode m : {TMode::Sync, TMode::Async, TMode::Native, TMode::File})
            out.emplace_back(e, m);
    return out;
}

// Gives names such as ODBC_MariaDB_File. googletest needs each to be unique, so two engines must
// not share a Name.
std::string CombinationName(const ::testing::TestParamInfo<std::tuple<size_t, TMode>>& info) {
    return std::string(Engines()[std::get<0>(info.param)].Name) + "_" + ModeName(std::get<1>(info.param));
}

// A full test name reads Drivers/WrongRowCorpus.EveryPairKeepsItsRows/SQLite_Sync, so a filter on
// the last part picks one engine or one mode.
INSTANTIATE_TEST_SUITE_P(Drivers, WrongRowCorpus, ::testing::ValuesIn(AllCombinations()), CombinationName);

} // namespace
