// The MySQL driver in the conformance suite: a database of the test's own on the MariaDB test
// server. The suite writes names in double quotes, as standard SQL does, so its sessions add
// ANSI_QUOTES to the server's default mode; the engine tests check the driver in the default one.
#include "UniMySqlSupport.h"

namespace {

// Supplies the suite with a session, SQL in the server's dialect and the answers to expect from
// it. Open() has to come first: it fills Database, and SchemaName() gives an empty string until
// then.
struct TMyFixture : TUniDriverFixture {
    // Set once and then kept, so that several connections opened from one fixture meet in the same
    // database and see each other's tables.
    QString Database;
    const char* Name() const override { return "MySQL"; }
    QString SchemaName() const override { return Database; }
    QString Password() const override { return TestServerValue("MY", "PASSWORD"); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        // A null result means there is no connection to use, so callers must test the pointer;
        // skip is handed on to the check for the reason.
        if (!MyServerConfigured(&skip))
            return nullptr;
        if (Database.isEmpty())
            Database = MyFreshDatabase();
        auto c = MakeMyConnection(Database);
        c->Connect();
        // Needs a live session, hence after Connect(), and holds for this session only, so each
        // Open() repeats it. CONCAT keeps the modes already in force, where a plain assignment
        // would drop them: 'STRICT_TRANS_TABLES' becomes 'STRICT_TRANS_TABLES,ANSI_QUOTES'.
        // Without the mode the server reads "name" as a string literal.
        Exec(*c, QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')"));
        return c;
    }

    // SLEEP() ends quietly when killed; a scan stops with "interrupted".
    QString LongStatement() const override {
        // MAX must see every row before it can answer, and hashing each number keeps the server
        // from just taking the last one.
        return QStringLiteral("SELECT MAX(SHA2(seq, 256)) FROM seq_1_to_1000000000");
    }
    QString Series(int n) const override {
        // The number goes into the table's name: n = 3 reads seq_1_to_3 and gives 1 to 3 with 'row
        // 1' to 'row 3'. Without the cast, n would be an unsigned bigint, which TypeCases()
        // expects as dtNumeric and not as an integer.
        return QStringLiteral(
                   "SELECT CAST(seq AS SIGNED) AS n, CONCAT('row ', seq) AS label FROM seq_1_to_%1")
            .arg(n);
    }
    QString ShortWork() const override {
        // The filter drops 1, 8, 15 and so on up to 2997, which is 429 numbers, so the count is
        // 2571.
        return QStringLiteral("SELECT COUNT(*) FROM seq_1_to_3000 WHERE seq % 7 <> 1");
    }
    std::vector<TUniTypeCase> TypeCases() const override {
        // The numbers are length, precision and scale. Unsigned types move up to one that holds
        // their range: smallint unsigned reaches 65535, too much for 16 signed bits, and bigint
        // unsigned needs 20 decimal digits. An enum is as long as its longest member ('bcd', 3), a
        // set as long as all members joined by commas ('x,y', 3). boolean is tinyint(1) to the
        // server, so only the display width sets it apart from tinyint.
        return {
            {"boolean", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"tinyint", TUniDataType::dtSmallInt, 0, 8, 0, TFieldType::ftSmallint},
            {"smallint", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"smallint unsigned", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"int", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"int unsigned", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"bigint", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"bigint unsigned", TUniDataType::dtNumeric, 0, 20, 0, TFieldType::ftFMTBcd},
            {"year", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"float", TUniDataType::dtFloat, 0, 24, 0, TFieldType::ftFloat},
            {"double", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"decimal(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"decimal(12,3) unsigned", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"varchar(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"char(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"enum('a','bcd')", TUniDataType::dtString, 3, 0, 0, TFieldType::ftWideString},
            {"set('x','y')", TUniDataType::dtString, 3, 0, 0, TFieldType::ftWideString},
            {"text", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"longtext", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"json", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"blob", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"varbinary(10)", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"bit(1)", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"bit(12)", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"date", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"time", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"datetime(6)", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
            {"timestamp NULL", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    QString ParamTable() const override {
        // datetime(6) keeps microseconds; a plain datetime would cut a bound value to whole
        // seconds.
        return QStringLiteral(
            "CREATE TABLE p_t (id int, i bigint, f double, n decimal(20,6), b boolean, s text, bl longblob, d date, "
            "ts datetime(6))");
    }
    QString NativeOnlySql() const override { return QStringLiteral("SELECT ? AS v"); }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        // The second string is the native marker used in the statement. It stands once before and
        // once after the named parameter.
        return {{"SELECT ? AS a, :b AS b", "?"}, {"INSERT INTO mix VALUES (:b, ?)", "?"}};
    }
    // The server gives this name to the index of every primary key, whatever the table is called.
    QString PrimaryKeyIndexName() const override { return QStringLiteral("PRIMARY"); }
    void ExpectSyntaxError(const EUniError& e) const override {
        // 1064 is the server's parse error. The state is checked as well but would not do alone,
        // since class 42000 also covers access violations.
        EXPECT_EQ(e.ErrorCode(), 1064);
        EXPECT_EQ(e.SqlState(), "42000");
    }
    QString TriggerScript() const override {
        // The trigger body holds semicolons, so the script switches to // around it. DELIMITER is
        // a client command that the server does not know. The trigger stores 'a;b' as 'a;b;x'; the
        // second INSERT repeats key 1 and fails, with one more statement after it.
        return QStringLiteral("CREATE TABLE s1 (id int PRIMARY KEY, t text);\n"
                              "DELIMITER //\n"
                              "CREATE TRIGGER s1_bump BEFORE INSERT ON s1 FOR EACH ROW\n"
                              "BEGIN\n  SET NEW.t = CONCAT(NEW.t, ';x');\nEND//\n"
                              "DELIMITER ;\n"
                              "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\n"
                              "INSERT INTO s1 VALUES (2, 'c');");
    }
    // The table, the trigger and three INSERTs, the failing one included; DELIMITER lines do not
    // count.
    size_t TriggerScriptStatements() const override { return 5; }
    // MariaDB keeps names in a three-byte form of UTF-8.
    bool NamesBeyondTheFirstPlane() const override { return false; }
    // The server strips the trailing blanks of CHAR values when it reads them.
    bool KeepsCharBlanks() const override { return false; }
    TUniDialectScript DialectScript() const override {
        TUniDialectScript s = TUniDriverFixture::DialectScript();
        // Backslash escapes, '#' comments, backquoted names and a DELIMITER block.
        s.Script += QStringLiteral("INSERT INTO sc VALUES (6, 'it\\'s; \\\\ here');\n"
                                   "# a hash comment; with a semicolon\n"
                                   "INSERT INTO `sc` VALUES (7, 'hash # no comment');\n"
                                   "DELIMITER //\n"
                                   "INSERT INTO sc VALUES (8, 'semi;in;delim') //\n"
                                   "DELIMITER ;\n"
                                   "INSERT INTO sc VALUES (9, 'back`quote');\n");
        // The INSERTs of 6 to 9. This count and the rows below must change together with the text
        // above.
        s.Statements += 4;
        // In the order of the ids. C++ and SQL each take off a level of backslashes: the four
        // before "here" reach the server as two and are stored as one.
        s.Rows << QStringLiteral("it's; \\ here") << QStringLiteral("hash # no comment")
               << QStringLiteral("semi;in;delim") << QStringLiteral("back`quote");
        return s;
    }
    // Procedures: a function would also list its return value as a parameter.
    QStringList RoutineFixture() const override {
        // As a LIKE pattern r_1 also matches rx1, and p_1 matches px1, so a search that leaves the
        // underscore unescaped finds both.
        return {QStringLiteral("CREATE PROCEDURE r_1(IN p_1 int) BEGIN END"),
                QStringLiteral("CREATE PROCEDURE rx1(IN px1 int) BEGIN END")};
    }
    // The server lists names in its own case-insensitive order, where "_" comes after the letters.
    QStringList MetaExpected(const char* caseName, const QStringList& common) const override {
        QStringList out = common;
        const qsizetype under = out.indexOf(QStringLiteral("a_b:TABLE")),
                        x = out.indexOf(QStringLiteral("axb:TABLE"));
        // indexOf gives -1 for a missing name, which must not reach swapItemsAt. With both
        // present, a_b before axb becomes axb before a_b; lists of other cases pass unchanged.
        if (qstrcmp(caseName, "TablesOfTheSchema") == 0 && under >= 0 && x >= 0)
            out.swapItemsAt(under, x);
        return out;
    }
    std::function<void()> KillSession(TUniConnection& c, QString&) override {
        // The id is asked for at once, over the session that is to die, and only the number is
        // passed on.
        return MySessionKiller(Fetch(c, "SELECT CONNECTION_ID() AS id").At(0, "id").Int);
    }
};

// Built during static initialization, so nothing has to call it. Each call of the lambda makes a
// new fixture, whose Database starts empty.
const TUniFixtureRegistration mySqlRegistration("MySQL", 30, [] { return std::make_shared<TMyFixture>(); });

} // namespace
