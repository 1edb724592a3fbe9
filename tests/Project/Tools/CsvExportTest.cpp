/*
 * Checks the bytes a CSV export puts on disk, and what happens when a value or the save fails.
 * Tests fill the fixture's in-memory table, bind it to a column set, run an exporter over both and
 * compare the raw file with bytes written out or built separately. Format settings and scripted
 * dialogs are shared beyond a single test, so a test that changes the settings puts them back, and
 * an expected message is registered before the export that raises it.
 */
#include "ExportFixture.h"

#include "Platform/Core/FormatSettings.h"
#include "Platform/Text/Encoding.h"
#include "Project/Main/foundation/CSVReader.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Tools/CsvExport.h"
#include "Project/Tools/ExportCommon.h"
#include "tests/support/ScriptedDialogService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so only a comparison
// with non-empty bytes proves that something was written.
QByteArray ReadAll(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct CsvExport : ::testing::Test {
    QTemporaryDir dir;
    TExportGrid grid;
    // Declared after dir because its initializer calls dir; members are initialized in the order
    // of declaration.
    QString file = dir.filePath(QStringLiteral("out.csv"));

    // Makes a new exporter for every call and reads file at that moment, so a test may redirect
    // the output first. Exceptions from the export pass through to the test.
    void Run(QChar quote, QChar separator, const TEncoding& encoding = TEncoding()) {
        TcxGridCsvExport e;
        e.SetFileName(file);
        e.SetQuoteChar(quote);
        e.SetFieldTermiNator(separator);
        e.SetEncoding(encoding);
        e.SetGrid(&grid.Columns, &grid.Controller);
        e.ExportExecute();
    }
};

TEST_F(CsvExport, QuotingDoublesQuotesAndEndsEveryLineWithCrLf) {
    // The header B" has to come out as "B""", and the line break inside a\r\nb has to stay within
    // its quotes without ending the record.
    grid.Texts({QStringLiteral("A"), QStringLiteral("B\"")},
               {{QStringLiteral("x\"y"), QStringLiteral("1,2")}, {QStringLiteral("a\r\nb"), QString()}});
    Run(u'"', u',');
    // x"y (three characters) is written as six; an empty value is an empty quoted cell.
    EXPECT_EQ(ReadAll(file), QByteArray("\"A\",\"B\"\"\"\r\n\"x\"\"y\",\"1,2\"\r\n\"a\r\nb\",\"\"\r\n"));
}

TEST_F(CsvExport, WithoutQuotingValuesAreWrittenAsTheyAre) {
    grid.Texts({QStringLiteral("A"), QStringLiteral("B")},
               {{QStringLiteral("1,2"), QStringLiteral("x\ny\"")}});
    // A null QChar switches quoting off. The value 1,2 then looks like two fields in the file, and
    // that is the expected output here.
    Run(QChar(), u',');
    EXPECT_EQ(ReadAll(file), QByteArray("A,B\r\n1,2,x\ny\"\r\n"));
    // Writes to the same path again; the comparison holds only if the second export replaces the
    // first.
    Run(QChar(), u'\t');
    EXPECT_EQ(ReadAll(file), QByteArray("A\tB\r\n1,2\tx\ny\"\r\n"));
}

TEST_F(CsvExport, NoVisibleColumnWritesNoFileAndAnEmptyResultWritesTheHeader) {
    grid.Texts({QStringLiteral("A")}, {{QStringLiteral("1")}});
    // Known contents are put in place first, so that an export that creates or truncates the file
    // shows up as a difference.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The column is changed on a copy and put back after Reset, which leaves the set with this one
    // hidden column.
    TGridColumn c = grid.Columns.Column(0);
    c.Visible = false;
    grid.Columns.Reset();
    grid.Columns.AddColumn(c);
    Run(u'"', u',');
    EXPECT_EQ(ReadAll(file), QByteArray("old"));

    // Texts binds the grid anew, so both columns are visible again, this time over no rows.
    grid.Texts({QStringLiteral("A"), QStringLiteral("B")}, {});
    Run(u'"', u',');
    EXPECT_EQ(ReadAll(file), QByteArray("\"A\",\"B\"\r\n"));
}

TEST_F(CsvExport, ValuesKeepEveryDigitAndNullIsEmpty) {
    grid.Table.FieldDefs().Add(QStringLiteral("F"), TFieldType::ftFloat);
    grid.Table.FieldDefs().Add(QStringLiteral("N"), TFieldType::ftFMTBcd, 30);
    grid.Table.FieldDefs().Add(QStringLiteral("T"), TFieldType::ftWideString, 10);
    grid.Table.CreateDataSet();
    TRowAppender a = grid.Table.BeginAppend(2);
    // The sum is not the double nearest to 0.3; it takes 17 significant digits to write it so that
    // it reads back unchanged.
    a.SetFloat(0, 0.1 + 0.2);
    // The length counts characters: 20 digits, the point and 6 decimals make 27. A double could
    // not hold this value exactly.
    a.SetNormalDecimal(1, "12345678901234567890.123456", 27);
    a.SetText(2, u"007");
    a.Post();
    // Three NULLs without quoting leave just the two separators on the line.
    a.SetNull(0);
    a.SetNull(1);
    a.SetNull(2);
    a.Post();
    a.Finish();
    grid.Bind();
    Run(QChar(), u',');
    EXPECT_EQ(ReadAll(file),
              QByteArray("F,N,T\r\n0.30000000000000004,12345678901234567890.123456,007\r\n,,\r\n"));
}

TEST_F(CsvExport, DatesFollowTheStartUpFormatNotTheCurrentOne) {
    grid.Table.FieldDefs().Add(QStringLiteral("D"), TFieldType::ftDate);
    grid.Table.CreateDataSet();
    TRowAppender a = grid.Table.BeginAppend(1);
    a.SetExact(0, ExactOf(2024, 3, 9, 0, 0, 0, 0, TExactKind::ekDate));
    a.Post();
    a.Finish();
    grid.Bind();
    const TFormatSettings before = FormatSettings();
    TFormatSettings changed = before;
    changed.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    changed.DateSeparator = u'-';
    // From here the current format would give 09-03-2024, so the expected 2024/03/09 can only come
    // from the start-up settings.
    SetFormatSettings(changed);
    Run(QChar(), u',');
    const QString expected = QStringLiteral("D\r\n") + QStringLiteral("2024/03/09\r\n");
    EXPECT_EQ(QString::fromUtf8(ReadAll(file)), expected);
    // The program's settings are back after the export.
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd-mm-yyyy"));
    SetFormatSettings(before);
}

TEST_F(CsvExport, EachEncodingOfTheSaveDialogWithItsMarkAndARoundTripThroughTheReader) {
    const QString japanese = QStringLiteral("日本語ﾃｷｽﾄ");
    // Outside the basic plane, so the first character takes two UTF-16 units in the QString and
    // tests surrogate handling in each encoding.
    const QString fourByte = QString::fromUtf8("\xF0\xA0\xAE\xB7野家"); // U+20BB7
    grid.Texts({QStringLiteral("名前"), QStringLiteral("値")},
               {{japanese, fourByte}, {QStringLiteral("a\"b"), QStringLiteral("c,d")}});
    TEncodingItems items;
    FillEncodingList(items, false);
    ASSERT_FALSE(items.isEmpty());
    for (const TEncodingItem& item : items) {
        SCOPED_TRACE(item.Text.toStdString());
        // The expected bytes use ANSI for an item with a null encoding, while Run gets the null
        // itself; the exporter's own fallback is tested that way.
        const TEncoding enc = item.Encoding.IsNull() ? TEncoding::ANSI() : item.Encoding;
        TEncodeReport report;
        const QString text = QStringLiteral("\"名前\",\"値\"\r\n\"%1\",\"%2\"\r\n\"a\"\"b\",\"c,d\"\r\n")
                                 .arg(japanese, fourByte);
        const QByteArray expected = enc.Preamble() + enc.Encode(text, &report);
        // Has to be registered before Run, as the message comes up during the export.
        if (!report.Clean())
            ScriptedDialogs().ExpectMessage(mrOk); // the substitute characters are reported
        Run(u'"', u',', item.Encoding);
        EXPECT_EQ(ReadAll(file), expected);
        if (!report.Clean()) {
            ASSERT_FALSE(ScriptedDialogs().Shown().empty());
            EXPECT_TRUE(ScriptedDialogs().Shown().back().Text.contains(QStringLiteral("代替文字")));
            ScriptedDialogs().Clear();
            // Substituted characters cannot be read back as the original text, so the round trip
            // is left out for this encoding.
            continue;
        }
        TCSVReader reader;
        reader.LoadFromFile(file, enc);
        // The header counts as row 0, which makes three rows with the two of data. A wrong count
        // stops the test before the rows are indexed.
        ASSERT_EQ(reader.Count(), 3);
        EXPECT_EQ(reader.Rows(1), (QStringList{japanese, fourByte}));
        EXPECT_EQ(reader.Rows(2), (QStringList{QStringLiteral("a\"b"), QStringLiteral("c,d")}));
    }
}

TEST_F(CsvExport, LinesCollectedBeforeAnErrorAreSavedAndTheMessageSaysTheFileIsIncomplete) {
    grid.Table.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftWideString, 10);
    TField* bad = grid.Table.AddCalculatedField(QStringLiteral("C"), TFieldType::ftWideString, 10);
    bad->SetOnCalcRow([](const TDataSet& ds, TRowId row) -> QVariant {
        // Rows 1 and 2 calculate normally and the third throws, so the error arrives with two
        // finished lines behind it.
        if (ds.FieldByName(QStringLiteral("A"))->AsStringAt(row) == QStringLiteral("3"))
            throw Exception(QStringLiteral("読めない値です。"));
        return QStringLiteral("ok");
    });
    grid.Table.CreateDataSet();
    TRowAppender a = grid.Table.BeginAppend(3);
    for (const char16_t* v : {u"1", u"2", u"3"}) {
        a.SetText(0, QStringView(v));
        a.Post();
    }
    a.Finish();
    grid.Bind();
    ScriptedDialogs().ExpectMessage(mrOk);
    // Run must return normally here: the error goes to the dialog and not to the caller.
    Run(QChar(), u',');
    EXPECT_EQ(ReadAll(file), QByteArray("A,C\r\n1,ok\r\n2,ok\r\n"));
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const QString shown = ScriptedDialogs().Shown().front().Text;
    EXPECT_TRUE(shown.contains(QStringLiteral("読めない値です。")));
    EXPECT_TRUE(shown.contains(QStringLiteral("不完全")));
}

