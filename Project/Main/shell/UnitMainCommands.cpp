// The main window's page, view, project, tool-window and window commands, their ribbon buttons
// and the page control's hooks.
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/DockManager.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/Ribbon.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/WindowMenu.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/page/ParamQueryUnit.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/shell/MainGuarded.h"
#include "Project/Main/shell/MainPageLinks.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FormSqlViewUnit.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A filter is a row of label and pattern pairs, all parted by bars. Keep the pairs whole: QtFilter
// reads two parts at a time and drops a last label that has no pattern.
const QString ProjectFilter =
    QStringLiteral("オルヴァンタプロジェクト (*.ovp)|*.ovp|すべてのファイル (*.*)|*.*");
// Used by ActDataImprotExecute when there is no connection module to give its own filter.
const QString DefaultLoadFilter =
    QStringLiteral("Advanced Data Tablegram形式(*.ADT)|*.ADT|XML形式(*.XML)|*.XML|すべて(*.*)|*.*");

// A "text (*.x)|*.x|..." filter in the form the file dialog takes.
QString QtFilter(const QString& filter) {
    // The parts alternate between label and pattern: "A|*.a;*.b|B|*.c" splits into four parts and
    // comes out as "A (*.a *.b);;B (*.c)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // The test on i + 1 keeps parts[i + 1] in range when the number of parts is odd. An empty
    // filter splits into one empty part, so the loop does not run and the result is empty.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") +
                   QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    // Qt parts the filters with two semicolons, which is why a semicolon inside a pattern was
    // turned into a space above.
    return out.join(QStringLiteral(";;"));
}

// The characters a file name may not hold here (and on the systems a project file may travel to).
QString RemoveInvalidFileNameChars(const QString& name) {
    // Characters are left out, not replaced: "a/b:c.ovp" becomes "abc.ovp". Codes below 32 are
    // control characters and go too. Give it a bare file name, never a path, since the separators
    // and a drive's colon would be lost. A name made up only of such characters comes back empty.
    QString out;
    for (QChar c : name)
        if (c.unicode() >= 32 && !QStringLiteral("\\/:*?\"<>|").contains(c))
            out += c;
    return out;
}

} // namespace

