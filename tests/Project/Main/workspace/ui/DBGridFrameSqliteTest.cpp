// The result grid over a real result: an SQLite table opened through the UniDAC connection
// module and its result-set module, edited in the grid and posted back to the database.
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "DBGridFrameSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/SqliteTestConnection.h"

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

namespace {

// Each test gets its own connection, a freshly filled table and a frame attached to the module the
// connection made. SetUp leaves the result unopened; a test calls OpenResult when it wants the
// rows in the grid.
class SqliteResultGrid : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FDb.Start(QStringLiteral("グリッド接続"));
        FConn = FDb.Conn.get();
        FDb.Execute(QStringLiteral(
            "CREATE TABLE grid_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), qty INTEGER)"));
        FDb.Execute(
            QStringLiteral("INSERT INTO grid_t VALUES (1, '東京', 10), (2, '大阪', 20), (3, '名古屋', 30)"));
        FMod = static_cast<TCustomDsMod*>(FConn->MakeDatsetMod(&FPageOwner, 0));
        FPage.Mod = FMod;
        FFrame.SetParentFormDataSet(&FPage);
        FFrame.resize(640, 300);
    }
    // The order follows the dependencies: the grid is warned before the dataset closes and told
    // afterwards, then detached from the page, and only then is the module destroyed. The
    // connection stops last because the module came from it. Googletest runs TearDown even after a
    // failed SetUp, hence the check for a module.
    void TearDown() override {
        FFrame.BeforeClose();
        if (FMod) {
            FMod->DataSetClose();
            FFrame.AfterClose();
            FFrame.SetParentFormDataSet(nullptr);
            FMod->BeforeDestruction();
            delete FMod;
        }
        FDb.Stop();
    }
    // Asks the database with a query of its own instead of reading the grid, so the tests see what
    // was really stored.
    QString Name(int id) {
        return FDb.Scalar(QStringLiteral("SELECT name FROM grid_t WHERE id = %1").arg(id));
    }
    void OpenResult() {
        // The module may run the select on its worker: the result is there once it says so.
        ASSERT_TRUE(OpenModuleResult(*FMod, QStringLiteral("SELECT id, name, qty FROM grid_t ORDER BY id")));
        // The select orders by id, so before any sorting view row n holds id n + 1.
        FFrame.AfterOpen(TSelectMode::smSQL, false);
        FFrame.show();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the frame goes first and the connection last.
    TSqliteTestConnection FDb;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    QObject FPageOwner;
    TCustomDsMod* FMod = nullptr; // Freed in TearDown after BeforeDestruction.
    TTestPage FPage;
    TFrameDBGrid FFrame;
};

TEST_F(SqliteResultGrid, AnEditInTheGridPostsThroughTheModuleToTheDatabaseRow) {
    OpenResult();
    TGridBandedTableView& v = *FFrame.cxGTVSpeed;
    TDataSetModel* model = v.Controller()->Model();
    ASSERT_EQ(model->rowCount(), 3);
    // A result from the real module must carry the modified flag column too, not only the one from
    // the test's client dataset.
    ASSERT_GE(FFrame.ModifiedIndex(TGrvMode::gmSpeed), 0);
    const int name = model->FieldIndex(QStringLiteral("name"));
    // Model row 1 is id 2, the row whose name is 大阪.
    ASSERT_TRUE(model->setData(model->index(1, name), QStringLiteral("大阪府")));
    EXPECT_EQ(Name(2), QStringLiteral("大阪")); // not posted before the apply
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Name(2), QStringLiteral("大阪府"));
    // The neighbouring rows are checked as well, so an update that hit more than its own row would
    // fail.
    EXPECT_EQ(Name(1), QStringLiteral("東京"));
    EXPECT_EQ(Name(3), QStringLiteral("名古屋"));
}

TEST_F(SqliteResultGrid, AHeaderClickSortsTheResultThroughTheModule) {
    OpenResult();
    TGridBandedTableView& v = *FFrame.cxGTVSpeed;
    // The first click sorts ascending and the second descending. Quantities then run 30, 20, 10,
    // which puts id 3 first and id 1 last.
    TcxGridControl::OnColumnHeaderClick(v, v.Columns().IndexOfField(QStringLiteral("qty")), false);
    TcxGridControl::OnColumnHeaderClick(v, v.Columns().IndexOfField(QStringLiteral("qty")), false);
    TDataSetModel* model = v.Controller()->Model();
    EXPECT_EQ(model->data(model->index(0, model->FieldIndex(QStringLiteral("id")))).toString(),
              QStringLiteral("3"));
    EXPECT_EQ(model->data(model->index(2, model->FieldIndex(QStringLiteral("id")))).toString(),
              QStringLiteral("1"));
}

TEST_F(SqliteResultGrid, ARectanglePasteOverTheSortedResultPostsToTheRowsShown) {
    OpenResult();
    TGridBandedTableView& v = *FFrame.cxGTVSpeed;
    const int nameColumn = v.Columns().IndexOfField(QStringLiteral("name"));
    TcxGridControl::OnColumnHeaderClick(v, nameColumn, false); // 名古屋, 大阪, 東京 by code point
    FFrame.SetRectMode(true);
    v.SelectCells(0, nameColumn, 1, nameColumn);
    TDataSetModel* model = v.Controller()->Model();
    // The ids are read before the paste, because the paste changes the very column the rows are
    // sorted by and may move them. Reading them also spares the test from assuming a particular
    // sort order.
    const QString first = model->data(model->index(0, model->FieldIndex(QStringLiteral("id")))).toString();
    const QString second = model->data(model->index(1, model->FieldIndex(QStringLiteral("id")))).toString();
    // Two lines for the two selected rows; the line break at the end must not count as a third,
    // empty row.
    QGuiApplication::clipboard()->setText(QStringLiteral("あ\r\nい\r\n"));
    FFrame.RectPasteTab(false);
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Name(first.toInt()), QStringLiteral("あ"));
    EXPECT_EQ(Name(second.toInt()), QStringLiteral("い"));
}

} // namespace
