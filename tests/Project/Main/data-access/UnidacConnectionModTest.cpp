// The UniDAC connection module over every provider that has a live instance here (SQLite in
// process; PostgreSQL, MariaDB, Firebird and ODBC on the test servers), each connected from the
// settings of a saved connection that the test writes; and the "UniDAC" settings element itself.
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include "Platform/Uni/UniSql.h"
#include "Project/Main/data-access/UnidacSchema.h"

#include "Platform/Core/Exception.h"
#include "Platform/Data/DataError.h"
#include "Platform/Secret/Secret.h"
#include "Platform/Uni/UniProviders.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>

namespace {

// A connect reads the schema of the fixture the test made beforehand, so it never warns that no
// table was found. Where none of the provider's restrictions finds the tables (SQLite has no
// catalog to filter by, the SQLite data source of ODBC neither catalog nor schema), the
// unfiltered read of the tables (and of the columns) is asked for first and answered OK.
void OpenFindingTables(TUnidacConnectionMod& mod, int unfilteredQuestions) {
    // Starts from an empty script, so dialogs left by an earlier step cannot be taken for those of
    // this connect. The answers are queued before Open because the questions come while it runs;
    // with two unfiltered questions, two OK answers wait in line.
    ScriptedDialogs().Clear();
    for (int i = 0; i < unfilteredQuestions; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    mod.Open();
    // Pending at zero proves that each queued answer was used. The loop after it checks the other
    // side: whatever was shown is the unfiltered-read question and no different message.
    EXPECT_EQ(ScriptedDialogs().Pending(), 0) << "the unfiltered read was not asked for";
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        EXPECT_TRUE(d.Text.contains(QStringLiteral("フィルターなしでスキーマの取得を試みますが"))) << d.Text;
    // Active is asked first, so IsEmpty is not reached on a table the connect left closed.
    EXPECT_TRUE(mod.TableSchemaClt().Active() && !mod.TableSchemaClt().IsEmpty())
        << "the connect found no table";
    // Hands the script back empty, so that a test which counts shown dialogs afterwards, such as
    // ATransactionWaitsForRowsStillToBeFetched, counts from zero.
    ScriptedDialogs().Clear();
}

// Gives the value of the first line with this name, ignoring the case of the name. The cut is at
// the first equals sign only, so "Server=DSN=x;PWD=y" gives "DSN=x;PWD=y". A missing name gives a
// null string, which callers pass on as an unset value.
QString LineOf(const QString& lines, const QString& name) {
    for (const QString& l : lines.split(u'\n')) {
        // indexOf gives -1 where there is no equals sign and 0 where the name is empty; the test
        // for more than 0 skips both kinds of line.
        const qsizetype eq = l.indexOf(u'=');
        if (eq > 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

// A session of its own on the database a saved connection names, to make the fixture with.
std::unique_ptr<TUniConnection> DirectConnection(const QString& connectParam, const QString& options) {
    // Goes around the module under test on purpose: the tables have to exist before the module
    // connects and reads the schema. The unique_ptr frees the session if Connect throws, and
    // otherwise the caller ends it by dropping the result.
    auto c = std::make_unique<TUniConnection>();
    const QString provider = LineOf(connectParam, QStringLiteral("ProviderName"));
    c->SetProviderName(provider);
    c->SetServer(LineOf(connectParam, QStringLiteral("Server")));
    // toInt gives 0 for a missing or non-numeric port. The SQLite and ODBC cases save no Port
    // line, so they connect with 0.
    c->SetPort(LineOf(connectParam, QStringLiteral("Port")).toInt());
    c->SetDatabase(LineOf(connectParam, QStringLiteral("Database")));
    c->SetUsername(LineOf(connectParam, QStringLiteral("Username")));
    c->SetPassword(LineOf(connectParam, QStringLiteral("Password")));
    // Lines ends its text with a newline, which would leave an empty last option; SkipEmptyParts
    // drops it and also turns an empty text into no options at all.
    QStringList lines = options.split(u'\n', Qt::SkipEmptyParts);
    try {
        // If this call throws, the assignment does not happen and the list keeps the lines as they
        // were split, which is what the handler below relies on.
        lines = ResolveUniOptions(provider, TSpecificOptionType::soConnection, lines);
    } catch (...) {
        // Options the provider cannot resolve go as written; the connect then says what is wrong.
    }
    c->SetSpecificOptions(lines);
    c->Connect();
    return c;
}

// The fixture every connect of these tests finds: a table with a two-column primary key, a
// unique index, a view and a table with an unnamed key.
const QStringList& CommonFixture() {
    // The order counts, since the index and the view need uf_orders. The schema tests depend on
    // the exact declarations: note must report length 40, amount precision 10 and scale 2, and the
    // key two index rows. A change here has to be carried over to those expectations.
    static const QStringList sql{
        "CREATE TABLE uf_orders (code VARCHAR(10) NOT NULL, line_no INTEGER NOT NULL, amount NUMERIC(10,2),"
        " note VARCHAR(40), CONSTRAINT pk_uf_orders PRIMARY KEY (code, line_no))",
        "CREATE UNIQUE INDEX ux_uf_note ON uf_orders (note)",
        "CREATE VIEW uf_view AS SELECT code, amount FROM uf_orders",
        // A key without a name (SQLite keeps such a key in the rowid, with no index at all).
        "CREATE TABLE uf_items (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"};
    return sql;
}

// May be called repeatedly for one file, as the port test does with p.db. The statements have no
// IF NOT EXISTS, so a second run would fail; the lookup in sqlite_master prevents it.
// ForceCreateDatabase lets the first call create the file.
void MakeSqliteFixture(const QString& path) {
    auto c = DirectConnection("ProviderName=SQLite\nDatabase=" + path + "\n", "ForceCreateDatabase=True");
    // The presence of uf_orders stands for the whole fixture. A statement added to CommonFixture
    // therefore reaches new files only, not one that already holds that table.
    if (Fetch(*c, "SELECT count(*) AS n FROM sqlite_master WHERE name = 'uf_orders'").At(0, "n").Int == 0)
        for (const QString& sql : CommonFixture())
            Exec(*c, sql);
}

// What a saved connection of one provider holds, and how its test objects are named.
struct TSavedConnection {
    // Starts with the ProviderName line. Both DirectConnection and the module's settings are fed
    // from this one text, so the fixture and the module meet in the same database.
    QString ConnectParam;      // "ConnectParam" lines
    // Stays empty where a provider needs no options, as for MySQL, InterBase and ODBC.
    QString ConnectionOptions; // "SpecificOptionsConnection" lines
    QString Secret;            // a text that must never show (the password, or a marker)
};

// One parameter of the suite. The row says what to expect, and Make supplies the connection when
// the test runs, so building the list contacts no server.
struct TProviderCase {
    // Has two uses: it must equal the value of the ProviderName line that Make writes, and it
    // becomes the suffix of the test name. GoogleTest accepts only letters, digits and underscores
    // there, so a provider name with a space could not be used as it is.
    const char* Name;
    // Must be the kind the module derives from Name; it also steers the provider-specific branches
    // of the fixture and of the schema test.
    TProviderType Type;
    int UnfilteredQuestions; // no restriction of the provider finds the tables (and columns)
    // Fills the saved connection for the running test; false with the reason when absent.
    std::function<bool(TSavedConnection&, QString& why, std::shared_ptr<void>& keep)> Make;
};

// Joins with newlines and ends with one, so {"A=1", "B=2"} becomes "A=1\nB=2\n". An empty list
// gives a single newline, not an empty text.
QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// Built once, on the first call, and then shared. The lambdas are only stored here; SetUp calls
// the one of the running test, which is where a server or a temporary folder first comes into
// play.
const std::vector<TProviderCase>& Cases() {
    static const std::vector<TProviderCase> cases = {
        // A SQLite file is the whole database: its unfiltered read is never asked about.
        {"SQLite", TProviderType::ptSQLite, 0,
         [](TSavedConnection& s, QString&, std::shared_ptr<void>& keep) {
             // The shared_ptr<void> in keep still knows how to destroy the QTemporaryDir it was
             // made from. The folder and the database in it therefore last as long as the test
             // object and are removed with it.
             auto dir = std::make_shared<QTemporaryDir>();
             keep = dir;
             // No port: the provider's own (SQLite has none).
             s.ConnectParam = Lines({"ProviderName=SQLite", "Database=" + dir->filePath("t.db"),
                                     "Username=sqlite-user", "Password=sqlite-secret-1"});
             // NotAnOption is a made-up name: the connect test checks that it does not reach the
             // live options, so it must stay a name the provider does not publish.
             s.ConnectionOptions = Lines({"ForceCreateDatabase=True", "NotAnOption=1"});
             // Has to match the Password line above. If the two differed, the test for a leaked
             // password would search for a text that cannot occur and would pass without proving
             // anything.
             s.Secret = "sqlite-secret-1";
             return true;
         }},
        {"PostgreSQL", TProviderType::ptPostgreSQL, 0,
         [](TSavedConnection& s, QString& why, std::shared_ptr<void>&) {
             // On false the reason is already in why, and SetUp passes it to the skip macro. The
             // other server cases follow the same pattern.
             if (!PgServerConfigured(&why))
                 return false;
             const QString schema = PgFreshSchema();
             s.ConnectParam =
                 Lines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                        "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
                        "Username=" + TestServerValue("PG", "USER"),
                        "Password=" + TestServerValue("PG", "PASSWORD")});
             // The schema is named only here. DirectConnection and the module both apply this
             // option, so the tables are made in the schema that is later listed, and Schema()
             // reads the name back from this line.
             s.ConnectionOptions = Lines({"Schema=" + schema});
             s.Secret = TestServerValue("PG", "PASSWORD");
             return true;
         }},
        {"MySQL", TProviderType::ptMySQL, 0,
         [](TSavedConnection& s, QString& why, std::shared_ptr<void>&) {
             if (!MyServerConfigured(&why))
                 return false;
             s.ConnectParam = Lines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                                     "Port=" + TestServerValue("MY", "PORT"), "Database=" + MyFreshDatabase(),
                                     "Username=" + TestServerValue("MY", "USER"),
                                     "Password=" + TestServerValue("MY", "PASSWORD")});
             s.Secret = TestServerValue("MY", "PASSWORD");
             return true;
         }},
        {"InterBase", TProviderType::ptInterBase, 0,
         [](TSavedConnection& s, QString& why, std::shared_ptr<void>& keep) {
             if (!FbServerConfigured(&why))
                 return false;
             auto db = std::make_shared<TFbTestDatabase>();
             // Ties the lifetime of the database object to the test object, because the connection
             // text below holds no more than its path.
             keep = db;
             s.ConnectParam = Lines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                                     "Port=" + TestServerValue("FB", "PORT"), "Database=" + db->Path,
                                     "Username=" + TestServerValue("FB", "USER"),
                                     "Password=" + TestServerValue("FB", "PASSWORD")});
             s.Secret = TestServerValue("FB", "PASSWORD");
             return true;
         }},
        {"ODBC", TProviderType::ptODBC, 2,
         [](TSavedConnection& s, QString& why, std::shared_ptr<void>& keep) {
             // qgetenv gives an empty value for an unset variable, so unset and empty are treated
             // alike. Both variables are needed, and if either is missing the case is skipped with
             // the reason below.
             const QString dsn = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_ODBC_SQLITE_DSN"));
             if (dsn.isEmpty() || qgetenv("ODBCSYSINI").isEmpty()) {
                 why =
                     "ODBC data source for SQLite not available: ORVANTA_TEST_ODBC_SQLITE_DSN and ODBCSYSINI "
                     "are not set (run the tests through ./test)";
                 return false;
             }
             auto dir = std::make_shared<QTemporaryDir>();
             keep = dir;
             // A password item inside the server's connection string must not show either.
             s.ConnectParam =
                 Lines({"ProviderName=ODBC", QStringLiteral("Server=DSN=%1;Database={%2};PWD=odbc-secret-2")
                                                 .arg(dsn, dir->filePath("o.db"))});
             // This case has no Password line; its secret sits inside the value of Server, after a
             // further equals sign. Masking by the name Password alone would miss it. The text
             // must stay equal to the PWD item above.
             s.Secret = "odbc-secret-2";
             return true;
         }},
    };
    return cases;
}

