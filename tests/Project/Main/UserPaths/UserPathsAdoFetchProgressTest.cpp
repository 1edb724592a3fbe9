// The user path of a large result read through an ADO connection (always synchronous): while the
// rows arrive the status counts them and the window is painted, as on the UniDAC connections; the
// count ends at the whole result. Over a CSV folder through the file engine, and over the SQLite
// ODBC data source of the test servers.
#include "Platform/Ado/AdoConnectionString.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "UserPathFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace user_paths;

// Enough rows that the fetch lasts several of its progress pauses (100 ms each).
constexpr int kAdoArrivingRows = 100000;
const QString kAdoArrivingTable = QStringLiteral("ado_arriving");

// Gives -1 for a text that is not wholly the count, so the probe's n > 0 drops it; the commas go
// before the conversion, so "取得：12,300 件" gives 12300.
int64_t AdoFetchedOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^取得：([0-9,]+) 件$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).remove(u',').toLongLong() : -1;
}

// Installed on the application object, it sees the events of every widget in the main thread, so
// Paints is a running total and only a difference between two readings means anything. The base
// filter's result lets each event go on to its receiver.
class TAdoPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(o, e);
    }
};

class AdoFetchProgressPath : public UserPath {
protected:
    // The limiter is turned off so that all 100000 rows are fetched. Without an ODBC source it
    // returns before a connection string is set, which is why the test must look at FNoSource
    // before it connects.
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(false);
        node.SetConnectionType(QStringLiteral("ADO"));
        QString text;
        if (IsCsv()) {
            ASSERT_TRUE(FFolder.isValid());
            QFile csv(FFolder.filePath(kAdoArrivingTable + QStringLiteral(".csv")));
            ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
            QByteArray all("id,name,note\r\n");
            // One arg() fills all three %1, so row 7 is "7,n7,m7".
            for (int i = 1; i <= kAdoArrivingRows; ++i)
                all += QStringLiteral("%1,n%1,m%1\r\n").arg(i).toUtf8();
            csv.write(all);
            csv.close();
            text = AdoCsvFolderConnectionString(FFolder.path());
        } else {
            text = AdoOdbcSqliteConnectionString();
            if (text.isEmpty()) {
                FNoSource = true;
                return;
            }
            // The recursion starts at 1 and adds a row while i < 100000, so the ids run from 1 to
            // 100000, with the same values as the CSV rows.
            Sql(QStringLiteral(
                    "CREATE TABLE %1 AS WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g "
                    "WHERE i < %2) SELECT i AS id, 'n' || i AS name, 'm' || i AS note FROM g")
                    .arg(kAdoArrivingTable)
                    .arg(kAdoArrivingRows));
        }
        TAdoConnectionMod::SetConnectionStringNode(node, text);
    }
    bool IsCsv() const { return QString::fromLatin1(GetParam().Name).startsWith(QLatin1String("CSV")); }
    // The file engine names a file by its name with # for the dot: ado_arriving.csv is
    // [ado_arriving#csv].
    QString SelectAll() const {
        return IsCsv() ? QStringLiteral("SELECT id, name, note FROM [%1#csv]").arg(kAdoArrivingTable)
                       : QStringLiteral("SELECT id, name, note FROM %1").arg(kAdoArrivingTable);
    }
    QTemporaryDir FFolder;
    bool FNoSource = false;
};

const TUserCase kAdoProgressCases[] = {
    {"CSV_folder", "SQLite", false},
    {"ODBC_SQLite", "SQLite", false},
};

INSTANTIATE_TEST_SUITE_P(Ado, AdoFetchProgressPath, ::testing::ValuesIn(kAdoProgressCases), UserCaseName);

TEST_P(AdoFetchProgressPath, TheStatusCountsTheRowsWhileTheyArriveAndTheWindowIsPainted) {
    // A missing source is a skip on a plain run, but a failure where ORVANTA_REQUIRE_SERVERS is 1.
    if (FNoSource) {
        if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
            FAIL() << "the SQLite ODBC data source is not registered";
        GTEST_SKIP() << "the SQLite ODBC data source is not registered (run through ./test)";
    }
    // The file engine may warn about a sheet it has no schema for.
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    Type(*page, SelectAll());
    Settle();

    std::vector<int64_t> counts;
    int paintsWhileArriving = 0;
    TAdoPaintCounter paints;
    qApp->installEventFilter(&paints);
    QTimer probe;
    // The timer can fire during the synchronous run only if the fetch itself handles events; at 1
    // ms it gets a turn in each progress pause.
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int64_t n = AdoFetchedOf(page->StatusText(6));
        // Both bounds are strict, so the final 100,000 never counts as a row count seen on the
        // way. Only a change is stored, and a count that fell back would be stored too and fail
        // the is_sorted check.
        if (n > 0 && n < kAdoArrivingRows) {
            if (counts.empty() || counts.back() != n)
                counts.push_back(n);
            // Taken only at a partial count, so paints made after the last row are left out; it
            // stays 0 if no partial count was seen.
            paintsWhileArriving = paints.Paints;
        }
    });
    probe.start();
    const int paintsBefore = paints.Paints;
    ASSERT_TRUE(Run(*page, page->FrSql->ActSelectExecute)) << MessagesShown().join(u'|').toStdString();
    probe.stop();
    qApp->removeEventFilter(&paints);

    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active()) << MessagesShown().join(u'|').toStdString();
    EXPECT_EQ(Ds(*page)->RecordCount(), kAdoArrivingRows);
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：100,000 件"));
    ASSERT_FALSE(counts.empty()) << "the status showed no count while the rows arrived";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(paintsWhileArriving, paintsBefore) << "the window was not painted while the rows arrived";
}

} // namespace
