#pragma once
// The connections the in-window benches use: one to prepare their data on (the test server's
// PostgreSQL, or a SQLite file in the work folder) and the same database saved as a connection the
// real window opens.
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QString>
#include <memory>
#include <optional>

inline bool BenchIsPg(const QString& engine) {
    return engine.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

// A connection to the bench's database; schema, when not empty, is the PostgreSQL schema it reads.
inline std::unique_ptr<TUniConnection> BenchConnection(const QString& engine, const QString& sqliteFile,
                                                       const QString& schema = {}) {
    auto c = std::make_unique<TUniConnection>();
    if (BenchIsPg(engine)) {
        c->SetProviderName("PostgreSQL");
        c->SetServer(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")));
        c->SetPort(qgetenv("ORVANTA_TEST_PG_PORT").toInt());
        c->SetUsername(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")));
        c->SetPassword(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
        c->SetDatabase(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
        if (!schema.isEmpty())
            c->SetSpecificOptions({QStringLiteral("Schema=") + schema});
    } else {
        c->SetProviderName("SQLite");
        c->SetDatabase(sqliteFile);
        c->SetSpecificOptions({QStringLiteral("ForceCreateDatabase=True")});
    }
    return c;
}

inline void BenchExec(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.Execute();
}

// Saves the bench's database as the UniDAC connection name in the settings in use (PostgreSQL
// reading schema pgSchema), runs asynchronously or not, with the record limiter set when asked,
// and reads the connection list again.
inline void SaveBenchConnection(const QString& name, const QString& engine, const QString& pgSchema,
                                const QString& sqliteFile, bool async,
                                std::optional<bool> recordLimiter = {}) {
    TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
    node.SetConnectionName(name);
    node.SetConnectionType(QStringLiteral("UniDAC"));
    node.SetKakoi(QStringLiteral("\""));
    if (recordLimiter)
        node.SetRecordCountLimiter(*recordLimiter);
    TUnidacConnectionMod::SetAsyncExec(node, async);
    QString param, options;
    if (BenchIsPg(engine)) {
        node.SetSchema(pgSchema);
        param = QStringLiteral(
                    "ProviderName=PostgreSQL\nServer=%1\nPort=%2\nDatabase=%3\nUsername=%4\nPassword=%5\n")
                    .arg(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")),
                         QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PORT")),
                         QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")),
                         QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")),
                         QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
        options = QStringLiteral("Schema=%1\n").arg(pgSchema);
    } else {
        param = QStringLiteral("ProviderName=SQLite\nDatabase=%1\n").arg(sqliteFile);
    }
    TUnidacConnectionMod::SetConnectionNode(node, param);
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(node, options);
    SettingInfo->GetConnectListFromXML();
}
