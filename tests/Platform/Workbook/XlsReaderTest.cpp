// .xls workbooks written record by record: every cell record, formats and dates, texts running on
// into CONTINUE records, BIFF5 with its code page, and damaged or hostile streams.
#include "Platform/Text/Encoding.h"
#include "Platform/Workbook/Workbook.h"

#include "tests/Platform/Workbook/BiffWriter.h"
#include "tests/Platform/Workbook/CompoundFileWriter.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Stress.h"
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace BiffWrite;

// Wraps one record stream in a compound file, since LoadXls takes the container and looks the
// stream up by name. The BIFF8 cases use the default name; the BIFF5 case passes "Book".
QByteArray XlsFile(const QByteArray& stream, const QString& name = QStringLiteral("Workbook")) {
    return WriteCompoundFile({{name, stream}}).Bytes;
}

// Sixteen style XFs, then cell XFs 16.. with the given format ids.
QByteArray Xfs(std::initializer_list<int> cellFormats) {
    // A cell names its format by the position of an XF record, so the order here decides the
    // index. With {0, 14, 164} the cell formats become XF 16 (format 0), 17 (format 14) and 18
    // (format 164), and the cells below use those numbers. Putting an XF in front would shift
    // them.
    QByteArray b;
    for (int i = 0; i < 16; ++i)
        b += Xf(0);
    for (int id : cellFormats)
        b += Xf(id);
    return b;
}

// FORMULA record with a cached result and an empty expression: the head, the eight result bytes,
// two bytes of flags, four unused bytes and an expression length of 0. The reader can take the
// value from the cached result alone.
QByteArray Formula(int row, int col, int xf, const QByteArray& result) {
    return Rec(0x0006, CellHead(row, col, xf) + result + U16(0) + U32(0) + U16(0));
}
// The eight result bytes when the value is not a double. The closing 0xFFFF marks them as special,
// the first byte gives the kind (0 text, 1 boolean, 2 error, 3 empty text) and the third the
// value, such as 0x2A for #N/A. For kind 0 the text follows in a STRING record of its own.
QByteArray SpecialResult(int kind, int value) {
    return U8(kind) + U8(0) + U8(value) + U8(0) + U16(0) + U16(0xFFFF);
}

