#include "Project/Main/foundation/CSVReader.h"
#include "tests/Project/Main/foundation/CsvReaderRows.h"

#include "Platform/Text/TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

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

// Writes a case's file. The old file is removed first: replacing a file's content by truncating
// it makes ext4 flush it to disk when it is closed, which would make a table of thousands of
// cases slow (the atomic save's flush would too).
void WriteCaseFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct ReaderSettings {
    const char* Name;
    QChar Delimiter = u',';
    TQuoteCharSet Quotes{u'"'};
    int MaxFieldCount = 256;
};

// What a load leaves: every row, both quoted-index lists and the error, if any.
struct LoadOutcome {
    QList<TCSVRow> Rows;
    QList<int> Quoted;
    QList<int> HeaderQuoted;
    QString Error;
    bool operator==(const LoadOutcome&) const = default;
};

void PrintTo(const LoadOutcome& o, std::ostream* os) {
    *os << "error \"" << o.Error.toStdString() << "\", rows";
    for (const TCSVRow& row : o.Rows) {
        *os << " [";
        for (const QString& field : row)
            *os << "<" << field.toStdString() << ">";
        *os << "]";
    }
    *os << ", quoted";
    for (int i : o.Quoted)
        *os << " " << i;
    *os << ", header quoted";
    for (int i : o.HeaderQuoted)
        *os << " " << i;
}

template <class Load> LoadOutcome LoadWith(const ReaderSettings& settings, Load&& load) {
    TCSVReader reader;
    reader.SetDelimiter(settings.Delimiter);
    reader.SetQuoteChar(settings.Quotes);
    reader.SetMaxFieldCount(settings.MaxFieldCount);
    LoadOutcome outcome;
    try {
        load(reader);
    } catch (const Exception& e) {
        outcome.Error = e.Message();
    }
    outcome.Rows = AllRows(reader);
    outcome.Quoted = reader.QuatedIndexList();
    outcome.HeaderQuoted = reader.HeaderQuatedIndexList();
    return outcome;
}

// The file's form: how a text is written and which encoding the load is given. UTF-8 files are
// parsed as bytes, Shift_JIS ones decoded first; all must read as the text does.
struct FileForm {
    const char* Name;
    QByteArray (*Write)(const QString& text);
    TEncoding (*Encoding)();
};

const FileForm kAnsi{"ANSI", [](const QString& t) { return t.toUtf8(); }, [] { return TEncoding::ANSI(); }};
const FileForm kUtf8{"utf-8 with mark",
                     [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); },
                     [] { return TEncoding::UTF8(); }};
const FileForm kUtf8MarkNoneGiven{"utf-8 with mark, none given",
                                  [](const QString& t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); },
                                  [] { return TEncoding(); }};
const FileForm kShiftJis{"shift-jis", [](const QString& t) { return TEncoding::GetEncoding(932).Encode(t); },
                         [] { return TEncoding::GetEncoding(932); }};

class CSVFileParse : public ::testing::Test {
protected:
    // A file of the text in the form must load as the text read as lines and joined with CR LF.
    void ExpectFileReadsAsText(const QString& text, const FileForm& form, const ReaderSettings& settings) {
        WriteCaseFile(Path, form.Write(text));
        const LoadOutcome fromFile =
            LoadWith(settings, [&](TCSVReader& r) { r.LoadFromFile(Path, form.Encoding()); });
        const LoadOutcome fromLines =
            LoadWith(settings, [&](TCSVReader& r) { r.LoadFromText(NormalizeLineBreaks(text)); });
        ASSERT_EQ(fromFile, fromLines)
            << form.Name << ", " << settings.Name
            << ", text: " << QString(text).replace(u'\r', u'^').replace(u'\n', u'|').toStdString();
    }
    // Every text of up to maxLength characters of the alphabet.
    void ExpectEveryTextReadsAsText(const std::vector<char16_t>& alphabet, int maxLength,
                                    const FileForm& form, const ReaderSettings& settings, int expectedCount) {
        const int n = int(alphabet.size());
        int checked = 0;
        for (int length = 0; length <= maxLength; ++length) {
            int combinations = 1;
            for (int k = 0; k < length; ++k)
                combinations *= n;
            for (int code = 0; code < combinations; ++code) {
                QString text;
                for (int k = 0, rest = code; k < length; ++k, rest /= n)
                    text += QChar(alphabet[size_t(rest % n)]);
                ExpectFileReadsAsText(text, form, settings);
                if (HasFatalFailure())
                    return;
                ++checked;
            }
        }
        EXPECT_EQ(checked, expectedCount);
    }

