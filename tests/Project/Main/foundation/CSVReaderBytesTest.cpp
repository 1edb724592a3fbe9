// Rows of UTF-8 files are read from their bytes: the load keeps each field's size, and a row's
// fields are decoded from there, sixteen bytes at a time, into one allocation for the row. These
// tests hold those rows against a plain character-by-character reading of the same text, and
// check that the strings of one row stay independent of each other and of the reader.
#include "Project/Main/foundation/CSVReader.h"
#include "tests/Project/Main/foundation/CsvReaderRows.h"

#include "Platform/Text/TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// The rows of a text, one character at a time: a field that starts with an odd run of one quote
// character is quoted up to the next odd run of it (a run at the very end closes nothing), each
// doubled quote is one quote, two quotes before a delimiter, a line break, the last character or
// the end are an empty field; CR, LF and CR LF end a row outside quotes.
QList<TCSVRow> ReadByHand(const QString& t, QChar delimiter, const TQuoteCharSet& quotes) {
    QList<TCSVRow> rows;
    TCSVRow row;
    QString field;
    bool inQuotes = false;
    QChar close;
    bool rowStarted = false;
    const qsizetype len = t.size();
    const auto run = [&](qsizetype i) {
        qsizetype j = i;
        while (j < len && t[j] == t[i])
            ++j;
        return j - i;
    };
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    qsizetype i = 0;
    while (i < len) {
        rowStarted = true;
        const QChar c = t[i];
        if (inQuotes) {
            if (c == close) {
                const qsizetype n = run(i);
                if (i + n < len) {
                    field += QString(n / 2, c);
                    inQuotes = n % 2 == 0;
                }
                i += n;
            } else {
                field += c;
                ++i;
            }
            continue;
        }
        if (field.isEmpty() && quotes.Contains(c)) {
            const qsizetype n = run(i);
            const qsizetype after = i + n;
            if (n == 2 && (after >= len - 1 || t[after] == delimiter || isBreak(t[after]))) {
                i = after;
                continue;
            }
            field += QString(n / 2, c);
            if (n % 2 == 1) {
                inQuotes = true;
                close = c;
            }
            i = after;
            continue;
        }
        if (c == delimiter) {
            row << field;
            field.clear();
            ++i;
        } else if (isBreak(c)) {
            i += (c == u'\r' && i + 1 < len && t[i + 1] == u'\n') ? 2 : 1;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            rowStarted = false;
        } else {
            field += c;
            ++i;
        }
    }
    if (rowStarted || inQuotes) {
        row << field;
        rows << row;
    }
    return rows;
}

std::string Shown(const QString& text) {
    return QString(text).replace(u'\r', u'^').replace(u'\n', u'|').toStdString();
}

class CSVBytes : public ::testing::Test {
protected:
    void Write(const QByteArray& bytes) {
        QFile::remove(Path);
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("t.csv");
};

struct Setting {
    const char* Name;
    QChar Delimiter;
    TQuoteCharSet Quotes;
};

// Texts made of pieces that matter to the byte reading: fields of 255 bytes and more (their size
// is kept apart), characters of two, three and four bytes after and across runs of ASCII, quotes
// doubled and after the closing quote, every line break inside and outside quotes.
TEST_F(CSVBytes, RandomTextsReadAsByHand) {
    const QString pieces[] = {
        QStringLiteral("a"),
        QStringLiteral("0123456789abcdef0123"),
        QStringLiteral(","),
        QStringLiteral(","),
        QStringLiteral("\t"),
        QStringLiteral("\""),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QStringLiteral("'"),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        QStringLiteral("東京 大阪"),
        QStringLiteral("ｶﾀｶﾅ"),
        QStringLiteral("é"),
        QStringLiteral("𠮷"),
        QStringLiteral("\uFEFF"),
        QString(254, u'x'),
        QString(255, u'y'),
        QString(300, u'z'),
        QString(90, u'東'),
        QStringLiteral("\"名前 \"\"引用\"\" の例\""),
        QStringLiteral("\"一行目\r\n二行目\""),
        QStringLiteral("\"abc\"def"),
        QStringLiteral("ASCII of more than sixteen bytes é then 東京 and 𠮷 again"),
    };
    const Setting settings[] = {
        {"comma", u',', TQuoteCharSet{u'"'}},
        {"tab, both quotes", u'\t', TQuoteCharSet{u'"', u'\''}},
        {"cr", u'\r', TQuoteCharSet{u'"'}},
        {"lf", u'\n', TQuoteCharSet{u'"'}},
    };
    std::mt19937 random(20261217);
    for (int t = 0; t < 150; ++t) {
        QString text;
        const int count = int(random() % 40);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size(pieces)];
        for (const Setting& s : settings) {
            SCOPED_TRACE(s.Name);
            // The file is read as lines, unless its delimiter is a line-end character.
            const bool asLines = s.Delimiter != u'\r' && s.Delimiter != u'\n';
            const QList<TCSVRow> expected =
                ReadByHand(asLines ? NormalizeLineBreaks(text) : text, s.Delimiter, s.Quotes);
            TCSVReader fromText;
            fromText.SetDelimiter(s.Delimiter);
            fromText.SetQuoteChar(s.Quotes);
            fromText.SetMaxFieldCount(100000);
            fromText.LoadFromText(text);
            ASSERT_EQ(AllRows(fromText), ReadByHand(text, s.Delimiter, s.Quotes)) << Shown(text);
            // With a byte-order mark, which the load skips: a U+FEFF the text starts with is text.
            Write("\xEF\xBB\xBF" + text.toUtf8());
            TCSVReader fromFile;
            fromFile.SetDelimiter(s.Delimiter);
            fromFile.SetQuoteChar(s.Quotes);
            fromFile.SetMaxFieldCount(100000);
            fromFile.LoadFromFile(Path, TEncoding::UTF8());
            ASSERT_EQ(AllRows(fromFile), expected) << Shown(text);
        }
    }
}