TEST(XlsReader, ReadsEveryCellRecordWithItsFormat) {
    // Xfs makes XF 16 General, 17 the built-in date 14, 18 the kg format, 19 the long date, 20 the
    // built-in date-time 22 and 21 the percentage 10. In the string table, flag 0x08 adds a run
    // count before the characters and four bytes a run after them; 0x04 does the same with a byte
    // size. A wrong skip over either would misplace the strings that follow.
    const QByteArray globals =
        Rec(0x0042, U16(1200)) + Rec(0x0022, U16(0)) + Format8(164, "0.000\"kg\"") +
        Format8(165, "yyyy\"年\"m\"月\"d\"日\"") + Xfs({0, 14, 164, 165, 22, 10}) +
        Rec(0x00FC, U32(3) + U32(3) + SstString("物理名") +
                        // rich text: two runs after the characters
                        U16(4) + U8(0x08) + U16(2) + Chars("rich", false) + U32(0) + U32(0x00010002) +
                        // a reading aid after the characters
                        U16(2) + U8(0x05) + U32(6) + Chars("漢字", true) + QByteArray(6, 'x'));
    // Passes the value through; it marks which numbers are in RK form. Bit 1 says the upper 30
    // bits are an integer, and bit 0 says to divide by 100: 42 << 2 | 2 is 42, and 25 << 2 | 3 is
    // 0.25. With both bits clear the value is the upper half of a double, so 0x3FF80000 is 1.5.
    auto rk = [](uint32_t v) { return v; };
    // The record helpers take the row first. The 0x00BD record packs row 2: first column 0, three
    // pairs of XF and RK, then last column 2. Its -3 loses the top bits when shifted left and
    // needs a signed shift back. The 0x04BC record stands between a text formula and its STRING,
    // so the formula waiting for its text must outlive the records between them.
    const QByteArray data =
        LabelSst(0, 0, 16, 0) + LabelSst(0, 1, 16, 1) + LabelSst(0, 2, 16, 2) + Number(1, 0, 18, 1234.5) +
        Rec(0x027E, CellHead(1, 1, 16) + U32(rk(42u << 2 | 2))) +
        Rec(0x027E, CellHead(1, 2, 21) + U32(rk(25u << 2 | 3))) +
        Rec(0x027E, CellHead(1, 3, 16) + U32(0x3FF80000)) +
        Rec(0x00BD, U16(2) + U16(0) + U16(17) + U32(1u << 2 | 2) + U16(17) + U32(2u << 2 | 2) + U16(16) +
                        U32(uint32_t(-3) << 2 | 2) + U16(2)) +
        Label8(3, 0, 16, "ラベル") + Label8(3, 1, 16, "latin é") +
        Rec(0x00D6, CellHead(3, 2, 16) + Str8("rs") + U16(0)) +
        Rec(0x0205, CellHead(4, 0, 16) + U8(1) + U8(0)) + Rec(0x0205, CellHead(4, 1, 16) + U8(0x07) + U8(1)) +
        Formula(5, 0, 16, F64(3.5)) + Formula(5, 1, 16, SpecialResult(0, 0)) +
        Rec(0x04BC, QByteArray(10, '\0')) + Rec(0x0207, Str8("結果")) +
        Formula(5, 2, 16, SpecialResult(1, 0)) + Formula(5, 3, 16, SpecialResult(2, 0x2A)) +
        Formula(5, 4, 16, SpecialResult(3, 0)) + Formula(5, 5, 16, SpecialResult(0, 0)) +
        // the result's text runs on into a CONTINUE record, there in its two-byte form
        Rec(0x0207, U16(5) + U8(0) + Chars("abc", false)) + Rec(0x003C, U8(1) + Chars("日本", true)) +
        // a text result whose STRING never comes leaves its cell empty
        Formula(5, 6, 16, SpecialResult(0, 0)) + Number(6, 0, 20, 45658.5) + Number(6, 1, 19, 45658) +
        // a chart inside the sheet: its records are not the sheet's
        Bof(true, 0x20) + Number(50, 0, 16, 9) + Eof() +
        Rec(0x00E5, U16(2) + U16(7) + U16(8) + U16(0) + U16(2) + U16(9) + U16(7) + U16(4) + U16(3));
    // The numbers after a sheet's name are its visibility (0 shown, 1 hidden, 2 very hidden) and
    // its type (0 worksheet, 2 chart).
    const QByteArray stream = WorkbookStream(globals,
                                             {{"データ", 0, 0, {}, data},
                                              {"隠し", 1, 0, {}, Number(0, 0, 16, 1)},
                                              {"グラフ", 0, 2, {}, {}},
                                              {"とても隠し", 2, 0, {}, {}}},
                                             true, true);
    TWorkbook b;
    b.LoadXls(XlsFile(stream));
    // The chart sheet gets no place in the workbook, so index 2 is the fourth sheet written. The
    // check is fatal because the lines below index the sheets by these positions.
    ASSERT_EQ(b.SheetNames(), (QStringList{"データ", "隠し", "とても隠し"}));
    EXPECT_FALSE(b.Sheet(0).Hidden());
    EXPECT_TRUE(b.Sheet(1).Hidden());
    EXPECT_TRUE(b.Sheet(2).Hidden());
    EXPECT_FALSE(b.Date1904());
    const TWorksheet& s = b.Sheet(0);
    // Column first, as the worksheet's accessors take it, while the record helpers above take the
    // row first: {2, 1, ...} is checked against CellHead(1, 2, ...).
    struct TExpect {
        int Col, Row;
        TCellKind Kind;
        const char* Text;
        const char* Format;
    } cells[] = {
        {0, 0, TCellKind::ckText, "物理名", "General"},
        {1, 0, TCellKind::ckText, "rich", "General"},
        {2, 0, TCellKind::ckText, "漢字", "General"},
        {0, 1, TCellKind::ckNumber, "1234.500kg", "0.000\"kg\""},
        {1, 1, TCellKind::ckNumber, "42", "General"},
        {2, 1, TCellKind::ckNumber, "25.00%", "0.00%"},
        {3, 1, TCellKind::ckNumber, "1.5", "General"},
        {0, 2, TCellKind::ckNumber, "1900/1/1", "yyyy/m/d"},
        {1, 2, TCellKind::ckNumber, "1900/1/2", "yyyy/m/d"},
        {2, 2, TCellKind::ckNumber, "-3", "General"},
        {0, 3, TCellKind::ckText, "ラベル", "General"},
        {1, 3, TCellKind::ckText, "latin é", "General"},
        {2, 3, TCellKind::ckText, "rs", "General"},
        {0, 4, TCellKind::ckBoolean, "TRUE", "General"},
        {1, 4, TCellKind::ckError, "#DIV/0!", "General"},
        {0, 5, TCellKind::ckNumber, "3.5", "General"},
        {1, 5, TCellKind::ckText, "結果", "General"},
        {2, 5, TCellKind::ckBoolean, "FALSE", "General"},
        {3, 5, TCellKind::ckError, "#N/A", "General"},
        {4, 5, TCellKind::ckText, "", "General"},
        {5, 5, TCellKind::ckText, "abc日本", "General"},
        {6, 5, TCellKind::ckEmpty, "", "General"},
        {0, 6, TCellKind::ckNumber, "2025/1/1 12:00", "yyyy/m/d h:mm"},
        {1, 6, TCellKind::ckNumber, "2025年1月1日", "yyyy\"年\"m\"月\"d\"日\""},
    };
    // Text is the value as displayed through its format, so a row covers the stored number and the
    // format lookup together: 45658.5 under format 22 is 2025/1/1 at noon. A formula with an empty
    // text result stays a ckText cell, while one whose STRING is missing is ckEmpty.
    for (const TExpect& c : cells) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.Col).arg(c.Row).toStdString());
        EXPECT_EQ(s.Kind(c.Col, c.Row), c.Kind);
        EXPECT_EQ(s.Text(c.Col, c.Row), QString::fromUtf8(c.Text));
        EXPECT_EQ(s.FormatCode(c.Col, c.Row), QString::fromUtf8(c.Format));
    }
    // The stored value stays a fraction; the 25.00% above comes from the format alone.
    EXPECT_EQ(s.Number(2, 1), 0.25);
    // The chart's number is at row 50. The merged areas reach down to row 9 and do not move the
    // last row either.
    EXPECT_EQ(s.LastRow(), 6) << "the chart's cell is not the sheet's";
    // The record gives an area as first row, last row, first column, last column. The second is
    // written as rows 9 to 7 and columns 4 to 3, so both pairs have to be put in order.
    ASSERT_EQ(s.MergedAreas().size(), 2u);
    EXPECT_EQ(s.MergedAreas()[0].Left, 0);
    EXPECT_EQ(s.MergedAreas()[0].Top, 7);
    EXPECT_EQ(s.MergedAreas()[0].Right, 2);
    EXPECT_EQ(s.MergedAreas()[0].Bottom, 8);
    EXPECT_EQ(s.MergedAreas()[1].Left, 3) << "given right to left";
    EXPECT_EQ(s.MergedAreas()[1].Right, 4);
    EXPECT_EQ(s.MergedAreas()[1].Top, 7);
    EXPECT_EQ(s.MergedAreas()[1].Bottom, 9);
    EXPECT_EQ(b.Sheet(1).Text(0, 0), "1");
}

