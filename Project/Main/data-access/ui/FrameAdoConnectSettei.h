#pragma once
// TFrameAdoConnectSettei: the ADO page of the saved-connection editor: the connection string, the
// catalog and schema filter of the schema fetch, and the common option inspector.
//
// Contract:
// - This platform has no data-link builder and no data-link files, so the page edits the
//   connection string itself; a saved "FILE NAME=" string is kept in the edit as it stands.
// - While the application's HidePassword setting is on, every password item of the string is
//   shown as "***"; an item still reading "***" when the string is read back keeps the password
//   it had, so masking never loses or changes a password. Off: the string is shown as it is.
// - ActTest opens and closes a private connection with the string and says "成功しました。" or
//   shows the returned message (passwords masked).
#include <QWidget>
#include <functional>

class QLineEdit;
class QRadioButton;
class QTabWidget;
class QPushButton;
class TFrameConnectOption;

class TFrameAdoConnectSettei : public QWidget {
    Q_OBJECT
public:
    explicit TFrameAdoConnectSettei(QWidget* parent = nullptr);
    ~TFrameAdoConnectSettei() override;

    QString ConnectionString() const;
    void SetConnectionString(const QString& inText);
    QString Catalog() const;
    void SetCatalog(const QString& v);
    QString Schema() const;
    void SetSchema(const QString& v);
    // Fills the page when the editor is shown.
    void FormShow();
    void ActTestExecute();
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    QTabWidget* PageControl = nullptr;
    QWidget* TabConnection = nullptr;
    QRadioButton* UseConnectionString = nullptr;
    QLineEdit* EdConnectionString = nullptr;
    QLineEdit* EditCatalog = nullptr;
    QLineEdit* EditSchema = nullptr;
    QWidget* TabOther = nullptr;
    TFrameConnectOption* FrConnectOption = nullptr;
    QPushButton* BtnTest = nullptr;

private:
    void ShowString(const QString& plain);

    // The string as last set or read, with its passwords in clear; the edit may show them masked.
    mutable QString FPlainText;
    bool FMasked = false;
    bool FModified = false;
};
