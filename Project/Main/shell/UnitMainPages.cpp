// The main window's result pages: making, docking, selecting, closing, renaming and floating them,
// the tab history, the link between the active page and the side lists, and the window list.
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/DockManager.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/StatusBar.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/shell/ExcelOutOption.h"
#include "Project/Main/shell/MainGuarded.h"
#include "Project/Main/shell/MainPageLinks.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/shell/WindowListMenu.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

// Keeps the main window's result pages and ties them to the tabs, the floating windows and the
// side lists. FFormDataSetList records each page with the id of its sheet, where 0 means that it
// is not docked in a tab; lookups, closing and floating all go through that list. Adding, closing
// and floating a page lead to PageContChange while tabs remain, which updates the history, the tab
// images and which page is live. A change of the current table is mostly just flagged, and
// IdleWork later carries it to the side lists. The last part builds the window list and brings the
// chosen window to the front.
void SetPageShowNull(TFormDataSet& inPage, bool inShow) {
    if (inPage.FrDBGrid)
        inPage.FrDBGrid->SetShowNull(inShow);
    if (inPage.FrValueList)
        inPage.FrValueList->SetShowNull(inShow);
}

// ---- the links

TMainPageLinks::TMainPageLinks(TFormMain& AMain) : FMain(AMain) {}

IFieldListPage* TMainPageLinks::GetFormDataSets(const QString& inSchemaName, const QString& inCatalogName,
                                                const QString& inTableName) {
    return dynamic_cast<IFieldListPage*>(FMain.GetFormDataSets(inSchemaName, inCatalogName, inTableName));
}

IFieldListPage* TMainPageLinks::AddTablePage(const QString& inSchemaName, const QString& inCatalogName,
                                             const QString& inTableName) {
    return dynamic_cast<IFieldListPage*>(FMain.AddTablePage(inSchemaName, inCatalogName, inTableName));
}

void TMainPageLinks::SelectPage(IFieldListPage* inPage) {
    FMain.SelectPage(dynamic_cast<TFormDataSet*>(inPage));
}

void TMainPageLinks::FloatFieldList() {
    FMain.FloatFieldList();
}

// Watches the tab bar for PageTabMouse but passes on the base class's answer, so the tab bar still
// handles the event itself. PageCont is tested first because events can arrive while there is no
// page control.
bool TMainPageLinks::eventFilter(QObject* watched, QEvent* event) {
    if (FMain.PageCont && watched == FMain.PageCont->tabBar())
        FMain.PageTabMouse(event);
    return QObject::eventFilter(watched, event);
}

// The links object is made on the first call and then reused. FFieldListMain owns it; FLinks is a
// plain pointer to the same object and must not be deleted.
IFieldListMainForm* TFormMain::FieldListMainForm() {
    if (!FFieldListMain) {
        auto links = std::make_unique<TMainPageLinks>(*this);
        FLinks = links.get();
        FFieldListMain = std::move(links);
    }
    return FFieldListMain.get();
}

// Returns the page already open for this table if there is one, since ADDDataSetForm looks for it
// first. That page is not brought to the front here.
TFormDataSet* TFormMain::AddTablePage(const QString& inSchemaName, const QString& inCatalogName,
                                      const QString& inTableName) {
    TFormDataSet* page =
        ADDDataSetForm(inSchemaName, inCatalogName, inTableName, false, TSelectMode::smTable, false);
    return page;
}

bool TFormMain::IsActiveFormDataSet(const TFormDataSet& inPage) const {
    return ActivePage() == &inPage;
}

// The table is applied at once instead of waiting for IdleWork, so the side lists already match it
// when the action runs.
void TFormMain::ShowFetchSettings(TFormDataSet&, int inDBTableIndex) {
    if (SetCurrentTableIndex(inDBTableIndex))
        ApplyCurrentTable();
    if (ActPageJyouken)
        ActPageJyouken->Execute();
}

bool TFormMain::OwnsPage(const TFormDataSet* inFormDataSet) const {
    return FindEntry(inFormDataSet) != nullptr;
}

// ---- the page list

