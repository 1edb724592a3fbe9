// The ADO connection module against real data: saved connections over the ODBC data sources of
// scripts/test-servers (SQLite, PostgreSQL, MariaDB), and file connections to a workbook and a
// text folder with schema.ini that the tests write.
#include "Project/Main/data-access/AdoConnectionMod.h"

#include "AdoModTestSupport.h"
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/SchemaTables.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One ODBC data source: the saved connection string that reaches it, the password that must
// never show, and how its SQL quotes a name.
struct TOdbcCase {
    // Ends up in the generated test name, so it has to be unique and made of letters and digits.
    // Two tests also compare it with "PostgreSQL" to decide whether to skip.
    const char* Name;
    const char* Key;   // of ORVANTA_TEST_ODBC_<Key>_DSN
    const char* Login; // of ORVANTA_TEST_<Login>_USER / _PASSWORD; null: no login
    // Q() puts this character on both sides of a name. It is a backtick for MariaDB and a double
    // quote for the other two.
    QChar Quote;
    // What the driver reports for NUMERIC(10,2) and CHAR(3): SQLite's driver describes a column
    // by its affinity (a double, a text of any length).
    const char* AmountType;
    // The SIZE text expected for the amount column: precision, a dot, then scale, so NUMERIC(10,2)
    // gives "10.2". It is empty where the driver reports a double.
    const char* AmountSize;
    // Whether CHAR(3) must come back as a fixed-length type. It decides both the IS_FIXEDCHAR text
    // and whether the type name ends in "(FIX)".
    bool CodeFixed;
    // The field type expected for the amount's type code when precision 10, scale 2 and BCD are
    // asked for.
    TFieldType AmountField;
};

// googletest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of dumping the bytes of the struct.
void PrintTo(const TOdbcCase& c, std::ostream* os) {
    *os << c.Name;
}

QString Suffix() {
    return AdoTestSuffix();
}

