// The user paths of the running count: a table opened from the table list shows in the main
// window's status how many rows it has while they arrive, and ends with the whole count and every
// row in the grid, asynchronously and synchronously, on SQLite and PostgreSQL. What the status
// reads is taken at each of its own paints and at each batch of rows the grid takes, so the test
// follows the window's events rather than a clock.
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/schema/TableListUnit.h"
#include "UserPathFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace user_paths;

constexpr int kCountRows = 120000;
const QString kCountTable = QStringLiteral("counted_rows");

// The count of a "取得：#,##0 件" text; -1 for any other text.
int64_t CountOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^取得：([0-9,]+) 件$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).remove(u',').toLongLong() : -1;
}

// Calls OnPaint before each paint of the widget it watches.
class TPaintHook : public QObject {
public:
    std::function<void()> OnPaint;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && OnPaint)
            OnPaint();
        return QObject::eventFilter(o, e);
    }
};

class RunningCountUserPath : public UserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(false);
        if (IsPostgres())
            Sql(QStringLiteral(
                    "CREATE TABLE %1 AS SELECT i AS id, 'データ ' || i AS name, i * 0.25 AS price, "
                    "NULL::text AS memo FROM generate_series(1, %2) AS g(i)")
                    .arg(kCountTable)
                    .arg(kCountRows));
        else
            Sql(QStringLiteral("CREATE TABLE %1 AS WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                               "FROM g WHERE i < %2) SELECT i AS id, 'データ ' || i AS name, i * 0.25 AS "
                               "price, NULL AS memo FROM g")
                    .arg(kCountTable)
                    .arg(kCountRows));
    }
};

TEST_P(RunningCountUserPath, TheStatusCountsWhileRowsArriveAndEndsWithEveryRowInTheGrid) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->StatusBar1, nullptr);
    w->show();
    Settle();
    const int index = TableIndex(*w, kCountTable);
    ASSERT_GE(index, 0);
    w->FrTableList->SetSelectedTableIndex(index);
    Settle();

    bool opening = true;
    std::vector<int64_t> painted; // counts the main status showed while the rows arrived
    std::vector<int> gridBatches; // rows of the grid after each batch it took before the end
    int64_t countAboveRows = -1;  // a count told before its rows were in the table
    TFormDataSet* page = nullptr;
    auto findPage = [&] {
        if (!page)
            for (TFormDataSet* p : w->FormDataSetList())
                if (p->DBTableName().compare(kCountTable, Qt::CaseInsensitive) == 0)
                    page = p;
        return page;
    };
    QMetaObject::Connection rowsHook;
    auto hookGrid = [&] {
        TDataSetModel* m = findPage() ? Model(*page) : nullptr;
        if (!m || rowsHook)
            return;
        rowsHook = QObject::connect(m, &QAbstractItemModel::rowsInserted, m, [&, m] {
            if (opening)
                gridBatches.push_back(m->rowCount());
        });
    };
    TPaintHook hook;
    hook.OnPaint = [&] {
        if (!opening)
            return;
        hookGrid();
        const int64_t n = CountOf(w->StatusBar1->PanelText(6));
        if (n <= 0 || n >= kCountRows)
            return;
        if (painted.empty() || painted.back() != n)
            painted.push_back(n);
        TDataSet* d = findPage() ? Ds(*page) : nullptr;
        const int64_t have = d && d->Active() ? d->RecordCount() : 0;
        if (GetParam().Async && n > have)
            countAboveRows = n;
    };
    w->StatusBar1->installEventFilter(&hook);
    w->FrTableList->ActOpenTable->Execute();
    Settle();
    WaitIdle(findPage(), 120000);
    opening = false;
    w->StatusBar1->removeEventFilter(&hook);
    if (rowsHook)
        QObject::disconnect(rowsHook);

    ASSERT_NE(page, nullptr);
    TDataSet* d = Ds(*page);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->Active());
    EXPECT_EQ(d->RecordCount(), kCountRows);
    ASSERT_NE(Model(*page), nullptr);
    EXPECT_EQ(Model(*page)->rowCount(), kCountRows);
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：120,000 件"));
    EXPECT_EQ(w->StatusBar1->PanelText(6), QStringLiteral("取得：120,000 件"));

    // The count rose while the rows arrived, never above the rows already in the table.
    ASSERT_FALSE(painted.empty()) << "the main status painted no running count";
    EXPECT_TRUE(std::is_sorted(painted.begin(), painted.end()));
    EXPECT_EQ(countAboveRows, -1);
    if (GetParam().Async) {
        // The grid took the rows in batches as they came, each at the end of the ones it had.
        EXPECT_GE(gridBatches.size(), 2u);
        EXPECT_TRUE(std::is_sorted(gridBatches.begin(), gridBatches.end()));
        if (!gridBatches.empty()) {
            EXPECT_LT(gridBatches.front(), kCountRows);
        }
    }

    // The first, a middle and the last row hold what was stored, in order.
    ASSERT_TRUE(d->Locate(QStringLiteral("id"), 1));
    EXPECT_EQ(d->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("データ 1"));
    d->SetRecNo(60000);
    EXPECT_EQ(d->FieldByName(QStringLiteral("id"))->AsLargeInt(), 60000);
    EXPECT_EQ(d->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("データ 60000"));
    EXPECT_DOUBLE_EQ(d->FieldByName(QStringLiteral("price"))->AsFloat(), 15000.0);
    EXPECT_TRUE(d->FieldByName(QStringLiteral("memo"))->IsNull());
    d->Last();
    EXPECT_EQ(d->FieldByName(QStringLiteral("id"))->AsLargeInt(), kCountRows);
}

INSTANTIATE_TEST_SUITE_P(All, RunningCountUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
