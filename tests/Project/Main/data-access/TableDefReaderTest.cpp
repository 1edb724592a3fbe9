// Table definitions read from workbooks laid out by position, with workbooks the tests write.
#include "Platform/Data/Field.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/TableDefReaderUnit.h"

#include "tests/support/QtPrint.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The rows of a reader table as "index|schema|name|japanese|comment" (columns: no schema).
QStringList ReaderRows(TMemTable& t) {
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList parts;
        for (int i = 0; i < t.FieldCount(); ++i)
            parts << t.Fields()[i]->AsString();
        out << parts.join(u'|');
    }
    return out;
}

TEST(TableDefCell, ParsesColumnColonRowOrCountsAsNotSet) {
    struct TCase {
        const char* Text;
        int Col, Row;
    } cases[] = {
        {"2:5", 1, 4},   {" 2:5 ", 1, 4}, {"1:1", 0, 0}, {"2;5", -1, -1}, {"2:5:1", -1, -1},
        {"B:5", -1, -1}, {"", -1, -1},    {":", -1, -1}, {"2:x", -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TTableDefCell cell = ParseTableDefCell(QString::fromUtf8(c.Text));
        EXPECT_EQ(cell.Col, c.Col);
        EXPECT_EQ(cell.Row, c.Row);
    }
}

class TableDefReaderTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
};

// One workbook with a list sheet: tables from row 3 (schema, name, Japanese name, remark in
// columns A-D), columns on a sheet per table from row 5 (A-C).
TEST_F(TableDefReaderTest, AListSheetAndASheetPerTable) {
    const QString file = Path("defs.xlsx");
    {
        TWorkbookWriter w(file);
        const int list = w.AddSheet("テーブル一覧");
        w.WriteText(list, 1, 1, "物理名");
        const char* rows[][4] = {{"dbo", "m_customer", "顧客マスタ", "得意先"},
                                 {"", "m_order", "受注", ""},
                                 {"", "m_none", "シートなし", ""},
                                 {"", "  ", "名前が空白", ""},
                                 {"", " m_pad ", "空白付き", ""}};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                w.WriteText(list, c, 2 + r, QString::fromUtf8(rows[r][c]));
        const int customer = w.AddSheet("m_customer");
        w.WriteText(customer, 0, 4, "id");
        w.WriteText(customer, 1, 4, "顧客ID");
        w.WriteText(customer, 0, 5, "name");
        w.WriteText(customer, 1, 5, "顧客名");
        w.Merge(customer, {2, 4, 2, 5}, "二行に渡る備考");
        // The physical name has no sheet; the Japanese one has.
        const int order = w.AddSheet("受注");
        w.WriteText(order, 0, 4, "order_no");
        w.WriteText(order, 1, 4, "受注番号");
        w.Save();
    }
    TTableDefReader r;
    r.ReadOneFileWithListDef(file, "テーブル一覧", "1:3", "2:3", "3:3", "4:3", "1:5", "2:5", "3:5");
    EXPECT_EQ(r.GetSheetCount(), 3);
    EXPECT_EQ(ReaderRows(r.TableDataSet()),
              (QStringList{"0|dbo|m_customer|顧客マスタ|得意先", "1||m_order|受注|", "2||m_none|シートなし|",
                           "3|| m_pad |空白付き|"}));
    EXPECT_EQ(
        ReaderRows(r.FieldDataSet()),
        (QStringList{"0|id|顧客ID|二行に渡る備考", "0|name|顧客名|二行に渡る備考", "1|order_no|受注番号|"}));
    EXPECT_FALSE(r.TableDataSet().LogChanges());

    // Read again with another list sheet name: nothing, and the old rows are gone.
    r.ReadOneFileWithListDef(file, "ありません", "1:3", "2:3", "3:3", "4:3", "1:5", "2:5", "3:5");
    EXPECT_EQ(r.TableDataSet().RecordCount(), 0);
    EXPECT_EQ(r.FieldDataSet().RecordCount(), 0);
    // A workbook that cannot be loaded yields nothing.
    r.ReadOneFileWithListDef(Path("none.xlsx"), "テーブル一覧", "1:3", "2:3", "3:3", "4:3", "1:5", "2:5",
                             "3:5");
    EXPECT_EQ(r.TableDataSet().RecordCount(), 0);
}

// A list ends after 100 blank rows in a row; 99 do not end it.
TEST_F(TableDefReaderTest, OneHundredBlankRowsEndTheList) {
    for (int gap : {99, 100, 101}) {
        SCOPED_TRACE(gap);
        const QString file = Path(QStringLiteral("gap%1.xlsx").arg(gap));
        {
            TWorkbookWriter w(file);
            const int s = w.AddSheet("list");
            for (int row = 3; row <= 10; ++row)
                w.WriteText(s, 0, row - 1, QStringLiteral("t%1").arg(row));
            w.WriteText(s, 0, 10 + gap, "after_the_gap"); // row 11 + gap
            w.Save();
        }
        TTableDefReader r;
        r.ReadOneFileWithListDef(file, "list", "", "1:3", "", "", "", "", "");
        const QStringList rows = ReaderRows(r.TableDataSet());
        ASSERT_GE(rows.size(), 8);
        EXPECT_EQ(rows.size(), gap < 100 ? 9 : 8) << rows.last().toStdString();
        EXPECT_EQ(rows.last().contains("after_the_gap"), gap < 100);
    }
}

