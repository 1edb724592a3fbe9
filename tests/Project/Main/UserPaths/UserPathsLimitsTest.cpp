// The user paths of results larger than the record limit: the limit, the prompt and the counts on
// the UniDAC back end (SQLite and PostgreSQL, asynchronous and synchronous) and on ADO (an ODBC
// data source and a CSV folder through the file engine); the SQL log and the times of a select;
// a refresh that keeps the sort; the filter list's hidden columns in the record view.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"
#include "UserPathFixture.h"
#include "tests/support/OdbcDriversPinned.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <dlfcn.h>

namespace {

using namespace user_paths;

// Twelve rows; the connection's limit is five.
constexpr int kRows = 12;
constexpr int kLimit = 5;
const QString kTable = QStringLiteral("many_rows");

// The result page's status text of a panel as the main window shows it.
QString MainPanel(TFormMain& w, int i) {
    return w.StatusBar1 ? w.StatusBar1->PanelText(i) : QString();
}

// The record-limit prompts shown so far.
int LimitPrompts() {
    int n = 0;
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        if (d.Kind == TShownDialog::InputQuery && d.Caption == QStringLiteral("最大レコード数設定"))
            ++n;
    return n;
}

// The entries of statement n in the SQL log: "Start", "FetchStart", "Opened", "FetchEnd", "End",
// "Error", in the order written, each with its line.
std::vector<std::pair<QString, QString>> LogEntries(const QStringList& log, int n) {
    std::vector<std::pair<QString, QString>> out;
    const QRegularExpression re(QStringLiteral("^>No\\.%1 (\\w+)").arg(n));
    for (const QString& line : log) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            out.emplace_back(m.captured(1), line);
    }
    return out;
}

int LastLogNumber(const QStringList& log) {
    int n = 0;
    const QRegularExpression re(QStringLiteral("^---------------------\\[No\\.(\\d+)\\]"));
    for (const QString& line : log)
        if (const QRegularExpressionMatch m = re.match(line); m.hasMatch())
            n = std::max(n, m.captured(1).toInt());
    return n;
}

// The UniDAC cases with a limit of five rows and a table of twelve.
class LimitPath : public UserPath {
protected:
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(true);
        node.SetMaxRecordCount(kLimit);
        Sql(QStringLiteral(
                "CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), note VARCHAR(20))")
                .arg(kTable));
        for (int i = 1; i <= kRows; ++i)
            Sql(QStringLiteral("INSERT INTO %1 VALUES (%2, 'n%2', 'm%2')").arg(kTable).arg(i));
    }
    QString SelectAll() const {
        return QStringLiteral("SELECT id, name, note FROM %1 ORDER BY id").arg(kTable);
    }
};

INSTANTIATE_TEST_SUITE_P(All, LimitPath, ::testing::ValuesIn(UserCases()), UserCaseName);

// ---------------------------------------------------------------- the limit and its prompt

struct TPromptCase {
    const char* Name;
    bool TablePage; // opened from the table list, else typed into a new SQL page
    const char* Answer;
};

// A result the limit cut asks for a larger limit on every path; the new limit is for the next
// select, which the user runs: the statement is not run again by itself, and the cut result does
// not stay as if it were whole. Run again, every row comes, with the total.
TEST_P(LimitPath, ACutResultAsksForALargerLimitAndTheNextSelectUsesIt) {
    const TPromptCase cases[] = {
        {"sql page", false, "20"},
        {"table page", true, "20"},
    };
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    for (const TPromptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectInput({QString::fromLatin1(c.Answer)});
        const int before = LastLogNumber(w->ConnectionMod()->SqlLog());
        TFormDataSet* page = nullptr;
        if (c.TablePage) {
            page = OpenTable(*w, kTable);
        } else {
            page = NewSqlPage(*w);
            ASSERT_TRUE(page);
            ASSERT_TRUE(Select(*page, SelectAll()));
        }
        ASSERT_TRUE(page);
        EXPECT_EQ(LimitPrompts(), 1) << MessagesShown().join(u'|').toStdString();
        for (const TShownDialog& d : ScriptedDialogs().Shown())
            if (d.Kind == TShownDialog::InputQuery) {
                EXPECT_EQ(d.Values, QStringList{QString::number(kLimit)});
            }
        EXPECT_EQ(page->DsMod()->MaxRecordCount(), 20);
        // One select ran; the cut result went with the old limit.
        EXPECT_EQ(LastLogNumber(w->ConnectionMod()->SqlLog()), before + 1);
        ASSERT_TRUE(Ds(*page));
        EXPECT_FALSE(Ds(*page)->Active());
        EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：%1 件").arg(kLimit));
        EXPECT_EQ(page->StatusText(5), QString()) << "a total no one counted";

        // The user runs the select again: every row, no question, the total shown.
        ScriptedDialogs().Clear();
        ASSERT_TRUE(Run(*page, page->FrSql->ActSelectExecute));
        ASSERT_TRUE(Ds(*page)->Active());
        EXPECT_EQ(Ds(*page)->RecordCount(), kRows);
        EXPECT_EQ(LimitPrompts(), 0);
        EXPECT_EQ(page->StatusText(5), QStringLiteral("%1 レコード").arg(kRows));
        EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：%1 件").arg(kRows));
        EXPECT_EQ(MainPanel(*w, 6), QStringLiteral("取得：%1 件").arg(kRows));
    }
}

