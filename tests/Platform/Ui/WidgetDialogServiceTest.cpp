/*
 * Drives the dialog service through real modal dialogs and checks what they show and what they
 * return. Each service call blocks until its dialog closes, so a test first arms whenModalShown
 * with the action to take and then makes the call. The action runs inside the dialog's event loop,
 * copies what it sees into the test's locals and presses a button. Once the call returns, the test
 * compares the result and those locals.
 */
#include "Platform/Ui/WidgetDialogService.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs act on the modal dialog once it is shown (polled from the dialog's own event loop).
void whenModalShown(std::function<void(QWidget*)> act) {
    // The timer outlives this function, which returns before the dialog exists. The application
    // owns it until it has found a dialog and deletes itself.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    // The timer and the action are captured by value because the parameter is gone by the time the
    // timeout fires.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopping comes before the action, so that an event loop run by the action cannot
            // start it a second time. Deletion is put off because the timer is still emitting its
            // signal here.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

QStringList buttonTexts(QWidget* box) {
    QStringList texts;
    for (QPushButton* b : box->findChildren<QPushButton*>())
        texts << b->text();
    // Sorting makes the result independent of the order in which the platform lays out its
    // buttons. Expected lists must therefore be in sorted order too.
    texts.sort();
    return texts;
}

QPushButton* buttonWithText(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(WidgetDialogService, MessageDlgShowsJapaneseButtonsAndReturnsPressedOne) {
    TWidgetDialogService service;
    QString title, text;
    QStringList texts;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        texts = buttonTexts(box);
        buttonWithText(box, "いいえ")->click();
    });
    // The locals captured above are filled while this call blocks, so they can be compared only
    // after it returns.
    EXPECT_EQ(service.MessageDlg("削除しますか？", TMsgDlgType::mtConfirmation, mbYesNo, 0, "", nullptr),
              mrNo);
    EXPECT_EQ(title, "確認");
    EXPECT_EQ(text, "削除しますか？");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(texts, (QStringList{"いいえ", "はい"}));
}

TEST(WidgetDialogService, EveryButtonHasItsTextAndResult) {
    TWidgetDialogService service;
    // The order must match expectedTexts below, since the loop pairs the two by index.
    const std::pair<TMsgDlgBtn, TModalResult> buttons[] = {
        {TMsgDlgBtn::mbYes, mrYes},         {TMsgDlgBtn::mbNo, mrNo},
        {TMsgDlgBtn::mbOK, mrOk},           {TMsgDlgBtn::mbCancel, mrCancel},
        {TMsgDlgBtn::mbAbort, mrAbort},     {TMsgDlgBtn::mbRetry, mrRetry},
        {TMsgDlgBtn::mbIgnore, mrIgnore},   {TMsgDlgBtn::mbAll, mrAll},
        {TMsgDlgBtn::mbNoToAll, mrNoToAll}, {TMsgDlgBtn::mbYesToAll, mrYesToAll},
        {TMsgDlgBtn::mbHelp, mrHelp},       {TMsgDlgBtn::mbClose, mrClose},
    };
    const QStringList expectedTexts{"はい", "いいえ", "OK",           "キャンセル", "中止",   "再試行",
                                    "無視", "すべて", "すべていいえ", "すべてはい", "ヘルプ", "閉じる"};
    // Every dialog offers all twelve buttons, so each pass has to pick the right one among the
    // others and get that button's own result.
    TMsgDlgButtons all;
    for (auto [b, r] : buttons)
        all << b;
    int i = 0;
    for (auto [b, r] : buttons) {
        SCOPED_TRACE(expectedTexts[i].toStdString());
        EXPECT_EQ(MsgDlgButtonText(b), expectedTexts[i]);
        QStringList shown;
        const QString text = expectedTexts[i];
        whenModalShown([&, text](QWidget* w) {
            shown = buttonTexts(w);
            buttonWithText(w, text)->click();
        });
        EXPECT_EQ(service.MessageDlg("m", TMsgDlgType::mtCustom, all, 0, "c", nullptr), r);
        EXPECT_EQ(shown.size(), 12);
        ++i;
    }
}

TEST(WidgetDialogService, EscapeGivesCancelOrNo) {
    TWidgetDialogService service;
    const auto pressEscape = [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // escapeButton() is the button Qt ties to the Escape key. Clicking it tests that choice
        // without depending on the keyboard focus: Cancel where there is one, otherwise No.
        box->escapeButton()->click();
    };
    whenModalShown(pressEscape);
    EXPECT_EQ(service.MessageDlg("m", TMsgDlgType::mtWarning, mbOKCancel, 0, "", nullptr), mrCancel);
    whenModalShown(pressEscape);
    EXPECT_EQ(service.MessageDlg("m", TMsgDlgType::mtWarning, mbYesNo, 0, "", nullptr), mrNo);
}

TEST(WidgetDialogService, MessageBoxFollowsFlags) {
    TWidgetDialogService service;
    QString title, defaultText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModalShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        title = box->windowTitle();
        icon = box->icon();
        defaultText = box->defaultButton()->text();
        buttonWithText(box, "キャンセル")->click();
    });
    // The flags combine a button set, an icon and a default. With Yes, No and Cancel,
    // MB_DEFBUTTON2 selects the second, "いいえ". The result is a Windows-style ID and not a modal
    // result.
    EXPECT_EQ(service.MessageBox("本文", "題名", MB_YESNOCANCEL | MB_ICONERROR | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(title, "題名");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(defaultText, "いいえ");
}

TEST(WidgetDialogService, InputQueryStaysOpenUntilCloseQueryAccepts) {
    TWidgetDialogService service;
    QStringList values{"a", "b"};
    QStringList seen;
    QString title;
    whenModalShown([&](QWidget* w) {
        title = w->windowTitle();
        auto* ed0 = w->findChild<QLineEdit*>("Ed0");
        auto* ed1 = w->findChild<QLineEdit*>("Ed1");
        ASSERT_TRUE(ed0 && ed1);
        EXPECT_EQ(ed0->text(), "a");
        ed1->setText("");
        // The callback receives {"a", ""} and returns false because the second value is empty, so
        // this click must not end the dialog.
        w->findChild<QPushButton*>("BtnOK")->click(); // refused: still open
        EXPECT_TRUE(w->isVisible());
        ed1->setText("新しい値");
        w->findChild<QPushButton*>("BtnOK")->click();
    });
    // The callback runs on each OK and overwrites seen, which ends up holding the accepted values.
    // The values list is both the initial text and the output.
    const bool ok = service.InputQuery("入力", {"一", "二"}, values, [&](const QStringList& v) {
        seen = v;
        return !v[1].isEmpty();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(title, "入力");
    EXPECT_EQ(values, (QStringList{"a", "新しい値"}));
    EXPECT_EQ(seen, values);
}

TEST(WidgetDialogService, CancelledInputLeavesValues) {
    TWidgetDialogService service;
    QStringList values{"元"};
    whenModalShown([](QWidget* w) {
        w->findChild<QLineEdit*>("Ed0")->setText("changed");
        w->findChild<QPushButton*>("BtnCancel")->click();
    });
    // No close check is passed here. The edit made in the dialog must be dropped on Cancel, since
    // values is shared with the caller.
    EXPECT_FALSE(service.InputQuery("c", {"p"}, values, nullptr));
    EXPECT_EQ(values, QStringList{"元"});
}

} // namespace
