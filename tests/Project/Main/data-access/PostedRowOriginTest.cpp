// Edits posted through the result-set module land on the row they were read from: a UNION's row
// never updates another table's row with the same key, a derived table named like a real table
// never writes that table, and what can be found exactly (a view over one table, a single-
// precision float compared in its own type) is posted instead of refused. Every way a result is
// opened (synchronous, asynchronous, native) goes through the module's own apply, on the server
// test instances; each outcome is read back on a session of its own.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <gtest/gtest.h>

namespace {

// A server's saved connection and a session of its own for reading back.
struct TServer {
    const char* Name;
    const char* RealType; // single-precision floating point
    // Saved connection lines; false with why when the server is absent. check opens an
    // independent session on the same database.
    std::function<bool(QString& param, QString& options, QString& why,
                       std::function<std::unique_ptr<TUniConnection>()>& check, std::shared_ptr<void>& keep)>
        Make;
};

const TServer Servers[] = {
    {"PostgreSQL", "real",
     [](QString& param, QString& options, QString& why, auto& check, std::shared_ptr<void>&) {
         if (!PgServerConfigured(&why))
             return false;
         const QString schema = PgFreshSchema();
         param = UnidacTestLines(
             {"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
              "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
              "Username=" + TestServerValue("PG", "USER"), "Password=" + TestServerValue("PG", "PASSWORD")});
         options = UnidacTestLines({"Schema=" + schema});
         check = [schema] { return MakePgConnection(schema); };
         return true;
     }},
    {"MySQL", "FLOAT",
     [](QString& param, QString&, QString& why, auto& check, std::shared_ptr<void>&) {
         if (!MyServerConfigured(&why))
             return false;
         const QString db = MyFreshDatabase();
         param = UnidacTestLines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                                  "Port=" + TestServerValue("MY", "PORT"), "Database=" + db,
                                  "Username=" + TestServerValue("MY", "USER"),
                                  "Password=" + TestServerValue("MY", "PASSWORD")});
         check = [db] { return MakeMyConnection(db); };
         return true;
     }},
    {"InterBase", "FLOAT",
     [](QString& param, QString&, QString& why, auto& check, std::shared_ptr<void>& keep) {
         if (!FbServerConfigured(&why))
             return false;
         auto db = std::make_shared<TFbTestDatabase>();
         keep = db;
         param = UnidacTestLines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                                  "Port=" + TestServerValue("FB", "PORT"), "Database=" + db->Path,
                                  "Username=" + TestServerValue("FB", "USER"),
                                  "Password=" + TestServerValue("FB", "PASSWORD")});
         const QString path = db->Path;
         check = [path] { return MakeFbConnection(path); };
         return true;
     }},
};

void PrintTo(const TServer& s, std::ostream* os) {
    *os << s.Name;
}

enum class TOriginWay { Sync, Async, Native };
const std::pair<const char*, TOriginWay> Ways[] = {
    {"Sync", TOriginWay::Sync}, {"Async", TOriginWay::Async}, {"Native", TOriginWay::Native}};

class PostedRowOrigin : public ::testing::TestWithParam<TServer>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        QString param, options, why;
        if (!GetParam().Make(param, options, why, FCheck, FKeep))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FMine = FCheck();
        FMine->Connect();
        // The connect reads the schema; with a table there it has nothing to ask.
        Sql("CREATE TABLE seed (id int NOT NULL PRIMARY KEY)");
        FDb.Connect(NewSetting(), QStringLiteral("行の接続"), param, options);
    }
    void TearDown() override {
        FreeModule();
        FDb.Stop();
        FMine.reset();
    }
    // A statement on the session of the test's own.
    void Sql(const QString& sql) { Exec(*FMine, sql); }
    // Values of one column, ordered by id, as the session of the test's own reads them.
    QStringList Column(const QString& table, const QString& column) {
        const TRowsSink rows =
            Fetch(*FMine, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(column, table));
        QStringList out;
        for (const auto& r : rows.Rows)
            out << (r.at(0).IsNull() ? QStringLiteral("NULL") : r.at(0).ToText().trimmed());
        return out;
    }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FDb.Conn); }
    void FreeModule() { FModule.Free(); }
    // Opens sql in a fresh module the way given, under the update mode given.
    TDataSet& Open(TOriginWay way, const QString& sql, bool whereAll = false) {
        FreeModule();
        TUnidacConnectionMod::SetAsyncExec(FDb.Node, way == TOriginWay::Async);
        TUnidacConnectionMod::SetWhereAll(FDb.Node, whereAll);
        Mod().SetCurrentMaxRecordCount(way == TOriginWay::Native ? TCurrentMaxRecordCount::cmrNative
                                                                 : TCurrentMaxRecordCount::cmrAll);
        EXPECT_TRUE(OpenModuleResult(Mod(), sql));
        return *Mod().DataSet();
    }
    // Sets field of the record whose field `by` reads `at` and applies; false when the edit or
    // the apply was refused (the refusal is shown to the user).
    bool EditAndApply(TDataSet& ds, const QString& by, const QString& at, const QString& field,
                      const QString& value) {
        ScriptedDialogs().Clear();
        ds.First();
        while (!ds.Eof() && ds.FieldByName(by)->AsString().trimmed() != at)
            ds.Next();
        EXPECT_FALSE(ds.Eof()) << "no row with " << by.toStdString() << " = " << at.toStdString();
        try {
            ds.Edit();
            ds.FieldByName(field)->SetAsString(value);
            ds.Post();
        } catch (const std::exception&) {
            ds.Cancel();
            return false;
        }
        ScriptedDialogs().ExpectMessage(mrOk);
        const bool applied = Mod().ApplyUpdates();
        if (!applied) {
            EXPECT_FALSE(ScriptedDialogs().Shown().empty()) << "a refused apply says so";
        }
        ScriptedDialogs().Clear();
        return applied;
    }

    std::function<std::unique_ptr<TUniConnection>()> FCheck;
    std::shared_ptr<void> FKeep;
    TUnidacTestConnection FDb;
    std::unique_ptr<TUniConnection> FMine;
    TModuleHolder<TUnidacCleintDsMod> FModule;
};

