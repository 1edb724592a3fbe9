#pragma once
// TUniConnection: one session with a database server through the driver of its provider.
//
// Contract:
// - Settings: provider name, server, port (0 or -1: the provider's default), database, user,
//   password and option lines (SpecificOptions: "Name=Value" or "Provider.Name=Value"). They may
//   change while disconnected; they take effect at the next connect.
// - Connect(): BeforeConnect (may throw EAbort: the connect ends silently, nothing else runs),
//   OnLogin (may change user and password, or throw EAbort), the driver's open, AfterConnect.
//   Disconnect(): BeforeDisconnect, closing every open query, the driver's close, AfterDisconnect.
// - Errors of the driver reach OnError first (informational; the error is raised afterwards) and
//   the monitor. A lost session leaves the object disconnected and ready for a new Connect().
// - Transactions: StartTransaction(level), Commit, Rollback; InTransaction() asks the session.
// - Break() may be called from any thread while a statement runs on the thread that uses the
//   connection; the statement ends with EUniCancelled. When nothing runs it does nothing.
//   A statement run lasts from the start of Prepare/Execute/Open (before any hook of the run)
//   until its cursor ends (an open query's run lasts while its rows are pending). Break() first
//   notes which runs have begun, then tells the monitor (tfMisc, "Break"), then marks the run it
//   aims at: the innermost one executing, else the open queries whose rows are pending. The mark
//   is checked by the driver before each round trip and dies with its run, so a break never
//   reaches a run that began after Break() was called, and one that lands between round trips
//   or before the first is never lost. A break while the connection is connecting cancels the
//   statement that follows the connect. Break() raises EUniError when the driver could not
//   deliver the request.
// - OnInfoMessage receives the server's notices and warnings (also traced to the monitor as
//   tfMisc "Notice: ..."), on the thread that runs the statement.
// - Clone() copies the settings and type mapping rules (not the session, events or open queries) for a
// separate
//   session, e.g. for a run on a worker thread.
// - DataTypeMap(): the connection's own type mapping rules. A rule names a server type (compared
//   without regard to case with a result column's TypeName) and the data type its columns are
//   described with; the first matching rule wins. Queries apply the rules when they describe
//   their columns. The rules belong to the caller: nothing in the layer clears them.
// - ErrorRecord(e): what an error log needs of an error on this connection: class, code, SQLSTATE,
//   message, the inner exception's message and where it happened (the connection's description,
//   never the password).
// - Apart from Break(), one thread uses a connection at a time.
#include "Platform/Uni/UniDriver.h"
#include "Platform/Uni/UniTypes.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TUniQuery;

struct TUniDataTypeRule {
    QString DBType;
    TUniDataType FieldType = TUniDataType::dtUnknown;
};
using TUniDataTypeRules = std::vector<TUniDataTypeRule>;

struct TUniConnectionError {
    QString ClassName;
    int ErrorCode = 0;
    QString SqlState;
    QString Message;
    QString InnerMessage; // empty without an inner exception
    QString Where;        // the connection's description (never the password)
};

class TUniConnection {
public:
    TUniConnection();
    ~TUniConnection();
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;