TFormMain::TPageEntry* TFormMain::FindEntry(const TFormDataSet* inPage) {
    if (!inPage)
        return nullptr;
    for (TPageEntry& e : FFormDataSetList)
        if (e.Page.data() == inPage)
            return &e;
    return nullptr;
}

const TFormMain::TPageEntry* TFormMain::FindEntry(const TFormDataSet* inPage) const {
    return const_cast<TFormMain*>(this)->FindEntry(inPage);
}

// Returns 0 for a page that is unknown or not docked, so callers can test the result as a flag.
quint64 TFormMain::SheetOf(const TFormDataSet* inPage) const {
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page.data() == inPage)
            return e.SheetId;
    return 0;
}

// Id 0 has to be refused up front: undocked pages carry it too, and the search would return the
// first of them.
TFormDataSet* TFormMain::PageOfSheet(quint64 inSheetId) const {
    if (!inSheetId)
        return nullptr;
    for (const TPageEntry& e : FFormDataSetList)
        if (e.SheetId == inSheetId && e.Page)
            return e.Page.data();
    return nullptr;
}

// Returns a copy without the entries whose page is gone. Callers may therefore close pages while
// they walk it, although FreePage changes the list itself.
std::vector<TFormDataSet*> TFormMain::FormDataSetList() const {
    std::vector<TFormDataSet*> pages;
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page)
            pages.push_back(e.Page.data());
    return pages;
}

std::vector<TFormFloat*> TFormMain::FloatWindows() const {
    std::vector<TFormFloat*> windows;
    for (const QPointer<TFormFloat>& f : FFloatList)
        if (f)
            windows.push_back(f.data());
    return windows;
}

TFormDataSet* TFormMain::ActivePage() const {
    return PageCont ? PageOfSheet(PageCont->ActivePageId()) : nullptr;
}

// Gives the active page only while this window is the active one. With another window in front, a
// floating one for example, the result is null; ActivePage has no such condition.
TFormDataSet* TFormMain::GetCurrentFormDataSet() {
    if (QApplication::activeWindow() != this)
        return nullptr;
    return ActivePage();
}

TFormDataSet* TFormMain::GetActivePageFormDataSet() {
    return GetCurrentFormDataSet();
}

// Schema, catalog and table name must all match exactly. Floating pages are found as well, because
// they stay in the list with sheet id 0.
TFormDataSet* TFormMain::GetFormDataSets(const QString& inSchemaName, const QString& inCatalogName,
                                         const QString& inTabeleName) {
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page && e.Page->SchemaName() == inSchemaName && e.Page->CatalogName() == inCatalogName &&
            e.Page->DBTableName() == inTabeleName)
            return e.Page.data();
    return nullptr;
}