// Registers the page commands, then those of the four other Create methods, then the window list,
// and last builds the two menus. The menus and CreatePageRibbon find commands by id, so an id must
// be registered before it is named there. CreateProjectCommands also supplies the default
// OnChooseFile, which the import, open and save commands call without testing it.
void TFormMain::CreatePageCommands() {
    FieldListMainForm();
    // Turns a member handler into an Execute function that runs inside MainGuarded. Both lambdas
    // take the handler by value because they run long after this method has returned; a reference
    // to the parameter would be dead by then.
    const auto guarded = [this](void (TFormMain::*handler)()) {
        return [this, handler] { MainGuarded([this, handler] { (this->*handler)(); }); };
    };
    // Shared by the commands that work on the active page, so they are enabled and disabled
    // together.
    const auto onPage = EnabledWhen([this] { return ActivePage() != nullptr; });
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActNewSQLPage",
             .Bind = &ActNewSQLPage,
             .Caption = QStringLiteral("新規ページ"),
             .Execute = guarded(&TFormMain::ActNewSQLPageExecute),
             .ImageIndex = 7},
            {.Id = "ActDeletePage",
             .Bind = &ActDeletePage,
             .Caption = QStringLiteral("このページを閉じる"),
             .Execute = guarded(&TFormMain::ActDeletePageExecute),
             .Update = onPage,
             .ImageIndex = 21},
            {.Id = "ActDeleteOtherPage",
             .Bind = &ActDeleteOtherPage,
             .Caption = QStringLiteral("すべての残りのページを閉じる"),
             .Execute = [this] { MainGuarded([this] { ClosePages(true); }); },
             .Update = EnabledWhen([this] { return PageCont && PageCont->count() > 1; }),
             .ImageIndex = 22},
            {.Id = "ActDeleteAllPage",
             .Bind = &ActDeleteAllPage,
             .Caption = QStringLiteral("すべてのページを閉じる"),
             .Execute = [this] { MainGuarded([this] { ClosePages(false); }); },
             .Update = EnabledWhen([this] { return PageCont && PageCont->count() > 0; }),
             .ImageIndex = 23},
            {.Id = "ActPageNameChange",
             .Bind = &ActPageNameChange,
             .Caption = QStringLiteral("タブ名変更"),
             .Execute =
                 [this] {
                     // The page is only tested here; RenameActivePage finds it by itself. The
                     // tab's present text is the starting value of the input box, and cancelling
                     // the box leaves the tab as it was.
                     MainGuarded([this] {
                         TFormDataSet* page = ActivePage();
                         if (!page)
                             return;
                         QString name = PageCont->tabText(PageCont->currentIndex());
                         if (MyInputQuery(QStringLiteral("ページ名"),
                                          QStringLiteral("名前を入力してください。"), name))
                             RenameActivePage(name);
                     });
                 },
             .Update = onPage,
             .ImageIndex = 24},
            // The active tab is taken at once: it follows the mouse and drops where the next click
            // lands, in this window's tabs or a floating window's, as if it had been pulled out of
            // its bar.
            {.Id = "ActPageMove",
             .Bind = &ActPageMove,
             .Caption = QStringLiteral("位置変更"),
             .Execute =
                 [this] {
                     // StartDrag takes the page's id, not its tab index, so the two must not be
                     // swapped here. Without an active page there is nothing to take hold of.
                     MainGuarded([this] {
                         if (ActivePage())
                             PageCont->StartDrag(PageCont->ActivePageId());
                     });
                 },
             .Update = onPage,
             .ImageIndex = 25},
            {.Id = "ActPageFloat",
             .Bind = &ActPageFloat,
             .Caption = QStringLiteral("フローティング"),
             .Execute = [this] { MainGuarded([this] { FloatPage(ActivePage()); }); },
             .Update = onPage,
             .ImageIndex = 26},
            {.Id = "ActPageBack",
             .Bind = &ActPageBack,
             .Caption = QStringLiteral("戻る"),
             .Execute = guarded(&TFormMain::ActPageBackExecute),
             .Update = EnabledWhen([this] { return FHistory.CanBack(); }),
             .ImageIndex = 27},
            {.Id = "ActPageFoward",
             .Bind = &ActPageFoward,
             .Caption = QStringLiteral("進む"),
             .Execute = guarded(&TFormMain::ActPageFowardExecute),
             .Update = EnabledWhen([this] { return FHistory.CanForward(); }),
             .ImageIndex = 28},
            {.Id = "ActDataImprot",
             .Bind = &ActDataImprot,
             .Caption = QStringLiteral("データ読込"),
             .Execute = guarded(&TFormMain::ActDataImprotExecute),
             .Update = EnabledWhen([this] { return ConnectionMod() != nullptr; }),
             .ImageIndex = 31},
            {.Id = "ActDataSetSave",
             .Bind = &ActDataSetSave,
             .Caption = QStringLiteral("保存"),
             .Execute =
                 [this] {
                     // The page is looked up when the command runs, not when it is registered, so
                     // the save goes to the page that is current at that moment.
                     MainGuarded([this] {
                         if (TFormDataSet* page = GetCurrentFormDataSet())
                             page->ActApplyUpdatesExecute();
                     });
                 },
             .Update = EnabledWhen([this] {
                 // The page itself decides whether it has something to save; with no current page
                 // the command is disabled.
                 TFormDataSet* page = GetCurrentFormDataSet();
                 return page && page->ActApplyUpdatesUpdate();
             }),
             .ImageIndex = 29,
             .ShortCut = QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
            {.Id = "ActPageJyouken",
             .Bind = &ActPageJyouken,
             .Caption = QStringLiteral("取得条件"),
             .Execute =
                 [this] {
                     // Both calls are needed: show() brings back a hidden panel, while raise()
                     // brings forward one that is already shown but covered by a sibling.
                     if (DPnlSyutoku) {
                         DPnlSyutoku->show();
                         DPnlSyutoku->raise();
                     }
                 },
             .ImageIndex = 162},
            {.Id = "ActPageJyoukenPage",
             .Bind = &ActPageJyoukenPage,
             .Caption = QStringLiteral("取得条件ページ"),
             .Execute =
                 [this] {
                     // Works on the tab at FMouseClickPageIndex, which need not be the active one.
                     // The page's schema, catalog and table names are turned into an index in the
                     // connection's table list, and that table is made the current one.
                     MainGuarded([this] {
                         TFormDataSet* page = PageOfSheet(PageCont->PageIdAt(FMouseClickPageIndex));
                         TCustomConnectionMod* mod = ConnectionMod();
                         if (!page || !mod)
                             return;
                         // ApplyCurrentTable runs only when SetCurrentTableIndex answers true;
                         // otherwise the table in use is left alone.
                         if (SetCurrentTableIndex(mod->GetTableIndex(page->SchemaName(), page->CatalogName(),
                                                                     page->DBTableName())))
                             ApplyCurrentTable();
                         ActShowJyouken->Execute();
                     });
                 },
             .Update = EnabledWhen([this] {
                 // Updates can run when there is no page control, hence the test before the tab is
                 // looked up. The index is resolved to a page afresh on each update, so the answer
                 // follows the tab last clicked.
                 TFormDataSet* page =
                     PageCont ? PageOfSheet(PageCont->PageIdAt(FMouseClickPageIndex)) : nullptr;
                 TCustomConnectionMod* mod = ConnectionMod();
                 // Index 0 is a valid table, so the test is for zero or more and not for nonzero.
                 // A page whose names match no table of the connection gives a negative index and
                 // leaves the command disabled.
                 return page && mod &&
                        mod->GetTableIndex(page->SchemaName(), page->CatalogName(), page->DBTableName()) >= 0;
             }),
             .ImageIndex = 162},
            {.Id = "ActShowJyouken",
             .Bind = &ActShowJyouken,
             .Caption = QStringLiteral("ActShowJyouken"),
             .Execute = [] {}},
            {.Id = "ActTree",
             .Bind = &ActTree,
             .Caption = QStringLiteral("ツリー表示"),
             .Execute =
                 [this] {
                     if (DPnlTree) {
                         DPnlTree->show();
                         DPnlTree->raise();
                     }
                 },
             .ImageIndex = 35},
        });

    // These come before the ribbon is built: CreatePageRibbon places commands of the tool-window,
    // view and project groups by their ids.
    CreateToolWindowCommands();
    CreateViewCommands();
    CreateProjectCommands();
    CreateEditCommands();

    // The lambda of ActShowForm reads the member when the command runs. The row can therefore
    // refer to the very command it is creating, whose pointer is not there yet while the table is
    // being built.
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActWindowList",
                                        .Bind = &ActWindowList,
                                        .Caption = QStringLiteral("ウィンドウ"),
                                        .ImageIndex = 88},
                                       {.Id = "ActShowForm",
                                        .Bind = &ActShowForm,
                                        .Caption = QStringLiteral("ActShowForm"),
                                        .Execute = [this] { ActShowFormExecute(FormInfoOf(ActShowForm)); }},
                                   });
    // One menu serves both the command's action and the ribbon's drop-down button, so
    // CreatePageRibbon has to run after this line. The window is its parent and frees it.
    MenuWindowList = new QMenu(this);
    // ActWindowListPopup runs every time the menu is about to open, not once at start, so the
    // entries can match the windows of that moment.
    connect(MenuWindowList, &QMenu::aboutToShow, this,
            [this] { MainGuarded([this] { ActWindowListPopup(); }); });
    ActWindowList->Action()->setMenu(MenuWindowList);

    // The entries are named by id and refer to the commands registered above, so each keeps the
    // caption and the enabled state of its command. The order of the ids is the order in the menu.
    PopupMenuPage = new QMenu(this);
    AddCommands(PopupMenuPage, *ActionList1,
                {"ActDeletePage", "ActDeleteOtherPage", "ActDeleteAllPage", "ActPageNameChange",
                 "ActPageMove", "ActPageFloat", "ActPageJyoukenPage"});
}

