/*
 * Gives the database tests their connections, throwaway schemas and databases, and a registry of
 * driver fixtures. Server coordinates come from ORVANTA_TEST_ environment variables, read again at
 * each call. Names of schemas and Firebird files derive from the running gtest case, so
 * PgFreshSchema and TFbTestDatabase need a test in progress. The connection makers only set
 * properties; a caller connects the result and then hands it to Exec or Fetch. Fixtures enter one
 * shared list, kept sorted by their order, and are later built from it by name.
 */
#include "UniTestSupport.h"

#include "tests/support/Stress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <ibase.h>

// The first match wins when two columns differ only in case. An unknown name fails the test
// without stopping it, and the answer 0 lets At go on with the first column.
int TRowsSink::Col(const QString& name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    ADD_FAILURE() << "no column " << name.toStdString();
    return 0;
}

QString TestServerValue(const char* key, const char* item) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_") + key + '_' + item));
}

bool TestServerConfigured(const char* key, const char* label, QString* why) {
    bool ok = true;
    // PASSWORD is left out of the check, so a server whose password is empty still counts as
    // configured.
    for (const char* item : {"HOST", "PORT", "USER", "DB"})
        ok = ok && !TestServerValue(key, item).isEmpty();
    if (!ok && why)
        *why = QStringLiteral(
                   "%1 test server not available: ORVANTA_TEST_%2_HOST/PORT/USER/PASSWORD/DB are "
                   "not set (run the tests through ./test, which starts it with scripts/test-servers)")
                   .arg(QString::fromUtf8(label), QString::fromLatin1(key));
    return ok;
}

bool PgServerConfigured(QString* why) {
    return TestServerConfigured("PG", "PostgreSQL", why);
}

std::unique_ptr<TUniConnection> MakePgConnection(const QString& schema) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("PostgreSQL");
    c->SetServer(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")));
    c->SetPort(qgetenv("ORVANTA_TEST_PG_PORT").toInt());
    c->SetUsername(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")));
    c->SetPassword(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
    c->SetDatabase(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
    if (!schema.isEmpty())
        c->SetSpecificOptions({QStringLiteral("Schema=") + schema});
    return c;
}

QString TestSchemaName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A case's stress copy may run beside its everyday shard, so the two never share a schema.
    QString name = QStringLiteral("t_%1_%2%3")
                       .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()),
                            StressRun() ? QStringLiteral("_stress") : QString())
                       .toLower();
    // Lower-casing has to come first, since capitals would otherwise turn into underscores here.
    // The slashes of a parameterised test go the same way: Uni/Suite and Case/0 give
    // t_uni_suite_case_0.
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    // PostgreSQL cuts identifiers at 63 bytes, which could make two long names equal. The hash
    // covers the whole name, so a name of 70 characters keeps its first 50 plus at most five
    // digits that depend on the rest.
    if (name.size() > 60)
        name = name.left(50) + QString::number(qHash(name) % 100000);
    return name;
}

QString PgFreshSchema() {
    const QString schema = TestSchemaName();
    auto admin = MakePgConnection();
    admin->Connect();
    // CASCADE takes along the tables an earlier run left in the schema. Nothing here drops the
    // schema after the test, so its contents stay until the next run.
    Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(schema)));
    Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(schema)));
    return schema;
}

std::function<void()> PgSessionKiller(const QString& pid) {
    // Shared ownership lets the lambda be copied, which std::function demands; a captured
    // unique_ptr would not compile. The lambda also keeps this connection alive until the kill.
    std::shared_ptr<TUniConnection> killer = MakePgConnection();
    killer->Connect();
    // Waits until the session has ended, so what the victim does next meets a closed session.
    return
        [killer, pid] { Exec(*killer, QStringLiteral("SELECT pg_terminate_backend(%1, 60000)").arg(pid)); };
}

bool FbServerConfigured(QString* why) {
    return TestServerConfigured("FB", "Firebird", why);
}

std::unique_ptr<TUniConnection> MakeFbConnection(const QString& path) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("InterBase");
    c->SetServer(TestServerValue("FB", "HOST"));
    c->SetPort(TestServerValue("FB", "PORT").toInt());
    c->SetUsername(TestServerValue("FB", "USER"));
    c->SetPassword(TestServerValue("FB", "PASSWORD"));
    c->SetDatabase(path);
    return c;
}

namespace {
QByteArray FbTarget(const QString& path) {
    return (TestServerValue("FB", "HOST") + u'/' + TestServerValue("FB", "PORT") + u':' + path).toUtf8();
}
// Drops the database at path; quietly nothing when there is none.
void FbDrop(const QString& path) {
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    // After the version byte, each item is a tag, one length byte and the data, so the user abc is
    // written as tag, 3, a, b, c. The single length byte limits a value to 255 bytes.
    for (auto [item, value] :
         {std::pair<char, QByteArray>{char(isc_dpb_user_name), TestServerValue("FB", "USER").toUtf8()},
          {char(isc_dpb_password), TestServerValue("FB", "PASSWORD").toUtf8()}}) {
        dpb += item;
        dpb += char(value.size());
        dpb += value;
    }
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    const QByteArray target = FbTarget(path);
    // Every failed attach ends here, not just a missing database. With wrong credentials it is the
    // CREATE DATABASE in the constructor that reports the trouble.
    if (isc_attach_database(st, 0, target.constData(), &db, short(dpb.size()), dpb.constData()))
        return;
    // A successful drop also ends the attachment, so only a refused one leaves a handle to detach.
    if (isc_drop_database(st, &db))
        isc_detach_database(st, &db);
}
} // namespace