// Gives each test an open module, bound to a saved "ADO" node, and two tables of its own whose
// names differ in letter case. Much of what the tests check is how the module's upper-cased schema
// requests treat those two spellings.
class AdoOdbcModule : public ::testing::TestWithParam<TOdbcCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The setting is global to the program, so its value is kept before anything below can end
        // the setup. TearDown puts it back even when the test is skipped.
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        const TOdbcCase& c = GetParam();
        QString why;
        TAdoOdbcSource source;
        // On failure the reason in why goes to ADO_SKIP. Nothing has been created at this point
        // and FMod is still null, which TearDown checks for.
        if (!MakeAdoOdbcSource(c.Key, c.Login, FDir, source, why))
            ADO_SKIP(why);
        FConnectionString = source.ConnectionString;
        FUser = source.User;
        FSecret = source.Secret;
        const QString s = Suffix();
        // PostgreSQL folds unquoted names to lower case, so this name can stand bare in SQL and
        // still match the catalog exactly. The upper-case name below has to go through Q() in each
        // statement, or it would be folded as well.
        FTable = QStringLiteral("ado_t_") + s.toLower();
        FUpper = QStringLiteral("ADO_U_") + s.toUpper();
        // The tables exist before the module connects, so the connect's schema fetch sees them.
        TADOConnection setup;
        // The string already carries its credentials, so the setup connection must not stop for a
        // login dialog.
        setup.SetLoginPrompt(false);
        setup.SetConnectionString(FConnectionString);
        setup.Open();
        setup.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), "
                                     "code CHAR(3), amount NUMERIC(10,2))")
                          .arg(FTable));
        // The two-column key is what the index test reads back: ID and NAME, in this order, both
        // marked as primary.
        setup.Execute(QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL, %3 VARCHAR(10) NOT NULL, "
                                     "PRIMARY KEY (%2, %3))")
                          .arg(Q(FUpper), Q("ID"), Q("NAME")));
        setup.Close();
        // Set after both CREATE statements have succeeded, so TearDown does not try to drop tables
        // that a broken setup never made.
        FCreated = true;

        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("ADO接続"));
        FNode.SetConnectionType(QStringLiteral("ADO"));
        // Saves the string through the module's own writer, so that Open reads it back the same
        // way it reads a connection the user saved.
        TAdoConnectionMod::SetConnectionStringNode(FNode, FConnectionString);
        FInfo.SetConnectionName(QStringLiteral("ADO接続"));
        FInfo.SetConnetionNode(FNode);
        FMod = std::make_unique<TAdoConnectionMod>();
        // This second stage of construction is called by hand. TearDown makes the matching
        // BeforeDestruction call before it deletes the object.
        FMod->AfterConstruction();
        FMod->SetConnectionInfo(&FInfo);
        OpenModule();
    }
    // Works backwards through the setup: the tables are dropped while the module can still reach
    // the server, then the module is shut down and deleted, and the global setting is restored
    // last.
    void TearDown() override {
        if (FMod) {
            try {
                if (FCreated && FMod->Connected()) {
                    Exec(QStringLiteral("DROP TABLE %1").arg(FTable));
                    Exec(QStringLiteral("DROP TABLE %1").arg(Q(FUpper)));
                }
            } catch (const std::exception&) {
                // Tidying only: a test that failed early may have created nothing.
            }
            FMod->BeforeDestruction();
            FMod.reset();
        }
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Does not double a quote inside the name, so it suits the generated table names and plain
    // column names. A name that may contain the quote character needs the doubling shown in the
    // schema test.
    QString Q(const QString& name) const { return GetParam().Quote + name + GetParam().Quote; }
    bool HasUser() const { return GetParam().Login != nullptr; }
    // With a login the restricted table requests (the user as schema or catalog, upper-cased)
    // find nothing on these engines, and the module asks before requesting every table.
    void OpenModule() {
        // The answer has to be in place before Open, because the question is raised inside that
        // call. mrOk lets the unfiltered table request go ahead, so the schema really holds the
        // two tables.
        if (HasUser())
            ScriptedDialogs().ExpectMessage(mrOk);
        FMod->Open();
        if (HasUser()) {
            // Guards the front() call below. As SetUp calls this helper, a fatal failure here also
            // keeps googletest from running the test body.
            ASSERT_FALSE(ScriptedDialogs().Shown().empty());
            EXPECT_TRUE(ScriptedDialogs().Shown().front().Text.startsWith(
                QStringLiteral("フィルターなしでテーブル一覧の取得を試みますが、いいですか？")));
        }
        // Starts the test with an empty record, so later checks on Shown() see just the questions
        // the test itself caused.
        ScriptedDialogs().Clear();
    }
    // Execute takes the statement by non-const reference, so a literal or a const string needs
    // this local copy.
    void Exec(const QString& sql) {
        QString s = sql;
        FMod->Execute(s, TParamList());
    }
    // The condition is appended directly to the table name, so it has to start with a blank, as in
    // " WHERE id = 1". Without one, all rows are counted.
    int Count(const QString& where = QString()) {
        auto ds = FMod->MakeUniDirectDs(QStringLiteral("SELECT COUNT(*) FROM ") + FTable + where);
        ds->Open();
        // Read by position, because the engines give an unnamed COUNT(*) column different names.
        return ds->Fields()[0]->AsInteger();
    }
    // The rows of a schema table (or rowset) that belong to one table, as "column" texts.
    static QStringList Rows(TDataSet& ds, const QString& table, const char* field) {
        // The texts keep the order of the dataset, so a comparison with an expected list checks
        // the column order as well as the contents.
        QStringList out;
        TField* name = ds.FieldByName(QStringLiteral("TABLE_NAME"));
        TField* f = ds.FieldByName(QString::fromLatin1(field));
        // A null turns into the text "<null>". An expected empty string, such as the SIZE of an
        // integer column, therefore matches an empty value and not a missing one.
        for (ds.First(); !ds.Eof(); ds.Next())
            if (name->AsString() == table)
                out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        return out;
    }
    // Lists each table once, in order of first appearance, since a column rowset repeats the name
    // on each of its rows. A dataset that is not open counts as one without tables, because a
    // schema request may return it in that state.
    static QStringList TableNames(TDataSet& ds) {
        QStringList out;
        if (!ds.Active())
            return out;
        TField* name = ds.FieldByName(QStringLiteral("TABLE_NAME"));
        for (ds.First(); !ds.Eof(); ds.Next())
            if (!out.contains(name->AsString()))
                out << name->AsString();
        return out;
    }

    // Handed to MakeAdoOdbcSource for the data source. As the first of these members it is
    // destroyed last, after the module has gone.
    QTemporaryDir FDir;
    QString FConnectionString, FUser, FSecret, FTable, FUpper;
    bool FCreated = false;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    // The module is given the address of this object, so it has to outlive FMod. The order of
    // declaration and the reset in TearDown both see to that.
    TConnectionInfo FInfo;
    std::unique_ptr<TAdoConnectionMod> FMod;
    bool FOldAutoSave = false;
};

