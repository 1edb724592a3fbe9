/*
 * Runs a function on a worker thread while a modal dialog keeps the user waiting, and turns the
 * outcome into a modal result. Showing the dialog starts the worker, whose answer comes back
 * through runOnMainSync to ThreadEnded, the one place that sets the result and ends the dialog.
 * Button, Esc and window close all lead to CancelBtnClick, which only asks the worker to stop. The
 * flags are touched on the main thread alone, so they need no lock.
 */
#include "Project/Main/foundation/ui/ThreadWaitDlg.h"

#include "Platform/Core/MainThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <thread>

// Held by both the dialog and the worker's lambda, so it lives until the later of the two lets go.
struct TThreadWaitDlg::TShared {
    std::function<bool()> ThreadFunc;
    QPointer<TThreadWaitDlg> Dialog; // cleared when the dialog goes; read on the main thread only
};

TThreadWaitDlg::TThreadWaitDlg(QWidget* AOwner) : QDialog(AOwner), FShared(std::make_shared<TShared>()) {
    CreateForm();
}

TThreadWaitDlg::~TThreadWaitDlg() = default;

void TThreadWaitDlg::CreateForm() {
    setWindowTitle(QStringLiteral("スキーマ取得"));
    // No border icons: the only way out is the button, which waits for the worker.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Indicator = new QProgressBar(this);
    Indicator->setRange(0, 0); // a busy indicator: it runs without a known end
    Indicator->setTextVisible(false);
    LbTitle = new QLabel(QStringLiteral("実行中"), this);
    LbTitle->setAlignment(Qt::AlignCenter);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    layout->addWidget(LbTitle);
    layout->addWidget(Indicator);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

int TThreadWaitDlg::ShowModal() {
    if (QScreen* screen = this->screen()) {
        // The size must be final before centring. On a 1920x1080 screen at the origin, a 300x100
        // dialog moves to (959-149, 539-49) = (810, 490).
        adjustSize();
        move(screen->geometry().center() - rect().center());
    }
    exec();
    return FModalResult;
}

// Blocks the caller until the dialog has ended; both functions are set before the show, because
// showEvent copies ThreadFunc.
int TThreadWaitDlg::Execute(const std::function<bool()>& AThreadFunc, const std::function<void()>& ABreakProc,
                            QWidget* AOwner) {
    TThreadWaitDlg dlg(AOwner);
    dlg.ThreadFunc = AThreadFunc;
    dlg.BreakProc = ABreakProc;
    return dlg.ShowModal();
}

void TThreadWaitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again must not start a second worker.
    if (FStarted)
        return;
    FStarted = true;
    // The worker runs this copy, so changing the dialog's ThreadFunc after the show has no effect
    // on it.
    FShared->ThreadFunc = ThreadFunc;
    FShared->Dialog = this;
    std::shared_ptr<TShared> shared = FShared;
    std::thread([shared] {
        bool result = false;
        try {
            // An empty function counts as the answer false, which ends in mrNo.
            result = shared->ThreadFunc ? shared->ThreadFunc() : false;
        } catch (...) {
            // An exception leaving a std::thread's function would end the whole program, so it
            // becomes the answer false.
            result = false;
        }
        try {
            // Capturing result by reference works because the call returns only after the main
            // thread has run the lambda.
            runOnMainSync([&] {
                if (shared->Dialog)
                    shared->Dialog->ThreadEnded(result);
            });
        } catch (...) {
            // The application is going away: nobody waits for the answer.
        }
    }).detach();
}

void TThreadWaitDlg::ThreadEnded(bool result) {
    FThreadResult = result;
    FEnded = true;
    // Cancel outranks the answer: a worker that still returns true after a cancel gives mrCancel,
    // not mrOk. FEnded is set before done(), so closing is no longer taken for a cancel.
    FModalResult = FCanceled ? mrCancel : FThreadResult ? mrOk : mrNo;
    done(FModalResult);
}

void TThreadWaitDlg::CancelBtnClick() {
    // Esc and window close still arrive while the button is disabled; this check keeps BreakProc
    // to one call.
    if (FEnded || FCanceled)
        return;
    FCanceled = true;
    LbTitle->setText(QStringLiteral("キャンセル待機中"));
    CancelBtn->setEnabled(false);
    if (BreakProc)
        BreakProc();
}

void TThreadWaitDlg::closeEvent(QCloseEvent* event) {
    if (FStarted && !FEnded) {
        // The window stays open; ThreadEnded closes it once the worker has answered.
        event->ignore();
        CancelBtnClick();
        return;
    }
    QDialog::closeEvent(event);
}

void TThreadWaitDlg::reject() {
    // Esc is Cancel: the dialog ends only when the worker has.
    if (FStarted && !FEnded) {
        CancelBtnClick();
        return;
    }
    QDialog::reject();
}