    QTemporaryDir Dir;
    const QString Path = Dir.filePath("t.csv");
};

// A file is parsed as its text read as lines and joined with CR LF. The reader does that during
// the parse instead of copying the text (and for UTF-8 on the bytes themselves), so every short
// text made of the characters that matter must give the rows of the copied form.
TEST_F(CSVFileParse, EveryShortTextReadsAsTheTextJoinedAsLines) {
    const std::vector<char16_t> alphabet = {u'a', u',', u'"', u'\r', u'\n'};
    ExpectEveryTextReadsAsText(alphabet, 6, kAnsi, {"comma"}, 19531);
    ExpectEveryTextReadsAsText(alphabet, 5, kShiftJis, {"comma"}, 3906);
}

// Two quote characters, a field limit that is reached, and characters of more than one byte: a
// Japanese one (in Shift_JIS "ソ" ends in the byte of a backslash), and U+FEFF, which must stay
// text wherever it stands.
TEST_F(CSVFileParse, EveryShortTextWithWideCharactersReadsAsText) {
    const ReaderSettings settings{"two quotes, two fields", u',', TQuoteCharSet{u'"', u'\''}, 2};
    ExpectEveryTextReadsAsText({u'a', u',', u'"', u'\'', u'\r', u'\n', u'東', u'\uFEFF'}, 4, kUtf8, settings,
                               4681);
    ExpectEveryTextReadsAsText({u'a', u',', u'"', u'\'', u'\r', u'\n', u'東', u'ソ'}, 4, kShiftJis, settings,
                               4681);
}

// Longer texts, so that runs of text are searched in blocks, long files are checked for
// well-formed UTF-8 in blocks and fields are decoded from UTF-8 in blocks (characters of one to
// four bytes after runs of ASCII); under settings that keep the byte parse and settings whose
// delimiter or quote character is not ASCII, which the bytes cannot be parsed with.
TEST_F(CSVFileParse, LongTextsReadAsTextInEveryForm) {
    const ReaderSettings settings[] = {
        {"comma"},
        {"tab, both quotes", u'\t', TQuoteCharSet{u'"', u'\''}},
        {"semicolon, no quotes", u';', TQuoteCharSet()},
        {"three fields", u',', TQuoteCharSet{u'"'}, 3},
        {"ideographic comma", u'、', TQuoteCharSet{u'"'}},
        {"guillemet quote", u',', TQuoteCharSet{u'"', u'«'}},
    };
    const QString pieces[] = {
        QStringLiteral("a"),
        QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"),
        QStringLiteral(","),
        QStringLiteral(","),
        QStringLiteral("\""),
        QStringLiteral("\""),
        QStringLiteral("'"),
        QStringLiteral("\t"),
        QStringLiteral(";"),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("東京"),
        QStringLiteral("ソ"),
        QStringLiteral("、"),
        QStringLiteral("\uFEFF"),
        QStringLiteral("«"),
        QStringLiteral("𠮷"),
        QStringLiteral("ASCII run of more than sixteen bytes, then é"),
    };
    std::mt19937 random(20261216);
    for (int t = 0; t < 300; ++t) {
        QString text;
        const int count = int(random() % 60);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size(pieces)];
        const bool sjisCanHoldIt = !text.contains(u'\uFEFF') && !text.contains(u'«') &&
                                   !text.contains(u"𠮷") && !text.contains(u'é');
        for (const ReaderSettings& s : settings) {
            ExpectFileReadsAsText(text, kAnsi, s);
            ExpectFileReadsAsText(text, kUtf8, s);
            ExpectFileReadsAsText(text, kUtf8MarkNoneGiven, s);
            if (sjisCanHoldIt)
                ExpectFileReadsAsText(text, kShiftJis, s);
            if (HasFatalFailure())
                return;
        }
    }
}