// Checks what the connect in SetUp left behind: the state of the connection, the fetched table and
// field lists, and the texts the module shows about itself.
TEST_P(AdoOdbcModule, ConnectsFromTheSavedStringAndFetchesItsSchema) {
    ASSERT_TRUE(FMod->Connected());
    EXPECT_EQ(FMod->ConnectionType(), TConnectionType::ctAdo);
    EXPECT_EQ(FMod->MainConnection.Route(), TAdoRoute::arOdbc);
    // The saved node has no isolation level of its own, so the module's default applies.
    EXPECT_EQ(FMod->MainConnection.IsolationLevel(), TIsolationLevel::ilCursorStability);
    EXPECT_EQ(FMod->UserID(), FUser);
    const QStringList tables = TableNames(FMod->TableSchemaClt());
    EXPECT_TRUE(tables.contains(FTable)) << tables.join(u',').toStdString();
    EXPECT_TRUE(tables.contains(FUpper)) << tables.join(u',').toStdString();
    TMemTable& fields = FMod->FieldSchemaClt();
    EXPECT_EQ(Rows(fields, FTable, "COLUMN_NAME"), (QStringList{"id", "name", "code", "amount"}));
    const TOdbcCase& c = GetParam();
    // SIZE depends on the kind of column: nothing for the integer, the length for the two text
    // columns, and precision with scale for the amount where the driver reports them.
    EXPECT_EQ(Rows(fields, FTable, "SIZE"), (QStringList{"", "20", "3", QString::fromLatin1(c.AmountSize)}));
    EXPECT_EQ(Rows(fields, FTable, "IS_FIXEDCHAR"),
              (QStringList{"False", "False", c.CodeFixed ? "True" : "False", "False"}));
    const QStringList types = Rows(fields, FTable, "DATA_TYPE_NAME");
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types[0], QStringLiteral("Integer"));
    // Either name is right, because one ODBC driver describes text columns as narrow and another
    // as wide.
    EXPECT_TRUE(types[1] == u"VarChar" || types[1] == u"VarWChar") << types[1].toStdString();
    if (c.CodeFixed)
        EXPECT_TRUE(types[2] == u"Char(FIX)" || types[2] == u"WChar(FIX)") << types[2].toStdString();
    else
        EXPECT_FALSE(types[2].endsWith(QLatin1String("(FIX)"))) << types[2].toStdString();
    EXPECT_EQ(types[3], QString::fromLatin1(c.AmountType));
    // The type map of the module turns the codes it saw into field types.
    const QStringList codes = Rows(fields, FTable, "DATA_TYPE");
    // codes comes from the same rows as types, so the size check above also covers the indexes 0
    // and 3 used here.
    EXPECT_EQ(FMod->TypeToFieldType(codes[0].toInt(), QString(), 0, 0, true), TFieldType::ftInteger);
    EXPECT_EQ(FMod->TypeToFieldType(codes[3].toInt(), QString(), 10, 2, true), c.AmountField);
    // Nothing this module shows holds the password.
    QStringList info;
    FMod->GetConnectionInfomation(info);
    const QString all = info.join(u'\n') + FMod->GetConnectionString() + FMod->SqlLog().join(u'\n');
    EXPECT_FALSE(all.contains(FSecret)) << all.toStdString();
    // An empty text would pass the search for the password without proving anything, so there must
    // be something to search.
    EXPECT_FALSE(all.isEmpty());
}

TEST_P(AdoOdbcModule, TheLoginShowsTheSavedUserAndItsCancelEndsTheConnect) {
    // The fixture has already connected once. The test starts from a closed module so that Open
    // goes through the login again.
    FMod->SetConnected(false);
    ASSERT_FALSE(FMod->Connected());
    QString askedName, askedUser, askedPassword;
    // Returning false stands for Cancel. The arguments are recorded on entry, so they show what
    // the module filled in before the user could change anything.
    FMod->OnShowLoginDialog = [&](const QString& name, QString& user, QString& password) {
        askedName = name;
        askedUser = user;
        askedPassword = password;
        return false;
    };
    EXPECT_THROW(FMod->Open(), EADOError);
    EXPECT_FALSE(FMod->Connected());
    EXPECT_EQ(askedName, QStringLiteral("ADO接続"));
    EXPECT_EQ(askedUser, FUser);
    EXPECT_EQ(askedPassword, FSecret);
    // Accepts the saved values unchanged. It also replaces the handler that refers to this test's
    // locals, which no longer exist when TearDown works with the module.
    FMod->OnShowLoginDialog = [](const QString&, QString&, QString&) { return true; };
    // The schema comes from the cache the disconnect wrote: no question this time.
    FMod->Open();
    EXPECT_TRUE(FMod->Connected());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_TRUE(TableNames(FMod->TableSchemaClt()).contains(FTable));
}

