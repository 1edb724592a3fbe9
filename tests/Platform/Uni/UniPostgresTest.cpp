// Behaviour that belongs to the PostgreSQL driver.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniScript.h"
#include "UniTestSupport.h"

#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniMonitor.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test a connected session C whose schema is Schema. The schema is made before the
// connection because its name is passed to MakePgConnection; tests then create tables under plain
// names and count on them landing there.
class UniPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        UNI_REQUIRE_PG();
        Schema = PgFreshSchema();
        C = MakePgConnection(Schema);
        C->Connect();
    }
    // Kept beside the connection because tests also use the name to open further sessions, to
    // restrict metadata queries and to derive the name of a second schema.
    QString Schema;
    std::unique_ptr<TUniConnection> C;
};

// Works on a connection of its own, so the refused login leaves the fixture's session C alone.
TEST_F(UniPostgres, RefusedLoginIsClearNeverShowsThePasswordAndAllowsAReconnect) {
    auto c = MakePgConnection();
    // The working password has to be read before it is overwritten; the reconnect at the end needs
    // it on the same connection object.
    const QString right = c->Password();
    c->SetPassword("wrong-secret-XYZ");
    std::vector<QString> logged;
    c->OnError = [&](TUniConnection&, const EUniError& e) { logged.push_back(e.Message()); };
    try {
        c->Connect();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("password authentication failed")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("wrong-secret-XYZ"));
    }
    // The refusal must reach OnError exactly once, besides being thrown to the caller of Connect.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_FALSE(c->Connected());
    c->SetPassword(right);
    c->Connect();
    EXPECT_TRUE(c->Connected());
}

TEST_F(UniPostgres, PortZeroOrMinusOneMeansTheDefault) {
    TUniConnection c;
    c.SetProviderName("PostgreSQL");
    for (int p : {0, -1}) {
        c.SetPort(p);
        EXPECT_EQ(c.EffectivePort(), 5432);
    }
    // The port is still -1 from the loop above, so this shows that the default follows the
    // provider: 5439 here against 5432 before. The explicit 6543 below then wins over both.
    c.SetProviderName("Redshift");
    EXPECT_EQ(c.EffectivePort(), 5439);
    c.SetPort(6543);
    EXPECT_EQ(c.EffectivePort(), 6543);
}

