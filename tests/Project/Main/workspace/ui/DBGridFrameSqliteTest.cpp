// The result grid over a real result: an SQLite table opened through the UniDAC connection
// module and its result-set module, edited in the grid and posted back to the database.
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "DBGridFrameSupport.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SqliteResultGrid : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("グリッド接続"));
        FNode.SetConnectionType(QStringLiteral("UniDAC"));
        FNode.SetKakoi(QStringLiteral("\""));
        TUnidacConnectionMod::SetConnectionNode(
            FNode,
            QStringLiteral("ProviderName=SQLite\nDatabase=%1\n").arg(FDir.filePath(QStringLiteral("g.db"))));
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode,
                                                               QStringLiteral("ForceCreateDatabase=True\n"));
        // The result opens on this thread, so the test reads it as soon as the open returns.
        TUnidacConnectionMod::SetAsyncExec(FNode, false);
        FInfo.SetConnectionName(QStringLiteral("グリッド接続"));
        FInfo.SetConnetionNode(FNode);
        FConn = std::make_unique<TUnidacConnectionMod>();
        FConn->AfterConstruction();
        FConn->SetConnectionInfo(&FInfo);
        // A connect that finds no tables warns once.
        ScriptedDialogs().ExpectMessage(mrOk);
        FConn->Open();
        ScriptedDialogs().Clear();
        Exec(QStringLiteral(
            "CREATE TABLE grid_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), qty INTEGER)"));
        Exec(QStringLiteral("INSERT INTO grid_t VALUES (1, '東京', 10), (2, '大阪', 20), (3, '名古屋', 30)"));
        FMod = static_cast<TCustomDsMod*>(FConn->MakeDatsetMod(&FPageOwner, 0));
        FPage.Mod = FMod;
        FFrame.SetParentFormDataSet(&FPage);
        FFrame.resize(640, 300);
    }
    void TearDown() override {
        FFrame.BeforeClose();
        if (FMod) {
            FMod->DataSetClose();
            FFrame.AfterClose();
            FFrame.SetParentFormDataSet(nullptr);
            FMod->BeforeDestruction();
            delete FMod;
        }
        FConn->BeforeDestruction();
        FConn.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    void Exec(const QString& sql) {
        QString s = sql;
        TParamList none;
        FConn->Execute(s, none);
    }
    QString Name(int id) {
        auto q = FConn->MakeUniDirectQuery(QStringLiteral("SELECT name FROM grid_t WHERE id = %1").arg(id));
        q->Open();
        q->FetchAll();
        return q->DataSet().Fields()[0]->AsString();
    }
    void OpenResult() {
        FMod->SetSQL(QStringLiteral("SELECT id, name, qty FROM grid_t ORDER BY id"));
        // The module may run the select on its worker: the result is there once it says so.
        bool finished = false;
        QEventLoop loop;
        FMod->DataSetOpen([&] {
            finished = true;
            loop.quit();
        });
        if (!finished && FMod->AsyncExecuting())
            loop.exec();
        ASSERT_TRUE(FMod->DataSet() && FMod->DataSet()->Active());
        FFrame.AfterOpen(TSelectMode::smSQL, false);
        FFrame.show();
        QApplication::processEvents();
    }

    QTemporaryDir FDir;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TUnidacConnectionMod> FConn;
    QObject FPageOwner;
    TCustomDsMod* FMod = nullptr; // Freed in TearDown after BeforeDestruction.
    TTestPage FPage;
    TFrameDBGrid FFrame;
    bool FOldAutoSave = false;
};

TEST_F(SqliteResultGrid, AnEditInTheGridPostsThroughTheModuleToTheDatabaseRow) {
    OpenResult();
    TGridBandedTableView& v = *FFrame.cxGTVSpeed;
    TDataSetModel* model = v.Controller()->Model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_GE(FFrame.ModifiedIndex(TGrvMode::gmSpeed), 0);
    const int name = model->FieldIndex(QStringLiteral("name"));
    ASSERT_TRUE(model->setData(model->index(1, name), QStringLiteral("大阪府")));
    EXPECT_EQ(Name(2), QStringLiteral("大阪")); // not posted before the apply
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Name(2), QStringLiteral("大阪府"));
    EXPECT_EQ(Name(1), QStringLiteral("東京"));
    EXPECT_EQ(Name(3), QStringLiteral("名古屋"));
}

TEST_F(SqliteResultGrid, AHeaderClickSortsTheResultThroughTheModule) {
    OpenResult();
    TGridBandedTableView& v = *FFrame.cxGTVSpeed;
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
    const QString first = model->data(model->index(0, model->FieldIndex(QStringLiteral("id")))).toString();
    const QString second = model->data(model->index(1, model->FieldIndex(QStringLiteral("id")))).toString();
    QGuiApplication::clipboard()->setText(QStringLiteral("あ\r\nい\r\n"));
    FFrame.RectPasteTab(false);
    ASSERT_TRUE(FMod->ApplyUpdates());
    EXPECT_EQ(Name(first.toInt()), QStringLiteral("あ"));
    EXPECT_EQ(Name(second.toInt()), QStringLiteral("い"));
}

} // namespace
