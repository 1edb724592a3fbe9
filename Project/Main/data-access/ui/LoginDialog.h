#pragma once
// TLoginDialog: the database login ("データベース ログイン"): the database name, the user name
// (UserName) and the password (Password), OK(&O) (default) and キャンセル (also Esc). Centred on the
// screen. A database name wider than its panel is cut with an ellipsis to end 5 pixels inside it.
//
// Contract:
// - The password edit masks with '*' exactly when the settings' HidePassword is on (on as well
//   when no settings are loaded); the password is never put into a caption, a label, a tooltip or
//   a log line.
// - ShowLoginDialog (what the connection modules ask while connecting, through
//   DatModHooks.ShowLoginDialog): the dialog in the application font with the database name,
//   user and password preset; the user-name edit has the focus when the user name is empty, else
//   the password edit. OK returns true and writes both back; Cancel returns false and leaves both.
// - InstallLoginDialog (start-up): installs ShowLoginDialog for the connection modules and
//   registers the default logins with the data-access layer (each only when none is registered):
//   the login, the extended login that can lock the user name (the user-name edit is disabled),
//   the remote login "リモートログイン" without the database line, and the busy-cursor callback.
//   These show the dialog in the platform's font, with the same preset, focus and mask rules.
#include "Project/Main/data-access/DatMod.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TLoginDialog : public QDialog {
public:
    explicit TLoginDialog(QWidget* AOwner = nullptr);

    // The database line is shown (false for the remote login).
    void SetDatabaseVisible(bool visible);
    void SetDatabaseName(const QString& name);
    const QString& DatabaseName() const { return FDatabaseName; }
    // The mask of the password edit as the settings' HidePassword says.
    void ApplyPasswordMask();
    // Focus rule: the user-name edit when it is empty and enabled, else the password edit.
    void ChooseFocus();

    QFrame* Panel = nullptr;
    QLabel* LbDatabase = nullptr;
    QLabel* LbDatabaseName = nullptr;
    QLabel* LbUserName = nullptr;
    QLineEdit* UserName = nullptr;
    QLabel* LbPassword = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateForm();
    void FitDatabaseName();

    QString FDatabaseName;
};

// True when the settings ask for the password to be masked (also without settings).
bool LoginHidePassword();

bool ShowLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password);
bool DefaultLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password);
bool ExtendedLoginDialog(const QString& DatabaseName, QString& UserName, QString& Password,
                         bool LockUserName);
bool RemoteLoginDialog(QString& UserName, QString& Password);

void InstallLoginDialog();
