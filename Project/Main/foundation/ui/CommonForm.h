#pragma once
// TCommonForm: the base of the tool windows and most dialogs.
//
// Contract:
// - Every such form is a top-level window of its own (Qt::Window, no Qt parent, no transient
//   parent), so it has its own taskbar entry. Its owner (AOwner, usually a main window) is kept in
//   the form registry (TFormRegistry::SetFormOwner): the form is freed when its owner is destroyed,
//   and the owner's window list finds it. A null owner leaves the form registered and unowned.
// - The form takes the application font and palette as they are (nothing is set on the form, so
//   later changes of either reach it) and the current skin from the skin controller when it is
//   first shown; being registered, it hears every skin change through ISkinForm when it
//   implements it.
// - Toolbars cannot be moved, floated, docked elsewhere or hidden by the user: every toolbar in
//   the form is locked when it is first shown (LockToolBars again for toolbars added later).
// - Esc closes the form with the result rejected only when CancelOnEscape is set (a dialog with a
//   cancel button); otherwise Esc goes to the widgets like any key.
// - The window stays when closed (hidden, as dialogs are); its owner, or whoever made it, frees it.
#include <QDialog>

class TCommonForm : public QDialog {
    Q_OBJECT
public:
    explicit TCommonForm(QWidget* AOwner = nullptr);
    ~TCommonForm() override;

    // The owner from the registry; null when it has none or was destroyed.
    QWidget* Owner() const;

    bool CancelOnEscape() const { return FCancelOnEscape; }
    void SetCancelOnEscape(bool on) { FCancelOnEscape = on; }

    void LockToolBars();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FShown = false;
    bool FCancelOnEscape = false;
};
