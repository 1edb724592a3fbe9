/*
 * Runs TSettingInfo against real files in a temporary program folder and configuration folder.
 * Construction picks the path and loads what is there, copying a sample if there is one and
 * upgrading a file that has no FileVer; LoadSettei then fills in missing values, copies them into
 * process-wide settings and saves. SaveDocument writes only when the document is modified. The
 * tests separate two kinds of failure: a bad or unupgradable file makes the constructor throw and
 * leaves the file alone, while a failed save shows a dialog and keeps the document modified so
 * that a later save can succeed. The last tests follow connection elements and the views built on
 * them.
 */
#include "Project/Main/foundation/SettingInfo.h"

#include "Platform/Core/FormatSettings.h"
#include "Platform/Secret/Secret.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SmallFileSystem.h"

#include "tests/support/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/QtPrint.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unopenable file and an empty one both give an empty array, so tests that depend on test data
// check for emptiness first.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the calling
// test goes on. The data reaches the disk when f is destroyed on return.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// The mask drops the file type bits, turning 0100600 into 0600. If stat fails, the zeroed
// structure makes the result 0.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Each test runs with its own program folder and per-user configuration folder, and leaves the
// process-wide settings as it found them.
class SettingInfoTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Copies the process-wide settings before a test can change them. These copies must be taken
    // here, ahead of any TSettingInfo, because LoadSettei overwrites the originals.
    void SetUp() override {
        ASSERT_TRUE(FProgram.isValid() && FConfig.isValid());
        FFormats = FormatSettings();
        FApp = ApplicationSettei;
        FGrid = SimpleGridSettei;
        FHooks = SettingInfoHooks;
    }
    // Putting the hooks back matters most: tests install lambdas that refer to their own local
    // variables. The two flags at the end have no saved copy and return to true, which is also
    // what a new document contains.
    void TearDown() override {
        SetFormatSettings(FFormats);
        ApplicationSettei = FApp;
        SimpleGridSettei = FGrid;
        SettingInfoHooks = FHooks;
        ShowThousandSeparator = true;
        MemoAsText = true;
    }
    QString Program(const QString& name = QString()) const { return FProgram.path() + "/" + name; }
    QString SettingFile() const { return Program("OVSettei.xml"); }
    // Writes FileVer into the file so that construction takes the normal path and not the upgrade.
    // The body goes in as it is and must be well-formed XML.
    void WriteSetting(const QString& body) {
        WriteFile(SettingFile(),
                  ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer>" + body +
                   "</Setting>\n")
                      .toUtf8());
    }

    TFormatSettings FFormats;
    TApplicationSettei FApp;
    TSimpleGridSettei FGrid;
    TSettingInfoHooks FHooks;
};

