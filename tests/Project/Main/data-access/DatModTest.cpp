// The connection holder: the connection strings of the file modes, the checks of the connect
// choice, which module each mode makes, and the life of a UniDAC module over SQLite through a
// window that records what it hears.
#include "Project/Main/data-access/DatMod.h"

#include "AdoTestSupport.h"
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// ---- the connection strings of the file modes ----

struct TStringCase {
    // Becomes the last part of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* Name;
    TConnectionMode Mode;
    const char* DataSource;
    // 0 means no code page: the CSV rows then expect "text;" where 932 gives
    // "text;CharacterSet=932". The Excel and Access rows carry 0.
    int CodePage;
    // Null for the rows with awkward paths. Those don't pin how a value is quoted, only that it
    // reads back whole.
    const char* Expected;           // the string as built
    // Null for the Access rows, whose string has no such key, and then the check is skipped.
    const char* ExtendedProperties; // what the tokeniser reads back for that key
};

class FileModeString : public ::testing::TestWithParam<TStringCase> {};

// Builds the string, then splits it again with the tokeniser and compares keys and values. The
// round trip catches a path that breaks out of its value whatever quoting the builder picks.
// Access strings have three items, the other modes four.
TEST_P(FileModeString, BuildsTheModesStringAndReadsBackExactlyItsFourItems) {
    const TStringCase& c = GetParam();
    const QString built =
        FileModeConnectionString(c.Mode, QStringLiteral("Microsoft.ACE.OLEDB.12.0"),
                                 QStringLiteral("Excel 12.0"), QString::fromUtf8(c.DataSource), c.CodePage);
    if (c.Expected) {
        EXPECT_EQ(built, QString::fromUtf8(c.Expected));
    }
    bool ok = false;
    const auto items = AdoSplitConnectionString(built, &ok);
    EXPECT_TRUE(ok) << built;
    // Nothing in a path can add or change an attribute: the same keys, in the same order.
    QStringList keys;
    for (const auto& it : items)
        keys << it.Key;
    // The list comparison is sensitive to order and count, so a duplicated Provider or a DSN
    // smuggled in by the path fails here even when the value checks below would still find the
    // right first item.
    const QStringList expectedKeys =
        c.Mode == TConnectionMode::cmAccess
            ? QStringList{"Provider", "Data Source", "Persist Security Info"}
            : QStringList{"Provider", "Data Source", "Extended Properties", "Persist Security Info"};
    EXPECT_EQ(keys, expectedKeys) << built;
    // The path must come back character for character, including the blanks around "
    // /tmp/book.xlsx ", which a tokeniser drops from an unquoted value unless the builder protects
    // them.
    EXPECT_EQ(AdoItemsValue(items, QStringLiteral("Data Source")), QString::fromUtf8(c.DataSource)) << built;
    EXPECT_EQ(AdoItemsValue(items, QStringLiteral("Provider")), QStringLiteral("Microsoft.ACE.OLEDB.12.0"));
    EXPECT_EQ(AdoItemsValue(items, QStringLiteral("Persist Security Info")), QStringLiteral("False"));
    if (c.ExtendedProperties) {
        EXPECT_EQ(AdoItemsValue(items, QStringLiteral("Extended Properties")),
                  QString::fromUtf8(c.ExtendedProperties));
    }
}

// The first five rows fix the exact text. Plain values stand bare, as in Extended Properties=Excel
// 12.0, while a value holding a semicolon is put in double quotes, as in "text;CharacterSet=932".
// The last five rows use separators, quotes, outer blanks and a leading brace in the path.
const TStringCase StringCases[] = {
    {"ExcelWorkbook", TConnectionMode::cmExcel, "C:\\data\\book1.xlsx", 0,
     "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\data\\book1.xlsx;Extended Properties=Excel 12.0;"
     "Persist Security Info=False",
     "Excel 12.0"},
    {"CsvWithCodePage932", TConnectionMode::cmCSV, "/data/csv", 932,
     "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/csv;Extended Properties=\"text;CharacterSet=932\";"
     "Persist Security Info=False",
     "text;CharacterSet=932"},
    {"CsvWithoutCodePage", TConnectionMode::cmCSV, "/data/csv", 0,
     "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/csv;Extended Properties=\"text;\";"
     "Persist Security Info=False",
     "text;"},
    {"CsvWithoutHeader", TConnectionMode::cmCSV_NoHead, "/data/csv", 65001,
     "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/csv;Extended Properties=\"text;HDR=No;FMT=Delimited;"
     "CharacterSet=65001\";Persist Security Info=False",
     "text;HDR=No;FMT=Delimited;CharacterSet=65001"},
    {"AccessFile", TConnectionMode::cmAccess, "/data/db1.mdb", 0,
     "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/db1.mdb;Persist Security Info=False", nullptr},
    {"PathWithSemicolonAndAttribute", TConnectionMode::cmAccess, "/tmp/a;Provider=MSDASQL;DSN=other.mdb", 0,
     nullptr, nullptr},
    {"PathWithDoubleQuote", TConnectionMode::cmExcel, "/tmp/a\";Extended Properties=x.xlsx", 0, nullptr,
     "Excel 12.0"},
    {"PathWithBothQuotes", TConnectionMode::cmCSV, "/tmp/it's \"here\";Password=x", 932, nullptr,
     "text;CharacterSet=932"},
    {"PathWithBlanksAroundIt", TConnectionMode::cmExcel, " /tmp/book.xlsx ", 0, nullptr, "Excel 12.0"},
    {"PathStartingWithBrace", TConnectionMode::cmAccess, "{x};Mode=Share Deny None", 0, nullptr, nullptr},
};

