// The user paths of a large table opened from the table list while its rows still arrive: the grid
// shows the first rows before the fetch ends (asynchronously), the commands that would edit,
// reorder or save the result wait for the last row and work afterwards, and a cancel in the middle
// keeps the rows that came. Synchronously the same table ends in the same state.
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/schema/TableListUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"
#include "UserPathFixture.h"
#include "tests/support/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>

namespace {

using namespace user_paths;

const QString kFirstRowsTable = QStringLiteral("first_rows");

// The count of a "取得：#,##0 件" text; -1 for any other text.
int64_t FirstRowsCountOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^取得：([0-9,]+) 件$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).remove(u',').toLongLong() : -1;
}

// Counts the paints of one widget that happen while the rows arrive and the grid has some.
class TGridPaintWatch : public QObject {
public:
    std::function<bool()> Counting;
    int Paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && Counting && Counting())
            ++Paints;
        return QObject::eventFilter(o, e);
    }
};

// What the probe saw of the page while the rows were arriving.
struct TMidFetch {
    bool Seen = false;   // the probe ran while rows were arriving and the grid held some
    int ModelRows = 0;   // the grid's rows then
    int64_t Fetched = 0; // the status count then
    bool Editing = true; // the standard view let a cell be edited
    bool EditRefused = false;
    bool SortIgnored = false;
    QStringList EnabledThatMustWait;
    bool CancelEnabled = false;
    QPixmap Picture;
};