// The windows opened from here are made on first use and reused afterwards: the script window in
// its row below, the parameter query window in ShowParamQuery.
void TFormMain::CreateToolWindowCommands() {
    // The query builder and the schema window, schema.ini generator, bulk insert and stored
    // procedure windows are not part of this build yet: their commands stay disabled until their
    // windows exist. Each tool window is made and shown here, captioned with ToolWindowCaption.
    const auto notYet = [](const char* id, TAction** bind, const QString& caption, int image) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = [] {},
                           .Update = EnabledWhen([] { return false; }),
                           .ImageIndex = image};
    };
    // The field list's viewer of view definitions: shown only while it exists.
    TCommandDef viewDef{.Id = "ActShowVeiwDefForm",
                        .Bind = &ActShowVeiwDefForm,
                        .Caption = QStringLiteral("View定義"),
                        .Execute =
                            [this] {
                                // The viewer belongs to the field list and can be gone since the
                                // last update, so it is asked for again here and a missing one
                                // ends the command quietly.
                                TFormSqlView* view = FrFieldList ? FrFieldList->SqlViewForm() : nullptr;
                                if (!view)
                                    return;
                                // show() alone leaves a minimized window minimized, so it is
                                // restored first.
                                if (view->isMinimized())
                                    view->showNormal();
                                view->show();
                                view->raise();
                            },
                        .Update =
                            [this](TAction& a) {
                                // Sets two states, which is why it does not use EnabledWhen:
                                // without a viewer the command disappears from the menu instead of
                                // standing there greyed out.
                                const bool exists = FrFieldList && FrFieldList->SqlViewForm();
                                a.SetVisible(exists);
                                a.SetEnabled(exists);
                            },
                        .ImageIndex = 87,
                        .Visible = false};
    RegisterCommands(
        *ActionList1,
        {
            notYet("ActQueryBuilder", &ActQueryBuilder, QStringLiteral("クエリビルダー"), 36),
            notYet("ActShowAllSchema", &ActShowAllSchema, QStringLiteral("スキーマ情報"), 39),
            {.Id = "ActShowSqlLog",
             .Bind = &ActShowSqlLog,
             .Caption = QStringLiteral("SQLログ表示"),
             .Execute = [this] { MainGuarded([this] { ActShowSqlLogExecute(); }); },
             .ImageIndex = 40},
            notYet("ActShowMakeSchemaIni", &ActShowMakeSchemaIni, QStringLiteral("CSV読込用スキーマ生成"),
                   41),
            {.Id = "ActParamQuery",
             .Bind = &ActParamQuery,
             .Caption = QStringLiteral("パラメータクエリ一括実行"),
             .Execute = [this] { ShowParamQuery(); },
             .Update = [this](TAction& a) { ActDisConnectUpdate(&a); },
             .ImageIndex = 42},
            {.Id = "ActScriptExec",
             .Bind = &ActScriptExec,
             .Caption = QStringLiteral("スクリプト実行"),
             .Execute =
                 [this] {
                     // The cast gives null before the first run, and a window is then made. Later
                     // runs find the same window, so its content is still there when it is shown
                     // again.
                     auto* form = qobject_cast<TFormScript*>(FFormScript.data());
                     if (!form) {
                         form = new TFormScript(this, nullptr, FDatMod);
                         // The editor's menu is fetched through this hook when it is needed, not
                         // handed over once at creation.
                         form->OnEditorPopup = [this] { return EditorPopupMenu(); };
                         FFormScript = form;
                     }
                     // Set on every run and not only at creation, so the prefix follows the main
                     // window's present title.
                     ToolWindowCaption(form, QStringLiteral("スクリプト"));
                     if (form->isMinimized())
                         form->showNormal();
                     else
                         form->show();
                     // raise() puts the window on top of the others and activateWindow() asks for
                     // the keyboard focus; neither does the work of the other.
                     form->raise();
                     form->activateWindow();
                 },
             .Update = EnabledWhen([this] {
                 // Needs a connection, and one that says it can run scripts; without either the
                 // command is disabled.
                 TCustomConnectionMod* conn = ConnectionMod();
                 return conn && conn->SupportScript();
             }),
             .ImageIndex = 123},
            notYet("ActBulkInsert", &ActBulkInsert, QStringLiteral("バルクインサート"), 43),
            notYet("ActStoredProc", &ActStoredProc, QStringLiteral("ストアードプロシージャ"), 44),
            viewDef,
        });
}

