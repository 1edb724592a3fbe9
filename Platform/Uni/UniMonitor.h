#pragma once
// The SQL monitor: a hook that sees what every connection of the process sends to its server,
// for the SQL log.
//
// Contract:
// - An active monitor receives prepare, execute, fetch, connect, disconnect, transaction and
//   error events of every connection, with the statement text and its parameters. Connection
//   descriptions never hold the password; password literals in statement texts are masked.
// - OnSQL runs on the thread that ran the statement (a worker for asynchronous runs); handlers
//   hand the text on to their own thread. No lock of the monitor list is held while a handler
//   runs, so a handler may wait for another thread (runOnMainSync) while that thread activates,
//   deactivates or destroys monitors, and a handler may deactivate or destroy its own monitor.
// - Set OnSQL while the monitor is inactive (or from its own thread before activating it).
// - Once SetActive(false) or the destructor has returned, the handler is never called by a
//   Notify that takes it afterwards; a call on another thread that had already taken it may
//   still be running (or just starting) and runs to its end with its own copy of the handler.
//   Deactivation does not wait for such a call, because the call may be waiting for the very
//   thread that deactivates; what a handler captures must therefore outlive the monitor (a
//   guard object, shared ownership) when it runs on other threads.
#include "Platform/Uni/UniTypes.h"

#include <QString>
#include <functional>
#include <memory>

class TUniConnection;
struct TUniMonitorSlot;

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
    std::shared_ptr<TUniMonitorSlot> FSlot; // shared with Notify calls in progress
};

// Replaces the text of password literals (PASSWORD 'x', IDENTIFIED BY x, PWD=x ...) with "***".
QString UniMaskPasswords(const QString& text);