TEST_F(SettingInfoTest, SettingPathFollowsTheCommandLine) {
    const QString user = FConfig.path() + "/Orvanta";
    // The rows fix the precedence: a file named with /S: lies in the program folder and beats
    // /doreviz, and of two /S: switches the later one counts. With a dash, -doreviz is no switch
    // and the default remains.
    const struct {
        const char* name;
        QStringList args;
        QString path;
    } cases[] = {
        {"none", {}, Program("OVSettei.xml")},
        {"named", {"/S:x.xml"}, Program("x.xml")},
        {"per user, lower case", {"/doreviz"}, user + "/OVSettei.xml"},
        {"named wins over per user", {"/DOREVIZ", "/S:x.xml"}, Program("x.xml")},
        {"last named wins, trimmed", {"/s: first.xml ", "other", "/S:second.xml"}, Program("second.xml")},
        {"other switches", {"/BDE", "-doreviz"}, Program("OVSettei.xml")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSettingInfo info(c.args);
        EXPECT_EQ(info.SettingPath(), c.path);
        // The sample stays in the program folder whatever the switches say.
        EXPECT_EQ(info.SamplePath(), Program("OVSettei_Sample.xml"));
        // Holds for each row because construction writes no file, so an earlier row cannot leave
        // one for a later row.
        EXPECT_TRUE(info.NowCreated());
        EXPECT_FALSE(QFileInfo::exists(c.path)) << "nothing is written before LoadSettei";
    }
    EXPECT_TRUE(QFileInfo(user).isDir()) << "the per-user folder is created";
}

TEST_F(SettingInfoTest, NewDocumentIsFirstWrittenByLoadSettei) {
    int dockingCalls = 0;
    int setSettingSize = 0;
    QString setSettingName;
    // The hooks capture local variables by reference, so they may only be called while this test
    // is running.
    SettingInfoHooks.SetDockingFont = [&](const TFontValues& f) {
        ++dockingCalls;
        EXPECT_EQ(f.Name, QStringLiteral("Tahoma"));
    };
    // Providing this hook is what brings the FrSql/Font element into the saved file.
    // LoadSetteiCopiesValuesIntoTheProcess leaves it unset and finds no FrSql.
    SettingInfoHooks.SqlDefaultFont = [] { return TFontValues{"Consolas", 10}; };
    SettingInfoHooks.SetSetting = [&](int size, const QString& name) {
        setSettingSize = size;
        setSettingName = name;
    };
    int notified = 0;
    const int subscription = SubscribeFormatSettingsChanged([&] { ++notified; });
    {
        TSettingInfo info({});
        EXPECT_TRUE(info.NowCreated());
        EXPECT_FALSE(info.LoadSample());
        EXPECT_EQ(info.IXMLSetting().FileVer(), QStringLiteral("6.0"));
        EXPECT_FALSE(QFileInfo::exists(SettingFile()));
        info.DoLoadSetting(); // another window re-reading before the first save keeps the document
        EXPECT_EQ(info.IXMLSetting().FileVer(), QStringLiteral("6.0"));
        info.LoadSettei();
    }
    // Has to happen before notified goes out of scope, since the callback refers to it and
    // TearDown changes the format settings again.
    UnsubscribeFormatSettingsChanged(subscription);
    // The comparison covers the whole file: element order, four-space indentation, and the empty
    // SkinName as a self-closing tag. A new default or a moved element has to be entered here as
    // well.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Setting>\n"
        "    <FileVer>6.0</FileVer>\n"
        "    <System>\n"
        "        <Application>\n"
        "            <Font>\n"
        "                <Name>Tahoma</Name>\n"
        "                <Size>8</Size>\n"
        "            </Font>\n"
        "            <AutoSqlLogSave>false</AutoSqlLogSave>\n"
        "            <SkinName/>\n"
        "            <HidePassword>true</HidePassword>\n"
        "        </Application>\n"
        "        <SimpleGrid>\n"
        "            <ColWidthMode>0</ColWidthMode>\n"
        "            <SelectSync>true</SelectSync>\n"
        "            <FixColWidth>20</FixColWidth>\n"
        "            <DefineColWidthArray>100, 100, 100, 100, 100, 100, 100, 100, 100</DefineColWidthArray>\n"
        "            <Font>\n"
        "                <Name>ＭＳ ゴシック</Name>\n"
        "                <Size>9</Size>\n"
        "            </Font>\n"
        "            <ShortDateFormat>yyyy/MM/dd</ShortDateFormat>\n"
        "            <LongTimeFormat>hh:mm:ss</LongTimeFormat>\n"
        "            <DateSeparator>/</DateSeparator>\n"
        "            <TimeSeparator>:</TimeSeparator>\n"
        "            <ShowThousandSeparator>true</ShowThousandSeparator>\n"
        "            <MemoAsText>true</MemoAsText>\n"
        "        </SimpleGrid>\n"
        "        <FrSql>\n"
        "            <Font>\n"
        "                <Name>Consolas</Name>\n"
        "                <Size>10</Size>\n"
        "            </Font>\n"
        "        </FrSql>\n"
        "        <Other>\n"
        "            <TabTableSync>false</TabTableSync>\n"
        "        </Other>\n"
        "    </System>\n"
        "</Setting>\n");
    EXPECT_EQ(QString::fromUtf8(ReadFile(SettingFile())), expected);
    // Owner-only access, because connection entries in this file can contain passwords.
    EXPECT_EQ(ModeOf(SettingFile()), 0600u);
    // The total is one although the document went through both DoLoadSetting and LoadSettei, so
    // re-reading alone does not set the docking font.
    EXPECT_EQ(dockingCalls, 1);
    EXPECT_EQ(setSettingSize, 10);
    EXPECT_EQ(setSettingName, QStringLiteral("Consolas"));
    // At least one notification is required; how many changes LoadSettei reports is left open.
    EXPECT_GE(notified, 1);
}

