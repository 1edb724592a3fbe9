// A dataset's MaxRecords over a server's ODBC data source: the open reads no further, so the
// server sends only those rows and the one that says more exist, where the MariaDB driver would
// otherwise read the whole result at execute; without a limit every row still comes.
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"

namespace {

int64_t RowsSent(TADOConnection& conn) {
    TADODataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText(QStringLiteral("SHOW SESSION STATUS LIKE 'Rows_sent'"));
    ds.Open();
    return ds.Fields()[1]->AsString().toLongLong();
}

TEST(AdoOdbcMaxRecords, TheMariaDbServerSendsOnlyTheRowsTheOpenKeeps) {
    QString why;
    const QString dsn = AdoTestDsn("MY", &why);
    if (dsn.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString(AdoTestConnectionString("MY", dsn));
    conn.Open();
    struct TCase {
        const char* Name;
        int MaxRecords;
        int Rows;
        bool More;
    };
    const TCase cases[] = {{"Limited", 100, 100, true}, {"Unlimited", 0, 200000, false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        const int64_t before = RowsSent(conn);
        TADODataSet ds;
        ds.SetConnection(&conn);
        ds.SetCommandText(QStringLiteral("SELECT seq FROM seq_1_to_200000"));
        ds.SetMaxRecords(k.MaxRecords);
        ds.Open();
        const int64_t sent = RowsSent(conn) - before;
        EXPECT_EQ(ds.RecordCount(), k.Rows);
        EXPECT_EQ(ds.MoreRecords(), k.More);
        if (k.MaxRecords > 0)
            EXPECT_LT(sent, 1000) << "the rows kept, the look-ahead and the session's own look-ups";
        else
            EXPECT_GE(sent, 200000);
        ds.Last();
        EXPECT_EQ(ds.Fields()[0]->AsInteger(), k.Rows);
    }
}

} // namespace
