// Stand-ins for the main window's pages, commands and menus: just enough of them for the window to
// build, open SQL pages and close. The pages' own unit replaces this file as a whole.
#include "Project/Main/shell/UnitMain.h"

#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/PageControl.h"

#include <QStackedWidget>

// Opens SQL pages, docks them as tabs and finds them again through FFormDataSetList, whose entries
// pair a page with the sheet id the tab control gave it. The new-page command numbers its title
// and calls ADDDataSetForm, which lists the page, prepares and connects it, and has DockToPage
// fill in the id. ActivePage and IsActiveFormDataSet rely on that id, while OwnsPage compares only
// the pointer. An entry's Page can be null, so code that uses the page tests it first.
void TFormMain::CreatePageCommands() {
    ActNewSQLPage = ActionList1->Add(QStringLiteral("ActNewSQLPage"));
    ActNewSQLPage->SetCaption(QStringLiteral("新規ページ"));
    ActNewSQLPage->SetImageIndex(7);
    ActNewSQLPage->OnExecute = [this](TAction*) {
        ++FPageCount;
        ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true,
                       QStringLiteral("Page") + QString::number(FPageCount));
    };
}

void TFormMain::CreatePageRibbon() {}
void TFormMain::CreateBackstageLists() {}
void TFormMain::ConnectPageControl() {}

TFormDataSet* TFormMain::ADDDataSetForm(const QString& inSchemaName, const QString& inCatalogName,
                                        const QString& inTabeleName, bool inCreateNewSQLTab,
                                        TSelectMode inSelectMode, bool inShowMainPanel,
                                        const QString& inTabTitle) {
    auto* page = new TFormDataSet(nullptr, FDatMod, inSelectMode, this);
    page->SetSchemaName(inSchemaName);
    page->SetCatalogName(inCatalogName);
    page->SetCaption(inTabTitle.isEmpty() ? QStringLiteral("NewPage") : inTabTitle);
    // The entry must be listed before DockToPage runs, because DockToPage only updates entries it
    // finds. Until then id 0 marks the page as not docked.
    FFormDataSetList.push_back({page, 0});
    if (inCreateNewSQLTab)
        page->FrSql->NewSQL(inTabeleName);
    page->OnConnect();
    DockToPage(page);
    if (inShowMainPanel)
        page->PnlMainShow();
    return page;
}

void TFormMain::DockToPage(TFormDataSet* inFormDataSet) {
    const quint64 id = PageCont->AddPage(inFormDataSet, inFormDataSet->Caption());
    for (TPageEntry& e : FFormDataSetList)
        if (e.Page == inFormDataSet)
            e.SheetId = id;
    PageCont->SetActivePage(id);
    PageCont->show();
}

TFormDataSet* TFormMain::ActivePage() const {
    const quint64 id = PageCont->ActivePageId();
    // Without the id != 0 test, an active id of 0 would match a page that is listed but not docked
    // yet.
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page && e.SheetId == id && id != 0)
            return e.Page;
    return nullptr;
}

std::vector<TFormDataSet*> TFormMain::FormDataSetList() const {
    std::vector<TFormDataSet*> l;
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page)
            l.push_back(e.Page);
    return l;
}

void TFormMain::FreeAllPages() {
    // OffConnect runs before the delete, while the page is still whole. Entries are dropped
    // together after the loop, since erasing one inside it would invalidate the iteration.
    for (TPageEntry& e : FFormDataSetList)
        if (e.Page) {
            e.Page->OffConnect();
            delete e.Page.data();
        }
    FFormDataSetList.clear();
}

std::vector<TFormFloat*> TFormMain::FloatWindows() const {
    return {};
}

void TFormMain::ShowAppMenu() {
    PnlCenter->setCurrentWidget(BackstageView);
}

void TFormMain::CloseAppMenu() {
    // Index 0 is the state without the menu. AppMenuVisible tests the same index, so the two must
    // change together.
    PnlCenter->setCurrentIndex(0);
}

bool TFormMain::AppMenuVisible() const {
    return PnlCenter->currentIndex() != 0;
}

void TFormMain::RefreshBackstage() {}
void TFormMain::ClosePages(bool) {}
void TFormMain::SetCmbBoxTableList() {}
void TFormMain::CloseSchemaView() {}
void TFormMain::ClearSideLists() {
    if (FrFieldList)
        FrFieldList->Clear();
}
void TFormMain::IdleWork() {}

IFieldListMainForm* TFormMain::FieldListMainForm() {
    return nullptr;
}

bool TFormMain::IsActiveFormDataSet(const TFormDataSet& inPage) const {
    return ActivePage() == &inPage;
}

void TFormMain::ShowFetchSettings(TFormDataSet&, int) {}

bool TFormMain::OwnsPage(const TFormDataSet* inFormDataSet) const {
    for (const TPageEntry& e : FFormDataSetList)
        if (e.Page == inFormDataSet)
            return true;
    return false;
}

bool TFormMain::GetExcelOutOption(QString&, bool&) {
    return false;
}