TEST_F(SettingInfoTest, LoadSetteiCopiesValuesIntoTheProcess) {
    // The values differ from those of a new document, so a setting that was not copied stands out.
    // TRUE in capitals and 0 test how booleans are read, and the two-character date separator
    // tests that just its first character is used.
    WriteSetting("<System><Application><Font><Name>Noto "
                 "Sans</Name><Size>11</Size></Font><AutoSqlLogSave>TRUE</AutoSqlLogSave>"
                 "</Application><SimpleGrid><ColWidthMode>2</ColWidthMode><SelectSync>false</SelectSync>"
                 "<FixColWidth>35</FixColWidth><DefineColWidthArray>50, "
                 "60</DefineColWidthArray><Font><Name>Mono</Name>"
                 "<Size>12</Size></Font><ShortDateFormat>yyyy-mm-dd</ShortDateFormat><LongTimeFormat>hh.nn</"
                 "LongTimeFormat>"
                 "<DateSeparator>-.</DateSeparator><TimeSeparator>.</TimeSeparator>"
                 "<ShowThousandSeparator>0</ShowThousandSeparator><MemoAsText>false</MemoAsText></"
                 "SimpleGrid></System>");
    TSettingInfo info({});
    info.LoadSettei();
    EXPECT_EQ(ApplicationSettei.Font.Name, QStringLiteral("Noto Sans"));
    EXPECT_EQ(ApplicationSettei.Font.Size, 11);
    EXPECT_TRUE(ApplicationSettei.AutoSqlLogSave);
    // The mode is stored as the number 2 and has to arrive as the same member in the global and in
    // the object's own accessor.
    EXPECT_EQ(SimpleGridSettei.ColWidthMode, TColWidthMode::cmDefine);
    EXPECT_EQ(info.ColWidthMode(), TColWidthMode::cmDefine);
    EXPECT_FALSE(SimpleGridSettei.SelectSync);
    EXPECT_EQ(SimpleGridSettei.FixColWidth, 35);
    EXPECT_EQ(SimpleGridSettei.DefineColWidthArray, QStringLiteral("50, 60"));
    EXPECT_EQ(SimpleGridSettei.Font.Name, QStringLiteral("Mono"));
    EXPECT_EQ(SimpleGridSettei.Font.Size, 12);
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(FormatSettings().LongTimeFormat, QStringLiteral("hh.nn"));
    EXPECT_EQ(FormatSettings().DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(FormatSettings().TimeSeparator, QLatin1Char('.'));
    EXPECT_FALSE(ShowThousandSeparator);
    EXPECT_FALSE(MemoAsText);
    // LoadSettei saved the file on its way, so it now holds the given values and also defaults
    // that were missing, such as HidePassword.
    const QString saved = QString::fromUtf8(ReadFile(SettingFile()));
    EXPECT_TRUE(saved.contains("<DateSeparator>-.</DateSeparator>")) << "good values are kept as written";
    EXPECT_TRUE(saved.contains("<HidePassword>true</HidePassword>"));
    EXPECT_FALSE(saved.contains("FrSql")) << "without the style module FrSql/Font is left alone";
}

TEST_F(SettingInfoTest, SampleIsCopiedAndLoaded) {
    // The sample has no FileVer. A settings file like this would be upgraded, so identical bytes
    // afterwards show that the copy skips that step.
    const QByteArray sample = "<?xml "
                              "version=\"1.0\"?>\n<Setting><Connection><ConnectionName>sample</"
                              "ConnectionName></Connection></Setting>\n";
    WriteFile(Program("OVSettei_Sample.xml"), sample);
    TSettingInfo info({});
    EXPECT_TRUE(info.LoadSample());
    EXPECT_FALSE(info.NowCreated());
    EXPECT_EQ(ReadFile(SettingFile()), sample) << "the copied sample is not upgraded";
    EXPECT_EQ(ModeOf(SettingFile()), 0600u);
    EXPECT_EQ(info.ConnectList(), QStringList{"sample"});
    EXPECT_EQ(info.FileName(), SettingFile());
}

// Construction alone performs the upgrade; LoadSettei is not called here. The order behind the
// checks is backup first, then the rewritten file.
TEST_F(SettingInfoTest, OldFileIsUpgradedWithABackupOfItsBytes) {
    const QByteArray old = ReadFile(QStringLiteral(ORVANTA_TEST_DATA "/settings/old_format.xml"));
    ASSERT_FALSE(old.isEmpty());
    WriteFile(SettingFile(), old);
    TSettingInfo info({});

    QString upgraded = QString::fromUtf8(ReadFile(SettingFile()));
    // Captures the prefix together with the Base64 characters up to the semicolon, which is the
    // form Unprotect expects.
    static const QRegularExpression protectedValue(QStringLiteral("Password=(ovp1:[A-Za-z0-9+/=]+);"));
    const QRegularExpressionMatch m = protectedValue.match(upgraded);
    ASSERT_TRUE(m.hasMatch()) << upgraded.toStdString();
    EXPECT_EQ(Secret::Unprotect(m.captured(1)), QStringLiteral("tiger"));
    // The protected text is swapped for a fixed word so that the rest of the document can be
    // compared with a stored file.
    upgraded.replace(m.captured(1), QStringLiteral("PROTECTED"));
    EXPECT_EQ(upgraded, QString::fromUtf8(
                            ReadFile(QStringLiteral(ORVANTA_TEST_DATA "/settings/old_format_upgraded.xml"))));
    EXPECT_EQ(ModeOf(SettingFile()), 0600u);

    const QStringList backups = QDir(FProgram.path()).entryList({"OVSettei.xml.bak*"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    // The suffix has to be exactly 17 digits, with nothing before or after.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^OVSettei\\.xml\\.bak\\d{17}$")).match(backups[0]).hasMatch())
        << backups[0].toStdString();
    EXPECT_EQ(ReadFile(Program(backups[0])), old);
    // The backup holds the original bytes, including the password in clear, so it needs the same
    // restricted mode as the settings file.
    EXPECT_EQ(ModeOf(Program(backups[0])), 0600u);

    // The list follows the order of the document, and the index passed to ConnectListType is a
    // position in it.
    EXPECT_EQ(info.ConnectList(), QStringList({"販売", "uni", "uni-bare", "odd"}));
    EXPECT_EQ(info.ConnectListType(0), TConnectionType::ctAdo);
    EXPECT_EQ(info.ConnectListType(1), TConnectionType::ctUnidac);
    EXPECT_EQ(info.GetConnectionType("odd"), TConnectionType::ctAdo);
    // An unknown name is answered with ctNon and not with an exception.
    EXPECT_EQ(info.GetConnectionType("missing"), TConnectionType::ctNon);

    // A file with FileVer is never touched again.
    const QByteArray once = ReadFile(SettingFile());
    // Constructing a second object on the upgraded file must neither rewrite it nor add another
    // backup; FileVer is what prevents that.
    TSettingInfo again({});
    EXPECT_EQ(ReadFile(SettingFile()), once);
    EXPECT_EQ(QDir(FProgram.path()).entryList({"OVSettei.xml.bak*"}, QDir::Files).size(), 1);
}

TEST_F(SettingInfoTest, MalformedFileStopsConstruction) {
    // FileVer is closed by the wrong tag, so the text is not XML. The constructor throws and the
    // caller gets no half-loaded object.
    WriteFile(SettingFile(), "<Setting><FileVer>6.0</Setting>");
    EXPECT_THROW(TSettingInfo({}), EXmlError);
}

TEST_F(SettingInfoTest, FailedSaveIsReportedAndRetried) {
    // The folder named by the command line is a plain file, so no file can be made in it.
    WriteFile(Program("blocked"), "not a folder");
    // Construction succeeds because it only finds that no file exists there. The trouble starts
    // when LoadSettei tries to write.
    TSettingInfo info({"/S:blocked/OVSettei.xml"});
    // The answer has to be queued before the call that opens the dialog.
    ScriptedDialogs().ExpectMessage(mrOk);
    info.LoadSettei();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    const TShownDialog& shown = ScriptedDialogs().Shown()[0];
    EXPECT_TRUE(shown.Text.startsWith(QStringLiteral("設定ファイルの保存が出来ません。\r\n\r\n")))
        << shown.Text.toStdString();
    EXPECT_GT(shown.Text.size(), QStringLiteral("設定ファイルの保存が出来ません。\r\n\r\n").size())
        << "the reason follows";
    EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(shown.Buttons, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    // The document stays modified after the failure. Without that, the next SaveDocument would see
    // nothing to do and the settings would be lost.
    EXPECT_TRUE(info.IXMLSetting().OwnerDocument().Modified());

    QFile::remove(Program("blocked"));
    QDir().mkdir(Program("blocked"));
    // No value is changed in between: the retry works purely because the earlier failure left the
    // document modified.
    info.SaveDocument();
    EXPECT_TRUE(ReadFile(Program("blocked/OVSettei.xml")).contains("<FileVer>6.0</FileVer>"));
    EXPECT_FALSE(info.IXMLSetting().OwnerDocument().Modified());
}

TEST_F(SettingInfoTest, FailedSaveInAReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not stop root; FailedSaveIsReportedAndRetried covers the message";
    WriteSetting("<System><ConnectedName>old</ConnectedName></System>");
    const QByteArray old = ReadFile(SettingFile());
    TSettingInfo info({});
    info.IXMLSetting().System().SetConnectedName("new");
    // Mode 0500 forbids new files in the folder but does not touch the file's own mode. The save
    // fails all the same, which shows that it needs to create a file there and does not simply
    // write over the old one.
    ASSERT_EQ(::chmod(QFile::encodeName(FProgram.path()).constData(), 0500), 0);
    ScriptedDialogs().ExpectMessage(mrOk);
    // Nothing that can leave the test may stand between the two mode changes; a folder stuck at
    // 0500 could not be emptied and removed afterwards.
    info.SaveDocument();
    ::chmod(QFile::encodeName(FProgram.path()).constData(), 0700);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(
        ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("設定ファイルの保存が出来ません。")));
    EXPECT_EQ(ReadFile(SettingFile()), old);
    EXPECT_TRUE(info.IXMLSetting().OwnerDocument().Modified());
}

TEST_F(SettingInfoTest, SaveOnAFullDiskIsReportedAndKeepsTheOldFile) {
    // The returned text is empty when the body ran and otherwise says why it could not, which
    // turns into a skip at the end. An ASSERT inside the lambda leaves only the lambda.
    const QString reason = TestSupport::RunOnSmallFileSystem(64 * 1024, [&](const QString& folder) {
        qputenv("ORVANTA_PROGRAM_DIR", QFile::encodeName(folder));
        const QString file = folder + "/OVSettei.xml";
        WriteFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer>"
                        "<System><ConnectedName>old</ConnectedName></System></Setting>\n");
        const QByteArray old = ReadFile(file);
        TSettingInfo info({});
        // 3000 characters of three UTF-8 bytes make about 9000 bytes, far more than the old file
        // takes up.
        info.IXMLSetting().System().SetConnectedName(QString(3000, u'新'));
        ASSERT_TRUE(TestSupport::FillFileSystem(folder, 0));
        ScriptedDialogs().ExpectMessage(mrOk);
        info.SaveDocument();
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u) << "the failed save is reported";
        EXPECT_TRUE(
            ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("設定ファイルの保存が出来ません。")));
        EXPECT_EQ(ReadFile(file), old) << "the old file stays whole";
        EXPECT_TRUE(info.IXMLSetting().OwnerDocument().Modified());
        // The two files are the settings file and the filler. Hidden entries are listed too, so a
        // leftover temporary file with a leading dot would be counted.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left";

        // Removing the filler frees the space, and the same save then goes through without a
        // further edit.
        QFile::remove(folder + "/filler");
        info.SaveDocument();
        EXPECT_TRUE(ReadFile(file).contains(QString(3000, u'新').toUtf8()));
        EXPECT_FALSE(info.IXMLSetting().OwnerDocument().Modified());
    });
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
}

