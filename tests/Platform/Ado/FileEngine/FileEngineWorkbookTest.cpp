// Workbooks written by the test with the workbook writer, opened as databases.
#include "FileEngineTestSupport.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Workbook/Workbook.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "tests/support/Stress.h"

#include "tests/Platform/Workbook/BiffWriter.h"
#include "tests/Platform/Workbook/CompoundFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <minizip/zip.h>
#include <vector>

namespace {

class FileEngineWorkbook : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path() const { return Dir.filePath(QStringLiteral("book.xlsx")); }

    // Sheet "社員": headings in row 1 (two blank, a repeat, one that is literally "F5"), then rows
    // of numbers, texts, dates and booleans; sheet "混在": a column of three numbers and a text, and
    // one of long texts; a hidden sheet; an empty sheet; sheet "余白": its table starts at C3.
    void WriteBook() {
        TWorkbookWriter w(Path());
        const int s = w.AddSheet(QStringLiteral("社員"));
        const QStringList heads{"ID", "名前", "入社日", "在籍", "", "id", "F5", ""};
        for (int c = 0; c < heads.size(); ++c)
            if (!heads[c].isEmpty())
                w.WriteText(s, c, 0, heads[c]);
        w.WriteNumber(s, 0, 1, 1);
        w.WriteText(s, 1, 1, QStringLiteral("山田"));
        w.WriteDateTime(s, 2, 1, EncodeDateTime(2024, 4, 1, 9, 30, 15, 0));
        w.WriteBoolean(s, 3, 1, true);
        w.WriteNumber(s, 4, 1, 1234.5678);
        w.WriteNumber(s, 0, 2, 2.5);
        w.WriteText(s, 1, 2, QStringLiteral("鈴木 一郎"));
        w.WriteDateTime(s, 2, 2, EncodeDate(1999, 12, 31));
        w.WriteBoolean(s, 3, 2, false);
        w.WriteText(s, 7, 2, QStringLiteral("x"));

        const int m = w.AddSheet(QStringLiteral("混在"));
        w.WriteText(m, 0, 0, QStringLiteral("値"));
        w.WriteText(m, 1, 0, QStringLiteral("長文"));
        w.WriteNumber(m, 0, 1, 10);
        w.WriteNumber(m, 0, 2, 1e20);
        w.WriteText(m, 0, 3, QStringLiteral("文字"));
        w.WriteNumber(m, 0, 4, 0.125);
        w.WriteText(m, 1, 1, QString(300, QChar(u'あ')));

        const int h = w.AddSheet(QStringLiteral("隠し"));
        w.WriteText(h, 0, 0, QStringLiteral("a"));
        w.HideSheet(h);
        w.AddSheet(QStringLiteral("空"));
        const int g = w.AddSheet(QStringLiteral("余白"));
        w.WriteText(g, 2, 2, QStringLiteral("名"));
        w.WriteText(g, 2, 3, QStringLiteral("値"));
        w.Save();
    }

    TFileEngineDatabase Open(const QString& properties) {
        return OpenFileEngineDatabase(WorkbookSource(Path(), properties));
    }
};

TEST_F(FileEngineWorkbook, EverySheetIsATableNamedWithADollar) {
    WriteBook();
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0 Xml;HDR=YES"));
    EXPECT_EQ(db.Kind, TFileEngineKind::Workbook);
    EXPECT_EQ(TableNames(db), (QStringList{"社員$", "混在$", "隠し$", "空$", "余白$"}));
    // Jet SQL names the sheet in brackets, in any case.
    EXPECT_EQ(Select(db, QStringLiteral("select count(*) from [社員$]")).Row(0), (QStringList{"int:2"}));
    EXPECT_EQ(Select(db, QStringLiteral("select * from [空$]")).Names(), (QStringList{"F1"}));
}

TEST_F(FileEngineWorkbook, HeaderRowNamesTheColumnsAndValuesKeepTheirTypes) {
    WriteBook();
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0;HDR=Yes"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [社員$]"));
    // Blank headings and the repeat of "ID" (names compare without case) are named by position;
    // the blank fifth column does not take the "F5" a heading already has.
    EXPECT_EQ(r.Names(), (QStringList{"ID", "名前", "入社日", "在籍", "F5_2", "F6", "F5", "F8"}));
    EXPECT_EQ(DeclaredTypes(db, QStringLiteral("社員$")),
              (QStringList{"DOUBLE", "VARCHAR(255)", "DATETIME", "BOOLEAN", "DOUBLE", "VARCHAR(255)",
                           "VARCHAR(255)", "VARCHAR(255)"}));
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Row(0), (QStringList{"float:1", "text:山田", "date:2024-04-01 09:30:15", "bool:1",
                                     "float:1234.5678", "null", "null", "null"}));
    EXPECT_EQ(r.Row(1), (QStringList{"float:2.5", "text:鈴木 一郎", "date:1999-12-31 00:00:00", "bool:0",
                                     "null", "null", "null", "text:x"}));
}