// Runs each test once per provider, with the fixture made and the module connected before the body
// starts. Tests that need a table to write to call MakeTable themselves; uf_orders and its
// companions are there for the schema tests.
class UnidacProviderTest : public ::testing::TestWithParam<TProviderCase>, protected TTestProgramFolders {
protected:
    // The order of the steps matters: the saved settings first, then the module bound to them,
    // then the tables, and the connect last because it reads the schema. Binding the module does
    // not connect it, so MakeFixture can still work through a session of its own.
    void SetUp() override {
        // The setting is global to the process. It is remembered before Make can cause a skip,
        // because GoogleTest runs TearDown after a skipped SetUp too, and TearDown writes this
        // value back.
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        if (!GetParam().Make(FSaved, why, FKeep))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("ユニ接続"));
        FNode.SetConnectionType(QStringLiteral("UniDAC"));
        // Names quoted as the server reads them in its default mode.
        FNode.SetKakoi(GetParam().Type == TProviderType::ptMySQL ? QStringLiteral("`")
                                                                 : QStringLiteral("\""));
        // Saves through the module's own writers rather than raw XML, so the connect has to read
        // back what the product itself stores, including the protected password.
        TUnidacConnectionMod::SetConnectionNode(FNode, FSaved.ConnectParam);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, FSaved.ConnectionOptions);
        FInfo.SetConnectionName(QStringLiteral("ユニ接続"));
        FInfo.SetConnetionNode(FNode);
        FMod = std::make_unique<TUnidacConnectionMod>();
        // make_unique runs only the constructor. This second stage is called by hand and has its
        // counterpart in the BeforeDestruction call of TearDown.
        FMod->AfterConstruction();
        // The module gets the address of FInfo. FInfo is declared before FMod and TearDown frees
        // the module, so the information outlives its user.
        FMod->SetConnectionInfo(&FInfo);
        MakeFixture();
        OpenFindingTables(*FMod, GetParam().UnfilteredQuestions);
    }
    void MakeFixture() {
        // Uses its own session because FMod is not connected yet. For the same reason the calls
        // below are written ::Exec: the plain name would pick the member function, which runs
        // through the module.
        auto c = DirectConnection(FSaved.ConnectParam, FSaved.ConnectionOptions);
        for (const QString& sql : CommonFixture())
            ::Exec(*c, sql);
        // Adds what only some providers support. SQLite and ODBC take the default branch and have
        // no comments to read. MySQL's MODIFY replaces the whole column definition, so it has to
        // repeat NUMERIC(10,2) or the precision and scale expected later would be lost.
        switch (GetParam().Type) {
        case TProviderType::ptPostgreSQL: {
            // The name is derived from the test's schema and so may exist already; it is dropped
            // with its contents before being created. uf_elsewhere must never show up in the table
            // list, which the schema test checks by comparing each row's schema.
            const QString other = UniQuoteIdentifier(Schema() + "_x");
            ::Exec(*c, "ALTER TABLE uf_orders ADD COLUMN free_text VARCHAR");
            ::Exec(*c, "COMMENT ON TABLE uf_orders IS '注文'");
            ::Exec(*c, "COMMENT ON COLUMN uf_orders.amount IS '金額'");
            // A table in another schema, which the schema option keeps out of the list.
            ::Exec(*c, "DROP SCHEMA IF EXISTS " + other + " CASCADE");
            ::Exec(*c, "CREATE SCHEMA " + other);
            ::Exec(*c, "CREATE TABLE " + other + ".uf_elsewhere (x int)");
            break;
        }
        case TProviderType::ptMySQL:
            ::Exec(*c, "ALTER TABLE uf_orders COMMENT = '注文'");
            ::Exec(*c, "ALTER TABLE uf_orders MODIFY amount NUMERIC(10,2) COMMENT '金額'");
            break;
        case TProviderType::ptInterBase:
            ::Exec(*c, "COMMENT ON TABLE uf_orders IS '注文'");
            ::Exec(*c, "COMMENT ON COLUMN uf_orders.amount IS '金額'");
            break;
        default:
            break;
        }
    }
    // The schema the PostgreSQL case's option names.
    QString Schema() const { return LineOf(FSaved.ConnectionOptions, QStringLiteral("Schema")); }
    // FMod is null when SetUp left early because a server was missing, so only the log setting is
    // restored then. Otherwise BeforeDestruction has to come before the module is freed.
    void TearDown() override {
        if (FMod) {
            FMod->BeforeDestruction();
            FMod.reset();
        }
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // The name unquoted names are stored under (Firebird folds them to upper case), since the
    // loader and the type question quote it.
    QString Table() const {
        return GetParam().Type == TProviderType::ptInterBase ? QStringLiteral("UCM_T")
                                                             : QStringLiteral("ucm_t");
    }
    // Execute takes its text by non-const reference, so a literal or temporary cannot be handed
    // over directly; the copy gives it a variable. The empty parameter list fits statements
    // without parameters.
    void Exec(const QString& sql) {
        QString s = sql;
        TParamList none;
        FMod->Execute(s, none);
    }
    // Asks the database afresh on each call. FetchAll leaves no row pending, which matters because
    // StartTransaction declines while a query still has rows to fetch, and the isolation test
    // starts a transaction right after counting.
    int Count() {
        auto q = FMod->MakeUniDirectQuery(QStringLiteral("SELECT COUNT(*) FROM ") + Table());
        q->Open();
        q->FetchAll();
        return q->DataSet().Fields()[0]->AsInteger();
    }
    // Makes the plain two-column table most data tests write to. The read-once test creates its
    // own under the same name because it needs a BIGINT column as well.
    void MakeTable() {
        Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))")
                 .arg(Table()));
    }

    TSavedConnection FSaved;
    // Keeps the temporary folder or test database of the case. It is declared before FMod, so it
    // is destroyed after the module and the files are not removed under an open connection.
    std::shared_ptr<void> FKeep;
    TXMLSettingType FSetting;
    // Refers to a node inside FSetting. The isolation test changes the level through it after the
    // connect and expects the next transaction to follow, so it must stay the node that FInfo was
    // given.
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    // Null until SetUp has passed the skip check; TearDown relies on that.
    std::unique_ptr<TUnidacConnectionMod> FMod;
    bool FOldAutoSave = false;
};

