// The database tree over real SQLite and PostgreSQL schemas: the lazily loaded levels, a table's
// columns and indexes (a quote in the table's name included), the panel below the tree, the
// SELECT the open commands hand to the main window (run on the database afterwards) and refresh.
#include "Project/Main/schema/DBTreeViewUnit.h"
#include "SchemaPaneSupport.h"
#include "tests/support/CommandDump.h"
#include "tests/support/Screenshot.h"

#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/ActionList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace SchemaPaneTest;

namespace {

// What one open command handed over, kept so that a test can check it and run the SQL itself.
struct TOpenCall {
    QString Caption, Sql;
    TCurrentMaxRecordCount Mode;
};

// Stands in for the main window: it records each call in order and opens nothing, so a test can
// count the calls a command makes.
class TMainFormDouble : public IDBTreeMainForm {
public:
    std::vector<TOpenCall> Calls;
    void OpenTreeTable(const QString& inCaption, const QString& inSQL,
                       TCurrentMaxRecordCount inMode) override {
        Calls.push_back({inCaption, inSQL, inMode});
    }
};

// Each test gets a fresh schema and a tree with only its closed top node. Nodes are loaded by
// calling ExpandNode, so a test has to expand the top before it can look up a table.
class DBTree : public ::testing::TestWithParam<TEngine>, protected TSchemaFixture {
protected:
    void SetUp() override {
        QString why;
        if (!Start(GetParam(), QStringLiteral("\""), why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        // The apostrophe in the name would end an SQL string literal early if the tree put the
        // name into a catalog query without doubling it. The index below carries one too.
        Sql(QStringLiteral("CREATE TABLE \"o'hara\" (id INTEGER PRIMARY KEY, v %1)")
                .arg(GetParam() == TEngine::Postgres ? "varchar(10)" : "TEXT"));
        Sql(QStringLiteral("CREATE INDEX \"ix_o'hara_v\" ON \"o'hara\" (v)"));
        // This single row is what the generated SELECT must return later, as "1|x".
        Sql(QStringLiteral("INSERT INTO \"o'hara\" VALUES (1, 'x')"));
        FTree = std::make_unique<TFormDBTreeView>();
        FTree->resize(400, 600);
        FTree->SetDatMod(&FDat);
        FTree->SetMainForm(&FMain);
        FTree->ClearTree();
    }
    void TearDown() override {
        // The tree holds pointers to FDat and FMain, so it goes before the fixture is stopped.
        // FMain is also declared after FTree and would otherwise be destroyed first.
        FTree.reset();
        Stop();
    }
    QTreeWidgetItem* Top() { return FTree->VTree->topLevelItem(0); }
    // The node's path below "DB" as "a/b/c".
    static QString PathOf(QTreeWidgetItem* n) {
        QStringList parts;
        // The walk upwards stops at the node without a parent, which leaves "DB" out: for SQLite
        // the result is "main/TABLE/customers".
        for (; n && n->parent(); n = n->parent())
            parts.prepend(n->text(0));
        return parts.join(u'/');
    }
    // Every table node, by path.
    QStringList TablePaths() {
        // Walks depth first over the nodes already loaded and expands none, so a closed level adds
        // nothing. Views are included, as they carry the ndtTable type as well.
        QStringList out;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
            const DBTreeViewUnit::TNodeData* d = FTree->NodeData(n);
            if (d && d->NodeDataType == TNodeDataType::ndtTable)
                out << PathOf(n);
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i));
        };
        walk(Top());
        return out;
    }
    QTreeWidgetItem* Table(const QString& name) {
        // Returns the first match in depth-first order, since a hit ends the loops on each level,
        // or null when the table is not loaded. The caption alone decides, without schema or kind.
        QTreeWidgetItem* found = nullptr;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
            const DBTreeViewUnit::TNodeData* d = FTree->NodeData(n);
            if (d && d->NodeDataType == TNodeDataType::ndtTable && d->Caption == name)
                found = n;
            for (int i = 0; i < n->childCount() && !found; ++i)
                walk(n->child(i));
        };
        walk(Top());
        return found;
    }
    // Looks at direct children only and keeps their order in the tree. Each child must have node
    // data, because the pointer is used without a check.
    static QStringList Children(QTreeWidgetItem* n, TNodeDataType type, const TFormDBTreeView& tree) {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i)
            if (tree.NodeData(n->child(i))->NodeDataType == type)
                out << n->child(i)->text(0);
        return out;
    }
    // The rows a grid shows, top to bottom, its columns in order as "a|b|c"; a check cell as ✓ or -.
    static QStringList Rows(TGridBandedTableView* g) {
        QStringList out;
        TGridDataController* c = g->Controller();
        TDataSetModel* m = c->Model();
        const TGridColumnSet& columns = g->Columns();
        for (int r = 0; r < c->RowCount(); ++r) {
            // The grid's row number is not the model's: the controller maps the shown position to
            // the model row, so the list follows the order on screen.
            const int row = c->RowInfo(r).ModelRow;
            QStringList cells;
            for (int i = 0; i < columns.ColumnCount(); ++i) {
                const TGridColumn& column = columns.Column(i);
                // The cell is found through the column's field name, so moving a column changes
                // the order of the output but not which value is read.
                const QModelIndex at = m->index(row, m->FieldIndex(column.FieldName));
                // A check box has its state in the edit role, read here as a boolean; other cells
                // give the text they display.
                if (column.Properties.Kind == TGridEditorKind::ekCheckBox)
                    cells << (m->data(at, Qt::EditRole).toBool() ? "✓" : "-");
                else
                    cells << m->data(at).toString();
            }
            out << cells.join(u'|');
        }
        return out;
    }
    static QStringList Captions(TGridBandedTableView* g) {
        QStringList out;
        for (int i = 0; i < g->Columns().ColumnCount(); ++i)
            out << g->Columns().Column(i).Caption;
        return out;
    }
    std::unique_ptr<TFormDBTreeView> FTree;
    TMainFormDouble FMain;
};

