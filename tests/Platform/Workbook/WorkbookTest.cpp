// Workbooks written by the writer and read back, hand-made archives for what the writer never
// writes, and damaged or hostile files.
#include "Platform/Workbook/Workbook.h"
#include "Platform/Workbook/NumberFormat.h"
#include "Platform/Workbook/WorkbookWriter.h"

#include "tests/support/QtPrint.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <ostream>

namespace {

// Expectations here are EXPECT rather than ASSERT because ASSERT macros return without a value and
// so cannot be used in a function that returns one. If the open fails, the test is marked failed
// and an empty array comes back to the caller.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// An .xlsx archive of the given parts, as bytes.
QByteArray Zip(const std::vector<std::pair<const char*, QByteArray>>& parts) {
    // The archive is built as a real file, because zipOpen64 takes a path. The folder is deleted
    // when this function returns, so the bytes have to be read out before then.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("a.zip"));
    zipFile z = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        // The parts are deflated, which the test of the part cap relies on: its sheet is large
        // unpacked but small in the archive. The last argument turns on zip64 for the entry.
        EXPECT_EQ(zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    // Closing writes the central directory at the end of the file, so it has to come before the
    // file is read back.
    EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
    return ReadAll(dir.filePath("a.zip"));
}

// Declares the main namespace as the default one and binds the prefix r, which the workbook part
// needs for its r:id attribute. The cap test adds this string's length into its expected part
// size.
const char* const kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A one-sheet archive whose sheet data, shared strings, styles and workbook properties are given.
QByteArray Book(const QByteArray& sheetData, const QByteArray& sst = {}, const QByteArray& styles = {},
                const QByteArray& workbookPr = {}, const QByteArray& sheetTail = {},
                const QByteArray& sheetHead = {}) {
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    // These relationships name the shared strings and styles parts even when Book leaves them out
    // below. A book without them still has to load, as the cap test shows with a sheet that has
    // neither.
    const QByteArray wbRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>";
    // The r:id given here matches rId1 in wbRels, and that is how the sheet entry leads to
    // sheet1.xml.
    const QByteArray wb = QByteArray("<workbook ") + kNs + ">" + workbookPr +
                          "<sheets><sheet name=\"データ\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // sheetHead goes before the root element, the only place where a document type declaration may
    // stand. sheetTail follows sheetData, where mergeCells belongs. The cap test counts the bytes
    // of this layout with both empty, so a change to the fixed text here must be made there too.
    const QByteArray sheet = sheetHead + "<worksheet " + kNs + "><sheetData>" + sheetData + "</sheetData>" +
                             sheetTail + "</worksheet>";
    std::vector<std::pair<const char*, QByteArray>> parts = {{"_rels/.rels", rels},
                                                             {"xl/workbook.xml", wb},
                                                             {"xl/_rels/workbook.xml.rels", wbRels},
                                                             {"xl/worksheets/sheet1.xml", sheet}};
    if (!sst.isEmpty())
        parts.push_back({"xl/sharedStrings.xml", QByteArray("<sst ") + kNs + ">" + sst + "</sst>"});
    if (!styles.isEmpty())
        parts.push_back({"xl/styles.xml", QByteArray("<styleSheet ") + kNs + ">" + styles + "</styleSheet>"});
    return Zip(parts);
}

TEST(Workbook, WrittenCellsReadBackWithTheirTypesFormatsAndSheets) {
    // Cell positions are column first, then row, both from zero, on the writer and the reader
    // alike. The text "last" at (7, 9) is the farthest cell, hence a last row of 9 and a last
    // column of 7 below.
    QTemporaryDir dir;
    const QString file = dir.filePath("book.xlsx");
    {
        TWorkbookWriter w(file);
        const int list = w.AddSheet("テーブル一覧");
        const int hidden = w.AddSheet("隠し");
        const int cols = w.AddSheet("m_customer");
        w.WriteText(list, 0, 0, "物理名", {true, {}});
        w.WriteText(list, 1, 0, "論理名");
        w.WriteText(list, 0, 1, "m_customer");
        w.WriteText(list, 1, 1, "顧客マスタ 🍣");
        w.WriteNumber(list, 2, 1, 1234.5, {false, "#,##0.00"});
        w.WriteNumber(list, 3, 1, 0.256, {false, "0%"});
        w.WriteDateTime(list, 4, 1, EncodeDate(2025, 12, 15), {false, "yyyy/m/d"});
        w.WriteBoolean(list, 5, 1, true);
        w.WriteNumber(list, 6, 1, 42);
        // The area is left, top, right, bottom: columns 0 to 2 and rows 3 to 4. Thus (2, 4) is its
        // bottom-right cell and (3, 4) lies just outside it.
        w.Merge(list, {0, 3, 2, 4}, "結合した見出し");
        w.WriteText(list, 7, 9, "last");
        w.HideSheet(hidden);
        w.WriteText(hidden, 0, 0, "x");
        w.WriteText(cols, 0, 0, "id");
        w.SetColumnWidth(cols, 0, 20);
        w.FreezeRows(cols, 1);
        w.Save();
    }
    TWorkbook b;
    b.LoadFromFile(file);
    EXPECT_EQ(b.FileName(), file);
    ASSERT_EQ(b.SheetNames(), (QStringList{"テーブル一覧", "隠し", "m_customer"}));
    EXPECT_EQ(b.IndexOfSheet("m_customer"), 2);
    // Looking up a sheet is case-sensitive, although names that differ only in case count as
    // duplicates when the writer makes them unique.
    EXPECT_EQ(b.IndexOfSheet("M_CUSTOMER"), -1);
    EXPECT_FALSE(b.Sheet(0).Hidden());
    EXPECT_TRUE(b.Sheet(1).Hidden());
    const TWorksheet& s = b.Sheet(0);
    EXPECT_EQ(s.LastRow(), 9);
    EXPECT_EQ(s.LastColumn(), 7);
    EXPECT_EQ(s.Text(0, 0), "物理名");
    EXPECT_EQ(s.Text(1, 1), "顧客マスタ 🍣");
    EXPECT_EQ(s.Kind(2, 1), TCellKind::ckNumber);
    EXPECT_EQ(s.Number(2, 1), 1234.5);
    // Text applies the cell's number format, while RawText gives the stored value without it, so
    // 1234.5 shows as 1,234.50 in one and 1234.5 in the other. Likewise 0.256 under 0% is 25.6
    // percent, shown rounded as 26%.
    EXPECT_EQ(s.Text(2, 1), "1,234.50");
    EXPECT_EQ(s.RawText(2, 1), "1234.5");
    EXPECT_EQ(s.Text(3, 1), "26%");
    EXPECT_EQ(s.Text(4, 1), "2025/12/15");
    EXPECT_EQ(s.FormatCode(4, 1), "yyyy/m/d");
    EXPECT_EQ(s.Kind(5, 1), TCellKind::ckBoolean);
    EXPECT_EQ(s.Text(5, 1), "TRUE");
    EXPECT_EQ(s.Text(6, 1), "42");
    // Inside a merged area every cell shows the top-left cell's text.
    ASSERT_EQ(s.MergedAreas().size(), 1u);
    EXPECT_EQ(s.Text(2, 4), "結合した見出し");
    // OwnText looks at the cell alone, so a covered cell is empty here even though Text shows the
    // heading.
    EXPECT_EQ(s.OwnText(2, 4), "");
    EXPECT_EQ(s.Text(3, 4), "");
    // Outside the sheet or at no cell: empty.
    EXPECT_EQ(s.Text(100, 100), "");
    EXPECT_EQ(s.Text(-1, 0), "");
    EXPECT_EQ(s.Kind(100, 100), TCellKind::ckEmpty);
}

TEST(WorkbookWriter, SheetNamesAreCleanedCutAndMadeUnique) {
    const QString long40 = QString(40, u'表');
    // Taken holds the names already in use, compared without regard to case. A name is at most 31
    // UTF-16 units including any suffix: when the cut name is taken, 27 characters are kept so
    // that the four of " (2)" still fit. The number goes up until the name is free, so with "Data"
    // and "Data (2)" taken the result is "Data (3)".
    struct TCase {
        QString Name;
        QStringList Taken;
        QString Expected;
    } cases[] = {
        {"a[b]:c*d?e/f\\g", {}, "a_b__c_d_e_f_g"},
        {"'quoted'", {}, "quoted"},
        {"", {}, "Sheet"},
        {"   ", {}, "Sheet"},
        {long40, {}, QString(31, u'表')},
        {"Data", {"data"}, "Data (2)"},
        {"Data", {"Data", "Data (2)"}, "Data (3)"},
        {long40, {QString(31, u'表')}, QString(27, u'表') + " (2)"},
        {QString(31, u'x') + "🍣", {}, QString(31, u'x')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_EQ(TWorkbookWriter::CleanSheetName(c.Name, c.Taken), c.Expected);
    }
    QTemporaryDir dir;
    TWorkbookWriter w(dir.filePath("n.xlsx"));
    EXPECT_EQ(w.SheetName(w.AddSheet("a/b")), "a_b");
    // The first sheet became "a_b" after cleaning, and "A_B" collides with that cleaned name, not
    // with the "a/b" that was asked for.
    EXPECT_EQ(w.SheetName(w.AddSheet("A_B")), "A_B (2)");
    // Columns run from 0 to 16383 and rows from 0 to 1048575, so these two positions are each one
    // past the end. The third write names sheet 5 when only two exist.
    EXPECT_THROW(w.WriteText(0, 16384, 0, "x"), EWorkbookError);
    EXPECT_THROW(w.WriteText(0, 0, 1048576, "x"), EWorkbookError);
    EXPECT_THROW(w.WriteText(5, 0, 0, "x"), EWorkbookError);
    // Saving after the refused writes shows that they leave the writer usable.
    w.Save();
    TWorkbook b;
    b.LoadFromFile(dir.filePath("n.xlsx"));
    EXPECT_EQ(b.SheetNames(), (QStringList{"a_b", "A_B (2)"}));
}

TEST(WorkbookWriter, AFailedSaveRaisesAndLeavesNoFile) {
    QTemporaryDir dir;
    // The parent folders do not exist, so the file cannot be created at this path.
    const QString file = dir.filePath("missing/folder/book.xlsx");
    TWorkbookWriter w(file);
    w.WriteText(w.AddSheet("s"), 0, 0, "x");
    EXPECT_ANY_THROW(w.Save());
    EXPECT_FALSE(QFile::exists(file));
}

// What other programs write and ours never does: rich text with reading aids, inline strings,
// formula results, errors, cells and rows without addresses, escapes, custom formats, 1904 dates.
TEST(Workbook, ReadsWhatOtherProgramsWrite) {
    const QByteArray sst =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>漢</t></r><r><t>字</t></r><rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh></si>"
        "<si><t>line_x000D_break</t></si>";
    // A cell's s attribute is an index into cellXfs alone: 1 picks the custom format 164 and 2
    // picks the date format 14. The entry in cellStyleXfs is there to catch a reader that counts
    // it too; every index would then shift by one, and s="1" would show 2.5 without the unit.
    const QByteArray styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000&quot;kg&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs>";
    // The second row and its cells carry no addresses, so they take the next row and successive
    // columns from 0: "inline" lands at (0, 1) and the styled blank at (5, 1).
    const QByteArray data =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"str\"><f>A1</f><v>result</v></c>"
        "<c t=\"e\"><v>#N/A</v></c><c s=\"1\"><v>2.5</v></c><c s=\"2\"><v>0</v></c>"
        "<c s=\"2\"/></row>";
    TWorkbook b;
    b.LoadXlsx(Book(data, sst, styles, "<workbookPr date1904=\"1\"/>",
                    "<mergeCells count=\"1\"><mergeCell ref=\"B3:C4\"/></mergeCells>"));
    ASSERT_EQ(b.SheetCount(), 1);
    EXPECT_TRUE(b.Date1904());
    const TWorksheet& s = b.Sheet(0);
    EXPECT_EQ(s.Name(), "データ");
    EXPECT_EQ(s.Text(0, 0), "plain");
    EXPECT_EQ(s.Text(1, 0), "漢字") << "the reading aid is not part of the text";
    EXPECT_EQ(s.Text(2, 0), "line\rbreak");
    EXPECT_EQ(s.Text(0, 1), "inline");
    EXPECT_EQ(s.Text(1, 1), "result");
    EXPECT_EQ(s.Kind(2, 1), TCellKind::ckError);
    EXPECT_EQ(s.Text(2, 1), "#N/A");
    EXPECT_EQ(s.Text(3, 1), "2.500kg");
    // With the 1904 date system serial 0 is the first of January 1904, so this also proves that
    // the workbook's flag reaches the formatting.
    EXPECT_EQ(s.Text(4, 1), "1904/1/1");
    EXPECT_EQ(s.Kind(5, 1), TCellKind::ckEmpty) << "a styled blank holds no value";
    // The styled blank in column 5 does not widen the sheet; the last column is that of the last
    // cell with a value.
    EXPECT_EQ(s.LastColumn(), 4);
    ASSERT_EQ(s.MergedAreas().size(), 1u);
    // B3:C4 becomes columns 1 to 2 and rows 2 to 3 counted from zero, so this asks for its
    // bottom-right corner.
    EXPECT_TRUE(s.MergedAreaAt(2, 3) != nullptr);
}

struct THostileCase {
    const char* Name;
    QByteArray Bytes;
    const char* Says; // part of the message
};

TEST(Workbook, DamagedAndHostileFilesAreRefusedWithAClearError) {
    const QByteArray good = Book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The addresses sit just past the limits: XFE is column 16385 where 16384 is the last, and
    // A1048577 is one row too far. The case with row 2000000 has a cell without an address, so the
    // row's own number must be checked. Halving the good archive cuts off the central directory at
    // its end.
    const THostileCase cases[] = {
        {"NotAnArchive", QByteArray("PK\x03\x04 this is not a zip archive at all"), "壊れ"},
        {"TruncatedArchive", good.left(good.size() / 2), "壊れ"},
        {"DocumentTypeDeclaration",
         Book("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row>", {}, {}, {}, {},
              "<!DOCTYPE worksheet [<!ENTITY x \"boom\">]>"),
         "文書型宣言"},
        {"ColumnBeyondTheSheet", Book("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "XFE1"},
        {"RowBeyondTheSheet", Book("<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"), "A1048577"},
        {"RowNumberBeyondTheSheet", Book("<row r=\"2000000\"><c><v>1</v></c></row>"), "2000000"},
        {"SharedStringOutOfRange",
         Book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"), "範囲外"},
        {"NegativeSharedString",
         Book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "<si><t>a</t></si>"), "範囲外"},
        {"NumberThatIsNone", Book("<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>"), "abc"},
        {"MalformedXml", Book("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), "XML"},
        {"BadMergedArea", Book("", {}, {}, {}, "<mergeCells><mergeCell ref=\"A1\"/></mergeCells>"), "A1"},
        {"NoWorkbookPart", Zip({{"something.xml", "<a/>"}}), "xl/workbook.xml"},
    };
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new workbook for each case, so that the sheet count at the end reflects this load and
        // nothing from an earlier one.
        TWorkbook b;
        // A try block instead of EXPECT_THROW, since the message is checked as well. An exception
        // of another type is not caught here and fails the test.
        try {
            b.LoadXlsx(c.Bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
        EXPECT_EQ(b.SheetCount(), 0) << "nothing half-read is kept";
    }
}

// A part that unpacks to more than its cap stops while it is read, whatever the archive says.
TEST(Workbook, APartUnpackingBeyondItsCapIsRefused) {
    // One row is 26 bytes, so 100000 of them make 2600000 bytes of sheet data, well over the cap
    // of 1048576 set below.
    QByteArray row = "<row><c><v>0</v></c></row>";
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data += row;
    const QByteArray bomb = Book(data);
    ASSERT_LT(bomb.size(), 100000) << "highly compressible";
    TWorkbook b;
    TWorkbookLimits small;
    small.MaxPartBytes = 1 << 20;
    try {
        b.LoadXlsx(bomb, small);
        ADD_FAILURE() << "loaded";
    } catch (const EWorkbookError& e) {
        EXPECT_TRUE(e.Message().contains("大きすぎ")) << e.Message().toStdString();
    }
    // The same bytes load under the default limits, into the workbook that has just refused them.
    // The rows have no numbers and are counted from 0, so the last is 99999.
    b.LoadXlsx(bomb);
    EXPECT_EQ(b.Sheet(0).LastRow(), 99999);
    // A part exactly at the cap still loads; one byte less and it is refused.
    const qint64 sheetBytes =
        qint64(QByteArray("<worksheet ").size() + qstrlen(kNs) + QByteArray("><sheetData>").size() +
               data.size() + QByteArray("</sheetData></worksheet>").size());
    small.MaxPartBytes = sheetBytes;
    b.LoadXlsx(bomb, small);
    EXPECT_EQ(b.SheetCount(), 1);
    small.MaxPartBytes = sheetBytes - 1;
    EXPECT_THROW(b.LoadXlsx(bomb, small), EWorkbookError);
}

TEST(Workbook, AFileThatIsNoWorkbookSaysSo) {
    QTemporaryDir dir;
    const QString file = dir.filePath("table.xlsx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("id,name\n1,a\n");
    // Closing flushes the buffered text to disk, so the load below sees the whole content.
    f.close();
    TWorkbook b;
    try {
        b.LoadFromFile(file);
        ADD_FAILURE() << "loaded";
    } catch (const EWorkbookError& e) {
        // The message has to name the file, which only a load by path can know.
        EXPECT_TRUE(e.Message().contains(file));
    }
    // These two expect the wider Exception type, not EWorkbookError in particular.
    EXPECT_THROW(b.LoadFromFile(dir.filePath("none.xlsx")), Exception);
    EXPECT_THROW(b.LoadFromFile(dir.path()), Exception) << "a folder";
}

// The committed .xls fixture (tests/data/workbook/make_xls.py writes it).
TEST(Workbook, ReadsXlsFiles) {
    TWorkbook b;
    b.LoadFromFile(QStringLiteral(ORVANTA_TEST_DATA "/workbook/sample.xls"));
    ASSERT_EQ(b.SheetNames(), (QStringList{"テーブル一覧", "m_customer"}));
    // The same calls as for .xlsx, again with the column first. Text at (3, 1) is a formatted
    // date, so number formats are applied for this file type too.
    const TWorksheet& s = b.Sheet(0);
    EXPECT_EQ(s.Text(0, 0), "物理名");
    EXPECT_EQ(s.Text(1, 1), "顧客マスタ");
    EXPECT_EQ(s.Text(2, 1), "1234.5");
    EXPECT_EQ(s.Text(3, 1), "2025/12/15");
    EXPECT_EQ(s.Text(4, 1), "42");
    EXPECT_EQ(s.LastRow(), 2);
    EXPECT_EQ(b.Sheet(1).Text(0, 0), "id");
}

} // namespace