// Opens this window's parameter query form, making it on the first call and reusing it later. The
// connection module is handed over only when the form is made, while the list of pages is gathered
// anew each time the form calls OnListData.
void TFormMain::ShowParamQuery() {
    auto* form = qobject_cast<TFormParamQuery*>(FFormParamQuery.data());
    if (!form) {
        // A window of its own (no Qt parent); this window frees it when it goes.
        form = new TFormParamQuery(nullptr, FDatMod);
        // Every page of every open main window can give the rows.
        form->OnListData = [this] {
            // The list is flat: a heading row for each main window, with a null page, followed by
            // its pages, indented by one space. A window titled Sales with pages A and B gives
            // "[Sales]", " A" and " B". Whoever reads the list must expect the null page of a
            // heading.
            std::vector<TParamQueryDataEntry> entries;
            QList<TFormMain*> mains;
            if (FMdiMain) {
                // The frame hands out its windows through the IMainForm interface. The cast picks
                // those that are TFormMain, whose page lists can be read here, and passes over
                // other kinds.
                for (IMainForm* m : FMdiMain->MainForms())
                    if (auto* main = dynamic_cast<TFormMain*>(m))
                        mains << main;
            }
            // Without a frame, or when the frame does not list this window, its own pages would be
            // missing. The test avoids listing the window twice, and a window added this way comes
            // first.
            if (!mains.contains(this))
                mains.prepend(this);
            for (TFormMain* main : mains) {
                entries.push_back({u'[' + main->windowTitle() + u']', nullptr});
                // An entry can be without a page; it is left out, so that a null page in the
                // result stands for a heading only.
                for (const TPageEntry& e : main->FFormDataSetList)
                    if (e.Page)
                        entries.push_back({u' ' + e.Page->Caption(), e.Page});
            }
            return entries;
        };
        FFormParamQuery = form;
    }
    // Renewed on each call, as for the script window, because the main window's title may have
    // changed since the last one.
    ToolWindowCaption(form, QStringLiteral("パラメータクエリ実行"));
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

// Gives a tool window the title of this window, a colon and its own caption, such as "Sales:Log"
// for a window titled Sales. A null tool is ignored. Pass the bare caption, not the tool's present
// title, which already holds the prefix.
void TFormMain::ToolWindowCaption(QWidget* inTool, const QString& inOwnCaption) {
    // Built from the tool's own caption each time, so opening it twice never repeats the prefix.
    if (inTool)
        inTool->setWindowTitle(windowTitle() + QLatin1Char(':') + inOwnCaption);
}

void TFormMain::ShowQueryBuilder() {
    // No query builder in this build: ActQueryBuilder stays disabled.
}

void TFormMain::ShowQueryBuilder(TFrameSql*, const QString&) {
    // No query builder in this build.
}

void TFormMain::QueryBuilderMetadataRefreshed(QObject* Sender) {
    // Only a builder that is not the sender reloads; none exists in this build.
    Q_UNUSED(Sender);
}

// The toggles keep their state in different ways. ActJapanese and ActShowNull flip their own check
// mark, ActEditEnterSync mirrors a shared setting, and ActAlwaysShowEdit leaves the flip to
// AutoCheck. Look at which kind a row is before changing its Execute.
void TFormMain::CreateViewCommands() {
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActJapanese",
             .Bind = &ActJapanese,
             .Caption = QStringLiteral("論理名表示"),
             .Execute =
                 [this] {
                     // The check mark is flipped first, and everything after reads the new state
                     // from it: the image (37 when checked, 38 when not), then the connection
                     // module, then each page. The module is switched before the pages, so a page
                     // that asks it while switching meets the new mode.
                     MainGuarded([this] {
                         TWaitCursor wait;
                         TAction* a = ActJapanese;
                         a->SetChecked(!a->Checked());
                         a->SetImageIndex(a->Checked() ? 37 : 38);
                         if (FDatMod)
                             FDatMod->SetJapaneseMode(a->Checked());
                         for (TFormDataSet* page : FormDataSetList())
                             page->SetJapaneseMode(a->Checked());
                         if (FrTableList) {
                             FrTableList->SetUseJapaneseDef(FDatMod && FDatMod->GetJapaneseModeEnabled());
                             // Fills the table list again, after the setting it depends on has
                             // been passed on.
                             FrTableList->SetList();
                         }
                     });
                 },
             .Update = EnabledWhen([this] { return FDatMod && FDatMod->GetJapaneseModeEnabled(); }),
             .ImageIndex = 38},
            {.Id = "ActShowNull",
             .Bind = &ActShowNull,
             .Caption = QStringLiteral("<NULL>を表示"),
             .Execute =
                 [this] {
                     // There is no AutoCheck on this row, so the flip is made by hand, before the
                     // loop that hands the new state to the pages. It starts out checked, so the
                     // first run turns the display of NULL off.
                     ActShowNull->SetChecked(!ActShowNull->Checked());
                     for (TFormDataSet* page : FormDataSetList())
                         SetPageShowNull(*page, ActShowNull->Checked());
                 },
             .ImageIndex = 32,
             .Checked = true},
            {.Id = "ActEditEnterSync",
             .Bind = &ActEditEnterSync,
             .Caption = QStringLiteral("エディット選択同期"),
             .Execute =
                 [this] {
                     // The setting is the true state and the check mark only shows it. It is not a
                     // member of this window, so something else can change it; Update therefore
                     // copies it back into the check mark each time.
                     SimpleGridSettei.SelectSync = !SimpleGridSettei.SelectSync;
                     ActEditEnterSync->SetChecked(SimpleGridSettei.SelectSync);
                 },
             .Update = [](TAction& a) { a.SetChecked(SimpleGridSettei.SelectSync); },
             .ImageIndex = 47},
            // The aggregate view paints with the user style sheet, so that is the one edited: the
            // grid's own style command does it.
            {.Id = "ActStyleEdit",
             .Bind = &ActStyleEdit,
             .Caption = QStringLiteral("スタイル編集"),
             .Execute =
                 [this] {
                     // The same three conditions as in Update, tested again because the active
                     // page, its grid or the grid's mode can differ by the time the command runs.
                     TFormDataSet* page = ActivePage();
                     if (page && page->FrDBGrid && page->FrDBGrid->GrvMode() == TGrvMode::gmSyukei)
                         page->FrDBGrid->ActQGStyleEditor->Execute();
                 },
             .Update = EnabledWhen([this] {
                 // Enabled only while the active page has a grid and that grid is in the gmSyukei
                 // mode.
                 TFormDataSet* page = ActivePage();
                 return page && page->FrDBGrid && page->FrDBGrid->GrvMode() == TGrvMode::gmSyukei;
             }),
             .ImageIndex = 48},
            {.Id = "ActZoomIn",
             .Bind = &ActZoomIn,
             .Caption = QStringLiteral("拡大"),
             .Execute = [this] { ActZoomInExecute(); },
             .ImageIndex = 50},
            {.Id = "ActZoomOut",
             .Bind = &ActZoomOut,
             .Caption = QStringLiteral("縮小"),
             .Execute = [this] { ActZoomOutExecute(); },
             .ImageIndex = 51},
            // The command toggles its state and every page follows it, as the show-NULL command
            // does.
            {.Id = "ActAlwaysShowEdit",
             .Bind = &ActAlwaysShowEdit,
             .Caption = QStringLiteral("常に編集モード"),
             .Execute =
                 [this] {
                     // No SetChecked here, unlike in ActShowNull: AutoCheck takes care of the
                     // flip, and a second one would cancel it.
                     for (TFormDataSet* page : FormDataSetList())
                         page->SetAlwaysShowEditor(ActAlwaysShowEdit->Checked());
                 },
             .ImageIndex = 46,
             .AutoCheck = true},
        });
}

