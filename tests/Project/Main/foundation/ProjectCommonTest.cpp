/*
 * Checks loading CSV files into a memory table, the rule that makes field names from headings, and
 * the captions of schema fields. A load test writes its bytes to a fresh temporary file, runs
 * TCsvTableLoader over it, and reads names, labels and rows back from the table, whose first field
 * is the row number the loader adds. Failures take three ways: a missing or empty file shows a
 * message and returns false, a read error is thrown, and an error while posting shows a message
 * but keeps the rows stored so far.
 */
#include "Project/Main/foundation/ProjectCommon.h"

#include "Platform/Data/MemTable.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Makes a failed comparison print as [a|b]. It stands outside the unnamed namespace because
// GoogleTest finds it by argument-dependent lookup, which does not look in there for a Qt type.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Keeps a NULL cell apart from an empty text, which AsString alone might not show.
const QString Null = QStringLiteral("<NULL>");

// The table as rows of texts, the row number first; NULL cells as Null.
QList<QStringList> TableRows(TMemTable& t) {
    QList<QStringList> rows;
    // Moves the table's own cursor and leaves it at the end, so a caller that needs a certain row
    // has to position the table again.
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList row;
        for (TField* f : t.Fields())
            row << (f->IsNull() ? Null : f->AsString());
        rows << row;
    }
    return rows;
}

QStringList Names(const TMemTable& t) {
    QStringList names;
    for (TField* f : t.Fields())
        names << f->FieldName();
    return names;
}

// Kept apart from Names because the two differ when a heading had to be changed to get a distinct
// field name.
QStringList Labels(const TMemTable& t) {
    QStringList labels;
    for (TField* f : t.Fields())
        labels << f->DisplayLabel();
    return labels;
}

