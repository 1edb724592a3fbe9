// The login dialog as a person meets it, offscreen: what it opens with, the password mask the
// settings ask for, where the focus is, what OK and Cancel hand back, the variants the data-access
// layer registers, and a connect of the holder that asks through it. Screenshots are written for
// people to look at.
#include "Project/Main/data-access/ui/LoginDialog.h"

#include "Platform/Ado/AdoConnection.h"
#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "ShownDialog.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Fixes the dialog type so the tests can pass a bare lambda: the template can't deduce T from one.
// Call it before the modal call, not after, because it only queues a zero timer that fires inside
// that dialog's own event loop, and the modal call blocks until the dialog closes.
void WhenShown(std::function<void(TLoginDialog&)> act) {
    WhenShown<TLoginDialog>(std::move(act));
}

// Everything a person can read on the dialog besides the edits' contents.
QString VisibleTexts(TLoginDialog& dlg) {
    QStringList texts{dlg.windowTitle()};
    // findChildren walks the whole tree, so labels and buttons nested in the panel are read too.
    // The edits add only their hints, since the password edit rightly holds the password as its
    // text.
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        texts << w->toolTip() << w->statusTip() << w->whatsThis();
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        if (auto* b = qobject_cast<QPushButton*>(w))
            texts << b->text();
    }
    return texts.join(u'\n');
}

// Each test runs with its own settings object and may change the login hooks freely. Both live in
// globals, so the fixture saves them first and puts them back afterwards.
class LoginDialogTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldSetting = SettingInfo;
        FOldHooks = DatModHooks;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
    }
    void TearDown() override {
        // The global goes back before the object is freed, so SettingInfo never points at a
        // destroyed TSettingInfo.
        SettingInfo = FOldSetting;
        FSetting.reset();
        DatModHooks = FOldHooks;
    }
    // Writes through the global, not through FSetting, so it needs SettingInfo to be non-null.
    void SetHidePassword(bool on) { SettingInfo->IXMLSetting().System().Application().SetHidePassword(on); }

    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    TDatModHooks FOldHooks;
};

struct TMaskCase {
    const char* Name;
    bool HidePassword;
    const char* User; // preset
    // Where the focus is expected: on the user name when none is preset, otherwise on the
    // password.
    bool FocusOnUser;
};

class LoginDialogMask : public LoginDialogTest, public ::testing::WithParamInterface<TMaskCase> {};

TEST_P(LoginDialogMask, OpensPresetMasksAsTheSettingSaysAndHandsBackWhatWasEntered) {
    const TMaskCase& c = GetParam();
    SetHidePassword(c.HidePassword);
    // Both strings go in as presets and come back as results, so the same variables are checked
    // again after the dialog closes.
    QString user = QString::fromUtf8(c.User), password = QStringLiteral("s3cret-pw");
    // Set inside the callback and checked at the end, to prove that the expectations in the lambda
    // ran at all.
    bool checked = false;
    WhenShown([&](TLoginDialog& dlg) {
        checked = true;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("データベース ログイン"));
        EXPECT_EQ(dlg.LbDatabase->text(), QStringLiteral("データベース:"));
        EXPECT_EQ(dlg.LbDatabaseName->text(), QStringLiteral("販売管理"));
        EXPECT_EQ(dlg.LbUserName->text(), QStringLiteral("ユーザー名(&U):"));
        EXPECT_EQ(dlg.LbPassword->text(), QStringLiteral("パスワード(&P):"));
        EXPECT_EQ(dlg.BtnOK->text(), QStringLiteral("OK(&O)"));
        EXPECT_EQ(dlg.BtnCancel->text(), QStringLiteral("キャンセル"));
        EXPECT_TRUE(dlg.BtnOK->isDefault());
        EXPECT_EQ(dlg.UserName->text(), QString::fromUtf8(c.User));
        EXPECT_EQ(dlg.Password->text(), QStringLiteral("s3cret-pw"));
        EXPECT_EQ(dlg.Password->echoMode(), c.HidePassword ? QLineEdit::Password : QLineEdit::Normal);
        // The cast gives the expected pointer the type that focusWidget() returns, so the two
        // sides compare as QWidget pointers.
        EXPECT_EQ(dlg.focusWidget(), c.FocusOnUser ? static_cast<QWidget*>(dlg.UserName) : dlg.Password);
        // Holds in the unmasked case as well: the password may stand in its edit, but not in a
        // title, label, button or hint.
        EXPECT_FALSE(VisibleTexts(dlg).contains(QLatin1String("s3cret-pw")));
        SaveScreenshot(&dlg, QStringLiteral("LoginDialog-") + QString::fromUtf8(c.Name));
        // Typed only after the presets were checked. Both values differ from the presets, so the
        // results below can come only from the edits.
        dlg.UserName->setText(QStringLiteral("入力ユーザー"));
        dlg.Password->setText(QStringLiteral("new-pw"));
        dlg.BtnOK->click();
    });
    EXPECT_TRUE(ShowLoginDialog(QStringLiteral("販売管理"), user, password));
    EXPECT_TRUE(checked);
    EXPECT_EQ(user, QStringLiteral("入力ユーザー"));
    EXPECT_EQ(password, QStringLiteral("new-pw"));
    // The login must not raise a message box through the dialog service along the way.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// With "scott" preset the focus goes to the password, whether masked or not. The empty user of the