class FirstRowsUserPath : public UserPath {
protected:
    int Rows() const { return 60000; }
    void ConfigureConnection(TXMLConnectionType& node) override {
        node.SetRecordCountLimiter(false);
        if (IsPostgres())
            Sql(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), price "
                               "NUMERIC(12,2))")
                    .arg(kFirstRowsTable));
        else
            Sql(QStringLiteral(
                    "CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), price REAL)")
                    .arg(kFirstRowsTable));
        Sql(IsPostgres()
                ? QStringLiteral("INSERT INTO %1 SELECT i, 'name ' || i, i * 0.5 FROM "
                                 "generate_series(1, %2) AS g(i)")
                      .arg(kFirstRowsTable)
                      .arg(Rows())
                : QStringLiteral("INSERT INTO %1 WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + "
                                 "1 FROM g WHERE i < %2) SELECT i, 'name ' || i, i * 0.5 FROM g")
                      .arg(kFirstRowsTable)
                      .arg(Rows()));
    }

    // Opens the table from the table list; inProbe runs on every turn of the window's events
    // while the page's rows arrive and its grid holds some.
    TFormDataSet* OpenWhileProbing(TFormMain& w, const std::function<void(TFormDataSet&)>& inProbe) {
        const int index = TableIndex(w, kFirstRowsTable);
        if (index < 0)
            return nullptr;
        w.FrTableList->SetSelectedTableIndex(index);
        Settle();
        TFormDataSet* page = nullptr;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!page)
                for (TFormDataSet* p : w.FormDataSetList())
                    if (p->DBTableName().compare(kFirstRowsTable, Qt::CaseInsensitive) == 0)
                        page = p;
            if (page && page->AsyncSelectExecuting() && Model(*page) && Model(*page)->rowCount() > 0)
                inProbe(*page);
        });
        probe.start();
        w.FrTableList->ActOpenTable->Execute();
        Settle();
        WaitIdle(page, 120000);
        probe.stop();
        return page;
    }

    // The page's and its grid's commands that must wait while the rows arrive and were enabled.
    static QStringList EnabledThatMustWait(TFormDataSet& page) {
        page.ActionList1->UpdateActions();
        page.FrDBGrid->ActionList1->UpdateActions();
        QStringList out;
        const std::pair<const char*, TAction*> waiting[] = {
            {"データ保存", page.ActExport},
            {"CSV出力", page.ActOutputCSV},
            {"エクセル出力", page.ActQGSaveExcel},
            {"集計グリッド", page.ActTabSyukei},
            {"カード表示", page.ActTabCard},
            {"リフレッシュ", page.ActReSelect},
            {"非同期接続", page.ActAsync},
            {"貼り付け", page.FrDBGrid->ActPaste},
            {"CSV貼り付け", page.FrDBGrid->ActClipbBordPasteCSV},
            {"列幅全調整", page.FrDBGrid->ActQGColWidthAdjustALL},
        };
        for (const auto& [name, act] : waiting)
            if (act && act->Enabled())
                out << QString::fromUtf8(name);
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(All, FirstRowsUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

TEST_P(FirstRowsUserPath, TheGridShowsTheFirstRowsWhileTheRestArriveAndEditsWaitForTheEnd) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    Settle();
    ClipRowData = {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1")}};
    TMidFetch mid;
    TGridPaintWatch paints;
    TFormDataSet* watched = nullptr;
    TFormDataSet* page = OpenWhileProbing(*w, [&](TFormDataSet& p) {
        if (!watched) {
            watched = &p;
            paints.Counting = [&p] {
                return p.AsyncSelectExecuting() && Model(p) && Model(p)->rowCount() > 0;
            };
            p.FrDBGrid->cxGTVSpeed->viewport()->installEventFilter(&paints);
        }
        if (mid.Seen)
            return;
        mid.Seen = true;
        mid.ModelRows = Model(p)->rowCount();
        mid.Fetched = FirstRowsCountOf(p.StatusText(6));
        mid.Editing = p.FrDBGrid->cxGTVSpeed->Options().Editing;
        mid.EnabledThatMustWait = EnabledThatMustWait(p);
        p.FrSql->ActionList1->UpdateActions();
        mid.CancelEnabled = p.FrSql->ActBreak && p.FrSql->ActBreak->Enabled();
        // Typing into a cell now is refused with the reason, and the row keeps its value.
        ScriptedDialogs().ExpectMessage(mrOk);
        const QString before = Model(p)->index(0, Column(p, QStringLiteral("name"))).data().toString();
        mid.EditRefused = !EditCell(p, 0, QStringLiteral("name"), QStringLiteral("changed"));
        mid.EditRefused = mid.EditRefused &&
                          Model(p)->index(0, Column(p, QStringLiteral("name"))).data().toString() == before &&
                          Ds(p)->State() == TDataSetState::dsBrowse;
        // A click on a header sorts nothing.
        TGridBandedTableView* v = p.FrDBGrid->cxGTVSpeed;
        const int idColumn = v->Columns().IndexOfField(QStringLiteral("id"));
        if (v->OnColumnHeaderClick && idColumn >= 0)
            v->OnColumnHeaderClick(idColumn);
        mid.SortIgnored = idColumn >= 0 &&
                          v->Columns().Column(idColumn).SortOrder == TGridSortOrder::soNone &&
                          p.DsMod()->SortFields().isEmpty();
        mid.Picture = w->grab();
    });
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    ASSERT_EQ(Ds(*page)->RecordCount(), Rows());

    if (GetParam().Async) {
        ASSERT_TRUE(mid.Seen) << "the grid showed no rows before the fetch ended";
        EXPECT_GT(mid.ModelRows, 0);
        EXPECT_LT(mid.ModelRows, Rows());
        EXPECT_GT(paints.Paints, 0) << "the grid was not painted while its rows arrived";
        EXPECT_FALSE(mid.Editing);
        EXPECT_TRUE(mid.EditRefused);
        EXPECT_TRUE(MessagesShown().join(u'|').contains(QStringLiteral("セレクトを実行中です。")))
            << MessagesShown().join(u'|').toStdString();
        EXPECT_TRUE(mid.SortIgnored);
        EXPECT_TRUE(mid.EnabledThatMustWait.isEmpty()) << mid.EnabledThatMustWait.join(u',').toStdString();
        EXPECT_TRUE(mid.CancelEnabled) << "cancel must stay available while the rows arrive";
        if (!mid.Picture.isNull() && QDir().mkpath(ScreenshotFolder()))
            mid.Picture.save(QDir(ScreenshotFolder())
                                 .filePath(QStringLiteral("UserPathsFirstRows_%1.png").arg(GetParam().Name)));
    } else {
        EXPECT_FALSE(mid.Seen) << "a synchronous fetch shows its rows when it ends";
    }
    ScriptedDialogs().Clear();

    // Once every row is in, the grid has them all and the waiting commands work.
    TDataSetModel* model = Model(*page);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(), Rows());
    EXPECT_TRUE(page->FrDBGrid->cxGTVSpeed->Options().Editing);
    EXPECT_FALSE(page->RowsArriving());
    const QStringList enabled = EnabledThatMustWait(*page);
    for (const char* name : {"データ保存", "CSV出力", "集計グリッド", "リフレッシュ", "貼り付け"})
        EXPECT_TRUE(enabled.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(page->StatusText(6), QStringLiteral("取得：60,000 件"));
    EXPECT_EQ(page->StatusText(5), QStringLiteral("60,000 レコード"));

    // Sorting by a header click and editing a cell work as before.
    TGridBandedTableView* v = page->FrDBGrid->cxGTVSpeed;
    const int idColumn = v->Columns().IndexOfField(QStringLiteral("id"));
    ASSERT_GE(idColumn, 0);
    ASSERT_TRUE(bool(v->OnColumnHeaderClick));
    v->OnColumnHeaderClick(idColumn);
    v->OnColumnHeaderClick(idColumn);
    Settle();
    EXPECT_EQ(model->index(0, Column(*page, QStringLiteral("id"))).data().toString(),
              QStringLiteral("60000"));
    ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("name"), QStringLiteral("最後の行")))
        << MessagesShown().join(u'|').toStdString();
    WaitIdle(page);
    if (Ds(*page)->State() != TDataSetState::dsBrowse)
        Ds(*page)->Post();
    if (page->ActApplyUpdatesUpdate())
        Apply(*page);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM %1 WHERE id = 60000").arg(kFirstRowsTable)),
              QStringLiteral("最後の行"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE name = '最後の行'").arg(kFirstRowsTable)),
              QStringLiteral("1"));
    ClipRowData.clear();
}

