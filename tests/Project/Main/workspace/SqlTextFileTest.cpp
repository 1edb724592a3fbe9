/*
 * Tests loading and saving SQL files in several encodings, and the list of recently used files.
 * The main suite writes known bytes, loads them, saves the text with the encoding the load
 * reported and expects the same bytes back. That reported encoding is the link between the two
 * steps, so it is checked as well. Further cases cover failed loads, a save that must leave the
 * old file alone, and the order and length of the history.
 */
#include "Project/Main/workspace/SqlTextFile.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/EncodingList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // Does not stop on failure: ASSERT needs a function returning void. A file that won't open
    // therefore reads as empty, and the caller's comparison fails too.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The bytes are on disk when this returns, because the QFile closes in its destructor. A failed
// ASSERT leaves only this helper; the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct TRoundTripCase {
    const char* Name;
    QByteArray Bytes;
    int CodePage;     // 0: detected
    int ExpectedPage; // the encoding the load reports
    const char16_t* Text;
};

// "表" and "ソ" are the classic Shift_JIS characters whose second byte is 0x5C (a backslash).
const char16_t kJapanese[] = u"SELECT '表示' AS ソート -- 予定\r\nFROM 顧客\r\n";

// The UTF-16 rows take the string's memory as it is, two bytes per unit, which agrees with the FF
// FE mark on a little-endian machine. Rows with page 0 leave the choice to detection; the others
// name a page that must be used.
std::vector<TRoundTripCase> RoundTripCases() {
    const QString text = QString::fromUtf16(kJapanese);
    return {
        {"Utf8WithBom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), 0, 65001, kJapanese},
        {"Utf8WithoutBom", text.toUtf8(), 0, 65001, kJapanese},
        {"Utf16LE",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), 0,
         1200, kJapanese},
        {"Utf16LEWithoutBom", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), 0,
         1200, kJapanese},
        // The user says UTF-8 for a file that has no mark: it stays without one.
        {"Utf8ChosenForAFileWithoutBom", text.toUtf8(), 65001, 65001, kJapanese},
        {"ShiftJis", TEncoding::GetEncoding(932).Encode(text), 0, 932, kJapanese},
        {"EucJp", TEncoding::GetEncoding(20932).Encode(text), 0, 20932, kJapanese},
        // The user says Shift_JIS for a file whose few bytes detection might read otherwise.
        {"UserOverridesDetection", TEncoding::GetEncoding(932).Encode(QStringLiteral("表\r\n")), 932, 932,
         u"表\r\n"},
    };
}

class SqlFileRoundTripTest : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(SqlFileRoundTripTest, OpenThenSaveGivesTheSameBytes) {
    const TRoundTripCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sql"));
    WriteAll(path, c.Bytes);
    TEncoding used;
    // A null encoding asks the load to detect one, and used receives the one that really read the
    // file.
    const QString text =
        LoadSqlFile(path, c.CodePage ? TEncoding::GetEncoding(c.CodePage) : TEncoding(), &used);
    EXPECT_EQ(text, QString::fromUtf16(c.Text));
    ASSERT_FALSE(used.IsNull());
    EXPECT_EQ(used.CodePage(), c.ExpectedPage);
    const QString copy = dir.filePath(QStringLiteral("copy.sql"));
    // used has to carry more than the code page: the UTF-8 rows with and without a mark both
    // report 65001, yet each must be written back in its own form. Saving to a second file ensures
    // that the bytes compared come from this save.
    SaveSqlFile(copy, text, used);
    EXPECT_EQ(ReadAll(copy), c.Bytes);
}