// Strings of the shared table cut across CONTINUE records at every kind of place.
TEST(XlsReader, SharedStringsRunOnAcrossContinueRecords) {
    // The first string announces ten characters and has four here. The reader has to go by the
    // data that is there: reserving room by the count of 0xFFFFFFFF would ask for billions of
    // strings.
    const QByteArray sst0 = U32(7) + U32(0xFFFFFFFF) + // a count far beyond what is there
                                                       // one-byte characters, then the rest in two-byte form
                            U16(10) + U8(0) + Chars("ABCD", false);
    // When characters are cut, the next record opens with a new flags byte for the rest of that
    // string. Here it is 1, so EFGHIJ takes two bytes a character although ABCD took one.
    const QByteArray sst1 = U8(1) + Chars("EFGHIJ", true) +
                            // two-byte characters, then the rest in one-byte form
                            U16(6) + U8(1) + Chars("éè", true);
    // The leading 0 turns the remaining four of six characters back to one byte each. The next
    // header says two-byte characters, but none of them are in this record, so the flags that open
    // the following one decide.
    const QByteArray sst2 = U8(0) + Chars("êabc", false) +
                            // the header ends the record: the characters start with their flags
                            U16(3) + U8(1);
    // Two runs of four bytes follow "rt". The first is here and the second opens the next record;
    // taking its first byte for flags would put the reader one byte off.
    const QByteArray sst3 = U8(0) + Chars("xyz", false) +
                            // the rich-text runs are cut: no flags byte for them
                            U16(2) + U8(0x08) + U16(2) + Chars("rt", false) + U32(1);
    // The first four bytes finish the runs of "rt". The reading aid of "p" is ten bytes long, with
    // four here and six in the next record, again without a flags byte between.
    const QByteArray sst4 = U32(2) +
                            // a reading aid cut in two
                            U16(1) + U8(0x04) + U32(10) + Chars("p", false) + QByteArray(4, 'x');
    const QByteArray sst5 = QByteArray(6, 'y') + U16(0) + U8(0) + // an empty string
                            U16(3) + U8(1) + Chars("日本語", true);
    const QByteArray globals = Xfs({0}) + Rec(0x00FC, sst0) + Rec(0x003C, sst1) + Rec(0x003C, sst2) +
                               Rec(0x003C, sst3) + Rec(0x003C, sst4) + Rec(0x003C, sst5);
    QByteArray cells;
    // One cell for each string, string i in row i, so that the texts can be read back in table
    // order.
    for (int i = 0; i < 7; ++i)
        cells += LabelSst(i, 0, 16, uint32_t(i));
    TWorkbook b;
    b.LoadXls(XlsFile(WorkbookStream(globals, {{"s", 0, 0, {}, cells}})));
    const TWorksheet& s = b.Sheet(0);
    const QStringList expected = {"ABCDEFGHIJ", "éèêabc", "xyz", "rt", "p", "", "日本語"};
    // A mistake at one cut moves the start of the strings after it, so the first index that fails
    // points to the cut at fault.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s.Text(0, i), expected[i]) << i;
}

