/*
 * Asks for a user name and password in a modal dialog. Each entry function builds its own
 * TLoginDialog, sets what differs (font, title, locked name, hidden database row) and passes it to
 * RunLogin, which fills it, shows it and copies the input back only on OK. InstallLoginDialog
 * hands these functions and a wait-cursor handler to the data access layer. The settings are read
 * when a dialog is made or run, so a change applies from the next login.
 */
#include "Project/Main/data-access/ui/LoginDialog.h"

#include "Platform/Ui/Fonts.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// ---- form definition ----

TLoginDialog::TLoginDialog(QWidget* AOwner) : QDialog(AOwner) {
    CreateForm();
}

void TLoginDialog::CreateForm() {
    setWindowTitle(QStringLiteral("データベース ログイン"));
    setModal(true);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFrameShadow(QFrame::Sunken);

    LbDatabase = new QLabel(QStringLiteral("データベース:"), Panel);
    LbDatabaseName = new QLabel(Panel);
    LbDatabaseName->setObjectName(QStringLiteral("LbDatabaseName"));
    // The name is cut to the panel by FitDatabaseName; its own width must not widen the dialog.
    LbDatabaseName->setMinimumWidth(1);
    LbDatabaseName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    LbUserName = new QLabel(QStringLiteral("ユーザー名(&U):"), Panel);
    UserName = new QLineEdit(Panel);
    UserName->setObjectName(QStringLiteral("UserName"));
    // The &U in the label works as a shortcut to the edit only through this buddy link.
    LbUserName->setBuddy(UserName);

    LbPassword = new QLabel(QStringLiteral("パスワード(&P):"), Panel);
    Password = new QLineEdit(Panel);
    Password->setObjectName(QStringLiteral("Password"));
    // The mask is '*' whatever the style would draw.
    Password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    LbPassword->setBuddy(Password);

    auto* grid = new QGridLayout(Panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(LbDatabase, 0, 0);
    grid->addWidget(LbDatabaseName, 0, 1);
    grid->addWidget(LbUserName, 1, 0);
    grid->addWidget(UserName, 1, 1);
    grid->addWidget(LbPassword, 2, 0);
    grid->addWidget(Password, 2, 1);
    grid->setColumnStretch(1, 1);

    BtnOK = new QPushButton(QStringLiteral("OK(&O)"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnOK->setAutoDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Keeps the button from taking the default role from OK when it gets the focus.
    BtnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(10);
    main->addWidget(Panel);
    main->addLayout(buttons);

    // Wide enough for a typical server name and for the edits to take a long user name.
    Panel->setMinimumWidth(320);
    // Done here too, so a dialog that is shown without RunLogin also follows the setting.
    ApplyPasswordMask();
}

// ---- behaviour ----

bool LoginHidePassword() {
    if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
        return true;
    return GetChildBoolDef(SettingInfo->IXMLSetting().System().Application(), QStringLiteral("HidePassword"),
                           true);
}

void TLoginDialog::ApplyPasswordMask() {
    Password->setEchoMode(LoginHidePassword() ? QLineEdit::Password : QLineEdit::Normal);
}

void TLoginDialog::SetDatabaseVisible(bool visible) {
    LbDatabase->setVisible(visible);
    LbDatabaseName->setVisible(visible);
}

// The full name is kept apart from the label, whose text may be cut, so each refit starts from the
// whole name.
void TLoginDialog::SetDatabaseName(const QString& name) {
    FDatabaseName = name;
    FitDatabaseName();
}

// Runs when the name is set, on show and on each resize, because the room depends on the current
// layout.
void TLoginDialog::FitDatabaseName() {
    // The name ends 5 pixels inside the panel when it is wider than the room it has.
    const int room = Panel->width() - LbDatabaseName->x() - 5;
    const QFontMetrics fm(LbDatabaseName->font());
    // With a panel 320 wide and the label at x 100, the room is 320 - 100 - 5 = 215 pixels.
    // Without positive room the full name is set, and a later show or resize fits it.
    const QString shown = room > 0 ? fm.elidedText(FDatabaseName, Qt::ElideRight, room) : FDatabaseName;
    LbDatabaseName->setText(shown);
    // The tooltip carries the full name only while the label is cut; the empty string removes an
    // earlier one.
    LbDatabaseName->setToolTip(shown == FDatabaseName ? QString() : FDatabaseName);
}

// A filled or locked user name sends the focus to the password, even when the locked name is
// empty.
void TLoginDialog::ChooseFocus() {
    if (UserName->isEnabled() && UserName->text().isEmpty())
        UserName->setFocus();
    else
        Password->setFocus();
}

void TLoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area may not start at 0, so its left and top are added. For an area of
        // 1920 x 1040 at 0,0 and a dialog of 360 x 180, the position is 780, 430.
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    FitDatabaseName();
}

void TLoginDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitDatabaseName();
}

namespace {

// The application font of the settings, with the Japanese families behind it so every caption
// has its glyphs.
QFont ApplicationFont() {
    QFont font = QApplication::font();
    const TFontValues& app = ApplicationSettei.Font;
    QStringList families;
    if (!app.Name.isEmpty())
        families << app.Name;
    families << JapaneseFontFamilies();
    // setFamilies replaces the family list, so the configured name comes first and the Japanese
    // families serve as fallbacks. With no configured name, the Japanese families lead.
    if (!families.isEmpty())
        font.setFamilies(families);
    // A size of zero or less keeps the size of the QApplication font; setPointSize needs a
    // positive value.
    if (app.Size > 0)
        font.setPointSize(app.Size);
    return font;
}

// UserName and Password go in as starting values and are changed only when the dialog is accepted;
// on cancel the caller's strings stay as they were.
bool RunLogin(TLoginDialog& dlg, QString& UserName, QString& Password) {
    dlg.UserName->setText(UserName);
    dlg.Password->setText(Password);
    dlg.ApplyPasswordMask();
    // Sized after the caller's changes and before exec, so showEvent centres the dialog with its
    // fitted size.
    dlg.adjustSize();
    // Must follow the setText calls and the caller's setEnabled, since the choice depends on both.
    dlg.ChooseFocus();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    UserName = dlg.UserName->text();
    Password = dlg.Password->text();
    return true;
}

} // namespace

// Uses the font from the settings; the other entry functions keep the QApplication font.
bool ShowLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password) {
    TLoginDialog dlg;
    dlg.setFont(ApplicationFont());
    dlg.SetDatabaseName(DatabaseName);
    return RunLogin(dlg, UserName, Password);
}

