#include "Project/Main/foundation/CSVReader.h"

#include "Platform/Text/TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QList<TCSVRow> AllRows(const TCSVReader& reader) {
    QList<TCSVRow> rows;
    for (int i = 0; i < reader.Count(); ++i)
        rows.append(reader.Rows(i));
    return rows;
}

struct ParseCase {
    const char* Name;
    QString Text;
    QList<TCSVRow> Rows;
    QChar Delimiter = u',';
    TQuoteCharSet Quotes{u'"'};
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.Name;
}

class CSVParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CSVParse, SplitsIntoRows) {
    const ParseCase& c = GetParam();
    TCSVReader reader;
    reader.SetDelimiter(c.Delimiter);
    reader.SetQuoteChar(c.Quotes);
    reader.LoadFromText(c.Text);
    EXPECT_EQ(AllRows(reader), c.Rows);
}

const QString Q = QStringLiteral("\"");

const ParseCase kParseCases[] = {
    {"empty_text", QString(), {}},
    {"no_final_break", "a,b", {{"a", "b"}}},
    {"final_break_adds_no_row", "a,b\r\n", {{"a", "b"}}},
    {"trailing_delimiter", "a,\r\n", {{"a", ""}}},
    {"lone_delimiter", ",", {{"", ""}}},
    {"lone_break", "\r\n", {{""}}},
    {"empty_line_is_one_empty_field", "a\n\nb", {{"a"}, {""}, {"b"}}},
    {"cr_only_lines", "a,b\rc\r", {{"a", "b"}, {"c"}}},
    {"lf_only_lines", "a\nb,c\n", {{"a"}, {"b", "c"}}},
    {"cr_lf_mixed", "a\r\nb\rc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
    {"quoted_with_doubled_quote_delimiter_and_break", "\"x\"\"y,z\r\n\"", {{"x\"y,z\r\n"}}},
    {"empty_quoted_then_delimiter", "\"\",b", {{"", "b"}}},
    {"empty_quoted_ends_text", "a,\"\"", {{"a", ""}}},
    {"empty_quoted_then_break", "\"\"\r\nx", {{""}, {"x"}}},
    {"two_quotes_then_text", "\"\"ab", {{"\"ab"}}},
    {"two_quotes_then_last_character", "\"\"a", {{"a"}}},
    {"four_quotes_are_two_literal", "\"\"\"\",x", {{"\"\"", "x"}}},
    {"triple_quotes_inside_text", "\"\"\"a\"\"\",x", {{"\"a\"", "x"}}},
    {"closing_run_at_end_adds_nothing", "\"\"\"a\"\"\"", {{"\"a"}}},
    {"doubled_quote_at_end_inside", "\"a\"\"b\"", {{"a\"b"}}},
    {"text_after_closing_quote", "\"ab\"cd,e", {{"abcd", "e"}}},
    {"quote_after_closing_quote_is_plain", "\"a\"b\"c", {{"ab\"c"}}},
    {"quote_inside_unquoted_field", "a\"b,c", {{"a\"b", "c"}}},
    {"break_inside_quotes_kept", "\"a\nb\",c\r\nd", {{"a\nb", "c"}, {"d"}}},
    {"unterminated_quote", "\"abc", {{"abc"}}},
    {"unterminated_quote_keeps_break", "\"a\r\n", {{"a\r\n"}}},
    {"single_quote_not_a_quote_by_default", "'a',b", {{"'a'", "b"}}},
    {"both_quote_characters", "'a,b',\"c,d\"", {{"a,b", "c,d"}}, u',', TQuoteCharSet{u'"', u'\''}},
    {"no_quote_characters", "\"a,b\"", {{"\"a", "b\""}}, u',', TQuoteCharSet{u'\0'}},
    {"tab_delimited_spreadsheet_copy", "a\tb c\r\n1\t\t3\r\n", {{"a", "b c"}, {"1", "", "3"}}, u'\t'},
    {"tab_delimiter_keeps_commas", "x,y\tz", {{"x,y", "z"}}, u'\t'},
    {"tab_single_field", "x", {{"x"}}, u'\t'},
    {"japanese_text", "名前,\"東京\r\n大阪\"\r\n", {{"名前", "東京\r\n大阪"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CSVParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CSVReader, QuotedIndexListsSplitHeaderAndBodyAndAccumulate) {
    TCSVReader reader;
    reader.LoadFromText("\"h1\",h2,\"h3\"\r\n\"a\",b,\"c\"\r\nd,\"e\"\r\n");
    EXPECT_EQ(reader.HeaderQuatedIndexList(), (QList<int>{0, 2}));
    EXPECT_EQ(reader.QuatedIndexList(), (QList<int>{0, 2, 1}));
    reader.LoadFromText("x,\"y\"\r\n\"z\"");
    EXPECT_EQ(reader.HeaderQuatedIndexList(), (QList<int>{0, 2, 1}));
    EXPECT_EQ(reader.QuatedIndexList(), (QList<int>{0, 2, 1, 0}));
    EXPECT_EQ(reader.Count(), 2);
}

QString FieldsLine(int n) {
    QStringList fields;
    for (int i = 1; i <= n; ++i)
        fields << QString::number(i);
    return fields.join(u',');
}

TEST(CSVReader, FieldCountLimit) {
    struct Case {
        const char* Name;
        int Max;
        QString Text;
        QString Message; // empty: accepted
        int RowsLeft;
    };
    const Case cases[] = {
        {"256 accepted", 256, FieldsLine(256), QString(), 1},
        {"257 in first row", 256, FieldsLine(257), "field count over 256. Row:1 Col:257", 0},
        {"257 by trailing delimiter", 256, FieldsLine(256) + ",", "field count over 256. Row:1 Col:257", 0},
        {"third row too long", 2, "a,b\r\nc\r\nd,e,f\r\ng", "field count over 2. Row:3 Col:3", 2},
        {"limit counts on the delimiter", 2, "a,b,c,d", "field count over 2. Row:1 Col:3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCSVReader reader;
        reader.SetMaxFieldCount(c.Max);
        if (c.Message.isEmpty()) {
            reader.LoadFromText(c.Text);
            ASSERT_EQ(reader.Count(), 1);
            EXPECT_EQ(reader.Rows(0).size(), 256);
        } else {
            try {
                reader.LoadFromText(c.Text);
                ADD_FAILURE() << "no error";
            } catch (const ECSVError& e) {
                EXPECT_EQ(e.Message(), c.Message);
            }
        }
        EXPECT_EQ(reader.Count(), c.RowsLeft);
    }
}

TEST(CSVReader, RowIndexIsCheckedAndWritingInserts) {
    TCSVReader reader;
    reader.LoadFromText("a\r\nb\r\n");
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        try {
            reader.Rows(bad);
            ADD_FAILURE() << "no error";
        } catch (const ECSVError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(bad));
        }
        EXPECT_THROW(reader.SetRows(bad, {"x"}), ECSVError);
    }
    reader.SetRows(1, {"x", "y"});
    EXPECT_EQ(AllRows(reader), (QList<TCSVRow>{{"a"}, {"x", "y"}, {"b"}}));
    reader.Clear();
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.Capacity(), 0);
    EXPECT_THROW(reader.SetRows(0, {"x"}), ECSVError);
}

TEST(CSVReader, CapacityGrowth) {
    const std::pair<int, int> cases[] = {{1, 16}, {17, 32}, {33, 48}, {49, 80}, {113, 144}, {145, 216}};
    for (auto [rows, capacity] : cases) {
        SCOPED_TRACE(rows);
        TCSVReader reader;
        reader.LoadFromText(QString("x\n").repeated(rows));
        EXPECT_EQ(reader.Count(), rows);
        EXPECT_EQ(reader.Capacity(), capacity);
    }
}

TEST(CSVReader, LoadFromFileInTheGivenEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TEncoding Encoding;
    };
    const QString text = QStringLiteral("名前,メモ\n\"東京\",\"1行\n2行\"\n");
    const Case cases[] = {
        {"shift-jis given", TEncoding::GetEncoding(932).Encode(text), TEncoding::GetEncoding(932)},
        {"utf-8 with mark, none given", EncodeText(text, TEncoding::UTF8()), TEncoding()},
        {"utf-16 with mark, none given", EncodeText(text, TEncoding::Unicode()), TEncoding()},
        {"no mark is ANSI", text.toUtf8(), TEncoding()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SaveBytesToFile(path, c.Bytes);
        TCSVReader reader;
        reader.LoadFromFile(path, c.Encoding);
        // The file is read as lines joined with CR LF, so a break inside quotes becomes CR LF.
        EXPECT_EQ(AllRows(reader), (QList<TCSVRow>{{"名前", "メモ"}, {"東京", "1行\r\n2行"}}));
    }
    SaveBytesToFile(path, TEncoding::GetEncoding(932).Encode(text));
    TCSVReader reader;
    EXPECT_THROW(reader.LoadFromFile(path, TEncoding::UTF8()), EEncodingError);
    EXPECT_THROW(reader.LoadFromFile(dir.filePath("missing.csv")), EFileStreamError);
}

// A file is parsed as its text read as lines and joined with CR LF. The reader does that during
// the parse instead of copying the text, so every short text made of the characters that matter
// must give the rows of the copied form.
TEST(CSVReader, LoadFromFileParsesAsTheTextJoinedAsLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    const char16_t alphabet[] = {u'a', u',', u'"', u'\r', u'\n'};
    const int n = int(std::size(alphabet));
    int checked = 0;
    for (int length = 0; length <= 6; ++length) {
        int combinations = 1;
        for (int k = 0; k < length; ++k)
            combinations *= n;
        for (int code = 0; code < combinations; ++code) {
            QString text;
            for (int k = 0, rest = code; k < length; ++k, rest /= n)
                text += QChar(alphabet[rest % n]);
            {
                // A plain write: the atomic save's flush to disk would make this case table slow.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(text.toUtf8());
            }
            TCSVReader fromFile;
            fromFile.LoadFromFile(path, TEncoding::UTF8());
            TCSVReader fromLines;
            fromLines.LoadFromText(NormalizeLineBreaks(text));
            ASSERT_EQ(AllRows(fromFile), AllRows(fromLines)) << "text: " << text.toStdString();
            ASSERT_EQ(fromFile.QuatedIndexList(), fromLines.QuatedIndexList())
                << "text: " << text.toStdString();
            ASSERT_EQ(fromFile.HeaderQuatedIndexList(), fromLines.HeaderQuatedIndexList())
                << "text: " << text.toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 19531);
}

} // namespace