TEST_P(DBTree, TheTopLevelLoadsTheTablesUnderTheirKindOnce) {
    ASSERT_EQ(FTree->VTree->topLevelItemCount(), 1);
    EXPECT_EQ(Top()->text(0), "DB");
    // ClearTree in SetUp left just the closed "DB" node, and its children are first asked for by
    // ExpandNode.
    EXPECT_EQ(Top()->childCount(), 0) << "nothing is asked before the node opens";
    FTree->ExpandNode(Top());
    const QStringList paths = TablePaths();
    // Each table sits under the level the engine names above it (SQLite's database "main", the
    // test's PostgreSQL schema) and its kind.
    const QString above = GetParam() == TEngine::Sqlite ? QStringLiteral("main") : FSchema;
    QStringList expected;
    for (const char* table : {"customers", "o'hara", "受注"})
        expected << above + QStringLiteral("/TABLE/") + QString::fromUtf8(table);
    expected << above + QStringLiteral("/VIEW/v_orders");
    QStringList sorted = paths;
    // Both lists are sorted because the engines may return the tables in different orders; only
    // the set of paths is checked.
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected);
    // A second expansion asks nothing new: a table made meanwhile shows only after a refresh.
    Sql(QStringLiteral("CREATE TABLE later_one (a INTEGER)"));
    FTree->ExpandNode(Top());
    // Compared with the unsorted first list, so the second expansion may neither add nor reorder
    // nodes.
    EXPECT_EQ(TablePaths(), paths);
    // An action's enabled state is worked out in UpdateActions. The tests call it by hand after
    // changing the focus or the connection, before they read Enabled.
    FTree->ActionList1->UpdateActions();
    ASSERT_TRUE(FTree->ActRefresh->Enabled());
    FTree->ActRefresh->Execute();
    // There is no ExpandNode after the refresh, so the command has to load the open level again by
    // itself.
    EXPECT_TRUE(Table(QStringLiteral("later_one")));
}