TEST_F(SettingInfoTest, UpgradeOnAFullDiskLeavesTheOldFileAndNoBackup) {
    const QByteArray old = ReadFile(QStringLiteral(ORVANTA_TEST_DATA "/settings/old_format.xml"));
    ASSERT_FALSE(old.isEmpty());
    // The second case leaves 4096 bytes free and counts on the backup fitting into them. If the
    // test file grew past that, both cases would fail at the backup and the rewrite would go
    // untested.
    ASSERT_LT(old.size(), 4096);
    const struct {
        const char* name;
        qint64 leaveFree;
    } cases[] = {
        {"the backup fails", 0},
        {"the backup fits, the rewrite fails", 4096},
    };
    const QString reason = TestSupport::RunOnSmallFileSystem(64 * 1024, [&](const QString& folder) {
        qputenv("ORVANTA_PROGRAM_DIR", QFile::encodeName(folder));
        const QString file = folder + "/OVSettei.xml";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The filler of the previous case must go first, or there would be no room to put the
            // old file back. In the first round there is none and the call does nothing.
            QFile::remove(folder + "/filler");
            WriteFile(file, old);
            ASSERT_TRUE(TestSupport::FillFileSystem(folder, c.leaveFree));
            // Repeated starts show that failures do not pile up: the next start finds the same old
            // file and no remains of the last attempt.
            for (int start = 0; start < 3; ++start) {
                EXPECT_THROW(TSettingInfo({}), EFileStreamError);
                EXPECT_EQ(ReadFile(file), old);
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                          QStringList({"OVSettei.xml", "filler"}))
                    << "no backup, empty or whole, is left at any start";
            }
        }
        // With space available the same file upgrades normally and leaves exactly one backup, so
        // the failed attempts did no lasting harm.
        QFile::remove(folder + "/filler");
        TSettingInfo info({});
        EXPECT_TRUE(ReadFile(file).contains("<FileVer>6.0</FileVer>"));
        EXPECT_EQ(QDir(folder).entryList({"OVSettei.xml.bak*"}, QDir::Files).size(), 1);
    });
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
}