INSTANTIATE_TEST_SUITE_P(Servers, PostedRowOrigin, ::testing::ValuesIn(Servers),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(PostedRowOrigin, AnEditOfAUnionsRowNeverWritesAnotherTable) {
    Sql("CREATE TABLE u1 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("CREATE TABLE u2 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("INSERT INTO u1 VALUES (1, 'a')");
    Sql("INSERT INTO u2 VALUES (1, 'b')");
    for (const auto& [name, way] : Ways) {
        SCOPED_TRACE(name);
        TDataSet& ds = Open(way, "SELECT id, v FROM u1 UNION ALL SELECT id, v FROM u2 ORDER BY 2");
        ASSERT_EQ(ds.RecordCount(), 2);
        // The second row is u2's: no table of the result may take its edit.
        EXPECT_FALSE(EditAndApply(ds, "v", "b", "v", "x"));
        EXPECT_EQ(Column("u1", "v"), QStringList{"a"});
        EXPECT_EQ(Column("u2", "v"), QStringList{"b"});
    }
}

TEST_P(PostedRowOrigin, ADerivedTableNamedLikeARealTableNeverWritesThatTable) {
    Sql("CREATE TABLE u1 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("CREATE TABLE u2 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("INSERT INTO u1 VALUES (1, 'a')");
    Sql("INSERT INTO u2 VALUES (1, 'b')");
    // Where the server follows the derived table to its table the edit lands in u2; where it
    // only names the derived table, nothing is posted.
    const bool followed = std::string(GetParam().Name) != "MySQL";
    const char* sqls[] = {"SELECT u1.id, u1.v FROM (SELECT id, v FROM u2) u1",
                          "WITH u1 AS (SELECT id, v FROM u2) SELECT id, v FROM u1"};
    int n = 0;
    for (const char* sql : sqls)
        for (const auto& [name, way] : Ways) {
            SCOPED_TRACE(std::string(name) + ": " + sql);
            const QString value = QStringLiteral("x%1").arg(++n);
            TDataSet& ds = Open(way, QString::fromLatin1(sql));
            ASSERT_EQ(ds.RecordCount(), 1);
            const QString before = Column("u2", "v").value(0);
            EXPECT_EQ(EditAndApply(ds, "id", "1", "v", value), followed);
            EXPECT_EQ(Column("u1", "v"), QStringList{"a"});
            EXPECT_EQ(Column("u2", "v"), QStringList{followed ? value : before});
        }
}

TEST_P(PostedRowOrigin, AViewOverOneTablePostsByItsTablesKey) {
    Sql("CREATE TABLE u2 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("CREATE TABLE u3 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Sql("INSERT INTO u2 VALUES (1, 'a')");
    Sql("INSERT INTO u2 VALUES (2, 'b')");
    Sql("INSERT INTO u3 VALUES (1, 'c')");
    Sql("CREATE VIEW uv AS SELECT id, v FROM u2 WHERE id > 0");
    // A view over a join finds no single row by one table's key: it stays refused.
    Sql("CREATE VIEW uj AS SELECT u2.id, u3.v FROM u2 JOIN u3 ON u3.id = u2.id");
    int n = 0;
    for (const auto& [name, way] : Ways) {
        SCOPED_TRACE(name);
        const QString value = QStringLiteral("v%1").arg(++n);
        TDataSet& ds = Open(way, "SELECT id, v FROM uv ORDER BY id");
        ASSERT_EQ(ds.RecordCount(), 2);
        EXPECT_TRUE(EditAndApply(ds, "id", "2", "v", value));
        EXPECT_EQ(Column("u2", "v"), (QStringList{"a", value}));
        if (std::string(GetParam().Name) != "MySQL") { // the server marks the join view's key itself
            TDataSet& j = Open(way, "SELECT id, v FROM uj");
            ASSERT_EQ(j.RecordCount(), 1);
            EXPECT_FALSE(EditAndApply(j, "id", "1", "v", "j"));
            EXPECT_EQ(Column("u3", "v"), QStringList{"c"});
        }
    }
}

TEST_P(PostedRowOrigin, ASinglePrecisionFloatFindsItsRowByEveryColumn) {
    Sql(QStringLiteral("CREATE TABLE uf (id int NOT NULL PRIMARY KEY, f %1, note varchar(10))")
            .arg(QLatin1String(GetParam().RealType)));
    Sql("INSERT INTO uf VALUES (1, 0.1, 'a')");
    Sql("INSERT INTO uf VALUES (2, 0.2, 'b')");
    int n = 0;
    for (const auto& [name, way] : Ways) {
        SCOPED_TRACE(name);
        const QString value = QStringLiteral("n%1").arg(++n);
        TDataSet& ds = Open(way, "SELECT id, f, note FROM uf ORDER BY id", true);
        ASSERT_EQ(ds.RecordCount(), 2);
        EXPECT_TRUE(EditAndApply(ds, "id", "1", "note", value));
        EXPECT_EQ(Column("uf", "note"), (QStringList{value, "b"}));
    }
}

} // namespace