// The row's Name replaces the default index, so a failure reads
// Modes/FileModeString.(test)/CsvWithCodePage932 and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Modes, FileModeString, ::testing::ValuesIn(StringCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A saved connection has its own stored settings, so the builder must return an empty string for
// cmDB even when a provider, a path and a code page are passed. The plain TEST can share the name
// because the parameterised suite is registered as Modes/FileModeString.
TEST(FileModeString, GivesNothingForASavedConnection) {
    EXPECT_TRUE(FileModeConnectionString(TConnectionMode::cmDB, "p", "e", "/x", 932).isEmpty());
}

// ---- a holder over the settings of a test folder ----

// What the window heard, in order, with the module each time.
class TFakeWindow : public IConnectionWindow {
public:
    // Module is kept for identity only. After a "destroy" event it points to a freed object, so
    // tests may compare it but must not dereference it.
    struct TEvent {
        QString What;
        TCustomConnectionMod* Module;
        // Compares both fields, which lets a test match a whole event list, module included, in
        // one EXPECT_EQ.
        bool operator==(const TEvent&) const = default;
    };
    // The three callbacks append to one list, so the order between different kinds of event is
    // kept.
    void OnAfterConnect(TCustomConnectionMod& m) override { Events.push_back({"connect", &m}); }
    void OnAfterDisconnect(TCustomConnectionMod& m) override { Events.push_back({"disconnect", &m}); }
    void OnConnectionModDestroy(TCustomConnectionMod& m) override { Events.push_back({"destroy", &m}); }
    // Drops the module pointers, for tests that care only about the sequence of events.
    QStringList Names() const {
        QStringList l;
        for (const auto& e : Events)
            l << e.What;
        return l;
    }
    std::vector<TEvent> Events;
};

// The program folders are a base class and not a member, so they are set up before the members
// below and torn down after them.
class HolderFixture : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Swaps the program's globals for ones private to the test. The old values are kept first
    // because TearDown must put them back for whatever test runs next in the process.
    void SetUp() override {
        FOldSetting = SettingInfo;
        FOldHooks = DatModHooks;
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        // Automatic SQL logging is off unless a test turns it on, as the login test does to have
        // log files to search.
        ApplicationSettei.AutoSqlLogSave = false;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        // The global is a plain pointer to the object FSetting owns, so it has to be redirected
        // again before FSetting is released.
        SettingInfo = FSetting.get();
        // The scripted dialogs are shared by the tests, so answers and records left by an earlier
        // one must not count here.
        ScriptedDialogs().Clear();
    }
    // The order matters. The holder goes first, while the settings and hooks it was working with
    // are still in place. Then the global pointer is restored before its object is freed, so it
    // never points at a dead TSettingInfo.
    void TearDown() override {
        FDatMod.reset();
        SettingInfo = FOldSetting;
        FSetting.reset();
        DatModHooks = FOldHooks;
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // A saved connection of that name and access layer ("UniDAC" over a SQLite file of the test).
    TXMLConnectionType AddSaved(const QString& name, const QString& type, const QString& password = "pw-1") {
        // The node is filled in below and returned, so a caller can add to it, as the ADO test
        // does with its connection string.
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
        node.SetConnectionName(name);
        node.SetConnectionType(type);
        // The options are stored as name=value lines. For the name "two" the Database line ends in
        // two.db inside the temporary folder. Both arguments are given to one arg call, so a
        // percent sign in the path or password is not taken for a placeholder. The options are
        // written for "ADO" connections too; the type set above is what decides the layer.
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nDatabase=%1\nUsername=saved-user\nPassword=%2\n")
                      .arg(FData.filePath(name + ".db"), password));
        // The .db file does not exist before the first connect, so SQLite has to be allowed to
        // create it.
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(node,
                                                               QStringLiteral("ForceCreateDatabase=True\n"));
        // Comes last, after the node has its name, type and options, so that the connection list
        // is read from the finished entry.
        SettingInfo->GetConnectListFromXML();
        return node;
    }
    // Creates the holder on first use, after SetUp has installed the test's settings. No parent is
    // passed because the unique_ptr owns it. Calling this after FDatMod.reset() would silently
    // build a new holder.
    TDatMod& Holder() {
        if (!FDatMod)
            FDatMod = std::make_unique<TDatMod>(nullptr, &FWindow);
        return *FDatMod;
    }
    // A connect of the UniDAC module finds no tables until the schema queries land, and may warn
    // once: that warning is answered and forgotten, so only the dialogs a test asks about count.
    void Connect(const QString& name) {
        ScriptedDialogs().ExpectMessage(mrOk);
        // With both trailing flags false the connection is opened as well as bound; other tests
        // pass true as the last one to stop at binding.
        Holder().DoConnectExecute(TConnectionMode::cmDB, name, "", "", 0, false, false);
        ScriptedDialogs().Clear();
    }

    // Holds the databases and data files. TearDown has already destroyed the holder when this
    // member removes the folder.
    QTemporaryDir FData;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    TDatModHooks FOldHooks;
    bool FOldAutoSave = false;
    // Declared before FDatMod because the holder keeps a pointer to it: members are destroyed in
    // reverse order, so the window outlives the holder even if TearDown did not run.
    TFakeWindow FWindow;
    std::unique_ptr<TDatMod> FDatMod;
};

