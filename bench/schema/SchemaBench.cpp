// How the schema fetch grows with the size of the database: for each engine of the test servers
// (and SQLite in a file), databases of growing numbers of tables of five columns each, and for
// each of them the connect that reads the schema from the server, the connect that reads it from
// the cache the first one left, and the load of one table's columns as the field list asks for it
// (median of several tables), and a user's SELECT of one of those tables on a connection of its
// own (median), the plain driver connect of that connection and its first statement (that SELECT:
// what the engine itself takes to open the database and to read its schema the first time a
// statement needs it, SQLite's being seconds at tens of thousands of tables). The two connects and
// the load of one table run through the real UniDAC connection module.
//
//   SchemaBench [engine ...] [--sizes=1000,10000,50000] [--picks=7]
//
// ORVANTA_SCHEMA_BENCH_DIR, when set, keeps the SQLite databases in that folder between runs;
// ORVANTA_SCHEMA_BENCH_DUMP, when set, names a folder for every cell of the lists (DumpLists).
//
// Under each size after the first, a growth line compares it with the size before: for the two
// connects the cost per table against the smaller size's (1.00 is linear, more is worse than
// linear), for the load of one table its time against the smaller size's (1.00 is flat: a table
// shown costs its own columns only, however many tables there are), the same for the SELECT, and
// the plain connect and the first statement per table as the connects are.
//
// engines: sqlite postgres mysql firebird odbc (ODBC over the PostgreSQL data source) odbc-my (ODBC
// over the MariaDB data source); the default
// is every engine whose server is set in the environment (scripts/test-servers).
#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacSchema.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ibase.h>
#include <map>
#include <optional>
#include <vector>

namespace {

// Answers OK to what a connect asks (the read without filters, for a data source whose catalog
// restrictions find nothing), as a user who wants the schema would.
class TAnswerOk : public IDialogService {
public:
    TModalResult MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons, int, const QString&,
                            QObject*) override {
        return mrOk;
    }
    int MessageBox(const QString&, const QString&, unsigned) override { return IDOK; }
    bool InputQuery(const QString&, const QStringList&, QStringList&, const TInputCloseQueryFunc&) override {
        return false;
    }
};

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

void Exec(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Execute();
}

// One engine: how a database of n tables is made (or found already made by an earlier run) and
// the saved connection lines that reach it.
struct TEngine {
    const char* Name;
    std::function<bool()> Available;
    // Makes the database of n tables when missing; fills the connection lines.
    std::function<void(int n, QString& param, QString& options)> Prepare;
};

// The five columns of every bench table.
const char* kColumns =
    "(id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), amount NUMERIC(10,2), made_on DATE,"
    " note VARCHAR(200))";

QString PgParam(const QString& db) {
    return Lines({"ProviderName=PostgreSQL", "Server=" + Env("ORVANTA_TEST_PG_HOST"),
                  "Port=" + Env("ORVANTA_TEST_PG_PORT"), "Database=" + db,
                  "Username=" + Env("ORVANTA_TEST_PG_USER"), "Password=" + Env("ORVANTA_TEST_PG_PASSWORD")});
}

std::unique_ptr<TUniConnection> Direct(const QString& param, const QStringList& options = {}) {
    auto c = std::make_unique<TUniConnection>();
    for (const QString& line : param.split(u'\n', Qt::SkipEmptyParts)) {
        const QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == u"ProviderName")
            c->SetProviderName(value);
        else if (key == u"Server")
            c->SetServer(value);
        else if (key == u"Port")
            c->SetPort(value.toInt());
        else if (key == u"Database")
            c->SetDatabase(value);
        else if (key == u"Username")
            c->SetUsername(value);
        else if (key == u"Password")
            c->SetPassword(value);
    }
    c->SetSpecificOptions(options);
    c->Connect();
    return c;
}

int Scalar(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Open();
    q.FetchAll();
    return q.DataSet().IsEmpty() ? 0 : q.DataSet().Fields()[0]->AsInteger();
}

void PreparePg(int n, QString& param, QString& options) {
    const QString db = QStringLiteral("orvanta_schema_bench_%1").arg(n);
    {
        auto admin = Direct(PgParam(Env("ORVANTA_TEST_PG_DB")));
        if (Scalar(*admin, "SELECT count(*) FROM pg_database WHERE datname = '" + db + "'") == 0)
            Exec(*admin, "CREATE DATABASE " + db);
    }
    auto c = Direct(PgParam(db));
    const int have = Scalar(*c, "SELECT count(*) FROM pg_class WHERE relkind = 'r' AND relname LIKE 't\\_%'");
    // A transaction per thousand tables: the server's lock table holds a few thousand at most.
    for (int from = have + 1; from <= n; from += 1000)
        Exec(*c, QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE t_%s %3', i);"
                                " END LOOP; END $$")
                     .arg(from)
                     .arg(std::min(n, from + 999))
                     .arg(QLatin1String(kColumns)));
    param = PgParam(db);
    options.clear();
}