TEST_P(UnidacProviderTest, ConnectsFromTheSavedSettingsAndNeverShowsThePassword) {
    EXPECT_TRUE(FMod->IsConnected());
    EXPECT_EQ(FMod->ProviderType(), GetParam().Type);
    EXPECT_EQ(FMod->ConnectionType(), TConnectionType::ctUnidac);
    EXPECT_TRUE(FMod->GetSupportRecordCount());
    EXPECT_EQ(FMod->MainConnection.Port() >= 0, true);
    // Saved lines for options the provider does not publish are dropped.
    for (const QString& l : FMod->MainConnection.SpecificOptions())
        EXPECT_FALSE(l.startsWith(QLatin1String("NotAnOption"))) << l;
    // A live option line that names a password is as secret as the password itself.
    QStringList options = FMod->MainConnection.SpecificOptions();
    // Added to the live connection and not to the saved settings, so the output can hide it only
    // by recognising the name of the option.
    options << QStringLiteral("SSHPassword=option-secret-3");
    FMod->MainConnection.SetSpecificOptions(options);
    QStringList info;
    FMod->GetConnectionInfomation(info);
    // Joins both outputs, the information list and the connection string, so one search covers the
    // two. The joined text is also the failure message.
    const QString all = info.join(u'\n') + u'\n' + FMod->GetConnectionString();
    EXPECT_FALSE(all.contains(FSaved.Secret)) << all;
    EXPECT_FALSE(all.contains(QLatin1String("option-secret-3"))) << all;
    // On a list, contains compares whole entries: the line has to be exactly "ProviderName=" plus
    // the name. The last check of this test works on a single string and looks for a part of it.
    EXPECT_TRUE(info.contains(QStringLiteral("ProviderName=") + QString::fromLatin1(GetParam().Name)));
    EXPECT_TRUE(info.contains(QStringLiteral("[サーバー／クライアント情報]")));
    EXPECT_TRUE(FMod->GetConnectionString().contains(QLatin1String("ProviderName=")));
}

TEST_P(UnidacProviderTest, EveryOfferedIsolationLevelCommitsAndRollsBack) {
    MakeTable();
    QStringList levels;
    FMod->SetIsolationLevelList(levels);
    // Fixes the names and their order as they are offered to the user. ASSERT is used because the
    // loop below walks this same list.
    ASSERT_EQ(levels, QStringList({"ilReadCommitted", "ilReadUnCommitted", "ilRepeatableRead", "ilIsolated",
                                   "ilSnapshot"}));
    // Runs on across the levels so that keys do not repeat. The first accepted level uses 1 for
    // the row it rolls back and 2 for the one it commits, the next uses 3 and 4; a refused level
    // uses none.
    int id = 0;
    for (const QString& level : levels) {
        SCOPED_TRACE(level.toStdString());
        // Writes the level into the saved settings of the open connection. The module is not
        // reconnected, so StartTransaction has to take the level from there.
        FNode.ChildNode(QStringLiteral("UniDAC")).SetChildText(QStringLiteral("IsolationLevel"), level);
        // Only the first start of a level may be refused. The second start further down is outside
        // the try block: a level that worked once has to work again.
        try {
            FMod->StartTransaction();
        } catch (const EUniError& e) {
            // A level the engine does not have is refused by the engine, with its message.
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_FALSE(FMod->InTransaction());
            continue;
        }
        EXPECT_TRUE(FMod->InTransaction());
        Exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (%2, 'r')").arg(Table()).arg(++id));
        FMod->RollBack();
        EXPECT_FALSE(FMod->InTransaction());
        // The table was empty before the insert, so a zero here means that the rollback took the
        // row away.
        EXPECT_EQ(Count(), 0);
        FMod->StartTransaction();
        Exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (%2, 'c')").arg(Table()).arg(++id));
        FMod->Commit();
        EXPECT_EQ(Count(), 1);
        // Empties the table after the commit. Without this the next level would find the committed
        // row and its check for zero after the rollback would fail.
        Exec(QStringLiteral("DELETE FROM %1").arg(Table()));
    }
}

TEST_P(UnidacProviderTest, StatementsTakeTheirParametersAndCountTheRowsTheyChange) {
    MakeTable();
    int next = 0;
    // Execute calls this handler to have the parameters filled in. Setting p.Value is not the last
    // step: ParamValueToCommand passes the list on to the command. The counter is captured by
    // reference, so the three inserts get the ids 1, 2 and 3.
    FMod->OnDataSetParam = [&next](TCustomConnectionMod& sender, TParamList& list, bool&) {
        auto& m = static_cast<TUnidacConnectionMod&>(sender);
        for (TParamInfo& p : list)
            p.Value = p.ParamName.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
                          ? QVariant(++next)
                          : QVariant(QStringLiteral("名前"));
        m.ParamValueToCommand(list);
    };
    // Starts from a value no statement can report, so a count that was left untouched would be
    // noticed.
    int rows = -5;
    QString insert = QStringLiteral("INSERT INTO %1 (id, name) VALUES (:id, :name)").arg(Table());
    TParamList none;
    for (int i = 0; i < 3; ++i) {
        FMod->Execute(insert, rows, none);
        EXPECT_EQ(rows, 1);
    }
    EXPECT_EQ(Count(), 3);
    // Lists the parameters of a statement without running it. Two entries are expected, in the
    // order in which they appear in the text, and the names are compared in lower case.
    const TParamList listed = FMod->GetParamListByCom(insert);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].ParamName.toLower(), "id");
    EXPECT_EQ(listed[1].ParamName.toLower(), "name");
    // The handler is taken off because the next statement has no parameters to fill.
    FMod->OnDataSetParam = nullptr;
    QString update = QStringLiteral("UPDATE %1 SET name = 'x' WHERE id >= 2").arg(Table());
    FMod->Execute(update, rows, none);
    // The ids are 1, 2 and 3, so the condition id >= 2 changes two rows.
    EXPECT_EQ(rows, 2);
    // A cancel from the parameter question ends the statement silently.
    FMod->OnDataSetParam = [](TCustomConnectionMod&, TParamList&, bool& cancel) { cancel = true; };
    QString del = QStringLiteral("DELETE FROM %1").arg(Table());
    // EAbort is the exception that ends an operation without a message. The count after it is
    // still 3, which shows that the cancel came before the DELETE ran.
    EXPECT_THROW(FMod->Execute(del, rows, none), EAbort);
    EXPECT_EQ(Count(), 3);
    FMod->OnDataSetParam = nullptr;
    // Runs through the module's own command object instead of Execute. The cancelling handler was
    // removed first; the result is again the number of rows, here all three.
    FMod->Command.SetSQL(del);
    EXPECT_EQ(FMod->ExecuteCommand(), 3);
}

TEST_P(UnidacProviderTest, AReadOnceDataSetOpensWithTheRowsOfItsStatementAndOpensAgain) {
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), big BIGINT)")
             .arg(Table()));
    Exec(QStringLiteral("INSERT INTO %1 (id, name, big) VALUES (1, '日本語の名前', 9223372036854775807)")
             .arg(Table()));
    Exec(
        QStringLiteral("INSERT INTO %1 (id, name, big) VALUES (2, NULL, -9223372036854775807)").arg(Table()));
    Exec(
        QStringLiteral("INSERT INTO %1 (id, name, big) VALUES (3, '三番目', 9007199254740993)").arg(Table()));
    struct TRow {
        qint64 Id;
        QString Name; // null text: NULL
        qint64 Big;
    };
    // The numbers test the full 64-bit path. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold: a detour through floating point would give 9007199254740992. The other two are the
    // largest 64-bit value and its negative.
    std::vector<TRow> expected{{1, QStringLiteral("日本語の名前"), INT64_MAX},
                               {2, QString(), -INT64_MAX},
                               {3, QStringLiteral("三番目"), 9007199254740993LL}};
    auto ds = FMod->MakeUniDirectDs(QStringLiteral("SELECT id, name, big FROM %1 ORDER BY id").arg(Table()));
    ASSERT_NE(ds, nullptr);
    EXPECT_FALSE(ds->Active()) << "made open";
    int opens = 0;
    // Counts how often the open is announced. After the first round the counter must be 1 and
    // after the second 2, so an open that reported itself twice would fail.
    ds->AfterOpen = [&opens](TDataSet&) { ++opens; };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ds->Open();
        ASSERT_TRUE(ds->Active());
        EXPECT_EQ(opens, round + 1) << "one open is told once";
        ASSERT_EQ(ds->FieldCount(), 3);
        EXPECT_EQ(ds->Fields()[0]->FieldName().toLower(), "id");
        EXPECT_EQ(ds->Fields()[1]->FieldName().toLower(), "name");
        EXPECT_EQ(ds->Fields()[2]->FieldName().toLower(), "big");
        std::vector<TRow> got;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const TField& name = *ds->Fields()[1];
            got.push_back({ds->Fields()[0]->AsLargeInt(), name.IsNull() ? QString() : name.AsString(),
                           ds->Fields()[2]->AsLargeInt()});
        }
        // Has to be an ASSERT: the loop below indexes both vectors with one counter and would run
        // past the end of the shorter one.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Id, expected[i].Id);
            // QString compares a null text and an empty one as equal, so the comparison of the
            // names alone could not tell NULL from an empty string. This line checks the
            // difference separately.
            EXPECT_EQ(got[i].Name.isNull(), expected[i].Name.isNull()) << got[i].Name;
            EXPECT_EQ(got[i].Name, expected[i].Name);
            EXPECT_EQ(got[i].Big, expected[i].Big);
        }
        ds->Close();
        EXPECT_FALSE(ds->Active());
        if (round == 0) {
            // The next open runs the statement again and sees what changed meanwhile.
            Exec(QStringLiteral("INSERT INTO %1 (id, name, big) VALUES (4, 'よん', 4)").arg(Table()));
            expected.push_back({4, QStringLiteral("よん"), 4});
        }
    }
    ds->Open();
    ds.reset(); // freed open: its query goes with it

    // A statement the database refuses raises its error and leaves the connection working.
    auto bad = FMod->MakeUniDirectDs(QStringLiteral("SELECT nothing FROM ucm_no_such_table"));
    ASSERT_NE(bad, nullptr);
    // Opened twice on purpose: after the first failure the dataset must be closed and able to try
    // again, with the same kind of error. The insert that follows proves that the connection
    // survived.
    EXPECT_THROW(bad->Open(), EUniError);
    EXPECT_FALSE(bad->Active());
    EXPECT_THROW(bad->Open(), EUniError);
    Exec(QStringLiteral("INSERT INTO %1 (id, name, big) VALUES (5, '五', 5)").arg(Table()));
    // Three rows at the start, the fourth from the loop above and the fifth inserted just now.
    EXPECT_EQ(Count(), 5);
    // A statement without result columns is no dataset.
    auto none = FMod->MakeUniDirectDs(QStringLiteral("DELETE FROM %1 WHERE id = 5").arg(Table()));
    // The error concerns the missing result columns, not the statement, and so it is
    // EDatabaseError and not EUniError. The DELETE has taken effect by then: the count below falls
    // from 5 to 4.
    EXPECT_THROW(none->Open(), EDatabaseError);
    EXPECT_FALSE(none->Active());
    EXPECT_EQ(Count(), 4);
}