TEST_F(CsvExport, AFailedSaveReachesTheCallerAndLeavesNothingBehind) {
    grid.Texts({QStringLiteral("A")}, {{QStringLiteral("1")}});
    // The folder missing does not exist, so the file cannot be created there. Unlike an error in a
    // row, this one has to reach the caller.
    file = dir.filePath(QStringLiteral("missing/out.csv"));
    EXPECT_THROW(Run(u'"', u','), EFileStreamError);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(CsvExport, ViewModeWritesTheDisplayTexts) {
    grid.Table.FieldDefs().Add(QStringLiteral("F"), TFieldType::ftFloat);
    grid.Table.CreateDataSet();
    TRowAppender a = grid.Table.BeginAppend(1);
    a.SetFloat(0, 1234567.5);
    a.Post();
    a.Finish();
    grid.Bind();
    TGridColumn c = grid.Columns.Column(0);
    // The separator shows only in display texts, hence the switch out of grid mode below.
    // Unquoted, 1234567.5 becomes 1,234,567.5 with bare commas.
    c.Properties.ThousandSeparator = true;
    grid.Columns.Reset();
    grid.Columns.AddColumn(c);
    grid.Controller.SetGridMode(false);
    Run(QChar(), u',');
    EXPECT_EQ(ReadAll(file), QByteArray("F\r\n1,234,567.5\r\n"));
}

TEST_F(CsvExport, ManyRowsComeOutInTheirOrderAsEachCellsTextWithProgressToTheLast) {
    // More rows than one part of the lines made beside the writing, with NULLs, quotes inside
    // texts, reals of every digit and moments with and without a time.
    grid.Table.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    grid.Table.FieldDefs().Add(QStringLiteral("F"), TFieldType::ftFloat);
    grid.Table.FieldDefs().Add(QStringLiteral("TS"), TFieldType::ftDateTime);
    grid.Table.FieldDefs().Add(QStringLiteral("T"), TFieldType::ftWideString, 20);
    grid.Table.FieldDefs().Add(QStringLiteral("N"), TFieldType::ftFMTBcd, 20);
    grid.Table.CreateDataSet();
    constexpr int rows = 17000;
    TRowAppender a = grid.Table.BeginAppend(rows);
    for (int i = 0; i < rows; ++i) {
        a.SetInt32(0, i);
        // A field not set before Post stays NULL. Row 0 skips all three optional fields and reads
        // "0","","","q""0""","".
        if (i % 97 != 0)
            a.SetFloat(1, i / 7.0 - 1000);
        // Days stop at 28 so that every month is valid. The time is exactly midnight only when i
        // is a multiple of 3540, for example row 3540.
        if (i % 89 != 0)
            a.SetExact(2, ExactOf(2020 + i % 7, 1 + i % 12, 1 + i % 28, i % 3 == 0 ? 0 : i % 24, i % 60,
                                  i % 59, (i % 5) * 1000, TExactKind::ekDateTime));
        a.SetText(3, i % 11 == 0 ? QStringLiteral("q\"%1\"").arg(i) : QStringLiteral("東京%1").arg(i));
        if (i % 13 != 0) {
            const QByteArray n = QByteArray::number(i) + ".5";
            a.SetNormalDecimal(4, n.constData(), size_t(n.size()));
        }
        a.Post();
    }
    a.Finish();
    grid.Bind();
    QByteArray expected = "\"ID\",\"F\",\"TS\",\"T\",\"N\"\r\n";
    {
        // Ends before the export starts, so the exporter has to set up the start-up date format
        // itself.
        const TStartupDateFormatScope dates(true); // as the export shows dates
        for (TRowId r = 0; r < TRowId(rows); ++r) {
            for (int c = 0; c < 5; ++c) {
                if (c > 0)
                    expected += ',';
                QByteArray text =
                    FieldExportText(grid.Table.Fields().Field(c), grid.Model.RowIdAt(int(r))).toUtf8();
                expected += '"' + text.replace("\"", "\"\"") + '"';
            }
            expected += "\r\n";
        }
    }
    // Run is not used because the test needs the progress callback and the record count. Quote and
    // separator stay unset, so the defaults must be the double quote and the comma.
    TcxGridCsvExport e;
    e.SetFileName(file);
    e.SetGrid(&grid.Columns, &grid.Controller);
    std::vector<qint64> counts;
    e.OnProgress = [&](qint64 n) { counts.push_back(n); };
    e.ExportExecute();
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(e.RecordCount(), rows);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), rows);
    // Equal neighbours pass; only a count that goes backwards fails.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

} // namespace
