#pragma once
// TThreadWaitDlg: the modal wait dialog over a worker ("スキーマ取得"): an activity indicator, the
// label LbTitle ("実行中") and CancelBtn ("キャンセル", also Esc).
//
// Contract:
// - On show a new worker thread runs ThreadFunc; its answer reaches the main thread by a
//   synchronous call and the dialog closes: Cancel when the user cancelled, else OK when the
//   answer was true, else No (ModalResult()).
// - Cancel sets FCanceled, changes the label to "キャンセル待機中" and calls BreakProc (which is
//   expected to break the worker's driver call at once); the dialog stays open until the worker
//   has ended. Closing the window any other way while the worker runs counts as Cancel.
// - The worker's state (the function, its answer) is owned jointly by the dialog and the worker,
//   so freeing the dialog never frees what the worker still holds; a worker that ends after the
//   dialog went away only drops its answer.
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TThreadWaitDlg : public QDialog {
public:
    static constexpr int mrOk = 1, mrCancel = 2, mrNo = 7;

    explicit TThreadWaitDlg(QWidget* AOwner = nullptr);
    ~TThreadWaitDlg() override;

    std::function<bool()> ThreadFunc;
    std::function<void()> BreakProc;

    // Runs the dialog modally (the worker starts when it is shown); answers ModalResult().
    int ShowModal();
    // A dialog for one run: what the start-up installs as the connection modules' wait
    // (TConnectionModHooks::RunThreadWait), mapping mrCancel, mrOk and mrNo.
    static int Execute(const std::function<bool()>& AThreadFunc, const std::function<void()>& ABreakProc,
                       QWidget* AOwner = nullptr);
    int ModalResult() const { return FModalResult; }
    bool ThreadResult() const { return FThreadResult; }
    bool Canceled() const { return FCanceled; }

    QLabel* LbTitle = nullptr;
    QPushButton* CancelBtn = nullptr;
    QProgressBar* Indicator = nullptr;

    // Presses Cancel (what the button and Esc do).
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TShared;
    void CreateForm();
    void ThreadEnded(bool result);

    std::shared_ptr<TShared> FShared;
    bool FThreadResult = false;
    bool FCanceled = false;
    bool FStarted = false;
    bool FEnded = false;
    int FModalResult = 0;
};
