// Posting edits of a result read over an ODBC data source through the result-set module, in each
// way a result is opened (on the calling thread, asynchronously, natively, and saved and loaded
// again): a row whose key differs from another's only beyond what a lossy reader keeps is the one
// changed, and a key the driver cannot give back exactly refuses the apply, shown, with the edit
// kept. The rows are counted on a session of the test's own.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/OdbcDriversPinned.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct TOdbcModCase {
    const char* Name;
    const char* Source; // the data source's key in ORVANTA_TEST_ODBC_<key>_DSN
    const char* Decl;   // the key column's type
    const char* First;  // SQL literals of the two keys; the first row is edited
    const char* Second;
    bool Refused; // the driver cannot give the key back exactly
};

std::ostream& operator<<(std::ostream& o, const TOdbcModCase& c) {
    return o << c.Name;
}

const TOdbcModCase OdbcModCases[] = {
    {"SqliteDatetimeMicro", "SQLITE", "DATETIME", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'",
     false},
    {"SqliteTextInDate", "SQLITE", "DATE", "'someday'", "'2024-01-01'", false},
    {"SqliteReal", "SQLITE", "REAL", "0.1 + 0.2", "0.3", true},
    {"PgDateBC", "PG", "date", "'0200-01-01 BC'", "'0200-01-01'", true},
    {"PgNumeric38Digits", "PG", "numeric(38,18)", "'12345678901234567890.123456789012345678'",
     "'12345678901234567890.123456789012345679'", false},
    {"MyZeroDate", "MY", "date", "'0000-00-00'", "'2024-01-01'", false},
    {"MyUnsignedBigintMax", "MY", "bigint unsigned", "18446744073709551615", "0", false},
};

enum class TWay { Sync, Async, Native, LoadedFile };