TEST_F(SettingInfoTest, UpgradeThatFailsAfterTheBackupRemovesIt) {
    // A damaged key makes protecting the old password fail after the backup was written.
    QDir().mkpath(FConfig.path() + "/orvanta");
    // The key file exists but is too short to be a key, so Protect raises ESecretError instead of
    // making a new one.
    WriteFile(Secret::KeyFilePath(), "short");
    const QByteArray old = ReadFile(QStringLiteral(ORVANTA_TEST_DATA "/settings/old_format.xml"));
    WriteFile(SettingFile(), old);
    // The second start would reveal a backup left by the first. Since the old file is still
    // intact, a backup has no use.
    for (int start = 0; start < 2; ++start) {
        EXPECT_THROW(TSettingInfo({}), ESecretError);
        EXPECT_EQ(ReadFile(SettingFile()), old);
        EXPECT_TRUE(QDir(FProgram.path()).entryList({"*.bak*"}, QDir::Files).isEmpty())
            << "one more backup at every start";
    }
}

TEST_F(SettingInfoTest, ASettingPathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero delivers data without
    // end. A load that did not look at the file type first would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Program("fifo.xml")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", Program("zero.xml")));
    ASSERT_TRUE(QDir().mkdir(Program("folder.xml")));
    for (const char* name : {"fifo.xml", "zero.xml", "folder.xml"}) {
        SCOPED_TRACE(name);
        // A try block in place of EXPECT_THROW, because the message has to name the refused file.
        try {
            TSettingInfo info({QStringLiteral("/S:") + name});
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
        }
        EXPECT_TRUE(QDir(FProgram.path()).entryList({"*.bak*"}, QDir::Files).isEmpty());
    }
    // A sample that is a FIFO is refused the same way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Program("OVSettei_Sample.xml")).constData(), 0600), 0);
    // No settings file exists under the default name, so construction turns to the sample and
    // meets the FIFO there.
    EXPECT_THROW(TSettingInfo({}), EFileStreamError);
    EXPECT_FALSE(QFileInfo::exists(SettingFile()));
}