// Fields whose size is kept apart (255 bytes and more) among short ones, in every place of a row
// and at the end of the file without a final line break, where the decoder may not read past.
TEST_F(CSVBytes, LongFieldsKeepTheirSizes) {
    const QString jp = QString(85, u'東'); // 255 bytes
    const QString cases[] = {
        QString(255, u'a'),
        QString(254, u'a') + "," + QString(255, u'b') + "," + QString(256, u'c'),
        "x," + jp + ",\"" + jp + "\"\r\n\"" + jp + "\"\"" + jp + "\",y",
        "\"" + QString(70000, u'q') + "\"," + QString(65536, u'r'),
        QString(17, u'東'),
        QString(5, u'é') + "𠮷",
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(20).toStdString());
        Write(text.toUtf8());
        TCSVReader reader;
        reader.LoadFromFile(Path, TEncoding::UTF8());
        EXPECT_EQ(AllRows(reader), ReadByHand(NormalizeLineBreaks(text), u',', TQuoteCharSet{u'"'}));
    }
}

// Quoted fields whose doubled quotes are undone without the parse, against those that need it:
// runs of quotes that open nothing, close the field early, or end a file read as it stands (a
// line-end delimiter), where a closing run at the very end adds no quote.
TEST_F(CSVBytes, DoubledQuotesInEveryPlace) {
    const QString texts[] = {
        "\"a\"\"b\"", "\"\"\"a\"\"\"", "\"\"\"\"",       "\"\"\"\"\"\"",     "\"a\"\"\"",   "\"\"\"",
        "\"\"a\"",    "\"a\"\"\"b\"",  "\"a\"\"\"\"b\"", "\"東\"\"京\"\"\"", "\"\"\"\"a\"", "\"a\"b\"\"\"",
    };
    for (const QString& field : texts) {
        for (const QString& text : {field, field + ",x", "x," + field + "\r\n", field + "\r" + field}) {
            for (const QChar delimiter : {QChar(u','), QChar(u'\r'), QChar(u'\n')}) {
                SCOPED_TRACE(Shown(text) + " delimiter " + std::to_string(delimiter.unicode()));
                const bool asLines = delimiter != u'\r' && delimiter != u'\n';
                Write(text.toUtf8());
                TCSVReader reader;
                reader.SetDelimiter(delimiter);
                reader.LoadFromFile(Path, TEncoding::UTF8());
                EXPECT_EQ(AllRows(reader), ReadByHand(asLines ? NormalizeLineBreaks(text) : text, delimiter,
                                                      TQuoteCharSet{u'"'}));
            }
        }
    }
}

// The fields of a row share one allocation: changing one leaves the others as they were, each
// is terminated like any string, and a field kept outlives its row and the reader.
TEST_F(CSVBytes, FieldsOfARowAreIndependentStrings) {
    Write(QStringLiteral("abc,\"東京,大阪\",,\"x\"\"y\"\r\n最後\r\n").toUtf8());
    QString kept;
    {
        TCSVReader reader;
        reader.LoadFromFile(Path, TEncoding::UTF8());
        TCSVRow row = reader.Rows(0);
        ASSERT_EQ(row, (TCSVRow{"abc", "東京,大阪", "", "x\"y"}));
        EXPECT_TRUE(row[2].isNull());
        for (const QString& field : row)
            EXPECT_EQ(field.utf16()[field.size()], 0);
        row[0].append(QStringLiteral("DEFGHIJKLMNOPQRSTUVWXYZ"));
        row[0][0] = u'A';
        row[1].prepend(u'<');
        EXPECT_EQ(row, (TCSVRow{"AbcDEFGHIJKLMNOPQRSTUVWXYZ", "<東京,大阪", "", "x\"y"}));
        kept = row[3];
        row = TCSVRow();
        const TCSVRow again = reader.Rows(0);
        EXPECT_EQ(again, (TCSVRow{"abc", "東京,大阪", "", "x\"y"}));
        // A field left alone may grow where its neighbours were.
        TCSVRow alone = reader.Rows(1);
        alone[0].append(QString(100, u'!'));
        EXPECT_EQ(alone, (TCSVRow{QStringLiteral("最後") + QString(100, u'!')}));
    }
    EXPECT_EQ(kept, QStringLiteral("x\"y"));
    kept.append(u'z');
    EXPECT_EQ(kept, QStringLiteral("x\"yz"));
}

} // namespace
