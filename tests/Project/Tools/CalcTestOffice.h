#pragma once
// The headless LibreOffice Calc a test binary starts for itself: one per process, on a pipe and a
// profile of its own, ended (and, should it not go, killed by process id) when the binary ends or
// when a run hangs.
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TTestOffice {
public:
    // The office, started on first use; nullptr with the reason when it cannot run here.
    static TSpreadsheetApplication* Get(QString& why) {
        TTestOffice& o = Instance();
        if (!TSpreadsheetApplication::Supported()) {
            why = QStringLiteral("built without LibreOffice's SDK (libreoffice-dev)");
            return nullptr;
        }
        if (TSpreadsheetApplication::InstalledProgram().isEmpty()) {
            why = QStringLiteral("LibreOffice Calc is not installed");
            return nullptr;
        }
        if (!o.FApp && o.FError.isEmpty())
            o.Start();
        why = o.FError;
        return o.FApp.get();
    }
    // The test office's processes: their command line names its profile.
    static std::vector<pid_t> Processes() {
        std::vector<pid_t> out;
        const QByteArray marker = ProfileMarker();
        if (marker.isEmpty())
            return out;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok)
                continue;
            QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(marker))
                out.push_back(pid_t(pid));
        }
        return out;
    }
    static void Stop() {
        TTestOffice& o = Instance();
        if (o.FApp) {
            try {
                o.FApp->Quit();
            } catch (...) {
            }
            o.FApp.reset();
        }
        for (int i = 0; i < 100 && !Processes().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Kill();
        o.StopWatchdog();
    }

private:
    static TTestOffice& Instance() {
        static TTestOffice office;
        return office;
    }
    // Kept to the very end of the process: the exit handlers that kill the office read it after
    // the static objects are gone.
    static QByteArray& ProfileMarker() {
        static QByteArray* marker = new QByteArray;
        return *marker;
    }
    static void Kill() {
        for (pid_t p : Processes())
            ::kill(p, SIGKILL);
    }
    ~TTestOffice() { Stop(); }
    void Start() {
        FProfile = std::make_unique<QTemporaryDir>();
        ProfileMarker() = QDir(FProfile->path()).absolutePath().toUtf8();
        TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
        o.PipeName = QStringLiteral("orvanta-test-%1").arg(QCoreApplication::applicationPid());
        o.Headless = true;
        o.ProfileDir = FProfile->path();
        o.StartTimeoutMs = 120000;
        std::atexit(Kill);
        // A run that hangs is ended, and its office with it, before the test's own time-out.
        FWatchdog = std::thread([this] {
            std::unique_lock lock(FLock);
            if (!FWake.wait_for(lock, std::chrono::seconds(600), [this] { return FDone; })) {
                std::fprintf(stderr, "test office: the run hangs; ending the office and the run\n");
                Kill();
                std::_Exit(1);
            }
        });
        try {
            FApp = TSpreadsheetApplication::Attach();
        } catch (const Exception& e) {
            FError = e.Message();
        }
    }
    void StopWatchdog() {
        if (!FWatchdog.joinable())
            return;
        {
            std::lock_guard lock(FLock);
            FDone = true;
        }
        FWake.notify_all();
        FWatchdog.join();
    }

    std::unique_ptr<QTemporaryDir> FProfile;
    std::unique_ptr<TSpreadsheetApplication> FApp;
    QString FError;
    std::thread FWatchdog;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
};