TEST_P(AdoOdbcModule, StatementsTakeTheirParametersAndCountTheRowsTheyChange) {
    int next = 0;
    // Runs once per Execute and fills in the parameters found in the statement. The id stands
    // first there, so next is raised before the name uses it: the first call gives id 1 and the
    // name 名前'1, the third id 3 and 名前'3.
    FMod->OnDataSetParam = [&next](TCustomConnectionMod& sender, TParamList& list, bool&) {
        for (TParamInfo& p : list)
            p.Value = p.ParamName == u"id" ? QVariant(++next) : QVariant(QStringLiteral("名前'%1").arg(next));
        // Filling the list is not enough; this call carries the values over to the command. The
        // cast holds because the sender is the ADO module of this fixture.
        static_cast<TAdoConnectionMod&>(sender).ParamValueToCommand(list);
    };
    QString insert = QStringLiteral("INSERT INTO %1 (id, name) VALUES (:id, :name)").arg(FTable);
    const TParamList none;
    for (int i = 0; i < 3; ++i) {
        // No statement can report -5 rows, so a call that leaves the count untouched does not pass
        // for a right answer.
        int rows = -5;
        FMod->Execute(insert, rows, none);
        EXPECT_EQ(rows, 1);
    }
    // The next statement has no parameters, so the handler that supplies them is taken off.
    FMod->OnDataSetParam = nullptr;
    int rows = -5;
    // Of the ids 1, 2 and 3, two satisfy the condition, so the count must be 2.
    QString update = QStringLiteral("UPDATE %1 SET code = 'X' WHERE id >= 2").arg(FTable);
    FMod->Execute(update, rows, none);
    EXPECT_EQ(rows, 2);
    // A prepared command runs with the values set on it.
    FMod->Command.SetCommandText(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(FTable));
    // The value 3 selects the last inserted row. One row is deleted, and the ids 1 and 2 remain
    // for the counts below.
    FMod->ParamValueToCommand({TParamInfo{QStringLiteral("id"), TFieldType::ftInteger, 3, 0}});
    EXPECT_EQ(FMod->ExecuteCommand(), 1);
    EXPECT_EQ(Count(), 2);
    // In the SQL literal the doubled quote stands for one, so this looks for 名前'1. Finding it
    // shows that a quote in a parameter value reached the table unharmed.
    EXPECT_EQ(Count(QStringLiteral(" WHERE name = '名前''1'")), 1);
    // A handler that changed the parameters ends the statement silently, before it runs.
    FMod->OnDataSetParam = [](TCustomConnectionMod&, TParamList&, bool& changed) { changed = true; };
    // Has no condition on purpose: if the statement ran in spite of the changed parameters, the
    // final count would be 0 instead of 2.
    QString remove = QStringLiteral("DELETE FROM %1").arg(FTable);
    EXPECT_THROW(FMod->Execute(remove, rows, none), EAbort);
    FMod->OnDataSetParam = nullptr;
    EXPECT_EQ(Count(), 2);
}

// Each outcome is read back through Count once its transaction has ended. Row 1 is rolled back and
// leaves 0 rows; row 2 is committed and is the single row at the end.
TEST_P(AdoOdbcModule, TransactionsCommitAndRollBack) {
    FMod->StartTransaction();
    EXPECT_TRUE(FMod->InTransaction());
    Exec(QStringLiteral("INSERT INTO %1 (id) VALUES (1)").arg(FTable));
    FMod->RollBack();
    EXPECT_FALSE(FMod->InTransaction());
    EXPECT_EQ(Count(), 0);
    FMod->StartTransaction();
    Exec(QStringLiteral("INSERT INTO %1 (id) VALUES (2)").arg(FTable));
    FMod->Commit();
    EXPECT_FALSE(FMod->InTransaction());
    EXPECT_EQ(Count(), 1);
}