TEST_P(UnidacProviderTest, UnknownTypesAreLearntByDescribingOnly) {
    MakeTable();
    Exec(QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, 'a')").arg(Table()));
    // Fills the module's column table by hand with invented type names. No provider knows them, so
    // a mapping found later can only come from the describe that AskUnknownDataType makes.
    TMemTable& cols = FMod->FieldSchemaClt();
    TCustomConnectionMod::EnsureSchemaTableOpen(cols);
    for (const char* c : {"id", "name"}) {
        cols.Append();
        cols.FieldByName("TABLE_NAME")->SetAsString(Table());
        cols.FieldByName("COLUMN_NAME")->SetAsString(QString::fromLatin1(c));
        cols.FieldByName("DATA_TYPE_NAME")->SetAsString(QStringLiteral("type_of_") + c);
        cols.Post();
    }
    EXPECT_FALSE(FMod->HasDataTypeMap(QStringLiteral("type_of_id")));
    // Cleared just before the question, so that the CREATE and INSERT above, which did execute, do
    // not appear in the log searched below.
    FMod->SqlMonitorLog().clear();
    FMod->AskUnknownDataType(Table(), {QStringLiteral("id"), QStringLiteral("name")});
    EXPECT_TRUE(FMod->HasDataTypeMap(QStringLiteral("type_of_id")));
    // The code -1 and the name are passed together, and the result has to come from the name.
    // Several numeric kinds are accepted because providers describe an INTEGER column differently.
    const TFieldType id = FMod->TypeToFieldType(-1, QStringLiteral("type_of_id"), 0, 0, false);
    EXPECT_TRUE(id == TFieldType::ftInteger || id == TFieldType::ftLargeint || id == TFieldType::ftSmallint ||
                id == TFieldType::ftFMTBcd || id == TFieldType::ftBCD)
        << FieldTypeName(id);
    EXPECT_EQ(FMod->TypeToFieldType(-1, QStringLiteral("type_of_name"), 0, 0, false),
              TFieldType::ftWideString);
    EXPECT_EQ(FMod->TypeToFieldType(-1, QStringLiteral("not_there"), 0, 0, false), TFieldType::ftUnknown);
    // Described, never run: the monitor saw a prepare and no execution.
    const QString monitor = FMod->SqlMonitorLog().join(u'\n');
    // Checks first that the log holds a prepare. On an empty log the next check, which wants no
    // execution, would pass without proving anything.
    EXPECT_TRUE(monitor.contains(QLatin1String("[QPrepare]"))) << monitor;
    EXPECT_FALSE(monitor.contains(QLatin1String("[QExecute]"))) << monitor;
    // With the map off, the code goes through unchanged.
    FMod->SetUseDataTypeMap(false);
    // With the map off, any name counts as known, so no describe would be started for it. The code
    // is then taken directly as a field type, as the ftDate check shows.
    EXPECT_TRUE(FMod->HasDataTypeMap(QStringLiteral("anything")));
    EXPECT_EQ(FMod->TypeToFieldType(int(TFieldType::ftDate), QString(), 0, 0, false), TFieldType::ftDate);
}

TEST_P(UnidacProviderTest, TheConnectionsOwnTypeRulesAreClearedAtConnect) {
    // Put in by hand on the open connection. After Close and a new Open the list has to be empty,
    // so rules set this way last for one connection only.
    FMod->MainConnection.DataTypeMap().push_back({QStringLiteral("varchar"), TUniDataType::dtMemo});
    FMod->Close();
    EXPECT_FALSE(FMod->IsConnected());
    // The schema of the first connect is read back from its cache: nothing is asked again.
    OpenFindingTables(*FMod, 0);
    EXPECT_TRUE(FMod->MainConnection.DataTypeMap().empty());
    EXPECT_TRUE(FMod->UseDataTypeMap());
}

TEST_P(UnidacProviderTest, BulkLoadsFromACallbackAndFromADataSetWithProgress) {
    MakeTable();
    QStringList loaderOptions;
    // Fills the list with the module's loader options, which both loads below then use.
    FMod->SetSpecificOptions(TSpecificOptionType::soLoader, loaderOptions);
    FMod->LoaderExecute(
        Table(), QStringList(), loaderOptions,
        [](TCustomConnectionMod&, const QString& col, TFieldType, int, int row, QVariant& value, bool& eof) {
            // Rows are numbered from 1. Rows 1 to 4 deliver values, and the call for row 5 sets
            // eof and returns without a value, which gives the four rows counted below.
            if (row > 4) {
                eof = true;
                return;
            }
            value = col.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
                        ? QVariant(row)
                        : QVariant(QStringLiteral("行%1").arg(row));
        });
    EXPECT_EQ(Count(), 4);
    TMemTable src;
    src.FieldDefs().Add(QStringLiteral("id"), TFieldType::ftInteger, 0);
    src.FieldDefs().Add(QStringLiteral("name"), TFieldType::ftWideString, 40);
    // The field definitions have to be in place before this call, and rows can be appended only
    // after it.
    src.CreateDataSet();
    // Adds the ids 10 to 59, that is 50 rows, clear of the ids 1 to 4 from the first load.
    // Together they make the 54 counted below.
    for (int i = 10; i < 60; ++i)
        src.AppendRecord({i, QStringLiteral("n%1").arg(i)});
    std::vector<int> progress;
    FMod->LoaderExecute(Table(), src, loaderOptions,
                        [&progress](TCustomConnectionMod&, int percent) { progress.push_back(percent); });
    EXPECT_EQ(Count(), 54);
    ASSERT_FALSE(progress.empty());
    // The number of progress calls is left open; what is fixed is that there is at least one and
    // that the last one says 100.
    EXPECT_EQ(progress.back(), 100);
    // The loader belongs to the module and is used again, so a load must not leave its column list
    // behind for the next one.
    EXPECT_TRUE(FMod->UniLoader1.Columns().empty());
}