// Scales by inMul / inDiv, so inDiv must not be zero. It goes through all the forms in the
// registry, not only this window: zooming in one window changes the others as well.
void TFormMain::ZoomForms(int inMul, int inDiv) {
    // Each form's own controls grow or shrink, their text with them; the children follow the font
    // of the control they sit in. Sizes are kept as real numbers in a property so that zooming in
    // and out again comes back to the size it started from.
    for (QWidget* form : TFormRegistry::Instance().OpenForms()) {
        // Only direct children are scaled, since Qt passes a font on to the widgets inside. Going
        // deeper would scale twice: a child goes from 10 to 12.5 points, a widget inside it
        // inherits 12.5 and would then be raised to 15.625.
        for (QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A child that is a window of its own, such as a dialog, is not part of this form's
            // surface and is left alone.
            if (child->isWindow())
                continue;
            bool has = false;
            double size = child->property("OrvantaZoomPointSize").toDouble(&has);
            if (!has || size <= 0)
                size = child->font().pointSizeF();
            // A font set in pixels has no point size and Qt reports -1 for it; such a control is
            // skipped altogether, its width and height included.
            if (size <= 0)
                continue;
            // With 100 and 80, a size of 9 becomes 11.25; with 80 and 100 it is 9 again. The
            // fraction is kept in the property, so the next step starts from the exact value
            // whatever size the font reports.
            size = size * inMul / inDiv;
            child->setProperty("OrvantaZoomPointSize", size);
            QFont f = child->font();
            f.setPointSizeF(size);
            child->setFont(f);
            // Inside a layout the layout sets the size and would undo a resize, so only freely
            // placed controls are resized. The multiplication must come before the division, as
            // these are whole numbers: 200 * 80 / 100 is 160, whereas 80 / 100 by itself would be
            // 0.
            if (!child->parentWidget() || !child->parentWidget()->layout())
                child->resize(child->width() * inMul / inDiv, child->height() * inMul / inDiv);
        }
    }
}

void TFormMain::ActZoomInExecute() {
    // A factor of 1.25, the exact inverse of the 0.8 used for zooming out, so one step in and one
    // step out cancel each other. Change the two pairs together.
    ZoomForms(100, 80);
}

void TFormMain::ActZoomOutExecute() {
    ZoomForms(80, 100);
}