QString MyParam(const QString& db) {
    return Lines({"ProviderName=MySQL", "Server=" + Env("ORVANTA_TEST_MY_HOST"),
                  "Port=" + Env("ORVANTA_TEST_MY_PORT"), "Database=" + db,
                  "Username=" + Env("ORVANTA_TEST_MY_USER"), "Password=" + Env("ORVANTA_TEST_MY_PASSWORD")});
}

void PrepareMy(int n, QString& param, QString& options) {
    const QString db = QStringLiteral("orvanta_schema_bench_%1").arg(n);
    {
        auto admin = Direct(MyParam(Env("ORVANTA_TEST_MY_DB")));
        Exec(*admin, "CREATE DATABASE IF NOT EXISTS " + db);
    }
    auto c = Direct(MyParam(db));
    const int have =
        Scalar(*c, "SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + db + "'");
    // MEMORY tables: a definition without a data file, so making thousands takes seconds; what the
    // catalog reads of them is the same.
    Exec(*c, "DROP PROCEDURE IF EXISTS make_tables");
    Exec(*c, QStringLiteral(
                 "CREATE PROCEDURE make_tables(a INT, b INT) BEGIN DECLARE i INT DEFAULT a;"
                 " WHILE i <= b DO SET @s = CONCAT('CREATE TABLE IF NOT EXISTS t_', i, ' %1 ENGINE=MEMORY');"
                 " PREPARE st FROM @s; EXECUTE st; DEALLOCATE PREPARE st; SET i = i + 1; END WHILE; END")
                 .arg(QLatin1String(kColumns)));
    if (have < n)
        Exec(*c, QStringLiteral("CALL make_tables(%1, %2)").arg(have + 1).arg(n));
    param = MyParam(db);
    options.clear();
}

void PrepareSqlite(int n, QString& param, QString& options) {
    // Making tens of thousands of tables takes SQLite minutes: ORVANTA_SCHEMA_BENCH_DIR names a
    // folder where the databases are kept from one run to the next.
    static QTemporaryDir temporary;
    const QString kept = Env("ORVANTA_SCHEMA_BENCH_DIR");
    const QString file = kept.isEmpty() ? temporary.filePath(QStringLiteral("bench_%1.db").arg(n))
                                        : QDir(kept).absoluteFilePath(QStringLiteral("bench_%1.db").arg(n));
    param = Lines({"ProviderName=SQLite", "Database=" + file});
    options = Lines({"ForceCreateDatabase=True"});
    if (QFileInfo::exists(file))
        return;
    // Made under another name and renamed when whole, so a run stopped halfway leaves no database
    // that a later run would take as made.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    {
        auto c = Direct(Lines({"ProviderName=SQLite", "Database=" + part}),
                        {QStringLiteral("ForceCreateDatabase=True")});
        Exec(*c, "BEGIN");
        for (int i = 1; i <= n; ++i)
            Exec(*c, QStringLiteral("CREATE TABLE t_%1 %2").arg(i).arg(QLatin1String(kColumns)));
        Exec(*c, "COMMIT");
    }
    if (!QFile::rename(part, file))
        throw Exception(QStringLiteral("could not rename %1").arg(part));
}

// The server database of the same size (made by prepare), through that server's ODBC data
// source of the test servers (key "PG": psqlODBC, "MY": MariaDB Connector/ODBC).
void PrepareOdbcOver(int n, QString& param, QString& options, const char* key,
                     void (*prepare)(int, QString&, QString&)) {
    QString serverParam;
    prepare(n, serverParam, options);
    const QByteArray env = QByteArray("ORVANTA_TEST_") + key;
    param = Lines({"ProviderName=ODBC",
                   QStringLiteral("Server=DSN=%1;Database=orvanta_schema_bench_%2;UID=%3;PWD=%4")
                       .arg(Env(("ORVANTA_TEST_ODBC_" + QByteArray(key) + "_DSN").constData()))
                       .arg(n)
                       .arg(Env((env + "_USER").constData()), Env((env + "_PASSWORD").constData()))});
    options.clear();
}

void PrepareOdbc(int n, QString& param, QString& options) {
    PrepareOdbcOver(n, param, options, "PG", PreparePg);
}