// The first select of a page, before any fetch mode was chosen ("選択範囲のみセレクト実行"), stays
// under the limit and asks; answered with the same limit, the cut result stays as it is.
TEST_P(LimitPath, TheFirstSelectOfAPageStaysUnderTheLimit) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    Type(*page, SelectAll());
    page->FrSql->Editor1->selectAll();
    ScriptedDialogs().ExpectInput({QString::number(kLimit)});
    ASSERT_TRUE(Run(*page, page->FrSql->ActPartSelectExecute));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), kLimit);
    EXPECT_EQ(LimitPrompts(), 1);
    EXPECT_EQ(page->DsMod()->MaxRecordCount(), kLimit);
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：%1 件").arg(kLimit));
}

// ---------------------------------------------------------------- the SQL log and the times

// A select is logged as it happens: its start, the first rows, the open with its row count and,
// on the asynchronous path, the end of the fetch, which the page hears of once. The SQL time
// (to the open) is never shorter than the response time (to the first rows).
TEST_P(LimitPath, TheLogOfASelectFollowsItsStepsWithItsRows) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    TCustomDsMod* mod = page->DsMod();
    ASSERT_TRUE(mod);
    int complete = 0;
    const TDsModtNotifyEvent pages = mod->OnFetchComplete;
    mod->OnFetchComplete = [&complete, pages](TCustomDsMod& m, TDataSet* d) {
        ++complete;
        if (pages)
            pages(m, d);
    };
    ASSERT_TRUE(
        Select(*page, QStringLiteral("SELECT id, name FROM %1 WHERE id <= 3 ORDER BY id").arg(kTable)));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), 3);
    const QStringList& log = w->ConnectionMod()->SqlLog();
    const int n = LastLogNumber(log);
    QStringList kinds;
    for (const auto& [kind, line] : LogEntries(log, n))
        kinds << kind;
    if (GetParam().Async) {
        EXPECT_EQ(kinds, (QStringList{"Start", "FetchStart", "Opened", "FetchEnd"}))
            << log.join(u'\n').toStdString();
        EXPECT_EQ(complete, 1) << "the fetch completes once";
    } else {
        EXPECT_EQ(kinds, (QStringList{"Start", "FetchStart", "Opened"})) << log.join(u'\n').toStdString();
        for (const auto& [kind, line] : LogEntries(log, n))
            if (kind == QStringLiteral("Opened")) {
                EXPECT_TRUE(line.endsWith(QStringLiteral("件数 : 3"))) << line.toStdString();
            }
        EXPECT_LE(complete, 1);
    }
    // "hh:mm:ss.zzz" compares as text.
    const QString sqlTime = page->StatusText(7).mid(QStringLiteral("取得完了:").size());
    const QString response = page->StatusText(8).mid(QStringLiteral("応答:").size());
    ASSERT_EQ(sqlTime.size(), 12) << page->StatusText(7).toStdString();
    ASSERT_EQ(response.size(), 12) << page->StatusText(8).toStdString();
    EXPECT_GE(sqlTime, response);
    EXPECT_EQ(page->StatusText(5), QStringLiteral("3 レコード"));
}

// ---------------------------------------------------------------- refresh and the filter list