namespace {

// Gives a null text both for a field the table does not have and for a NULL value, so callers can
// compare without checking first. It cannot tell the two cases apart.
QString Cell(TDataSet& t, const char* field) {
    TField* f = t.FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The rows of a schema table whose field equals the value without regard to case, each as
// field=value lines of the fields asked for.
std::vector<QHash<QString, QString>> RowsWhere(TMemTable& t, const char* field, const QString& value,
                                               const QStringList& fields) {
    // Returns copies, so the result stays valid when the module loads more schema rows afterwards.
    // It moves the cursor of the table it is given and leaves it at the end. A closed table gives
    // an empty result, which the ASSERTs on the size then report.
    std::vector<QHash<QString, QString>> out;
    if (!t.Active())
        return out;
    for (t.First(); !t.Eof(); t.Next()) {
        if (Cell(t, field).compare(value, Qt::CaseInsensitive) != 0)
            continue;
        QHash<QString, QString> row;
        // The temporary byte array from toLatin1 lives until the end of the statement, so the
        // pointer remains valid for the call to Cell.
        for (const QString& f : fields)
            row.insert(f, Cell(t, f.toLatin1().constData()));
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST_P(UnidacProviderTest, TheSchemaOfTheFixtureIsReadThroughTheProvidersQueries) {
    const TProviderType type = GetParam().Type;
    TMemTable& tables = FMod->TableSchemaClt();
    const QStringList tableFields{"TABLE_NO",   "TABLE_CATALOG", "TABLE_SCHEMA",
                                  "TABLE_NAME", "TABLE_TYPE",    "COMMENT"};
    // Searched without regard to case because Firebird stores the unquoted name as UF_ORDERS. The
    // ASSERT on exactly one row also protects the accesses to orders[0] that follow.
    const auto orders = RowsWhere(tables, "TABLE_NAME", "uf_orders", tableFields);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["TABLE_TYPE"].toUpper(), "TABLE");
    const auto views = RowsWhere(tables, "TABLE_NAME", "uf_view", tableFields);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]["TABLE_TYPE"].toUpper(), "VIEW");
    // No system schema reaches the list; a schema given in lower case keeps every other schema out.
    for (tables.First(); !tables.Eof(); tables.Next()) {
        const QString schema = Cell(tables, "TABLE_SCHEMA");
        EXPECT_FALSE(schema == u"pg_catalog" || schema == u"information_schema" || schema == u"mysql" ||
                     schema == u"performance_schema")
            << schema;
        if (type == TProviderType::ptPostgreSQL) {
            EXPECT_EQ(schema, Schema()) << Cell(tables, "TABLE_NAME");
        }
    }

    // Columns and indexes are read table by table, on request. The call puts them into
    // FieldSchemaClt and IndexSchemaClt, where TABLE_NO links them to the row of the table list.
    FMod->GetScheamaOfTable(orders[0]["TABLE_NO"].toInt(), orders[0]["TABLE_SCHEMA"],
                            orders[0]["TABLE_CATALOG"], orders[0]["TABLE_NAME"]);
    const QStringList columnFields{"TABLE_NO",          "COLUMN_NAME",    "IS_NULLABLE",
                                   "DATA_TYPE",         "DATA_TYPE_NAME", "CHARACTER_MAXIMUM_LENGTH",
                                   "NUMERIC_PRECISION", "NUMERIC_SCALE",  "SIZE",
                                   "COMMENT",           "IS_PRIMARY"};
    QHash<QString, QHash<QString, QString>> columns;
    // Keyed by the lower-cased name, so the checks below can be written the same way for each
    // provider. Looking up a missing column gives empty texts, and the comparison fails instead of
    // the test crashing.
    for (const auto& row : RowsWhere(FMod->FieldSchemaClt(), "TABLE_NO", orders[0]["TABLE_NO"], columnFields))
        columns.insert(row["COLUMN_NAME"].toLower(), row);
    ASSERT_TRUE(columns.contains("note")) << columns.keys().join(u',');
    EXPECT_TRUE(columns["note"]["DATA_TYPE_NAME"].contains("char", Qt::CaseInsensitive))
        << columns["note"]["DATA_TYPE_NAME"];
    // toInt gives 0 for a text that is not a number, so only a bare type number could make this
    // condition true.
    EXPECT_FALSE(columns["note"]["DATA_TYPE_NAME"].toInt() > 0) << "a type name, not its number";
    EXPECT_EQ(columns["note"]["CHARACTER_MAXIMUM_LENGTH"], "40");
    // The SQLite data source of ODBC reports a NUMERIC(10,2) as a double of precision 2, scale 10.
    if (type != TProviderType::ptODBC) {
        EXPECT_EQ(columns["amount"]["NUMERIC_PRECISION"], "10");
        EXPECT_EQ(columns["amount"]["NUMERIC_SCALE"], "2");
        // The size shown joins the two values above: precision 10 and scale 2 become "10.2".
        EXPECT_EQ(columns["amount"]["SIZE"], "10.2");
    }
    EXPECT_EQ(columns["code"]["IS_NULLABLE"].toLower(), "false");
    EXPECT_EQ(columns["note"]["IS_NULLABLE"].toLower(), "true");
    // The SQLite data source of ODBC gives its primary key no name, so no index can be matched to it.
    const bool namedPrimaryKey = type != TProviderType::ptODBC;
    for (const char* key : {"code", "line_no"})
        EXPECT_EQ(columns[key]["IS_PRIMARY"].toLower(), namedPrimaryKey ? "true" : "false") << key;
    EXPECT_EQ(columns["note"]["IS_PRIMARY"].toLower(), "false");

    const QStringList indexFields{"TABLE_NO", "INDEX_NAME", "COLUMN_NAME", "IS_PRIMARY", "IS_UNIQUE"};
    const auto indexes = RowsWhere(FMod->IndexSchemaClt(), "TABLE_NO", orders[0]["TABLE_NO"], indexFields);
    QStringList seen;
    // Packs each index row into one text, so a single search checks name, column and both flags.
    // "ux_uf_note/note/false/true" means not primary but unique.
    for (const auto& row : indexes)
        seen << row["INDEX_NAME"].toLower() + u'/' + row["COLUMN_NAME"].toLower() + u'/' +
                    row["IS_PRIMARY"].toLower() + u'/' + row["IS_UNIQUE"].toLower();
    seen.sort();
    EXPECT_TRUE(seen.contains("ux_uf_note/note/false/true")) << seen.join(u' ');
    int primary = 0;
    for (const auto& row : indexes)
        if (row["IS_PRIMARY"].toLower() == u"true")
            ++primary;
    // Index rows come one per column. The key over code and line_no therefore counts as two,
    // although it is one index.
    EXPECT_EQ(primary, namedPrimaryKey ? 2 : 0) << seen.join(u' ');

    // The unnamed key of the other table is its key as well.
    const auto items = RowsWhere(tables, "TABLE_NAME", "uf_items", tableFields);
    ASSERT_EQ(items.size(), 1u);
    // Loads the columns of a second table next to those of the first. The search by TABLE_NO below
    // keeps the two apart.
    FMod->GetScheamaOfTable(items[0]["TABLE_NO"].toInt(), items[0]["TABLE_SCHEMA"], items[0]["TABLE_CATALOG"],
                            items[0]["TABLE_NAME"]);
    QStringList itemKeys;
    for (const auto& row : RowsWhere(FMod->FieldSchemaClt(), "TABLE_NO", items[0]["TABLE_NO"], columnFields))
        itemKeys << row["COLUMN_NAME"].toLower() + u'=' + row["IS_PRIMARY"].toLower();
    // Compared as a list, so the columns must also come in the order of the table, id before name.
    EXPECT_EQ(itemKeys, namedPrimaryKey ? QStringList({"id=true", "name=false"})
                                        : QStringList({"id=false", "name=false"}));

    const bool comments = type == TProviderType::ptPostgreSQL || type == TProviderType::ptMySQL ||
                          type == TProviderType::ptInterBase;
    if (comments) {
        EXPECT_EQ(columns["amount"]["COMMENT"], "金額");
        EXPECT_EQ(RowsWhere(tables, "TABLE_NAME", "uf_orders", tableFields)[0]["COMMENT"], "注文");
    }
    if (type == TProviderType::ptPostgreSQL) {
        // A varchar without a length has no size, never a negative one.
        ASSERT_TRUE(columns.contains("free_text"));
        EXPECT_FALSE(columns["free_text"]["SIZE"].startsWith(u'-')) << columns["free_text"]["SIZE"];
        EXPECT_LT(columns["free_text"]["CHARACTER_MAXIMUM_LENGTH"].toInt(), 1);
        // With the check above, this admits 0 and -1, and also an empty cell, which toInt reads as
        // 0.
        EXPECT_GE(columns["free_text"]["CHARACTER_MAXIMUM_LENGTH"].toInt(), -1);
        // Asks for the columns of the whole schema, without naming a table. The result is a plain
        // pointer obtained from the module and is not freed here.
        TDataSet* all = FMod->GetColumnSchema(FMod->UserID(), QString(), Schema(), QString(), QString());
        ASSERT_NE(all, nullptr);
        bool found = false;
        for (all->First(); !all->Eof(); all->Next())
            if (Cell(*all, "TABLE_SCHEMA") == Schema() && Cell(*all, "COLUMN_NAME") == u"free_text") {
                found = true;
                // For a type without a length the value has to be NULL; a number such as 0 or -1
                // would fail here.
                EXPECT_TRUE(all->FieldByName("DATA_LENGTH")->IsNull()) << Cell(*all, "DATA_LENGTH");
            }
        EXPECT_TRUE(found);
        EXPECT_TRUE(FMod->GetViewDef(Schema(), QString(), "uf_view").contains("amount"));
    } else if (type == TProviderType::ptSQLite || type == TProviderType::ptMySQL ||
               type == TProviderType::ptInterBase) {
        // These keep the text of a view in their catalogs too (Firebird under the upper-cased name
        // its table list shows).
        EXPECT_TRUE(FMod->SupportViewDef());
        // The name is passed in the case in which it is stored, so Firebird needs capitals here.
        // RowsWhere, by contrast, ignores case.
        const QString name =
            type == TProviderType::ptInterBase ? QStringLiteral("UF_VIEW") : QStringLiteral("uf_view");
        EXPECT_TRUE(FMod->GetViewDef(QString(), QString(), name).contains("amount"));
        // An unknown view gives an empty text and raises no error.
        EXPECT_EQ(FMod->GetViewDef(QString(), QString(), "no_such_view"), "");
    } else {
        // The ODBC case remains for this branch. Asking for a definition although none is
        // supported gives an empty text as well.
        EXPECT_FALSE(FMod->SupportViewDef());
        EXPECT_EQ(FMod->GetViewDef(QString(), QString(), "uf_view"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, UnidacProviderTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TProviderCase>& i) {
                             // Yields test names such as
                             // ConnectsFromTheSavedSettingsAndNeverShowsThePassword/PostgreSQL
                             // instead of a running number.
                             return std::string(i.param.Name);
                         });

// ---- without a live database ----

class UnidacSettingsTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("保存接続"));
    }
    // Shows what is really stored, past the module's readers, which would already have turned the
    // password back into plain text. FindChild is used because ChildNode would create a missing
    // element and so change the very thing under test.
    QStringList StoredItems(const QString& element) const {
        QStringList out;
        const TXmlElement e = FNode.FindChild(QStringLiteral("UniDAC")).FindChild(element);
        if (!e.IsNull())
            for (const TXmlElement& item : e.ChildElements())
                out << item.Text();
        return out;
    }
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
};