// Finds or creates the page of a table. An empty table name skips the search, so such calls make a
// new page each time. A new page is put in the list, set up and connected before DockToPage shows
// it.
TFormDataSet* TFormMain::ADDDataSetForm(const QString& inSchemaName, const QString& inCatalogName,
                                        const QString& inTabeleName, bool inCreateNewSQLTab,
                                        TSelectMode inSelectMode, bool inShowMainPanel,
                                        const QString& inTabTitle) {
    TWaitCursor wait;
    const bool wasSuspended = FPageChangeSuspended;
    FPageChangeSuspended = true;
    // The earlier value is put back rather than false, so a call made while changes are already
    // suspended does not end that suspension. The guard also covers the early return below.
    const auto restore = qScopeGuard([this, wasSuspended] { FPageChangeSuspended = wasSuspended; });

    if (!inTabeleName.isEmpty())
        if (TFormDataSet* found = GetFormDataSets(inSchemaName, inCatalogName, inTabeleName))
            return found;

    auto* page = new TFormDataSet(this, FDatMod, inSelectMode, this);
    FFormDataSetList.push_back({page, 0});
    page->setObjectName(QString());
    if (inCreateNewSQLTab && page->FrSql)
        page->FrSql->NewSQL(inTabeleName);
    page->SetAlwaysShowEditor(ActAlwaysShowEdit && ActAlwaysShowEdit->Checked());
    // Without the action, null values are shown.
    SetPageShowNull(*page, !ActShowNull || ActShowNull->Checked());
    page->SetSchemaName(inSchemaName);
    page->SetCatalogName(inCatalogName);
    page->SetDBTableName(inTabeleName);
    page->OnConnect();

    // A title given by the caller wins. Otherwise the caption is the table name, or NewPage when
    // there is no table name, no connection or an empty table list. In Japanese mode the table's
    // Japanese name replaces the table name, provided the table is found and that name is not
    // empty.
    QString caption = inTabTitle;
    if (caption.isEmpty()) {
        TCustomConnectionMod* mod = ConnectionMod();
        if (!mod || mod->DBTableList().empty() || inTabeleName.isEmpty()) {
            caption = QStringLiteral("NewPage");
        } else {
            caption = inTabeleName;
            if (FDatMod && FDatMod->GetJapaneseModeEnabled()) {
                const int index = mod->GetTableIndex(inSchemaName, inCatalogName, inTabeleName);
                if (index >= 0 && index < int(mod->DBTableList().size()) &&
                    !mod->DBTableList()[index].JapaneseTableName.isEmpty())
                    caption = mod->DBTableList()[index].JapaneseTableName;
            }
        }
    }
    page->SetCaption(caption);
    // Half the window's height less 50: a window 900 high gives the panel 400.
    page->SetBottomPanelHeight(height() / 2 - 50);
    DockToPage(page);
    if (inShowMainPanel)
        page->PnlMainShow();
    return page;
}

// A table name decides first, whatever the select mode is, so an SQL page bound to a table gets
// the table image. The mode matters only when the name is empty; -1 means no image.
int TFormMain::TabImageOf(const TFormDataSet* inPage) const {
    if (!inPage)
        return -1;
    if (!inPage->DBTableName().isEmpty() || inPage->SelectMode() == TSelectMode::smTable)
        return 86;
    if (inPage->SelectMode() == TSelectMode::smSQL)
        return 7;
    if (inPage->SelectMode() == TSelectMode::smFile)
        return 31;
    return -1;
}

void TFormMain::UpdateTabImages() {
    if (!PageCont)
        return;
    TFormDataSet* active = ActivePage();
    for (int i = 0; i < PageCont->count(); ++i) {
        const quint64 id = PageCont->PageIdAt(i);
        TFormDataSet* page = PageOfSheet(id);
        // A sheet with no result page behind it takes the image of the active page.
        PageCont->SetImageIndex(id, TabImageOf(page ? page : active));
    }
}

// Puts a page into a new tab at the end and makes it active. A page unknown so far is entered in
// the list, and one whose tab still exists is only selected.
void TFormMain::DockToPage(TFormDataSet* inFormDataSet) {
    if (!inFormDataSet || !PageCont)
        return;
    // The pointer is taken again after push_back, because growing the list can move its entries.
    TPageEntry* entry = FindEntry(inFormDataSet);
    if (!entry) {
        FFormDataSetList.push_back({inFormDataSet, 0});
        entry = &FFormDataSetList.back();
    }
    if (entry->SheetId && PageCont->IndexOf(entry->SheetId) >= 0) {
        SelectPage(inFormDataSet);
        return;
    }
    if (inFormDataSet->StatusBar1)
        inFormDataSet->StatusBar1->hide();
    inFormDataSet->SetFormMain(this);
    const quint64 id = PageCont->AddPage(inFormDataSet, inFormDataSet->Caption());
    // The id has to be stored before PageContChange runs, since that finds the active page through
    // it and skips entries whose id is 0.
    entry->SheetId = id;
    inFormDataSet->show();
    {
        // The change of the active tab is handled once, below.
        const bool was = FPageChangeSuspended;
        FPageChangeSuspended = true;
        PageCont->setCurrentIndex(PageCont->count() - 1);
        FPageChangeSuspended = was;
    }
    PageCont->SetImageIndex(id, -1);
    PageContChange();
    PageCont->show();
    activateWindow();
    raise();
}

