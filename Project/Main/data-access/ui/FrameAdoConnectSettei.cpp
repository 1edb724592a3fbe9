/*
 * Builds the ADO page and moves the connection string between a plain copy (FPlainText) and an
 * edit that may show its passwords masked. ShowString stores the plain text and fills the edit.
 * ConnectionString reads the edit back, puts the kept passwords in place of the masks and renews
 * the plain copy, which the next read then starts from. FMasked is fixed when the edit is filled,
 * so reading back follows the same choice even if the setting changes in between.
 */
#include "Project/Main/data-access/ui/FrameAdoConnectSettei.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/ui/FrameConnectOption.h"
#include "Project/Main/data-access/ui/LoginDialog.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Also the marker that UnmaskAdoPasswords looks for, so masking and unmasking must share this one
// constant.
const QString AdoPasswordMask = QStringLiteral("***");

// The string with every password item shown as the mask (other items as they stand).
QString MaskAdoPasswords(const QString& plain) {
    // For example, a Password item with the value abc becomes ***, while a User ID item stays
    // readable. An empty password is not masked, so the user can see that none is set.
    std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(plain);
    bool any = false;
    for (TAdoConnectionItem& item : items)
        if (AdoIsPasswordKey(item.Key) && !item.Value.isEmpty()) {
            item.Value = AdoPasswordMask;
            any = true;
        }
    // With nothing masked the original text is returned instead of a rejoined one, so its exact
    // spelling is kept.
    return any ? AdoJoinConnectionString(items) : plain;
}

// What the user's text means: a password item that still reads as the mask keeps the password
// the same key had in previous.
QString UnmaskAdoPasswords(const QString& shown, const QString& previous) {
    // With Password=abc in previous, a shown Password=*** turns back into abc, while a shown
    // Password=xyz is a new password and stays xyz.
    std::vector<TAdoConnectionItem> items = AdoSplitConnectionString(shown);
    bool any = false;
    for (TAdoConnectionItem& item : items)
        if (AdoIsPasswordKey(item.Key) && item.Value == AdoPasswordMask) {
            // The old value is looked up by key, not by position, so the user may add or reorder
            // other items without disturbing it.
            item.Value = AdoConnectionStringValue(previous, item.Key);
            any = true;
        }
    return any ? AdoJoinConnectionString(items) : shown;
}

} // namespace

TFrameAdoConnectSettei::TFrameAdoConnectSettei(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameAdoConnectSettei"));
    PageControl = new QTabWidget(this);

    // Created without a parent, like the other tabs: addTab hands it to the tab widget, which then
    // owns it.
    TabConnection = new QWidget;
    TabConnection->setObjectName(QStringLiteral("TabConnection"));
    UseConnectionString = new QRadioButton(QStringLiteral("接続文字列を使う(&C)"), TabConnection);
    UseConnectionString->setObjectName(QStringLiteral("UseConnectionString"));
    UseConnectionString->setChecked(true);
    EdConnectionString = new QLineEdit(TabConnection);
    EdConnectionString->setObjectName(QStringLiteral("EdConnectionString"));
    BtnTest = new QPushButton(QStringLiteral("テスト"), TabConnection);
    BtnTest->setObjectName(QStringLiteral("BtnAdoTest"));
    // Otherwise Enter in a surrounding dialog could press this button and start a connection test.
    BtnTest->setAutoDefault(false);
    connect(BtnTest, &QPushButton::clicked, this, [this] { ActTestExecute(); });
    // textEdited fires for the user's typing but not for setText, so filling the page from code
    // leaves FModified as it was. The two filter edits below rely on the same rule.
    connect(EdConnectionString, &QLineEdit::textEdited, this, [this] { FModified = true; });
    auto* conn = new QVBoxLayout(TabConnection);
    conn->addWidget(UseConnectionString);
    auto* row = new QHBoxLayout;
    row->addSpacing(18);
    row->addWidget(EdConnectionString, 1);
    conn->addLayout(row);
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(BtnTest);
    conn->addLayout(testRow);
    conn->addStretch(1);
    PageControl->addTab(TabConnection, QStringLiteral("接続設定"));

    auto* schemaTab = new QWidget;
    schemaTab->setObjectName(QStringLiteral("TabSchemaFilter"));
    auto* group = new QGroupBox(QStringLiteral("スキーマ情報取得フィルタ"), schemaTab);
    EditCatalog = new QLineEdit(group);
    EditCatalog->setObjectName(QStringLiteral("EditCatalog"));
    EditSchema = new QLineEdit(group);
    EditSchema->setObjectName(QStringLiteral("EditSchema"));
    for (QLineEdit* e : {EditCatalog, EditSchema})
        connect(e, &QLineEdit::textEdited, this, [this] { FModified = true; });
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("カタログ"), EditCatalog);
    form->addRow(QStringLiteral("スキーマ"), EditSchema);
    auto* schemaLayout = new QVBoxLayout(schemaTab);
    schemaLayout->addWidget(group);
    schemaLayout->addStretch(1);
    PageControl->addTab(schemaTab, QStringLiteral("スキーマ取得設定"));

    TabOther = new QWidget;
    TabOther->setObjectName(QStringLiteral("TabOther"));
    FrConnectOption = new TFrameConnectOption(TabOther);
    // The inspector still has no rows after this; they appear once the host binds a record through
    // SetSettei.
    FrConnectOption->SetConnectionType(TConnectionType::ctAdo);
    auto* other = new QVBoxLayout(TabOther);
    other->setContentsMargins(0, 0, 0, 0);
    other->addWidget(FrConnectOption);
    PageControl->addTab(TabOther, QStringLiteral("その他の設定"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);
    PageControl->setCurrentIndex(0);
}

TFrameAdoConnectSettei::~TFrameAdoConnectSettei() = default;

// Only returns to the first tab; the values come in through the setters.
void TFrameAdoConnectSettei::FormShow() {
    PageControl->setCurrentIndex(0);
}

void TFrameAdoConnectSettei::ShowString(const QString& plain) {
    FPlainText = plain;
    // The setting is read anew at each fill, so a change to it shows the next time a string is
    // set.
    FMasked = LoginHidePassword();
    EdConnectionString->setText(FMasked ? MaskAdoPasswords(plain) : plain);
}

void TFrameAdoConnectSettei::SetConnectionString(const QString& inText) {
    ShowString(inText);
    UseConnectionString->setChecked(true);
}

// Although const, this renews the mutable FPlainText. After the user types xyz over a mask, a read
// keeps xyz as the password that a later *** stands for.
QString TFrameAdoConnectSettei::ConnectionString() const {
    const QString shown = EdConnectionString->text();
    FPlainText = FMasked ? UnmaskAdoPasswords(shown, FPlainText) : shown;
    return FPlainText;
}

QString TFrameAdoConnectSettei::Catalog() const {
    return EditCatalog->text();
}
void TFrameAdoConnectSettei::SetCatalog(const QString& v) {
    EditCatalog->setText(v);
}
QString TFrameAdoConnectSettei::Schema() const {
    return EditSchema->text();
}
void TFrameAdoConnectSettei::SetSchema(const QString& v) {
    EditSchema->setText(v);
}

// Tests the text as it stands in the edit, with masked passwords restored, so nothing has to be
// saved first.
void TFrameAdoConnectSettei::ActTestExecute() {
    QString message;
    bool ok = false;
    {
        // The inner block destroys the wait cursor object before a message box opens.
        TWaitCursor wait;
        ok = TAdoConnectionMod::TestConnection(ConnectionString(), message);
    }
    if (ok)
        MyMessageDlg(QStringLiteral("成功しました。"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    else
        MyMessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}
