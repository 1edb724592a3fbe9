#pragma once
// A saved UniDAC connection for tests over a real database: SQLite in a temporary folder, or a
// fresh schema on the PostgreSQL test server (absent server: the case answers why, and the test
// skips). The settings element, the connection view and the connected connection module live as
// long as the object. Needs UniTestSupport.h (tests/Platform/Uni) on the include path.
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ScriptedDialogService.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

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

inline const std::vector<TUnidacTestCase>& UnidacTestCases() {
    static const std::vector<TUnidacTestCase> cases = {
        {"SQLite",
         [](const QString& file, QString& param, QString& options, QString&, std::shared_ptr<void>& keep) {
             auto dir = std::make_shared<QTemporaryDir>();
             keep = dir;
             param = UnidacTestLines({"ProviderName=SQLite", "Database=" + dir->filePath(file)});
             options = UnidacTestLines({"ForceCreateDatabase=True"});
             return true;
         }},
        {"PostgreSQL",
         [](const QString&, QString& param, QString& options, QString& why, std::shared_ptr<void>&) {
             if (!PgServerConfigured(&why))
                 return false;
             const QString schema = PgFreshSchema();
             param = UnidacTestLines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                                      "Port=" + TestServerValue("PG", "PORT"),
                                      "Database=" + TestServerValue("PG", "DB"),
                                      "Username=" + TestServerValue("PG", "USER"),
                                      "Password=" + TestServerValue("PG", "PASSWORD")});
             options = UnidacTestLines({"Schema=" + schema});
             return true;
         }},
    };
    return cases;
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
        return true;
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