TEST_F(FileEngineWorkbook, WithoutAHeaderRowColumnsAreNamedByPosition) {
    WriteBook();
    TFileEngineDatabase db = Open(QStringLiteral("Excel 8.0;HDR=No"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [社員$]"));
    EXPECT_EQ(r.Names(), (QStringList{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"}));
    ASSERT_EQ(r.Rows.size(), 3u);
    // The heading "ID" is one text against two numbers: the numbers win, the text is NULL.
    EXPECT_EQ(r.Row(0).mid(0, 2), (QStringList{"null", "text:名前"}));
    EXPECT_EQ(r.Row(1).mid(0, 2), (QStringList{"float:1", "text:山田"}));
    EXPECT_EQ(Select(db, QStringLiteral("SELECT F1 FROM [余白$]")).Row(1), (QStringList{"text:値"}));
}

TEST_F(FileEngineWorkbook, TheTableOfASheetStartsAtItsFirstUsedCell) {
    WriteBook();
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [余白$]"));
    EXPECT_EQ(r.Names(), (QStringList{"名"}));
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Row(0), (QStringList{"text:値"}));
}

struct TMixedCase {
    const char* Name;
    const char* Properties;
    QStringList Types;
    QStringList Values; // column 値 over the four rows
};

class FileEngineWorkbookMixed : public FileEngineWorkbook,
                                public ::testing::WithParamInterface<TMixedCase> {};

TEST_P(FileEngineWorkbookMixed, MixedColumnsFollowTheMajorityOrImportMode) {
    WriteBook();
    TFileEngineDatabase db = Open(QString::fromLatin1(GetParam().Properties));
    EXPECT_EQ(DeclaredTypes(db, QStringLiteral("混在$")), GetParam().Types);
    QStringList values;
    for (const auto& row : Select(db, QStringLiteral("SELECT 値 FROM [混在$]")).Rows)
        values << Described(row.at(0));
    EXPECT_EQ(values, GetParam().Values);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileEngineWorkbookMixed,
                         ::testing::Values(TMixedCase{"Majority",
                                                      "Excel 12.0;HDR=Yes",
                                                      {"DOUBLE", "TEXT"},
                                                      {"float:10", "float:1e+20", "null", "float:0.125"}},
                                           TMixedCase{"ImportMode",
                                                      "Excel 12.0;HDR=Yes;IMEX=1",
                                                      {"VARCHAR(255)", "TEXT"},
                                                      {"text:10", "text:1e+20", "text:文字", "text:0.125"}},
                                           TMixedCase{"ScanRowsSeeOnlyNumbers",
                                                      "Excel 12.0;HDR=Yes;IMEX=1;MaxScanRows=2",
                                                      {"DOUBLE", "TEXT"},
                                                      {"float:10", "float:1e+20", "null", "float:0.125"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileEngineWorkbook, QuotesInSheetAndColumnNamesStayInsideTheNames) {
    {
        TWorkbookWriter w(Path());
        const int s = w.AddSheet(QStringLiteral("a\"b); DROP"));
        w.WriteText(s, 0, 0, QStringLiteral("x\"y"));
        w.WriteText(s, 1, 0, QStringLiteral("p.q"));
        w.WriteNumber(s, 0, 1, 7);
        w.WriteNumber(s, 1, 1, 8);
        w.Save();
    }
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [a\"b); DROP$]"));
    EXPECT_EQ(r.Names(), (QStringList{"x\"y", "p.q"}));
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Row(0), (QStringList{"float:7", "float:8"}));
}

TEST_F(FileEngineWorkbook, AtMost255ColumnsFromTheFirstUsedOneAreRead) {
    {
        TWorkbookWriter w(Path());
        const int s = w.AddSheet(QStringLiteral("広い"));
        w.WriteText(s, 2, 0, QStringLiteral("first"));
        w.WriteText(s, 2 + 254, 0, QStringLiteral("last"));
        w.WriteText(s, 2 + 255, 0, QStringLiteral("beyond"));
        w.WriteNumber(s, 16383, 5, 1);
        w.Save();
    }
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [広い$]"));
    ASSERT_EQ(r.Names().size(), 255);
    EXPECT_EQ(r.Names().front(), "first");
    EXPECT_EQ(r.Names().back(), "last");
    // The cell beyond the columns read makes no rows of its own.
    EXPECT_EQ(r.Rows.size(), 0u);
}

// A sheet's rows end with the last one holding a cell of its table, and blank rows before that
// stay rows; two cells at opposite corners of the sheet are a heading and nothing else, not a
// million empty rows. Many such sheets open as quickly as one cell each.
TEST_F(FileEngineWorkbook, AnEmptyRectangleIsNotReadRowByRow) {
    const int sheets = StressRun() ? 200 : 3;
    {
        TWorkbookWriter w(Path());
        const int gaps = w.AddSheet(QStringLiteral("隙間"));
        w.WriteText(gaps, 0, 0, QStringLiteral("id"));
        w.WriteNumber(gaps, 1, 1, 7);
        w.WriteText(gaps, 0, 4, QStringLiteral("x"));
        w.WriteNumber(gaps, 16383, 1048575, 1);
        for (int i = 0; i < sheets; ++i) {
            const int s = w.AddSheet(QStringLiteral("角%1").arg(i));
            w.WriteText(s, 0, 0, QStringLiteral("id"));
            w.WriteNumber(s, 16383, 1048575, 1);
        }
        w.Save();
    }
    ASSERT_LT(QFileInfo(Path()).size(), 64 * 1024 + sheets * 2048);
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    const TResult gaps = Select(db, QStringLiteral("SELECT * FROM [隙間$]"));
    // The far cell still widens the table to the 255 columns read, as any used cell does.
    ASSERT_EQ(gaps.Names().size(), 255);
    EXPECT_EQ(gaps.Names().mid(0, 2), (QStringList{"id", "F2"}));
    ASSERT_EQ(gaps.Rows.size(), 4u);
    EXPECT_EQ(gaps.Row(0).mid(0, 3), (QStringList{"null", "float:7", "null"}));
    EXPECT_EQ(gaps.Row(1).mid(0, 2), (QStringList{"null", "null"}));
    EXPECT_EQ(gaps.Row(3).mid(0, 2), (QStringList{"text:x", "null"}));
    for (int i = 0; i < sheets; ++i) {
        SCOPED_TRACE(i);
        const TResult corner = Select(db, QStringLiteral("SELECT * FROM [角%1$]").arg(i));
        EXPECT_EQ(corner.Names().value(0), "id");
        EXPECT_EQ(corner.Rows.size(), 0u);
    }
}

// Within the 255 columns read, two cells at opposite corners (A1 and IU1048576) make a table of
// the heading, a few thousand NULL rows and the far cell's row, not a million NULL rows: blank
// rows are shown up to 4,096 and four for each row holding cells, a longer run is cut short. The
// rows the table takes stay the same however far down the far cell lies; an ordinary sheet's
// blank rows all stay.
TEST_F(FileEngineWorkbook, BlankRowsWithinTheColumnsReadAreShownInProportionToTheCells) {
    const int farRows[] = {20000, 262143, 1048575};
    {
        TWorkbookWriter w(Path());
        for (int far : farRows) {
            const int s = w.AddSheet(QStringLiteral("角%1").arg(far));
            w.WriteText(s, 0, 0, QStringLiteral("id"));
            w.WriteNumber(s, 254, far, 1);
        }
        // Blank rows of an ordinary sheet: short runs, and one of 4,000 rows.
        const int gaps = w.AddSheet(QStringLiteral("隙間"));
        w.WriteText(gaps, 0, 0, QStringLiteral("id"));
        w.WriteNumber(gaps, 0, 1, 1);
        w.WriteNumber(gaps, 0, 3, 2);
        w.WriteNumber(gaps, 0, 4004, 3);
        w.Save();
    }
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    for (int far : farRows) {
        SCOPED_TRACE(far);
        const TResult r = Select(db, QStringLiteral("SELECT * FROM [角%1$]").arg(far));
        ASSERT_EQ(r.Names().size(), 255);
        // 4,096 blank rows and four for the one row holding a cell, then that row.
        ASSERT_EQ(r.Rows.size(), size_t(4096 + 4 + 1));
        EXPECT_EQ(r.Row(0).value(254), "null");
        EXPECT_EQ(r.Row(4100).value(254), "float:1");
        EXPECT_EQ(r.Row(4100).value(0), "null");
    }
    const TResult gaps = Select(db, QStringLiteral("SELECT * FROM [隙間$]"));
    ASSERT_EQ(gaps.Rows.size(), 4004u);
    EXPECT_EQ(gaps.Row(0), (QStringList{"float:1"}));
    EXPECT_EQ(gaps.Row(1), (QStringList{"null"}));
    EXPECT_EQ(gaps.Row(2), (QStringList{"float:2"}));
    EXPECT_EQ(gaps.Row(4003), (QStringList{"float:3"}));
}

// The engine reads workbooks under the workbook's own caps: a small archive of more shared
// strings than the cap allows is refused with the cap named. (Its real size runs under the
// stress label.)
TEST_F(FileEngineWorkbook, WorkbooksPastTheCapsAreRefusedWithTheCapNamed) {
    if (!StressRun())
        GTEST_SKIP() << "the full size runs under the stress label";
    const TWorkbookLimits defaults;
    QByteArray sst;
    sst.reserve(qsizetype(18 * (defaults.MaxTexts + 1)));
    for (qint64 i = 0; i <= defaults.MaxTexts; ++i)
        sst += "<si><t>x</t></si>";
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::vector<std::pair<const char*, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"" +
             rel +
             "worksheet\" Target=\"worksheets/s1.xml\"/>"
             "<Relationship Id=\"r2\" Type=\"" +
             rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/s1.xml", "<worksheet " + ns + "><sheetData/></worksheet>"},
        {"xl/sharedStrings.xml", "<sst " + ns + ">" + sst + "</sst>"},
    };
    zipFile z = zipOpen64(QFile::encodeName(Path()).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_BEST_SPEED, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    EXPECT_LT(QFileInfo(Path()).size(), 4 << 20) << "a small file";
    const QString message = OpenError(WorkbookSource(Path(), QStringLiteral("Excel 12.0")));
    EXPECT_TRUE(message.contains(Path())) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("文字列が多すぎます"))) << message.toStdString();
}

TEST_F(FileEngineWorkbook, WritesAreRefused) {
    WriteBook();
    TFileEngineDatabase db = Open(QStringLiteral("Excel 12.0"));
    for (const char* sql : {"INSERT INTO [社員$] (ID) VALUES (3)", "DELETE FROM [社員$]",
                            "UPDATE [社員$] SET ID = 0", "CREATE TABLE t (a)", "DROP TABLE [空$]"}) {
        TUniQuery q(db.Connection.get());
        q.SetSQL(QString::fromUtf8(sql));
        try {
            q.Execute();
            ADD_FAILURE() << "ran: " << sql;
        } catch (const EUniError& e) {
            // SQLITE_READONLY, by which the ADO layer knows the refusal.
            EXPECT_EQ(e.ErrorCode() & 0xff, 8) << sql << ": " << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Select(db, QStringLiteral("select count(*) from [社員$]")).Row(0), (QStringList{"int:2"}));
    EXPECT_TRUE(FileEngineReadOnlyMessage(db.Kind, Path()).contains(Path()));
}

TEST(FileEngineWorkbookFiles, AnXlsFileIsReadToo) {
    TFileEngineDatabase db = OpenFileEngineDatabase(WorkbookSource(
        QStringLiteral(ORVANTA_TEST_DATA "/workbook/sample.xls"), QStringLiteral("Excel 8.0")));
    EXPECT_EQ(TableNames(db), (QStringList{"テーブル一覧$", "m_customer$"}));
    const TResult r = Select(db, QStringLiteral("SELECT * FROM [テーブル一覧$]"));
    EXPECT_EQ(r.Names(), (QStringList{"物理名", "論理名", "F3", "F4", "F5"}));
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Row(0), (QStringList{"text:m_customer", "text:顧客マスタ", "float:1234.5",
                                     "date:2025-12-15 00:00:00", "float:42"}));
    EXPECT_EQ(r.Row(1), (QStringList{"text:m_order", "null", "null", "null", "null"}));
}

// An .xls whose sector chain loops once opened as a workbook without sheets; now it says why not.
TEST(FileEngineWorkbookFiles, AnXlsFileWhoseChainLoopsSaysItIsDamaged) {
    using namespace BiffWrite;
    QByteArray xfs;
    for (int i = 0; i < 17; ++i)
        xfs += Xf(0);
    TCfbFile f = WriteCompoundFile(
        {{"Workbook",
          WorkbookStream(xfs, {{"s", 0, 0, {}, Label8(0, 0, 16, "id") + QByteArray(6000, '\0')}})}});
    f.SetU32(f.FatEntry(f.Starts[0] + 2), f.Starts[0] + 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loop.xls"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Bytes);
    }
    const QString message = OpenError(WorkbookSource(path, QStringLiteral("Excel 8.0")));
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains(
        QStringLiteral("ブックが壊れています。ストリーム「Workbook」のセクターの連鎖が循環しています。")))
        << message.toStdString();
}

TEST(FileEngineWorkbookFiles, BadFilesRaiseAMessageNamingTheFile) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.xlsx"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 this is no archive");
    }
    const QString text = dir.filePath(QStringLiteral("plain.xls"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b\n1,2\n");
    }
    for (const QString& path : {damaged, text, dir.filePath(QStringLiteral("none.xlsx")), dir.path()}) {
        const QString message = OpenError(WorkbookSource(path, QStringLiteral("Excel 12.0")));
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
    }
}

} // namespace