TEST(XlsReader, ReadsBiff5InItsCodePage) {
    const TEncoding sjis = TEncoding::GetEncoding(932);
    // A BIFF5 text has no flags byte, and its length counts encoded bytes, not characters: the
    // five characters of the first cell are ten bytes in code page 932.
    auto text5 = [&](const QString& s) {
        const QByteArray b = sjis.Encode(s);
        return U16(int(b.size())) + b;
    };
    const QByteArray code = "0.0\"円\"";
    const QByteArray code932 = sjis.Encode(QString::fromUtf8(code));
    // The code page record comes first, as the format string, sheet name and cell texts after it
    // are encoded in it. Date mode 1 switches to the 1904 system, and the format's length is a
    // single byte here.
    const QByteArray globals = Rec(0x0042, U16(932)) + Rec(0x0022, U16(1)) +
                               Rec(0x041E, U16(164) + U8(int(code932.size())) + code932) + Xfs({164, 14});
    const QByteArray data = Rec(0x0204, CellHead(0, 0, 16) + text5("顧客マスタ")) + Number(1, 0, 16, 12.25) +
                            Number(2, 0, 17, 0) + Formula(3, 0, 16, SpecialResult(0, 0)) +
                            Rec(0x0207, text5("式の結果"));
    TWorkbook b;
    // The sheet name goes in as encoded bytes, so the first field stays empty. The false selects
    // the BIFF5 form of the stream, which is stored under the name "Book".
    b.LoadXls(
        XlsFile(WorkbookStream(globals, {{"", 0, 0, sjis.Encode(QStringLiteral("シート")), data}}, false),
                QStringLiteral("Book")));
    ASSERT_EQ(b.SheetNames(), QStringList{"シート"});
    EXPECT_TRUE(b.Date1904());
    const TWorksheet& s = b.Sheet(0);
    EXPECT_EQ(s.Text(0, 0), "顧客マスタ");
    // 12.25 is exact in binary, so this also fixes the rounding: a half goes up to 12.3, not to
    // the even 12.2.
    EXPECT_EQ(s.Text(0, 1), "12.3円");
    EXPECT_EQ(s.Text(0, 2), "1904/1/1") << "the 1904 date system";
    EXPECT_EQ(s.Text(0, 3), "式の結果");
}