bool DefaultLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password) {
    return ExtendedLoginDialog(DatabaseName, UserName, Password, false);
}

bool ExtendedLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password,
                         bool LockUserName) {
    TLoginDialog dlg;
    dlg.SetDatabaseName(DatabaseName);
    // Set before RunLogin so that ChooseFocus sees it. A locked name is still copied back on OK,
    // unchanged.
    dlg.UserName->setEnabled(!LockUserName);
    return RunLogin(dlg, UserName, Password);
}

bool RemoteLoginDialog(QString& UserName, QString& Password) {
    TLoginDialog dlg;
    dlg.setWindowTitle(QStringLiteral("リモートログイン"));
    dlg.SetDatabaseVisible(false);
    return RunLogin(dlg, UserName, Password);
}

void InstallLoginDialog() {
    // A hook that is already set is kept, whereas the registration below runs on each call.
    if (!DatModHooks.ShowLoginDialog)
        DatModHooks.ShowLoginDialog = ShowLoginDialog;
    RegisterDefaultLogins(DefaultLoginDialog, ExtendedLoginDialog, RemoteLoginDialog,
                          [](TDataAccessCursor cursor) {
                              // One override at most, however often the layer says it is busy.
                              static bool busy = false;
                              // Every cursor other than dcDefault counts as busy.
                              const bool want = cursor != TDataAccessCursor::dcDefault;
                              // Qt stacks override cursors, so each set needs exactly one restore.
                              // The calls busy, busy, default give one set and one restore; a
                              // default without a busy before it does nothing, so it cannot remove
                              // an override set elsewhere.
                              if (want && !busy)
                                  QApplication::setOverrideCursor(Qt::WaitCursor);
                              else if (!want && busy)
                                  QApplication::restoreOverrideCursor();
                              busy = want;
                          });
}
