// The user paths of a large result arriving: while the rows of a table opened from the table list
// come in, the status counts them and the window keeps being painted, asynchronously and
// synchronously, on SQLite and PostgreSQL. The count ends at the whole result.
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/schema/TableListUnit.h"
#include "UserPathFixture.h"
#include "tests/support/Screenshot.h"

#include <QDir>
#include <QPixmap>

#include <QRegularExpression>
#include <QTimer>

namespace {

using namespace user_paths;

// Enough rows that a synchronous fetch lasts several of its progress pauses (100 ms each) even on
// a fast run.
constexpr int kArrivingRows = 150000;
const QString kArrivingTable = QStringLiteral("arriving_rows");

// The count of a "取得：#,##0 件" text; -1 for any other text.
int64_t FetchedOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^取得：([0-9,]+) 件$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).remove(u',').toLongLong();
}

// Counts the paint events of every widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(o, e);
    }
};

class FetchProgressUserPath : public UserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(false);
        if (IsPostgres())
            Sql(QStringLiteral("CREATE TABLE %1 AS SELECT i AS id, 'name ' || i AS name, i * 0.5 AS price "
                               "FROM generate_series(1, %2) AS g(i)")
                    .arg(kArrivingTable)
                    .arg(kArrivingRows));
        else
            Sql(QStringLiteral(
                    "CREATE TABLE %1 AS WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                    "FROM g WHERE i < %2) SELECT i AS id, 'name ' || i AS name, i * 0.5 AS price FROM g")
                    .arg(kArrivingTable)
                    .arg(kArrivingRows));
    }
};

TEST_P(FetchProgressUserPath, TheStatusCountsTheRowsWhileTheyArriveAndTheWindowIsPainted) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    Settle();
    const int index = TableIndex(*w, kArrivingTable);
    ASSERT_GE(index, 0);
    w->FrTableList->SetSelectedTableIndex(index);
    Settle();

    // What the page's status and the main window's status read while the rows arrive, looked at
    // from a timer: it fires only when the window's events run.
    TFormDataSet* page = nullptr;
    std::vector<int64_t> pageCounts, mainCounts;
    int paintsWhileArriving = 0;
    QPixmap midFetch;
    TPaintCounter paints;
    qApp->installEventFilter(&paints);
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!page)
            for (TFormDataSet* p : w->FormDataSetList())
                if (p->DBTableName().compare(kArrivingTable, Qt::CaseInsensitive) == 0)
                    page = p;
        if (!page)
            return;
        const int64_t n = FetchedOf(page->StatusText(6));
        if (n > 0 && n < kArrivingRows) {
            if (pageCounts.empty() || pageCounts.back() != n)
                pageCounts.push_back(n);
            paintsWhileArriving = paints.Paints;
        }
        const int64_t m = w->StatusBar1 ? FetchedOf(w->StatusBar1->PanelText(6)) : -1;
        if (m > 0 && m < kArrivingRows && (mainCounts.empty() || mainCounts.back() != m)) {
            // What the user sees of the count mid-fetch (grabbed here: no events may run now).
            if (mainCounts.empty())
                midFetch = w->StatusBar1->grab();
            mainCounts.push_back(m);
        }
    });
    probe.start();
    const int paintsBefore = paints.Paints;
    w->FrTableList->ActOpenTable->Execute();
    Settle();
    WaitIdle(page, 120000);
    probe.stop();
    qApp->removeEventFilter(&paints);

    ASSERT_NE(page, nullptr);
    ASSERT_NE(Ds(*page), nullptr);
    ASSERT_TRUE(Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), kArrivingRows);
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：150,000 件"));
    // A running count, rising, seen in the page and in the main window's status before the end.
    ASSERT_FALSE(pageCounts.empty()) << "the status showed no count while the rows arrived";
    EXPECT_TRUE(std::is_sorted(pageCounts.begin(), pageCounts.end()));
    EXPECT_FALSE(mainCounts.empty()) << "the main window's status showed no count while the rows arrived";
    // The window was painted while the fetch was under way, not only once it had ended.
    EXPECT_GT(paintsWhileArriving, paintsBefore);
    if (!midFetch.isNull() && QDir().mkpath(ScreenshotFolder()))
        midFetch.save(QDir(ScreenshotFolder())
                          .filePath(QStringLiteral("UserPathsFetchProgress_%1.png").arg(GetParam().Name)));
}

INSTANTIATE_TEST_SUITE_P(All, FetchProgressUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