TEST_P(AdoOdbcModule, EachSchemaChainFallsBackToTheStepThatAnswers) {
    const QString user = FUser;
    // An upper-case table is found by the table-only step: its own columns and nothing else.
    TDataSet* cols = FMod->GetColumnSchema(user, QString(), QString(), FUpper.toLower(), QString());
    ASSERT_NE(cols, nullptr);
    // The request passed the lower-case spelling, which the module upper-cases to match the real
    // name. A single table in the answer shows that the chain stopped before the unrestricted
    // request, which would have brought FTable too.
    EXPECT_EQ(TableNames(*cols), QStringList{FUpper});
    EXPECT_EQ(Rows(*cols, FUpper, "COLUMN_NAME"), (QStringList{"ID", "NAME"}));
    EXPECT_TRUE(FMod->CheckOrdinalPosition(*cols));
    // A table the upper-cased steps cannot find comes with the unrestricted request.
    cols = FMod->GetColumnSchema(user, QString(), QString(), FTable,
                                 QStringLiteral("TABLE_NAME;ORDINAL_POSITION"));
    const QStringList names = TableNames(*cols);
    EXPECT_TRUE(names.contains(FTable));
    EXPECT_TRUE(names.contains(FUpper));
    // The last argument of the request becomes the sort order of the returned dataset.
    EXPECT_EQ(cols->IndexFieldNames(), QStringLiteral("TABLE_NAME;ORDINAL_POSITION"));

    // An output of the index chain: true means the rows came from the unrestricted request and may
    // belong to other tables, so a caller has to pick out its own.
    bool all = false;
    TDataSet* idx = FMod->GetIndexSchema(user, QString(), QString(), FUpper.toLower(), all, QString());
    EXPECT_FALSE(all);
    EXPECT_EQ(TableNames(*idx), QStringList{FUpper});
    QStringList keyColumns;
    TField* primary = idx->FieldByName(QStringLiteral("PRIMARY_KEY"));
    // The rowset may describe indexes other than the primary key, so rows are chosen by the flag.
    // The order in which they come must be the order of the key columns.
    for (idx->First(); !idx->Eof(); idx->Next())
        if (primary->AsBoolean())
            keyColumns << idx->FieldByName(QStringLiteral("COLUMN_NAME"))->AsString();
    EXPECT_EQ(keyColumns, (QStringList{"ID", "NAME"}));
    // SQLite's names know no case, and its driver answers the table-only step for any spelling;
    // the other engines' tables of lower-case names come with the unrestricted request.
    idx = FMod->GetIndexSchema(user, QString(), QString(), FTable, all, QString());
    EXPECT_EQ(all, HasUser());

    // The table chain: with a login the last step asks first, and Cancel leaves no rows.
    if (HasUser()) {
        // Cancel refuses the unfiltered request. The fixture answered the same question with OK
        // while connecting, and cleared its record afterwards.
        ScriptedDialogs().ExpectMessage(mrCancel);
        TDataSet* t = FMod->GetTableSchema(user, QString(), QString(), QString());
        EXPECT_TRUE(!t->Active() || t->IsEmpty());
        EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    } else {
        // SQLite has no user name to restrict by, so the table list arrives without a question.
        TDataSet* t = FMod->GetTableSchema(user, QString(), QString(), QStringLiteral("TABLE_NAME"));
        EXPECT_TRUE(TableNames(*t).contains(FTable));
        EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    }

    // The rowset browser asks for exactly what it is given.
    TDataSet* b = FMod->DoGetSchema(TMySchemaType::stColumn, QString(), QString(), FTable, QString(),
                                    QStringLiteral("ORDINAL_POSITION"));
    EXPECT_EQ(TableNames(*b), QStringList{FTable});
    EXPECT_EQ(Rows(*b, FTable, "COLUMN_NAME"), (QStringList{"id", "name", "code", "amount"}));
    // This spelling led the column chain to FUpper. Here it finds nothing, because this call
    // neither upper-cases the name nor falls back to a wider request.
    b = FMod->DoGetSchema(TMySchemaType::stTable, QString(), QString(), FUpper.toLower(), QString(),
                          QString());
    EXPECT_TRUE(!b->Active() || b->IsEmpty());
}

TEST_P(AdoOdbcModule, AConfiguredSchemaWithAQuoteListsOnlyItsTables) {
    if (QString::fromLatin1(GetParam().Name) != u"PostgreSQL")
        GTEST_SKIP() << "schemas of their own are PostgreSQL's here";
    // The apostrophe would end a string literal early if the name were put into a request or
    // filter without care. Upper case makes sure the name is also matched as it was created.
    const QString schema = QStringLiteral("ADO'S_") + Suffix().toUpper();
    // Doubles a double quote inside the identifier, as SQL requires. The copy is needed because
    // replace changes its string in place.
    const QString quoted = u'"' + QString(schema).replace(u'"', QStringLiteral("\"\"")) + u'"';
    // The schema and its table are made after the connect, so the lists fetched then do not know
    // them and the requests below have to find them on the server.
    Exec(QStringLiteral("CREATE SCHEMA %1").arg(quoted));
    Exec(QStringLiteral("CREATE TABLE %1.inside (x INTEGER)").arg(quoted));
    TDataSet* t = FMod->GetTableSchema(FUser, QString(), schema, QString());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    // The two tables of the fixture lie outside this schema, so seeing either of them here would
    // mean the restriction was lost.
    EXPECT_EQ(TableNames(*t), QStringList{QStringLiteral("inside")});
    EXPECT_EQ(ColumnTexts(*t, "TABLE_SCHEMA"), QStringList{schema});
    TDataSet* c = FMod->GetColumnSchema(FUser, QString(), schema, QString(), QString());
    EXPECT_EQ(ColumnTexts(*c, "COLUMN_NAME"), QStringList{QStringLiteral("x")});
    // TearDown knows only the two tables of the fixture, so the test removes its schema itself.
    // CASCADE takes the inner table along.
    Exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(quoted));
}