TEST_P(FirstRowsUserPath, AnSqlPageShowsTheFirstRowsOfItsSelectToo) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    Type(*page, QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(kFirstRowsTable));
    int seenRows = 0;
    bool exportWaited = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seenRows == 0 && page->AsyncSelectExecuting() && Model(*page) && Model(*page)->rowCount() > 0) {
            seenRows = Model(*page)->rowCount();
            page->ActionList1->UpdateActions();
            exportWaited = !page->ActExport->Enabled();
        }
    });
    probe.start();
    ASSERT_TRUE(Run(*page, page->FrSql->ActSelectExecute));
    probe.stop();
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), Rows());
    EXPECT_EQ(Model(*page)->rowCount(), Rows());
    if (GetParam().Async) {
        EXPECT_GT(seenRows, 0) << "the grid showed no rows before the fetch ended";
        EXPECT_LT(seenRows, Rows());
        EXPECT_TRUE(exportWaited);
    }
    page->ActionList1->UpdateActions();
    EXPECT_TRUE(page->ActExport->Enabled());
}

TEST_P(FirstRowsUserPath, ACancelWhileTheRowsArriveKeepsTheRowsShown) {
    if (!GetParam().Async)
        GTEST_SKIP() << "a synchronous fetch has no cancel";
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    w->show();
    Settle();
    bool cancelled = false;
    // A broken select may say so.
    for (int i = 0; i < 3; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    TFormDataSet* page = OpenWhileProbing(*w, [&](TFormDataSet& p) {
        if (cancelled)
            return;
        cancelled = true;
        p.FrSql->ActionList1->UpdateActions();
        ASSERT_TRUE(p.FrSql->ActBreak->Enabled());
        p.FrSql->ActBreak->Execute();
    });
    ScriptedDialogs().Clear();
    ASSERT_TRUE(cancelled) << "the grid showed no rows before the fetch ended";
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active()) << "the rows shown went with the cancel";
    const int kept = Ds(*page)->RecordCount();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, Rows());
    ASSERT_NE(Model(*page), nullptr);
    EXPECT_EQ(Model(*page)->rowCount(), kept);
    EXPECT_FALSE(page->RowsArriving());
    // The status counts what came, without a total: the result is not the whole table.
    EXPECT_EQ(FirstRowsCountOf(page->StatusText(6)), kept);
    EXPECT_EQ(page->StatusText(5), QString());
    // The rows kept are whole and in the server's order; the page works on them as on any result.
    Ds(*page)->Last();
    EXPECT_EQ(Ds(*page)->FieldByName(QStringLiteral("name"))->AsString(),
              QStringLiteral("name %1").arg(Ds(*page)->FieldByName(QStringLiteral("id"))->AsString()));
    EXPECT_TRUE(page->FrDBGrid->cxGTVSpeed->Options().Editing);
    EXPECT_FALSE(Ds(*page)->ControlsDisabled());
    page->ActionList1->UpdateActions();
    EXPECT_TRUE(page->ActReSelect->Enabled());
    EXPECT_TRUE(page->ActExport->Enabled());
}

} // namespace
