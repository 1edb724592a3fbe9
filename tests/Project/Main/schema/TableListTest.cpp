// The table list over a real SQLite schema: groups by table type in list order, logical names and
// remarks, pictures, the filter box, the selection the main window reads and the open commands.
#include "Project/Main/schema/TableListUnit.h"
#include "SchemaPaneSupport.h"
#include "tests/support/CommandDump.h"
#include "tests/support/Screenshot.h"

#include "Platform/Ui/ActionList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

using namespace SchemaPaneTest;

namespace {

// Each test calls SetList itself, after it has arranged the table types, remarks or logical-name
// mode it wants to see, because SetUp leaves the tree unfilled.
class TableList : public ::testing::Test, protected TSchemaFixture {
protected:
    void SetUp() override {
        QString why;
        ASSERT_TRUE(Start(TEngine::Sqlite, QStringLiteral("\""), why)) << why.toStdString();
        FList = std::make_unique<TFrameTableList>();
        FList->resize(420, 300);
        FList->SetDatMod(&FDat);
        FList->SetUseJapaneseDef(FConn->TableDef().JapaneseModeEnabled());
    }
    void TearDown() override {
        // The frame goes first because it works through FDat, whose connection Stop destroys.
        FList.reset();
        Stop();
    }
    // The tree as "group" and "  table|logical|remark|image" lines.
    QStringList Tree() {
        // The last number on a line is the picture index. Children carry two leading spaces, by
        // which Tables tells them from groups.
        QStringList out;
        QTreeWidget* t = FList->VTreeTableList;
        for (int g = 0; g < t->topLevelItemCount(); ++g) {
            QTreeWidgetItem* top = t->topLevelItem(g);
            out << top->text(0) + u'|' + QString::number(FList->NodeImageIndex(top));
            for (int c = 0; c < top->childCount(); ++c) {
                QTreeWidgetItem* n = top->child(c);
                out << QStringLiteral("  ") + n->text(0) + u'|' + n->text(1) + u'|' + n->text(2) + u'|' +
                           QString::number(FList->NodeImageIndex(n));
            }
        }
        return out;
    }
    QStringList Tables() {
        QStringList out;
        for (const QString& l : Tree())
            if (l.startsWith(QStringLiteral("  ")))
                out << l;
        return out;
    }
    // Rewrites the type, schema and remark of the schema table's rows and rebuilds the table list.
    void Retype(const std::vector<std::tuple<QString, QString, QString>>& rows) {
        // Edits the connection's in-memory schema rows, not the database, so types that SQLite
        // does not have can be tried. The emptied schema also shortens the group caption from
        // "TABLE  main" to "TABLE". Rows not named keep their values, and the tree changes only at
        // the next SetList.
        TMemTable& t = FConn->TableSchemaClt();
        for (const auto& [name, type, comment] : rows) {
            ASSERT_TRUE(t.Locate(QStringLiteral("TABLE_NAME"), name)) << name.toStdString();
            t.Edit();
            t.FieldByName(QStringLiteral("TABLE_TYPE"))->SetAsString(type);
            t.FieldByName(QStringLiteral("TABLE_SCHEMA"))->SetAsString(QString());
            t.FieldByName(QStringLiteral("COMMENT"))->SetAsString(comment);
            t.Post();
        }
        FConn->MakeDBTableList();
    }
    std::unique_ptr<TFrameTableList> FList;
};

TEST_F(TableList, TablesAreGroupedByTypeInListOrderWithLogicalNamesAndPictures) {
    FList->SetList();
    // The logical names and remarks come from the workbook, which has no entry for v_orders, so
    // its two cells are empty.
    EXPECT_EQ(Tree(), (QStringList{"TABLE  main|10", "  customers|顧客||86",
                                   "  受注|受注明細|受注の明細行|86", "VIEW  main|10", "  v_orders|||87"}))
        << Tree().join("\n").toStdString();
    EXPECT_FALSE(FList->VTreeTableList->isColumnHidden(TFrameTableList::TlcJapanesName));
    EXPECT_FALSE(FList->VTreeTableList->isColumnHidden(TFrameTableList::TlcComment));
    // The first table of the first group is the one the field list shows.
    EXPECT_TRUE(FList->NeedSetFieldList());
    // No test code has selected anything yet: SetList itself focuses the first table, not the
    // group above it, and raises the flag.
    EXPECT_EQ(FList->SelectedTableIndex(), TableIndex(QStringLiteral("customers")));
}

TEST_F(TableList, TypesMakeGroupsExactlyAndChooseThePicture) {
    // "table" and "TABLE" must give two groups, while both give their tables picture 86. The empty
    // type falls under the caption 不明 with picture 49.
    Retype({{QStringLiteral("customers"), QStringLiteral("table"), QStringLiteral("ABC の一覧")},
            {QStringLiteral("v_orders"), QStringLiteral(""), QString()},
            {QStringLiteral("受注"), QStringLiteral("TABLE"), QStringLiteral("受注の明細行")}});
    FList->SetList();
    EXPECT_EQ(Tree(), (QStringList{"table|10", "  customers|顧客|ABC の一覧|86", "不明|10", "  v_orders|||49",
                                   "TABLE|10", "  受注|受注明細|受注の明細行|86"}))
        << Tree().join("\n").toStdString();
    // The picture follows the kind of type and not its exact text: lower-case "view" gets 87 just
    // as "MATERIALIZED VIEW" does, and "SYNONYM" gets 49, the same as an empty type.
    struct TPicture {
        const char* Type;
        int Image;
    } pictures[] = {{"SYSTEM TABLE", 86}, {"MATERIALIZED VIEW", 87}, {"SYNONYM", 49}, {"view", 87}};
    for (const TPicture& p : pictures) {
        Retype({{QStringLiteral("v_orders"), QString::fromLatin1(p.Type), QString()}});
        FList->SetList();
        // indexOf compares whole lines, so a wrong picture gives -1 and the check fails with the
        // tree printed.
        const int row = int(Tree().indexOf(QStringLiteral("  v_orders|||%1").arg(p.Image)));
        EXPECT_GE(row, 0) << p.Type << "\n" << Tree().join("\n").toStdString();
    }
}

TEST_F(TableList, TheFilterFindsLogicalNamesAndRemarksWhateverTheCase) {
    // Only customers is changed, so the other two tables keep their "main" schema and their own
    // groups.
    Retype({{QStringLiteral("customers"), QStringLiteral("TABLE"), QStringLiteral("ABC の一覧")}});
    FList->SetList();
    FList->EditFilter->setEditText(QStringLiteral("abc"));
    // Typing alone switches the narrowing command on. "abc" matches the remark "ABC の一覧" despite
    // the case, and groups left without a match disappear.
    EXPECT_TRUE(FList->ActSibori->Checked());
    EXPECT_EQ(Tree(), (QStringList{"TABLE|10", "  customers|顧客|ABC の一覧|86"}))
        << Tree().join("\n").toStdString();
    FList->EditFilter->setEditText(QStringLiteral("明細"));
    EXPECT_EQ(Tables(), QStringList{"  受注|受注明細|受注の明細行|86"});
    // A table filtered out cannot be selected: the top node is focused instead.
    FList->SetSelectedTableIndex(TableIndex(QStringLiteral("customers")));
    // The top node is a group, which stands for no table, so the selected index is -1.
    EXPECT_EQ(FList->VTreeTableList->currentItem(), FList->VTreeTableList->topLevelItem(0));
    EXPECT_EQ(FList->SelectedTableIndex(), -1);
    // Clearing the box turns the filter off and shows every table.
    FList->EditFilter->setEditText(QString());
    EXPECT_FALSE(FList->ActSibori->Checked());
    EXPECT_EQ(Tables().size(), 3);
    FList->SetSelectedTableIndex(TableIndex(QStringLiteral("v_orders")));
    EXPECT_EQ(FList->SelectedTableIndex(), TableIndex(QStringLiteral("v_orders")));
}

TEST_F(TableList, WithoutLogicalNamesOrRemarksOnlyTheNameColumnFillsTheWidth) {
    // The remarks come from the same workbook as the logical names, so turning the definitions off
    // empties both columns and both are hidden.
    FList->SetUseJapaneseDef(false);
    FList->SetList();
    EXPECT_TRUE(FList->VTreeTableList->isColumnHidden(TFrameTableList::TlcJapanesName));
    EXPECT_TRUE(FList->VTreeTableList->isColumnHidden(TFrameTableList::TlcComment));
    EXPECT_EQ(FList->VTreeTableList->header()->sectionResizeMode(TFrameTableList::TlcName),
              QHeaderView::Stretch);
}

TEST_F(TableList, FocusChangesRaiseTheFlagAndEnterOpensTheTable) {
    FList->SetList();
    // SetList leaves the flag raised, so it is lowered first; otherwise the next check would pass
    // without the selection doing anything.
    FList->SetNeedSetFieldList(false);
    FList->SetSelectedTableIndex(TableIndex(QStringLiteral("受注")));
    EXPECT_TRUE(FList->NeedSetFieldList());
    int opened = 0;
    // The handler is replaced by a counter, so the key press is counted without a table being
    // opened.
    FList->ActOpenTable->OnExecute = [&](TAction*) { ++opened; };
    FList->show();
    FList->VTreeTableList->setFocus();
    QTest::keyClick(FList->VTreeTableList, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    // Clearing must also drop the selection: the index has to become -1 and not stay on 受注.
    FList->ClearList();
    EXPECT_EQ(FList->VTreeTableList->topLevelItemCount(), 0);
    EXPECT_EQ(FList->SelectedTableIndex(), -1);
    FList->SetSelectedTableIndex(0); // nothing happens in an empty tree
    EXPECT_EQ(FList->VTreeTableList->currentItem(), nullptr);
}

TEST_F(TableList, TheMenuShowsTheLimiterAndTheCountSwitchGoesToTheConnection) {
    FList->SetList();
    // The limiter is set after the list is filled, and the caption is worked out when the menu is
    // about to show. Emitting the signal runs that step without opening a popup; a limit of 500
    // gives "500件".
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(500);
    emit FList->dxBarPopupMenu1->aboutToShow();
    EXPECT_EQ(FList->ActOpenTable->Caption(), QStringLiteral("すべて取得 (リミッター:500件)"));
    EXPECT_EQ(FList->ActOpenTableNative->Visible(), !FConn->NativeDatasetName().isEmpty());
    // Starting from false makes the result certain: one execution of the switch must leave the
    // connection's own setting true.
    FConn->SetQueryRecCount(false);
    ASSERT_TRUE(FList->ActSelectCount->Execute());
    EXPECT_TRUE(FConn->QueryRecCount());
}

// The popup shows commands of the table list's own list, each by its id; the whole picture is
// written beside the screenshots as table_list_commands.txt.
TEST_F(TableList, ThePopupRunsCommandsOfTheListsOwn) {
    FList->SetList();
    // Brings the command states up to date before they are dumped below.
    FList->ActionList1->UpdateActions();
    QSet<QString> ids;
    for (TAction* a : FList->ActionList1->Actions()) {
        EXPECT_FALSE(ids.contains(a->Name())) << a->Name().toStdString();
        ids.insert(a->Name());
    }
    int entries = 0;
    for (QAction* a : FList->dxBarPopupMenu1->actions()) {
        if (a->isSeparator())
            continue;
        // The entry's object name must lead back to a command in the list, and that command must
        // own this very action, so a copy with the same name would fail. Separators have no
        // command and are skipped.
        TAction* command = FList->ActionList1->Find(a->objectName());
        EXPECT_TRUE(command && command->Action() == a) << a->text().toStdString();
        ++entries;
    }
    EXPECT_GE(entries, 5);
    // The folder may not exist yet when this test runs before any screenshot is saved, and opening
    // the file does not create it.
    QDir().mkpath(ScreenshotFolder());
    QFile file(QDir(ScreenshotFolder()).filePath(QStringLiteral("table_list_commands.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((DumpCommands(*FList->ActionList1) + QStringLiteral("popup\n") +
                DumpPlacements(FList->dxBarPopupMenu1))
                   .toUtf8());
}

} // namespace
