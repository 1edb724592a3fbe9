// Statement numbering, the in-memory SQL log, the SQL log file and the time helpers.
#include "SqliteConnectionMod.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"

#include "tests/support/QtPrint.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// ---- time helpers ----

TEST(TimeHelpers, MillisecondsAndDurationsStayExactPast24HoursAnd32Bits) {
    // The value is split into seconds and three decimals: 1500 gives 1 and 500, and 7 is padded to
    // 007. Seconds are neither grouped nor turned into minutes.
    EXPECT_EQ(FormatMilliseconds(1500), "1.500秒");
    EXPECT_EQ(FormatMilliseconds(7), "0.007秒");
    // 3,000,000,000 is above 2,147,483,647, so a signed 32-bit integer anywhere on the way would
    // spoil the result.
    EXPECT_EQ(FormatMilliseconds(3000000000LL), "3000000.000秒");
    EXPECT_EQ(FormatDuration({1, 9 * 3600000 + 5 * 60000 + 3 * 1000 + 7}), "09:05:03.007");
    // Hours run on past 24 instead of wrapping or becoming days. In the same way 3,000,000 seconds
    // are 833 hours, which take 2,998,800, and the remaining 1,200 seconds are 20 minutes.
    EXPECT_EQ(FormatDuration({1, 25 * 3600000LL + 60000 + 1000 + 1}), "25:01:01.001");
    // 3,000,000,000 ms is past what a 32-bit tick count holds.
    EXPECT_EQ(FormatDuration({1, 3000000000LL}), "833:20:00.000");
}

// This form is used in the log file, while the in-memory log pads with zeros. The hour gets no
// padding, minutes and seconds are filled to two places with blanks, and only the milliseconds get
// zeros.
TEST(TimeHelpers, LogTimePadsMinutesAndSecondsWithBlanks) {
    const TTimeStamp day = DateTimeToTimeStamp(EncodeDate(2026, 12, 16));
    EXPECT_EQ(FormatLogTime({day.Date, 9 * 3600000 + 5 * 60000 + 3 * 1000 + 7}), "2026/12/16 9: 5: 3.007");
    EXPECT_EQ(FormatLogTime({day.Date, 23 * 3600000 + 59 * 60000 + 59 * 1000 + 999}),
              "2026/12/16 23:59:59.999");
    // The time part may exceed a day: 26 hours stay on the 16th and do not become 2:00 on the
    // 17th.
    EXPECT_EQ(FormatLogTime({day.Date, 26 * 3600000LL}), "2026/12/16 26: 0: 0.000");
}

// Starts at the last millisecond of a day: 86,399,999 + 2 gives 86,400,001 with the date still
// 100. The formatters rely on such times being allowed.
TEST(TimeHelpers, AddingMillisecondsNeverCarriesIntoTheDate) {
    const TTimeStamp t = AddMilliseconds({100, 86399999}, 2);
    EXPECT_EQ(t.Date, 100);
    EXPECT_EQ(t.Time, 86400001);
    // The sum needs a 64-bit time field, since the addend alone is past the signed 32-bit range.
    EXPECT_EQ(AddMilliseconds({100, 5}, 3000000000LL).Time, 3000000005LL);
}

TEST(SafeFileName, AConnectionNameCannotLeaveItsFolder) {
    EXPECT_EQ(SafeFileNameComponent("本番DB"), "本番DB");
    // Both dots and the slash are replaced one for one, which gives three underscores before the
    // x.
    EXPECT_EQ(SafeFileNameComponent("../x"), "___x");
    EXPECT_EQ(SafeFileNameComponent("a/b\\c"), "a_b_c");
    // Control characters count too: the line break and the NUL each become an underscore, and the
    // text after the NUL is kept.
    EXPECT_EQ(SafeFileNameComponent(QString("a\nb") + QChar(0) + "c"), "a_b_c");
    EXPECT_EQ(SafeFileNameComponent(".."), "__");
    EXPECT_EQ(SafeFileNameComponent("."), "_");
    // An empty name still yields one character, so the result can always serve as a path
    // component.
    EXPECT_EQ(SafeFileNameComponent(""), "_");
    // Only the absence of a double dot is required here; the exact replacement is left open.
    EXPECT_FALSE(SafeFileNameComponent("...").contains(".."));
}

