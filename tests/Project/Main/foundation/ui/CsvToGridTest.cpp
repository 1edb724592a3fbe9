/*
 * Loads small CSV files through LoadCsvToGrid and checks the columns, bands, widths and rows that
 * result in a banded grid view. The fixture chains a memory table to a model, a controller and the
 * view, and each test writes its input to a temporary folder. Failed loads are covered too: a
 * missing file returns false and a read error throws, and both must leave the view without columns
 * and out of its updating state. Messages go to scripted dialogs, whose answer has to be queued
 * before the load that shows them.
 */
#include "Project/Main/foundation/ui/CsvToGrid.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A banded view over a memory table, as the CSV editor holds one.
class CsvToGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        FModel.SetDataSet(&FTable);
        FView.SetController(&FController);
        // The CSV editor's grid shows no band captions.
        TGridViewOptions options = FView.Options();
        options.BandHeaders = false;
        FView.SetOptions(options);
        FView.resize(560, 240);
        FRowNoStyle.Color = QColor(0xE0, 0xE8, 0xF5);
        FRowNoStyle.TextColor = QColor(0x20, 0x20, 0x20);
    }
    // The counter gives each call its own file, data1.csv, then data2.csv, so a second load in a
    // test never overwrites the first one's input. The file is closed, and its buffer written out,
    // when f goes out of scope at the return. EXPECT is used because ASSERT can't appear in a
    // function that returns a value.
    QString WriteCsv(const QByteArray& bytes) {
        const QString path = FDir.filePath(QStringLiteral("data%1.csv").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Fixes the arguments that most tests share. Tests that need another encoding, other limits or
    // no row number style call LoadCsvToGrid themselves.
    bool Load(const QString& path, bool loadAll = true, const TCsvLoadedEvent& onLoaded = nullptr) {
        return LoadCsvToGrid(&FView, FTable, path, TEncoding(), false, 256, 2, 0, 255, nullptr, &FRowNoStyle,
                             loadAll, onLoaded);
    }

    QTemporaryDir FDir;
    int FFiles = 0;
    // Members are destroyed in reverse order, so the view goes before the controller, the
    // controller before the model and the model before the table. Keep this order, since each one
    // is given a pointer to the one before it.
    TMemTable FTable;
    TDataSetModel FModel;
    TGridDataController FController{&FModel};
    TGridBandedTableView FView;
    TStyle FRowNoStyle;
};

// The header has a repeated name and an empty one. The second 氏名 gets the field name 氏名_2 but
// keeps its caption, and the empty header at zero-based position 3 becomes 列3. The row number
// column comes first, which makes five columns from four fields.
TEST_F(CsvToGridTest, EveryFieldGetsAColumnTheRowNumberInItsOwnBand) {
    int readerRows = -1;
    ASSERT_TRUE(
        Load(WriteCsv(QStringLiteral("社員番号,氏名,氏名,\n1,山田,やまだ,x\n2,佐藤,さとう,y\n").toUtf8()),
             true, [&readerRows](TCSVReader& reader) { readerRows = reader.Count(); }));
    // The reader counts the header line as well, so it reports 3 rows where the view shows 2.
    EXPECT_EQ(readerRows, 3);
    const TGridColumnSet& columns = FView.Columns();
    // The loop below indexes five columns, so a wrong count must end the test here.
    ASSERT_EQ(columns.ColumnCount(), 5);
    ASSERT_GE(columns.BandCount(), 2);
    const struct {
        QString Field, Caption;
        int Band;
    } expected[] = {{CsvRowNoFieldName, "No", 0},
                    {"社員番号", "社員番号", 1},
                    {"氏名", "氏名", 1},
                    {"氏名_2", "氏名", 1},
                    {"列3", "列3", 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(columns.Column(i).FieldName, expected[i].Field);
        EXPECT_EQ(columns.Column(i).Caption, expected[i].Caption);
        EXPECT_EQ(columns.Column(i).BandIndex, expected[i].Band);
    }
    ASSERT_TRUE(columns.Column(0).ContentStyle.has_value());
    EXPECT_EQ(columns.Column(0).ContentStyle->Color, FRowNoStyle.Color);
    EXPECT_FALSE(columns.Column(1).ContentStyle.has_value());
    EXPECT_EQ(FView.RowCount(), 2);
    EXPECT_FALSE(FView.Updating());
}

TEST_F(CsvToGridTest, ALoadReplacesTheColumnsOfTheLastOne) {
    ASSERT_TRUE(Load(WriteCsv("A,B,C\n1,2,3\n")));
    ASSERT_TRUE(Load(WriteCsv("X\n1\n")));
    // Two columns are the row number and X; A, B and C must be gone.
    ASSERT_EQ(FView.Columns().ColumnCount(), 2);
    EXPECT_EQ(FView.Columns().Column(1).FieldName, "X");
}

TEST_F(CsvToGridTest, ColumnsAreSizedToTheirContentOverTheFirstHundredRecords) {
    QByteArray bytes = "A,B\n";
    // Records 0 to 99 hold a single x in A and records 100 to 149 a long run, while B has its one
    // long value in record 3.
    for (int i = 0; i < 150; ++i)
        bytes += (i < 100 ? "x" : "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx") +
                 QByteArray(",") + QByteArray(i == 3 ? "とても長い値がここにあります、とても長い値" : "y") +
                 "\n";
    ASSERT_TRUE(Load(WriteCsv(bytes)));
    const TGridColumnSet& columns = FView.Columns();
    // The long values of A lie past the hundredth record and are not judged; B's long one is.
    EXPECT_LT(columns.Column(1).Width, columns.Column(2).Width / 2);
    // SetUp changes only BandHeaders, so the view's own limit must still equal the default after
    // the load.
    EXPECT_EQ(FView.Options().BestFitMaxRowCount, TGridViewOptions{}.BestFitMaxRowCount);
}

TEST_F(CsvToGridTest, AnUnevenLoadSaysSoAfterTheColumnsAreMade) {
    // The message appears during the load, so its answer is queued first. The record "1" has one
    // field under a header of two, yet the load succeeds with the row number, A and B as columns.
    ScriptedDialogs().ExpectMessage(mrOk);
    ASSERT_TRUE(Load(WriteCsv("A,B\n1\n2,3\n")));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, CsvUnevenMessage);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(FView.Columns().ColumnCount(), 3);
}

TEST_F(CsvToGridTest, AMissingFileLeavesTheViewWithoutColumns) {
    // A good load comes first so that there are columns for the failed one to remove.
    ASSERT_TRUE(Load(WriteCsv("A\n1\n")));
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(Load(FDir.filePath("none.csv")));
    EXPECT_EQ(FView.Columns().ColumnCount(), 0);
    EXPECT_FALSE(FView.Updating());
}

TEST_F(CsvToGridTest, AReadErrorLeavesTheViewUpdatingNoMore) {
    // With 2 where Load passes 256, the three fields of "1,2,3" raise ECSVError. The exception
    // must not leave the view in its updating state or with columns half made.
    EXPECT_THROW(LoadCsvToGrid(&FView, FTable, WriteCsv("A,B\n1,2,3\n"), TEncoding(), false, 2, 2, 0, 255,
                               nullptr, nullptr, true, nullptr),
                 ECSVError);
    EXPECT_FALSE(FView.Updating());
    EXPECT_EQ(FView.Columns().ColumnCount(), 0);
}

TEST_F(CsvToGridTest, Screenshot) {
    // The text is encoded with code page 932 and must be read with the same one. It includes empty
    // fields, full-width characters and a quoted value with a line break inside it.
    const QByteArray bytes = TEncoding::GetEncoding(932).Encode(QStringLiteral(
        "商品コード,商品名,単価,備考\r\nA-001,ボールペン（黒）,120,\r\n"
        "A-002,ノート　Ａ４,250,\"まとめ買い\r\n割引あり\"\r\nB-100,表計算ソフト,9800,ライセンス\r\n"));
    ASSERT_TRUE(LoadCsvToGrid(&FView, FTable, WriteCsv(bytes), TEncoding::GetEncoding(932), false, 256, 2, 0,
                              255, nullptr, &FRowNoStyle, false, nullptr));
    EXPECT_TRUE(QFile::exists(SaveScreenshot(&FView, QStringLiteral("csv_to_grid"))));
}

} // namespace
