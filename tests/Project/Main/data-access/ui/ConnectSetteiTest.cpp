// The saved-connection editor offscreen over a settings file of the test's own: loading and saving
// an element (untouched values keep their exact text), new, copy, rename and delete with their
// refusals, the option inspector's rules, a save that cannot be written, and the table-definition
// page. Screenshots are written for people to look at.
#include "Project/Main/data-access/ui/ConnectSetteiUnit.h"

#include "Platform/Secret/Secret.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/PropertyInspector.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FrameAdoConnectSettei.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"
#include "Project/Main/data-access/ui/UniConnectSetteiUnit.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "ShownDialog.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// A settings file as an older program and a person's own edits leave it: a legacy key, values
// written in other spellings, a plain and a protected password, elements this program does not
// know.
QByteArray LegacySettings(const QString& dbFile, const QString& protectedPassword) {
    // The multi-argument arg() fills both places marked %1 with the database path and %2 with the
    // protected password in one pass, so a percent sign inside either value is not taken for
    // another placeholder.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Setting><FileVer>6.0</FileVer>\n"
               "<Connection><ConnectionName>旧接続</ConnectionName><ConnectionType>UniDAC</ConnectionType>"
               "<AutoCommit>true</AutoCommit><RecordCountLimiter>-1</RecordCountLimiter>"
               "<MaxRecordCount>500</MaxRecordCount><Kakoi>\"\"</Kakoi><Unknown>残す</Unknown>"
               "<TableDef><TableDefMode>tdFileList</TableDefMode><TabeleListSheetName>一覧</TabeleListSheetName>"
               "<TableNameCell>2:3</TableNameCell></TableDef>"
               "<UniDAC><ConnectParam><Item>ProviderName=SQLite</Item><Item>Database=%1</Item>"
               "<Item>Username=u</Item><Item>Password=平文の鍵</Item></ConnectParam>"
               "<SpecificOptionsConnection><Item>ForceCreateDatabase=True</Item></SpecificOptionsConnection>"
               "<WhereAll>false</WhereAll><Extra a=\"1\">x</Extra></UniDAC></Connection>\n"
               "<Connection><ConnectionName>保護済み</ConnectionName><ConnectionType>UniDAC</ConnectionType>"
               "<UniDAC><ConnectParam><Item>ProviderName=SQLite</Item><Item>Database=%1</Item>"
               "<Item>Password=%2</Item></ConnectParam></UniDAC></Connection>\n"
               "<Connection><ConnectionName>型なし</ConnectionName><ADO><ConnectionString>Provider=X</ConnectionString>"
               "</ADO><TableDef><TableDefMode>wrong</TableDefMode></TableDef></Connection>\n"
               "</Setting>\n")
        .arg(dbFile, protectedPassword)
        .toUtf8();
}