TEST_F(UniPostgres, VersionsAreReported) {
    // Ties the suite to a server of major version 15; moving the test server to another major
    // version means changing this line and the next.
    EXPECT_TRUE(C->ServerVersion().startsWith("15.")) << C->ServerVersion().toStdString();
    EXPECT_TRUE(C->ServerVersionFull().startsWith("PostgreSQL 15"));
    EXPECT_FALSE(C->ClientVersion().isEmpty());
    EXPECT_TRUE(C->GetDatabaseNames().contains(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB"))));
}

TEST_F(UniPostgres, ValueTooLargeForItsColumn) {
    Exec(*C, "CREATE TABLE small (v varchar(3), n smallint)");
    TUniQuery q(C.get());
    q.SetSQL("INSERT INTO small (v) VALUES (:v)");
    // Four characters for a varchar(3): the server has to refuse the row with SQLSTATE 22001
    // instead of cutting the text to "abc".
    q.ParamByName("v").SetAsString("abcd");
    try {
        q.Execute();
        ADD_FAILURE();
    } catch (const EUniError& e) {
        EXPECT_EQ(e.SqlState(), "22001");
        EXPECT_TRUE(e.Message().contains("too long")) << e.Message().toStdString();
    }
    q.SetSQL("INSERT INTO small (n) VALUES (:n)");
    // 100000 is beyond the smallint maximum of 32767. Only the exception type is checked here, not
    // a state or a wording.
    q.ParamByName("n").SetAsInteger(100000);
    EXPECT_THROW(q.Execute(), EUniError);
    // Neither refused insert may leave a row, and the session must still answer after two errors.
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM small").At(0, "n").Int, 0);
}

TEST_F(UniPostgres, ALimitedOpenLeavesTheRestAndFreesTheSessionForTheNextStatement) {
    // Far more rows than the limit of 100, so the result is still unfinished when the next
    // statement is sent on the same session.
    Exec(*C, "CREATE TABLE big AS SELECT g FROM generate_series(1, 200000) g");
    TUniQuery q(C.get());
    q.SetSQL("SELECT g FROM big");
    q.SetFetchLimit(100);
    TRowsSink rows;
    q.Open(rows);
    EXPECT_EQ(rows.Rows.size(), 100u);
    EXPECT_FALSE(q.Fetched());
    // Another statement on the same session ends the pending rows first.
    EXPECT_EQ(Fetch(*C, "SELECT 1 AS one").At(0, "one").Int, 1);
    // The SELECT in between gave up the pending rows, so asking for 10 brings 0 or 1: a row the
    // query may have read beyond its limit is all that can be left.
    EXPECT_LE(q.FetchNext(10), 1) << "at most the row already read ahead";
    EXPECT_TRUE(q.Fetched());
    // Fetched and Truncated are read together: the first says that no more rows will come, the
    // second that the rows delivered are not the whole result.
    EXPECT_TRUE(q.Truncated()) << "a cut-short result says so";
}

// A statement already in the server's placeholder form, so thousands of parameters cost nothing
// to set up.
class TNativeQuery : public TUniQuery {
public:
    using TUniQuery::TUniQuery;
    // Hands over text with $1, $2 markers and the matching values, in marker order. The binds are
    // taken by value, so a caller passing its vector by name keeps it and can set the same
    // statement again, as the test below does before each call.
    void SetNative(const QString& sql, std::vector<TUniBindValue> binds) {
        SetDriverStatement(sql, std::move(binds));
    }
};

TEST_F(UniPostgres, StatementsWithManyParametersRunUpToTheServersLimitAndFailClearlyBeyond) {
    // 7500 lies just above the 7498 that the describe error names, 65535 is the largest count that
    // may run, and 65536 is the first that must be refused.
    for (int n : {7500, 65535, 65536}) {
        SCOPED_TRACE(n);
        QStringList marks;
        std::vector<TUniBindValue> binds;
        for (int i = 1; i <= n; ++i) {
            // Marker $i is bound to the value i. For n = 3 the statement would read
            // unnest(ARRAY[$1,$2,$3]::int8[]), with count 3 and sum 6, so a lost or misplaced
            // block of values shows in the result.
            marks << QStringLiteral("$%1").arg(i);
            binds.push_back(TUniBindValue{TUniValue::FromInt(i), TUniDataType::dtLargeInt});
        }
        const QString sql =
            QStringLiteral("SELECT count(*) AS n, sum(x) AS s FROM unnest(ARRAY[%1]::int8[]) x")
                .arg(marks.join(u','));
        TNativeQuery q(C.get());
        if (n <= 65535) {
            q.SetNative(sql, binds);
            TRowsSink rows;
            q.Open(rows);
            ASSERT_EQ(rows.Rows.size(), 1u);
            EXPECT_EQ(rows.At(0, "n").Int, n);
            // The sum of 1 to n is n(n+1)/2, which is 28128750 for 7500. The cast matters: for
            // 65535 the product is 4294901760, too large for a 32-bit int before it is halved.
            // PostgreSQL sums int8 as numeric, hence the comparison as text.
            EXPECT_EQ(rows.At(0, "s").ToText(), QString::number(int64_t(n) * (n + 1) / 2));
            q.SetNative(sql, binds);
            q.Execute();
            // Describing without running needs the parameter description, which the client
            // library cannot take for this many: a clear error, and the session stays.
            q.SetNative(sql, binds);
            try {
                q.Prepare();
                ADD_FAILURE() << "described";
            } catch (const EUniConnectionLost& e) {
                // Caught ahead of EUniError so that a dropped session counts as a failure and
                // cannot pass for the clear error expected below.
                ADD_FAILURE() << e.Message().toStdString();
            } catch (const EUniError& e) {
                EXPECT_TRUE(e.Message().contains("7498")) << e.Message().toStdString();
            }
        } else {
            // Open and Execute are tried separately, as each has to refuse the statement by itself
            // and leave the session usable for the other.
            for (bool open : {true, false}) {
                q.SetNative(sql, binds);
                try {
                    if (open)
                        q.Open();
                    else
                        q.Execute();
                    ADD_FAILURE() << "ran with " << n << " parameters";
                } catch (const EUniConnectionLost& e) {
                    ADD_FAILURE() << e.Message().toStdString();
                } catch (const EUniError& e) {
                    EXPECT_TRUE(e.Message().contains("65535")) << e.Message().toStdString();
                    EXPECT_TRUE(e.Message().contains("パラメーター")) << e.Message().toStdString();
                }
            }
        }
        // Checked after every count, the refused one included: the connection must stay up and the
        // next statement must get its own answer, not leftovers of this one.
        EXPECT_TRUE(C->Connected());
        EXPECT_EQ(Fetch(*C, "SELECT 1 AS v").At(0, "v").Int, 1);
    }
}

// COPY through the statement calls: its lines out as a text column, its data in when given,
// a clear error when there is none; never a hang.
TEST_F(UniPostgres, CopyThroughExecuteAndOpenEndsWithRowsOrAClearError) {
    Exec(*C, "CREATE TABLE cp (id int, name text)");
    struct TCase {
        const char* Name;
        const char* Sql;
        bool Open;
        const char* Data; // null: none given
        int Rows;         // -1: fails with an error that is no cancel
        // Set only for an opened COPY TO, where lines come back as rows. Null on an opened COPY
        // FROM means that the sink must stay empty, and the check of Rows moves to RowsAffected.
        const char* FirstLine;
    };
    const TCase cases[] = {
        {"ToStdoutExecute", "COPY (SELECT 1) TO STDOUT", false, nullptr, 1, nullptr},
        {"ToStdoutOpen", "COPY (SELECT g, 'x' || g FROM generate_series(1, 3) g) TO STDOUT", true, nullptr, 3,
         "1\tx1"},
        {"FromStdinExecuteWithoutData", "COPY cp FROM STDIN", false, nullptr, -1, nullptr},
        {"FromStdinOpenWithoutData", "COPY cp FROM STDIN", true, nullptr, -1, nullptr},
        {"FromStdinExecuteWithData", "COPY cp FROM STDIN", false, "1\ta\n2\tb\n", 2, nullptr},
        {"FromStdinOpenWithData", "COPY cp (id) FROM STDIN", true, "3\n", 1, nullptr},
        {"FromStdinBadData", "COPY cp FROM STDIN", false, "x\ty\n", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TUniQuery q(C.get());
        q.SetParamCheck(false);
        q.SetSQL(c.Sql);
        // Data is attached only where the case has some. Without it a COPY FROM STDIN must end in
        // an error, since nothing would ever finish the input the server waits for.
        if (c.Data)
            q.SetCopyData(QByteArray(c.Data));
        TRowsSink rows;
        try {
            if (c.Open) {
                q.Open(rows);
                q.FetchAll();
                // With "3\n" opened into cp the sink gets 0 rows while RowsAffected below is 1;
                // with the three generated lines the sink gets 3.
                EXPECT_EQ(int(rows.Rows.size()), c.FirstLine ? c.Rows : 0)
                    << "a COPY FROM has no rows to show";
                // A COPY line is not split into fields: the tab stays inside the single text
                // column, so the first row reads "1", a tab, "x1".
                if (c.FirstLine) {
                    ASSERT_EQ(rows.Columns.size(), 1u);
                    EXPECT_EQ(rows.Rows.at(0).at(0).Text, c.FirstLine);
                }
            } else {
                q.Execute();
            }
            // Reached only when nothing was thrown, so a case marked -1 fails here for having
            // succeeded.
            EXPECT_GE(c.Rows, 0) << "no error";
            if (!c.Open || !c.FirstLine) {
                EXPECT_EQ(q.RowsAffected(), c.Rows);
            }
        } catch (const EUniCancelled& e) {
            // Ending a COPY that has no data must surface as an ordinary error; a caller that
            // treats a cancel as the user's own wish would otherwise hide it.
            ADD_FAILURE() << "a refused COPY is no cancel: " << e.Message().toStdString();
        } catch (const EUniError& e) {
            EXPECT_EQ(c.Rows, -1) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_TRUE(C->Connected());
        EXPECT_EQ(Fetch(*C, "SELECT 5 AS v").At(0, "v").Int, 5);
    }
    // Two rows from the executed COPY and one from the opened COPY. The line with "x" for an int
    // and the runs without data must have added nothing.
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM cp").At(0, "n").Int, 3);
}

TEST_F(UniPostgres, ABreakStopsTheLinesOfACopyToStdout) {
    TUniQuery q(C.get());
    // Long enough that the server is still sending when the break comes; a short COPY could finish
    // first, and then there would be nothing to cancel.
    q.SetSQL("COPY (SELECT g FROM generate_series(1, 5000000) g) TO STDOUT");
    q.SetFetchLimit(10);
    TRowsSink rows;
    q.Open(rows);
    ASSERT_EQ(rows.Rows.size(), 10u);
    EXPECT_EQ(rows.Rows[9][0].Text, "10");
    // Sent between two fetches, with the first 10 lines delivered and the rest pending. The cancel
    // shows up in the following FetchAll, and the session must answer again afterwards.
    C->Break();
    EXPECT_THROW(q.FetchAll(), EUniCancelled);
    EXPECT_LT(rows.Rows.size(), 5000000u);
    EXPECT_EQ(Fetch(*C, "SELECT 6 AS v").At(0, "v").Int, 6);
}

// A script laid out like a dump: the COPY takes the data lines up to "\.", the statements after
// them run, with or without result queries.
TEST_F(UniPostgres, ADumpShapedScriptLoadsItsCopyData) {
    // The second data line holds a quote, semicolons, a DROP TABLE and a comment mark. A splitter
    // that read it as SQL would break the statement count or lose the table; it has to arrive as
    // one plain value.
    const QString dump =
        QStringLiteral("--\n-- dump of a small table\n--\n\n"
                       "SET statement_timeout = 0;\n"
                       "SET client_encoding = 'UTF8';\n\n"
                       "CREATE TABLE items (\n    id integer NOT NULL,\n    name text\n);\n\n"
                       "--\n-- Data for Name: items; Type: TABLE DATA\n--\n\n"
                       "COPY items (id, name) FROM stdin;\n"
                       "1\tりんご\n"
                       "2\tO'Neil; DROP TABLE items; -- not SQL\n"
                       "3\t\\N\n"
                       "\\.\n\n"
                       "ALTER TABLE ONLY items\n    ADD CONSTRAINT items_pkey PRIMARY KEY (id);\n\n"
                       "COPY (SELECT id FROM items ORDER BY id) TO STDOUT;\n");
    for (bool resultQueries : {false, true}) {
        SCOPED_TRACE(resultQueries ? "with result queries" : "without");
        // The dump creates the table itself, so the second round would fail at CREATE TABLE
        // without this.
        Exec(*C, "DROP TABLE IF EXISTS items");
        TUniScript s(C.get());
        s.SetSQL(dump);
        // Two SET, CREATE TABLE, COPY, ALTER TABLE and the closing COPY; the data lines belong to
        // the first COPY and are not counted. ALTER TABLE is therefore index 4.
        ASSERT_EQ(s.Statements().size(), 6u);
        EXPECT_EQ(s.Statements()[4].Text.left(11), "ALTER TABLE");
        EXPECT_EQ(s.Statements()[4].Line, 23);
        std::vector<std::unique_ptr<TUniQuery>> results;
        if (resultQueries) {
            // The script receives a bare pointer for each statement, so the vector owns the
            // queries and must outlive Execute. The last one is read again after the run.
            s.BeforeExecute = [&](TUniScript&, const TUniScriptStatement&, TUniQuery*& q) {
                results.push_back(std::make_unique<TUniQuery>(C.get()));
                q = results.back().get();
            };
        }
        std::vector<int64_t> affected;
        s.AfterExecute = [&](TUniScript&, const TUniScriptStatement&, int64_t n) { affected.push_back(n); };
        s.Execute();
        ASSERT_EQ(affected.size(), 6u);
        EXPECT_EQ(affected[3], 3) << "the COPY loaded its three lines";
        const TRowsSink r = Fetch(*C, "SELECT id, name FROM items ORDER BY id");
        ASSERT_EQ(r.Rows.size(), 3u);
        EXPECT_EQ(r.At(0, "name").Text, "りんご");
        EXPECT_EQ(r.At(1, "name").Text, "O'Neil; DROP TABLE items; -- not SQL");
        EXPECT_TRUE(r.At(2, "name").IsNull());
        TUniMetaData md(C.get());
        md.SetMetaDataKind("Constraints");
        md.SetRestriction("TABLE_NAME", "items");
        TRowsSink k;
        md.Open(k);
        EXPECT_EQ(k.Rows.size(), 1u) << "the statement after the data ran";
        if (resultQueries) {
            // The last query belongs to the closing COPY TO STDOUT, so its three lines are the
            // records of the table, ordered by id and ending in "3".
            TMemTable& out = results.back()->DataSet();
            ASSERT_TRUE(out.Active());
            EXPECT_EQ(out.RecordCount(), 3);
            out.Last();
            EXPECT_EQ(out.Fields()[0]->AsString(), "3");
        }
    }
}

// A COPY the server refuses is an error the script asks about; its data lines never run.
TEST_F(UniPostgres, ARefusedCopyInAScriptIsAnErrorForTheHandlerNotACancel) {
    Exec(*C, "CREATE TABLE after_copy (v int)");
    TUniScript s(C.get());
    // The data line is itself a valid INSERT. If the refusal made the script run on from there, 99
    // would land in after_copy; the final check allows only the 1 of the real statement.
    s.SetSQL(
        "COPY nowhere FROM stdin;\nINSERT INTO after_copy VALUES (99);\n\\.\nINSERT INTO after_copy VALUES (1);\n");
    ASSERT_EQ(s.Statements().size(), 2u);
    std::vector<QString> asked;
    s.OnError = [&](TUniScript&, const TUniScriptStatement& st, const EUniError&, TErrorAction& a) {
        asked.push_back(st.Text);
        // Lets the script go on to the second statement, so Execute returns normally although the
        // COPY failed.
        a = TErrorAction::eaContinue;
    };
    EXPECT_NO_THROW(s.Execute());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "COPY nowhere FROM stdin");
    const TRowsSink r = Fetch(*C, "SELECT v FROM after_copy");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "v").Int, 1);
}

// Notices and warnings of the server reach the connection's info-message event and the monitor.
TEST_F(UniPostgres, NoticesAndWarningsReachTheInfoMessageEventAndTheMonitor) {
    std::vector<QString> infos, traced;
    C->OnInfoMessage = [&](TUniConnection&, const QString& text) { infos.push_back(text); };
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        // Keeps only this connection's notices, as a monitor's events carry their sender. The
        // prefix "Notice: " is 8 characters long and is cut off so that the texts can be compared
        // with those of the info event.
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfMisc && e.Text.startsWith("Notice: "))
            traced.push_back(e.Text.mid(8));
    };
    m.SetActive(true);
    Exec(*C, "DO $$ BEGIN RAISE NOTICE '通知 %', 1; RAISE WARNING '警告です' USING HINT = 'ヒント'; END $$");
    Exec(*C, "CREATE TABLE IF NOT EXISTS nt (id int)");
    // The first CREATE is silent, the repeat raises the "already exists" notice. With two from the
    // DO block and one from noisy() that makes the four expected, in this order.
    Exec(*C, "CREATE TABLE IF NOT EXISTS nt (id int)");
    Exec(
        *C,
        "CREATE FUNCTION noisy() RETURNS int AS $$ BEGIN RAISE NOTICE 'in a select'; RETURN 1; END $$ LANGUAGE plpgsql");
    EXPECT_EQ(Fetch(*C, "SELECT noisy() AS v").At(0, "v").Int, 1);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0], "通知 1");
    EXPECT_EQ(infos[1], "警告です\nヒント");
    EXPECT_TRUE(infos[2].contains("already exists")) << infos[2].toStdString();
    EXPECT_EQ(infos[3], "in a select");
    EXPECT_EQ(traced, infos);
}