class CsvFileTest : public ::testing::Test {
protected:
    QString WriteCsv(const QByteArray& bytes) {
        // The counter goes up first, giving data1.csv, data2.csv and so on, so several files in
        // one test do not overwrite each other.
        const QString path = FDir.filePath(QStringLiteral("data%1.csv").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed, and its buffer written out, when f is destroyed on return; the
        // caller can open the path at once.
        f.write(bytes);
        return path;
    }
    // Removes the directory with all its files when the fixture is destroyed after each test.
    QTemporaryDir FDir;
    int FFiles = 0;
};

// ----- the fixtures -----

struct TCsvCase {
    const char* Name;
    QByteArray Bytes;
    TCsvLoadOptions Options;
    QStringList Names;  // the string fields' names
    QStringList Labels; // their display labels
    // Unlike Names and Labels, each row here includes the row number as its first text.
    QList<QStringList> Rows;
    // Whether some data row has more or fewer cells than the heading.
    bool Uneven;
};

// Without it GoogleTest would print a case by its raw content, not by its name.
std::ostream& operator<<(std::ostream& os, const TCsvCase& c) {
    return os << c.Name;
}

// The defaults are the usual case: a heading, all rows, double quotes and commas. Among the cases
// below, quote kind 0 means none, 1 single and 2 double quotes, and delimiter kind 1 means tabs.
TCsvLoadOptions Options(bool noHeader = false, bool loadAll = true, int quoteKind = 2, int delimiterKind = 0,
                        const TEncoding& encoding = TEncoding()) {
    TCsvLoadOptions o;
    o.NoHeader = noHeader;
    o.LoadAll = loadAll;
    o.QuoteKind = quoteKind;
    o.DelimiterKind = delimiterKind;
    o.Encoding = encoding;
    return o;
}

QByteArray ShiftJis(const QString& text) {
    return TEncoding::GetEncoding(932).Encode(text);
}

// Takes the parameter interface alone: TestWithParam would bring in a second Test base beside the
// one from CsvFileTest.
class CsvLoadTest : public CsvFileTest, public ::testing::WithParamInterface<TCsvCase> {};

TEST_P(CsvLoadTest, FileGivesFieldsAndRows) {
    const TCsvCase& c = GetParam();
    TMemTable table;
    // The loader works on this table for its whole life, so the table is declared first and
    // outlives it.
    TCsvTableLoader loader(table);
    // Fatal, because the checks below read fields that exist only after a successful load.
    ASSERT_TRUE(loader.Load(WriteCsv(c.Bytes), c.Options));
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(Names(table), QStringList{CsvRowNoFieldName} + c.Names);
    EXPECT_EQ(Labels(table), QStringList{QStringLiteral("No")} + c.Labels);
    EXPECT_EQ(TableRows(table), c.Rows);
    EXPECT_EQ(loader.Uneven(), c.Uneven);
    EXPECT_EQ(loader.LoadedRows(), c.Rows.size());
    EXPECT_TRUE(table.Fields()[0]->ReadOnly());
    EXPECT_EQ(table.Fields()[0]->DataType(), TFieldType::ftInteger);
    // Starts at 1 to pass over the row number. The other fields are texts of the size given in the
    // options, even where a column holds only numbers.
    for (int i = 1; i < table.FieldCount(); ++i) {
        EXPECT_EQ(table.Fields()[i]->DataType(), TFieldType::ftWideString);
        EXPECT_EQ(table.Fields()[i]->Size(), c.Options.FieldSize);
    }
}

// Names and labels part ways in the duplicate case. For ID, blank, NAME, name, NAME_2, blank, the
// blanks become 列 plus their index from 0, here 1 and 5. "name" clashes with NAME, as case is
// ignored, and becomes name_2; NAME_2 then clashes with that and becomes NAME_2_2, while the
// labels keep the headings. In uneven rows, cells beyond the heading are dropped and absent ones
// are NULL. A line break inside quotes comes back as CR LF.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CsvLoadTest,
    ::testing::Values(
        TCsvCase{
            "JapaneseHeadings",
            QStringLiteral("氏名,年齢,住所\r\n山田太郎,30,東京都千代田区\r\n佐藤花子,25,大阪府\r\n").toUtf8(),
            Options(),
            {"氏名", "年齢", "住所"},
            {"氏名", "年齢", "住所"},
            {{"1", "山田太郎", "30", "東京都千代田区"}, {"2", "佐藤花子", "25", "大阪府"}},
            false},
        TCsvCase{"HeadingsAreTrimmed",
                 QByteArray(" ID ,\tNAME\n1,a\n"),
                 Options(),
                 {"ID", "NAME"},
                 {"ID", "NAME"},
                 {{"1", "1", "a"}},
                 false},
        TCsvCase{"BlankAndDuplicateHeadings",
                 QByteArray("ID, ,NAME,name,NAME_2,\n1,2,3,4,5,6\n"),
                 Options(),
                 {"ID", "列1", "NAME", "name_2", "NAME_2_2", "列5"},
                 {"ID", "列1", "NAME", "name", "NAME_2", "列5"},
                 {{"1", "1", "2", "3", "4", "5", "6"}},
                 false},
        TCsvCase{"HeadingNamedLikeTheRowNumberField",
                 QByteArray("RowHeadNo_Orvanta,列0\nx,y\n"),
                 Options(),
                 {"RowHeadNo_Orvanta_2", "列0"},
                 {"RowHeadNo_Orvanta", "列0"},
                 {{"1", "x", "y"}},
                 false},
        TCsvCase{"RowsLongerAndShorterThanTheHeading",
                 QByteArray("A,B,C\n1,2,3,4\n5\n6,7,8\n"),
                 Options(),
                 {"A", "B", "C"},
                 {"A", "B", "C"},
                 {{"1", "1", "2", "3"}, {"2", "5", Null, Null}, {"3", "6", "7", "8"}},
                 true},
        TCsvCase{"EvenRowsAreNotUneven",
                 QByteArray("A,B\n1,2\n3,4\n"),
                 Options(),
                 {"A", "B"},
                 {"A", "B"},
                 {{"1", "1", "2"}, {"2", "3", "4"}},
                 false},
        TCsvCase{"QuotedFieldWithALineBreak",
                 QStringLiteral("メモ,番号\n\"一行目\n二行目\",7\n").toUtf8(),
                 Options(),
                 {"メモ", "番号"},
                 {"メモ", "番号"},
                 {{"1", "一行目\r\n二行目", "7"}},
                 false},
        TCsvCase{"ShiftJisFile",
                 // "表" and "ソ" end in the byte of a backslash in Shift_JIS.
                 ShiftJis(QStringLiteral("表示名,ソート\r\n予定表,ソ\\ト\r\n")),
                 Options(false, true, 2, 0, TEncoding::GetEncoding(932)),
                 {"表示名", "ソート"},
                 {"表示名", "ソート"},
                 {{"1", "予定表", "ソ\\ト"}},
                 false},
        TCsvCase{"WithoutHeaderTheFirstLineIsData",
                 QByteArray("A,B\n1,2\n"),
                 Options(true),
                 {"列0", "列1"},
                 {"列0", "列1"},
                 {{"1", "A", "B"}, {"2", "1", "2"}},
                 false},
        TCsvCase{"HeaderOnly", QByteArray("A,B\n"), Options(), {"A", "B"}, {"A", "B"}, {}, false},
        TCsvCase{"TabsAndSingleQuotes",
                 QByteArray("A\tB\n'x\ty'\t\"z\"\n"),
                 Options(false, true, 1, 1),
                 {"A", "B"},
                 {"A", "B"},
                 {{"1", "x\ty", "\"z\""}},
                 false},
        TCsvCase{"NoQuoteCharacters",
                 QByteArray("A,B\n\"x,y\"\n"),
                 Options(false, true, 0, 0),
                 {"A", "B"},
                 {"A", "B"},
                 {{"1", "\"x", "y\""}},
                 false}),
    [](const auto& info) { return std::string(info.param.Name); });