// Registers the commands for projects, connections, closing and the application menu, and installs
// a default file chooser. The commands that belong to the frame are passed on to it, and without a
// frame they do nothing.
void TFormMain::CreateProjectCommands() {
    // The frame's commands of the same role: this window's command runs the frame's and is
    // enabled as the frame's is.
    const auto frameExecute = [this](const char* id) {
        // Keeps the pointer to the id, not a copy of the text, so the id must be a string literal,
        // which lives as long as the program. The frame's command is looked up at each run.
        return [this, id] {
            if (FMdiMain)
                CommandById(*FMdiMain->ActionList, QString::fromLatin1(id)).Execute();
        };
    };
    const auto frameUpdate = [this](const char* id) {
        return [this, id](TAction& a) {
            TAction* theirs =
                FMdiMain ? &CommandById(*FMdiMain->ActionList, QString::fromLatin1(id)) : nullptr;
            // The frame's command is brought up to date first; otherwise its enabled state could
            // be an old one when it is copied below. Without a frame this window's command is
            // disabled.
            if (theirs)
                theirs->Update();
            a.SetEnabled(theirs && theirs->Enabled());
        };
    };
    // The four connection commands differ only in the mode they pass. The closing of the
    // application menu goes along as a function, so the frame chooses the moment for it.
    const auto connectExecute = [this](TPanelMode mode) {
        return [this, mode] {
            MainGuarded([this, mode] {
                if (FMdiMain)
                    FMdiMain->NewConnectionExecute(this, mode, [this] { CloseAppMenu(); });
            });
        };
    };
    RegisterCommands(*ActionList1,
                     {
                         // Without a loader hook there is nothing to load with: the command stays disabled.
                         {.Id = "ActOpenProject",
                          .Bind = &ActOpenProject,
                          .Caption = QStringLiteral("プロジェクトを開く"),
                          .Execute = [this] { MainGuarded([this] { ActOpenProjectExecute(); }); },
                          .Update = EnabledWhen([this] { return bool(OnLoadProject); }),
                          .ImageIndex = 52},
                         // Without the frame's project loader the command stays disabled rather than open
                         // a window that shows nothing of the file.
                         {.Id = "ActOpenProjectRibbon",
                          .Bind = &ActOpenProjectRibbon,
                          .Caption = QStringLiteral("プロジェクトを開く"),
                          .Execute =
                              [this] {
                                  // The condition of Update is tested again, so that the file
                                  // dialog does not open when there is nothing that could load the
                                  // project.
                                  MainGuarded([this] {
                                      if (!FMdiMain || !FMdiMain->CanOpenProject())
                                          return;
                                      QString name;
                                      if (!OnChooseFile(name, QStringLiteral("プロジェクトを開く"),
                                                        ProjectFilter, QStringLiteral("ovp"), false))
                                          return;
                                      // The frame is tested a second time because the file dialog
                                      // handles other events while it is open, and the frame can
                                      // have gone in the meantime.
                                      if (FMdiMain)
                                          FMdiMain->OpenProject(name, [this] { CloseAppMenu(); });
                                  });
                              },
                          .Update = EnabledWhen([this] { return FMdiMain && FMdiMain->CanOpenProject(); }),
                          .ImageIndex = 52},
                         {.Id = "ActSaveProject",
                          .Bind = &ActSaveProject,
                          .Caption = QStringLiteral("プロジェクトを保存"),
                          .Execute = [this] { MainGuarded([this] { ActSaveProjectExecute(); }); },
                          .Update = EnabledWhen([this] { return ConnectionMod() && bool(OnSaveProject); }),
                          .ImageIndex = 53},
                         {.Id = "ActCloseProject",
                          .Bind = &ActCloseProject,
                          .Caption = QStringLiteral("プロジェクトを閉じる"),
                          .Execute =
                              [this] {
                                  // The flag must be set before close(), which runs the close
                                  // event before it returns; set afterwards, it would come too
                                  // late for that handler. ActClose closes without the flag, and
                                  // this is the only difference between the two commands.
                                  FClosingProcect = true;
                                  close();
                              },
                          .ImageIndex = 54},
                         {.Id = "ActClose",
                          .Bind = &ActClose,
                          .Caption = QStringLiteral("終了"),
                          .Execute = [this] { close(); },
                          .ImageIndex = 55},
                         {.Id = "ActExit",
                          .Bind = &ActExit,
                          .Caption = QStringLiteral("終了"),
                          .Execute =
                              [this] {
                                  // The menu is closed first. The message is posted, not sent, so
                                  // the frame acts on it after this command has returned and not
                                  // while this window is still in the middle of it.
                                  CloseAppMenu();
                                  if (FMdiMain)
                                      PostMessage(FMdiMain, WM_TERMINATEAPP);
                              },
                          .ImageIndex = 56},
                         {.Id = "ActShowAppMenu",
                          .Bind = &ActShowAppMenu,
                          .Caption = QStringLiteral("メニュー"),
                          .Execute = [this] { ShowAppMenu(); },
                          .Hint = QStringLiteral("メインメニュー")},
                         {.Id = "ActShowAppMenu2",
                          .Bind = &ActShowAppMenu2,
                          .Caption = QStringLiteral("アプリケーションメニュー"),
                          .Execute = [this] { ShowAppMenu(); }},
                         {.Id = "ActSettei",
                          .Bind = &ActSettei,
                          .Caption = QStringLiteral("設定"),
                          .Execute = frameExecute("ActDatasetSettei"),
                          .Update = frameUpdate("ActDatasetSettei"),
                          .ImageIndex = 57},
                         {.Id = "ActAbout",
                          .Bind = &ActAbout,
                          .Caption = QStringLiteral("情報"),
                          .Execute = frameExecute("ActAbout"),
                          .Update = frameUpdate("ActAbout"),
                          .ImageIndex = 60},
                         {.Id = "ActShowHelp",
                          .Bind = &ActShowHelp,
                          .Caption = QStringLiteral("ヘルプ"),
                          .Execute = frameExecute("ActShowHelp"),
                          .Update = frameUpdate("ActShowHelp"),
                          .ImageIndex = 61},
                         {.Id = "ActShowKeyMap",
                          .Bind = &ActShowKeyMap,
                          .Caption = QStringLiteral("SQLエディタのキー操作"),
                          .Execute = frameExecute("ActShowKeyMap"),
                          .Update = frameUpdate("ActShowKeyMap"),
                          .ImageIndex = 45},
                         {.Id = "ActAllSave",
                          .Bind = &ActAllSave,
                          .Caption = QStringLiteral("一括保存"),
                          .Execute = [] {},
                          .Visible = false},
                         {.Id = "ActConnectDB",
                          .Bind = &ActConnectDB,
                          .Caption = QStringLiteral("データベース"),
                          .Execute = connectExecute(TPanelMode::smDB),
                          .ImageIndex = 62},
                         {.Id = "ActConnectExcel",
                          .Bind = &ActConnectExcel,
                          .Caption = QStringLiteral("Excel"),
                          .Execute = connectExecute(TPanelMode::smExcel),
                          .ImageIndex = 63},
                         {.Id = "ActConnectAccess",
                          .Bind = &ActConnectAccess,
                          .Caption = QStringLiteral("Access"),
                          .Execute = connectExecute(TPanelMode::smAccess),
                          .ImageIndex = 64},
                         {.Id = "ActConnectCSV",
                          .Bind = &ActConnectCSV,
                          .Caption = QStringLiteral("CSV"),
                          .Execute = connectExecute(TPanelMode::smCSV),
                          .ImageIndex = 65},
                         {.Id = "ActConnectNon",
                          .Bind = &ActConnectNon,
                          .Caption = QStringLiteral("接続無し"),
                          .Execute =
                              [this] {
                                  // The menu is closed directly here, because CreateNewMainForm
                                  // takes no function to do it, unlike NewConnectionExecute.
                                  MainGuarded([this] {
                                      CloseAppMenu();
                                      if (FMdiMain)
                                          FMdiMain->CreateNewMainForm();
                                  });
                              },
                          .ImageIndex = 66},
                     });

    // Installed only when nobody has set a chooser before, so another one must be in place before
    // this method runs, or replace this one later. The contract for any chooser: ioFileName holds
    // the proposal on entry and the chosen file when the answer is true.
    if (!OnChooseFile)
        OnChooseFile = [this](QString& ioFileName, const QString& inTitle, const QString& inFilter,
                              const QString& inDefaultExt, bool inSave) {
            QFileDialog dialog(this, inTitle, ioFileName, QtFilter(inFilter));
            dialog.setAcceptMode(inSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            // ExistingFile refuses a name that does not exist, as opening needs; AnyFile lets the
            // user type a new name when saving.
            dialog.setFileMode(inSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            // Added by the dialog to a name typed without an ending: "work" becomes "work.ovp"
            // with the ending ovp. An empty ending adds nothing.
            dialog.setDefaultSuffix(inDefaultExt);
            if (!ioFileName.isEmpty())
                dialog.selectFile(ioFileName);
            // On cancel the caller's file name is left as it was; the callers simply return on
            // false.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            ioFileName = dialog.selectedFiles().constFirst();
            return true;
        };
}

void TFormMain::ActNewSQLPageExecute() {
    // The number only goes up here and is not taken from the pages now open, so closing Page2 does
    // not make the next page Page2 again. It is raised before use: from 0 the first caption is
    // Page1.
    ++FPageCount;
    TFormDataSet* page = ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true,
                                        QStringLiteral("Page") + QString::number(FPageCount));
    // A new SQL page is there to be written in: the typing goes to its editor, not to whatever
    // held the focus before (the table list would take it as a search and Enter as an open).
    if (page && page->FrSql && page->FrSql->Editor1)
        page->FrSql->Editor1->setFocus(Qt::OtherFocusReason);
}

// Asks for a data file and opens it in a new page. The page is made only after a file has been
// chosen, so cancelling leaves no empty page behind.
void TFormMain::ActDataImprotExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    // The connection module gives the file kinds it can load. Without one the general filter is
    // used and no default ending is set.
    const QString filter = mod ? mod->LoadFileFilter() : DefaultLoadFilter;
    const QString ext = mod ? mod->LoadDefaultFileExt() : QString();
    QString name;
    if (!OnChooseFile(name, QStringLiteral("データ読込"), filter, ext, false))
        return;
    // The tab is named after the file without its folder and last ending only: "sales.east.xml"
    // gives "sales.east".
    TFormDataSet* page = ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smFile, true,
                                        QFileInfo(name).completeBaseName());
    page->LoadFromFile(name);
}

