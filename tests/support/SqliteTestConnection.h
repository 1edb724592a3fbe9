#pragma once
// A saved UniDAC connection for tests over a real database (TUnidacTestConnection), the SQLite one
// most GUI tests want (TSqliteTestConnection: a database file in a temporary folder, nothing
// beyond the program needed), and opening a select through a result-set module as a result page
// does. UnidacTestConnection.h adds the cases that also reach the PostgreSQL test server.
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ScriptedDialogService.h"

#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

struct TUnidacTestCase {
    const char* Name;
    // Fills the saved connection lines; false with the reason when the server is absent. keep holds
    // what must outlive the connection (the SQLite folder). file names the SQLite database file.
    std::function<bool(const QString& file, QString& connectParam, QString& options, QString& why,
                       std::shared_ptr<void>& keep)>
        Make;
};

inline void PrintTo(const TUnidacTestCase& c, std::ostream* os) {
    *os << c.Name;
}

inline QString UnidacTestLines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// The saved connection lines of an SQLite database file, made when it is missing.
inline void SqliteTestLines(const QString& path, QString& param, QString& options) {
    param = UnidacTestLines({"ProviderName=SQLite", "Database=" + path});
    options = UnidacTestLines({"ForceCreateDatabase=True"});
}

inline TUnidacTestCase SqliteTestCase() {
    return {"SQLite",
            [](const QString& file, QString& param, QString& options, QString&, std::shared_ptr<void>& keep) {
                auto dir = std::make_shared<QTemporaryDir>();
                keep = dir;
                SqliteTestLines(dir->filePath(file), param, options);
                return true;
            }};
}

class TUnidacTestConnection {
public:
    // Makes the saved connection in setting (configure sets its options before the connect) and
    // connects. False with the reason when the case's server is absent.
    bool Start(const TUnidacTestCase& c, TXMLSettingType setting, const QString& name,
               const std::function<void(TXMLConnectionType&)>& configure, QString& why) {
        QString param, options;
        if (!c.Make(QStringLiteral("test.db"), param, options, why, FKeep))
            return false;
        Connect(setting, name, param, options, configure);
        return true;
    }
    // The same with the saved connection lines given: name, quoted by '"' unless configure says
    // otherwise, selects run on the calling thread.
    void Connect(TXMLSettingType setting, const QString& name, const QString& param, const QString& options,
                 const std::function<void(TXMLConnectionType&)>& configure = {}) {
        Setting = setting;
        Node = Setting.Connection().Add();
        Node.SetConnectionName(name);
        Node.SetConnectionType(QStringLiteral("UniDAC"));
        Node.SetKakoi(QStringLiteral("\""));
        TUnidacConnectionMod::SetAsyncExec(Node, false);
        if (configure)
            configure(Node);
        TUnidacConnectionMod::SetConnectionNode(Node, param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(Node, options);
        Info.SetConnectionName(name);
        Info.SetConnetionNode(Node);
        Conn = std::make_unique<TUnidacConnectionMod>();
        Conn->AfterConstruction();
        Conn->SetConnectionInfo(&Info);
        // The schema fetch of a connect may warn that it found no tables; that is no concern here.
        ScriptedDialogs().ExpectMessage(mrOk);
        Conn->Open();
        ScriptedDialogs().Clear();
    }
    void Stop() {
        if (Conn) {
            Conn->BeforeDestruction();
            Conn.reset();
        }
    }
    ~TUnidacTestConnection() { Stop(); }

    // A statement on the main session, outside any result-set module.
    void Sql(const QString& sql) {
        TUniQuery q(&Conn->MainConnection);
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Execute();
    }
    // A statement through the connection module, as the program runs its own.
    void Execute(const QString& sql) {
        QString s = sql;
        const TParamList none;
        Conn->Execute(s, none);
    }
    // The first column of the first row (empty without a row).
    QString Scalar(const QString& sql) {
        auto q = Conn->MakeUniDirectQuery(sql);
        q->Open();
        q->FetchAll();
        return q->DataSet().IsEmpty() ? QString() : q->DataSet().Fields()[0]->AsString();
    }

    TXMLSettingType Setting;
    TXMLConnectionType Node;
    TConnectionInfo Info;
    std::unique_ptr<TUnidacConnectionMod> Conn;

private:
    std::shared_ptr<void> FKeep;
};

// The SQL log's automatic save off while the object lives (the tests write no log files).
class TSqlLogAutoSaveOff {
public:
    TSqlLogAutoSaveOff() { ApplicationSettei.AutoSqlLogSave = false; }
    ~TSqlLogAutoSaveOff() { ApplicationSettei.AutoSqlLogSave = FOld; }
    TSqlLogAutoSaveOff(const TSqlLogAutoSaveOff&) = delete;
    TSqlLogAutoSaveOff& operator=(const TSqlLogAutoSaveOff&) = delete;

private:
    bool FOld = ApplicationSettei.AutoSqlLogSave;
};

// A connection over an SQLite database in a temporary folder of its own, with the SQL log's
// automatic save off while it lives. Start in a fixture's SetUp: the settings document is made in
// the program folders the fixture points at.
class TSqliteTestConnection : public TUnidacTestConnection {
public:
    ~TSqliteTestConnection() { Stop(); }
    void Start(const QString& name, const std::function<void(TXMLConnectionType&)>& configure = {}) {
        QString param, options;
        SqliteTestLines(FDir.filePath(QStringLiteral("test.db")), param, options);
        Connect(NewSetting(), name, param, options, configure);
    }

private:
    TSqlLogAutoSaveOff FNoLogSave;
    QTemporaryDir FDir;
};

// Opens the module's select as a result page does, waiting for the result when the module runs it
// on its worker; true when the module's dataset is open afterwards.
inline bool OpenModuleResult(TCustomDsMod& mod) {
    bool finished = false;
    QEventLoop loop;
    mod.DataSetOpen([&] {
        finished = true;
        loop.quit();
    });
    if (!finished && mod.AsyncExecuting())
        loop.exec();
    return mod.DataSet() && mod.DataSet()->Active();
}

// The same with sql made the module's select first.
inline bool OpenModuleResult(TCustomDsMod& mod, const QString& sql) {
    mod.SetSQL(sql);
    return OpenModuleResult(mod);
}