// ---- the log ----

class SqlLogFixture : public ::testing::Test, protected TTestProgramFolders {
protected:
    // The module is built but not bound to FInfo. Whether a log file is opened is decided in
    // SetConnectionInfo, so a test that cares must set AutoSqlLogSave first and bind afterwards.
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FInfo.SetConnectionName(FName);
        FInfo.SetConnetionNode(FNode);
        FMod = std::make_unique<TSqliteConnectionMod>(FDb.filePath("t.db"));
        FMod->AfterConstruction();
        // The password is in braces and has a semicolon inside, so a removal that stopped at the
        // first semicolon would leave its tail in the log.
        FMod->Description = QStringLiteral("Provider=MSDASQL;Password={se;cret};User ID=u");
    }
    void TearDown() override {
        FMod->BeforeDestruction();
        FMod.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Reads from disk and not from the records in memory, so it also proves that each record was
    // written at once. It uses EXPECT because ASSERT returns without a value, which a function
    // returning a QString cannot do.
    QString FileText() {
        QFile f(FMod->LogFile().FileName());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << FMod->LogFile().FileName().toStdString();
        return QString::fromUtf8(f.readAll());
    }
    // Uses a fixed date, so the expected lines can be written out in full. The LL makes the whole
    // sum 64-bit.
    TTimeStamp Stamp(int h, int m, int s, int ms) {
        const TTimeStamp day = DateTimeToTimeStamp(EncodeDate(2026, 12, 16));
        return {day.Date, h * 3600000LL + m * 60000 + s * 1000 + ms};
    }

    QString FName = QStringLiteral("本番DB");
    QTemporaryDir FDb;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    // Its address is handed to FMod; being declared earlier, it is destroyed later than the
    // module.
    TConnectionInfo FInfo;
    std::unique_ptr<TSqliteConnectionMod> FMod;
    bool FOldAutoSave = false;
};

// The counter belongs to the module object: each GetLogNumber call takes the next number, LogCount
// gives the last one taken, and a second module starts at 1 again.
TEST_F(SqlLogFixture, StatementsAreNumberedFromOnePerModule) {
    EXPECT_EQ(FMod->GetLogNumber(), 1);
    EXPECT_EQ(FMod->GetLogNumber(), 2);
    EXPECT_EQ(FMod->LogCount(), 2);
    TSqliteConnectionMod other(FDb.filePath("u.db"));
    EXPECT_EQ(other.GetLogNumber(), 1);
}

TEST_F(SqlLogFixture, TheInMemoryBlocksOfAStatement) {
    ApplicationSettei.AutoSqlLogSave = false;
    FMod->SetConnectionInfo(&FInfo);
    const int n = FMod->GetLogNumber();
    const TTimeStamp start = Stamp(9, 5, 3, 7);
    // The trailing blanks and the line break of the statement are stripped before it is logged.
    FMod->LogOutStart(n, start, "SELECT 1  \r\n", false, QString());
    // The two numbers after the stamp are begin and end ticks. 2500 - 1000 gives 1.500 seconds,
    // and the clock time shown is the start plus that, 09:05:03.007 + 1.500 = 09:05:04.507.
    FMod->LogOutOpenEnd(n, start, 1000, 2500, 1234, false);
    FMod->LogOutFetchStart(n, start, 1000, 1200, false);
    // Two different spans are used here: the clock time counts from the begin tick, 4000 - 1000 =
    // 3.000 and so 09:05:06.007, while the duration counts from the start of the fetch, 4000 -
    // 1200 = 2.800.
    FMod->LogOutFetchEnd(n, start, 1000, 1200, 4000, false);
    FMod->LogOutEnd(n, start, 1000, 1001, false);
    const QStringList expected{
        "",
        "---------------------[No.1]---------------------",
        "SELECT 1",
        "",
        ">No.1 Start      09:05:03.007",
        ">No.1 Opened     09:05:04.507   実行時間      : 1.500秒  件数 : 1,234",
        ">No.1 FetchStart 09:05:03.207   Fetch開始まで : 0.200秒",
        ">No.1 FetchEnd   09:05:06.007   Fetch実行時間 : 2.800秒",
        ">No.1 End        09:05:03.008   実行時間      : 0.001秒",
    };
    EXPECT_EQ(FMod->SqlLog(), expected);
}