// A docked page is activated by its sheet. Any other page is searched for in the floating windows,
// and the window that holds it is restored and raised. A page that is not in the list is ignored.
void TFormMain::SelectPage(TFormDataSet* inFormDataSet) {
    const TPageEntry* entry = FindEntry(inFormDataSet);
    if (!entry)
        return;
    if (entry->SheetId && PageCont->IndexOf(entry->SheetId) >= 0) {
        PageCont->SetActivePage(entry->SheetId);
        return;
    }
    for (TFormFloat* f : FloatWindows())
        for (int i = 0; i < f->PageCount(); ++i)
            if (f->FormDataSet(i) == inFormDataSet) {
                f->PageCont->setCurrentIndex(i);
                f->showNormal();
                f->show();
                f->raise();
                f->activateWindow();
                return;
            }
}

void TFormMain::AddTextToSQL(const QString& inText) {
    if (TFormDataSet* page = GetCurrentFormDataSet())
        if (page->FrSql)
            page->FrSql->AddTextToSQL(inText);
}

// ---- page change and history

void TFormMain::PageContChange() {
    SetInfo();
    TFormDataSet* active = ActivePage();
    TCustomConnectionMod* mod = ConnectionMod();
    if (active && mod && SettingInfo &&
        GetChildBoolDef(SettingInfo->IXMLSetting().System().Other(), QStringLiteral("TabTableSync"), false)) {
        const int index =
            mod->GetTableIndex(active->SchemaName(), active->CatalogName(), active->DBTableName());
        // A page without a known table leaves the current table alone. Otherwise only the flag is
        // raised here, and IdleWork updates the side lists later.
        if (index >= 0) {
            FCurrentTableIndex = index;
            FNeedSetSyutokuSettei = true;
        }
    }
    RecordTabHistory();
    UpdateTabImages();
    // Just the active docked page keeps its actions and its painting. Floating pages have sheet id
    // 0 and are passed over, so they are not switched off when the active tab changes.
    for (const TPageEntry& e : FFormDataSetList) {
        if (!e.Page || !e.SheetId)
            continue;
        const bool on = e.Page.data() == active;
        e.Page->EnableAction(on);
        // Suspension is a state, not a count: however often a page is left in the background,
        // becoming active once is enough to lay it out again.
        e.Page->setUpdatesEnabled(on);
    }
}

// While a project loads or Back and Forward move through the history nothing is recorded, or the
// move itself would become a new entry.
void TFormMain::RecordTabHistory() {
    if (FProjectLoading || FHistoryMoving || !PageCont)
        return;
    FHistory.Record(PageCont->ActivePageId());
}

void TFormMain::PruneTabHistory() {
    if (FProjectLoading || !PageCont)
        return;
    FHistory.Prune([this](quint64 id) { return PageCont->IndexOf(id) >= 0; });
}

// Back takes a test for tabs that still exist and returns 0 when there is nowhere to go. The flag
// is set before the tab changes, because that change can lead to RecordTabHistory.
void TFormMain::ActPageBackExecute() {
    const quint64 id = FHistory.Back([this](quint64 tab) { return PageCont->IndexOf(tab) >= 0; });
    if (!id)
        return;
    FHistoryMoving = true;
    const auto done = qScopeGuard([this] { FHistoryMoving = false; });
    PageCont->SetActivePage(id);
}

void TFormMain::ActPageFowardExecute() {
    const quint64 id = FHistory.Forward([this](quint64 tab) { return PageCont->IndexOf(tab) >= 0; });
    if (!id)
        return;
    FHistoryMoving = true;
    const auto done = qScopeGuard([this] { FHistoryMoving = false; });
    PageCont->SetActivePage(id);
}

// ---- closing