// One file that must be refused: Name labels a failure, File is the complete compound file, and
// Says is a UTF-8 fragment its message must contain. The fragment ties the refusal to the intended
// cause, so that an earlier, unrelated error does not pass.
struct THostileXls {
    const char* Name;
    QByteArray File;
    const char* Says;
};

// The given globals follow the XFs, so XF 16 is a General cell format in these cases and the
// damage under test is the part that differs.
QByteArray OneSheet(const QByteArray& globals, const QByteArray& data) {
    return XlsFile(WorkbookStream(Xfs({0}) + globals, {{"s", 0, 0, {}, data}}));
}

TEST(XlsReader, DamagedAndHostileStreamsAreRefusedWithAClearError) {
    const QByteArray good = WorkbookStream(Xfs({0}), {{"s", 0, 0, {}, Number(0, 0, 16, 1)}});
    QByteArray lying = good;
    // The stream ends with the sheet's EOF record, two bytes of type and two of length. Replacing
    // the length by 40 makes it claim 40 bytes where none are left.
    lying.chop(2); // the last record says it is longer than what is left
    lying += U16(40);
    QByteArray noSheetEof = good;
    // Takes the whole four-byte EOF away, so the records are intact but the sheet is never closed.
    noSheetEof.chop(4);
    // Sheets nested one in the other, each named by a BOUNDSHEET: reading each from its place
    // would read the rest again and again.
    QByteArray nestedGlobals = Bof(true, 5) + Xfs({0});
    const int nested = 2000;
    // Sheet offsets must be known before the sheets are written. A BOUNDSHEET takes 4 bytes of
    // header, 6 of offset, visibility and type, and 3 for the name "n"; the last 4 are the EOF of
    // the globals. A BOF is 20 bytes, hence the step of 20 in the loop.
    const qsizetype firstSheet = nestedGlobals.size() + nested * (4 + 6 + 3) + 4;
    for (int i = 0; i < nested; ++i)
        nestedGlobals += Rec(0x0085, U32(uint32_t(firstSheet + i * 20)) + U8(0) + U8(0) + Str8("n", 1));
    nestedGlobals += Eof();
    QByteArray nestedSheets;
    for (int i = 0; i < nested; ++i)
        nestedSheets += Bof(true, 0x10);
    // The EOFs come after the last BOF, so the first sheet reaches to the end of the stream and
    // contains the others.
    for (int i = 0; i < nested; ++i)
        nestedSheets += Eof();
    QByteArray sameOffset = WorkbookStream(Xfs({0}), {{"a", 0, 0, {}, {}}, {"b", 0, 0, {}, {}}});
    {
        // the second BOUNDSHEET points where the first does
        const qsizetype first = sameOffset.indexOf(QByteArray("\x85\x00", 2));
        // Searches for the record type in its byte order, starting past the first header. Four
        // bytes on is the sheet offset, which is copied over the second one. The search compares
        // raw bytes, so nothing earlier in the globals may hold the same pair.
        const qsizetype second = sameOffset.indexOf(QByteArray("\x85\x00", 2), first + 4);
        sameOffset.replace(second + 4, 4, sameOffset.mid(first + 4, 4));
    }
    // Sizes are chosen to miss narrowly or by far. The MULRK has 7 bytes left for its 6-byte pairs
    // once row, first and last column are taken off. Index 1 is one past a table of one string,
    // and two two-byte characters get 3 of their 4 bytes. The reading aid's size of 0xFFFFFFF0
    // would wrap if added to a position in 32 bits, and the merged count of 65535 comes with room
    // for one area.
    const THostileXls cases[] = {
        {"RecordRunsPastTheStream", XlsFile(lying), "途中で切れて"},
        {"SheetWithoutEnd", XlsFile(noSheetEof), "途中で終わって"},
        {"GlobalsWithoutEnd", XlsFile(Bof(true, 5) + Xfs({0})), "途中で終わって"},
        {"SheetPointsNowhere",
         XlsFile(Bof(true, 5) + Rec(0x0085, U32(12345) + U8(0) + U8(0) + Str8("x", 1)) + Eof()), "位置"},
        {"SheetsNestedInEachOther", XlsFile(nestedGlobals + nestedSheets), "位置"},
        {"TwoSheetsAtOnePlace", XlsFile(sameOffset), "同じ位置"},
        {"MergedCountBeyondTheRecord", OneSheet({}, Rec(0x00E5, U16(0xFFFF) + QByteArray(8, '\0'))),
         "短すぎ"},
        {"MulRkOfOddLength", OneSheet({}, Rec(0x00BD, U16(0) + U16(0) + QByteArray(9, '\0'))), "MULRK"},
        {"SharedStringOutOfRange", OneSheet(Rec(0x00FC, U32(1) + U32(1) + Str8("a")), LabelSst(0, 0, 16, 1)),
         "範囲外"},
        {"SharedStringCutShort", OneSheet(Rec(0x00FC, U32(1) + U32(1) + U16(1000) + U8(0) + "abc"), {}),
         "途中で終わって"},
        {"ReadingAidBeyondTheTable",
         OneSheet(Rec(0x00FC, U32(1) + U32(1) + U16(1) + U8(4) + U32(0xFFFFFFF0) + "a"), {}),
         "途中で終わって"},
        {"HalfACharacter", OneSheet(Rec(0x00FC, U32(1) + U32(1) + U16(2) + U8(1) + "abc"), {}),
         "途中で終わって"},
        {"LabelCutShort", OneSheet({}, Rec(0x0204, CellHead(0, 0, 16) + U16(50) + U8(0) + "ab")),
         "途中で終わって"},
        {"NumberCutShort", OneSheet({}, Rec(0x0203, CellHead(0, 0, 16) + U16(0))), "短すぎ"},
        {"CellBeyondTheSheet", OneSheet({}, Number(0, 20000, 16, 1)), "範囲を超え"},
        {"Password", OneSheet(Rec(0x002F, U16(1) + QByteArray(52, '\0')), {}), "パスワード"},
        {"OldVersion", XlsFile(Rec(0x0809, U16(0x0400) + U16(5) + U32(0)) + Eof()), "版"},
        {"NoBof", XlsFile(Number(0, 0, 0, 1)), "xls 形式のブックではありません"},
        {"NoWorkbookStream", WriteCompoundFile({{"WordDocument", good}}).Bytes, "Workbook"},
    };
    for (const THostileXls& c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkbook b;
        // Only EWorkbookError is caught, so an exception of another type fails the test as well.
        try {
            b.LoadXls(c.File);
            ADD_FAILURE() << "loaded";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
        EXPECT_EQ(b.SheetCount(), 0) << "nothing half-read is kept";
    }
}

// The hostile shapes at scale (everyday a few thousand, under the stress label hundreds of
// thousands): each is walked once, so it ends in time in proportion to the file.
TEST(XlsReaderStress, HostileShapesAtScaleEndWithTheirMessage) {
    // With n at 200000 the nested sheets would cost on the order of n * n record reads if each
    // were read from its own offset to its end.
    const int n = StressRounds(2000, 200000);
    // A sheet for every BOUNDSHEET, each nested in the one before.
    QByteArray nested = Bof(true, 5);
    const qsizetype first = nested.size() + qsizetype(n) * (4 + 6 + 3) + 4;
    for (int i = 0; i < n; ++i)
        nested += Rec(0x0085, U32(uint32_t(first + qsizetype(i) * 20)) + U8(0) + U8(0) + Str8("n", 1));
    nested += Eof() + Bof(true, 0x10).repeated(n) + Eof().repeated(n);
    // Every BOUNDSHEET at the one sheet there is.
    QByteArray shared = Bof(true, 5);
    // The same sum as for the nested sheets, but without a step: the n entries share this one
    // offset.
    const qsizetype sheet = shared.size() + qsizetype(n) * (4 + 6 + 3) + 4;
    for (int i = 0; i < n; ++i)
        shared += Rec(0x0085, U32(uint32_t(sheet)) + U8(0) + U8(0) + Str8("s", 1));
    shared += Eof() + Bof(true, 0x10) + Eof();
    // A chain that loops back to its start from its last sector but one.
    TCfbFile loop = WriteCompoundFile({{"Workbook", QByteArray(qsizetype(n) * 512, '\0')}});
    // The stream fills n sectors of 512 bytes, and the entry of the last but one now points to the
    // first. The chain comes round after n - 1 sectors, one short of the stream's size, so the
    // loop is met before enough bytes are gathered.
    loop.SetU32(loop.FatEntry(loop.Starts[0] + uint32_t(n) - 2), loop.Starts[0]);
    const THostileXls cases[] = {
        {"NestedSheets", XlsFile(nested), "位置"},
        {"SheetsAtOnePlace", XlsFile(shared), "同じ位置"},
        {"LongChainLoops", loop.Bytes, "循環"},
    };
    // The sheet cap would end the first two before their shape is seen.
    TWorkbookLimits limits;
    // One above the n sheets declared, so that the refusal comes from the offsets and not from the
    // count.
    limits.MaxSheets = n + 1;
    for (const THostileXls& c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkbook b;
        try {
            b.LoadXls(c.File, limits);
            ADD_FAILURE() << "loaded";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
    }
}

TEST(XlsReader, CellsAndTextsAreCountedAgainstTheLimitsWhileTheyAreRead) {
    QByteArray data;
    for (int i = 0; i < 10; ++i)
        data += Number(i, 0, 16, i);
    // Three strings of 1 + 1 + 50 characters count as 104 bytes, two for a character. The cells
    // are numbers and refer to none of them, so the table itself is what gets counted.
    const QByteArray sst = Rec(0x00FC, U32(3) + U32(3) + Str8("a") + Str8("b") + Str8(QString(50, u'x')));
    const QByteArray file = OneSheet(sst, data);
    struct TLimitCase {
        const char* Name;
        qint64 Cells, Strings, TextBytes;
        const char* Says; // empty: loads
    } cases[] = {
        {"AtTheLimits", 10, 3, 104, ""},
        {"OneCellTooMany", 9, 3, 104, "セルが上限の 9 個"},
        {"OneStringTooMany", 10, 2, 104, "文字列が上限の 2 個"},
        {"TextTooLong", 10, 3, 103, "合計 103 バイト"},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Limits not set here keep their defaults.
        TWorkbookLimits limits;
        limits.MaxCells = c.Cells;
        limits.MaxTexts = c.Strings;
        limits.MaxTextBytes = c.TextBytes;
        TWorkbook b;
        if (!*c.Says) {
            b.LoadXls(file, limits);
            EXPECT_EQ(b.Sheet(0).LastRow(), 9);
            continue;
        }
        try {
            b.LoadXls(file, limits);
            ADD_FAILURE() << "loaded";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
    }
}

// A file whose sector chain loops once opened as a workbook without sheets and without a word.
TEST(XlsReader, AFileWhoseChainLoopsSaysItIsDamaged) {
    // The 6000 bytes of filler make the stream at least twelve sectors long, so a fourth sector
    // exists whose entry can be pointed back to the first.
    TCfbFile f = WriteCompoundFile(
        {{"Workbook", WorkbookStream(Xfs({0}), {{"s", 0, 0, {}, QByteArray(6000, '\0')}})}});
    f.SetU32(f.FatEntry(f.Starts[0] + 3), f.Starts[0]);
    QTemporaryDir dir;
    const QString path = dir.filePath("loop.xls");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.Bytes);
    // Closing writes out what is still buffered before the file is read by its path.
    out.close();
    TWorkbook b;
    try {
        b.LoadFromFile(path);
        ADD_FAILURE() << "loaded " << b.SheetCount() << " sheets";
    } catch (const EWorkbookError& e) {
        // Loading by path has to add the path to the message that comes from reading the bytes.
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(
            "ブックが壊れています。ストリーム「Workbook」のセクターの連鎖が循環しています。"))
            << e.Message().toStdString();
    }
    EXPECT_EQ(b.SheetCount(), 0);
}

// The same workbooks written as .xls by xlwt and as .xlsx by openpyxl (tests/data/workbook/
// make_diff.py): every cell reads the same, with its format, and so do the merged areas.
class XlsAgainstXlsx : public testing::TestWithParam<const char*> {};

// The parameter is the common base name of a pair of files. Sheet names, last row and last column
// are fatal checks, because the loops use the first workbook's counts to index both.
TEST_P(XlsAgainstXlsx, ReadTheSame) {
    const QString base = QStringLiteral(ORVANTA_TEST_DATA "/workbook/") + QString::fromUtf8(GetParam());
    TWorkbook xls, xlsx;
    xls.LoadFromFile(base + ".xls");
    xlsx.LoadFromFile(base + ".xlsx");
    ASSERT_EQ(xls.SheetNames(), xlsx.SheetNames());
    EXPECT_EQ(xls.Date1904(), xlsx.Date1904());
    // Counts the cells that hold something. Two readers that both returned nothing would agree
    // everywhere, and the check at the end catches that.
    int compared = 0;
    for (int i = 0; i < xls.SheetCount(); ++i) {
        const TWorksheet& a = xls.Sheet(i);
        const TWorksheet& b = xlsx.Sheet(i);
        SCOPED_TRACE(a.Name().toStdString());
        EXPECT_EQ(a.Hidden(), b.Hidden());
        ASSERT_EQ(a.LastRow(), b.LastRow());
        ASSERT_EQ(a.LastColumn(), b.LastColumn());
        EXPECT_EQ(a.FirstRow(), b.FirstRow());
        for (int r = 0; r <= a.LastRow(); ++r) {
            for (int c = 0; c <= a.LastColumn(); ++c) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(c).toStdString());
                ASSERT_EQ(a.Kind(c, r), b.Kind(c, r));
                // The kinds are already known to be equal here, so an empty cell is empty in both
                // and has nothing more to compare.
                if (a.Kind(c, r) == TCellKind::ckEmpty)
                    continue;
                // The allowance is 1e-9 of a day, less than a tenth of a millisecond. The relative
                // part takes over only above a million; for a date near 45658 it would be about
                // 5e-11.
                ++compared;
                // The two writers turn a date-time into its serial number with different arithmetic:
                // they may differ in the last bits, far below the millisecond.
                EXPECT_NEAR(a.Number(c, r), b.Number(c, r), std::max(1e-9, std::abs(b.Number(c, r)) * 1e-15));
                // The unformatted text, the format code and the displayed text are compared
                // separately, so a failure shows which of the three differs.
                EXPECT_EQ(a.RawText(c, r), b.RawText(c, r));
                EXPECT_EQ(a.FormatCode(c, r), b.FormatCode(c, r));
                EXPECT_EQ(a.Text(c, r), b.Text(c, r));
            }
        }
        ASSERT_EQ(a.MergedAreas().size(), b.MergedAreas().size());
        for (const TCellArea& m : a.MergedAreas()) {
            // Looked up by its top left corner because the two files may list their areas in a
            // different order. With equal counts, finding each one is enough.
            const TCellArea* other = b.MergedAreaAt(m.Left, m.Top);
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->Right, m.Right);
            EXPECT_EQ(other->Bottom, m.Bottom);
            // The bottom right cell must read the same in both as well, whatever the readers give
            // for a cell covered by a merge.
            EXPECT_EQ(a.Text(m.Right, m.Bottom), b.Text(m.Right, m.Bottom));
        }
    }
    EXPECT_GT(compared, 20);
}

// The lambda makes the parameter the test's suffix, so a new name may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Workbooks, XlsAgainstXlsx, testing::Values("diff", "diff1904"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

} // namespace