// A refresh ("ﾘﾌﾚｯｼｭ") brings the rows back in the order the user sorted them by.
TEST_P(LimitPath, ARefreshKeepsTheSortTheUserChose) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT id, name FROM %1 WHERE id <= 4").arg(kTable)));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    TGridBandedTableView* view = page->FrDBGrid->cxGTVSpeed;
    const int col = view->Columns().IndexOfField(QStringLiteral("id"));
    ASSERT_GE(col, 0);
    // Two clicks on the header: ascending, then descending.
    for (int i = 0; i < 2; ++i) {
        const QRect header = view->ColumnHeaderRect(col);
        ASSERT_FALSE(header.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, header.center());
        Settle();
    }
    Ds(*page)->First();
    ASSERT_EQ(Ds(*page)->FieldByName(QStringLiteral("id"))->AsInteger(), 4) << "sorted descending";
    page->ActReSelect->Update();
    ASSERT_TRUE(page->ActReSelect->Enabled());
    page->ActReSelect->Execute();
    ASSERT_TRUE(WaitIdle(page));
    ASSERT_TRUE(Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), 4);
    QStringList ids;
    for (Ds(*page)->First(); !Ds(*page)->Eof(); Ds(*page)->Next())
        ids << Ds(*page)->FieldByName(QStringLiteral("id"))->AsString();
    EXPECT_EQ(ids, (QStringList{"4", "3", "2", "1"}));
}

// A column hidden in the filter list ("表示" off, "有効") leaves the record view as it leaves the
// grid; switched off again, it comes back to both.
TEST_P(LimitPath, AColumnHiddenInTheFilterListLeavesTheRecordView) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT id, name, note FROM %1 WHERE id <= 2").arg(kTable)));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    auto recordViewLines = [page] {
        QStringList names;
        TGridColumnSet& cs = page->FrValueList->cxDBCValue->Columns();
        for (int i = 0; i < cs.ColumnCount(); ++i)
            if (cs.Column(i).Visible)
                names << cs.Column(i).FieldName;
        return names;
    };
    auto gridColumns = [page] {
        QStringList names;
        TGridColumnSet& cs = page->FrDBGrid->cxGTVSpeed->Columns();
        for (int i = 0; i < cs.ColumnCount(); ++i)
            if (cs.Column(i).Visible)
                names << cs.Column(i).FieldName;
        return names;
    };
    ASSERT_TRUE(recordViewLines().contains(QStringLiteral("name")));
    // "取得後フィルター" opens the filter tab; Space on the row's "表示" box clears it.
    w->show();
    page->ActTabFilter->Execute();
    Settle();
    TFrameFilterList* filters = page->SideFilterList();
    ASSERT_TRUE(filters->isVisible());
    TMemTable& rows = filters->FieldClt;
    ASSERT_TRUE(rows.Active());
    TGridBandedTableView* grid = filters->GrvFilter;
    const int visibleColumn = grid->Columns().IndexOfField(QStringLiteral("Visible"));
    ASSERT_GE(visibleColumn, 0);
    grid->SetFocusedRow(1); // the rows follow the result: id, name, note
    grid->SetFocusedColumn(visibleColumn);
    QTest::keyClick(grid, Qt::Key_Space);
    Settle();
    ASSERT_TRUE(rows.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("name")));
    ASSERT_FALSE(rows.FieldByName(QStringLiteral("Visible"))->AsBoolean());
    filters->ActFlterOn->Update();
    filters->ActFlterOn->Execute();
    Settle();
    ASSERT_TRUE(filters->ActFlterOn->Checked());
    EXPECT_FALSE(gridColumns().contains(QStringLiteral("name")));
    EXPECT_FALSE(recordViewLines().contains(QStringLiteral("name")))
        << recordViewLines().join(u',').toStdString();
    EXPECT_TRUE(recordViewLines().contains(QStringLiteral("note")));
    // "有効" off shows every column again.
    filters->ActFlterOn->Execute();
    Settle();
    EXPECT_TRUE(gridColumns().contains(QStringLiteral("name")));
    EXPECT_TRUE(recordViewLines().contains(QStringLiteral("name")));
}

// ---------------------------------------------------------------- the ADO back end

// The ADO cases: a saved ADO connection to the SQLite ODBC data source of the test servers, and
// one to a CSV folder through the file engine; both synchronous, with the same limit.
struct TAdoCase {
    const char* Name;
    bool Csv;
};