void TFormMain::FreePage(TFormDataSet* inPage) {
    if (!inPage)
        return;
    // A run still going on would report to a page that is gone: break it first.
    if (inPage->AsyncSelectExecuting())
        inPage->AsyncSelectExecuteCancel(true);
    if (inPage->AsyncCommandExecuting())
        inPage->AsyncCommandExecuteCancel(true);
    if (inPage->AsyncScriptExecuting())
        inPage->AsyncScriptExecuteCancel(true);
    inPage->OffConnect();
    // Read before the entry is erased, because afterwards the sheet id could no longer be found.
    const quint64 sheet = SheetOf(inPage);
    FFormDataSetList.erase(
        std::remove_if(FFormDataSetList.begin(), FFormDataSetList.end(),
                       [inPage](const TPageEntry& e) { return !e.Page || e.Page == inPage; }),
        FFormDataSetList.end());
    if (sheet && PageCont && PageCont->IndexOf(sheet) >= 0) {
        // Taking the sheet out can change the active tab. The change is suspended here, and the
        // closing commands call PageContChange once themselves when they are done.
        const bool was = FPageChangeSuspended;
        FPageChangeSuspended = true;
        PageCont->TakePage(sheet);
        FPageChangeSuspended = was;
    }
    delete inPage;
}

void TFormMain::ActDeletePageExecute() {
    TFormDataSet* page = ActivePage();
    // Unapplied edits of its result go only as the user says.
    if (!page || !page->CanCloseResult())
        return;
    page->hide();
    FreePage(page);
    // The page control is hidden along with its last tab. With no tab left, SetInfo is enough,
    // while PageContChange already calls it in the other case.
    PageCont->setVisible(PageCont->count() > 0);
    PruneTabHistory();
    if (PageCont->count() > 0)
        PageContChange();
    else
        SetInfo();
}

// Closes the tabs from last to first, so that removing one does not shift the indexes still to
// come. With five tabs and a refusal at index 2, tabs 4 and 3 are closed and 0 to 2 stay.
void TFormMain::ClosePages(bool inKeepActive) {
    const quint64 keep = inKeepActive ? PageCont->ActivePageId() : 0;
    bool kept = false;
    for (int i = PageCont->count() - 1; i >= 0; --i) {
        const quint64 id = PageCont->PageIdAt(i);
        if (keep && id == keep)
            continue;
        TFormDataSet* page = PageOfSheet(id);
        // A sheet without a result page has nothing to ask or disconnect, so its widget is taken
        // out and deleted directly.
        if (!page) {
            delete PageCont->TakePage(id);
            continue;
        }
        // A page whose edits the user keeps stays, and so do the ones not reached yet.
        if (!page->CanCloseResult()) {
            kept = true;
            break;
        }
        page->hide();
        page->Close();
        FreePage(page);
    }
    PruneTabHistory();
    if (!inKeepActive && !kept)
        PageCont->hide();
    if (PageCont->count() > 0)
        PageContChange();
    else
        SetInfo();
}

// Works without asking about unapplied edits. The floating windows go first, and the page list is
// read only afterwards, so a page destroyed along with its window is no longer in it.
void TFormMain::FreeAllPages() {
    for (TFormFloat* f : FloatWindows())
        delete f;
    FFloatList.clear();
    const std::vector<TFormDataSet*> pages = FormDataSetList();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        FreePage(*it);
    FFormDataSetList.clear();
    FHistory.Clear();
}

// ---- tabs and the mouse, rename, float

bool TFormMain::AcceptsDraggedPage(TPageControl* inSource, quint64 inPageId) const {
    if (!inSource)
        return false;
    auto* page = qobject_cast<TFormDataSet*>(inSource->Page(inPageId));
    if (!page)
        return false;
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page.data() == page)
            return true;
    return false;
}

void TFormMain::PageTabMouse(QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
        return;
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::RightButton)
        return;
    const int index = PageCont->tabBar()->tabAt(me->position().toPoint());
    // Pressing the right button activates the tab under the mouse, and releasing it opens the
    // menu, so the menu's commands act on the tab that was clicked.
    if (e->type() == QEvent::MouseButtonPress) {
        if (index >= 0 && index != PageCont->currentIndex())
            PageCont->setCurrentIndex(index);
        return;
    }
    // This is -1 when the button is released beside the tabs; the menu opens all the same.
    FMouseClickPageIndex = index;
    if (PopupMenuPage)
        PopupMenuPage->popup(me->globalPosition().toPoint());
}