TEST_F(SqlLogFixture, ParametersAsynchronousOpensAndErrors) {
    FMod->LogOutStart(3, Stamp(0, 0, 0, 0), "UPDATE T SET A = :a", true, ":a=1\r\n");
    // With the last flag true the row count is left out, although 5 is passed in; the line ends
    // after the duration and a blank.
    FMod->LogOutOpenEnd(3, Stamp(0, 0, 0, 0), 0, 10, 5, true);
    FMod->LogOutMessage(3, "table T is locked", false);
    const QStringList& log = FMod->SqlLog();
    // The parameters add two entries, their text and a blank one, between the statement block and
    // the Start line. Four entries before them, then Start, Opened, Error and the message make
    // ten.
    ASSERT_EQ(log.size(), 10);
    EXPECT_EQ(log[4], ":a=1\r\n");
    EXPECT_EQ(log[5], "");
    EXPECT_EQ(log[6], ">No.3 Start      00:00:00.000");
    EXPECT_EQ(log[7], ">No.3 Opened     00:00:00.010   実行時間      : 0.010秒 ");
    // The error line takes its time from the clock and not from a given stamp, so only its form
    // can be checked.
    EXPECT_TRUE(
        QRegularExpression("^>No\\.3 Error      \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  $").match(log[8]).hasMatch())
        << log[8].toStdString();
    EXPECT_EQ(log[9], "table T is locked");
}

TEST_F(SqlLogFixture, NothingIsLoggedWhileAProjectLoads) {
    ApplicationSettei.AutoSqlLogSave = true;
    FMod->SetConnectionInfo(&FInfo);
    // Counted after binding, because binding already writes the connection record.
    const size_t records = FMod->LogFile().Records().size();
    // The loading flag silences all three targets at once: the in-memory log, the monitor log and
    // the records of the file.
    FMod->SetLoadingData(true);
    FMod->LogOutStart(1, Stamp(0, 0, 0, 0), "SELECT 1", false, QString());
    FMod->LogOutEnd(1, Stamp(0, 0, 0, 0), 0, 1, false);
    FMod->LogOutMessage(1, "x", false);
    FMod->SqlMonitorAddMessage("Flag", "y");
    EXPECT_TRUE(FMod->SqlLog().isEmpty());
    EXPECT_TRUE(FMod->SqlMonitorLog().isEmpty());
    EXPECT_EQ(FMod->LogFile().Records().size(), records);
    FMod->SetLoadingData(false);
    FMod->SqlMonitorAddMessage("Prepare", "");
    // One message makes two entries, with the flag in brackets as the second; an empty text adds
    // nothing after it.
    ASSERT_EQ(FMod->SqlMonitorLog().size(), 2);
    EXPECT_EQ(FMod->SqlMonitorLog()[1], "[Prepare]");
}