void PrepareOdbcMy(int n, QString& param, QString& options) {
    PrepareOdbcOver(n, param, options, "MY", PrepareMy);
}

QString FbPath(int n) {
    return QFileInfo(Env("ORVANTA_TEST_FB_DB")).absolutePath() +
           QStringLiteral("/schema_bench_%1.fdb").arg(n);
}

QString FbParam(int n) {
    return Lines({"ProviderName=InterBase", "Server=" + Env("ORVANTA_TEST_FB_HOST"),
                  "Port=" + Env("ORVANTA_TEST_FB_PORT"), "Database=" + FbPath(n),
                  "Username=" + Env("ORVANTA_TEST_FB_USER"), "Password=" + Env("ORVANTA_TEST_FB_PASSWORD")});
}

void PrepareFb(int n, QString& param, QString& options) {
    param = FbParam(n);
    options.clear();
    if (QFileInfo::exists(FbPath(n))) {
        auto c = Direct(param);
        if (Scalar(*c, "SELECT count(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") >= n)
            return;
        c.reset();
        QFile::remove(FbPath(n));
    }
    const QByteArray sql = QStringLiteral("CREATE DATABASE '%1/%2:%3' USER '%4' PASSWORD '%5' PAGE_SIZE 8192 "
                                          "DEFAULT CHARACTER SET UTF8")
                               .arg(Env("ORVANTA_TEST_FB_HOST"), Env("ORVANTA_TEST_FB_PORT"), FbPath(n),
                                    Env("ORVANTA_TEST_FB_USER"), Env("ORVANTA_TEST_FB_PASSWORD"))
                               .toUtf8();
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(st, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw Exception(QStringLiteral("could not create the Firebird bench database"));
    isc_detach_database(st, &db);
    auto c = Direct(param);
    for (int from = 1; from <= n; from += 200) {
        QString block =
            QStringLiteral("EXECUTE BLOCK AS DECLARE i INT = %1; BEGIN WHILE (i <= %2) DO BEGIN"
                           " EXECUTE STATEMENT 'CREATE TABLE t_' || i || ' %3'; i = i + 1; END END")
                .arg(from)
                .arg(std::min(n, from + 199))
                .arg(QLatin1String(kColumns));
        Exec(*c, block);
        if (c->InTransaction())
            c->Commit();
    }
}

const std::vector<TEngine>& Engines() {
    static const std::vector<TEngine> engines = {
        {"sqlite", [] { return true; }, PrepareSqlite},
        {"postgres", [] { return !Env("ORVANTA_TEST_PG_HOST").isEmpty(); }, PreparePg},
        {"mysql", [] { return !Env("ORVANTA_TEST_MY_HOST").isEmpty(); }, PrepareMy},
        {"firebird", [] { return !Env("ORVANTA_TEST_FB_HOST").isEmpty(); }, PrepareFb},
        {"odbc", [] { return !Env("ORVANTA_TEST_ODBC_PG_DSN").isEmpty(); }, PrepareOdbc},
        {"odbc-my", [] { return !Env("ORVANTA_TEST_ODBC_MY_DSN").isEmpty(); }, PrepareOdbcMy},
    };
    return engines;
}

struct TFigures {
    double FetchMs = -1, CachedMs = -1, OneTableMs = -1, SqlMs = -1, SelectMs = -1, ConnectMs = -1,
           FirstMs = -1;
    int Tables = 0, Columns = 0, OneTableColumns = 0;
};

// A connection module on a saved connection of its own, named so its cache file is its own.
struct TModule {
    TXMLSettingType Setting = NewSetting();
    TXMLConnectionType Node;
    TConnectionInfo Info;
    std::unique_ptr<TUnidacConnectionMod> Mod;

    TModule(const QString& name, const QString& param, const QString& options, bool allColumns,
            bool refresh) {
        Node = Setting.Connection().Add();
        Node.SetConnectionName(name);
        Node.SetConnectionType(QStringLiteral("UniDAC"));
        Node.SetKakoi(param.contains(QLatin1String("ProviderName=MySQL")) ? QStringLiteral("`")
                                                                          : QStringLiteral("\""));
        Node.SetAllColumnSchema(allColumns);
        TUnidacConnectionMod::SetAsyncExec(Node, false);
        TUnidacConnectionMod::SetConnectionNode(Node, param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(Node, options);
        Info.SetConnectionName(name);
        Info.SetConnetionNode(Node);
        Mod = std::make_unique<TUnidacConnectionMod>();
        Mod->AfterConstruction();
        Mod->SetConnectionInfo(&Info);
        Mod->SetDoGetSchemaFromDB(refresh);
    }
    ~TModule() {
        Mod->BeforeDestruction();
        Mod.reset();
    }
    double TimedOpen() {
        QElapsedTimer t;
        t.start();
        Mod->Open();
        return t.nsecsElapsed() / 1e6;
    }
};

// With ORVANTA_SCHEMA_BENCH_DUMP naming a folder, every cell of the three lists after the fetch
// goes into <folder>/<engine>_<size>.txt (one line per row, "~" for NULL), so two builds'
// lists can be compared byte for byte.
void DumpLists(TUnidacConnectionMod& m, const QString& name) {
    const QString folder = Env("ORVANTA_SCHEMA_BENCH_DUMP");
    if (folder.isEmpty())
        return;
    QFile out(QDir(folder).filePath(name + ".txt"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("could not write %1").arg(out.fileName()));
    for (TMemTable* t : {&m.TableSchemaClt(), &m.FieldSchemaClt(), &m.IndexSchemaClt()}) {
        out.write("--\n");
        const TBookmark keep = t->GetBookmark();
        for (t->First(); !t->Eof(); t->Next()) {
            QStringList cells;
            for (TField* f : t->Fields())
                cells << (f->IsNull() ? QStringLiteral("~") : f->AsString());
            out.write(cells.join(u'|').toUtf8() + '\n');
        }
        if (t->BookmarkValid(keep))
            t->GotoBookmark(keep);
    }
}

// How many tables the field list shows per size (their median is printed).
int gPicks = 7;

TFigures Measure(const TEngine& e, int n) {
    QString param, options;
    e.Prepare(n, param, options);
    TFigures f;
    if (QLatin1String(e.Name) == QLatin1String("postgres")) {
        // The module's column list alone: the rows as the server sends them, unsorted, and the
        // client's order over them.
        auto c = Direct(param);
        QElapsedTimer t;
        t.start();
        TUniQuery q(c.get());
        q.SetParamCheck(false);
        q.SetSQL(UnidacColumnListSql(TProviderType::ptPostgreSQL, false, false, true, false));
        q.Open();
        q.FetchAll();
        q.DataSet().SetIndexFieldNames(QStringLiteral("TABLE_SCHEMA;TABLE_NAME;COLUMN_NO"));
        f.SqlMs = t.nsecsElapsed() / 1e6;
    }
    const QString name = QStringLiteral("bench_%1_%2").arg(QLatin1String(e.Name)).arg(n);
    QStringList shown; // the tables the field list showed
    QFile::remove(QDir(Env("ORVANTA_PROGRAM_DIR")).filePath(name + ".sc4"));
    {
        TModule m(name, param, options, true, true);
        f.FetchMs = m.TimedOpen();
        f.Tables = m.Mod->TableSchemaClt().RecordCount();
        f.Columns = m.Mod->FieldSchemaClt().RecordCount();
        DumpLists(*m.Mod, QStringLiteral("%1_%2").arg(QLatin1String(e.Name)).arg(n));
    } // the disconnect writes the cache
    {
        TModule m(name, param, options, true, false);
        f.CachedMs = m.TimedOpen();
        if (m.Mod->TableSchemaClt().RecordCount() != f.Tables)
            std::fprintf(stderr, "%s %d: the cached connect found %d tables\n", e.Name, n,
                         m.Mod->TableSchemaClt().RecordCount());
    }
    {
        // Tables only at connect; each table shown loads its own columns.
        TModule m(name + "_lazy", param, options, false, true);
        m.TimedOpen();
        TMemTable& tables = m.Mod->TableSchemaClt();
        std::vector<std::tuple<int, QString, QString, QString>> picks;
        const int count = tables.RecordCount();
        for (int k = 1; k <= gPicks && count > 0; ++k) {
            tables.SetRecNo(std::max(1, int(qint64(count) * k / (gPicks + 1))));
            picks.emplace_back(tables.FieldByName("TABLE_NO")->AsInteger(),
                               tables.FieldByName("TABLE_SCHEMA")->AsString(),
                               tables.FieldByName("TABLE_CATALOG")->AsString(),
                               tables.FieldByName("TABLE_NAME")->AsString());
        }
        std::vector<double> ms;
        const int before = m.Mod->FieldSchemaClt().RecordCount();
        for (const auto& [no, schema, catalog, table] : picks) {
            QElapsedTimer t;
            t.start();
            m.Mod->GetScheamaOfTable(no, schema, catalog, table);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        f.OneTableMs = ms.empty() ? -1 : ms[ms.size() / 2];
        f.OneTableColumns =
            picks.empty() ? 0 : (m.Mod->FieldSchemaClt().RecordCount() - before) / int(picks.size());
        // Named in its schema, or its catalog where the engine has none (the MariaDB driver lists
        // the tables of every database of the server).
        for (const auto& [no, schema, catalog, table] : picks)
            shown << (!schema.isEmpty()    ? schema + u'.'
                      : !catalog.isEmpty() ? catalog + u'.'
                                           : QString()) +
                         table;
    }
    {
        // A user's SELECT of one of those tables (with the columns' origins, as a page opens it),
        // after a first statement on the connection.
        QElapsedTimer connect;
        connect.start();
        auto c = Direct(param, options.split(u'\n', Qt::SkipEmptyParts));
        f.ConnectMs = connect.nsecsElapsed() / 1e6;
        std::vector<double> ms;
        for (int k = -1; k < int(shown.size()); ++k) {
            QElapsedTimer t;
            t.start();
            TUniQuery q(c.get());
            q.SetSQL(QStringLiteral("SELECT * FROM ") + shown[std::max(0, k)]);
            q.Open();
            q.FetchAll();
            if (k >= 0)
                ms.push_back(t.nsecsElapsed() / 1e6);
            else
                f.FirstMs = t.nsecsElapsed() / 1e6;
        }
        std::sort(ms.begin(), ms.end());
        f.SelectMs = ms.empty() ? -1 : ms[ms.size() / 2];
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir program, config;
    qputenv("ORVANTA_PROGRAM_DIR", QFile::encodeName(program.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    ApplicationSettei.AutoSqlLogSave = false;
    TAnswerOk answers;
    SetDialogService(&answers);
    std::vector<int> sizes{1000, 10000, 50000};
    QStringList wanted;
    for (const QString& a : app.arguments().mid(1)) {
        if (a.startsWith(QLatin1String("--sizes="))) {
            sizes.clear();
            for (const QString& s : a.mid(8).split(u',', Qt::SkipEmptyParts))
                sizes.push_back(s.toInt());
        } else if (a.startsWith(QLatin1String("--picks="))) {
            gPicks = std::max(1, a.mid(8).toInt());
        } else {
            wanted << a;
        }
    }
    std::printf("%-9s %7s %8s %10s %12s %12s %11s %10s %10s %11s %9s\n", "engine", "tables", "columns",
                "fetch ms", "cached ms", "1 table ms", "cols/table", "sql ms", "select ms", "connect ms",
                "first ms");
    for (const TEngine& e : Engines()) {
        if (!(wanted.isEmpty() ? e.Available() : wanted.contains(QLatin1String(e.Name))))
            continue;
        std::optional<TFigures> before;
        for (int n : sizes) {
            try {
                const TFigures f = Measure(e, n);
                std::printf("%-9s %7d %8d %10.0f %12.0f %12.1f %11d %10.0f %10.2f %11.1f %9.0f\n", e.Name,
                            f.Tables, f.Columns, f.FetchMs, f.CachedMs, f.OneTableMs, f.OneTableColumns,
                            f.SqlMs, f.SelectMs, f.ConnectMs, f.FirstMs);
                if (before && before->Tables > 0 && f.Tables > 0) {
                    const double scale = double(f.Tables) / before->Tables;
                    auto perTable = [scale](double now, double was) {
                        return was > 0 ? now / was / scale : 0.0;
                    };
                    // An engine without the column-list figure leaves its growth blank.
                    char sqlGrowth[32] = "";
                    if (f.SqlMs >= 0 && before->SqlMs > 0)
                        std::snprintf(sqlGrowth, sizeof sqlGrowth, "%.2fx", perTable(f.SqlMs, before->SqlMs));
                    std::printf(
                        "%-9s %7s %8s %9.2fx %11.2fx %11.2fx %11s %10s %9.2fx %10.2fx %8.2fx\n", "  growth",
                        "", "", perTable(f.FetchMs, before->FetchMs), perTable(f.CachedMs, before->CachedMs),
                        before->OneTableMs > 0 ? f.OneTableMs / before->OneTableMs : 0.0, "", sqlGrowth,
                        before->SelectMs > 0 ? f.SelectMs / before->SelectMs : 0.0,
                        perTable(f.ConnectMs, before->ConnectMs), perTable(f.FirstMs, before->FirstMs));
                }
                before = f;
            } catch (const Exception& x) {
                std::printf("%-9s %7d failed: %s\n", e.Name, n, x.Message().toUtf8().constData());
            }
            std::fflush(stdout);
        }
    }
    return 0;
}
