#pragma once
// The result page over a saved UniDAC connection (SQLite or the PostgreSQL test server) with a
// small table of Japanese data, a main window double and a holder double.
#include "Project/Main/page/FormDataSet.h"

#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace page_test {

// A select that keeps the server busy long enough to be broken.
inline QString SlowSelect(const TUnidacTestCase& c) {
    return std::string(c.Name) == "SQLite"
               ? QStringLiteral(
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c")
               : QStringLiteral("SELECT pg_sleep(600)");
}

// The main window as a page sees it: which page is active, its status bar, and the answers of
// the export options.
class TTestMain : public IFormDataSetMain {
public:
    bool Active = true;
    std::array<QString, 9> Status;
    int FetchSettingsIndex = -1;
    bool ExcelAnswer = false;
    QString ExcelBook;
    QString KeptBook;
    int ExcelAsked = 0;
    bool IsActiveFormDataSet(const TFormDataSet&) const override { return Active; }
    void SetMainStatusText(int i, const QString& t) override { Status.at(size_t(i)) = t; }
    void ShowFetchSettings(TFormDataSet&, int index) override { FetchSettingsIndex = index; }
    bool GetExcelOutOption(QString& book, bool& title) override {
        ++ExcelAsked;
        book = ExcelBook;
        title = true;
        return ExcelAnswer;
    }
    void SetCurrentExcelBookName(const QString& b) override { KeptBook = b; }
};

class TTestDatMod : public IDatMod {
public:
    TCustomConnectionMod* Conn = nullptr;
    TDatMod* GetDatMod() override { return nullptr; }
    TCustomConnectionMod* GetConnectionMod() override { return Conn; }
};

class ResultPage : public ::testing::TestWithParam<TUnidacTestCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        if (!FDb.Start(
                GetParam(), NewSetting(), QStringLiteral("結果ページ接続"),
                [](TXMLConnectionType& node) {
                    node.SetRecordCountLimiter(true);
                    node.SetMaxRecordCount(1000);
                },
                why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FConn = FDb.Conn.get();
        FNode = FDb.Node;
        Sql("CREATE TABLE page_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), qty INTEGER)");
        Sql("INSERT INTO page_t VALUES (1, '東京', 10), (2, '大阪', 20), (3, '名古屋', 30), (4, '札幌', 40), "
            "(5, '福岡', 50)");
        FDat.Conn = FConn;
        FPage = std::make_unique<TFormDataSet>(nullptr, &FDat, TSelectMode::smSQL, &FMain);
        FPage->resize(800, 560);
    }
    void TearDown() override {
        FPage.reset();
        FDb.Stop();
        ScriptedDialogs().Clear();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    void Sql(const QString& sql) { FDb.Sql(sql); }
    QString Scalar(const QString& sql) { return FDb.Scalar(sql); }
    // Opens as the editor does and lets the page's messages and the module's worker run to the end.
    void Open(const QString& sql, TCurrentMaxRecordCount rec = TCurrentMaxRecordCount::cmrNon) {
        FPage->OpenDataSet(sql, TSelectMode::smSQL, true, -1, rec);
        Settle();
    }
    void Settle() {
        while (FPage->DsMod() && FPage->DsMod()->AsyncExecuting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    TDataSet& Ds() { return *FPage->DsMod()->DataSet(); }
    // The connection's limits reach the module at its first open; a test's own limit is set after.
    void SetLimit(int n) {
        FPage->DsMod()->SetLoadedPorp(true);
        FPage->DsMod()->SetMaxRecordCount(n);
    }
    void UseAsync() {
        TUnidacConnectionMod::SetAsyncExec(FNode, true);
        FPage->DsMod()->SetAsyncMode(true);
    }

    bool FOldAutoSave = false;
    TUnidacTestConnection FDb;
    TXMLConnectionType FNode;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    TTestMain FMain;
    TTestDatMod FDat;
    std::unique_ptr<TFormDataSet> FPage;
};

} // namespace page_test
