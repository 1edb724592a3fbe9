/*
 * Shows message boxes and input prompts with Qt widgets and returns the user's choice in the
 * program's own terms. MessageDlg and MessageBox both reduce their arguments to an ordered list of
 * buttons and hand it to showBox, which takes caption, role and result of each button from
 * buttonTable. InputQuery runs a small dialog of its own and gives the texts back only after OK.
 * These calls block in exec() until the dialog is closed.
 */
#include "Platform/Ui/WidgetDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <vector>

namespace {

// What a button shows, returns and means to Qt. Text is UTF-8, so it has to be read with fromUtf8;
// Role lets Qt place the button by the platform's habits.
struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Text;
    TModalResult Result;
    QMessageBox::ButtonRole Role;
};

// The order counts: MessageDlg adds its buttons in this order, and infoOf falls back to the entry
// at index 2, the OK button.
const std::array<ButtonInfo, 12> buttonTable{{
    {TMsgDlgBtn::mbYes, "はい", mrYes, QMessageBox::YesRole},
    {TMsgDlgBtn::mbNo, "いいえ", mrNo, QMessageBox::NoRole},
    {TMsgDlgBtn::mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbCancel, "キャンセル", mrCancel, QMessageBox::RejectRole},
    {TMsgDlgBtn::mbAbort, "中止", mrAbort, QMessageBox::RejectRole},
    {TMsgDlgBtn::mbRetry, "再試行", mrRetry, QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbIgnore, "無視", mrIgnore, QMessageBox::AcceptRole},
    {TMsgDlgBtn::mbAll, "すべて", mrAll, QMessageBox::YesRole},
    {TMsgDlgBtn::mbNoToAll, "すべていいえ", mrNoToAll, QMessageBox::NoRole},
    {TMsgDlgBtn::mbYesToAll, "すべてはい", mrYesToAll, QMessageBox::YesRole},
    {TMsgDlgBtn::mbHelp, "ヘルプ", mrHelp, QMessageBox::HelpRole},
    {TMsgDlgBtn::mbClose, "閉じる", mrClose, QMessageBox::RejectRole},
}};

// Uses the top-level window of the given widget. A parent that is null or no widget gives the
// active window, which may itself be null; the box then has no parent.
QWidget* parentWidget(QObject* parent) {
    if (auto* w = qobject_cast<QWidget*>(parent))
        return w->window();
    return QApplication::activeWindow();
}

QMessageBox::Icon iconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// Returns a reference into the static table, so showBox may keep its address. A button that is not
// listed is treated as OK.
const ButtonInfo& infoOf(TMsgDlgBtn b) {
    for (const ButtonInfo& info : buttonTable)
        if (info.Button == b)
            return info;
    return buttonTable[2];
}

// order: the buttons in the order they are added; defaultIndex: the 0-based position of the
// default button among them, or -1 for the usual choice.
TModalResult showBox(const QString& text, TMsgDlgType type, std::vector<TMsgDlgBtn> order, int helpCtx,
                     const QString& caption, QWidget* parent, int defaultIndex) {
    // At least one button must exist, because the choice of the default below ends with
    // shown.front().
    if (order.empty())
        order.push_back(TMsgDlgBtn::mbOK);
    QMessageBox box(parent);
    box.setIcon(iconOf(type));
    box.setWindowTitle(caption.isEmpty() ? MsgDlgTypeCaption(type) : caption);
    box.setText(text);
    // Shows the message as written; otherwise Qt could take text such as "<b>" for markup.
    box.setTextFormat(Qt::PlainText);
    box.setProperty("helpContext", helpCtx);

    // Pairs each widget with its table entry, in the order added. Both defaultIndex and the search
    // for the clicked button work on this list.
    std::vector<std::pair<QPushButton*, const ButtonInfo*>> shown;
    for (TMsgDlgBtn which : order) {
        const ButtonInfo& info = infoOf(which);
        QPushButton* b = box.addButton(QString::fromUtf8(info.Text), info.Role);
        b->setObjectName(QStringLiteral("Btn%1").arg(int(info.Result)));
        shown.emplace_back(b, &info);
    }
    auto find = [&](TMsgDlgBtn which) -> QPushButton* {
        for (auto& [b, info] : shown)
            if (info->Button == which)
                return b;
        return nullptr;
    };
    QPushButton* def = nullptr;
    // The caller's position comes first, then OK, then Yes, then the first button. A position past
    // the end falls through: index 1 in a box with OK alone still gives OK.
    if (defaultIndex >= 0 && defaultIndex < int(shown.size()))
        def = shown[defaultIndex].first;
    if (!def)
        def = find(TMsgDlgBtn::mbOK);
    if (!def)
        def = find(TMsgDlgBtn::mbYes);
    if (!def)
        def = shown.front().first;
    box.setDefaultButton(def);
    // Escape and the window's close button act as Cancel, else No, else OK. With Abort, Retry and
    // Ignore none of these exists and Qt chooses for itself: it takes the single button with the
    // reject role, here Abort.
    QPushButton* escape = find(TMsgDlgBtn::mbCancel);
    if (!escape)
        escape = find(TMsgDlgBtn::mbNo);
    if (!escape)
        escape = find(TMsgDlgBtn::mbOK);
    if (escape)
        box.setEscapeButton(escape);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Compared by pointer, since buttons added with a text of their own have no standard button
    // value. The box owns them and lives until the return.
    for (auto& [b, info] : shown)
        if (b == clicked)
            return info->Result;
    // Closing the box without one of the listed buttons counts as Cancel.
    return mrCancel;
}