// A UTF-8 byte-order mark is skipped when UTF-8 is given or found, and is text (U+FEFF) in a file
// read as ANSI; one that follows it, or any other U+FEFF, is text.
TEST_F(CSVFileParse, ByteOrderMarks) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        TEncoding Encoding;
        QList<TCSVRow> Rows;
    };
    const QByteArray mark("\xEF\xBB\xBF");
    const Case cases[] = {
        {"mark found", mark + "a,b", TEncoding(), {{"a", "b"}}},
        {"mark of the given UTF-8", mark + "a,b", TEncoding::UTF8(), {{"a", "b"}}},
        {"ANSI has no mark", mark + "a,b", TEncoding::ANSI(), {{QStringLiteral("\uFEFFa"), "b"}}},
        {"second mark is text", mark + mark + "a", TEncoding(), {{QStringLiteral("\uFEFFa")}}},
        {"mark before a quote", mark + "\"a,b\"", TEncoding::ANSI(), {{QStringLiteral("\uFEFF\"a"), "b\""}}},
        {"U+FEFF in a field",
         "x," + mark + "\"y\"\r\n\"" + mark + "\"",
         TEncoding::UTF8(),
         {{"x", QStringLiteral("\uFEFF\"y\"")}, {QStringLiteral("\uFEFF")}}},
        {"mark alone", mark, TEncoding(), {}},
        {"ASCII", "a,\"b\nc\"", TEncoding::ASCII(), {{"a", "b\r\nc"}}},
        {"UTF-16 mark found",
         EncodeText(u"a,\"b\nc\"", TEncoding::Unicode()),
         TEncoding(),
         {{"a", "b\r\nc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteCaseFile(Path, c.Bytes);
        TCSVReader reader;
        reader.LoadFromFile(Path, c.Encoding);
        EXPECT_EQ(AllRows(reader), c.Rows);
    }
}

// Bytes the encoding cannot read raise the decoder's own error, wherever they stand in the file.
TEST_F(CSVFileParse, UndecodableBytesRaiseTheDecodersError) {
    const QByteArray bad[] = {"\x80",         "\xC0\xAF",         "\xC1\xBF",         "\xE0\x9F\xBF",
                              "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                              "\xFF",         "\xE3\x81",         "\xF0\x9F\x98"};
    const QByteArray text =
        QStringLiteral("名前,\"メモ\"\r\nabc,\"東京\r\n大阪\",xyz\r\n0123456789,一二三四五六七八九十\r\n")
            .repeated(3)
            .toUtf8();
    for (const QByteArray& sequence : bad) {
        for (qsizetype at : {qsizetype(0), qsizetype(1), qsizetype(31), qsizetype(32), qsizetype(63),
                             qsizetype(64), qsizetype(100), text.size() - 1, text.size()}) {
            // Placed at a character boundary at or after at.
            qsizetype pos = at;
            while (pos < text.size() && (uchar(text[pos]) & 0xC0) == 0x80)
                ++pos;
            const QByteArray bytes = text.left(pos) + sequence + text.mid(pos);
            SCOPED_TRACE(QStringLiteral("%1 at %2")
                             .arg(QString::fromLatin1(sequence.toHex()), QString::number(pos))
                             .toStdString());
            QString expected;
            try {
                DecodeText(bytes, TEncoding::UTF8());
            } catch (const EEncodingError& e) {
                expected = e.Message();
            }
            ASSERT_FALSE(expected.isEmpty());
            WriteCaseFile(Path, bytes);
            TCSVReader reader;
            try {
                reader.LoadFromFile(Path, TEncoding::UTF8());
                ADD_FAILURE() << "no error";
            } catch (const EEncodingError& e) {
                EXPECT_EQ(e.Message(), expected);
            }
        }
    }
    WriteCaseFile(Path, "a,\xC3\xA9");
    TCSVReader reader;
    EXPECT_THROW(reader.LoadFromFile(Path, TEncoding::ASCII()), EEncodingError);
}

// Rows of a file are made when asked for: with the delimiter, quote characters and field limit of
// their load, not with those set since. Rows set in between keep their place.
// With CR or LF as the delimiter, that character separates fields in a file as it does in a
// text: reading the file as lines would make every delimiter a line break. The other line-end
// characters still end rows, and quoted fields keep their line breaks as written. Each case is
// read from a UTF-8 file (parsed on its bytes), a Shift_JIS one (decoded first) and as text.
TEST_F(CSVFileParse, LineEndDelimiterSeparatesFieldsInFiles) {
    struct Case {
        const char* Name;
        QChar Delimiter;
        QString Text;
        QList<TCSVRow> Rows;
    };
    const Case cases[] = {
        {"cr between two fields", u'\r', "a\rb", {{"a", "b"}}},
        {"cr, lf ends the row", u'\r', "a\rb\nc\rd\n", {{"a", "b"}, {"c", "d"}}},
        {"cr lf is a delimiter and a break", u'\r', "a\r\nb", {{"a", ""}, {"b"}}},
        {"cr, trailing delimiter", u'\r', "a\r", {{"a", ""}}},
        {"cr, quoted lf and cr kept", u'\r', "\"x\ny\rz\"\rw", {{"x\ny\rz", "w"}}},
        {"cr, japanese", u'\r', "東京\r大阪\n名古屋", {{"東京", "大阪"}, {"名古屋"}}},
        {"lf between two fields", u'\n', "a\nb", {{"a", "b"}}},
        {"lf, cr ends the row", u'\n', "a\nb\rc\nd", {{"a", "b"}, {"c", "d"}}},
        {"lf, cr lf ends the row", u'\n', "a\nb\r\nc", {{"a", "b"}, {"c"}}},
        {"lf, quoted cr lf kept", u'\n', "\"x\r\ny\"\nz\r", {{"x\r\ny", "z"}}},
        {"tab still reads as lines", u'\t', "a\tb\rc\n\"d\ne\"", {{"a", "b"}, {"c"}, {"d\r\ne"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ReaderSettings settings{c.Name, c.Delimiter};
        const LoadOutcome fromText = LoadWith(settings, [&](TCSVReader& r) { r.LoadFromText(c.Text); });
        if (c.Delimiter == u'\r' || c.Delimiter == u'\n') {
            EXPECT_EQ(fromText.Rows, c.Rows);
        }
        for (const FileForm& form : {kAnsi, kUtf8, kShiftJis}) {
            SCOPED_TRACE(form.Name);
            WriteCaseFile(Path, form.Write(c.Text));
            const LoadOutcome fromFile =
                LoadWith(settings, [&](TCSVReader& r) { r.LoadFromFile(Path, form.Encoding()); });
            EXPECT_EQ(fromFile.Error, QString());
            EXPECT_EQ(fromFile.Rows, c.Rows);
        }
    }
}

TEST_F(CSVFileParse, RowsKeepTheSettingsOfTheirLoad) {
    WriteCaseFile(Path, "a;b,\"c,d\"\r\n'x',y\r\n");
    TCSVReader reader;
    reader.LoadFromFile(Path, TEncoding::UTF8());
    reader.SetDelimiter(u';');
    reader.SetQuoteChar(TQuoteCharSet{u'\''});
    reader.SetMaxFieldCount(1);
    reader.SetRows(1, {"set", "row"});
    EXPECT_EQ(AllRows(reader), (QList<TCSVRow>{{"a;b", "c,d"}, {"set", "row"}, {"'x'", "y"}}));
}

} // namespace