// ----- the rule for field names -----

TEST(CsvFieldNamesTest, DistinctUsableNamesForAnyHeadings) {
    // The suffix starts at 2 and rises until the name is free, ignoring case. For X, X_2, X the
    // third tries X_2, finds it taken and becomes X_3. A made-up name follows the same rule: a
    // blank at index 1 after a heading 列1 becomes 列1_2. Without a header the headings are not used
    // at all.
    const struct {
        QStringList Headings;
        bool NoHeader;
        QStringList Names;
    } cases[] = {
        {{"a", "A", "a"}, false, {"a", "A_2", "a_3"}},
        {{"", "", ""}, false, {"列0", "列1", "列2"}},
        {{"X", "X_2", "X"}, false, {"X", "X_2", "X_3"}},
        {{"列1", ""}, false, {"列1", "列1_2"}},
        {{"名前", "名前", "名前"}, false, {"名前", "名前_2", "名前_3"}},
        {{"a", "a"}, true, {"列0", "列1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCsvTableLoader::FieldNames(c.Headings, c.NoHeader), c.Names)
            << c.Headings.join(",").toStdString();
}

// ----- preview, captions, messages and errors -----

TEST_F(CsvFileTest, PreviewShowsTenDataRowsAndLoadAllEveryRow) {
    // The file has one heading and 25 numbers, so 26 lines. Read without a header, the heading
    // counts as data: all rows are then 26 and the first value is "N". The preview stops at ten
    // data rows either way.
    QByteArray bytes = "N\n";
    for (int i = 1; i <= 25; ++i)
        bytes += QByteArray::number(i) + '\n';
    const QString path = WriteCsv(bytes);
    const struct {
        bool NoHeader, LoadAll;
        int Rows;
        QString FirstValue;
    } cases[] = {
        {false, false, 10, "1"}, {false, true, 25, "1"}, {true, false, 10, "N"}, {true, true, 26, "N"}};
    for (const auto& c : cases) {
        TMemTable table;
        TCsvTableLoader loader(table);
        ASSERT_TRUE(loader.Load(path, Options(c.NoHeader, c.LoadAll)));
        EXPECT_EQ(table.RecordCount(), c.Rows) << c.NoHeader << c.LoadAll;
        // Read without moving first, so the load must leave the table on its first row.
        EXPECT_EQ(table.Fields()[1]->AsString(), c.FirstValue);
        table.Last();
        // The number in the last row equals the row count, so numbering starts at 1 and has no
        // gaps.
        EXPECT_EQ(table.Fields()[0]->AsInteger(), c.Rows);
        // The file's rows are where editing starts, not edits: nothing shows as changed.
        EXPECT_EQ(table.ChangeCount(), 0);
        EXPECT_EQ(table.UpdateStatus(), TUpdateStatus::usUnmodified);
    }
}

TEST_F(CsvFileTest, CaptionFuncNamesTheStringFields) {
    TCsvLoadOptions o = Options();
    // Receives the finished field name, not the heading, so the second A arrives as A_2.
    o.CaptionFunc = [](const QString& name) { return QStringLiteral("項目:") + name; };
    TMemTable table;
    TCsvTableLoader loader(table);
    ASSERT_TRUE(loader.Load(WriteCsv("A,A\n1,2\n"), o));
    EXPECT_EQ(Labels(table), (QStringList{"No", "項目:A", "項目:A_2"}));
}

TEST_F(CsvFileTest, AMissingOrEmptyFileSaysSoAndLeavesNoFields) {
    const struct {
        const char* Name;
        bool Exists;
        QByteArray Bytes;
        QString Message;
    } cases[] = {{"missing", false, {}, CsvNoFileMessage}, {"empty", true, {}, CsvEmptyMessage}};
    for (const auto& c : cases) {
        TMemTable table;
        // Gives the table an old layout and opens it, so the checks at the end show that a failed
        // load closes the table and clears what it held before.
        table.FieldDefs().Add("OLD", TFieldType::ftInteger);
        table.CreateDataSet();
        TCsvTableLoader loader(table);
        const QString path = c.Exists ? WriteCsv(c.Bytes) : FDir.filePath("none.csv");
        // Drops what the previous turn showed, or the count of one dialog below would fail in the
        // second turn.
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrOk);
        EXPECT_FALSE(loader.Load(path, Options())) << c.Name;
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u) << c.Name;
        EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, c.Message);
        EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
        EXPECT_FALSE(table.Active());
        EXPECT_EQ(table.FieldDefs().Count(), 0);
    }
}

