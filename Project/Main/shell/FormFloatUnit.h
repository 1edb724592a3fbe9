#pragma once
// TFormFloat: a top-level window of its own (own taskbar entry) holding result pages taken out of a
// main window's tabs. It belongs to that main window (the form registry's owner, not a Qt parent),
// carries the main window's caption and gives every page back to it: when the user closes a page
// here, closes the other or all pages, or closes the window.
//
// Contract:
// - Pages go back through IFormFloatOwner::DockToPage, one at a time; the page is taken out of
//   this window's tabs (never deleted here) before the main window receives it. Several pages go
//   back from the last tab to the first.
// - The window frees itself (deleteLater) as soon as its last tab is gone, whichever way it went:
//   given back, dragged to another tab control. Closing the window gives every page back first and
//   is never refused.
// - Only the active page has its actions enabled; after every change of the active page the page
//   copies its status panels to the main window's status bar (SetInfo).
// - A tab dragged from another tab control is accepted only when its page belongs to the same main
//   window (IFormFloatOwner::OwnsPage). A drop on this window's own tabs moves the tab there.
// - Files dropped on a window with tabs are opened as SQL in the active page, each file on its own
//   (an error in one is shown and the others still open); a window without tabs ignores the drop.
// - The main window is the owner: when it is destroyed, its floating windows go with it. A page
//   still held here then goes with the window (it is a child of the window's tab control).
// - Main thread only.
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <map>

class QMenu;
class QStatusBar;
class TAction;
class TActionList;
class TFormDataSet;
class TPageControl;
class TStatusBar;

// What a floating window needs of its main window. TFormMain implements it; tests use a double.
class IFormFloatOwner {
public:
    virtual ~IFormFloatOwner() = default;
    // The main window itself: the floating window's owner in the form registry.
    virtual QWidget* Window() = 0;
    // Takes the page (no longer in any tab control) into a new tab of the main window and makes
    // that tab the active one; the main window owns the page from then on.
    virtual void DockToPage(TFormDataSet* inFormDataSet) = 0;
    // The main window's status bar, which the active page's status panels are shown in.
    virtual TStatusBar* MainStatusBar() = 0;
    // Whether the page is one of this main window's pages (docked or floating).
    virtual bool OwnsPage(const TFormDataSet* inFormDataSet) const = 0;
};

class TFormFloat : public TCommonForm {
    Q_OBJECT
public:
    // inScreenBounds: where the page was on the screen; the window takes that rectangle.
    TFormFloat(IFormFloatOwner* AOwner, const QString& inCaption, const QRect& inScreenBounds);
    ~TFormFloat() override;

    IFormFloatOwner* MainForm() const { return FMainForm; }

    // Adds the page as a new, active tab captioned with the page's caption; the window owns the
    // page until it gives it back.
    void AddFormDataSet(TFormDataSet* inFormDataSet);
    // The active page copies its status panels to the main window's status bar; without a page
    // nothing changes.
    void SetInfo();
    // The window follows the skin through the application's palette; nothing of its own to do.
    void ApplySkin();

    int PageCount() const;
    TFormDataSet* FormDataSet(int index) const;
    TFormDataSet* ActiveFormDataSet() const;
    // Gives the page at that tab back to the main window; false for an index without a page.
    bool GiveBack(int index);

    // Tab index under the last right click, -1 before the first.
    int FMouseClickPageIndex = -1;

    TPageControl* PageCont = nullptr;
    // Stays hidden: each page shows its own status bar inside its tab.
    QStatusBar* StatusBar1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActDeletePage = nullptr;
    TAction* ActPageNameChange = nullptr;
    TAction* ActDeleteOtherPage = nullptr;
    TAction* ActDeleteAllPage = nullptr;
    QMenu* PopupMenu1 = nullptr;

    void ActDeletePageExecute();
    void ActDeleteOtherPageExecute();
    void ActDeleteAllPageExecute();
    void ActPageNameChangeExecute();
    // Opens each file as SQL in the active page; nothing without tabs.
    void FilesDropped(const QStringList& inFiles);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    // A page that arrives (added or dropped here) floats and gives itself back when it closes; one
    // that leaves is a docked page again.
    void Adopt(quint64 pageId);
    void Release(quint64 pageId);
    void PageContChange();
    void ReleaseWhenEmpty();
    void UpdateTabImages();
    bool IsActiveForm() const;

    IFormFloatOwner* FMainForm; // Not owned; the main window outlives its floating windows.
    bool FReleasing = false;
    std::map<quint64, QPointer<TFormDataSet>> FPages; // the pages held here, by their tab's page id
};