// Follows one file through its whole life: opened at binding, filled by statements and messages,
// kept at a second binding and let go when the option is off.
TEST_F(SqlLogFixture, TheLogFileHoldsEveryRecordWithThePasswordRemoved) {
    ApplicationSettei.AutoSqlLogSave = true;
    FMod->SetConnectionInfo(&FInfo);
    const QString fileName = FMod->LogFile().FileName();
    ASSERT_FALSE(fileName.isEmpty());
    EXPECT_EQ(QFileInfo(fileName).absolutePath(), QDir(FProgram.path()).absoluteFilePath("Logs"));
    // The file name is the connection name followed by 15 digits.
    EXPECT_TRUE(QRegularExpression("^本番DB\\d{15}\\.Log$").match(QFileInfo(fileName).fileName()).hasMatch())
        << fileName.toStdString();

    const int n = FMod->GetLogNumber();
    FMod->LogOutStart(n, Stamp(9, 5, 3, 7), "SELECT 1 \r\n", false, ":p=2");
    FMod->LogOutOpenEnd(n, Stamp(9, 5, 3, 7), 0, 1500, 1234, false);
    FMod->LogOutStart(2, Stamp(9, 5, 3, 7), "SELECT 2", true, QString()); // asynchronous: memory only
    FMod->LogOutEnd(n, Stamp(9, 5, 3, 7), 0, 2, false);

    const QString text = FileText();
    EXPECT_FALSE(text.contains("se;cret")) << text.toStdString();
    // Looks for the part after the semicolon by itself, which would remain if only the first half
    // of the password had been cut.
    EXPECT_FALSE(text.contains("cret")) << text.toStdString();
    EXPECT_FALSE(text.contains("SELECT 2"));
    const QStringList lines = text.split("\r\n");
    ASSERT_GE(lines.size(), 8) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(
                    "^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]Information>\\(本番DB\\) "
                    "ConnectionString>Provider=MSDASQL;User ID=u$")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "[2026/12/16 9: 5: 3.007]Information>No.1 Start>");
    // The statement stands on a line of its own after the title, without its trailing blank; a
    // blank line separates it from the parameters.
    EXPECT_EQ(lines[2], "SELECT 1");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], ":p=2");
    EXPECT_EQ(lines[5], "[2026/12/16 9: 5: 4.507]Information>No.1 End>実行時間      : 1.500秒  件数 : 1,234");
    EXPECT_EQ(lines[6], "[2026/12/16 9: 5: 3.009]Information>No.1 End      >実行時間      : 0.002秒");
    FMod->LogOutMessage(n, "locked", false);
    FMod->LogOutMessage("copied 3 rows");
    const auto& records = FMod->LogFile().Records();
    // The connection record, Start, the end of the open, End and the two messages. The
    // asynchronous start adds none.
    ASSERT_EQ(records.size(), 6u);
    // The statement number is put directly before the message, without a separator; the title of a
    // message record is the current time.
    EXPECT_EQ(records[4].Description, "No.1locked");
    EXPECT_EQ(records[5].Description, "copied 3 rows");
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                    .match(records[4].Title)
                    .hasMatch());
    EXPECT_TRUE(FileText().endsWith(">copied 3 rows\r\n"));

    // Bound again at a reconnect: the same file, no second first record.
    FMod->SetConnectionInfo(&FInfo);
    EXPECT_EQ(FMod->LogFile().FileName(), fileName);
    EXPECT_EQ(FileText().count("ConnectionString"), 1);
    // Bound again with the option off: the module loses its file.
    ApplicationSettei.AutoSqlLogSave = false;
    FMod->SetConnectionInfo(&FInfo);
    EXPECT_TRUE(FMod->LogFile().FileName().isEmpty());
    // After the module has lost its file, a message must not reach the old one, which is read
    // again by its remembered name.
    FMod->LogOutMessage("after");
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains("after"));
}

TEST_F(SqlLogFixture, OptionLinesLoseTheirPasswordLineInTheFirstRecord) {
    ApplicationSettei.AutoSqlLogSave = true;
    // Here the options are separated by line breaks, so the password runs to the end of its line,
    // and the semicolon and the quote in it must not end it early.
    FMod->Description = QStringLiteral("ProviderName=PostgreSQL\nServer=db\nPassword=p;w\"x\nDatabase=d\n");
    FMod->SetConnectionInfo(&FInfo);
    const QString text = FileText();
    EXPECT_FALSE(text.contains("p;w")) << text.toStdString();
    // The password line is gone together with its break. The bare \n of the options stay as they
    // are, and \r\n closes the record.
    EXPECT_TRUE(text.contains(">ProviderName=PostgreSQL\nServer=db\nDatabase=d\n\r\n")) << text.toStdString();
}

TEST_F(SqlLogFixture, WithTheOptionOffNoFolderIsMade) {
    ApplicationSettei.AutoSqlLogSave = false;
    FMod->SetConnectionInfo(&FInfo);
    EXPECT_FALSE(QFileInfo::exists(QDir(FProgram.path()).filePath("Logs")));
    EXPECT_TRUE(FMod->LogFile().FileName().isEmpty());
    FMod->LogOutStart(1, Stamp(0, 0, 0, 0), "SELECT 1", false, QString());
    // The in-memory log does not depend on the file: a blank entry, the heading, the statement,
    // another blank and the Start line.
    EXPECT_EQ(FMod->SqlLog().size(), 5);
}