TEST_F(CsvFileTest, AReadErrorReachesTheCallerWithNoFieldsLeft) {
    TCsvLoadOptions o = Options();
    // The heading and the first data row have two cells and fit; the third cell of the last line
    // goes over the limit and causes the error.
    o.MaxFieldCount = 2;
    TMemTable table;
    TCsvTableLoader loader(table);
    EXPECT_THROW(loader.Load(WriteCsv("A,B\n1,2\n1,2,3\n"), o), ECSVError);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldDefs().Count(), 0);
}

TEST_F(CsvFileTest, AnErrorWhilePostingEndsTheLoadAndKeepsTheRowsBefore) {
    TMemTable table;
    int posts = 0;
    // Lets two rows through and throws on the third, before that row is stored.
    table.BeforePost = [&posts](TDataSet&) {
        if (++posts == 3)
            throw Exception(QStringLiteral("書き込めません"));
    };
    TCsvTableLoader loader(table);
    ScriptedDialogs().ExpectMessage(mrOk);
    // An error while posting does not make the load fail: it returns true after showing the
    // message, and r4 is not loaded although nothing is wrong with it.
    ASSERT_TRUE(loader.Load(WriteCsv("A\nr1\nr2\nr3\nr4\n"), Options()));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    // Only the beginning is compared, as the dialog's text may go on after the exception's own
    // message.
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("書き込めません")));
    EXPECT_EQ(TableRows(table), (QList<QStringList>{{"1", "r1"}, {"2", "r2"}}));
    EXPECT_EQ(loader.LoadedRows(), 2);
    // The row that could not be posted must not stay open for editing; the table is back to plain
    // browsing.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

// ----- schema captions -----

TEST(SchemaCaptionsTest, SchemaFieldsTakeTheirCaptionsAndOthersKeepTheirs) {
    TMemTable table;
    // Field names in lower and mixed case check that the caption is found whatever the case.
    table.FieldDefs().Add("table_name", TFieldType::ftWideString, 30);
    table.FieldDefs().Add("SIZE", TFieldType::ftInteger);
    // Not a schema field, so the label set here has to survive the call.
    table.FieldDefs().Add("OTHER", TFieldType::ftInteger).DisplayLabel = QStringLiteral("別名");
    table.FieldDefs().Add("Is_Primary", TFieldType::ftBoolean);
    table.CreateDataSet();
    SetSchemaDisplayLabels(table);
    const QStringList expected{"物理テーブル名", "ｻｲｽﾞ", "別名", "ﾌﾟﾗｲﾏﾘｷｰ"};
    EXPECT_EQ(Labels(table), expected);
    // Captions must outlast closing and opening the table again, not just hold for the fields that
    // are open now.
    table.Close();
    table.Open();
    EXPECT_EQ(Labels(table), expected);
    // Has to be changed along with the caption table whenever an entry is added or removed.
    EXPECT_EQ(SchemaCaptions().size(), 22u);
    for (const auto& [name, caption] : SchemaCaptions()) {
        // Keys are kept in upper case, and the lookup below with a lower-case name must still
        // reach them.
        EXPECT_EQ(name, name.toUpper());
        EXPECT_EQ(SchemaCaption(name.toLower()), caption);
    }
    EXPECT_EQ(SchemaCaption("NOT_A_SCHEMA_FIELD"), QString());
}

} // namespace