void TFormMain::RenameActivePage(const QString& inCaption) {
    TFormDataSet* page = ActivePage();
    if (!page)
        return;
    page->SetCaption(inCaption);
    PageCont->setTabText(PageCont->IndexOf(SheetOf(page)), inCaption);
    SetInfo();
}

// Moves a docked page into a new window of its own at the same place on the screen. Returns null
// for a page that is unknown or already floating.
TFormFloat* TFormMain::FloatPage(TFormDataSet* inPage) {
    TPageEntry* entry = FindEntry(inPage);
    if (!entry || !entry->SheetId)
        return nullptr;
    // The position has to be measured while the page is still in its tab, before TakePage removes
    // it.
    const QRect bounds(inPage->mapToGlobal(QPoint(0, 0)), inPage->size());
    const quint64 sheet = entry->SheetId;
    // Cleared before the sheet is taken out, so that a tab change on the way no longer finds this
    // page as a docked one.
    entry->SheetId = 0;
    PageCont->TakePage(sheet);
    auto* window = new TFormFloat(this, windowTitle(), bounds);
    FFloatList.emplace_back(window);
    window->AddFormDataSet(inPage);
    window->show();
    PageCont->setVisible(PageCont->count() > 0);
    PruneTabHistory();
    PageContChange();
    return window;
}

// ---- current table and side lists

QString TFormMain::MakeFormDataSetName(int inDBTableIndex) {
    if (TCustomConnectionMod* mod = ConnectionMod())
        return mod->GetDBTableName(inDBTableIndex) + QLatin1Char(':') + QString::number(inDBTableIndex);
    return QString::number(inDBTableIndex);
}

// Stores the index and raises the flag only when it differs, so choosing the same table again
// causes no new work. Returns false without a connection or for a negative index; the upper bound
// is checked in ApplyCurrentTable.
bool TFormMain::SetCurrentTableIndex(int inIndex) {
    if (!ConnectionMod() || inIndex < 0)
        return false;
    if (inIndex != FCurrentTableIndex)
        FNeedSetSyutokuSettei = true;
    FCurrentTableIndex = inIndex;
    return true;
}

void TFormMain::ApplyCurrentTable() {
    // Lowered before the checks, so an index that cannot be applied, such as -1 after a new table
    // list, is not tried again on each idle call.
    FNeedSetSyutokuSettei = false;
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod || FCurrentTableIndex == -1 || FCurrentTableIndex >= int(mod->DBTableList().size()))
        return;
    const TTableInfo& info = mod->DBTableList()[FCurrentTableIndex];
    mod->GetScheamaOfTable(info.TableNo, info.SchemaName, info.CatalogName, info.TableName);
    // Setting the selection only when it differs avoids selecting the same row again.
    if (FrTableList && FrTableList->SelectedTableIndex() != FCurrentTableIndex)
        FrTableList->SetSelectedTableIndex(FCurrentTableIndex);
    if (FrFieldList)
        FrFieldList->SetTableIndex(FCurrentTableIndex);
}

void TFormMain::SyncFieldListTable() {
    if (!FrTableList || !FrTableList->NeedSetFieldList())
        return;
    // Lowered before the work, so one selection is handled once.
    FrTableList->SetNeedSetFieldList(false);
    FTableIndex = FrTableList->SelectedTableIndex();
    // The order matters, as SetCurrentTableIndex may raise the flag tested after it. Going from
    // table 4 to 7 raises it and applies the table; choosing 4 again leaves it as it was.
    if (FTableIndex >= 0 && SetCurrentTableIndex(FTableIndex) && FNeedSetSyutokuSettei)
        ApplyCurrentTable();
}

void TFormMain::IdleWork() {
    if (FNeedSetSyutokuSettei)
        ApplyCurrentTable();
    SyncFieldListTable();
}

void TFormMain::OpenTableByIndex(int inIndex, TCurrentMaxRecordCount inMaxRecordCount) {
    if (!Connected() || inIndex < 0 || !FrFieldList)
        return;
    FrFieldList->SetTableIndex(inIndex);
    FrFieldList->OpenTableExecute(inMaxRecordCount);
}

