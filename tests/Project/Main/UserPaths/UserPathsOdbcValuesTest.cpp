// Over an ODBC data source, "保存" on a result page changes exactly the row the user edited, also
// when its key differs from another row's only beyond what a lossy reader keeps (microseconds,
// text in a column of another declared type), and refuses, saying so and keeping the edit, where
// the driver cannot give the key back exactly. Checked natively on a connection of the test's own.
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

class UserPathOdbcValues : public UserPath {};

struct TOdbcValueCase {
    const char* Name;
    const char* Decl;
    const char* First; // SQL literals of the keys; the row of the first is edited
    const char* Second;
    bool Refused;
};

TEST_P(UserPathOdbcValues, SavingAnEditChangesExactlyItsOwnRowOrIsRefused) {
    const TOdbcValueCase cases[] = {
        {"DatetimeMicroseconds", "DATETIME", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'",
         false},
        {"TextInADateColumn", "DATE", "'someday'", "'2024-01-01'", false},
        {"TextInAnIntegerColumn", "INTEGER", "'n/a'", "7", false},
        {"RealsBeyondFifteenDigits", "REAL", "0.1 + 0.2", "0.3", true},
    };
    int n = 0;
    for (const TOdbcValueCase& c : cases) {
        const QString table = QStringLiteral("w%1").arg(++n);
        // INTEGER PRIMARY KEY is SQLite's row id, which takes no text: the key is declared apart.
        Sql(QStringLiteral(
                "CREATE TABLE %1 (v %2 NOT NULL, note VARCHAR(20), ord INTEGER, PRIMARY KEY (v, ord))")
                .arg(table, QLatin1String(c.Decl)));
        Sql(QStringLiteral("INSERT INTO %1 VALUES (%2, 'same', 1), (%3, 'same', 2)")
                .arg(table, QLatin1String(c.First), QLatin1String(c.Second)));
    }
    // The schema fetch of the connect asks before it reads without a filter.
    for (int i = 0; i < 4; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    TFormMain* w = ConnectWindow();
    ScriptedDialogs().Clear();
    ASSERT_NE(w, nullptr);
    n = 0;
    for (const TOdbcValueCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString table = QStringLiteral("w%1").arg(++n);
        TFormDataSet* page = NewSqlPage(*w);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(Select(*page, QStringLiteral("SELECT v, note FROM %1 ORDER BY ord").arg(table)));
        TDataSet* ds = Ds(*page);
        ASSERT_TRUE(ds && ds->Active());
        ASSERT_EQ(ds->RecordCount(), 2);
        ds->First();
        EXPECT_FALSE(ds->Fields()[0]->IsNull()) << "a value that is not NULL was fetched as NULL";
        ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("note"), QStringLiteral("changed")));
        ScriptedDialogs().Clear();
        if (c.Refused)
            ScriptedDialogs().ExpectMessage(mrOk);
        Apply(*page);
        const auto count = [&](const char* key, const char* note) {
            return Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE v IS %2 AND note = '%3'")
                              .arg(table, QLatin1String(key), QLatin1String(note)));
        };
        if (c.Refused) {
            EXPECT_EQ(MessagesShown().size(), 1) << "the refusal is shown";
            EXPECT_EQ(ds->ChangeCount(), 1) << "the refused edit is kept";
            EXPECT_EQ(count(c.First, "same"), "1");
            EXPECT_EQ(count(c.Second, "same"), "1");
            continue;
        }
        EXPECT_EQ(MessagesShown(), QStringList());
        EXPECT_EQ(ds->ChangeCount(), 0);
        EXPECT_EQ(count(c.First, "changed"), "1") << "the row edited was not changed";
        EXPECT_EQ(count(c.Second, "same"), "1") << "the other row was changed";
    }
}

const std::vector<TUserCase> OdbcCases = {
    {"ODBC_SQLite_async", "ODBC_SQLite", true},
    {"ODBC_SQLite_sync", "ODBC_SQLite", false},
};

INSTANTIATE_TEST_SUITE_P(All, UserPathOdbcValues, ::testing::ValuesIn(OdbcCases), UserCaseName);

} // namespace