TEST_P(AdoOdbcModule, TheProvidersNoticesAreLoggedAsConnectionMessages) {
    if (QString::fromLatin1(GetParam().Name) != u"PostgreSQL")
        GTEST_SKIP() << "server notices are PostgreSQL's here";
    // An anonymous block is the shortest way to make PostgreSQL send a notice without creating a
    // function first.
    Exec(QStringLiteral("DO $$BEGIN RAISE NOTICE 'ado-notice-1'; END$$"));
    const QString log = FMod->SqlLog().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("-- ConnectionInfoMessage --  No."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ado-notice-1"))) << log.toStdString();
}

// Runs each parameterized test once per engine and ends its name with the engine's, as in
// Odbc/AdoOdbcModule.TransactionsCommitAndRollBack/SQLite.
INSTANTIATE_TEST_SUITE_P(
    Odbc, AdoOdbcModule,
    ::testing::Values(TOdbcCase{"SQLite", "SQLITE", nullptr, u'"', "Double", "", false, TFieldType::ftFloat},
                      TOdbcCase{"PostgreSQL", "PG", "PG", u'"', "Numeric", "10.2", true, TFieldType::ftBCD},
                      TOdbcCase{"MariaDB", "MY", "MY", u'`', "Numeric", "10.2", true, TFieldType::ftBCD}),
    [](const ::testing::TestParamInfo<TOdbcCase>& i) { return std::string(i.param.Name); });

// ---- file connections ----

class AdoFileModule : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Leaves the module unconnected, since each test first writes its own file or chooses its own
    // string, then calls Bind and Open.
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FMod = std::make_unique<TAdoConnectionMod>();
        FMod->AfterConstruction();
        // Counts the request and then refuses it. A file connection that wrongly asked for a login
        // would therefore fail to open as well as raise the count.
        FMod->OnShowLoginDialog = [this](const QString&, QString&, QString&) {
            ++FLogins;
            return false;
        };
    }
    void TearDown() override {
        if (FMod) {
            FMod->BeforeDestruction();
            FMod.reset();
        }
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // A file connection has no saved node, so the string is set directly on MainConnection after
    // the info has told the module its mode. Open comes after this call.
    void Bind(TConnectionMode mode, const QString& name, const QString& connectionString) {
        FInfo.SetConnectionMode(mode);
        FInfo.SetConnectionName(name);
        FMod->SetConnectionInfo(&FInfo);
        FMod->MainConnection.SetConnectionString(connectionString);
    }
    // Collects one field of the rows that belong to the given table, in dataset order. Asking for
    // TABLE_NAME itself shows how many rows the table has.
    static QStringList Column(TDataSet& ds, const QString& table, const char* field) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("TABLE_NAME"))->AsString() == table)
                out << ds.FieldByName(QString::fromLatin1(field))->AsString();
        return out;
    }

    QTemporaryDir FDir;
    TConnectionInfo FInfo;
    std::unique_ptr<TAdoConnectionMod> FMod;
    int FLogins = 0;
    bool FOldAutoSave = false;
};

