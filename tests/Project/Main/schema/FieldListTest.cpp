// The field list and the index frame over real SQLite and PostgreSQL schemas: the columns and
// logical names of the shown table, the marks and conditions that build the SELECT (run on the
// database afterwards), sort positions, the filter box, the indexes and the open commands.
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/IndexFrame.h"
#include "SchemaPaneSupport.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/ActionList.h"

#include <QComboBox>
#include <QLineEdit>

using namespace SchemaPaneTest;

namespace {

class FieldList : public ::testing::TestWithParam<TEngine>, protected TSchemaFixture {
protected:
    void SetUp() override {
        QString why;
        if (!Start(GetParam(), QStringLiteral("\""), why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FList = std::make_unique<TFrameFieldList>();
        FList->resize(700, 400);
        FList->SetDatMod(&FDat);
        FList->DoCloneCursor(true);
    }
    void TearDown() override {
        FList.reset();
        Stop();
    }
    // The shown rows as "field|field" lines of the displayed cursor.
    QStringList Shown(const QStringList& fields) {
        QStringList out;
        TMemTable& c = FList->SchemaCltClone();
        for (c.First(); !c.Eof(); c.Next()) {
            QStringList cells;
            for (const QString& f : fields)
                cells << (c.FieldByName(f)->IsNull() ? QStringLiteral("<null>")
                                                     : c.FieldByName(f)->AsString());
            out << cells.join(u'|');
        }
        return out;
    }
    void Show(const QString& table) {
        const int i = TableIndex(table);
        ASSERT_GE(i, 0) << table.toStdString();
        LoadTable(i);
        FList->SetTableIndex(i);
    }
    std::unique_ptr<TFrameFieldList> FList;
};

TEST_P(FieldList, Dump) {
    for (const TTableInfo& e : FConn->DBTableList())
        qDebug() << e.TableNo << e.SchemaName << e.CatalogName << e.TableTypeName << e.TableName
                 << e.JapaneseTableName << e.Comment;
    Show(QStringLiteral("受注"));
    qDebug().noquote() << Shown({"TABLE_NO", "COLUMN_NO", "COLUMN_NAME", "JAPANESE_COLUMN_NAME", "IS_PRIMARY",
                                 "IS_NULLABLE", "DATA_TYPE", "DATA_TYPE_NAME", "SIZE", "DEFAULT_VALUE",
                                 "COMMENT"})
                              .join("\n");
    qDebug() << FList->UseJapaneseDef() << FList->EditTableName->text()
             << FList->EditJapaneseTableName->text();
    qDebug() << FList->FrIndex->CmbIndex->count();
    for (int i = 0; i < FList->FrIndex->CmbIndex->count(); ++i)
        qDebug() << FList->FrIndex->CmbIndex->itemText(i);
    qDebug().noquote() << FList->MakeSelectSQL();
}

INSTANTIATE_TEST_SUITE_P(Engines, FieldList, ::testing::Values(TEngine::Sqlite, TEngine::Postgres),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