// last case moves it to the user name.
const TMaskCase MaskCases[] = {
    {"Masked", true, "scott", false},
    {"Plain", false, "scott", false},
    {"MaskedWithoutUser", true, "", true},
};

// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Settings, LoginDialogMask, ::testing::ValuesIn(MaskCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoginDialogTest, WithoutSettingsThePasswordIsMasked) {
    // Takes away the object that SetUp installed. The mask must then fall back to hiding the
    // password; TearDown restores the global.
    SettingInfo = nullptr;
    TLoginDialog dlg;
    dlg.ApplyPasswordMask();
    EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);
}

TEST_F(LoginDialogTest, CancelLeavesUserAndPasswordAsTheyWere) {
    QString user = QStringLiteral("u"), password = QStringLiteral("p");
    WhenShown([](TLoginDialog& dlg) {
        // Both edits are changed before Cancel, so a dialog that copied them back regardless of
        // the button would be caught.
        dlg.UserName->setText(QStringLiteral("changed"));
        dlg.Password->setText(QStringLiteral("changed"));
        dlg.BtnCancel->click();
    });
    EXPECT_FALSE(ShowLoginDialog(QStringLiteral("db"), user, password));
    EXPECT_EQ(user, QStringLiteral("u"));
    EXPECT_EQ(password, QStringLiteral("p"));
}

TEST_F(LoginDialogTest, EscapeCancels) {
    QString user, password;
    // Calls reject() directly, which is where QDialog leads the Escape key, so no key event has to
    // reach the right widget.
    WhenShown([](TLoginDialog& dlg) { dlg.reject(); });
    EXPECT_FALSE(ShowLoginDialog(QStringLiteral("db"), user, password));
}

TEST_F(LoginDialogTest, ALongDatabaseNameEndsFivePixelsInsideThePanel) {
    // The 200 trailing letters make the name far wider than the panel, while the readable start
    // shows which end is kept.
    const QString name = QStringLiteral("とても長いデータベース名_") + QString(200, u'x');
    QString user = QStringLiteral("u"), password;
    WhenShown([&](TLoginDialog& dlg) {
        const QString shown = dlg.LbDatabaseName->text();
        EXPECT_NE(shown, name);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("とても長い"))) << shown;
        // The right end of the text is the label's left edge plus the text's width in the label's
        // own font. The label's width would not do, as it need not match the text.
        const int right =
            dlg.LbDatabaseName->x() + QFontMetrics(dlg.LbDatabaseName->font()).horizontalAdvance(shown);
        EXPECT_LE(right, dlg.Panel->width() - 5);
        // The tooltip carries the full name, so shortening the label loses nothing for the person
        // reading it.
        EXPECT_EQ(dlg.LbDatabaseName->toolTip(), name);
        // The name has to be cut to fit; the dialog must not grow to make room for it.
        EXPECT_LT(dlg.width(), 800);
        SaveScreenshot(&dlg, QStringLiteral("LoginDialog-LongName"));
        dlg.BtnOK->click();
    });
    EXPECT_TRUE(ShowLoginDialog(name, user, password));
}

TEST_F(LoginDialogTest, TheExtendedLoginCanLockTheUserName) {
    for (bool lock : {true, false}) {
        SCOPED_TRACE(lock);
        QString user = QStringLiteral("fixed"), password;
        WhenShown([&](TLoginDialog& dlg) {
            EXPECT_EQ(dlg.UserName->isEnabled(), !lock);
            // The user name is preset in both rounds, so the focus starts on the password even
            // where the user name could be edited.
            EXPECT_EQ(dlg.focusWidget(), static_cast<QWidget*>(dlg.Password));
            if (lock)
                SaveScreenshot(&dlg, QStringLiteral("LoginDialog-LockedUser"));
            dlg.Password->setText(QStringLiteral("x"));
            dlg.BtnOK->click();
        });
        EXPECT_TRUE(ExtendedLoginDialog(QStringLiteral("db"), user, password, lock));
        // The user name comes back unchanged in both rounds, also from the locked edit.
        EXPECT_EQ(user, QStringLiteral("fixed"));
        EXPECT_EQ(password, QStringLiteral("x"));
    }
}

TEST_F(LoginDialogTest, TheRemoteLoginHasItsTitleAndNoDatabaseLine) {
    QString user, password;
    WhenShown([&](TLoginDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("リモートログイン"));
        // isVisible() is true only when the parents are shown too, so this check means something
        // only while the dialog is open.
        EXPECT_FALSE(dlg.LbDatabase->isVisible());
        EXPECT_FALSE(dlg.LbDatabaseName->isVisible());
        EXPECT_EQ(dlg.focusWidget(), static_cast<QWidget*>(dlg.UserName));
        SaveScreenshot(&dlg, QStringLiteral("LoginDialog-Remote"));
        dlg.UserName->setText(QStringLiteral("r"));
        dlg.BtnOK->click();
    });
    EXPECT_TRUE(RemoteLoginDialog(user, password));
    EXPECT_EQ(user, QStringLiteral("r"));
}