TEST_F(AdoFileModule, AWorkbookConnectsWithoutLoginAndListsItsSheets) {
    const QString path = FDir.filePath(QStringLiteral("book.xlsx"));
    {
        // The block ends the writer's life before the module opens the saved file.
        TWorkbookWriter w(path);
        const int s = w.AddSheet(QStringLiteral("社員"));
        // The arguments are sheet, column and row, counted from 0. Row 0 holds the headings that
        // become column names, and rows 1 to 3 hold the data.
        w.WriteText(s, 0, 0, QStringLiteral("ID"));
        w.WriteText(s, 1, 0, QStringLiteral("氏名"));
        for (int r = 1; r <= 3; ++r) {
            w.WriteNumber(s, 0, r, r);
            w.WriteText(s, 1, r, QStringLiteral("名%1").arg(r));
        }
        w.Save();
    }
    // The credentials are added so that the test can show they are ignored: no login is asked for
    // and UserID stays empty.
    Bind(TConnectionMode::cmExcel, QStringLiteral("book.xlsx"),
         MakeExcelConnectionString(path) + QStringLiteral(";User ID=nobody;Password=nothing"));
    FMod->Open();
    ASSERT_TRUE(FMod->Connected());
    EXPECT_TRUE(FMod->MainConnection.IsFileEngine());
    EXPECT_EQ(FLogins, 0);
    EXPECT_EQ(FMod->UserID(), QString());
    // A worksheet appears as a table named after the sheet with a "$" at the end, and queries put
    // that name in brackets.
    EXPECT_EQ(Column(FMod->TableSchemaClt(), QStringLiteral("社員$"), "TABLE_NAME"), QStringList{"社員$"});
    EXPECT_EQ(Column(FMod->FieldSchemaClt(), QStringLiteral("社員$"), "COLUMN_NAME"),
              (QStringList{"ID", "氏名"}));
    auto ds = FMod->MakeUniDirectDs(QStringLiteral("SELECT 氏名 FROM [社員$] WHERE ID >= 2 ORDER BY ID"));
    ds->Open();
    EXPECT_EQ(ColumnTexts(*ds, QStringLiteral("氏名")), (QStringList{"名2", "名3"}));
    // A workbook has no indexes: every step of the index chain gives nothing, and nothing fails.
    bool all = false;
    TDataSet* idx =
        FMod->GetIndexSchema(QString(), QString(), QString(), QStringLiteral("社員$"), all, QString());
    EXPECT_TRUE(!idx->Active() || idx->IsEmpty());
    // True because the chain went on to its last, unrestricted step, even though that step found
    // nothing either.
    EXPECT_TRUE(all);
    // The file engine refuses statements that change data, and the refusal arrives as the module's
    // usual error.
    QString sql = QStringLiteral("DELETE FROM [社員$]");
    EXPECT_THROW(FMod->Execute(sql, TParamList()), EADOError);
}

TEST_F(AdoFileModule, AFetchCancelledDuringItsColumnsIsNotCachedAndTheNextConnectReadsTheBookAgain) {
    const QString path = FDir.filePath(QStringLiteral("cancel.xlsx"));
    {
        TWorkbookWriter w(path);
        // Two sheets with two columns each give four column rows, so a cancel at the second row
        // falls in the middle of the import.
        for (const QString& sheet : {QStringLiteral("社員"), QStringLiteral("部署")}) {
            const int s = w.AddSheet(sheet);
            w.WriteText(s, 0, 0, QStringLiteral("ID"));
            w.WriteText(s, 1, 0, QStringLiteral("名前"));
            w.WriteNumber(s, 0, 1, 1);
            w.WriteText(s, 1, 1, QStringLiteral("一"));
        }
        w.Save();
    }
    Bind(TConnectionMode::cmExcel, QStringLiteral("cancel.xlsx"), MakeExcelConnectionString(path));
    // The wait: the user presses Cancel while the second column row is imported.
    int fetches = 0;
    bool cancel = true;
    // The hook is shared by the whole program and its replacement refers to this test's locals, so
    // the old one is put back at the end.
    const TThreadWaitRun old = ConnectionModHooks.RunThreadWait;
    ConnectionModHooks.RunThreadWait = [&](const std::function<bool()>& threadFunc,
                                           const std::function<void()>& breakProc) {
        ++fetches;
        int rows = 0;
        bool pressed = false;
        // The handler runs before each column row is posted. It does nothing on the first row,
        // calls breakProc on the second, and stays quiet on later ones because it tests for
        // exactly 2.
        if (cancel)
            FMod->FieldSchemaClt().BeforePost = [&](TDataSet&) {
                if (++rows == 2) {
                    pressed = true;
                    breakProc();
                }
            };
        // The work runs directly in this call, so the handler fires during it. The handler refers
        // to rows and pressed, which end with this call, and is therefore removed straight
        // afterwards.
        const bool ok = threadFunc();
        FMod->FieldSchemaClt().BeforePost = nullptr;
        // A pressed Cancel outranks whatever threadFunc returned; otherwise its result decides
        // between OK and No.
        return pressed ? TThreadWaitResult::twCancel : ok ? TThreadWaitResult::twOK : TThreadWaitResult::twNo;
    };
    // Cancelling the schema fetch does not cancel the connect: the module ends up connected, with
    // an empty field list in place of a partial one.
    FMod->Open();
    ASSERT_TRUE(FMod->Connected());
    const QString cache = FMod->GetSchemaFileName();
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(FMod->FieldSchemaClt().IsEmpty());
    // Closing must not write a cache file either, or the next connect would take the cancelled,
    // incomplete schema for a full one.
    FMod->Close();
    EXPECT_FALSE(QFileInfo::exists(cache));
    cancel = false;
    FMod->Open();
    EXPECT_EQ(fetches, 2);
    // The file is there while the module is still connected, so a completed fetch is cached
    // without waiting for the disconnect.
    EXPECT_TRUE(QFileInfo(cache).isFile());
    EXPECT_EQ(Column(FMod->FieldSchemaClt(), QStringLiteral("社員$"), "COLUMN_NAME"),
              (QStringList{"ID", "名前"}));
    EXPECT_TRUE(FMod->AsistList().contains(QStringLiteral("名前")));
    // The imported rows count as the original data and not as pending edits.
    EXPECT_EQ(FMod->FieldSchemaClt().ChangeCount(), 0);
    FMod->Close();
    FMod->Open();
    // The count stays at 2 because this third connect takes its schema from the cache file.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(Column(FMod->FieldSchemaClt(), QStringLiteral("社員$"), "COLUMN_NAME"),
              (QStringList{"ID", "名前"}));
    ConnectionModHooks.RunThreadWait = old;
}