TEST_P(DBTree, ATableOpensIntoColumnsAndIndexesWithTheKeyMarked) {
    FTree->ExpandNode(Top());
    QTreeWidgetItem* t = Table(QStringLiteral("受注"));
    ASSERT_TRUE(t);
    FTree->ExpandNode(t);
    // Columns must come in the order of the table's definition, with quotes and apostrophes in
    // their names unchanged. The indexes are only looked up by name, as their order is not fixed
    // here.
    EXPECT_EQ(Children(t, TNodeDataType::ndtColunm, *FTree),
              QStringList({"受注番号", "行番号", "商品", "qty", "say \"hi\"", "o'clock"}));
    const QStringList indexes = Children(t, TNodeDataType::ndtIndex, *FTree);
    EXPECT_TRUE(indexes.contains("受注_商品")) << indexes.join(", ").toStdString();
    EXPECT_TRUE(indexes.contains("idx 'q'")) << indexes.join(", ").toStdString();
    int primaries = 0;
    for (int i = 0; i < t->childCount(); ++i) {
        const DBTreeViewUnit::TNodeData* d = FTree->NodeData(t->child(i));
        // Exactly one index may be marked primary, and its children are the two key columns in key
        // order. A key with two columns shows that the mark is set on both of them and on no other
        // column.
        if (d->NodeDataType == TNodeDataType::ndtIndex && d->IsPrimary) {
            ++primaries;
            EXPECT_EQ(Children(t->child(i), TNodeDataType::ndtIndexColunm, *FTree),
                      QStringList({"受注番号", "行番号"}));
        }
        if (d->NodeDataType == TNodeDataType::ndtColunm) {
            EXPECT_EQ(d->FieldData.PRIMARY_KEY, d->Caption == "受注番号" || d->Caption == "行番号")
                << d->Caption.toStdString();
        }
    }
    EXPECT_EQ(primaries, 1);

    // The panel shows the table whichever of its nodes has the focus.
    QTreeWidgetItem* column = t->child(2);
    // A child gets the focus instead of the table, and the name box and both grids must still
    // describe the table above it.
    FTree->VTree->setCurrentItem(column);
    EXPECT_TRUE(FTree->EditTableName->text().endsWith(" 受注")) << FTree->EditTableName->text().toStdString();
    EXPECT_EQ(Captions(FTree->GrvField),
              QStringList({"フィールド名", "データ型", "サイズ", "必須", "デフォルト"}));
    EXPECT_EQ(Captions(FTree->GrvIndex), QStringList({"フィールド名", "プライマリ", "ﾕﾆｰｸ"}));
    const QStringList fields = Rows(FTree->GrvField);
    ASSERT_EQ(fields.size(), 6);
    EXPECT_TRUE(fields[0].startsWith("受注番号|")) << fields[0].toStdString();
    // The cells are name, type, size, required and default, so a mark between two bars is the
    // required column: "✓" for the key column, "-" for the nullable qty.
    EXPECT_TRUE(fields[0].contains("|✓|")) << "not nullable: " << fields[0].toStdString();
    EXPECT_TRUE(fields[3].startsWith("qty|") && fields[3].contains("|-|")) << fields[3].toStdString();
    EXPECT_TRUE(fields[2].contains("なし")) << "the default: " << fields[2].toStdString();
    ASSERT_EQ(FTree->CmbIndex->count(), int(indexes.size()));
    // findText gives -1 when the index is missing from the box. The assertion stops the test
    // there, as the grid's rows below would then belong to no chosen index.
    const int unique = FTree->CmbIndex->findText("受注_商品");
    ASSERT_GE(unique, 0);
    FTree->CmbIndex->setCurrentIndex(unique);
    // Each row is field, primary, unique. This index is unique without being the primary key, and
    // its columns come in index order, with 商品 before 行番号.
    EXPECT_EQ(Rows(FTree->GrvIndex), QStringList({"商品|-|✓", "行番号|-|✓"}));
    t->setExpanded(true);
    SaveScreenshot(FTree.get(), QStringLiteral("dbtree_") + EngineName(GetParam()));
}