// The editor detects the encoding of the file itself ("自動判定") and hands it to the load.
TEST_P(SqlFileRoundTripTest, DetectedFirstThenSavedGivesTheSameBytes) {
    const TRoundTripCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sql"));
    WriteAll(path, c.Bytes);
    // Here the load gets a ready answer instead of a null encoding, so a detected UTF-8 must
    // already know whether the file had a mark.
    const TEncoding chosen = c.CodePage ? TEncoding::GetEncoding(c.CodePage) : DetectFileEncoding(path);
    TEncoding used;
    const QString text = LoadSqlFile(path, chosen, &used);
    EXPECT_EQ(text, QString::fromUtf16(c.Text));
    EXPECT_EQ(used.CodePage(), c.ExpectedPage);
    // This time the file that was loaded is overwritten.
    SaveSqlFile(path, text, used);
    EXPECT_EQ(ReadAll(path), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Encodings, SqlFileRoundTripTest, testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SqlTextFileTest, ShiftJisBackslashSecondBytesStayPartOfTheirCharacters) {
    const QByteArray bytes("\x95\x5C\x83\x5C\x5C", 5); // 表 ソ and a real backslash
    // Five bytes make three characters: 95 5C, 83 5C and a single 5C. Code that searched the bytes
    // for backslashes would find three of them instead of one.
    EXPECT_EQ(TEncoding::GetEncoding(932).Decode(bytes), QStringLiteral("表ソ\\"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sjis.sql"));
    WriteAll(path, bytes);
    TEncoding used;
    EXPECT_EQ(LoadSqlFile(path, TEncoding::GetEncoding(932), &used), QStringLiteral("表ソ\\"));
}

TEST(SqlTextFileTest, FailedLoadRetriesInTheDefaultEncodingAndReportsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.sql"));
    WriteAll(path, QStringLiteral("SELECT 'é'\r\n").toUtf8());
    // Preset to the encoding that will fail, so the check below also catches a load that never
    // sets it.
    TEncoding used = TEncoding::ASCII();
    // ASCII cannot read the two bytes of "é": the second attempt in ANSI (UTF-8) reads them.
    EXPECT_EQ(LoadSqlFile(path, TEncoding::ASCII(), &used), QStringLiteral("SELECT 'é'\r\n"));
    EXPECT_EQ(used, TEncoding::ANSI());
}

TEST(SqlTextFileTest, UnreadableInEveryEncodingReachesTheCaller) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.sql"));
    // C3 opens a two-byte sequence that 28 can't continue, and FF never occurs in UTF-8. ASCII
    // rejects C3 as well, so both the first attempt and the retry fail.
    WriteAll(path, QByteArray("\xC3\x28\xFF", 3));
    EXPECT_THROW(LoadSqlFile(path, TEncoding::ASCII()), EEncodingError);
}

TEST(SqlTextFileTest, MissingFileIsAnErrorNotAnEmptyText) {
    QTemporaryDir dir;
    EXPECT_THROW(LoadSqlFile(dir.filePath(QStringLiteral("none.sql")), TEncoding()), Exception);
}

TEST(SqlTextFileTest, EncodingThatCannotHoldACharacterWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.sql"));
    WriteAll(path, QByteArray("old text"));
    try {
        SaveSqlFile(path, QStringLiteral("SELECT 1\r\nSELECT '顧客'"), TEncoding::ASCII());
        FAIL() << "saved characters ASCII cannot hold";
    } catch (const EEncodingError& e) {
        // The message must give the line, here the second, and the first character that does not
        // fit.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("2 行目"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("顧"))) << e.Message().toStdString();
    }
    // The old content must survive, so the text has to be encoded before the target is opened for
    // writing or replaced.
    EXPECT_EQ(ReadAll(path), QByteArray("old text"));
    // The failed save may not leave a temporary file in the folder either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.sql")});
}

TEST(SqlTextFileTest, NullEncodingSavesAnsiWithoutMark) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.sql"));
    SaveSqlFile(path, QStringLiteral("表"), TEncoding());
    // ANSI is UTF-8 here: three bytes for the one character, with no mark before them.
    EXPECT_EQ(ReadAll(path), QStringLiteral("表").toUtf8());
}

// Copies the entries as stored, blank ones included, so that leftovers show up in a comparison.
QStringList Entries(const TXMLSqlHistoryType& list) {
    QStringList all;
    for (int i = 0; i < list.Count(); ++i)
        all << list.Items(i);
    return all;
}

struct TRecentCase {
    const char* Name;
    QStringList Before;
    QString Added;
    QStringList After;
};

class SqlHistoryFileTest : public testing::TestWithParam<TRecentCase> {};

TEST_P(SqlHistoryFileTest, NewestFirstWithoutBlanksOrRepeats) {
    const TRecentCase& c = GetParam();
    const TXMLSettingType setting = NewSetting();
    // The list is a handle into the setting: it is const, yet Add still changes its entries.
    const TXMLSqlHistoryType list = setting.System().Application().SqlHistory();
    for (const QString& s : c.Before)
        list.Add(s);
    AddSqlHistoryFile(list, c.Added);
    EXPECT_EQ(Entries(list), c.After);
}

// Both ends are included: Files(1, 3) gives /q/1.sql to /q/3.sql.
QStringList Files(int from, int to) {
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QStringLiteral("/q/%1.sql").arg(i);
    return l;
}

// The list holds at most eleven entries, the new one and ten others: with 1 to 11 present, adding
// one drops /q/11.sql. Of repeated entries the first keeps its place, and paths that differ only
// in case count as different files.
const TRecentCase kRecentCases[] = {
    {"IntoEmpty", {}, "/q/a.sql", {"/q/a.sql"}},
    {"AlreadyListedMovesToTop",
     {"/q/a.sql", "/q/b.sql", "/q/c.sql"},
     "/q/c.sql",
     {"/q/c.sql", "/q/a.sql", "/q/b.sql"}},
    {"BlanksAndRepeatsDropped",
     {"/q/a.sql", "  ", "", "/q/a.sql", "/q/b.sql"},
     "/q/n.sql",
     {"/q/n.sql", "/q/a.sql", "/q/b.sql"}},
    {"ElevenPlusOneKeepsTenOthers", Files(1, 11), "/q/new.sql", QStringList{"/q/new.sql"} + Files(1, 10)},
    {"ExactComparison", {"/q/A.sql"}, "/q/a.sql", {"/q/a.sql", "/q/A.sql"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SqlHistoryFileTest, testing::ValuesIn(kRecentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SqlTextFileTest, HistoryListingSkipsEmptyEntries) {
    const TXMLSettingType setting = NewSetting();
    const TXMLSqlHistoryType list = setting.System().Application().SqlHistory();
    list.Add(QStringLiteral("/q/a.sql"));
    // Entered with Add directly, so AddSqlHistoryFile has no part in dropping the empty entry.
    list.Add(QString());
    list.Add(QStringLiteral("/q/b.sql"));
    EXPECT_EQ(SqlHistoryFiles(list), (QStringList{"/q/a.sql", "/q/b.sql"}));
}

} // namespace
