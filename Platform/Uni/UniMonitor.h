#pragma once
// The SQL monitor: a hook that sees what every connection of the process sends to its server,
// for the SQL log.
//
// Contract:
// - An active monitor receives prepare, execute, fetch, connect, disconnect, transaction and
//   error events of every connection, with the statement text and its parameters. Connection
//   descriptions never hold the password; password literals in statement texts are masked.
// - OnSQL runs on the thread that ran the statement (a worker for asynchronous runs); handlers
//   hand the text on to their own thread. A handler may deactivate or destroy its monitor.
#include "Platform/Uni/UniTypes.h"

#include <QString>
#include <functional>

class TUniConnection;

struct TUniMonitorEvent {
    const TUniConnection* Sender = nullptr;
    TUniTraceFlag Flag = TUniTraceFlag::tfMisc;
    QString Text;   // statement or description
    QString Params; // one ":name=value" line per parameter, empty without parameters
};

class TUniSQLMonitor {
public:
    TUniSQLMonitor();
    ~TUniSQLMonitor();
    TUniSQLMonitor(const TUniSQLMonitor&) = delete;
    TUniSQLMonitor& operator=(const TUniSQLMonitor&) = delete;

    bool Active() const { return FActive; }
    void SetActive(bool on);

    std::function<void(const TUniMonitorEvent&)> OnSQL;

    // Called by the layer. Cheap when no monitor is active.
    static bool AnyActive();
    static void Notify(const TUniMonitorEvent& e);

private:
    bool FActive = false;
};

// Replaces the text of password literals (PASSWORD 'x', IDENTIFIED BY x, PWD=x ...) with "***".
QString UniMaskPasswords(const QString& text);