TEST_P(DBTree, AQuoteInTheTableNameStillFindsItsIndexRows) {
    FTree->ExpandNode(Top());
    QTreeWidgetItem* t = Table(QStringLiteral("o'hara"));
    ASSERT_TRUE(t);
    FTree->ExpandNode(t);
    EXPECT_EQ(Children(t, TNodeDataType::ndtColunm, *FTree), QStringList({"id", "v"}));
    // Only contains is checked, since the engines differ: PostgreSQL makes an index for the
    // primary key, while SQLite's INTEGER PRIMARY KEY is the rowid and needs none.
    EXPECT_TRUE(Children(t, TNodeDataType::ndtIndex, *FTree).contains("ix_o'hara_v"));
}

TEST_P(DBTree, TheOpenCommandsHandTheMainWindowAQuotedSelectThatRuns) {
    FTree->ExpandNode(Top());
    FTree->VTree->setCurrentItem(Top());
    FTree->ActionList1->UpdateActions();
    EXPECT_FALSE(FTree->ActSelectExecute10->Enabled()) << "the focus is not on a table";
    QTreeWidgetItem* t = Table(QStringLiteral("o'hara"));
    ASSERT_TRUE(t);
    FTree->VTree->setCurrentItem(t);
    FTree->ActionList1->UpdateActions();
    ASSERT_TRUE(FTree->ActSelectExecute10->Enabled());
    // Each command is paired with the record-count mode it must pass on; the table and the caption
    // stay the same for all four.
    const struct {
        TAction* Action;
        TCurrentMaxRecordCount Mode;
    } cases[] = {{FTree->ActSelectExecute10, TCurrentMaxRecordCount::cmr10},
                 {FTree->ActSelectExecute100, TCurrentMaxRecordCount::cmr100},
                 {FTree->ActSelectExecute, TCurrentMaxRecordCount::cmrAll},
                 {FTree->ActSelectExecuteNative, TCurrentMaxRecordCount::cmrNative}};
    for (const auto& c : cases) {
        // Emptied before each command, so a size of 1 means that this command called the main
        // window exactly once.
        FMain.Calls.clear();
        c.Action->Execute();
        ASSERT_EQ(FMain.Calls.size(), 1u) << c.Action->Name().toStdString();
        EXPECT_EQ(FMain.Calls[0].Caption, "o'hara");
        EXPECT_EQ(FMain.Calls[0].Mode, c.Mode);
    }
    // The list still holds the call of the loop's last command, the native one, so that is the SQL
    // checked and run below.
    const QString sql = FMain.Calls[0].Sql;
    EXPECT_TRUE(sql.contains("\"o'hara\"")) << sql.toStdString();
    if (GetParam() == TEngine::Postgres) {
        // Only PostgreSQL has a schema of the test's own, and it must be named and quoted in the
        // text.
        EXPECT_TRUE(sql.contains(u'"' + FSchema + u'"')) << sql.toStdString();
    }
    EXPECT_EQ(Select(sql), QStringList({"1|x"}));

    // A closing quote inside a name is doubled, so the text still names that table.
    Sql(QStringLiteral("CREATE TABLE \"say \"\"x\"\"\" (n INTEGER)"));
    // Inside a quoted name two quotes stand for one, so the table is called say "x". Its only
    // value, 7, shows that the SELECT reached this table.
    Sql(QStringLiteral("INSERT INTO \"say \"\"x\"\"\" VALUES (7)"));
    // The table was made after the top node was opened, so the tree learns of it only through a
    // refresh.
    FTree->ActRefresh->Execute();
    QTreeWidgetItem* odd = Table(QStringLiteral("say \"x\""));
    ASSERT_TRUE(odd);
    EXPECT_EQ(Select(FTree->MakeSelectSQL(odd)), QStringList({"7"}));
}