TEST_F(AdoFileModule, ACsvFolderIsTypedByItsSchemaIni) {
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(FDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("dept.csv"), "code,count,price\r\nD1,3,10.50\r\nD2,4,20.25\r\n");
    // The text engine looks in the data folder for schema.ini and applies the section named after
    // the file. The types given here replace any guess from the values.
    write(QStringLiteral("schema.ini"),
          "[dept.csv]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\n"
          "Col1=code Text Width 3\r\nCol2=count Integer\r\nCol3=price Currency\r\n");
    // The data source is the folder. Each text file in it is then a table.
    Bind(TConnectionMode::cmCSV, QStringLiteral("csv"),
         AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                  {"Data Source", FDir.path()},
                                  {"Extended Properties", "text;HDR=Yes;FMT=Delimited"},
                                  {"Persist Security Info", "False"}}));
    FMod->Open();
    ASSERT_TRUE(FMod->Connected());
    EXPECT_EQ(FLogins, 0);
    // A dot cannot stand in a table name here, so dept.csv is addressed as dept#csv.
    const QString table = QStringLiteral("dept#csv");
    EXPECT_EQ(Column(FMod->TableSchemaClt(), table, "TABLE_NAME"), QStringList{table});
    TMemTable& fields = FMod->FieldSchemaClt();
    EXPECT_EQ(Column(fields, table, "COLUMN_NAME"), (QStringList{"code", "count", "price"}));
    // Follows the ini file line by line: Text becomes VarWChar, Integer stays Integer, and
    // Currency is reported as Numeric. The width of 3 shows up as the SIZE checked next.
    EXPECT_EQ(Column(fields, table, "DATA_TYPE_NAME"), (QStringList{"VarWChar", "Integer", "Numeric"}));
    EXPECT_EQ(Column(fields, table, "SIZE").first(), QStringLiteral("3"));
    auto ds = FMod->MakeUniDirectDs(QStringLiteral("SELECT SUM(count) AS n FROM [dept#csv]"));
    ds->Open();
    // The two data rows hold the counts 3 and 4. The heading line is not read as data, as HDR=Yes
    // and ColNameHeader=True ask.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("n"))->AsInteger(), 7);
    // The rowset browser answers a kind the file engine has, and a restriction it does not match.
    TDataSet* b =
        FMod->DoGetSchema(TMySchemaType::stColumn, QString(), QString(), table, QString(), QString());
    EXPECT_EQ(Column(*b, table, "COLUMN_NAME"), (QStringList{"code", "count", "price"}));
}

TEST_F(AdoFileModule, AnAccessFileAsksTheLoginAndItsCancelEndsTheConnect) {
    QString asked;
    FMod->OnShowLoginDialog = [&](const QString& name, QString& user, QString& password) {
        // Joins the three values so that one comparison covers them. The string has no password,
        // so the text ends right after the second slash.
        asked = name + u'/' + user + u'/' + password;
        return false;
    };
    // The test never creates data.mdb. The login comes before the file is needed, and its refusal
    // is enough to end the connect.
    Bind(TConnectionMode::cmAccess, QStringLiteral("data.mdb"),
         AdoJoinConnectionString({{"Provider", "Microsoft.Jet.OLEDB.4.0"},
                                  {"Data Source", FDir.filePath("data.mdb")},
                                  {"User ID", "admin"},
                                  {"Persist Security Info", "False"}}));
    EXPECT_THROW(FMod->Open(), EADOError);
    EXPECT_FALSE(FMod->Connected());
    EXPECT_EQ(asked, QStringLiteral("data.mdb/admin/"));
}

} // namespace
