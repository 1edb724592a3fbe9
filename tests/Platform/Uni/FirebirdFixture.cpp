// The InterBase driver in the conformance suite: a database of the test's own on the Firebird
// test server, with a domain TEXT (a text blob) for the suite's text columns.
#include "UniTestSupport.h"

#include <QRegularExpression>

namespace {

// Rows 1..n of n and label, from a block that makes them one by one (a recursive query is
// limited to 1024 levels).
const char* const kSeries = "EXECUTE BLOCK RETURNS (n INTEGER, label VARCHAR(20)) AS BEGIN n = 1;"
                            " WHILE (n <= %1) DO BEGIN label = 'row ' || n; SUSPEND; n = n + 1; END END";

struct TFbFixture : TUniDriverFixture {
    std::unique_ptr<TFbTestDatabase> Db;
    const char* Name() const override { return "InterBase"; }
    QString SchemaName() const override { return {}; }
    QString Password() const override { return TestServerValue("FB", "PASSWORD"); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        if (!FbServerConfigured(&skip))
            return nullptr;
        if (!Db) {
            Db = std::make_unique<TFbTestDatabase>();
            auto setup = MakeFbConnection(Db->Path);
            setup->Connect();
            Exec(*setup, "CREATE DOMAIN TEXT AS BLOB SUB_TYPE TEXT");
        }
        auto c = MakeFbConnection(Db->Path);
        c->Connect();
        return c;
    }