void TFormMain::OpenTable(int inDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount) {
    if (SetCurrentTableIndex(inDBTableIndex))
        OpenTableByIndex(FCurrentTableIndex, inMaxRecordCount);
}

// The selection may have changed since the last idle call, so it is carried over first and the
// table opened is the one now selected.
void TFormMain::OpenTableActionExecute(TCurrentMaxRecordCount inMaxRecordCount) {
    SyncFieldListTable();
    if (FrTableList)
        OpenTable(FrTableList->SelectedTableIndex(), inMaxRecordCount);
}

void TFormMain::SetCmbBoxTableList() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    TWaitCursor wait;
    int widest = 0;
    const QFontMetrics metrics(font());
    for (const TTableInfo& t : mod->DBTableList())
        widest = std::max(widest, metrics.horizontalAdvance(t.TableName));
    if (FDatMod)
        FDatMod->SetMaxDbNameWidth(widest + 12);
    // Indexes into the former table list mean nothing in a new one, so the current table is reset.
    FCurrentTableIndex = -1;
    FNeedSetSyutokuSettei = true;
}

void TFormMain::ClearSideLists() {
    if (FFormDBTreeView)
        FFormDBTreeView->ClearTree();
    if (FrTableList)
        FrTableList->ClearList();
    if (FrFieldList)
        FrFieldList->Clear();
    FCurrentTableIndex = -1;
}

void TFormMain::CloseSchemaView() {
    // The schema window is not part of this build; nothing to close.
}

// Moves the field list from its panel into a floating pane, which is created on first use and kept
// afterwards.
void TFormMain::FloatFieldList() {
    if (!FrFieldList || !DockManager1)
        return;
    // Position and size are read before setWidget, since the list gets a new parent there and its
    // old place on the screen is lost.
    const QPoint where = FrFieldList->mapToGlobal(QPoint(0, 0));
    const QSize size = FrFieldList->size();
    if (!FDPnlField) {
        FDPnlField = DockManager1->AddPane(DPnlFieldId, QStringLiteral("フィールドリスト"), nullptr,
                                           Qt::RightDockWidgetArea);
        // The handler already set is kept and still answers for the other panes. For this pane the
        // answer is false, because DockFieldList has hidden it and it must remain for the next
        // use.
        auto previous = DockManager1->OnCloseQuery;
        // Closing the floating panel gives the list back to the fetch-settings panel.
        DockManager1->OnCloseQuery = [this, previous](const QString& id) {
            if (id == DPnlFieldId) {
                DockFieldList();
                return false;
            }
            return previous ? previous(id) : true;
        };
    }
    FDPnlField->setWidget(FrFieldList);
    FDPnlField->resize(size);
    if (FrFieldList->BtnPin)
        FrFieldList->BtnPin->hide();
    FDPnlField->setFloating(true);
    FDPnlField->move(where);
    FDPnlField->show();
}

void TFormMain::DockFieldList() {
    if (!FrFieldList || !Splitter1)
        return;
    const int fieldHeight = FrFieldList->height();
    // The list is taken out of the pane before the splitter adopts it, so the pane no longer
    // refers to a widget that it does not hold.
    if (FDPnlField && FDPnlField->widget() == FrFieldList)
        FDPnlField->setWidget(nullptr);
    Splitter1->addWidget(FrFieldList);
    Splitter1->show();
    FrFieldList->show();
    if (FrFieldList->BtnPin)
        FrFieldList->BtnPin->show();
    const int total = PnlSyutoku ? PnlSyutoku->height() : Splitter1->height();
    // The table list gets what the field list leaves over, but at least 200. With a total of 600
    // and a field list of 450 the sizes become 200 and 400.
    const int tableHeight = std::max(200, total - fieldHeight);
    if (Splitter1->count() == 2)
        Splitter1->setSizes({tableHeight, std::max(0, total - tableHeight)});
    if (FDPnlField)
        FDPnlField->hide();
}

