#include "UniTestSupport.h"

#include <QDir>
#include <QRegularExpression>

int TRowsSink::Col(const QString& name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    ADD_FAILURE() << "no column " << name.toStdString();
    return 0;
}

bool PgServerConfigured(QString* why) {
    const bool ok = !qgetenv("ORVANTA_TEST_PG_HOST").isEmpty() &&
                    !qgetenv("ORVANTA_TEST_PG_PORT").isEmpty() &&
                    !qgetenv("ORVANTA_TEST_PG_USER").isEmpty() && !qgetenv("ORVANTA_TEST_PG_DB").isEmpty();
    if (!ok && why)
        *why = QStringLiteral(
            "PostgreSQL test server not available: ORVANTA_TEST_PG_HOST/PORT/USER/PASSWORD/DB are not set "
            "(run the tests through ./test, which starts it with scripts/test-servers)");
    return ok;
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
    QString name = QStringLiteral("t_%1_%2")
                       .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
                       .toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    if (name.size() > 60)
        name = name.left(50) + QString::number(qHash(name) % 100000);
    return name;
}

QString PgFreshSchema() {
    const QString schema = TestSchemaName();
    auto admin = MakePgConnection();
    admin->Connect();
    Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(schema)));
    Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(schema)));
    return schema;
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

namespace {

struct TSqliteFixture : TUniDriverFixture {
    QTemporaryDir Dir;
    const char* Name() const override { return "SQLite"; }
    QString SchemaName() const override { return QStringLiteral("main"); }
    std::unique_ptr<TUniConnection> Open(QString&) override {
        auto c = MakeSqliteConnection(Dir.filePath("test.db"));
        c->Connect();
        return c;
    }
};

struct TPgFixture : TUniDriverFixture {
    QString Schema;
    const char* Name() const override { return "PostgreSQL"; }
    QString SchemaName() const override { return Schema; }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        if (!PgServerConfigured(&skip))
            return nullptr;
        if (Schema.isEmpty())
            Schema = PgFreshSchema();
        auto c = MakePgConnection(Schema);
        c->Connect();
        return c;
    }
};

} // namespace

std::shared_ptr<TUniDriverFixture> MakeUniDriverFixture(const std::string& name) {
    if (name == "SQLite")
        return std::make_shared<TSqliteFixture>();
    return std::make_shared<TPgFixture>();
}