// Relays one TCP session to the test server, so a test can make the server unreachable for new
// connections (a cancel request) while the session itself goes on.
class TTcpRelay {
public:
    // Binds to port 0 on the loopback address, so the system picks a free port, which getsockname
    // reads back. Port stays 0 if that fails, which is what the test asserts on. The host must be
    // a numeric IPv4 address, as inet_pton looks up no names.
    TTcpRelay(const QByteArray& host, int port) {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(FListener, 4) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
        // A byte written to this pipe wakes the poll in Serve, which otherwise waits without a
        // timeout.
        if (::pipe(FStop) != 0)
            return;
        sockaddr_in up{};
        up.sin_family = AF_INET;
        up.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, host.constData(), &up.sin_addr);
        FThread = std::thread([this, up] { Serve(up); });
    }
    ~TTcpRelay() {
        // The thread is stopped and joined before the descriptors are closed, because Serve polls
        // the read end of the pipe until it leaves its loop.
        if (FThread.joinable()) {
            const char c = 0;
            (void)!::write(FStop[1], &c, 1);
            FThread.join();
        }
        CloseListener();
        for (int fd : FStop)
            if (fd >= 0)
                ::close(fd);
    }
    // Later connections to the relay are refused; the session accepted already goes on.
    void CloseListener() {
        // The descriptor is reset to -1, so the destructor can call this again after a test has
        // done so.
        if (FListener >= 0)
            ::close(FListener);
        FListener = -1;
    }
    int Port = 0;

