/*
 * Runs the connection base class over one owned UniDAC session. Control goes two ways: the
 * overrides for transactions, opening, closing and executing forward to Conn, and Conn's events
 * come back through the handlers set in the constructor, which log to Trace and then call the
 * base's slots. A schema fetch appends rows to the base's own table and column tables, numbering
 * tables so that column rows can refer to them. The remaining hooks are stubs that return null,
 * empty or a fixed answer, so metadata reaches the base only through that fetch.
 */
#pragma once
// The tests' own back end of the connection module: a TUniConnection on an SQLite file whose
// connection events call the module's slots as a real back end's handlers do, so every path of
// the base runs against a real database. The schema fetch fills the table and column tables from
// sqlite_master and pragma_table_info.
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomConnectionMod.h"

#include <QStringList>

class TSqliteConnectionMod : public TCustomConnectionMod {
public:
    // Only configures the session; nothing is opened until Open or SetConnected(true) is called,
    // so a test can still change Conn or Description first.
    explicit TSqliteConnectionMod(const QString& file, QObject* owner = nullptr)
        : TCustomConnectionMod(owner) {
        FTableCatalogName = QStringLiteral("TABLE_CATALOG");
        FTableSchemaName = QStringLiteral("TABLE_SCHEMA");
        FTableNameName = QStringLiteral("TABLE_NAME");
        FTableTypeName = QStringLiteral("TABLE_TYPE");
        FOrdinalPositionName = QStringLiteral("ORDINAL_POSITION");
        Conn.SetProviderName(QStringLiteral("SQLite"));
        Conn.SetDatabase(file);
        // Lets a test name a file that does not exist yet: the provider creates it on connecting
        // instead of failing.
        Conn.SetSpecificOptions({QStringLiteral("ForceCreateDatabase=True")});
        // Each handler logs before it calls the base, so an event stands in Trace ahead of
        // whatever the base's slot goes on to cause. The handlers hold a bare this and must not
        // run once the module is being torn down.
        Conn.BeforeConnect = [this](TUniConnection&) {
            Trace << QStringLiteral("BeforeConnect");
            DoBeforeConnect();
        };
        Conn.AfterConnect = [this](TUniConnection&) {
            Trace << QStringLiteral("AfterConnect");
            DoAfterConnect();
        };
        Conn.BeforeDisconnect = [this](TUniConnection&) {
            Trace << QStringLiteral("BeforeDisconnect");
            DoBeforeDisconnect();
        };
        Conn.AfterDisconnect = [this](TUniConnection&) {
            Trace << QStringLiteral("AfterDisconnect");
            DoAfterDisconnect();
        };
    }
    // Conn is declared before Trace and so is destroyed after it. With the disconnect handlers
    // cleared here, nothing Conn does while closing or being destroyed can append to a list that
    // is already gone.
    ~TSqliteConnectionMod() override {
        // Freed without BeforeDestruction: close the session without calling back into the
        // half-destroyed module.
        Conn.BeforeDisconnect = nullptr;
        Conn.AfterDisconnect = nullptr;
        Conn.Disconnect();
    }

    TUniConnection Conn;
    QStringList Trace;   // the connection events and the base's callbacks, in order
    QString Description; // what GetConnectionString answers
    // Raised on entry to GetSchemaFromDB, before the query runs, so it counts attempts, including
    // one that throws.
    int SchemaFetches = 0;

    void Exec(const QString& sql) {
        TUniQuery q(&Conn);
        // Switched off before the text is set, because setting the text is what parses it for
        // parameters; a colon in a statement, as in a trigger body or '12:30', then stays plain
        // text.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Execute();
    }
    // The name goes into the statement as it stands, so a name that needs quoting must come
    // already quoted. COUNT(*) yields one row even for an empty table, so the first field can be
    // read without an Eof check.
    int Count(const QString& table) {
        TUniQuery q(&Conn);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        q.Open();
        q.FetchAll();
        return q.DataSet().Fields()[0]->AsInteger();
    }