// The blank rows are counted again from every taken row: 99 blank rows between tables, twice,
// end nothing, for the columns of a table sheet as for the list.
TEST_F(TableDefReaderTest, BlankRowsAreCountedAgainAfterEachTakenRow) {
    const QString file = Path("spread.xlsx");
    {
        TWorkbookWriter w(file);
        const int list = w.AddSheet("list");
        const int columns = w.AddSheet("t0");
        for (int i = 0; i < 3; ++i) {
            w.WriteText(list, 0, i * 100, QStringLiteral("t%1").arg(i));
            w.WriteText(columns, 0, i * 100, QStringLiteral("c%1").arg(i));
        }
        w.Save();
    }
    TTableDefReader r;
    r.ReadOneFileWithListDef(file, "list", "", "1:1", "", "", "1:1", "", "");
    EXPECT_EQ(ReaderRows(r.TableDataSet()), (QStringList{"0||t0||", "1||t1||", "2||t2||"}));
    EXPECT_EQ(ReaderRows(r.FieldDataSet()), (QStringList{"0|c0||", "0|c1||", "0|c2||"}));
}

// The list starts at the lower row of the name cell and the Japanese-name cell.
TEST_F(TableDefReaderTest, ReadingStartsAtTheLowerOfTheNameCells) {
    const QString file = Path("start.xlsx");
    {
        TWorkbookWriter w(file);
        const int s = w.AddSheet("list");
        w.WriteText(s, 0, 3, "row4");
        w.WriteText(s, 1, 3, "四行目");
        w.WriteText(s, 0, 4, "row5");
        w.WriteText(s, 1, 4, "五行目");
        w.Save();
    }
    TTableDefReader r;
    r.ReadOneFileWithListDef(file, "list", "", "1:4", "2:5", "", "", "", "");
    EXPECT_EQ(ReaderRows(r.TableDataSet()), (QStringList{"0||row5|五行目|"}));
}

// Each sheet one table: a sheet whose name cell is blank uses no index.
TEST_F(TableDefReaderTest, EachSheetIsOneTable) {
    const QString file = Path("sheets.xlsx");
    {
        TWorkbookWriter w(file);
        const char* names[] = {"m_a", "", "m_b"};
        for (const char* n : names) {
            const int s =
                w.AddSheet(QString::fromUtf8(n).isEmpty() ? QStringLiteral("表紙") : QString::fromUtf8(n));
            w.WriteText(s, 1, 0, QString::fromUtf8(n));
            w.WriteText(s, 1, 1, QStringLiteral("%1の表").arg(QString::fromUtf8(n)));
            w.WriteText(s, 0, 3, QStringLiteral("%1_id").arg(QString::fromUtf8(n)));
            w.WriteText(s, 1, 3, "番号");
        }
        w.Save();
    }
    TTableDefReader r;
    r.ReadOneFileDef(file, "", "2:1", "2:2", "", "1:4", "2:4", "");
    EXPECT_EQ(ReaderRows(r.TableDataSet()), (QStringList{"0||m_a|m_aの表|", "1||m_b|m_bの表|"}));
    EXPECT_EQ(ReaderRows(r.FieldDataSet()), (QStringList{"0|m_a_id|番号|", "1|m_b_id|番号|"}));
}

// A folder: every .xls, then every .xlsx, subfolders included; one index over all of them; other
// extensions and workbooks that cannot be loaded are passed over.
TEST_F(TableDefReaderTest, AFolderOfWorkbooks) {
    auto write = [&](const QString& path, const QString& table) {
        TWorkbookWriter w(path);
        const int s = w.AddSheet("def");
        w.WriteText(s, 0, 1, table);
        w.WriteText(s, 0, 3, table + "_id");
        w.Save();
    };
    ASSERT_TRUE(QDir(Dir.path()).mkpath("sub"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_TEST_DATA "/workbook/sample.xls"), Path("z.xls")));
    write(Path("b.xlsx"), "m_b");
    write(Path("sub/a.xlsx"), "m_sub");
    write(Path("c.xlsm"), "m_macro");
    {
        QFile bad(Path("bad.xlsx"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a workbook");
    }
    TTableDefReader r;
    r.ReadFolderDef(Dir.path(), "", "1:2", "", "", "1:4", "", "");
    // z.xls (its first sheet names m_customer in A2) comes first as the only .xls.
    EXPECT_EQ(ReaderRows(r.TableDataSet()), (QStringList{"0||m_customer||", "1||m_b||", "2||m_sub||"}));
    EXPECT_EQ(ReaderRows(r.FieldDataSet()), (QStringList{"1|m_b_id||", "2|m_sub_id||"}));
}

TEST_F(TableDefReaderTest, TextsAreCutToTheFieldWidths) {
    const QString file = Path("long.xlsx");
    {
        TWorkbookWriter w(file);
        const int s = w.AddSheet("list");
        w.WriteText(s, 0, 0, QString(60, u'名'));
        w.WriteText(s, 1, 0, QString(250, u'注'));
        w.Save();
    }
    TTableDefReader r;
    r.ReadOneFileWithListDef(file, "list", "", "1:1", "", "2:1", "", "", "");
    r.TableDataSet().First();
    EXPECT_EQ(r.TableDataSet().FieldByName("Name")->AsString(), QString(50, u'名'));
    EXPECT_EQ(r.TableDataSet().FieldByName("Comment")->AsString(), QString(200, u'注'));
}

} // namespace