private:
    // Accepts a single client, opens one connection to the server and copies bytes both ways until
    // either side closes, a read or send fails, or the stop pipe is written.
    void Serve(sockaddr_in up) {
        const int client = ::accept(FListener, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(server, reinterpret_cast<sockaddr*>(&up), sizeof up) == 0) {
            char buf[65536];
            for (;;) {
                pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {FStop[0], POLLIN, 0}};
                if (::poll(fds, 3, -1) < 0 || fds[2].revents)
                    break;
                bool open = true;
                for (int k = 0; k < 2 && open; ++k) {
                    if (!fds[k].revents)
                        continue;
                    const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
                    // Entries 0 and 1 are client and server, so 1 - k is the opposite side. A read
                    // of 0 means the peer closed. MSG_NOSIGNAL turns a write to a closed socket
                    // into an error instead of a signal that would end the test process.
                    open = n > 0 && ::send(fds[1 - k].fd, buf, size_t(n), MSG_NOSIGNAL) == n;
                }
                if (!open)
                    break;
            }
        }
        ::close(server);
        ::close(client);
    }
    int FListener = -1;
    int FStop[2] = {-1, -1};
    std::thread FThread;
};

// A cancel request that cannot reach the server is reported, never silently dropped.
TEST_F(UniPostgres, ACancelRequestThatCannotBeDeliveredIsReported) {
    TTcpRelay relay(qgetenv("ORVANTA_TEST_PG_HOST"), qgetenv("ORVANTA_TEST_PG_PORT").toInt());
    ASSERT_GT(relay.Port, 0);
    auto c = MakePgConnection(Schema);
    c->SetPort(relay.Port);
    c->Connect();
    // Connect has returned, so the relay has already accepted the session. PostgreSQL takes a
    // cancel request over a separate connection, and that one is now refused.
    relay.CloseListener();
    QString reported;
    std::vector<QString> errors;
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        if (e.Sender == c.get() && e.Flag == TUniTraceFlag::tfError)
            errors.push_back(e.Text);
    };
    m.SetActive(true);
    // Asked while the statement is in flight (its notice arrives before it ends).
    c->OnInfoMessage = [&](TUniConnection& conn, const QString&) {
        // The exception is caught inside the handler instead of leaving through the driver's event
        // call. "no error" tells a Break that went through from a handler that never ran, which
        // leaves the text empty.
        try {
            conn.Break();
            reported = "no error";
        } catch (const EUniError& e) {
            reported = e.Message();
        }
    };
    Exec(*c, "DO $$ BEGIN RAISE NOTICE 'running'; END $$");
    EXPECT_TRUE(reported.contains("キャンセル要求を送信できませんでした")) << reported.toStdString();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Fetch(*c, "SELECT 8 AS v").At(0, "v").Int, 8) << "the session goes on";
}