    QString LongStatement() const override {
        // A block without results runs whole in the execute call, where a SELECT would wait for
        // its fetch.
        return QStringLiteral(
            "EXECUTE BLOCK AS DECLARE n BIGINT; BEGIN n = (SELECT COUNT(*) FROM RDB$TYPES a,"
            " RDB$TYPES b, RDB$TYPES c, RDB$TYPES d); END");
    }
    QString Series(int n) const override { return QString::fromLatin1(kSeries).arg(n); }
    QString ShortWork() const override {
        return QStringLiteral("SELECT COUNT(*) FROM RDB$TYPES a, RDB$TYPES b");
    }
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"SMALLINT", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"INTEGER", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"BIGINT", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"FLOAT", TUniDataType::dtFloat, 0, 24, 0, TFieldType::ftFloat},
            {"DOUBLE PRECISION", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"NUMERIC(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"DECIMAL(4,2)", TUniDataType::dtNumeric, 0, 4, 2, TFieldType::ftFMTBcd},
            {"NUMERIC(18,4)", TUniDataType::dtNumeric, 0, 18, 4, TFieldType::ftFMTBcd},
            {"VARCHAR(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"CHAR(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"BLOB SUB_TYPE TEXT", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"BLOB SUB_TYPE BINARY", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"DATE", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"TIME", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"TIMESTAMP", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id INTEGER, i BIGINT, f DOUBLE PRECISION, n NUMERIC(18,6), b BOOLEAN, "
            "s VARCHAR(100), bl BLOB SUB_TYPE BINARY, d DATE, ts TIMESTAMP)");
    }
    QString NativeOnlySql() const override {
        return QStringLiteral("SELECT CAST(? AS INTEGER) AS v FROM RDB$DATABASE");
    }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT CAST(? AS INTEGER) AS a, CAST(:b AS INTEGER) AS b FROM RDB$DATABASE", "?"},
                {"INSERT INTO mix VALUES (:b, ?)", "?"}};
    }
    // The first primary key of a fresh database.
    QString PrimaryKeyIndexName() const override { return QStringLiteral("RDB$PRIMARY1"); }
    QStringList MetaExpected(const char* caseName, const QStringList& common) const override {
        if (qstrcmp(caseName, "PrimaryKeys") == 0)
            return {QStringLiteral("INTEG_2")}; // the constraint's own name; the index is RDB$PRIMARY1
        // A key's columns are NOT NULL by a constraint of their own, listed beside the key.
        if (qstrcmp(caseName, "TheLookAlikeTable") == 0)
            return {QStringLiteral("AXB:NOT NULL"), QStringLiteral("AXB:PRIMARY KEY")};
        if (qstrcmp(caseName, "AQuoteInTheTableName") == 0)
            return {QStringLiteral("o'neil:NOT NULL"), QStringLiteral("o'neil:PRIMARY KEY")};
        QStringList r;
        for (const QString& row : common) {
            QStringList parts = row.split(u':');
            for (QString& part : parts)
                part = StoredName(part);
            r << parts.join(u':');
        }
        if (qstrcmp(caseName, "TablesOfTheSchema") == 0)
            r.sort(); // by name, upper case first, as the engine orders them
        return r;
    }
    void ExpectSyntaxError(const EUniError& e) const override {
        EXPECT_EQ(e.SqlState(), "42000");
        EXPECT_EQ(e.ErrorCode(), 335544569); // isc_dsql_error
    }
    QString TriggerScript() const override {
        return QStringLiteral("CREATE TABLE s1 (id INTEGER PRIMARY KEY, t VARCHAR(50));\n"
                              "CREATE TRIGGER s1_bump FOR s1 BEFORE INSERT AS\n"
                              "BEGIN\n  IF (NEW.t IS NOT NULL) THEN\n    NEW.t = NEW.t || ';x';\nEND;\n"
                              "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\n"
                              "INSERT INTO s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 5; }

    QString SelectValues(const QString& expressions) const override {
        return QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(expressions);
    }
    QString InsertRows(const QString& table, const QStringList& rows) const override {
        QString r = QStringLiteral("EXECUTE BLOCK AS BEGIN");
        for (const QString& row : rows)
            r += QStringLiteral(" INSERT INTO %1 VALUES %2;").arg(table, row);
        return r + QStringLiteral(" END");
    }
    // A plain identifier is folded to upper case; a name that had to be quoted stays as it is.
    QString StoredName(const QString& name) const override {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
        return plain.match(name).hasMatch() ? name.toUpper() : name;
    }
    QString WideDecimal() const override {
        return QStringLiteral("123456789012.123456");
    } // 18 digits at most
    QString UniqueDescendingIndex(const QString& name, const QString& table,
                                  const QString& column) const override {
        return QStringLiteral("CREATE UNIQUE DESCENDING INDEX %1 ON %2 (%3)").arg(name, table, column);
    }
    QString SyntaxErrorWord() const override { return QStringLiteral("Token unknown"); }
    // The metadata character set (UNICODE_FSS) holds three bytes a character at most.
    bool NamesBeyondTheFirstPlane() const override { return false; }
    // Texts compare as if padded with blanks, so '' matches '  '.
    bool PadsTextInComparisons() const override { return true; }
    QString TextParameter(const QString& mark) const override {
        return QStringLiteral("CAST(%1 AS VARCHAR(100))").arg(mark);
    }
    TUniDialectScript DialectScript() const override {
        TUniDialectScript s = TUniDriverFixture::DialectScript();
        // An EXECUTE BLOCK kept whole under ';', SET TERM around a block that ends at the new
        // terminator, and a quoted upper-case name.
        s.Script +=
            QStringLiteral("EXECUTE BLOCK AS BEGIN INSERT INTO sc VALUES (6, 'in;block'); END;\n"
                           "SET TERM ^ ;\n"
                           "EXECUTE BLOCK AS\nBEGIN\n  INSERT INTO sc VALUES (7, 'semi;in;term');\nEND^\n"
                           "INSERT INTO sc VALUES (8, 'caret; ok')^\n"
                           "SET TERM ; ^\n"
                           "INSERT INTO \"SC\" VALUES (9, 'back;again');\n");
        s.Statements += 4;
        s.Rows << QStringLiteral("in;block") << QStringLiteral("semi;in;term") << QStringLiteral("caret; ok")
               << QStringLiteral("back;again");
        return s;
    }
    QStringList RoutineFixture() const override {
        return {QStringLiteral("CREATE PROCEDURE r_1 (p_1 INTEGER) AS BEGIN END"),
                QStringLiteral("CREATE PROCEDURE rx1 (px1 INTEGER) AS BEGIN END")};
    }
    // Deleting the session's row of MON$ATTACHMENTS ends it; it is gone once a fresh snapshot of
    // the monitoring tables no longer lists it.
    std::function<void()> KillSession(TUniConnection& c, QString&) override {
        const int64_t id = Fetch(c, "SELECT CURRENT_CONNECTION AS id FROM RDB$DATABASE").At(0, "id").Int;
        std::shared_ptr<TUniConnection> killer = MakeFbConnection(Db->Path);
        killer->Connect();
        return [killer, id] {
            TUniQuery del(killer.get());
            del.SetSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id");
            del.ParamByName("id").SetAsInteger(id);
            del.Execute();
            for (int i = 0; i < 100000; ++i) {
                TUniQuery q(killer.get());
                q.SetSQL("SELECT COUNT(*) AS n FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id");
                q.ParamByName("id").SetAsInteger(id);
                TRowsSink r;
                q.Open(r);
                if (r.At(0, "n").Int == 0)
                    return;
            }
            ADD_FAILURE() << "the ended session is still listed";
        };
    }
};

const TUniFixtureRegistration firebirdRegistration("InterBase", 40,
                                                   [] { return std::make_shared<TFbFixture>(); });

} // namespace