TEST_F(UnidacSettingsTest, ThePasswordIsStoredProtectedAndReadBackPlain) {
    TUnidacConnectionMod::SetConnectionNode(
        FNode,
        QStringLiteral("ProviderName=PostgreSQL\nServer=db\nPort=5433\nUsername=u\nPassword=pa;ss=word\n"));
    // One item per line, in the order given. The later checks depend on it: index 4 is the
    // password because it is the fifth line.
    const QStringList stored = StoredItems(QStringLiteral("ConnectParam"));
    ASSERT_EQ(stored.size(), 5);
    EXPECT_TRUE(stored[4].startsWith(QLatin1String("Password=ovp1:"))) << stored[4];
    // Searches the whole document, so a plain copy in any other place would be found too. The
    // semicolon and the equals sign in the password also show that reading back does not split it.
    EXPECT_FALSE(FSetting.OwnerDocument().XmlText().contains(QLatin1String("pa;ss=word")));
    EXPECT_EQ(TUnidacConnectionMod::GetConnectionStr(FNode),
              "ProviderName=PostgreSQL\nServer=db\nPort=5433\nUsername=u\nPassword=pa;ss=word\n");
    // Saving what was read protects afresh, and it still reads back the same.
    TUnidacConnectionMod::SetConnectionNode(FNode, TUnidacConnectionMod::GetConnectionStr(FNode));
    // "Password=" has nine characters, so mid(9) is the stored value alone. Index 4 is again the
    // password line.
    EXPECT_TRUE(Secret::IsProtected(StoredItems(QStringLiteral("ConnectParam"))[4].mid(9)));
    EXPECT_TRUE(
        TUnidacConnectionMod::GetConnectionStr(FNode).contains(QLatin1String("Password=pa;ss=word\n")));
}

TEST_F(UnidacSettingsTest, APlainPasswordFromAnOlderFileIsReadAndWrittenBackProtected) {
    // Writes the items directly, as SetConnectionNode would protect the password on the way and
    // the plain starting state would not exist.
    const TXmlElement e = FNode.ChildNode(QStringLiteral("UniDAC")).ChildNode(QStringLiteral("ConnectParam"));
    e.AppendChild(QStringLiteral("Item")).SetText(QStringLiteral("ProviderName=MySQL"));
    e.AppendChild(QStringLiteral("Item")).SetText(QStringLiteral("Password=old-plain"));
    EXPECT_EQ(TUnidacConnectionMod::GetConnectionStr(FNode), "ProviderName=MySQL\nPassword=old-plain\n");
    // The change to a protected value happens on saving. The read above returned the old text but
    // is not asked to convert it in the file.
    TUnidacConnectionMod::SetConnectionNode(FNode, TUnidacConnectionMod::GetConnectionStr(FNode));
    const QStringList stored = StoredItems(QStringLiteral("ConnectParam"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(Secret::IsProtected(stored[1].mid(9))) << stored[1];
    EXPECT_EQ(TUnidacConnectionMod::GetConnectionStr(FNode), "ProviderName=MySQL\nPassword=old-plain\n");
}

TEST_F(UnidacSettingsTest, OptionLinesAreItemsInOrderAndReplacedWhole) {
    EXPECT_EQ(TUnidacConnectionMod::GetSpecificOptionsStrDataSet(FNode), "");
    EXPECT_TRUE(FNode.FindChild(QStringLiteral("UniDAC")).IsNull()) << "a reader must not create elements";
    // Given without a final newline, while the next call has one. Both read back with exactly one
    // newline at the end, since the lines are stored as separate items.
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(
        FNode, QStringLiteral("Schema=a\nPostgreSQL.SSLMode=smRequire"));
    TUnidacConnectionMod::SetSpecificOptionsDataSetNode(FNode, QStringLiteral("FetchAll=True\n"));
    TUnidacConnectionMod::SetSpecificOptionsBlukInsertNode(FNode, QStringLiteral("BufferSize=10"));
    EXPECT_EQ(TUnidacConnectionMod::GetSpecificOptionsStrConnection(FNode),
              "Schema=a\nPostgreSQL.SSLMode=smRequire\n");
    EXPECT_EQ(TUnidacConnectionMod::GetSpecificOptionsStrDataSet(FNode), "FetchAll=True\n");
    EXPECT_EQ(TUnidacConnectionMod::GetSpecificOptionsStrBulkInsert(FNode), "BufferSize=10\n");
    // The earlier text had two lines. Only the new one may remain, so the SSLMode option has to
    // disappear together with the old schema.
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, QStringLiteral("Schema=b"));
    EXPECT_EQ(StoredItems(QStringLiteral("SpecificOptionsConnection")), QStringList({"Schema=b"}));
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, QString());
    EXPECT_TRUE(StoredItems(QStringLiteral("SpecificOptionsConnection")).isEmpty());
    EXPECT_EQ(TUnidacConnectionMod::GetSpecificOptionsStrConnection(FNode), "");
}

TEST_F(UnidacSettingsTest, FlagsReadTrueUnlessFalseAndIsolationLevelsFallBack) {
    struct TFlagCase {
        const char* Text; // null: no element
        bool Expected;
    };
    // Only the word false, in any case, switches a flag off. "no", an empty text and a missing
    // element all read as true.
    for (const TFlagCase& c : {TFlagCase{"false", false}, TFlagCase{"FALSE", false}, TFlagCase{"no", true},
                               TFlagCase{"", true}, TFlagCase{nullptr, true}, TFlagCase{"True", true}}) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        // A new settings document for each case, so that the missing-element case is not answered
        // by a value left over from the case before it.
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        if (c.Text) {
            FNode.ChildNode("UniDAC").SetChildText("WhereAll", c.Text);
            FNode.ChildNode("UniDAC").SetChildText("AsyncExecute", c.Text);
        }
        EXPECT_EQ(TUnidacConnectionMod::GetWhereAll(FNode), c.Expected);
        EXPECT_EQ(TUnidacConnectionMod::GetAsyncExec(FNode), c.Expected);
    }
    TUnidacConnectionMod::SetAsyncExec(FNode, false);
    EXPECT_EQ(FNode.ChildNode("UniDAC").ChildText("AsyncExecute"), "False");
    TUnidacConnectionMod::SetWhereAll(FNode, true);
    EXPECT_EQ(FNode.ChildNode("UniDAC").ChildText("WhereAll"), "True");

    struct TLevelCase {
        const char* Text;
        TCRIsolationLevel Expected;
    };
    // Unlike the flags, level names must match exactly: "ilsnapshot" with a small s is unknown and
    // falls back to ilReadCommitted, as do an empty text and a level that is not offered.
    for (const TLevelCase& c : {TLevelCase{"ilSerializable", TCRIsolationLevel::ilReadCommitted},
                                TLevelCase{"", TCRIsolationLevel::ilReadCommitted},
                                TLevelCase{"ilRepeatableRead", TCRIsolationLevel::ilRepeatableRead},
                                TLevelCase{"ilsnapshot", TCRIsolationLevel::ilReadCommitted},
                                TLevelCase{"ilSnapshot", TCRIsolationLevel::ilSnapshot}}) {
        SCOPED_TRACE(c.Text);
        FNode.ChildNode("UniDAC").SetChildText("IsolationLevel", c.Text);
        EXPECT_EQ(TUnidacConnectionMod::GetIsolationLevel(FNode), c.Expected);
    }
}

TEST(UnidacProviderNames, OnlyExactNamesGiveAProviderKind) {
    struct TCase {
        const char* Name;
        TProviderType Expected;
    };
    // The comparison respects case, so "postgresql" gives ptNon just like a name that is not known
    // at all. Redshift is an enumerator without the pt prefix.
    for (const TCase& c :
         {TCase{"PostgreSQL", TProviderType::ptPostgreSQL}, TCase{"postgresql", TProviderType::ptNon},
          TCase{"MongoDB", TProviderType::ptNon}, TCase{"SQL Server", TProviderType::ptSQLServer},
          TCase{"Redshift", TProviderType::Redshift}, TCase{"", TProviderType::ptNon},
          TCase{"InterBase", TProviderType::ptInterBase}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ProviderNameToType(QString::fromLatin1(c.Name)), c.Expected);
    }
    EXPECT_EQ(ProviderTypeName(TProviderType::ptSQLServer), "SQL Server");
}

// A module on SQLite bound to a saved connection whose lines the test gives.
class UnidacModuleTest : public UnidacSettingsTest {
protected:
    // Creates and binds the module but does not connect it. Each test first calls Save and then
    // opens, since the connection lines have to be in FNode before Open reads them.
    void SetUp() override {
        UnidacSettingsTest::SetUp();
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FNode.SetKakoi(QStringLiteral("\""));
        FInfo.SetConnectionName(QStringLiteral("保存接続"));
        FInfo.SetConnetionNode(FNode);
        FMod = std::make_unique<TUnidacConnectionMod>();
        FMod->AfterConstruction();
        FMod->SetConnectionInfo(&FInfo);
        ScriptedDialogs().Clear();
    }
    void TearDown() override {
        // No null check is needed, unlike in the provider suite: this SetUp has no skip and makes
        // the module each time it completes.
        FMod->BeforeDestruction();
        FMod.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Replaces the saved connection, so a test can call it again to switch provider or port. A
    // call while the module is open changes only the settings; the tests close first and then open
    // again.
    void Save(const QStringList& lines) {
        TUnidacConnectionMod::SetConnectionNode(FNode, Lines(lines));
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode,
                                                               QStringLiteral("ForceCreateDatabase=True"));
        // Looks for this exact line. For SQLite the file gets its tables now, so the later connect
        // finds them; for other providers nothing but the settings is written.
        if (lines.contains(QStringLiteral("ProviderName=SQLite")))
            MakeSqliteFixture(LineOf(Lines(lines), QStringLiteral("Database")));
    }
    QTemporaryDir FDir;
    TConnectionInfo FInfo;
    std::unique_ptr<TUnidacConnectionMod> FMod;
    bool FOldAutoSave = false;
};