TEST_F(UniPostgres, SchemaOptionPutsTheSchemaFirst) {
    Exec(*C, "CREATE TABLE here (id int)");
    EXPECT_EQ(Fetch(*C, "SELECT current_schema() AS s").At(0, "s").Text, Schema);
}

// What the suite's metadata cases leave to PostgreSQL: partitions, comments, the server's own
// spelling of defaults and types, names across schemas, the names it gives keys, functions with
// OUT parameters.
TEST_F(UniPostgres, MetadataOfTheFixture) {
    // Built from the fixture's schema name, so that one prefix test further down finds both
    // schemas and leaves out those of other tests.
    const QString s2 = Schema + "_b";
    Exec(*C, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s2));
    Exec(*C, QStringLiteral("CREATE SCHEMA %1").arg(s2));
    Exec(
        *C,
        "CREATE TABLE orders (shop int, no int, note text DEFAULT 'none', amount numeric(10,2) NOT NULL, code varchar(8), memo varchar, PRIMARY KEY (shop, no))");
    Exec(*C, "COMMENT ON TABLE orders IS '注文'");
    Exec(*C, "COMMENT ON COLUMN orders.amount IS '金額'");
    Exec(*C, "CREATE UNIQUE INDEX orders_code ON orders (code DESC)");
    Exec(*C, "CREATE VIEW v_orders AS SELECT shop, no FROM orders");
    // The quote in the name checks that metadata queries cope with it, both in the table list and
    // in the key name derived from it.
    Exec(*C, "CREATE TABLE \"o'neil\" (id int PRIMARY KEY, name text)");
    Exec(*C, "CREATE TABLE measures (at date NOT NULL, v int) PARTITION BY RANGE (at)");
    Exec(*C,
         "CREATE TABLE measures_2026 PARTITION OF measures FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')");
    Exec(*C, QStringLiteral("CREATE TABLE %1.orders (id int)").arg(s2));
    Exec(*C, "CREATE FUNCTION add_one(x int, OUT y int) AS 'SELECT x + 1' LANGUAGE sql");

    TUniMetaData md(C.get());
    md.SetMetaDataKind("Tables");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    TRowsSink r;
    md.Open(r);
    QStringList names;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        names << r.At(i, "TABLE_NAME").Text + ":" + r.At(i, "TABLE_TYPE").Text;
    // The rows come ordered by name, which the index 2 for orders below relies on. The partitioned
    // table measures is listed, its partition measures_2026 is not.
    EXPECT_EQ(names, (QStringList{"measures:TABLE", "o'neil:TABLE", "orders:TABLE", "v_orders:VIEW"}))
        << "partitions are not listed";
    EXPECT_EQ(r.At(2, "DESCRIPTION").Text, "注文");

    // An empty value lifts the schema restriction, so orders is now looked for in every schema.
    md.SetRestriction("TABLE_SCHEMA", "");
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    // Other tests' schemas on the cluster may hold an orders table of their own.
    QStringList schemas;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        if (r.At(i, "TABLE_SCHEMA").Text.startsWith(Schema))
            schemas << r.At(i, "TABLE_SCHEMA").Text;
    EXPECT_EQ(schemas, (QStringList{Schema, s2})) << "both schemas' orders";

    md.SetMetaDataKind("Columns");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    // Columns come in table order: shop, no, note, amount, code, memo. The indexes below are thus
    // 2 for note, 3 for amount and 5 for memo.
    ASSERT_EQ(r.Rows.size(), 6u);
    EXPECT_EQ(r.At(2, "DEFAULT_VALUE").Text, "'none'::text");
    EXPECT_EQ(r.At(3, "DESCRIPTION").Text, "金額");
    EXPECT_TRUE(r.At(5, "DATA_LENGTH").IsNull()) << "unbounded varchar has no length, never a negative one";
    // The type's number (its OID), with the name beside it.
    EXPECT_EQ(r.At(5, "DATA_TYPE").ToText(), "1043");
    EXPECT_EQ(r.At(5, "COLUMN_TYPENAME").Text, "varchar");

    md.SetMetaDataKind("Indexes");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    // The primary key's index and orders_code. Both are unique, so the check on the first row does
    // not depend on which comes first.
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_TRUE(r.At(0, "UNIQUE").Bool);

    md.SetMetaDataKind("Constraints");
    // TABLE_NAME is not set again, yet the key of o'neil is expected too: the test relies on a
    // change of kind dropping the earlier restrictions.
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("CONSTRAINT_TYPE", "PRIMARY KEY");
    md.Open(r);
    QStringList pks;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        pks << r.At(i, "TABLE_NAME").Text + ":" + r.At(i, "CONSTRAINT_NAME").Text;
    EXPECT_EQ(pks, (QStringList{"o'neil:o'neil_pkey", "orders:orders_pkey"}));

    md.SetMetaDataKind("Procedures");
    md.SetRestriction("PROCEDURE_SCHEMA", Schema);
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "PROCEDURE_NAME").Text, "add_one");

    md.SetMetaDataKind("ProcedureParameters");
    md.SetRestriction("PROCEDURE_SCHEMA", Schema);
    md.SetRestriction("PROCEDURE_NAME", "add_one");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.At(0, "PARAMETER_NAME").Text, "x");
    EXPECT_EQ(r.At(1, "DIRECTION").Text, "OUT");

    md.SetMetaDataKind("Restrictions");
    md.Open(r);
    EXPECT_GE(r.Rows.size(), 20u);
    Exec(*C, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(s2));
}

} // namespace