    const QString& ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& v) { FProviderName = v; }
    const QString& Server() const { return FServer; }
    void SetServer(const QString& v) { FServer = v; }
    int Port() const { return FPort; }
    void SetPort(int v) { FPort = v; }
    const QString& Database() const { return FDatabase; }
    void SetDatabase(const QString& v) { FDatabase = v; }
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& v) { FUsername = v; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& v) { FPassword = v; }
    const QStringList& SpecificOptions() const { return FSpecificOptions; }
    void SetSpecificOptions(const QStringList& lines) { FSpecificOptions = lines; }
    // The value of a connection option for this provider (its default when not set).
    QString SpecificOption(const QString& name) const;
    TCRIsolationLevel DefaultIsolationLevel() const { return FIsolationLevel; }
    void SetDefaultIsolationLevel(TCRIsolationLevel v) { FIsolationLevel = v; }
    // Connect on demand when a statement needs the session (for worker-side clones).
    bool DisconnectedMode() const { return FDisconnectedMode; }
    void SetDisconnectedMode(bool v) { FDisconnectedMode = v; }

    // The port the driver uses: the given one, or the provider's default for 0, -1 or less.
    int EffectivePort() const;
    // "Provider=...; Server=...; Port=...; Database=...; User=..." (never the password).
    QString Description() const;

    TUniDataTypeRules& DataTypeMap() { return FDataTypeMap; }
    const TUniDataTypeRules& DataTypeMap() const { return FDataTypeMap; }
    // Applies the rules to described columns (see the contract).
    void ApplyDataTypeMap(std::vector<TUniColumnInfo>& columns) const;

    TUniConnectionError ErrorRecord(const EUniError& e) const;

    void Connect();
    void Disconnect();
    bool Connected() const { return FDriver != nullptr; }
    void SetConnected(bool on) { on ? Connect() : Disconnect(); }

    std::function<void(TUniConnection&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    std::function<void(TUniConnection&, QString& username, QString& password)> OnLogin;
    std::function<void(TUniConnection&, const EUniError&)> OnError;
    std::function<void(TUniConnection&, const QString& message)> OnInfoMessage;
    // After every rollback of the session's transaction (Rollback(), also when the rollback
    // itself failed and the session is left without a transaction).
    std::function<void(TUniConnection&)> OnRollback;

    void StartTransaction();
    void StartTransaction(TCRIsolationLevel level);
    void Commit();
    void Rollback();
    bool InTransaction();

    QString ServerVersion();
    QString ServerVersionFull();
    QString ClientVersion();
    QStringList GetDatabaseNames();

    void Break();

    std::unique_ptr<TUniConnection> Clone() const;

    // Queries attached to this connection (open or not), in attach order. Not owned.
    const std::vector<TUniQuery*>& Queries() const { return FQueries; }

    // The SQL dialect and placeholder style of the provider's driver (generic and "?" without one).
    TUniSqlDialect Dialect() const;
    TUniPlaceholderStyle PlaceholderStyle() const;
    // A text as a string literal for statements on this session: its server, in its current
    // mode, reads it back as exactly the text, and nothing in it can end the literal. Connected only.
    QString StringLiteral(const QString& text);
    // How the server of this session takes savepoints (the statements: UniSavepointSql). Connected only.
    TUniSavepointStyle SavepointStyle();
    // The character the server of this session quotes names with; null when the dialect decides
    // (UniQuoteIdentifier with Dialect()). Null too when not connected.
    QChar IdentifierQuote();

    // Monitor notification with this connection as the sender.
    void Trace(TUniTraceFlag flag, const QString& text, const QString& params = QString()) const;

private:
    // The driver and the run bookkeeping are for the layer's own statement classes only: a caller
    // reaching the driver directly would bypass the error policy, the events and the monitor.
    friend class TUniQuery;
    friend class TUniMetaData;
    friend class TUniLoader;

    // The live driver; connects first in disconnected mode, else raises when not connected.
    TUniDriverConnection& Driver();
    // Runs a driver step with the error policy: OnError and monitor, lost sessions closed.
    template <class F> auto Guard(F&& step) -> decltype(step());
    // One statement run (see Break()). Ended by EndRun; TRunScope marks it executing.
    struct TRunState : TUniRunCancel {
        uint64_t Serial = 0;
    };
    std::shared_ptr<TRunState> BeginRun();
    void EndRun(const std::shared_ptr<TRunState>& run);
    // While alive: the run is executing on this thread and the driver's calls belong to it.
    class TRunScope {
    public:
        TRunScope(TUniConnection& c, TRunState* run);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TUniConnection& C;
    };

    void DeliverInfo(const QString& text);
    void Attach(TUniQuery* q);
    void Detach(TUniQuery* q);
    void HandleError(const EUniError& e);
    void DropSession();

    QString FProviderName, FServer, FDatabase, FUsername, FPassword;
    int FPort = 0;
    QStringList FSpecificOptions;
    TUniDataTypeRules FDataTypeMap;
    TCRIsolationLevel FIsolationLevel = TCRIsolationLevel::ilReadCommitted;
    bool FDisconnectedMode = false;
    std::unique_ptr<TUniDriverConnection> FDriver; // Owned; null while disconnected.
    std::mutex FBreakLock; // guards FDriver and the run lists against Break() from other threads
    std::atomic<uint64_t> FRunSerial{0};
    std::vector<TRunState*> FRuns;      // live runs, in start order (guarded)
    std::vector<TRunState*> FExecuting; // runs executing now, innermost last (guarded)
    bool FConnecting = false;           // guarded
    bool FConnectBreak = false;         // a break came while connecting (guarded)
    std::vector<TUniQuery*> FQueries;   // Not owned; each query detaches itself.
};

template <class F> auto TUniConnection::Guard(F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const EUniConnectionLost& e) {
        HandleError(e);
        DropSession();
        throw;
    } catch (const EUniError& e) {
        HandleError(e);
        throw;
    }
}