TEST_F(UnidacModuleTest, AMissingOrNonNumericPortMeansTheProvidersDefault) {
    for (const char* port : std::initializer_list<const char*>{"Port=abc", "Port=", nullptr}) {
        SCOPED_TRACE(port ? port : "(none)");
        QStringList lines{"ProviderName=SQLite", "Database=" + FDir.filePath("p.db")};
        if (port)
            lines << QString::fromLatin1(port);
        Save(lines);
        // A leftover that the connect has to overwrite. Without it the port could be 0 simply
        // because nobody had set it, and the check below would prove nothing.
        FMod->MainConnection.SetPort(99);
        // Only the first connect reads the schema from the database; the others use its cache.
        ASSERT_NO_THROW(OpenFindingTables(*FMod, 0));
        EXPECT_TRUE(FMod->IsConnected());
        EXPECT_EQ(FMod->MainConnection.Port(), 0);
        FMod->Close();
    }
}

TEST_F(UnidacModuleTest, TheLoginMayChangeTheUserOrCancelTheConnectSilently) {
    Save({"ProviderName=SQLite", "Database=" + FDir.filePath("l.db"), "Username=saved", "Password=pw"});
    QStringList asked;
    // User and password arrive by reference, filled with the saved values, and what the handler
    // writes is used for the connect. Recording each call shows that the question came once, with
    // the saved user and password.
    FMod->OnShowLoginDialog = [&asked](const QString& name, QString& user, QString& password) {
        asked << name + u'/' + user + u'/' + password;
        user = QStringLiteral("entered");
        return true;
    };
    OpenFindingTables(*FMod, 0);
    EXPECT_EQ(asked, QStringList({"保存接続/saved/pw"}));
    EXPECT_EQ(FMod->UserID(), "entered");
    FMod->Close();
    // Returning false means the user cancelled: Open ends with EAbort, and the module stays
    // disconnected.
    FMod->OnShowLoginDialog = [](const QString&, QString&, QString&) { return false; };
    EXPECT_THROW(FMod->Open(), EAbort);
    EXPECT_FALSE(FMod->IsConnected());
}

TEST_F(UnidacModuleTest, ATableNameIsQuotedWhenItsTypesAreAsked) {
    Save({"ProviderName=SQLite", "Database=" + FDir.filePath("q.db")});
    OpenFindingTables(*FMod, 0);
    // The name is "odd", a space, a double quote and "name". In SQL the inner quote has to be
    // doubled, as in the CREATE below. SetUp chose the double quote as the quoting character, so
    // the type question must double it too or it would not reach this table.
    const QString odd = QStringLiteral("odd \"name");
    QString create = QStringLiteral("CREATE TABLE \"odd \"\"name\" (v INTEGER)");
    TParamList none;
    FMod->Execute(create, none);
    TMemTable& cols = FMod->FieldSchemaClt();
    TCustomConnectionMod::EnsureSchemaTableOpen(cols);
    cols.Append();
    cols.FieldByName("TABLE_NAME")->SetAsString(odd);
    cols.FieldByName("COLUMN_NAME")->SetAsString(QStringLiteral("v"));
    cols.FieldByName("DATA_TYPE_NAME")->SetAsString(QStringLiteral("INTEGER"));
    cols.Post();
    ASSERT_NO_THROW(FMod->AskUnknownDataType(odd, {QStringLiteral("v")}));
    EXPECT_TRUE(FMod->HasDataTypeMap(QStringLiteral("INTEGER")));
}

TEST_F(UnidacModuleTest, AProviderWithoutAClientHereStaysEditableAndSaysSoWhenConnecting) {
    // These reach their servers through a client library or ODBC driver that this machine lacks.
    for (const char* name : {"Oracle", "DB2", "Advantage", "ASE", "SQL Server", "Access"}) {
        const QString provider = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        ASSERT_NE(FindUniProvider(provider), nullptr);
        // No fixture is made for these providers, since Save does that for SQLite only.
        Save({"ProviderName=" + provider, "Server=somewhere.invalid", "Password=never-shown"});
        EXPECT_TRUE(TUnidacConnectionMod::GetConnectionStr(FNode).contains("ProviderName=" + provider));
        // Emptied for each provider, so the entry left by the one before cannot satisfy the log
        // check below.
        FMod->SqlLog().clear();
        try {
            FMod->Open();
            ADD_FAILURE() << "connected without a client";
        } catch (const EUniError& e) {
            EXPECT_TRUE(e.Message().contains(provider)) << e.Message();
        }
        // The provider kind is known although the connect failed, which
        // SystemSchemasAreKnownPerProvider also builds on.
        EXPECT_EQ(FMod->ProviderType(), ProviderNameToType(provider));
        // The error reached the SQL log, without the password.
        const QString log = FMod->SqlLog().join(u'\n');
        EXPECT_TRUE(log.contains(QLatin1String("-- ConnectionInfoMessage --  No."))) << log;
        EXPECT_FALSE(log.contains(QLatin1String("never-shown"))) << log;
    }
}

TEST_F(UnidacModuleTest, ATransactionWaitsForRowsStillToBeFetched) {
    Save({"ProviderName=SQLite", "Database=" + FDir.filePath("f.db")});
    OpenFindingTables(*FMod, 0);
    QString create = QStringLiteral("CREATE TABLE t (v INTEGER)");
    TParamList none;
    FMod->Execute(create, none);
    for (int i = 0; i < 5; ++i) {
        QString ins = QStringLiteral("INSERT INTO t VALUES (%1)").arg(i);
        FMod->Execute(ins, none);
    }
    auto q = FMod->MakeUniDirectQuery(QStringLiteral("SELECT v FROM t"));
    // Two of the five rows are fetched on opening, so the query stays open with three outstanding.
    // The ASSERT below makes sure of this, as the rest of the test depends on it.
    q->SetFetchLimit(2);
    q->Open();
    ASSERT_FALSE(q->Fetched());
    // The refusal is a message, not an exception: StartTransaction returns normally, and only
    // InTransaction tells that nothing was started.
    ScriptedDialogs().ExpectMessage(mrOk);
    FMod->StartTransaction();
    EXPECT_FALSE(FMod->InTransaction());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(
        QStringLiteral("トランザクションを開始する事ができません。")));
    // Asked to fetch everything first: Cancel leaves it, OK fetches it all.
    ScriptedDialogs().ExpectMessage(mrCancel);
    EXPECT_FALSE(FMod->CheckFetch(q->DataSet(), QStringLiteral("t")));
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_TRUE(FMod->CheckFetch(q->DataSet(), QStringLiteral("t")));
    EXPECT_TRUE(q->Fetched());
    EXPECT_EQ(q->DataSet().RecordCount(), 5);
    EXPECT_TRUE(FMod->CheckFetch(q->DataSet(), QStringLiteral("t")));
    // One refusal, one Cancel and one OK make three dialogs. The CheckFetch just before added
    // none, because with all rows fetched there is nothing to ask.
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 3u);
    // The same call that was refused above now succeeds, as no rows are outstanding any more.
    FMod->StartTransaction();
    EXPECT_TRUE(FMod->InTransaction());
    FMod->RollBack();
}

TEST_F(UnidacModuleTest, TheColumnTypeProbeQuotesEveryPartAndOnlyDescribes) {
    const QString path = FDir.filePath("d.db");
    Save({"ProviderName=SQLite", "Database=" + path});
    OpenFindingTables(*FMod, 0);
    // A name with a quote and a dot: spliced raw it is no name at all (or another one).
    const QString odd = QStringLiteral("we\"ird.na me");
    QString create = QStringLiteral("CREATE TABLE \"we\"\"ird.na me\" (v INTEGER, w TEXT)");
    TParamList none;
    FMod->Execute(create, none);
    TMemTable& cols = FMod->FieldSchemaClt();
    TCustomConnectionMod::EnsureSchemaTableOpen(cols);
    // Gives each column an invented type name, so the mappings found below can only stem from this
    // probe.
    for (const char* c : {"v", "w"}) {
        cols.Append();
        cols.FieldByName("TABLE_NAME")->SetAsString(odd);
        cols.FieldByName("COLUMN_NAME")->SetAsString(QString::fromLatin1(c));
        cols.FieldByName("DATA_TYPE_NAME")->SetAsString(QStringLiteral("probe_") + c);
        cols.Post();
    }
    FMod->SqlMonitorLog().clear();
    // Schema and catalog are tried first, then dropped: SQLite knows the schema "main".
    FMod->DoGetSchemaByDataSet(TMySchemaType::stColumn, QStringLiteral("no'catalog"), QStringLiteral("main"),
                               odd, QString(), QString());
    EXPECT_TRUE(FMod->HasDataTypeMap(QStringLiteral("probe_v")));
    EXPECT_TRUE(FMod->HasDataTypeMap(QStringLiteral("probe_w")));
    const QString monitor = FMod->SqlMonitorLog().join(u'\n');
    // Schema and table are quoted separately with the dot between them outside the quotes. The dot
    // inside the table name stays within its quotes, and the quote in it is doubled.
    EXPECT_TRUE(monitor.contains(QLatin1String("\"main\".\"we\"\"ird.na me\""))) << monitor;
    EXPECT_FALSE(monitor.contains(QLatin1String("[QExecute]"))) << monitor;
    // A coded type is found by the name the schema tables show beside its code.
    EXPECT_EQ(FMod->TypeToFieldType(4711, QStringLiteral("probe_w"), 0, 0, false),
              FMod->TypeToFieldType(-1, QStringLiteral("probe_w"), 0, 0, false));
}