TFbTestDatabase::TFbTestDatabase() {
    // The new file goes beside the configured database, and the process id keeps apart processes
    // running the same test. With /data/x.fdb, test name t_s_c and process 42 the path is
    // /data/t_s_c_42.fdb.
    Path = QFileInfo(TestServerValue("FB", "DB")).absolutePath() + u'/' + TestSchemaName() + u'_' +
           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fdb");
    FbDrop(Path);
    const QByteArray sql = QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' PAGE_SIZE 8192 "
                                          "DEFAULT CHARACTER SET UTF8")
                               .arg(QString::fromUtf8(FbTarget(Path)), TestServerValue("FB", "USER"),
                                    TestServerValue("FB", "PASSWORD"))
                               .toUtf8();
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // CREATE DATABASE runs with no attachment or transaction, hence the zero handles; on success
    // db holds an attachment to the new database.
    if (isc_dsql_execute_immediate(st, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
        char buf[512];
        const ISC_STATUS* p = st;
        QString msg;
        // Each call writes one message and moves p along the status vector; 0 marks its end.
        while (fb_interpret(buf, sizeof buf, &p) > 0)
            msg += QString::fromUtf8(buf) + u'\n';
        ADD_FAILURE() << "creating the Firebird test database failed: " << msg.toStdString();
        return;
    }
    isc_detach_database(st, &db);
}

TFbTestDatabase::~TFbTestDatabase() {
    // Connections to Path should be closed before this runs, because Firebird refuses to drop a
    // database that others are using.
    FbDrop(Path);
}

std::unique_ptr<TUniConnection> MakeSqliteConnection(const QString& file) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("SQLite");
    c->SetDatabase(file);
    c->SetSpecificOptions({QStringLiteral("ForceCreateDatabase=True")});
    return c;
}

void Exec(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    // Keeps colons in the SQL, as in trigger bodies or casts, from being taken for parameters.
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Execute();
}

TRowsSink Fetch(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    TRowsSink sink;
    q.Open(sink);
    q.FetchAll();
    return sink;
}

TUniDialectScript TUniDriverFixture::DialectScript() const {
    // The six statements are the CREATE and five INSERTs; the empty one between the last two
    // semicolons does not count. In the fourth INSERT the semicolon after the line comment is the
    // one that ends it.
    return {QStringLiteral("-- fills sc; with a semicolon in a comment\n"
                           "CREATE TABLE sc (id int, t varchar(100));\n"
                           "/* a block; comment */\n"
                           "INSERT INTO sc VALUES (1, 'semi;colon');\n"
                           "INSERT INTO sc VALUES (2, 'it''s -- no comment');\n"
                           "INSERT INTO sc /* inside; */ VALUES (3, '/* no comment */');\n"
                           "INSERT INTO sc VALUES (4, 'two\nlines;') -- trailing; comment\n"
                           ";\n"
                           "INSERT INTO sc VALUES (5, '''') ;  ;\n"),
            6,
            {"semi;colon", "it's -- no comment", "/* no comment */", "two\nlines;", "'"}};
}

// The empty function returned here tests false; calling it would throw, so callers check it first.
std::function<void()> TUniDriverFixture::KillSession(TUniConnection&, QString& why) {
    why = QStringLiteral("%1 has no sessions that another connection could end").arg(QLatin1String(Name()));
    return {};
}

namespace {
struct TFixtureEntry {
    std::string Name;
    int Order;
    TUniFixtureFactory Factory;
};
// Registrations may run during static initialisation, whose order across source files is not
// fixed. A local static is built on first use, so the list exists whichever registers first.
std::vector<TFixtureEntry>& Fixtures() {
    static std::vector<TFixtureEntry> fixtures;
    return fixtures;
}
} // namespace

TUniFixtureRegistration::TUniFixtureRegistration(const char* name, int order, TUniFixtureFactory factory) {
    auto& all = Fixtures();
    // Inserting before the first larger order keeps the list sorted and equal orders in order of
    // registration: a second 10 added to 10, 20 lands between them.
    auto at = std::find_if(all.begin(), all.end(), [&](const TFixtureEntry& e) { return e.Order > order; });
    all.insert(at, {name, order, std::move(factory)});
}

std::vector<std::string> UniDriverFixtureNames() {
    std::vector<std::string> names;
    for (const TFixtureEntry& e : Fixtures())
        names.push_back(e.Name);
    return names;
}

std::shared_ptr<TUniDriverFixture> MakeUniDriverFixture(const std::string& name) {
    for (const TFixtureEntry& e : Fixtures())
        if (e.Name == name)
            return e.Factory();
    ADD_FAILURE() << "no driver fixture named " << name;
    return nullptr;
}
