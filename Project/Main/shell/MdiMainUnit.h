#pragma once
// What the frame needs of a main window, and the frame itself (declared only: the frame's unit
// replaces this file with its full declaration).
#include <QEvent>
#include <QWidget>
#include <functional>

class TFormMdiMain;

// What the frame needs of a main window. TFormMain implements it; tests use a small double.
class IMainForm {
public:
    virtual ~IMainForm() = default;
    virtual QWidget* Window() = 0; // the top-level widget (no Qt parent; owned by the frame's list)
    virtual bool EmptyMode() const = 0;
    virtual void SetEmptyMode(bool v) = 0;
    virtual void SaveFormPos(bool doSave) = 0;
    virtual void CheckClose() = 0; // front, close app menu, process events, ask to close
    virtual void SetFont() = 0;
    virtual void ApplySkin() = 0;
    virtual void PostConnectExecute() = 0; // posts WM_CONNECTEXECUTE to itself
    virtual void SetClosingProject(bool) {}
};
using TMainFormFactory = std::function<IMainForm*(TFormMdiMain& frame, bool IsStart)>;
inline constexpr int WM_STARTUP = QEvent::User + 11, WM_MAINFORMCLOSED = QEvent::User + 12,
                     WM_TERMINATEAPP = QEvent::User + 18;