// Every leaf element of a Connection as path -> text.
std::map<QString, QString> Leaves(const QByteArray& xml, const QString& connection) {
    // The key holds each element's position among all its siblings, not only those of the same
    // tag. In 旧接続 the UniDAC element is the ninth child and the password the fourth Item, so its
    // key is /UniDAC[8]/ConnectParam[0]/Item[3]. An element that is moved therefore shows up as a
    // missing path, not just one that is dropped. Empty input gives an empty map.
    QDomDocument doc;
    doc.setContent(xml);
    std::map<QString, QString> out;
    // Held in a std::function and captured by reference because the lambda calls itself by name.
    std::function<void(const QDomElement&, const QString&)> walk = [&](const QDomElement& e,
                                                                       const QString& path) {
        // A leaf is an element without child elements, so one with no text is recorded too, with
        // an empty string. Attributes are not recorded: of Extra only its text x is compared.
        bool leaf = true;
        int n = 0;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement(), ++n) {
            leaf = false;
            walk(c, path + u'/' + c.tagName() + u'[' + QString::number(n) + u']');
        }
        if (leaf)
            out[path] = e.text();
    };
    // Connections are matched by the text of their ConnectionName. Should two share the name, both
    // are walked into the same map and the later one overwrites equal paths.
    for (QDomElement c = doc.documentElement().firstChildElement(QStringLiteral("Connection")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Connection")))
        if (c.firstChildElement(QStringLiteral("ConnectionName")).text() == connection)
            walk(c, QString());
    return out;
}

// Gives each test its own settings file and points the global SettingInfo at an object loaded from
// it. Tests drive the editor through Edit(), queue the answers to its dialogs beforehand, and then
// check the file bytes, the settings document and the messages shown.
class ConnectSetteiTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The dialog script is shared by all tests, so answers or messages left by an earlier one
        // are dropped first.
        ScriptedDialogs().Clear();
        FDbFile = FProgram.filePath(QStringLiteral("data.db"));
        FProtected = Secret::Protect(QStringLiteral("秘密"));
        QFile f(FProgram.filePath(QStringLiteral("OVSettei.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LegacySettings(FDbFile, FProtected));
        // Closed before LoadSettei runs, so that the whole text has reached the disk when it is
        // read.
        f.close();
        // Kept so that TearDown can put the global back; this pointer is not owned here.
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        SettingInfo->LoadSettei();
        // Read after loading, so the later comparisons with FBefore show what the editor did to
        // the file and not what loading may have done.
        FBefore = FileBytes();
    }
    void TearDown() override {
        // The order matters: the form goes while the settings it worked on still exist, and the
        // global is put back before FSetting is freed, so it never points at a deleted object.
        FForm.reset();
        SettingInfo = FOldSetting;
        FSetting.reset();
        ScriptedDialogs().Clear();
    }
    QByteArray FileBytes() const {
        // A file that cannot be opened reads as empty, which differs from FBefore and so fails the
        // unchanged-file checks.
        QFile f(FProgram.filePath(QStringLiteral("OVSettei.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TFormConnectSettei& Form() {
        // Built on first use, after SetUp has replaced SettingInfo, and then shared by later calls
        // in the same test. A test that needs a fresh editor resets FForm first.
        if (!FForm) {
            FForm = std::make_unique<TFormConnectSettei>();
            FForm->resize(760, 640);
        }
        return *FForm;
    }
    // The editor opened on name, acted on while shown, and its modal result.
    int Edit(const QString& name, std::function<void(TFormConnectSettei&)> act) {
        // The name is set and the action registered before ShowModal, because that call returns
        // only when the dialog closes. For that reason act has to end with something that closes
        // the editor, a successful save or a cancel.
        Form().SetEditConnetionName(name);
        WhenShown<TFormConnectSettei>(std::move(act));
        return Form().ShowModal();
    }
    static TPropertyInspector& Options(TFormConnectSettei& f) {
        return *f.FrUniConnectSettei->FrConnectOption->Inspector();
    }
    static QStringList Messages() {
        QStringList l;
        // Collects the texts since the last Clear(), so a test that checks the whole list, and not
        // only its last entry, depends on where the script was cleared.
        for (const TShownDialog& d : ScriptedDialogs().Shown())
            l << d.Text;
        return l;
    }

    // FDbFile and FProtected are the two values put into the settings file; tests look for
    // FProtected in the saved bytes to see that it was left alone.
    QString FDbFile, FProtected;
    QByteArray FBefore;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    // Declared after FSetting, so it is also destroyed before it if TearDown has not already done
    // so.
    std::unique_ptr<TFormConnectSettei> FForm;
};

TEST_F(ConnectSetteiTest, SavingKeepsEveryValueTheUserDidNotTouchAsItWasWritten) {
    // Taken from the bytes before the edit; every path in it has to be found again after the save.
    const std::map<QString, QString> before = Leaves(FBefore, QStringLiteral("旧接続"));
    const int result = Edit(QStringLiteral("旧接続"), [](TFormConnectSettei& f) {
        EXPECT_EQ(f.LbConnectionName->text(), QStringLiteral("旧接続"));
        EXPECT_EQ(f.KeyValusListCommon().TableDef.TableListSheetName, QStringLiteral("一覧"))
            << "the older spelling of the list-sheet key is read";
        EXPECT_EQ(f.KeyValusList().MaxRecordCount, 500);
        TPropertyInspector& in = Options(f);
        const int max = in.FindItem(QStringLiteral("取得レコード制限数"));
        ASSERT_GE(max, 0);
        // The one value the user changes in this test, from 500 to 750. Any other difference in
        // the file comes from the save itself.
        EXPECT_TRUE(in.EditItem(max, QStringLiteral("750")));
        f.ActSave->Execute();
    });
    EXPECT_EQ(result, mrOk);
    const QByteArray after = FileBytes();
    const std::map<QString, QString> now = Leaves(after, QStringLiteral("旧接続"));
    // Walks the old paths only, so elements the save adds are allowed, while a lost or moved one
    // fails. Unknown and Extra are in the map as well, which is how foreign elements are covered.
    for (const auto& [path, text] : before) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(now.count(path)) << "an element the editor did not know went missing";
        // Two paths may differ: the edited count, and Item[3], the plain password.
        // SpecificOptionsConnection holds a single Item, so Item[3] can only be the one in
        // ConnectParam. Its prefix Password= is cut off before the rest is tested for being
        // protected.
        if (path.contains(QStringLiteral("MaxRecordCount")))
            EXPECT_EQ(now.at(path), QStringLiteral("750"));
        else if (path.contains(QStringLiteral("Item[3]")))
            EXPECT_TRUE(Secret::IsProtected(now.at(path).mid(int(QStringLiteral("Password=").size()))))
                << "a plain password from an older file is written back protected";
        else
            EXPECT_EQ(now.at(path), text);
    }
    // Searches the whole file, so the plain password may not survive in another element either.
    EXPECT_FALSE(after.contains("平文の鍵"));
    // The connection with a protected password was not touched at all.
    EXPECT_EQ(Leaves(after, QStringLiteral("保護済み")), Leaves(FBefore, QStringLiteral("保護済み")));
    EXPECT_TRUE(after.contains(FProtected.toUtf8())) << "the protected text was not rewritten";
    // What was saved is what the program reads at the next start.
    const TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(QStringLiteral("旧接続"), false);
    EXPECT_EQ(node.MaxRecordCount(), 750);
    // Protection has to be reversible: the connection string built from the saved node holds the
    // original password again.
    EXPECT_TRUE(TUnidacConnectionMod::GetConnectionStr(node).contains(QStringLiteral("Password=平文の鍵")));
}

TEST_F(ConnectSetteiTest, AConnectionWithoutATypeOpensAsAdoAndAWrongLayoutAsUnused) {
    // This entry has no ConnectionType but does have an ADO block with a connection string, and
    // its TableDefMode is a word that names no layout.
    Edit(QStringLiteral("型なし"), [](TFormConnectSettei& f) {
        EXPECT_EQ(f.ConnectionType(), TConnectionType::ctAdo);
        EXPECT_EQ(f.CmbConnectionType->currentText(), QStringLiteral("ADO"));
        EXPECT_EQ(f.PgCntlConnection->currentWidget(), f.TabAdoSettei);
        EXPECT_TRUE(f.FrAdoConnectSettei->EdConnectionString->text().isEmpty())
            << "no ADO values are read for a connection without a type";
        EXPECT_EQ(f.CmbDefMode->currentText(), QStringLiteral("使用しない"));
        // With the layout unused there is nothing to set, so the inspector of that page has no
        // rows.
        EXPECT_EQ(f.JvInspector1->ItemCount(), 0);
        f.ActCancel->Execute();
    });
    // No answer was queued for the cancel, since opening an entry and falling back to defaults
    // must not count as a change.
    EXPECT_EQ(FileBytes(), FBefore);
}

TEST_F(ConnectSetteiTest, TheLimitCountCanBeEditedOnlyWhileTheLimiterIsOn) {
    // This entry stores neither a limiter nor a count, so the test starts from the defaults:
    // limiter on and a count of 10000.
    Edit(QStringLiteral("保護済み"), [](TFormConnectSettei& f) {
        TPropertyInspector& in = Options(f);
        const int limiter = in.FindItem(QStringLiteral("取得レコード制限"));
        const int max = in.FindItem(QStringLiteral("取得レコード制限数"));
        ASSERT_GE(limiter, 0);
        ASSERT_GE(max, 0);
        EXPECT_FALSE(in.ItemReadOnly(max));
        EXPECT_TRUE(in.EditItem(limiter, QStringLiteral("False")));
        EXPECT_TRUE(in.ItemReadOnly(max));
        // EditItem reports the refusal by returning false, and the next check shows that the 5 did
        // not reach the values behind the inspector.
        EXPECT_FALSE(in.EditItem(max, QStringLiteral("5")));
        EXPECT_EQ(f.KeyValusList().MaxRecordCount, 10000);
        EXPECT_TRUE(f.Modified());
        // "ｷｬﾝｾﾙ" still asks, for the inspector's change.
        ScriptedDialogs().ExpectMessage(mrNo);
        f.ActCancel->Execute();
    });
    // Compares the whole list: the question on closing is the only dialog, so the refused edit was
    // silent.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("変更を保存しますか？")});
    EXPECT_EQ(FileBytes(), FBefore);
}

TEST_F(ConnectSetteiTest, NewCopyRenameAndDeleteRefuseWhatWouldLoseOrClashAndSaveWhatTheySay) {
    // A name in use is refused before the editor opens.
    ScriptedDialogs().ExpectInput({QStringLiteral("旧接続")});
    ScriptedDialogs().ExpectMessage(mrOk);
    // Called without WhenShown, because the name is asked for first and a refused one returns 3
    // before any editor is shown.
    EXPECT_EQ(Form().ShowModalNew(), 3);
    EXPECT_EQ(Messages().last(), QStringLiteral("旧接続は既に使われています"));
    // The next part starts with a new form and an empty script, so Messages() no longer holds the
    // refusal above.
    FForm.reset();
    ScriptedDialogs().Clear();

    // A copy keeps every value, the layout and the password, and is written only on save; the
    // name holds characters that cannot stand in a file name.
    const QString copyName = QStringLiteral("../写し:a/b");
    Edit(QStringLiteral("旧接続"), [&](TFormConnectSettei& f) {
        // Answers are queued in the order the action asks for them: first the name, then the
        // button of the message that refuses it.
        ScriptedDialogs().ExpectInput({QStringLiteral("保護済み")});
        ScriptedDialogs().ExpectMessage(mrOk);
        f.ActCopy->Execute(); // refused: in use
        EXPECT_EQ(f.CurrentConnectionName(), QStringLiteral("旧接続"));
        ScriptedDialogs().ExpectInput({copyName});
        f.ActCopy->Execute();
        EXPECT_EQ(f.LbConnectionName->text(), copyName);
        // The copy lives only in the editor so far; the document gets its node when ActSave runs.
        EXPECT_TRUE(SettingInfo->GetConnectionXMLNode(copyName, false).IsNull());
        // Rename to a name in use is refused; to a free one it changes the label.
        ScriptedDialogs().ExpectInput({QStringLiteral("型なし")});
        ScriptedDialogs().ExpectMessage(mrOk);
        f.ActRename->Execute();
        EXPECT_EQ(f.CurrentConnectionName(), copyName);
        f.ActSave->Execute();
    });
    const TXMLConnectionType copy = SettingInfo->GetConnectionXMLNode(copyName, false);
    // Stops here if the save made no node, because everything below reads from it.
    ASSERT_FALSE(copy.IsNull());
    EXPECT_EQ(copy.MaxRecordCount(), 500);
    EXPECT_EQ(copy.TableDef().TableListSheetName(), QStringLiteral("一覧"));
    EXPECT_EQ(copy.TableDef().TableNameCell(), QStringLiteral("2:3"));
    EXPECT_TRUE(TUnidacConnectionMod::GetConnectionStr(copy).contains(QStringLiteral("Password=平文の鍵")));
    // Goes through every leaf of the copy, not just the password item, since copying could carry
    // the plain text into any of them.
    for (const auto& [path, text] : Leaves(FileBytes(), copyName))
        EXPECT_FALSE(text.contains(QStringLiteral("平文の鍵"))) << "the copy's password is stored protected";
    EXPECT_TRUE(SettingInfo->ConnectList().contains(copyName));
    // The settings keep the name exactly as typed; only the form meant for file names has to lose
    // the slashes.
    EXPECT_EQ(SafeFileNameComponent(copyName).contains(u'/'), false);
    FForm.reset();
    ScriptedDialogs().Clear();

    // Delete, after the question.
    Edit(copyName, [&](TFormConnectSettei& f) {
        EXPECT_EQ(f.CmbBoxConnectStr->currentText(), copyName);
        // Answering the question with cancel must leave the connection in place; the second round
        // with OK then removes it from both the combo box and the document.
        ScriptedDialogs().ExpectMessage(mrCancel);
        f.ActDelete->Execute();
        EXPECT_FALSE(SettingInfo->GetConnectionXMLNode(copyName, false).IsNull());
        ScriptedDialogs().ExpectMessage(mrOk);
        f.ActDelete->Execute();
        EXPECT_EQ(Messages().last(), copyName + QStringLiteral(" を削除してよろしいですか？"));
        EXPECT_EQ(f.CmbBoxConnectStr->findText(copyName), -1);
        EXPECT_TRUE(SettingInfo->GetConnectionXMLNode(copyName, false).IsNull());
        f.ActCancel->Execute();
    });
    ScriptedDialogs().Clear();
}

TEST_F(ConnectSetteiTest, ANewConnectionStartsEmptyAndNotFromTheOneShownBefore) {
    Edit(QStringLiteral("旧接続"), [](TFormConnectSettei& f) {
        TFormUniConnectSettei& u = *f.FrUniConnectSettei;
        // These two checks make sure the old connection's values are really on screen, as
        // otherwise the empty fields after ActNew would prove nothing.
        ASSERT_EQ(u.CmbProvider->currentText(), QStringLiteral("SQLite"));
        ASSERT_FALSE(u.edDatabase->currentText().isEmpty());
        ScriptedDialogs().ExpectInput({QStringLiteral("新しい接続")});
        f.ActNew->Execute();
        EXPECT_EQ(f.LbConnectionName->text(), QStringLiteral("新しい接続"));
        EXPECT_EQ(u.CmbProvider->currentText(), QStringLiteral("SQL Server"));
        EXPECT_TRUE(u.edDatabase->currentText().isEmpty());
        EXPECT_TRUE(u.edUserName->text().isEmpty());
        // The connection shown before had 500, so 10000 can only come from a reset.
        EXPECT_EQ(f.KeyValusList().MaxRecordCount, 10000) << "the options are the defaults again";
        // A new connection counts as a change even with nothing typed, so the cancel asks and is
        // answered with no.
        ScriptedDialogs().ExpectMessage(mrNo);
        f.ActCancel->Execute();
    });
    EXPECT_EQ(FileBytes(), FBefore);
}

TEST_F(ConnectSetteiTest, AnEmptyNameIsNotSaved) {
    Edit(QStringLiteral("旧接続"), [](TFormConnectSettei& f) {
        // ActNew accepts the empty name; it is the save that refuses it.
        ScriptedDialogs().ExpectInput({QString()});
        f.ActNew->Execute();
        ScriptedDialogs().ExpectMessage(mrOk);
        // Called directly and not through ActSave->Execute(), because the test needs its returned
        // bool.
        EXPECT_FALSE(f.ActSaveExecute());
        EXPECT_EQ(Messages().last(), QStringLiteral("接続名を設定してください。"));
        // The refused save leaves the dialog open and still modified, so closing it asks again.
        ScriptedDialogs().ExpectMessage(mrNo);
        f.ActCancel->Execute();
    });
    EXPECT_EQ(FileBytes(), FBefore);
}

TEST_F(ConnectSetteiTest, ASaveThatCannotBeWrittenSaysSoAndLeavesFileAndDocumentAsTheyWere) {
    const QString path = FProgram.filePath(QStringLiteral("OVSettei.xml"));
    Edit(QStringLiteral("旧接続"), [&](TFormConnectSettei& f) {
        TPropertyInspector& in = Options(f);
        ASSERT_TRUE(in.EditItem(in.FindItem(QStringLiteral("取得レコード制限数")), QStringLiteral("42")));
        // Something else now stands where the file was: the atomic write cannot put the new
        // file there (permissions would not stop a test run as root).
        ASSERT_TRUE(QFile::remove(path));
        // The extra folder inside keeps the directory from being empty, so a rename cannot simply
        // replace it.
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));
        ScriptedDialogs().ExpectMessage(mrOk);
        EXPECT_FALSE(f.ActSaveExecute());
        EXPECT_TRUE(Messages().last().startsWith(QStringLiteral("設定ファイルの保存が出来ません。")));
        EXPECT_TRUE(f.isVisible()) << "the dialog stays open with the user's values";
        EXPECT_EQ(f.KeyValusList().MaxRecordCount, 42);
        // Editor and document part ways here: the editor still shows 42 for another try, while the
        // document is back at 500.
        EXPECT_EQ(SettingInfo->GetConnectionXMLNode(QStringLiteral("旧接続"), false).MaxRecordCount(), 500)
            << "the document does not keep what the file could not take";
        ScriptedDialogs().ExpectMessage(mrNo);
        f.ActCancel->Execute();
    });
    EXPECT_TRUE(QFileInfo(path).isDir()) << "nothing was written in its place";
    // With the file back, a later save of anything else does not write the refused change either.
    ASSERT_TRUE(QDir(path).removeRecursively());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FBefore);
    f.close();
    // Changes a setting that has nothing to do with the connection, then saves the whole document.
    // Had the 42 stayed in it, it would reach the file now and the comparison of 旧接続 would fail.
    SettingInfo->IXMLSetting().System().SetConnectedName(QStringLiteral("保護済み"));
    EXPECT_TRUE(SettingInfo->SaveDocument());
    EXPECT_EQ(Leaves(FileBytes(), QStringLiteral("旧接続")), Leaves(FBefore, QStringLiteral("旧接続")));
}

TEST_F(ConnectSetteiTest, AnAdoPasswordIsMaskedWhileHiddenAndKeptThroughTheMask) {
    // With true the missing node is created, so the entry is made directly in the document without
    // going through the editor.
    TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(QStringLiteral("ADO接続"), true);
    node.SetConnectionName(QStringLiteral("ADO接続"));
    node.SetConnectionType(QStringLiteral("ADO"));
    TAdoConnectionMod::SetConnectionStringNode(
        node, QStringLiteral("Provider=MSDASQL;Data Source=販売;PWD=鍵;x=1"));
    // The node was added behind the list's back, so the list of names is read again before the
    // editor opens on it.
    SettingInfo->GetConnectListFromXML();
    struct TMaskCase {
        const char* Name;
        bool Hide;
        const char* Typed; // what the user leaves in the edit; null: what is shown
        const char* Saved;
    };
    // The cases depend on their order, each starting from what the one before saved. The second
    // changes 販売 to 在庫 and keeps 鍵 through the mask, the third replaces 鍵 with 新, and the last
    // must show that 新 in the clear.
    const TMaskCase cases[] = {
        {"hidden, untouched", true, nullptr, "Provider=MSDASQL;Data Source=販売;PWD=鍵;x=1"},
        {"hidden, another item edited", true, "Provider=MSDASQL;Data Source=在庫;PWD=***;x=1",
         "Provider=MSDASQL;Data Source=在庫;PWD=鍵;x=1"},
        {"hidden, a new password typed", true, "Provider=MSDASQL;Data Source=在庫;PWD=新;x=1",
         "Provider=MSDASQL;Data Source=在庫;PWD=新;x=1"},
        {"shown", false, nullptr, "Provider=MSDASQL;Data Source=在庫;PWD=新;x=1"},
    };
    for (const TMaskCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set before the form is dropped and rebuilt, so each case opens a new editor under its
        // own setting.
        SettingInfo->IXMLSetting().System().Application().SetHidePassword(c.Hide);
        FForm.reset();
        Edit(QStringLiteral("ADO接続"), [&](TFormConnectSettei& f) {
            const QString shown = f.FrAdoConnectSettei->EdConnectionString->text();
            EXPECT_EQ(shown.contains(QStringLiteral("***")), c.Hide) << shown.toStdString();
            if (c.Typed) {
                f.FrAdoConnectSettei->EdConnectionString->setText(QString::fromUtf8(c.Typed));
                // setText() does not emit textEdited as typing would, so the frame is told of the
                // change explicitly.
                f.FrAdoConnectSettei->SetModified(true);
            }
            f.ActSave->Execute();
        });
        // Checks the real string behind the mask: saving a masked edit must never store the three
        // asterisks as the password.
        EXPECT_EQ(TAdoConnectionMod::GetConnectionStr(
                      SettingInfo->GetConnectionXMLNode(QStringLiteral("ADO接続"), false)),
                  QString::fromUtf8(c.Saved));
        EXPECT_FALSE(FileBytes().contains("PWD=鍵")) << "stored protected";
    }
}

// Adds the skin parameter in a class of its own, so only the picture test runs once per skin and
// the tests above run once.
class ConnectSetteiPictures : public ConnectSetteiTest,
                              public ::testing::WithParamInterface<TScreenshotSkin> {};

TEST_P(ConnectSetteiPictures, OfEveryPage) {
    // Stands before Edit(), which builds the form, so the editor is created and shown under this
    // skin.
    TSkinScope skin(GetParam().Skin);
    // Ends each picture's name, which keeps the files of the two skins apart.
    const QString tag = QString::fromLatin1(GetParam().Tag);
    Edit(QStringLiteral("旧接続"), [&](TFormConnectSettei& f) {
        SaveScreenshot(&f, QStringLiteral("connect-settei-unidac-") + tag);
        f.FrUniConnectSettei->PgCtrlSettei->setCurrentWidget(f.FrUniConnectSettei->TabOther);
        SaveScreenshot(&f, QStringLiteral("connect-settei-unidac-options-") + tag);
        f.CmbConnectionType->setCurrentIndex(0);
        // The handler is called by hand after the index is set, so the page has switched to ADO
        // before its string is filled in and the picture taken.
        f.CmbConnectionTypeChange();
        f.FrAdoConnectSettei->SetConnectionString(
            QStringLiteral("Provider=MSDASQL;Data Source=販売;Password=秘密"));
        SaveScreenshot(&f, QStringLiteral("connect-settei-ado-") + tag);
        f.ActTableDef->Execute();
        SaveScreenshot(&f, QStringLiteral("connect-settei-tabledef-") + tag);
        // Switching the type changed the connection, so the cancel asks; the answer no discards it
        // all.
        ScriptedDialogs().ExpectMessage(mrNo);
        f.ActCancel->Execute();
    });
}

INSTANTIATE_TEST_SUITE_P(Skins, ConnectSetteiPictures,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
