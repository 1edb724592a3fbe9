// One SQL page runs results of the same shape one after the other while the connection's
// asynchronous setting changes between them: an edit saved from the page ("保存") finds its row by
// the types of the result it shows, never by those of the one before (a double precision key 0.1
// bound as a real would find the row of the real 0.1). Checked on a connection of the test's own.
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

class UserPathPostedTypes : public UserPath {
protected:
    // The model row whose field shows text, -1 when none does.
    static int RowShowing(TFormDataSet& page, const QString& field, const QString& text) {
        TDataSetModel* m = Model(page);
        const int c = Column(page, field);
        for (int r = 0; m && c >= 0 && r < m->rowCount(); ++r)
            if (m->index(r, c).data(Qt::DisplayRole).toString() == text)
                return r;
        return -1;
    }
};

TEST_P(UserPathPostedTypes, AnEditIsSavedByTheTypesOfTheResultShownAfterTheModeChanged) {
    Sql("CREATE TABLE types_real (k REAL NOT NULL PRIMARY KEY, v VARCHAR(10))");
    Sql("INSERT INTO types_real VALUES (0.1, 'a'), (0.2, 'b')");
    Sql("CREATE TABLE types_dbl (k DOUBLE PRECISION NOT NULL PRIMARY KEY, v VARCHAR(10))");
    // The second key is the double nearest to the real 0.1 (on PostgreSQL: exactly that real).
    const QString other = IsPostgres() ? QStringLiteral("CAST(CAST(0.1 AS REAL) AS DOUBLE PRECISION)")
                                       : QStringLiteral("CAST(0.10000000149011612 AS DOUBLE PRECISION)");
    Sql(QStringLiteral("INSERT INTO types_dbl VALUES (0.1, 'a'), (%1, 'b')").arg(other));
    const QString target = QStringLiteral("CAST(0.1 AS DOUBLE PRECISION)");

    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    const bool startAsync = GetParam().Async;
    struct TStep {
        const char* Sql; // null: the page's refresh ("ﾘﾌﾚｯｼｭ") of what it shows
        bool SameMode;   // in the case's own mode, else in the other one
        bool Edit;       // the row of the 0.1 key is edited and saved
    };
    const TStep steps[] = {
        {"SELECT k, v FROM types_real", true, false}, {"SELECT k, v FROM types_dbl", false, true},
        {"SELECT k, v FROM types_real", true, false}, {"SELECT k, v FROM types_real", false, false},
        {"SELECT k, v FROM types_dbl", true, true},   {nullptr, false, true},
    };
    int n = 0;
    for (const TStep& s : steps) {
        ++n;
        const bool async = s.SameMode ? startAsync : !startAsync;
        SCOPED_TRACE(QStringLiteral("step %1 (%2)").arg(n).arg(async ? "async" : "sync").toStdString());
        TUnidacConnectionMod::SetAsyncExec(FNode, async);
        Sql("UPDATE types_dbl SET v = 'a' WHERE k = " + target);
        Sql("UPDATE types_dbl SET v = 'b' WHERE k = " + other);
        if (s.Sql)
            ASSERT_TRUE(Select(*page, QString::fromLatin1(s.Sql)));
        else
            ASSERT_TRUE(Run(*page, page->ActReSelect));
        TDataSet* ds = Ds(*page);
        ASSERT_TRUE(ds && ds->Active());
        ASSERT_EQ(ds->RecordCount(), 2);
        if (!s.Edit)
            continue;
        const int row = RowShowing(*page, QStringLiteral("v"), QStringLiteral("a"));
        ASSERT_GE(row, 0);
        const QString value = QStringLiteral("e%1").arg(n);
        ASSERT_TRUE(EditCell(*page, row, QStringLiteral("v"), value));
        ScriptedDialogs().Clear();
        Apply(*page);
        EXPECT_EQ(MessagesShown(), QStringList());
        EXPECT_EQ(ds->ChangeCount(), 0);
        EXPECT_EQ(Scalar("SELECT v FROM types_dbl WHERE k = " + target), value);
        EXPECT_EQ(Scalar("SELECT v FROM types_dbl WHERE k = " + other), "b");
    }
}

INSTANTIATE_TEST_SUITE_P(All, UserPathPostedTypes, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