// ---- the export options

bool TFormMain::GetExcelOutOption(QString& outBookName, bool& outWithTableName) {
    if (!FFormExcelOutOption)
        FFormExcelOutOption = new TFormExcelOutOption(this);
    auto* dialog = static_cast<TFormExcelOutOption*>(FFormExcelOutOption.data());
    dialog->EdBookName->setText(FCurrentExcelBookName);
    const bool ok = dialog->exec() == QDialog::Accepted;
    outBookName = dialog->EdBookName->text();
    outWithTableName = dialog->ChBTableName->isChecked();
    return ok;
}

// ---- the window list

namespace {

// What the window list reads of a result page: a hidden child of the page that answers for it,
// so the page is reached (and goes) with it.
class TPageMenuProxy : public QWidget, public IWindowMenuPage {
public:
    TPageMenuProxy(TFormDataSet* page, QWidget* mainForm) : QWidget(page), FPage(page), FMainForm(mainForm) {
        setObjectName(QStringLiteral("WindowMenuProxy"));
        hide();
    }
    QString PageCaption() const override { return FPage->Caption(); }
    QWidget* PageMainForm() const override { return FMainForm; }
    QStringList SqlTabCaptions() const override {
        QStringList captions;
        if (FPage->FrSql && FPage->FrSql->TabCntSql)
            for (int i = 0; i < FPage->FrSql->TabCntSql->count(); ++i)
                captions << FPage->FrSql->TabCntSql->tabText(i);
        return captions;
    }
    TFormDataSet* Page() const { return FPage; }

private:
    TFormDataSet* FPage;
    // The main form is not the proxy's parent and may go before it, so this pointer is a guarded
    // one.
    QPointer<QWidget> FMainForm;
};

// Looks for an existing proxy by object name among the page's direct children, so opening the menu
// repeatedly does not pile up proxies.
QWidget* MenuProxyOf(TFormDataSet* page, QWidget* mainForm) {
    if (auto* proxy =
            page->findChild<QWidget*>(QStringLiteral("WindowMenuProxy"), Qt::FindDirectChildrenOnly))
        return proxy;
    return new TPageMenuProxy(page, mainForm);
}

// Accepts either a proxy or the page itself. Any other window, and null, gives null.
TFormDataSet* PageOfMenuTarget(QWidget* target) {
    if (auto* proxy = dynamic_cast<TPageMenuProxy*>(target))
        return proxy->Page();
    return qobject_cast<TFormDataSet*>(target);
}

} // namespace

void TFormMain::ActWindowListPopup() {
    if (!MenuWindowList)
        return;
    QList<QWidget*> pages;
    for (TFormDataSet* p : FormDataSetList())
        pages.append(MenuProxyOf(p, this));
    FillWindowListMenu(
        ActionList1, MenuWindowList, this, pages,
        [this](QWidget* form) {
            // The wait dialog is recognised by its class name, so its header is not needed here.
            return form == FFormExcelOutOption.data() || form->inherits("TThreadWaitDlg");
        },
        [this](TAction* sender) { ActShowFormExecute(FormInfoOf(sender)); });
}

void TFormMain::ActShowFormExecute(QObject* inTag) {
    auto* info = qobject_cast<TFormInfo*>(inTag);
    if (!info)
        return;
    QWidget* target = info->TargetForm.data();
    if (TFormDataSet* page = PageOfMenuTarget(target)) {
        // The page can belong to another main window, and only the window whose list holds it can
        // select it.
        auto* owner = qobject_cast<TFormMain*>(info->FormMain.data());
        (owner ? owner : this)->SelectPage(page);
        // A negative index means that no SQL tab was chosen, and the page keeps the one it shows.
        if (info->SQLIndex >= 0 && page->FrSql)
            page->FrSql->SelectSqlTab(info->SQLIndex);
    } else if (target) {
        target->show();
        target->showNormal();
        target->raise();
        target->activateWindow();
    }
    if (auto* owner = qobject_cast<TFormMain*>(info->FormMain.data()))
        owner->SetInfo();
}