TEST_F(LoginDialogTest, InstallingRegistersEachLoginOnlyWhenNoneIsThere) {
    DatModHooks = TDatModHooks();
    // This hook is kept apart from DatModHooks, so TearDown does not restore it. The test saves it
    // here and puts it back at the end.
    const TADOLoginHook oldAdo = ADODefaultLoginHook();
    SetADODefaultLoginHook(nullptr);
    bool mine = false;
    // The assignment records the call and its value, true, is also the hook's answer.
    DatModHooks.RemoteLogin = [&mine](QString&, QString&) { return mine = true; };
    InstallLoginDialog();
    EXPECT_TRUE(DatModHooks.ShowLoginDialog);
    EXPECT_TRUE(DatModHooks.DefaultLogin);
    EXPECT_TRUE(DatModHooks.ExtendedLogin);
    EXPECT_TRUE(DatModHooks.SetCursor);
    EXPECT_TRUE(ADODefaultLoginHook());
    QString u, p;
    // The hook is called, not just tested for presence, because only the flag tells this lambda
    // from the dialog's own login.
    DatModHooks.RemoteLogin(u, p);
    EXPECT_TRUE(mine) << "a registered login was replaced";
    // The cursor callback sets one override at most and takes it away again.
    DatModHooks.SetCursor(TDataAccessCursor::dcHourGlass);
    // Qt keeps override cursors on a stack. If this second wait cursor were pushed on top of the
    // first, the single dcDefault below would leave one behind.
    DatModHooks.SetCursor(TDataAccessCursor::dcSQLWait);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    DatModHooks.SetCursor(TDataAccessCursor::dcDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetADODefaultLoginHook(oldAdo, true);
}

// The holder's UniDAC module asks through the installed dialog at every connect.
TEST_F(LoginDialogTest, AHolderConnectAsksThroughTheDialogAndACancelConnectsNothing) {
    DatModHooks = TDatModHooks();
    InstallLoginDialog();
    SetHidePassword(true);
    QTemporaryDir data;
    TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(QStringLiteral("ログイン先"), true);
    node.SetConnectionName(QStringLiteral("ログイン先"));
    node.SetConnectionType(QStringLiteral("UniDAC"));
    // The options are lines of Name=Value. %1 takes the path of a database file in the temporary
    // folder, where no such file exists yet.
    TUnidacConnectionMod::SetConnectionNode(
        node, QStringLiteral("ProviderName=SQLite\nDatabase=%1\nUsername=saved\nPassword=hidden-9\n")
                  .arg(data.filePath("l.db")));
    TUnidacConnectionMod::SetSpecificOptionsConnectionNode(node,
                                                           QStringLiteral("ForceCreateDatabase=True\n"));
    // Another global the fixture does not cover, so it is saved here and restored after the holder
    // is gone.
    const bool oldAutoSave = ApplicationSettei.AutoSqlLogSave;
    ApplicationSettei.AutoSqlLogSave = false;
    {
        // The inner block destroys the holder, and its connection with it, before the temporary
        // folder that holds the database file is removed.
        TDatMod holder;
        WhenShown([](TLoginDialog& dlg) {
            EXPECT_EQ(dlg.LbDatabaseName->text(), QStringLiteral("ログイン先"));
            EXPECT_EQ(dlg.UserName->text(), QStringLiteral("saved"));
            EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);
            dlg.BtnCancel->click();
        });
        // Cancel reaches the caller as EAbort, not as a return value, and the holder must show no
        // message for it.
        EXPECT_THROW(holder.DoConnectExecute(TConnectionMode::cmDB, QStringLiteral("ログイン先"), "", "", 0,
                                             false, false),
                     EAbort);
        // The module exists even though the login was cancelled. ASSERT stops the test here,
        // before a null pointer would be dereferenced.
        ASSERT_NE(holder.ConnectionMod(), nullptr);
        EXPECT_FALSE(holder.ConnectionMod()->Connected());
        EXPECT_TRUE(ScriptedDialogs().Shown().empty());

        // A WhenShown action runs once, so the second connect needs its own. OK without typing
        // accepts the saved user and password.
        WhenShown([](TLoginDialog& dlg) { dlg.BtnOK->click(); });
        ScriptedDialogs().ExpectMessage(mrOk); // a connect that finds no tables may warn
        holder.DoConnectExecute(TConnectionMode::cmDB, QStringLiteral("ログイン先"), "", "", 0, false, false);
        // The warning is optional, so whatever is still queued or recorded is dropped here.
        ScriptedDialogs().Clear();
        EXPECT_TRUE(holder.ConnectionMod()->Connected());
        EXPECT_EQ(holder.ConnectionMod()->UserID(), QStringLiteral("saved"));
    }
    ApplicationSettei.AutoSqlLogSave = oldAutoSave;
}

} // namespace