TEST_F(SettingInfoTest, DeeplyNestedFileIsRefusedBeforeAnyBackup) {
    // The text is well-formed, so only the depth of 4200 nested elements can be the reason for
    // refusal. It has no FileVer, and an accepted file would therefore go on to the upgrade and
    // its backup.
    QByteArray deep = "<?xml version=\"1.0\"?>\n<Setting>";
    for (int i = 0; i < 4200; ++i)
        deep += "<a>";
    for (int i = 0; i < 4200; ++i)
        deep += "</a>";
    deep += "</Setting>\n";
    WriteFile(SettingFile(), deep);
    try {
        TSettingInfo info({});
        ADD_FAILURE() << "loaded";
    } catch (const EXmlError& e) {
        // The expected word is the Japanese term for nesting, which tells this refusal from an
        // ordinary syntax error.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("入れ子"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(SettingFile()), deep);
    EXPECT_TRUE(QDir(FProgram.path()).entryList({"*.bak*"}, QDir::Files).isEmpty());
}

TEST_F(SettingInfoTest, UnreadableLegacyBytesAreRefusedNotSavedBack) {
    // "設定" then a lead byte without its trail byte, in a file that says it is Shift_JIS.
    const QByteArray file =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<Setting>\n"
        "<System><ConnectedName>\x90\xDD\x92\xE8\x81</ConnectedName></System>\n</Setting>\n";
    // Reading the broken byte as a replacement character would look like success, and the next
    // save would then destroy the original name for good.
    WriteFile(SettingFile(), file);
    try {
        TSettingInfo info({});
        ADD_FAILURE() << "loaded as " << info.IXMLSetting().System().ConnectedName().toStdString();
    } catch (const EXmlError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("3 行 26 列"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(SettingFile()), file);
    EXPECT_TRUE(QDir(FProgram.path()).entryList({"*.bak*"}, QDir::Files).isEmpty());
}

TEST_F(SettingInfoTest, WhiteSpaceOnlyValuesSurviveLoadAndSave) {
    // These values consist of nothing but white space: an ideographic space and an ordinary one. A
    // parser that dropped blank text, or a save that took it for indentation, would lose them.
    WriteSetting(QStringLiteral("<System><SimpleGrid><DateSeparator>\u3000</DateSeparator>"
                                "<TimeSeparator> </TimeSeparator></SimpleGrid></System>"));
    {
        TSettingInfo info({});
        info.LoadSettei();
        EXPECT_EQ(FormatSettings().DateSeparator, QChar(0x3000));
        EXPECT_EQ(FormatSettings().TimeSeparator, QLatin1Char(' '));
        info.IXMLSetting().System().SetConnectedName(QStringLiteral("\u00A0\u2003"));
        info.SaveDocument();
    }
    // A second object can only know what was written to disk, so its values prove the save as well
    // as the load.
    TSettingInfo again({});
    again.LoadSettei();
    EXPECT_EQ(FormatSettings().DateSeparator, QChar(0x3000));
    EXPECT_EQ(FormatSettings().TimeSeparator, QLatin1Char(' '));
    EXPECT_EQ(again.IXMLSetting().System().ConnectedName(), QStringLiteral("\u00A0\u2003"));
}

TEST_F(SettingInfoTest, UpgradeProtectsAPlainPasswordThatStartsLikeAProtectedOne) {
    QByteArray old = ReadFile(QStringLiteral(ORVANTA_TEST_DATA "/settings/old_format.xml"));
    ASSERT_TRUE(old.contains("Password=tiger;"));
    // The plain password now begins with the prefix of protected values. An upgrade that went by
    // the prefix alone would take it for done and leave it readable.
    old.replace("Password=tiger;", "Password=ovp1:tiger;");
    WriteFile(SettingFile(), old);
    TSettingInfo info({});
    const QString upgraded = QString::fromUtf8(ReadFile(SettingFile()));
    EXPECT_FALSE(upgraded.contains(QStringLiteral("ovp1:tiger"))) << "left in clear";
    // The pattern would match the plain ovp1:tiger too, so a match alone proves little. The
    // decisive check is that Unprotect returns the entire old password, prefix included.
    static const QRegularExpression protectedValue(QStringLiteral("Password=(ovp1:[A-Za-z0-9+/=]+);"));
    const QRegularExpressionMatch m = protectedValue.match(upgraded);
    ASSERT_TRUE(m.hasMatch()) << upgraded.toStdString();
    EXPECT_EQ(Secret::Unprotect(m.captured(1)), QStringLiteral("ovp1:tiger"));
}

TEST_F(SettingInfoTest, SaveWritesOnlyAfterAChange) {
    WriteSetting("<System><ConnectedName>a</ConnectedName></System>");
    TSettingInfo info({});
    info.IXMLSetting().System().SetConnectedName("b");
    info.SaveDocument();
    EXPECT_TRUE(ReadFile(SettingFile()).contains("<ConnectedName>b</ConnectedName>"));
    // Replaces the file behind the object's back. The marker survives only if the second save
    // skips writing because the document is unmodified.
    WriteFile(SettingFile(), "marker");
    info.SaveDocument();
    EXPECT_EQ(ReadFile(SettingFile()), QByteArray("marker"))
        << "a second save without a change writes nothing";
}

TEST_F(SettingInfoTest, HeldElementsKeepTheirEditsAcrossReloads) {
    WriteSetting("<Connection><ConnectionName>a</ConnectionName><Kakoi>[]</Kakoi></Connection>"
                 "<Connection><ConnectionName>b</ConnectionName></Connection>");
    TSettingInfo info({});
    // The connection editor holds an element while other windows re-read the file.
    const TXMLConnectionType held = info.GetConnectionXMLNode("a", false);
    ASSERT_FALSE(held.IsNull());
    // The file has not changed, so re-reading must keep the document. Replacing it would cut held
    // off, and the edit in the next line would go nowhere.
    info.DoLoadSetting();
    held.SetCatalog("edited");
    // This time an unsaved edit is pending, and it has to outlast the re-read so that the save can
    // write it.
    info.DoLoadSetting();
    info.SaveDocument();
    EXPECT_TRUE(ReadFile(SettingFile()).contains("<Catalog>edited</Catalog>"));

    // When another program changed the file, the document is replaced and the connection views
    // follow their connection into it.
    bool temporary = true;
    TXMLConnectionType node;
    TConnectionInfo* connection =
        info.GetCurrentConnectionNode(TConnectionMode::cmDB, "b", "", "", 0, temporary, node);
    QByteArray changed = ReadFile(SettingFile());
    // Works on the bytes just saved, so the only difference from the document in memory is the
    // added Kakoi element.
    changed.replace("<ConnectionName>b</ConnectionName>",
                    "<ConnectionName>b</ConnectionName><Kakoi>\"</Kakoi>");
    WriteFile(SettingFile(), changed);
    info.DoLoadSetting();
    EXPECT_EQ(connection->ConnetionNode().Kakoi(), QStringLiteral("\""));
    // The value derived from Kakoi has to be refreshed too, not just the element behind it.
    EXPECT_EQ(connection->Kakoi1(), QStringLiteral("\""));
    // An edit through the view must reach the file, which shows that the view points into the new
    // document and not the replaced one.
    connection->ConnetionNode().SetSchema("public");
    info.SaveDocument();
    EXPECT_TRUE(ReadFile(SettingFile()).contains("<Schema>public</Schema>"));
}

TEST_F(SettingInfoTest, ConnectionElementsByName) {
    WriteSetting("<Connection><ConnectionName>Main</ConnectionName><ConnectionType>UniDAC</ConnectionType></"
                 "Connection>"
                 "<System><Application><ConnectHistory><Name>gone</Name><Name>Main</Name><Name>gone</Name>"
                 "</ConnectHistory></Application></System>");
    TSettingInfo info({});
    EXPECT_TRUE(info.GetConnectionXMLNode("main", false).IsNull()) << "names compare exactly";
    EXPECT_FALSE(info.IXMLSetting().OwnerDocument().Modified()) << "searching writes nothing";
    // With true a missing connection is added, but as a bare element: not even the requested name
    // is filled in.
    const TXMLConnectionType added = info.GetConnectionXMLNode("new", true);
    ASSERT_FALSE(added.IsNull());
    EXPECT_TRUE(added.ChildElements().isEmpty());
    EXPECT_EQ(info.IXMLSetting().Connection().Count(), 2);

    // Not saved but in the history: the history item goes, the file is saved, the answer is false.
    EXPECT_FALSE(info.DeleteConnectionNode("gone"));
    QByteArray saved = ReadFile(SettingFile());
    // The history held the name twice, and one call removes one entry.
    EXPECT_EQ(saved.count("<Name>gone</Name>"), 1);
    EXPECT_TRUE(saved.contains("<Name>Main</Name>"));

    EXPECT_TRUE(info.DeleteConnectionNode("Main"));
    saved = ReadFile(SettingFile());
    // Deleting a saved connection also clears its name from the history; either leftover would be
    // found here.
    EXPECT_FALSE(saved.contains("Main"));
    EXPECT_EQ(info.ConnectList(), QStringList{""}) << "the list follows the document (the unnamed new one)";
    EXPECT_FALSE(info.DeleteConnectionNode("nothing"));
}

TEST_F(SettingInfoTest, ConnectionViewsForEveryMode) {
    WriteSetting(
        "<Connection><ConnectionName>db</ConnectionName><Kakoi>\"</Kakoi><MaxRecordCount>5</MaxRecordCount>"
        "</Connection>");
    TSettingInfo info({});
    bool temporary = true;
    TXMLConnectionType node;

    // A database connection without a name still gets a view, but one whose element is null. The
    // temporary flag starts as true, so the false must have been set by the call.
    TConnectionInfo* none =
        info.GetCurrentConnectionNode(TConnectionMode::cmDB, "", "f", "x", 932, temporary, node);
    EXPECT_FALSE(temporary);
    EXPECT_TRUE(node.IsNull());
    EXPECT_TRUE(none->ConnetionNode().IsNull());

    TConnectionInfo* db =
        info.GetCurrentConnectionNode(TConnectionMode::cmDB, "db", "f", "x", 932, temporary, node);
    EXPECT_EQ(node, db->ConnetionNode());
    // For a database connection the folder, file and code page arguments are ignored: 932 was
    // passed and -1 comes back.
    EXPECT_EQ(db->CodePage(), -1);
    EXPECT_EQ(db->FolderName(), QString());
    EXPECT_EQ(db->Kakoi2(), QStringLiteral("\""));
    EXPECT_EQ(node.MaxRecordCount(), 5);
    EXPECT_TRUE(node.BlankToNull()) << "defaults are ensured on the element handed out";
    // Handing out the element added missing defaults to it, which modified the document, so this
    // save writes them. The bytes read next serve as the reference for the temporary element
    // below.
    info.SaveDocument();
    const QByteArray before = ReadFile(SettingFile());
    EXPECT_TRUE(before.contains("<BlankToNull>true</BlankToNull>"));

    // File-based modes have no saved connection, so a temporary element is built. The view keeps
    // the name it was given, while the element carries a fixed one for the mode.
    TConnectionInfo* csv = info.GetCurrentConnectionNode(TConnectionMode::cmCSV_NoHead, "ignored",
                                                         "/data/csv", "", 65001, temporary, node);
    EXPECT_EQ(csv->ConnectionName(), QStringLiteral("ignored"));
    EXPECT_EQ(node.ConnectionName(), QStringLiteral("CSV(ヘッダー無し)"));
    EXPECT_EQ(csv->FolderName(), QStringLiteral("/data/csv"));
    EXPECT_EQ(csv->CodePage(), 65001);
    // The closing bracket inside the name is doubled before the brackets go round it: t] becomes
    // t]] and then [t]]].
    EXPECT_EQ(csv->AddKakoi("t]"), QStringLiteral("[t]]]"));
    EXPECT_FALSE(node.IsAttached());
    // Collects the child names in document order, so the check covers order and completeness, not
    // just presence.
    QStringList order;
    for (const TXmlElement& e : node.ChildElements())
        order << e.NodeName();
    EXPECT_EQ(order.join(','),
              QStringLiteral("ConnectionType,ConnectionName,TableDef,Catalog,Schema,AllColumnSchema,"
                             "AutoTransactionMode,AutoCommit,CacheUpdate,BlankToNull,TrimFixedChar,"
                             "RecordCountLimiter,MaxRecordCount,Kakoi,TableNameWithSchema,"
                             "TableNameWithCatalog"));
    EXPECT_EQ(node.AutoTransactionMode(), QStringLiteral("atNone"));
    EXPECT_EQ(node.MaxRecordCount(), 100000);

    // Editing the temporary element never reaches the file.
    node.SetCatalog("edited");
    node.SetKakoi("``");
    info.SaveDocument();
    EXPECT_EQ(ReadFile(SettingFile()), before);
    // One view for each of the three calls so far: the unnamed one, db and the CSV one.
    EXPECT_EQ(info.ConnectionInfoList().size(), 3u);

    // Names the element that remembers the last choice of each mode. Both CSV modes share
    // CsvFileName, so the file has to be checked inside the loop, before the next row overwrites
    // it.
    const struct {
        TConnectionMode mode;
        const char* element;
        const char* value;
    } remembered[] = {
        {TConnectionMode::cmDB, "ConnectedName", "db"},
        {TConnectionMode::cmExcel, "ExcelFileName", "/x/book.xlsx"},
        {TConnectionMode::cmCSV, "CsvFileName", "/x/csv"},
        {TConnectionMode::cmCSV_NoHead, "CsvFileName", "/x/csv2"},
        {TConnectionMode::cmAccess, "AccessFileName", "/x/a.mdb"},
    };
    for (const auto& r : remembered) {
        SCOPED_TRACE(r.element);
        TConnectionInfo* c =
            r.mode == TConnectionMode::cmDB
                ? db
                : info.GetCurrentConnectionNode(r.mode, "", "/x/csv", "", 0, temporary, node);
        // The setters replace what the view was created with, so the file must show the view's
        // present value and not the argument of the earlier call.
        if (r.mode == TConnectionMode::cmCSV_NoHead)
            c->SetFolderName("/x/csv2");
        if (r.mode == TConnectionMode::cmExcel)
            c->SetFileName("/x/book.xlsx");
        if (r.mode == TConnectionMode::cmAccess)
            c->SetFileName("/x/a.mdb");
        // Saves at once; the check reads the file without calling SaveDocument.
        info.SetConnectionInfo(c);
        EXPECT_TRUE(
            ReadFile(SettingFile()).contains(QStringLiteral("<%1>%2</%1>").arg(r.element, r.value).toUtf8()));
    }
    const QByteArray last = ReadFile(SettingFile());
    // The view without an element and the null pointer are both accepted and leave the file's
    // bytes as they were.
    info.SetConnectionInfo(none); // no element: nothing happens
    info.SetConnectionInfo(nullptr);
    EXPECT_EQ(ReadFile(SettingFile()), last);
}

} // namespace