TEST_F(UnidacModuleTest, SchemaFiltersCompareUpperCasedWhereNamesFoldUp) {
    Save({"ProviderName=SQLite", "Database=" + FDir.filePath("s.db")});
    OpenFindingTables(*FMod, 0);
    struct TCase {
        const char* Name;
        const char* Schema;
        int Rows; // rows seen afterwards
        bool Filtered;
    };
    // The table holds MAIN twice and main once. The given "main" is raised to "MAIN" and leaves
    // two rows; the row spelled in lower case drops out, so the stored names are not folded. In
    // the other two cases all three rows stay and the filter is off.
    for (const TCase& c : {TCase{"an upper-case schema matches", "main", 2, true},
                           TCase{"a quote in the schema is data", "o'x", 3, false},
                           TCase{"no schema, no filter", "", 3, false}}) {
        SCOPED_TRACE(c.Name);
        TMemTable t;
        t.FieldDefs().Add(QStringLiteral("TABLE_SCHEMA"), TFieldType::ftWideString, 20);
        t.FieldDefs().Add(QStringLiteral("TABLE_NAME"), TFieldType::ftWideString, 20);
        t.CreateDataSet();
        t.AppendRecord({"MAIN", "a"});
        t.AppendRecord({"MAIN", "b"});
        t.AppendRecord({"main", "c"});
        ASSERT_NO_THROW(FMod->FilterSchemaByCatalogSchema(t, QString(), QString::fromLatin1(c.Schema)));
        EXPECT_EQ(t.RecordCount(), c.Rows);
        EXPECT_EQ(t.Filtered(), c.Filtered);
    }
}

TEST(UnidacSchemaOptions, AnOptionEndingInCatalogOrSchemaFillsOnlyWhatIsEmpty) {
    struct TCase {
        const char* Name;
        QStringList Options;
        QString Catalog, Schema;         // given
        QString WantCatalog, WantSchema; // afterwards
    };
    // Options are matched by the end of their name, without regard to case, and are taken in
    // order. In the third case "Schema=s1" is followed by "OtherSchema=", whose empty value
    // replaces s1.
    const std::vector<TCase> cases = {
        {"a Schema option in any case", {"schema=s1"}, "", "", "", "s1"},
        {"a longer name ending in schema", {"PostgreSQL.DefaultSchema=s2"}, "", "", "", "s2"},
        {"the last one wins, even empty", {"Schema=s1", "OtherSchema="}, "", "", "", ""},
        {"a given schema stays", {"Schema=s1"}, "", "mine", "", "mine"},
        {"a catalog too", {"Catalog=c1", "Schema=s1"}, "", "", "c1", "s1"},
        {"a given catalog stays", {"Catalog=c1"}, "cat", "", "cat", ""},
        {"names that only hold the word", {"SchemaX=s", "CatalogName=c"}, "", "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The function changes its arguments in place, so it works on copies and the case keeps
        // the given values.
        QString catalog = c.Catalog, schema = c.Schema;
        CatalogSchemaFromOptions(c.Options, catalog, schema);
        EXPECT_EQ(catalog, c.WantCatalog);
        EXPECT_EQ(schema, c.WantSchema);
    }
}

TEST(UnidacSchemaOptions, AViewDefinitionLosesItsBlankLines) {
    // Lines that are empty or hold only blanks go, while the indent before FROM stays. Both kinds
    // of line break come out as a carriage return with a line feed, and none is left at the end.
    EXPECT_EQ(RemoveEmptyLines(QStringLiteral("SELECT a\n\n  FROM t\r\n   \r\nWHERE 1 = 1\n")),
              "SELECT a\r\n  FROM t\r\nWHERE 1 = 1");
    EXPECT_EQ(RemoveEmptyLines(QString()), "");
}

TEST_F(UnidacModuleTest, TheSchemaBrowserGetsOneRowsetPerKindWithItsOrder) {
    Save({"ProviderName=SQLite", "Database=" + FDir.filePath("b.db")});
    OpenFindingTables(*FMod, 0);
    struct TCase {
        TMySchemaType Kind;
        const char* Order;
        QStringList Names; // COLUMN_NAME (or TABLE_NAME) in the rowset's order
    };
    // The rows are sorted by the order field: the columns come alphabetically, not as declared.
    // The table list holds all three names although uf_orders is passed, so the table name does
    // not narrow that kind. The index rows are the two key columns plus note from the unique
    // index.
    for (const TCase& c :
         {TCase{TMySchemaType::stTable, "TABLE_NAME", {"uf_items", "uf_orders", "uf_view"}},
          TCase{TMySchemaType::stColumn, "COLUMN_NAME", {"amount", "code", "line_no", "note"}},
          TCase{TMySchemaType::stIndex, "COLUMN_NAME", {"code", "line_no", "note"}}}) {
        SCOPED_TRACE(c.Order);
        TDataSet* ds =
            FMod->DoGetSchema(c.Kind, QString(), QStringLiteral("main"), QStringLiteral("uf_orders"),
                              QString(), QString::fromLatin1(c.Order));
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->IndexFieldNames(), QString::fromLatin1(c.Order));
        QStringList got;
        for (ds->First(); !ds->Eof(); ds->Next())
            got << ds->FieldByName(QString::fromLatin1(c.Order))->AsString();
        EXPECT_EQ(got, c.Names);
    }
    // An order the rowset has no field for is left off.
    TDataSet* ds = FMod->DoGetSchema(TMySchemaType::stTable, QString(), QString(), QString(), QString(),
                                     QStringLiteral("NO_SUCH_FIELD"));
    EXPECT_EQ(ds->IndexFieldNames(), "");
}

// The system schemas and table types each provider keeps out of the lists; the provider kind is
// known from the first connect attempt on, also when no server answers it.
TEST_F(UnidacModuleTest, SystemSchemasAreKnownPerProvider) {
    struct TCase {
        const char* Provider;
        const char* Schema;
        const char* TableType;
        bool System;
    };
    // A row is a system row by its schema or by its type: "public" alone is not, but with "SYSTEM
    // TABLE" it is. Schema names respect case and belong to one provider, so "PG_CATALOG" and
    // SQLite's "pg_catalog" are ordinary. Keep the cases of one provider together, since each
    // change of provider reconnects.
    const TCase cases[] = {
        {"PostgreSQL", "pg_catalog", "TABLE", true},
        {"PostgreSQL", "information_schema", "VIEW", true},
        {"PostgreSQL", "pg_toast", "TABLE", true},
        {"PostgreSQL", "PG_CATALOG", "TABLE", false},
        {"PostgreSQL", "public", "TABLE", false},
        {"PostgreSQL", "public", "SYSTEM TABLE", true},
        {"MySQL", "mysql", "TABLE", true},
        {"MySQL", "performance_schema", "TABLE", true},
        {"MySQL", "shop", "TABLE", false},
        {"Oracle", "SYS", "TABLE", true},
        {"Oracle", "SI_INFORMTN_SCHEMA", "TABLE", true},
        {"Oracle", "sys", "TABLE", false},
        {"Oracle", "SCOTT", "TABLE", false},
        {"Access", "", "ACCESS TABLE", true},
        {"Access", "", "INDEX", true},
        {"Access", "", "TABLE", false},
        {"SQLite", "main", "TABLE", false},
        {"SQLite", "pg_catalog", "TABLE", false},
    };
    QString connected;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Schema + " " + c.TableType);
        const QString provider = QString::fromLatin1(c.Provider);
        // Connects only when the provider changes. The provider kind remains set after a failed
        // Open, so the following cases of the same provider can use it.
        if (connected != provider) {
            FMod->Close();
            // Refused at once: nothing listens on port 1, and some providers have no client here.
            Save({"ProviderName=" + provider, "Server=127.0.0.1", "Port=1",
                  "Database=" + FDir.filePath("sys.db")});
            if (provider == u"SQLite")
                OpenFindingTables(*FMod, 0);
            else
                EXPECT_THROW(FMod->Open(), EUniError);
            connected = provider;
        }
        ASSERT_EQ(FMod->ProviderType(), ProviderNameToType(provider));
        TMemTable t;
        t.FieldDefs().Add(QStringLiteral("TABLE_SCHEMA"), TFieldType::ftWideString, 40);
        t.FieldDefs().Add(QStringLiteral("TABLE_TYPE"), TFieldType::ftWideString, 40);
        t.CreateDataSet();
        t.AppendRecord({QString::fromLatin1(c.Schema), QString::fromLatin1(c.TableType)});
        // The flag says whether the rows have a table type to be judged. With true both schema and
        // type count; the call with false below looks at the schema alone.
        EXPECT_EQ(FMod->IsSystemSchema(t, true), c.System);
        // A column or index row has no table type: only its schema counts.
        const bool bySchema = c.System && QString::fromLatin1(c.TableType) == u"TABLE";
        if (QString::fromLatin1(c.TableType) == u"TABLE") {
            EXPECT_EQ(FMod->IsSystemSchema(t, false), bySchema);
        }
    }
    // MySQL names no catalogs: its user name never becomes one.
    EXPECT_FALSE(ProviderUsesCatalog(TProviderType::ptMySQL));
    EXPECT_TRUE(ProviderUsesCatalog(TProviderType::ptOracle));
    EXPECT_TRUE(ProviderFoldsToLowerCase(TProviderType::ptPostgreSQL));
    EXPECT_FALSE(ProviderFoldsToLowerCase(TProviderType::ptOracle));
}

} // namespace
