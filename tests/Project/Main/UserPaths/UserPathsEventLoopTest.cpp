// The user path of tables opened from the table list one after the other while the main thread sits
// in a plain event loop, as the running program's does: nothing here processes events by hand, so
// an open whose worker waits for a call the main thread's loop never wakes up for hangs the test
// instead of being carried along by the test's own event processing.
#include "Project/Main/schema/TableListUnit.h"
#include "UserPathFixture.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

namespace {

using namespace user_paths;

class EventLoopUserPath : public UserPath {
protected:
    // The limiter on, as the sample connection has it: an open may then run more than one statement.
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(true);
        node.SetMaxRecordCount(100000);
    }
    void CreateUserTables() override {
        UserPath::CreateUserTables();
        Sql(QStringLiteral("CREATE TABLE loop_rows (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"));
        Sql(QStringLiteral("INSERT INTO loop_rows SELECT i, 'row ' || i FROM (%1) AS s")
                .arg(IsPostgres() ? QStringLiteral("SELECT generate_series(1, 3000) AS i")
                                  : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                   "FROM n WHERE i < 3000) SELECT i FROM n")));
    }

    // Opens the table from the list inside a plain event loop and waits there, without processing
    // events itself, for the page to hold every row. False when the loop went idle for good first.
    bool OpenInEventLoop(TFormMain& w, const QString& table, int rows, TFormDataSet*& page, QString& state) {
        const int index = TableIndex(w, table);
        if (index < 0)
            return false;
        page = nullptr;
        QEventLoop loop;
        bool opened = false, executed = false, sawRun = !GetParam().Async;
        const auto check = [&] {
            // A table already open is opened again in its own page.
            for (TFormDataSet* p : w.FormDataSetList())
                if (p->DBTableName().compare(table, Qt::CaseInsensitive) == 0)
                    page = p;
            TCustomDsMod* m = page ? page->DsMod() : nullptr;
            sawRun = sawRun || (m && m->AsyncExecuting());
            if (executed && sawRun && m && !m->AsyncExecuting() && Ds(*page) && Ds(*page)->Active() &&
                Ds(*page)->RecordCount() == rows) {
                opened = true;
                loop.quit();
            }
        };
        // Looked at each time the loop is about to sleep: no timer or event of ours wakes it.
        const QMetaObject::Connection watch =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                             &loop, check, Qt::DirectConnection);
        QTimer::singleShot(0, &loop, [&] {
            w.FrTableList->SetSelectedTableIndex(index);
            w.FrTableList->ActOpenTable->Execute();
            // An asynchronous run cannot have ended yet: its end step waits for this thread.
            executed = true;
            check();
        });
        // Only a hang reaches this: an open of a few thousand rows takes a fraction of it.
        QTimer::singleShot(20000, &loop, [&] { loop.quit(); });
        loop.exec();
        QObject::disconnect(watch);
        if (!opened)
            state = QStringLiteral("page %1, running %2, open %3, rows %4")
                        .arg(page ? "yes" : "no")
                        .arg(page && page->DsMod() && page->DsMod()->AsyncExecuting())
                        .arg(page && Ds(*page) && Ds(*page)->Active())
                        .arg(page && Ds(*page) ? Ds(*page)->RecordCount() : -1);
        return opened;
    }
};

TEST_P(EventLoopUserPath, TablesOpenedOneAfterTheOtherEachEndWithoutOutsideEvents) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    const struct {
        const char* Table;
        int Rows;
    } opens[] = {{"loop_rows", 3000}, {"部署", 2}, {"社員", 2}};
    for (int round = 0; round < 10; ++round)
        for (const auto& o : opens) {
            TFormDataSet* page = nullptr;
            QString state;
            ASSERT_TRUE(OpenInEventLoop(*w, QString::fromUtf8(o.Table), o.Rows, page, state))
                << "round " << round << ", " << o.Table << ": the open did not end (" << state.toStdString()
                << ")";
            ASSERT_NE(page, nullptr);
        }
}

INSTANTIATE_TEST_SUITE_P(All, EventLoopUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