TEST_F(SqlLogFixture, ANameWithSeparatorsStaysInTheLogFolder) {
    ApplicationSettei.AutoSqlLogSave = true;
    FInfo.SetConnectionName("../../evil/x");
    FMod->SetConnectionInfo(&FInfo);
    const QString fileName = FMod->LogFile().FileName();
    ASSERT_FALSE(fileName.isEmpty());
    EXPECT_EQ(QFileInfo(fileName).absolutePath(), QDir(FProgram.path()).absoluteFilePath("Logs"));
    // Each "../" turns into three underscores, so two of them make six; the last slash makes the
    // one before x. Only the beginning is compared, since digits follow the name.
    EXPECT_TRUE(QFileInfo(fileName).fileName().startsWith("______evil_x"));
    EXPECT_TRUE(QFileInfo::exists(fileName));
}

TEST_F(SqlLogFixture, AProgramFolderThatCannotHoldLogsSendsThemBesideTheSettings) {
    // A regular file where the program folder should be: nothing can be created in it.
    const QString notADir = FDb.filePath("program");
    QFile f(notADir);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The file is closed by now and stands under the name where a folder is expected, so creating
    // "Logs" below it must fail on any account, even one with full rights.
    TScopedEnv program("ORVANTA_PROGRAM_DIR", QFile::encodeName(notADir));
    EXPECT_EQ(TCustomConnectionMod::GetLogDir(), QDir(FConfig.path()).filePath("Orvanta/Logs"));
    ApplicationSettei.AutoSqlLogSave = true;
    // Binding has to arrive at the same fallback folder as GetLogDir.
    FMod->SetConnectionInfo(&FInfo);
    EXPECT_EQ(QFileInfo(FMod->LogFile().FileName()).absolutePath(),
              QDir(FConfig.path()).filePath("Orvanta/Logs"));
}

TEST_F(SqlLogFixture, AnExistingFileIsReadBackAndAppendedTo) {
    ApplicationSettei.AutoSqlLogSave = true;
    TSqlLogFile file;
    const QString name = QDir(FProgram.path()).filePath("old.Log");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A ">" inside a title is doubled on writing, as "a>>b", so that a reader can tell it from the
    // separator; reading turns it back into one.
    f.write(TSqlLogFile::FormatRecord({"t1", TLogSeverity::lsInformation, "a>b", "SELECT *\r\nFROM [T1]"})
                .toUtf8());
    f.close();
    file.SetFileName(name);
    ASSERT_EQ(file.Records().size(), 1u);
    EXPECT_EQ(file.Records()[0].Title, "a>b");
    // Reading keeps only the first line of a description. The second line holds brackets but does
    // not begin with one, and it does not count as a record.
    EXPECT_EQ(file.Records()[0].Description, "SELECT *");
    // Activated only after the old content was read; with auto-save on, Add writes the new record
    // straight to the file.
    file.SetActive(true);
    file.SetAutoSave(true);
    // The new record must be appended. Rewriting the file from the records in memory would lose
    // "FROM [T1]", which was not kept on reading.
    file.Add("t2", "No.1 End", "x");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "[t1]Information>a>>b>SELECT *\r\nFROM [T1]\r\n[t2]Information>No.1 End>x\r\n");
}