TEST_P(DBTree, TheCountCommandFollowsTheConnectionsSetting) {
    FTree->ExpandNode(Top());
    FTree->VTree->setCurrentItem(Table(QStringLiteral("customers")));
    FConn->SetQueryRecCount(true);
    // The signal is sent by hand, so the menu's preparation runs without a popup opening and
    // waiting for input. It brings the check mark and the visible commands in line with the
    // connection.
    emit FTree->PopOpen->aboutToShow();
    EXPECT_TRUE(FTree->ActSelectCount->Checked());
    EXPECT_EQ(FTree->ActSelectExecuteNative->Visible(), !FConn->NativeDatasetName().isEmpty());
    // The setting was switched on above, so running the command has to turn it off on the
    // connection itself, not just clear the check mark.
    FTree->ActSelectCount->Execute();
    EXPECT_FALSE(FConn->QueryRecCount());
}

TEST_P(DBTree, NothingLoadsWithoutAnOpenConnection) {
    // A data module that was given no connection replaces the fixture's one. Expanding must then
    // leave the node empty without failing, and refresh must be off.
    TTestDatMod none;
    FTree->SetDatMod(&none);
    FTree->ExpandNode(Top());
    EXPECT_EQ(Top()->childCount(), 0);
    FTree->ActionList1->UpdateActions();
    EXPECT_FALSE(FTree->ActRefresh->Enabled());
}

// The tool bar's drop-down and the tree's popup offer the same commands of the tree's own list,
// each by its id; the whole picture, with a table focused, is written beside the screenshots as
// db_tree_commands_<engine>.txt.
TEST_P(DBTree, TheToolBarAndThePopupRunCommandsOfTheTreesOwnList) {
    FTree->ExpandNode(Top());
    FTree->VTree->setCurrentItem(Table(QStringLiteral("customers")));
    emit FTree->PopOpen->aboutToShow();
    FTree->ActionList1->UpdateActions();
    QToolButton* select = nullptr;
    // The button is recognised by its default action, not by position or caption, so the tool bar
    // may be rearranged without breaking the test.
    for (QToolButton* b : FTree->ToolBar->findChildren<QToolButton*>())
        if (b->defaultAction() == FTree->ActSelectTop->Action())
            select = b;
    ASSERT_TRUE(select && select->menu());
    // The ids are compared in menu order, with "-" for the separator. QMenu::actions() also lists
    // hidden actions, so the native command is expected even where the connection does not offer
    // it.
    const QString ids = QStringLiteral("ActSelectExecute10 ActSelectExecute100 ActSelectExecute "
                                       "ActSelectExecuteNative - ActSelectCount");
    for (QMenu* menu : {select->menu(), FTree->PopOpen}) {
        QStringList shown;
        for (QAction* a : menu->actions()) {
            shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            if (!a->isSeparator()) {
                // The same QAction object is required, not one with an equal id: a copy in a menu
                // would not follow the list's enabled and checked states.
                EXPECT_EQ(FTree->ActionList1->Find(a->objectName())->Action(), a) << a->text().toStdString();
            }
        }
        EXPECT_EQ(shown.join(u' '), ids);
    }
    // Opening a file for writing does not create its folder, and this test may run before any
    // screenshot has been saved.
    QDir().mkpath(ScreenshotFolder());
    QFile file(
        QDir(ScreenshotFolder())
            .filePath(
                QStringLiteral("db_tree_commands_%1.txt").arg(QString::fromLatin1(EngineName(GetParam())))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The dump is written for people to compare; the test checks that the file opens but not what
    // it contains.
    file.write((DumpCommands(*FTree->ActionList1) + QStringLiteral("tool bar\n") +
                DumpPlacements(FTree->ToolBar) + QStringLiteral("drop-down\n") +
                DumpPlacements(select->menu()) + QStringLiteral("popup\n") + DumpPlacements(FTree->PopOpen))
                   .toUtf8());
}

// Each test runs once per engine, with the engine's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, DBTree, ::testing::Values(TEngine::Sqlite, TEngine::Postgres),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