// Asks for the file and leaves the loading to LoadProjectFile, which can also be called with a
// name already known. The hook is tested first, so no dialog opens when nothing could load the
// choice.
void TFormMain::ActOpenProjectExecute() {
    if (!OnLoadProject)
        return;
    QString name;
    if (!OnChooseFile(name, QStringLiteral("プロジェクトを開く"), ProjectFilter, QStringLiteral("ovp"),
                      false))
        return;
    LoadProjectFile(name);
}

void TFormMain::LoadProjectFile(const QString& name) {
    if (!OnLoadProject)
        return;
    {
        // While the loader opens pages, each change of tab would otherwise run PageContChange; the
        // handler in ConnectPageControl tests this flag. The old value is kept and put back
        // instead of false, so a load inside another suspended stretch does not end the outer one
        // too soon. The guard restores it even if the loader throws.
        const bool was = FPageChangeSuspended;
        FPageChangeSuspended = true;
        const auto restore = qScopeGuard([this, was] { FPageChangeSuspended = was; });
        TWaitCursor wait;
        OnLoadProject(*this, name);
    }
    // Runs once for the tab that ended up current, in place of the calls held back during the
    // load. It stands outside the block so that the flag has its former value again by now.
    PageContChange();
}

void TFormMain::ActSaveProjectExecute() {
    if (!OnSaveProject || !FDatMod)
        return;
    // A project that already has a file proposes that file; a new one proposes the connection's
    // name with the project ending.
    QString proposed = FProjectFileName;
    if (proposed.isEmpty())
        proposed = FDatMod->ConnectionName() + QStringLiteral(".ovp");
    // Only the file name is cleaned of characters, and the folder is put back in front of it. For
    // a bare name QFileInfo gives "." as the path; a new project's name then stays bare: a
    // connection "db:main" proposes "dbmain.ovp".
    const QFileInfo info(proposed);
    QString name = info.path() == QStringLiteral(".") && FProjectFileName.isEmpty()
                       ? RemoveInvalidFileNameChars(info.fileName())
                       : info.dir().filePath(RemoveInvalidFileNameChars(info.fileName()));
    if (!OnChooseFile(name, QStringLiteral("プロジェクトを保存"), ProjectFilter, QStringLiteral("ovp"), true))
        return;
    // Asked only after a file has been chosen, so a cancelled save raises no further question. Any
    // answer other than Yes saves without the data.
    const bool withData = MyMessageDlg(QStringLiteral("データも保存しますか？"), TMsgDlgType::mtConfirmation,
                                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
    // Starts after both dialogs, so the wait cursor is not shown while the user still has to
    // answer.
    TWaitCursor wait;
    OnSaveProject(*this, name, withData);
}

// Puts the commands on the main tab of the ribbon. CreatePageCommands must have run before, since
// the commands are found by id and MenuWindowList must exist. Without a ribbon nothing is done,
// and the two drop-down commands are not registered either.
void TFormMain::CreatePageRibbon() {
    if (!Ribbon1)
        return;
    const int t = RibbonTabMain;
    const auto command = [this](const char* id) {
        return &CommandById(*ActionList1, QString::fromLatin1(id));
    };
    // The tool windows and the rarer view commands sit in two drop-downs, so the row stays
    // readable in a window of ordinary width.
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActToolWindows", .Caption = QStringLiteral("ツール"), .Execute = [] {}, .ImageIndex = 30},
            {.Id = "ActViewMenu", .Caption = QStringLiteral("表示"), .Execute = [] {}, .ImageIndex = 34},
        });
    // Makes a new menu for each drop-down, owned by this window, with the commands in the order of
    // the ids. The ids have to be registered already.
    const auto menuOf = [this](std::initializer_list<const char*> ids) {
        auto* menu = new QMenu(this);
        AddCommands(menu, *ActionList1, ids);
        return menu;
    };
    Ribbon1->AddSeparator(t);
    Ribbon1->AddLargeButton(t, command("ActNewSQLPage"));
    Ribbon1->AddSmallButton(t, command("ActDataImprot"));
    Ribbon1->AddSmallButton(t, command("ActDataSetSave"));
    Ribbon1->AddSmallButton(t, command("ActPageJyouken"));
    Ribbon1->AddSeparator(t);
    // ActToolWindows only lends its caption and image to the button: its Execute is empty, and the
    // work lies in the commands of the menu. The same holds for ActViewMenu.
    Ribbon1->AddLargeButton(t, command("ActToolWindows"), TRibbon::TButtonKind::DropDown,
                            menuOf({"ActQueryBuilder", "ActScriptExec", "ActShowSqlLog", "ActShowAllSchema",
                                    "ActParamQuery", "ActBulkInsert", "ActStoredProc", "ActShowMakeSchemaIni",
                                    "ActShowVeiwDefForm", "ActShowKeyMap"}));
    Ribbon1->AddSeparator(t);
    Ribbon1->AddSmallButton(t, command("ActJapanese"));
    Ribbon1->AddSmallButton(t, command("ActShowNull"));
    Ribbon1->AddSmallButton(
        t, command("ActViewMenu"), TRibbon::TButtonKind::DropDown,
        menuOf({"ActAlwaysShowEdit", "ActEditEnterSync", "ActStyleEdit", "ActZoomIn", "ActZoomOut"}));
    Ribbon1->AddSeparator(t);
    Ribbon1->AddSmallButton(t, command("ActTree"));
    // Uses the menu made in CreatePageCommands instead of one from menuOf, because its entries are
    // not a fixed list: they are renewed each time it opens.
    Ribbon1->AddSmallButton(t, command("ActWindowList"), TRibbon::TButtonKind::DropDown, MenuWindowList);
    Ribbon1->AddQuickAccess(command("ActPageBack"));
    Ribbon1->AddQuickAccess(command("ActPageFoward"));
}