// The bytes the writer puts on disk are the bytes every reader decodes: Japanese text comes back
// as it was written, whatever the locale of the process.
TEST_F(SqlLogFixture, JapaneseTextWrittenByTheLogIsReadBackEqual) {
    ApplicationSettei.AutoSqlLogSave = true;
    FMod->SetConnectionInfo(&FInfo);
    const QString fileName = FMod->LogFile().FileName();
    ASSERT_FALSE(fileName.isEmpty());
    const int n = FMod->GetLogNumber();
    FMod->LogOutStart(n, Stamp(9, 5, 3, 7), "SELECT 氏名 FROM 社員 WHERE 部署 = '営業'", false, ":名前=山田");
    FMod->LogOutMessage(n, "列「氏名」がありません", false);

    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_TRUE(bytes.contains(QStringLiteral("社員").toUtf8()));
    const QString viewed = TSqlLogFile::ReadFileForView(fileName);
    // The view equals the plain decoding only because the writer has already removed the password,
    // which leaves the view nothing to take out.
    EXPECT_EQ(viewed, TSqlLogFile::DecodeFileText(bytes));
    // Encoding the decoded text gives the same bytes back, so line breaks and Japanese characters
    // survive both ways.
    EXPECT_EQ(TSqlLogFile::EncodeFileText(viewed), bytes);
    EXPECT_TRUE(viewed.contains("SELECT 氏名 FROM 社員 WHERE 部署 = '営業'"));
    EXPECT_TRUE(viewed.contains(":名前=山田"));
    EXPECT_TRUE(viewed.contains("No.1列「氏名」がありません"));
    EXPECT_TRUE(viewed.contains("(本番DB) ConnectionString"));

    // Read back by a module bound to the same file name, the records are the ones written (a
    // description's continuation lines are no records of their own).
    TSqlLogFile again;
    again.SetFileName(fileName);
    const auto& written = FMod->LogFile().Records();
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(again.Records().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(again.Records()[i].Time, written[i].Time) << i;
        EXPECT_EQ(again.Records()[i].Title, written[i].Title) << i;
        // The records in memory hold whole descriptions, while those read back hold only the first
        // line, so the written one is cut at its first \r\n.
        EXPECT_EQ(again.Records()[i].Description, written[i].Description.section("\r\n", 0, 0)) << i;
    }
    EXPECT_EQ(again.Records().back().Description, "No.1列「氏名」がありません");
}

TEST(SqlLogFileText, AByteOrderMarkIsSkippedAndDamagedBytesStillShow) {
    EXPECT_EQ(TSqlLogFile::DecodeFileText(QByteArray("\xEF\xBB\xBF") + QStringLiteral("[t]日本").toUtf8()),
              "[t]日本");
    // The bytes FF and FE cannot occur in UTF-8. They show up as replacement characters, while the
    // text before and after them is kept.
    const QString damaged = TSqlLogFile::DecodeFileText(QByteArray("[t]Information>a>\xFF\xFEx\r\n"));
    EXPECT_TRUE(damaged.startsWith("[t]Information>a>"));
    EXPECT_TRUE(damaged.endsWith("x\r\n"));
    EXPECT_TRUE(damaged.contains(QChar(0xFFFD)));
}

// A log file from elsewhere may hold what the writer leaves out: the window never shows a
// password of a connection record, on one line or on the lines a description continues on; the
// rest of the file stands as it is.
TEST(SqlLogFileText, TheViewLeavesOutThePasswordsOfConnectionRecords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("他所.Log");
    // Four records cover the cases: options on one line, a statement that merely contains
    // "Password=" in a literal, options on several lines, and an ordinary record after them where
    // the removal must have ended.
    const QString text =
        "[2026/12/16 09:05:03.007]Information>(本番DB) ConnectionString>Provider=MSDASQL;Password=秘密;User ID=u\r\n"
        "[t1]Information>No.1 Start>\r\nSELECT 'Password=そのまま' FROM 社員\r\n"
        "[t2]Information>(接続2) ConnectionString>ProviderName=PostgreSQL\r\nServer=db\r\nPassword=pw2\r\n"
        "Username=太郎\r\n"
        "[t3]Information>No.2 End>x\r\n";
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    // Only the password entry and its separator disappear. The literal in the statement stays, and
    // so does the user name line that follows the removed one.
    EXPECT_EQ(TSqlLogFile::ReadFileForView(name),
              "[2026/12/16 09:05:03.007]Information>(本番DB) ConnectionString>Provider=MSDASQL;User ID=u\r\n"
              "[t1]Information>No.1 Start>\r\nSELECT 'Password=そのまま' FROM 社員\r\n"
              "[t2]Information>(接続2) ConnectionString>ProviderName=PostgreSQL\r\nServer=db\r\n"
              "Username=太郎\r\n"
              "[t3]Information>No.2 End>x\r\n");
    // A file that is not there raises an exception instead of giving an empty text, which would
    // look like an empty log.
    EXPECT_THROW(TSqlLogFile::ReadFileForView(dir.filePath("ない.Log")), EFileStreamError);
}

} // namespace