    void DoStartTransaction() override { Conn.StartTransaction(); }
    void DoCommit() override { Conn.Commit(); }
    void DoRollback() override { Conn.Rollback(); }
    QString GetConnectionString() override { return Description; }
    bool GetConnected() override { return Conn.Connected(); }
    void SetConnected(bool Value) override { Conn.SetConnected(Value); }
    void FilterSchemaByCatalogSchema(TDataSet&, const QString&, const QString&) override {}
    TDataSet* GetColumnSchema(const QString&, const QString&, const QString&, const QString&,
                              const QString&) override {
        return nullptr;
    }
    TDataSet* GetIndexSchema(const QString&, const QString&, const QString&, const QString&, bool& all,
                             const QString&) override {
        // Set although no dataset is returned, so the caller's variable has a defined value.
        all = false;
        return nullptr;
    }
    bool CheckOrdinalPosition(TDataSet&) override { return true; }
    // The filter arguments are ignored: each call reads the whole main database. Rows are only
    // appended and nothing here clears the tables.
    bool GetSchemaFromDB(const QString&, const QString&, const QString&, bool, bool) override {
        ++SchemaFetches;
        // The schema tables come closed from ReadDBInfo; a fetch opens what it fills.
        EnsureSchemaTableOpen(TableSchemaClt());
        EnsureSchemaTableOpen(FieldSchemaClt());
        EnsureSchemaTableOpen(IndexSchemaClt());
        TUniQuery q(&Conn);
        q.SetSQL(QStringLiteral("SELECT m.type, m.name, p.cid, p.name, p.type, p.pk FROM sqlite_master m "
                                "LEFT JOIN pragma_table_info(m.name) p WHERE m.type IN ('table','view') "
                                "AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid"));
        q.Open();
        q.FetchAll();
        TMemTable& src = q.DataSet();
        QString last;
        // Starts at -1 so the first table gets 0. With a(x, y) and b(z) the query gives three
        // rows: a becomes table 0 with two column rows, b table 1 with one.
        int tableNo = -1;
        for (src.First(); !src.Eof(); src.Next()) {
            const QString name = src.Fields()[1]->AsString();
            if (name != last) {
                last = name;
                ++tableNo;
                // Values go in by position, so their order must follow the field order of the
                // table schema. The type is upper-cased: 'view' is stored as VIEW.
                TableSchemaClt().AppendRecord({QString(), QStringLiteral("main"),
                                               src.Fields()[0]->AsString().toUpper(), tableNo, name,
                                               QString(), QString(), QVariant(), QVariant()});
            }
            // A row without a column name comes from the outer join; its table has been added
            // above and there is no column to add.
            if (src.Fields()[3]->IsNull())
                continue;
            QVariantList row;
            row << tableNo << src.Fields()[2]->AsInteger() << QString() << QStringLiteral("main") << name
                << QString() << src.Fields()[3]->AsString() << QString() << (src.Fields()[5]->AsInteger() > 0)
                << true << -1 << src.Fields()[4]->AsString();
            // Twelve values are set above; NULLs fill the rest so that the list has one value per
            // field.
            while (row.size() < FieldSchemaClt().FieldCount())
                row << QVariant();
            FieldSchemaClt().AppendRecord(row);
        }
        return true;
    }
    QString GetLoadDefaultFileExt() override { return QStringLiteral(".xml"); }
    QString GetLoadFileFilter() override { return QStringLiteral("XML (*.xml)"); }
    // The parameter list is ignored; values have to be written into the SQL itself.
    void DoExecute(QString& SQL, const TParamList&) override { Exec(SQL); }
    void DoExecute(QString& SQL, int& RecordsAffected, const TParamList&) override {
        TUniQuery q(&Conn);
        q.SetParamCheck(false);
        q.SetSQL(SQL);
        q.Execute();
        RecordsAffected = int(q.RowsAffected());
    }
    bool IsConnected() override { return Conn.Connected(); }
    TConnectionType ConnectionType() override { return TConnectionType::ctUnidac; }
    void Open() override { Conn.Connect(); }
    void Close() override { Conn.Disconnect(); }
    // Asks for the connection first, so a closed session answers false without its transaction
    // state being read.
    bool InTransaction() override { return Conn.Connected() && Conn.InTransaction(); }
    TDataSet* DoGetSchema(TMySchemaType, const QString&, const QString&, const QString&, const QString&,
                          const QString&) override {
        return nullptr;
    }
    bool DoGetTableSchema(TDataSet&, const QString&, const QString&, const QString&) override { return true; }
    TDataSet* GetTableSchema(const QString&, const QString&, const QString&, const QString&) override {
        return nullptr;
    }
    bool DoGetColumnSchema(TDataSet&, const QString&, const QString&, const QString&,
                           const QString&) override {
        return true;
    }
    QString GetTypeName(int, int) override { return QString(); }
    // SQLite's declared type names, by SQLite's own affinity words.
    TFieldType TypeToFieldType(int, const QString& inTypeName, int, int, bool) override {
        const QString t = inTypeName.toUpper();
        // The first match wins, so the order matters: BIGINT gives an integer, VARCHAR(20) a wide
        // string, and a type holding both INT and CHAR an integer. BLOB or an empty type falls
        // through to ftUnknown.
        if (t.contains(QLatin1String("INT")))
            return TFieldType::ftInteger;
        if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")))
            return TFieldType::ftWideString;
        if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")))
            return TFieldType::ftFloat;
        return TFieldType::ftUnknown;
    }
    void AskUnknownDataType(const QString&, const QStringList&) override {}
    QObject* MakeDatsetMod(QObject*, int) override { return nullptr; }
    void SetIsolationLevelList(QStringList& List) override { List = {QStringLiteral("ilReadCommitted")}; }
    QString DefaultIsolationLevel() override { return QStringLiteral("ilReadCommitted"); }
    TParamList GetParamListByCom(const QString&) override { return {}; }
    void ParamValueToCommand(const TParamList&) override {}
    void GetConnectionInfomation(QStringList& List) override { List = {GetConnectionString()}; }
    std::unique_ptr<TDataSet> MakeUniDirectDs(const QString&) override { return nullptr; }
};