// Connects the page control to this window's page list. Call it once, after the page control
// exists: without one nothing is connected, and a second call would connect each handler again, so
// every signal would be handled twice.
void TFormMain::ConnectPageControl() {
    FieldListMainForm();
    if (!PageCont)
        return;
    // Lets this window decide whether a tab dragged from another page control may be dropped here,
    // judged by the source and the page's id.
    PageCont->OnAcceptPage = [this](TPageControl* source, quint64 id) {
        return AcceptsDraggedPage(source, id);
    };
    // The flag is read when the signal arrives, so LoadProjectFile can hold the handler back for
    // the time of a load without disconnecting it.
    connect(PageCont, &QTabWidget::currentChanged, this, [this](int) {
        if (!FPageChangeSuspended)
            MainGuarded([this] { PageContChange(); });
    });
    // A tab dropped here from a floating window: the page is docked in this window again.
    connect(PageCont, &TPageControl::PageMovedIn, this, [this](quint64 id) {
        // A page of another type, or one that is not in this window's list, is left as it is: the
        // cast or the search gives null.
        if (auto* page = qobject_cast<TFormDataSet*>(PageCont->Page(id)))
            if (TPageEntry* e = FindEntry(page)) {
                // The entry takes the page's id again, undoing the 0 set when it was moved out.
                // The page's own status bar is hidden while it is docked, and the control is shown
                // in case it was hidden.
                e->SheetId = id;
                if (page->StatusBar1)
                    page->StatusBar1->hide();
                PageCont->SetActivePage(id);
                PageCont->show();
            }
    });
    // The entry stays in the list with the id 0, so a page that has left the tabs still counts
    // among this window's pages and can be docked again later. The history is pruned after the ids
    // are cleared, so that it goes by the new state.
    connect(PageCont, &TPageControl::PageMovedOut, this, [this](quint64 id) {
        for (TPageEntry& e : FFormDataSetList)
            if (e.SheetId == id)
                e.SheetId = 0;
        PruneTabHistory();
    });
    // An event filter sees the tab bar's events before the bar itself does. FLinks must exist by
    // the time this runs, since Qt installs nothing for a null filter.
    PageCont->tabBar()->installEventFilter(FLinks);
}