// A modal form with one labelled edit line per prompt. The optional close query sees the texts
// before OK closes the form and can hold it open.
class InputDialog : public QDialog {
public:
    InputDialog(QWidget* parent, const QString& caption, const QStringList& prompts,
                const QStringList& values, const TInputCloseQueryFunc& closeQuery)
        : QDialog(parent), FCloseQuery(closeQuery) {
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < prompts.size(); ++i) {
            auto* label = new QLabel(prompts[i], this);
            // value(i) gives an empty string past the end, so there may be fewer values than
            // prompts; surplus values are not shown.
            auto* edit = new QLineEdit(values.value(i), this);
            edit->setObjectName(QStringLiteral("Ed%1").arg(i));
            edit->setMinimumWidth(260);
            label->setBuddy(edit);
            layout->addWidget(label);
            layout->addWidget(edit);
            FEdits.push_back(edit);
        }
        auto* box = new QDialogButtonBox(this);
        QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("BtnOK"));
        ok->setDefault(true);
        QPushButton* cancel = box->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("BtnCancel"));
        // accept() is virtual, so this connection reaches the override below and the close query
        // runs. Cancel goes to reject() and skips it.
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(box);
    }

    QStringList Values() const {
        QStringList v;
        for (QLineEdit* e : FEdits)
            v << e->text();
        return v;
    }

    // Returning without the base call leaves the dialog open with the texts as typed. With no
    // query set, OK closes at once.
    void accept() override {
        if (FCloseQuery && !FCloseQuery(Values()))
            return;
        QDialog::accept();
    }

private:
    TInputCloseQueryFunc FCloseQuery;
    std::vector<QLineEdit*> FEdits;
};

} // namespace

QString MsgDlgTypeCaption(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("警告");
    case TMsgDlgType::mtError:
        return QStringLiteral("エラー");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("情報");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("確認");
    default:
        // Other types carry no meaning of their own, so the title is the application's name.
        return QCoreApplication::applicationName();
    }
}

QString MsgDlgButtonText(TMsgDlgBtn button) {
    for (const ButtonInfo& info : buttonTable)
        if (info.Button == button)
            return QString::fromUtf8(info.Text);
    // Unlike infoOf, an unlisted button gives an empty text here, not that of OK.
    return QString();
}

TModalResult TWidgetDialogService::MessageDlg(const QString& message, TMsgDlgType type,
                                              TMsgDlgButtons buttons, int helpCtx, const QString& caption,
                                              QObject* parent) {
    // Membership in the set says nothing about order, so the table supplies it. The -1 below
    // leaves the default button to showBox: OK, then Yes, then the first.
    std::vector<TMsgDlgBtn> order;
    for (const ButtonInfo& info : buttonTable)
        if (buttons.Contains(info.Button))
            order.push_back(info.Button);
    return showBox(message, type, order, helpCtx, caption, parentWidget(parent), -1);
}

// Takes flags in the style of the Windows MessageBox: one masked part selects the buttons, another
// the default among them. MB_YESNO with MB_DEFBUTTON2 gives the order Yes, No and index 1, so No
// is the default.
int TWidgetDialogService::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    int defaultIndex = -1;
    if ((flags & MB_DEFMASK) == MB_DEFBUTTON2)
        defaultIndex = 1;
    else if ((flags & MB_DEFMASK) == MB_DEFBUTTON3)
        defaultIndex = 2;
    else
        defaultIndex = 0;
    using B = TMsgDlgBtn;
    // Written out for each type because defaultIndex counts in this order. The table would not do:
    // it has Cancel before Retry, while MB_RETRYCANCEL needs Retry first.
    std::vector<TMsgDlgBtn> order;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        order = {B::mbOK, B::mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        order = {B::mbAbort, B::mbRetry, B::mbIgnore};
        break;
    case MB_YESNOCANCEL:
        order = {B::mbYes, B::mbNo, B::mbCancel};
        break;
    case MB_YESNO:
        order = {B::mbYes, B::mbNo};
        break;
    case MB_RETRYCANCEL:
        order = {B::mbRetry, B::mbCancel};
        break;
    // Types not listed above get a single OK button.
    default:
        order = {B::mbOK};
        break;
    }
    // The box's caption is what the caller gives, even when empty.
    return showBox(text, MessageBoxKind(flags), order, 0, caption.isEmpty() ? QStringLiteral(" ") : caption,
                   QApplication::activeWindow(), defaultIndex);
}

bool TWidgetDialogService::InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                                      const TInputCloseQueryFunc& closeQuery) {
    InputDialog dlg(QApplication::activeWindow(), caption, prompts, values, closeQuery);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Written only after OK; after Cancel the caller's list is untouched. The new list has one
    // entry per prompt, so two values passed for three prompts come back as three.
    values = dlg.Values();
    return true;
}
