// One Firebird table's columns, loaded when the table is first shown, against the real server:
// the rows are the ones the whole schema's fetch gives for that table, and reading them asks the
// server for that table's columns only.
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include "Platform/Data/Field.h"
#include "Platform/Data/FieldDefs.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// A module on a saved connection to the test's database, connected with the schema read.
struct TFbSchemaModule {
    TXMLSettingType Setting = NewSetting();
    TXMLConnectionType Node;
    TConnectionInfo Info;
    std::unique_ptr<TUnidacConnectionMod> Mod;

    TFbSchemaModule(const QString& path, bool allColumns) {
        Node = Setting.Connection().Add();
        Node.SetConnectionName(QStringLiteral("FB一表"));
        Node.SetConnectionType(QStringLiteral("UniDAC"));
        Node.SetKakoi(QStringLiteral("\""));
        Node.SetAllColumnSchema(allColumns);
        TUnidacConnectionMod::SetAsyncExec(Node, false);
        TUnidacConnectionMod::SetConnectionNode(
            Node, QStringList{"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                              "Port=" + TestServerValue("FB", "PORT"), "Database=" + path,
                              "Username=" + TestServerValue("FB", "USER"),
                              "Password=" + TestServerValue("FB", "PASSWORD")}
                      .join(u'\n'));
        Info.SetConnectionName(QStringLiteral("FB一表"));
        Info.SetConnetionNode(Node);
        Mod = std::make_unique<TUnidacConnectionMod>();
        Mod->AfterConstruction();
        Mod->SetConnectionInfo(&Info);
        Mod->SetDoGetSchemaFromDB(true);
        Mod->SetTemporaryMode(true); // no cache file
        Mod->Open();
    }
    ~TFbSchemaModule() {
        Mod->BeforeDestruction();
        Mod.reset();
    }
    // Every cell of the table's column rows, in the list's order, "~" for NULL.
    QStringList ColumnRows(const QString& table) {
        TMemTable& f = Mod->FieldSchemaClt();
        QStringList out;
        for (f.First(); !f.Eof(); f.Next()) {
            if (f.FieldByName(QStringLiteral("TABLE_NAME"))->AsString() != table)
                continue;
            QStringList cells;
            for (int i = 0; i < f.FieldDefs().Count(); ++i) {
                TField* c = f.FieldByName(f.FieldDefs()[i].Name);
                cells << (c->IsNull() ? QStringLiteral("~") : c->AsString());
            }
            out << cells.join(u'|');
        }
        return out;
    }
    int TableNo(const QString& table) {
        TMemTable& t = Mod->TableSchemaClt();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("TABLE_NAME"))->AsString() == table)
                return t.FieldByName(QStringLiteral("TABLE_NO"))->AsInteger();
        return -1;
    }
};

class FbOneTableColumns : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        QString why;
        if (!FbServerConfigured(&why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FDb = std::make_unique<TFbTestDatabase>();
        auto c = MakeFbConnection(FDb->Path);
        c->Connect();
        for (const char* sql : {
                 "CREATE DOMAIN D_CODE AS VARCHAR(12) DEFAULT 'none' NOT NULL",
                 "CREATE TABLE FB_ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CODE D_CODE, NAME VARCHAR(40) "
                 "DEFAULT '名無し', AMOUNT NUMERIC(10,2), RATE DOUBLE PRECISION, MADE TIMESTAMP,"
                 " FLAG CHAR(3) CHARACTER SET OCTETS, NOTE BLOB SUB_TYPE TEXT, \"列 日本語\" SMALLINT)",
                 "COMMENT ON TABLE FB_ORDERS IS '注文'",
                 "COMMENT ON COLUMN FB_ORDERS.AMOUNT IS '金額'",
                 "CREATE TABLE FB_ORDERS2 (ID BIGINT NOT NULL, NAME VARCHAR(10))",
                 "CREATE TABLE FB_ITEMS (ITEM_ID INTEGER NOT NULL, LABEL VARCHAR(20))",
                 "CREATE VIEW FB_V_ORDERS AS SELECT ID, NAME FROM FB_ORDERS",
             })
            Exec(*c, QString::fromUtf8(sql));
        if (c->InTransaction())
            c->Commit();
    }
    void TearDown() override {
        FDb.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    std::unique_ptr<TFbTestDatabase> FDb;
    bool FOldAutoSave = false;
};

TEST_F(FbOneTableColumns, ATableShownTakesTheRowsTheWholeFetchGivesAndReadsOnlyItsOwn) {
    // In the order of the whole fetch, so the running column numbers agree; each table shown
    // in the whole fetch's module too, for its key flags.
    const QStringList tables{"FB_ITEMS", "FB_ORDERS", "FB_ORDERS2", "FB_V_ORDERS"};
    QStringList whole;
    {
        TFbSchemaModule all(FDb->Path, true);
        for (const QString& t : tables) {
            all.Mod->GetScheamaOfTable(all.TableNo(t), QString(), QString(), t);
            whole << all.ColumnRows(t);
        }
    }
    ASSERT_EQ(whole.size(), 2 + 9 + 2 + 2);
    TFbSchemaModule lazy(FDb->Path, false);
    ASSERT_TRUE(lazy.Mod->FieldSchemaClt().IsEmpty());
    QStringList shown;
    // The rows of the column rowset as the import leaves it.
    int read = -1;
    lazy.Mod->ColumnInfoQry.DataSet().BeforeClose = [&read](TDataSet& ds) { read = ds.RecordCount(); };
    for (const QString& t : tables) {
        read = -1;
        lazy.Mod->GetScheamaOfTable(lazy.TableNo(t), QString(), QString(), t);
        // The server answered that table's columns, not every table's (FB_ORDERS2 shares a
        // prefix and column names).
        EXPECT_EQ(read, lazy.ColumnRows(t).size()) << t.toStdString();
        shown << lazy.ColumnRows(t);
    }
    lazy.Mod->ColumnInfoQry.DataSet().BeforeClose = nullptr;
    EXPECT_EQ(shown, whole);
}

} // namespace