namespace {

// Type and Literal are joined into a cast, for example SELECT '24:00'::time AS v, so a literal has
// to bring its own quotes.
struct TPgShownCase {
    const char* Type;
    const char* Literal;
    const char* Iso; // the value as held, in ISO form (date-times), or its text
};

// No value that the server gives is NULL in the table, and each is held as the server wrote it.
TEST_F(UniPostgres, EveryValueIsHeldExactlyAndNoneBecomesNull) {
    // Values at or past the edge of ordinary types: a numeric with 38 digits, far more than a
    // double holds, the largest bigint, years beyond 9999 and before Christ, the time 24:00, and
    // the blanks that pad a char(5).
    const TPgShownCase cases[] = {
        {"numeric", "'NaN'", "NaN"},
        {"numeric", "'Infinity'", "Infinity"},
        {"numeric", "'-12345678901234567890.123456789012345678'", "-12345678901234567890.123456789012345678"},
        {"float8", "'Infinity'", "INF"},
        {"float8", "'-Infinity'", "-INF"},
        {"float8", "'NaN'", "NAN"},
        {"bigint", "9223372036854775807", "9223372036854775807"},
        {"timestamp", "'2024-12-31 23:59:59.999999'", "2024-12-31 23:59:59.999999"},
        {"timestamp", "'294276-12-31 23:59:59.999999'", "294276-12-31 23:59:59.999999"},
        {"timestamptz", "'0044-03-15 12:00:00+00 BC'", "0044-03-15 12:00:00+00 BC"},
        {"date", "'4713-01-01 BC'", "4713-01-01 BC"},
        {"date", "'infinity'", "infinity"},
        {"time", "'23:59:59.9999'", "23:59:59.9999"},
        {"time", "'24:00'", "24:00:00"},
        {"timetz", "'12:34:56.5+05:30'", "12:34:56.5+05:30"},
        {"char(5)", "'ab'", "ab   "},
    };
    // A timestamptz is written in the session's time zone, so the expected +00 holds only with
    // this set. The timetz case keeps the offset it was given.
    Exec(*C, "SET TimeZone = 'UTC'");
    for (const TPgShownCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Literal);
        TUniQuery q(C.get());
        q.SetSQL(QStringLiteral("SELECT %1::%2 AS v").arg(QLatin1String(c.Literal), QLatin1String(c.Type)));
        ASSERT_NO_THROW(q.Open());
        TField* f = q.DataSet().Fields()[0];
        ASSERT_FALSE(f->IsNull());
        // Date-times are compared through their exact value and kind, not through AsString, so
        // digits lost in the held value would show.
        const QString held = IsDateTimeFieldType(f->DataType())
                                 ? ExactToIso(f->AsExact(), ExactKindOf(f->DataType()))
                                 : f->AsString();
        EXPECT_EQ(held, QString::fromLatin1(c.Iso));
    }
}

TEST_F(UniPostgres, ATimestampJustBeforeMidnightDisplaysInItsOwnDay) {
    TUniQuery q(C.get());
    // Rounded to milliseconds, 23:59:59.9999 would become midnight of 1 January 2025; the
    // displayed text must stay in 2024 and keep 23:59:59.
    q.SetSQL("SELECT '2024-12-31 23:59:59.9999'::timestamp AS v");
    q.Open();
    const QString shown = q.DataSet().Fields()[0]->DisplayText();
    EXPECT_TRUE(shown.startsWith("2024")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("23:59:59")) << shown.toStdString();
}

} // namespace