class AdoLimitPath : public UserPath {
protected:
    // The SQLite database of the case is there; the ADO connection replaces the UniDAC one.
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(true);
        node.SetMaxRecordCount(kLimit);
        node.SetConnectionType(QStringLiteral("ADO"));
        QString text;
        if (IsCsv()) {
            ASSERT_TRUE(FFolder.isValid());
            QFile csv(FFolder.filePath(QStringLiteral("many.csv")));
            ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
            csv.write("id,name,note\r\n");
            for (int i = 1; i <= kRows; ++i)
                csv.write(QStringLiteral("%1,n%1,m%1\r\n").arg(i).toUtf8());
            csv.close();
            text = AdoCsvFolderConnectionString(FFolder.path());
        } else {
            text = AdoOdbcSqliteConnectionString();
            if (text.isEmpty()) {
                FNoSource = true;
                return;
            }
            Sql(QStringLiteral(
                    "CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), note VARCHAR(20))")
                    .arg(kTable));
            for (int i = 1; i <= kRows; ++i)
                Sql(QStringLiteral("INSERT INTO %1 VALUES (%2, 'n%2', 'm%2')").arg(kTable).arg(i));
        }
        TAdoConnectionMod::SetConnectionStringNode(node, text);
    }
    bool IsCsv() const { return QString::fromLatin1(GetParam().Name).startsWith(QLatin1String("CSV")); }
    QString Table() const { return IsCsv() ? QStringLiteral("many#csv") : kTable; }
    QString SelectAll() const {
        return IsCsv() ? QStringLiteral("SELECT id, name, note FROM [many#csv] ORDER BY id")
                       : QStringLiteral("SELECT id, name, note FROM %1 ORDER BY id").arg(kTable);
    }
    QTemporaryDir FFolder;
    bool FNoSource = false;
};

const TUserCase kAdoCases[] = {
    {"ODBC_SQLite", "SQLite", false},
    {"CSV_folder", "SQLite", false},
};

INSTANTIATE_TEST_SUITE_P(Ado, AdoLimitPath, ::testing::ValuesIn(kAdoCases), UserCaseName);

// The ADO back end limits, asks and counts as the UniDAC one does: the first select of a page
// fetches only up to the limit and asks, the counts say the result is cut, and the larger limit
// brings every row with the total.
TEST_P(AdoLimitPath, ACutResultAsksAndCountsAsOnEveryBackEnd) {
    if (FNoSource) {
        if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
            FAIL() << "the SQLite ODBC data source is not registered";
        GTEST_SKIP() << "the SQLite ODBC data source is not registered (run through ./test)";
    }
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    Type(*page, SelectAll());
    page->FrSql->Editor1->selectAll();
    ScriptedDialogs().ExpectInput({QString::number(kLimit)});
    ASSERT_TRUE(Run(*page, page->FrSql->ActPartSelectExecute));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active()) << MessagesShown().join(u'|').toStdString();
    EXPECT_EQ(Ds(*page)->RecordCount(), kLimit) << "the first select stays under the limit";
    EXPECT_EQ(LimitPrompts(), 1) << MessagesShown().join(u'|').toStdString();
    EXPECT_EQ(page->StatusText(5), QString());
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：%1 件").arg(kLimit));

    // "すべて取得" asks again; a larger limit is for the next select.
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectInput({"50"});
    ASSERT_TRUE(Select(*page, SelectAll()));
    EXPECT_EQ(LimitPrompts(), 1);
    EXPECT_EQ(page->DsMod()->MaxRecordCount(), 50);
    EXPECT_FALSE(Ds(*page)->Active()) << "the cut result went with its limit";
    ScriptedDialogs().Clear();
    ASSERT_TRUE(Run(*page, page->FrSql->ActSelectExecute));
    ASSERT_TRUE(Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), kRows);
    EXPECT_EQ(LimitPrompts(), 0);
    EXPECT_EQ(page->StatusText(5), QStringLiteral("%1 レコード").arg(kRows));
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：%1 件").arg(kRows));
    EXPECT_EQ(MainPanel(*w, 5), QStringLiteral("%1 レコード").arg(kRows));
}

// A table opened from the table list of an ADO connection asks as well.
TEST_P(AdoLimitPath, ATablePageAsksAsWell) {
    if (FNoSource)
        GTEST_SKIP() << "the SQLite ODBC data source is not registered (run through ./test)";
    TFormMain* w = ConnectAdoWindow();
    ASSERT_TRUE(w && w->ConnectionMod() && w->ConnectionMod()->Connected());
    ScriptedDialogs().ExpectInput({QString::number(kLimit)});
    TFormDataSet* page = OpenTable(*w, Table());
    ASSERT_TRUE(page) << "no table " << Table().toStdString();
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active()) << MessagesShown().join(u'|').toStdString();
    EXPECT_EQ(Ds(*page)->RecordCount(), kLimit);
    EXPECT_EQ(LimitPrompts(), 1) << MessagesShown().join(u'|').toStdString();
}

} // namespace