class OdbcExactValuesMod : public ::testing::TestWithParam<TOdbcModCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        const TOdbcModCase& c = GetParam();
        const QString dsn =
            QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + c.Source + "_DSN"));
        if (dsn.isEmpty() || qgetenv("ODBCSYSINI").isEmpty())
            UNI_SKIP_FOR_MISSING_SERVER(
                QStringLiteral("ODBC data source %1 not available (run through ./test)").arg(c.Source));
        QString user, password;
        Server = QStringLiteral("DSN=") + dsn;
        if (qstrcmp(c.Source, "SQLITE") == 0) {
            Server += QStringLiteral(";Database={%1}").arg(Dir.filePath("mod.db"));
        } else if (qstrcmp(c.Source, "PG") == 0) {
            user = TestServerValue("PG", "USER");
            password = TestServerValue("PG", "PASSWORD");
            const QString schema = TestSchemaName();
            auto admin = Session(Server, user, password);
            Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
            Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(schema));
            Server += QStringLiteral(";ConnSettings={SET search_path TO %1}").arg(schema);
        } else {
            user = TestServerValue("MY", "USER");
            password = TestServerValue("MY", "PASSWORD");
            const QString db = TestSchemaName();
            auto admin = Session(Server, user, password);
            Exec(*admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
            Exec(*admin, QStringLiteral("CREATE DATABASE %1").arg(db));
            // The statements of the apply quote names in double quotes, on every session.
            Server += QStringLiteral(";DATABASE=%1;InitStmt={SET SESSION sql_mode = "
                                     "CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')}")
                          .arg(db);
        }
        Check = Session(Server, user, password);
        Exec(*Check, "DROP TABLE IF EXISTS w");
        Exec(*Check, QStringLiteral("CREATE TABLE w (v %1 PRIMARY KEY, note varchar(20), ord int)")
                         .arg(QLatin1String(c.Decl)));
        Exec(*Check, QStringLiteral("INSERT INTO w VALUES (%1, 'same', 1)").arg(QLatin1String(c.First)));
        Exec(*Check, QStringLiteral("INSERT INTO w VALUES (%1, 'same', 2)").arg(QLatin1String(c.Second)));
        // Connected once the table is there, so that the schema fetch of the connect finds it; the
        // questions of its unfiltered reads are answered OK.
        for (int i = 0; i < 4; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        FDb.Connect(NewSetting(), QStringLiteral("ODBC 接続"),
                    UnidacTestLines({"ProviderName=ODBC", "Server=" + Server, "Username=" + user,
                                     "Password=" + password}),
                    QString());
        FNode = FDb.Node;
        FConn = FDb.Conn.get();
    }
    void TearDown() override {
        FreeModule();
        FDb.Stop();
    }
    static std::unique_ptr<TUniConnection> Session(const QString& server, const QString& user,
                                                   const QString& password) {
        auto s = std::make_unique<TUniConnection>();
        s->SetProviderName("ODBC");
        s->SetServer(server);
        s->SetUsername(user);
        s->SetPassword(password);
        s->Connect();
        return s;
    }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FConn); }
    void FreeModule() { FModule.Free(); }
    // Rows whose note is note and whose key is the value of the literal (NULL-safe on each engine).
    int Count(const char* literal, const char* note) {
        const QString source = QString::fromLatin1(GetParam().Source);
        const QString is = source == u"PG"   ? QStringLiteral("v IS NOT DISTINCT FROM %1")
                           : source == u"MY" ? QStringLiteral("v <=> %1")
                                             : QStringLiteral("v IS %1");
        return Fetch(*Check, QStringLiteral("SELECT count(*) AS n FROM w WHERE %1 AND note = '%2'")
                                 .arg(is.arg(QLatin1String(literal)), QLatin1String(note)))
            .At(0, "n")
            .ToText()
            .toInt();
    }
    void Open(TWay way) {
        FreeModule();
        TUnidacConnectionMod::SetAsyncExec(FNode, way == TWay::Async);
        Mod().SetCurrentMaxRecordCount(way == TWay::Native ? TCurrentMaxRecordCount::cmrNative
                                                           : TCurrentMaxRecordCount::cmrAll);
        ASSERT_TRUE(OpenModuleResult(Mod(), "SELECT v, note FROM w ORDER BY ord"));
        if (way == TWay::LoadedFile) {
            Mod().SaveToFile(Dir.filePath("w.cds"));
            FreeModule();
            Mod().LoadFromFile(Dir.filePath("w.cds"));
            ASSERT_TRUE(Mod().DataSet() && Mod().DataSet()->Active());
        }
    }

    QTemporaryDir Dir;
    QString Server;
    std::unique_ptr<TUniConnection> Check;
    TUnidacTestConnection FDb;
    TXMLConnectionType FNode;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    TModuleHolder<TUnidacCleintDsMod> FModule;
};

TEST_P(OdbcExactValuesMod, SavingAnEditChangesExactlyItsOwnRowOrIsRefused) {
    const TOdbcModCase& c = GetParam();
    const std::pair<const char*, TWay> ways[] = {{"Sync", TWay::Sync},
                                                 {"Async", TWay::Async},
                                                 {"Native", TWay::Native},
                                                 {"LoadedFile", TWay::LoadedFile}};
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Exec(*Check, "UPDATE w SET note = 'same'");
        Open(way);
        TDataSet& ds = *Mod().DataSet();
        ASSERT_EQ(ds.RecordCount(), 2);
        ds.First();
        EXPECT_FALSE(ds.Fields()[0]->IsNull()) << "a value that is not NULL was fetched as NULL";
        ds.Edit();
        ds.FieldByName("note")->SetAsString("changed");
        ds.Post();
        ScriptedDialogs().Clear();
        if (c.Refused) {
            ScriptedDialogs().ExpectMessage(mrOk);
            EXPECT_FALSE(Mod().ApplyUpdates()) << "a key the driver cannot give back exactly was posted";
            ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
            EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
            EXPECT_EQ(ds.ChangeCount(), 1) << "the refused edit left the log";
            EXPECT_EQ(Count(c.First, "same") + Count(c.Second, "same"), 2) << "a refused apply changed rows";
            continue;
        }
        ASSERT_TRUE(Mod().ApplyUpdates());
        EXPECT_EQ(ScriptedDialogs().Shown().size(), 0u);
        EXPECT_EQ(Count(c.First, "changed"), 1) << "the row edited was not changed";
        EXPECT_EQ(Count(c.Second, "same"), 1) << "the other row was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, OdbcExactValuesMod, ::testing::ValuesIn(OdbcModCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