// ---- the checks of the choice ----

struct TCheckCase {
    const char* Name;
    TConnectionMode Mode;
    // Builds the file or folder in dir and gives the path (empty: none chosen).
    std::function<QString(const QDir& dir)> Make;
    const char* Message; // the error shown, followed by CRLF and the path; null: none
};

// Uses WithParamInterface because HolderFixture already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class ChoiceCheck : public HolderFixture, public ::testing::WithParamInterface<TCheckCase> {};

// Opens a good connection first, so that there is a current module to lose, then makes the bad or
// empty choice and checks that module, state and name are unchanged.
TEST_P(ChoiceCheck, StopsWithItsMessageBeforeTheCurrentModuleIsTouched) {
    const TCheckCase& c = GetParam();
    AddSaved("before", "UniDAC");
    Connect("before");
    TCustomConnectionMod* before = Holder().ConnectionMod();
    ASSERT_TRUE(before && before->Connected());
    // Forgets the "connect" of the preparation, so the empty list at the end speaks of the tested
    // choice alone.
    FWindow.Events.clear();

    const QString path = c.Make(QDir(FData.path()));
    if (c.Message)
        ScriptedDialogs().ExpectMessage(mrOk);
    // CSV modes take the path as the folder argument and the other modes as the file argument; the
    // unused one stays empty. For cmDB both the name and the path are empty.
    const bool folderMode = c.Mode == TConnectionMode::cmCSV || c.Mode == TConnectionMode::cmCSV_NoHead;
    Holder().DoConnectExecute(c.Mode, "", folderMode ? path : "", folderMode ? "" : path, 0, false, false);

    if (c.Message) {
        // Fatal, because the next line indexes the first dialog.
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        const TShownDialog& shown = ScriptedDialogs().Shown()[0];
        EXPECT_EQ(shown.Text, QString::fromUtf8(c.Message) + "\r\n" + path);
        EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
        EXPECT_EQ(shown.Buttons, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    } else {
        EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    }
    // The pointer check alone would pass if the module had been closed and reopened. The empty
    // event list rules that out, since a close or a connect would have been recorded.
    EXPECT_EQ(Holder().ConnectionMod(), before);
    EXPECT_TRUE(before->Connected());
    EXPECT_EQ(Holder().ConnectionName(), QStringLiteral("before"));
    EXPECT_TRUE(FWindow.Events.empty());
}

// The rows with a message choose something unusable; the four with a null message choose nothing,
// which must end silently like a cancelled selection.
const TCheckCase CheckCases[] = {
    {"CsvFolderMissing", TConnectionMode::cmCSV, [](const QDir& d) { return d.filePath("no-such-folder"); },
     "フォルダが存在しません。"},
    {"CsvFolderEmpty", TConnectionMode::cmCSV,
     [](const QDir& d) {
         // The folder exists but has no entries, which must give a different message from a
         // missing folder.
         d.mkdir("empty");
         return d.filePath("empty");
     },
     "フォルダ内にデータが存在しません。"},
    {"CsvNoHeadFolderEmpty", TConnectionMode::cmCSV_NoHead,
     [](const QDir& d) {
         d.mkdir("empty2");
         return d.filePath("empty2");
     },
     "フォルダ内にデータが存在しません。"},
    {"AccessFileMissing", TConnectionMode::cmAccess, [](const QDir& d) { return d.filePath("no.mdb"); },
     "ファイルが存在しません。"},
    {"AccessFolderInsteadOfFile", TConnectionMode::cmAccess,
     [](const QDir& d) {
         // A folder named like a database file: a check for mere existence would let it through,
         // so the choice has to be tested as a file.
         d.mkdir("dir.mdb");
         return d.filePath("dir.mdb");
     },
     "ファイルが存在しません。"},
    {"NoExcelFile", TConnectionMode::cmExcel, [](const QDir&) { return QString(); }, nullptr},
    {"NoAccessFile", TConnectionMode::cmAccess, [](const QDir&) { return QString(); }, nullptr},
    {"NoCsvFolder", TConnectionMode::cmCSV, [](const QDir&) { return QString(); }, nullptr},
    {"NoSavedConnectionName", TConnectionMode::cmDB, [](const QDir&) { return QString(); }, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Choices, ChoiceCheck, ::testing::ValuesIn(CheckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- which module each mode makes ----

struct TModeCase {
    const char* Name;
    TConnectionMode Mode;
    // Null for the file modes, which have no saved connection and take their name from the path.
    const char* SavedType; // cmDB: the saved connection's ConnectionType
    // Builds the file or folder in dir (file modes) and gives its path.
    std::function<QString(const QDir& dir)> Make;
    TConnectionType Layer;
    const char* ConnectionName; // null: the saved connection's name "保存"
};

// Returns void because ASSERT_TRUE needs that. A failed open records a failure and leaves this
// function, but the calling test goes on.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(text);
}

// Puts one small table into the folder, since an empty folder is refused before a module is made.
// Returns the path without a trailing slash.
QString CsvFolder(const QDir& d, const QString& name) {
    d.mkpath(name);
    WriteText(d.filePath(name + "/t.csv"), "a,b\n1,2\n");
    return d.filePath(name);
}

class ModuleOfMode : public HolderFixture, public ::testing::WithParamInterface<TModeCase> {};

// Checks the whole binding of a fresh module: reported layer, actual class, name, temporary flag,
// connection info and paths, and for the file modes the connection string too.
TEST_P(ModuleOfMode, MakesTheModuleOfItsLayerAndBindsIt) {
    const TModeCase& c = GetParam();
    QString path;
    // Make is null in the cmDB rows and calling an empty std::function throws, so the two kinds of
    // row are prepared separately.
    if (c.Mode == TConnectionMode::cmDB)
        AddSaved("保存", QString::fromUtf8(c.SavedType));
    else
        path = c.Make(QDir(FData.path()));
    const bool folderMode = c.Mode == TConnectionMode::cmCSV || c.Mode == TConnectionMode::cmCSV_NoHead;
    // Bound but not opened, as while a project loads: the module is what this test is about.
    Holder().DoConnectExecute(c.Mode, c.Mode == TConnectionMode::cmDB ? QStringLiteral("保存") : QString(),
                              folderMode ? path : QString(), folderMode ? QString() : path, 932, true, true);
    TCustomConnectionMod* mod = Holder().ConnectionMod();
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(mod->ConnectionType(), c.Layer);
    if (c.Layer == TConnectionType::ctUnidac) {
        // The layer a module reports and its class are separate facts, so the cast confirms that
        // the right class was built.
        EXPECT_NE(dynamic_cast<TUnidacConnectionMod*>(mod), nullptr);
    } else {
        EXPECT_NE(dynamic_cast<TAdoConnectionMod*>(mod), nullptr);
    }
    EXPECT_EQ(Holder().ConnectionName(), QString::fromUtf8(c.ConnectionName ? c.ConnectionName : "保存"));
    EXPECT_EQ(Holder().IsTemporaryConnection(), c.Mode != TConnectionMode::cmDB);
    // A file choice has a connection node as well, although it is temporary and was never saved by
    // name.
    EXPECT_FALSE(Holder().ConnectionNode().IsNull());
    ASSERT_NE(mod->ConnectionInfo(), nullptr);
    EXPECT_EQ(mod->ConnectionInfo()->ConnectionMode(), c.Mode);
    // The path is kept exactly as chosen. For the row with the trailing slash the folder still
    // ends in "/", while the connection name above is just "slash".
    EXPECT_EQ(mod->CsvFolder(), folderMode ? path : QString());
    EXPECT_EQ(mod->DataFileName(), folderMode ? QString() : path);
    if (c.Mode != TConnectionMode::cmDB) {
        // Only the file modes get here, and the table expects the ADO layer for each of them.
        const QString text = static_cast<TAdoConnectionMod*>(mod)->MainConnection.ConnectionString();
        EXPECT_EQ(AdoConnectionStringValue(text, "Data Source"), path) << text;
        if (folderMode) {
            // The 932 passed to the connect must reach the driver's options, where it is the last
            // item: "text;CharacterSet=932".
            EXPECT_TRUE(AdoConnectionStringValue(text, "Extended Properties").endsWith("CharacterSet=932"))
                << text;
        }
    }
}

// For saved connections only the exact type "UniDAC" selects that layer; "ADO", an empty type,
// "unidac" and "dbExpress" all give ADO. For files the name is the last part of the path.
// book1.xlsx is never created, so binding a workbook does not depend on the file being there.
const TModeCase ModeCases[] = {
    {"SavedUniDac", TConnectionMode::cmDB, "UniDAC", nullptr, TConnectionType::ctUnidac, nullptr},
    {"SavedAdo", TConnectionMode::cmDB, "ADO", nullptr, TConnectionType::ctAdo, nullptr},
    {"SavedWithoutType", TConnectionMode::cmDB, "", nullptr, TConnectionType::ctAdo, nullptr},
    {"SavedUniDacInOtherCase", TConnectionMode::cmDB, "unidac", nullptr, TConnectionType::ctAdo, nullptr},
    {"SavedUnknownType", TConnectionMode::cmDB, "dbExpress", nullptr, TConnectionType::ctAdo, nullptr},
    {"Workbook", TConnectionMode::cmExcel, nullptr, [](const QDir& d) { return d.filePath("book1.xlsx"); },
     TConnectionType::ctAdo, "book1.xlsx"},
    {"CsvFolder", TConnectionMode::cmCSV, nullptr, [](const QDir& d) { return CsvFolder(d, "売上"); },
     TConnectionType::ctAdo, "売上"},
    {"CsvFolderWithTrailingSlash", TConnectionMode::cmCSV, nullptr,
     [](const QDir& d) { return CsvFolder(d, "slash") + "/"; }, TConnectionType::ctAdo, "slash"},
    {"CsvFolderHoldingOnlyAFolder", TConnectionMode::cmCSV_NoHead, nullptr,
     [](const QDir& d) {
         // A subfolder alone counts as content, so this folder is not refused as empty.
         d.mkpath("outer/inner");
         return d.filePath("outer");
     },
     TConnectionType::ctAdo, "outer"},
    {"CsvFolderWithSemicolon", TConnectionMode::cmCSV, nullptr,
     [](const QDir& d) { return CsvFolder(d, "a;Provider=MSDASQL"); }, TConnectionType::ctAdo,
     "a;Provider=MSDASQL"},
    {"AccessFile", TConnectionMode::cmAccess, nullptr,
     [](const QDir& d) {
         // The content does not matter, since the module is bound without opening the file; the
         // file only has to exist.
         WriteText(d.filePath("db1.mdb"), "not really");
         return d.filePath("db1.mdb");
     },
     TConnectionType::ctAdo, "db1.mdb"},
};

INSTANTIATE_TEST_SUITE_P(Modes, ModuleOfMode, ::testing::ValuesIn(ModeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The two layers need different classes, so the old module cannot be rebound and must be replaced.
TEST_F(HolderFixture, SwitchingFromUniDacToAWorkbookFreesTheModuleAfterTellingTheWindow) {
    AddSaved("uni", "UniDAC");
    Connect("uni");
    // A QPointer turns null when its object is deleted, which makes the freeing visible without
    // touching freed memory.
    QPointer<TCustomConnectionMod> uni = Holder().ConnectionMod();
    const QString book = FData.filePath("book1.xlsx");
    // The last flag keeps the workbook module from being opened, so no second "connect" follows
    // and exactly three events are expected.
    Holder().DoConnectExecute(TConnectionMode::cmExcel, "", "", book, 0, true, true);
    EXPECT_TRUE(uni.isNull());
    ASSERT_NE(Holder().ConnectionMod(), nullptr);
    EXPECT_EQ(Holder().ConnectionMod()->ConnectionType(), TConnectionType::ctAdo);
    ASSERT_EQ(FWindow.Events.size(), 3u);
    EXPECT_EQ(FWindow.Names(), QStringList({"connect", "disconnect", "destroy"}));
    // Compares addresses only; the module behind them is gone by now. All three events must
    // concern the old UniDAC module, not its replacement.
    EXPECT_EQ(FWindow.Events[1].Module, FWindow.Events[0].Module);
    EXPECT_EQ(FWindow.Events[2].Module, FWindow.Events[0].Module);
    EXPECT_EQ(Holder().ConnectionName(), QStringLiteral("book1.xlsx"));
}

// The tools make their modules without a window: a module of the other layer must go all the
// same, or the tool would go on with a module that cannot serve the connection.
TEST_F(HolderFixture, AModuleOfTheOtherLayerIsFreedAlsoWithoutAWindow) {
    AddSaved("uni", "UniDAC");
    AddSaved("ado", "ADO");
    // Becomes the parent of the modules, in place of the holder that owns them in the main
    // program's path.
    QObject owner;
    TCustomConnectionMod* mod = nullptr;
    // Starts with the opposite of the expected value, so the check below proves that the call
    // wrote it.
    bool temporary = true;
    TXMLConnectionType node;
    TDatMod::DoMakeConnectionMod(&owner, mod, TConnectionMode::cmDB, "uni", "", "", 0, false, nullptr,
                                 nullptr, temporary, node);
    ASSERT_NE(mod, nullptr);
    QPointer<TCustomConnectionMod> first = mod;
    EXPECT_EQ(mod->ConnectionType(), TConnectionType::ctUnidac);
    EXPECT_FALSE(temporary);
    EXPECT_EQ(node.ConnectionName(), QStringLiteral("uni"));
    // Passes the same mod variable again: the call finds the UniDAC module there, frees it and
    // stores an ADO module in its place.
    TDatMod::DoMakeConnectionMod(&owner, mod, TConnectionMode::cmDB, "ado", "", "", 0, false, nullptr,
                                 nullptr, temporary, node);
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(mod->ConnectionType(), TConnectionType::ctAdo);
    EXPECT_EQ(mod->parent(), &owner);
    EXPECT_EQ(mod->ConnectionInfo()->ConnectionName(), QStringLiteral("ado"));
    // Takes the pointer by reference and sets it to null, so the caller is not left with a
    // dangling one.
    TDatMod::FreeConnectionMod(mod);
    EXPECT_EQ(mod, nullptr);
}

// A folder whose name holds ';' and '=' connects to that folder through the file engine: the
// path cannot turn into attributes of the connection string.
TEST_F(HolderFixture, ACsvFolderWhoseNameLooksLikeAttributesConnectsToThatFolder) {
    const QString folder = CsvFolder(QDir(FData.path()), "x;Extended Properties=Excel 8.0");
    ScriptedDialogs().ExpectMessage(mrOk); // a connect may warn once about its schema
    // The last flag is false, so unlike in the binding tests the folder is really opened.
    Holder().DoConnectExecute(TConnectionMode::cmCSV, "", folder, "", 0, true, false);
    ScriptedDialogs().Clear();
    auto* mod = dynamic_cast<TAdoConnectionMod*>(Holder().ConnectionMod());
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(mod->Connected());
    EXPECT_EQ(FWindow.Names(), QStringList({"connect"}));
    QStringList tables;
    mod->MainConnection.GetTableNames(tables);
    // The folder holds just t.csv, so exactly one table shows that the engine is looking at this
    // folder.
    EXPECT_EQ(tables.size(), 1) << tables.join(", ").toStdString();
    // A successful connect also records the folder in the settings, again with its full name.
    EXPECT_EQ(SettingInfo->IXMLSetting().System().CsvFileName(), folder);
}

// A saved ADO connection asks the same login: cancelled, nothing connects and the holder shows
// nothing of its own; answered, the module connects with what was entered.
TEST_F(HolderFixture, ASavedAdoConnectionAsksTheLoginAndACancelConnectsNothing) {
    QString why;
    const QString dsn = AdoTestDsn("SQLITE", &why);
    if (dsn.isEmpty()) {
        // A machine without the driver skips the test, but where this variable is "1" the missing
        // driver counts as a failure, so the test cannot drop out unnoticed.
        if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    // Extended Properties holds a connection string of its own, with semicolons and a path in
    // braces. Joining through the helper quotes it as one value, so its parts don't become
    // attributes of the outer string.
    const QString text = AdoJoinConnectionString(
        {{"Provider", "MSDASQL"},
         {"Extended Properties", QStringLiteral("DSN=%1;Database={%2}").arg(dsn, FData.filePath("o.db"))},
         {"User ID", "odbc-user"},
         {"Password", "odbc-secret-8"}});
    {
        // A table to find, so the connect's schema fetch has something to show.
        TADOConnection setup;
        // Without this the preparation itself could ask for a login. The block's scope ends this
        // connection before the module opens the same database.
        setup.SetLoginPrompt(false);
        setup.SetConnectionString(text);
        setup.Open();
        setup.Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
        setup.Close();
    }
    TXMLConnectionType node = AddSaved("odbc", "ADO");
    // Stores the string on the node after AddSaved, which writes only the UniDAC options.
    TAdoConnectionMod::SetConnectionStringNode(node, text);
    QStringList seen;
    bool answer = false;
    // Captures by reference, so setting answer later changes the next login without a new hook. It
    // records the values offered and leaves user and password unchanged, so accepting connects
    // with the saved ones.
    DatModHooks.ShowLoginDialog = [&](const QString& name, QString& user, QString& password) {
        seen = {name, user, password};
        return answer;
    };
    EXPECT_ANY_THROW(Holder().DoConnectExecute(TConnectionMode::cmDB, "odbc", "", "", 0, false, false));
    EXPECT_EQ(seen, QStringList({"odbc", "odbc-user", "odbc-secret-8"}));
    // A cancelled login still leaves the module made and bound, only not connected.
    ASSERT_NE(dynamic_cast<TAdoConnectionMod*>(Holder().ConnectionMod()), nullptr);
    EXPECT_FALSE(Holder().ConnectionMod()->Connected());
    EXPECT_TRUE(FWindow.Events.empty());
    // The password was just offered to the login, so it must not turn up in the text of a message.
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        EXPECT_FALSE(d.Text.contains("odbc-secret-8")) << d.Text;
    ScriptedDialogs().Clear();

    answer = true;
    // The module's table list may ask whether to list every table without a filter.
    ScriptedDialogs().ExpectMessage(mrYes);
    Holder().DoConnectExecute(TConnectionMode::cmDB, "odbc", "", "", 0, false, false);
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        EXPECT_FALSE(d.Text.contains("odbc-secret-8")) << d.Text;
    ScriptedDialogs().Clear();
    EXPECT_TRUE(Holder().ConnectionMod()->Connected());
    EXPECT_EQ(Holder().ConnectionMod()->UserID(), QStringLiteral("odbc-user"));
    // One event over both attempts: the cancelled one told the window nothing.
    EXPECT_EQ(FWindow.Names(), QStringList({"connect"}));
}

TEST_F(HolderFixture, APathWithANulCharacterIsRefused) {
    // QString can carry a NUL inside the text, but an interface taking C strings would stop there
    // and see a different path, ending in "a".
    const QString bad = FData.filePath("a") + QChar(0) + "b.mdb";
    EXPECT_THROW(Holder().DoConnectExecute(TConnectionMode::cmAccess, "", "", bad, 0, false, false),
                 EArgumentException);
    EXPECT_THROW(Holder().DoConnectExecute(TConnectionMode::cmCSV, "", bad, "", 0, false, false),
                 EArgumentException);
    // The refusal comes before a module is made, in the file mode and in the folder mode alike.
    EXPECT_EQ(Holder().ConnectionMod(), nullptr);
}

// ---- the UniDAC module's life ----

TEST_F(HolderFixture, ConnectsASavedUniDacConnectionAndTellsTheWindow) {
    // The Japanese name also becomes the database's file name, so the whole way from settings to
    // file has to keep it intact.
    AddSaved("ユニ", "UniDAC");
    Connect("ユニ");
    TCustomConnectionMod* mod = Holder().ConnectionMod();
    ASSERT_NE(mod, nullptr);
    EXPECT_NE(dynamic_cast<TUnidacConnectionMod*>(mod), nullptr);
    EXPECT_TRUE(mod->Connected());
    // The holder is the module's QObject parent and so deletes it at the latest with itself.
    EXPECT_EQ(mod->parent(), &Holder());
    EXPECT_EQ(Holder().ConnectionName(), QStringLiteral("ユニ"));
    EXPECT_FALSE(Holder().IsTemporaryConnection());
    EXPECT_EQ(Holder().ConnectionNode().ConnectionName(), QStringLiteral("ユニ"));
    EXPECT_EQ(FWindow.Events, (std::vector<TFakeWindow::TEvent>{{"connect", mod}}));
    // Recorded as the last used connection.
    EXPECT_EQ(SettingInfo->IXMLSetting().System().ConnectedName(), QStringLiteral("ユニ"));
}

TEST_F(HolderFixture, ReconnectsAfterADisconnectWithTheSameModule) {
    AddSaved("first", "UniDAC");
    Connect("first");
    TCustomConnectionMod* mod = Holder().ConnectionMod();
    // Closing directly on the module, not through the holder, still reaches the window and leaves
    // the module bound for the next connect.
    mod->Close();
    EXPECT_FALSE(mod->Connected());
    Connect("first");
    EXPECT_EQ(Holder().ConnectionMod(), mod);
    EXPECT_TRUE(mod->Connected());
    EXPECT_EQ(FWindow.Names(), QStringList({"connect", "disconnect", "connect"}));
}

TEST_F(HolderFixture, SwitchingBetweenSavedConnectionsOfOneLayerClosesRebindsAndReopens) {
    AddSaved("one", "UniDAC");
    AddSaved("two", "UniDAC");
    Connect("one");
    TCustomConnectionMod* mod = Holder().ConnectionMod();
    Connect("two");
    // The layer is the same, so the module object is reused and no "destroy" appears among the
    // events.
    EXPECT_EQ(Holder().ConnectionMod(), mod);
    EXPECT_TRUE(mod->Connected());
    EXPECT_EQ(mod->ConnectionInfo()->ConnectionName(), QStringLiteral("two"));
    // The name alone could change while the old database stayed in use; the path proves that the
    // connection itself was rebound.
    EXPECT_EQ(static_cast<TUnidacConnectionMod*>(mod)->MainConnection.Database(), FData.filePath("two.db"));
    EXPECT_EQ(FWindow.Names(), QStringList({"connect", "disconnect", "connect"}));
}

TEST_F(HolderFixture, WhileAProjectLoadsTheModuleIsMadeAndBoundButNotOpened) {
    AddSaved("proj", "UniDAC");
    Holder().DoConnectExecute(TConnectionMode::cmDB, "proj", "", "", 0, true, true);
    TCustomConnectionMod* mod = Holder().ConnectionMod();
    ASSERT_NE(mod, nullptr);
    EXPECT_FALSE(mod->Connected());
    EXPECT_TRUE(mod->DoGetSchemaFromDB());
    EXPECT_EQ(mod->ConnectionInfo()->ConnectionName(), QStringLiteral("proj"));
    EXPECT_TRUE(FWindow.Events.empty());
    // The last used name is recorded by a real connect, not by binding alone.
    EXPECT_TRUE(SettingInfo->IXMLSetting().System().ConnectedName().isEmpty());
}

TEST_F(HolderFixture, ACancelledLoginLeavesTheModuleUnconnectedAndShowsNothing) {
    AddSaved("locked", "UniDAC", "never-shown-7");
    int asked = 0;
    DatModHooks.ShowLoginDialog = [&asked](const QString&, QString&, QString&) {
        ++asked;
        return false;
    };
    // EAbort is the silent exception: it ends the connect for the caller without an error being
    // shown.
    EXPECT_THROW(Holder().DoConnectExecute(TConnectionMode::cmDB, "locked", "", "", 0, false, false), EAbort);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(Holder().ConnectionMod(), nullptr);
    EXPECT_FALSE(Holder().ConnectionMod()->Connected());
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_TRUE(FWindow.Events.empty());
    EXPECT_TRUE(SettingInfo->IXMLSetting().System().ConnectedName().isEmpty());
}

// The login as a person answers it, through the scripted dialogs: it opens with the saved values
// and what is entered is what connects; the password appears in no message and no log.
TEST_F(HolderFixture, TheLoginOpensWithTheSavedValuesAndItsAnswerConnects) {
    // Switched on here so that there are log files to search; TearDown restores the old value.
    ApplicationSettei.AutoSqlLogSave = true;
    AddSaved("asked", "UniDAC", "saved-secret-5");
    QString seenName;
    DatModHooks.ShowLoginDialog = [&seenName](const QString& name, QString& user, QString& password) {
        seenName = name;
        // The order user, password has to match the labels passed below and the indexes read back.
        // Both references are written only after the dialog was accepted, so a cancel leaves the
        // saved values alone.
        QStringList values{user, password};
        if (!ScriptedDialogs().InputQuery(
                QStringLiteral("データベース ログイン"),
                {QStringLiteral("ユーザー名(&U):"), QStringLiteral("パスワード(&P):")}, values, nullptr))
            return false;
        user = values[0];
        password = values[1];
        return true;
    };
    // Queued in the order the connect asks: the login first, then a possible warning about missing
    // tables.
    ScriptedDialogs().ExpectInput({"entered-user", "entered-secret-6"});
    ScriptedDialogs().ExpectMessage(mrOk); // the connect that finds no tables, while it warns
    Holder().DoConnectExecute(TConnectionMode::cmDB, "asked", "", "", 0, false, false);
    auto* mod = static_cast<TUnidacConnectionMod*>(Holder().ConnectionMod());
    ASSERT_TRUE(mod && mod->Connected());
    EXPECT_EQ(seenName, QStringLiteral("asked"));
    ASSERT_GE(ScriptedDialogs().Shown().size(), 1u);
    // Values holds what the dialog showed when it opened, not the answer, so this is the check for
    // the saved login being offered.
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Values, QStringList({"saved-user", "saved-secret-5"}));
    EXPECT_EQ(mod->UserID(), QStringLiteral("entered-user"));
    EXPECT_EQ(mod->MainConnection.Password(), QStringLiteral("entered-secret-6"));
    // Starts at 1 because entry 0 is the login itself. The word "secret" is part of both
    // passwords, so one search covers them.
    for (size_t i = 1; i < ScriptedDialogs().Shown().size(); ++i) {
        EXPECT_FALSE(ScriptedDialogs().Shown()[i].Text.contains("secret"))
            << ScriptedDialogs().Shown()[i].Text;
    }
    ScriptedDialogs().Clear();
    // Every log file the module wrote.
    mod->Close();
    QDirIterator logs(TCustomConnectionMod::GetLogDir(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (logs.hasNext()) {
        QFile f(logs.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        ++files;
        EXPECT_FALSE(text.contains("saved-secret-5")) << f.fileName();
        EXPECT_FALSE(text.contains("entered-secret-6")) << f.fileName();
    }
    // Without at least one file the loop above would have checked nothing and the test would pass
    // empty.
    EXPECT_GE(files, 1);
}

TEST_F(HolderFixture, DestroyingTheHolderTellsTheWindowNothingAndFreesTheModule) {
    AddSaved("gone", "UniDAC");
    Connect("gone");
    QPointer<QObject> mod = Holder().ConnectionMod();
    // The module list is global and may hold other entries, so the test compares with the count
    // before and not with zero.
    const int listed = ConnectionModList().Count();
    // Drops the "connect" event, so a "disconnect" or "destroy" sent during destruction would
    // stand out.
    FWindow.Events.clear();
    FDatMod.reset();
    EXPECT_TRUE(mod.isNull());
    EXPECT_TRUE(FWindow.Events.empty());
    EXPECT_EQ(ConnectionModList().Count(), listed - 1);
}

TEST_F(HolderFixture, TheSavedSchemaIsHandedToTheCurrentModule) {
    AddSaved("schema", "UniDAC");
    Holder().DoConnectExecute(TConnectionMode::cmDB, "schema", "", "", 0, false, true);
    // The module keeps the pointer and not a copy, as the address comparison below shows.
    TStreamBackup backup;
    Holder().SetSavedSchema(&backup);
    EXPECT_EQ(Holder().ConnectionMod()->SavedSchema(), &backup);
    // The backup dies at the end of this test, but the holder lives until TearDown, so the pointer
    // is taken back first.
    Holder().SetSavedSchema(nullptr);
}

// Describes a holder before its first connect: it has its default project name and the window, and
// callers must expect a null module.
TEST_F(HolderFixture, StartsAsANewProjectWithoutAModule) {
    EXPECT_EQ(Holder().ProjectName(), QStringLiteral("新規プロジェクト"));
    EXPECT_EQ(Holder().GetConnectionMod(), nullptr);
    EXPECT_EQ(Holder().GetDatMod(), &Holder());
    EXPECT_EQ(Holder().FormMain(), &FWindow);
    EXPECT_FALSE(Holder().GetJapaneseModeEnabled());
}

} // namespace
