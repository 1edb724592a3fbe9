// The main window's page, view, project, tool-window and window commands, their ribbon buttons
// and the page control's hooks.
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/DockManager.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/Ribbon.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/WindowMenu.h"
#include "Project/Main/shell/MainGuarded.h"
#include "Project/Main/shell/MainPageLinks.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/FrameSql.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>

namespace {

const QString ProjectFilter =
    QStringLiteral("オルヴァンタプロジェクト (*.ovp)|*.ovp|すべてのファイル (*.*)|*.*");
const QString DefaultLoadFilter =
    QStringLiteral("Advanced Data Tablegram形式(*.ADT)|*.ADT|XML形式(*.XML)|*.XML|すべて(*.*)|*.*");

TAction* MakeAction(TActionList* list, const QString& name, const QString& caption, int image = -1,
                    const QString& hint = {}) {
    TAction* a = list->Add(name);
    a->SetCaption(caption);
    a->SetImageIndex(image);
    if (!hint.isEmpty())
        a->SetHint(hint);
    return a;
}

// A "text (*.x)|*.x|..." filter in the form the file dialog takes.
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") +
                   QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

// The characters a file name may not hold here (and on the systems a project file may travel to).
QString RemoveInvalidFileNameChars(const QString& name) {
    QString out;
    for (QChar c : name)
        if (c.unicode() >= 32 && !QStringLiteral("\\/:*?\"<>|").contains(c))
            out += c;
    return out;
}

} // namespace

void TFormMain::CreatePageCommands() {
    FieldListMainForm();
    TActionList* l = ActionList1;

    ActNewSQLPage = MakeAction(l, QStringLiteral("ActNewSQLPage"), QStringLiteral("新規ページ"), 7);
    ActNewSQLPage->OnExecute = [this](TAction*) { MainGuarded([this] { ActNewSQLPageExecute(); }); };
    ActDeletePage = MakeAction(l, QStringLiteral("ActDeletePage"), QStringLiteral("このページを閉じる"), 21);
    ActDeletePage->OnExecute = [this](TAction*) { MainGuarded([this] { ActDeletePageExecute(); }); };
    ActDeleteOtherPage = MakeAction(l, QStringLiteral("ActDeleteOtherPage"),
                                    QStringLiteral("すべての残りのページを閉じる"), 22);
    ActDeleteOtherPage->OnExecute = [this](TAction*) { MainGuarded([this] { ClosePages(true); }); };
    ActDeleteOtherPage->OnUpdate = [this](TAction* a) { a->SetEnabled(PageCont && PageCont->count() > 1); };
    ActDeleteAllPage =
        MakeAction(l, QStringLiteral("ActDeleteAllPage"), QStringLiteral("すべてのページを閉じる"), 23);
    ActDeleteAllPage->OnExecute = [this](TAction*) { MainGuarded([this] { ClosePages(false); }); };
    ActDeleteAllPage->OnUpdate = [this](TAction* a) { a->SetEnabled(PageCont && PageCont->count() > 0); };
    ActPageNameChange = MakeAction(l, QStringLiteral("ActPageNameChange"), QStringLiteral("タブ名変更"), 24);
    ActPageNameChange->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            TFormDataSet* page = ActivePage();
            if (!page)
                return;
            QString name = PageCont->tabText(PageCont->currentIndex());
            if (MyInputQuery(QStringLiteral("ページ名"), QStringLiteral("名前を入力してください。"), name))
                RenameActivePage(name);
        });
    };
    ActPageMove = MakeAction(l, QStringLiteral("ActPageMove"), QStringLiteral("位置変更"), 25);
    // The active tab is taken at once: it follows the mouse and drops where the next click lands,
    // in this window's tabs or a floating window's, as if it had been pulled out of its bar.
    ActPageMove->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            if (ActivePage())
                PageCont->StartDrag(PageCont->ActivePageId());
        });
    };
    ActPageFloat = MakeAction(l, QStringLiteral("ActPageFloat"), QStringLiteral("フローティング"), 26);
    ActPageFloat->OnExecute = [this](TAction*) { MainGuarded([this] { FloatPage(ActivePage()); }); };
    for (TAction* a : {ActDeletePage, ActPageNameChange, ActPageMove, ActPageFloat})
        a->OnUpdate = [this](TAction* s) { s->SetEnabled(ActivePage() != nullptr); };
    ActPageBack = MakeAction(l, QStringLiteral("ActPageBack"), QStringLiteral("戻る"), 27);
    ActPageBack->OnExecute = [this](TAction*) { MainGuarded([this] { ActPageBackExecute(); }); };
    ActPageBack->OnUpdate = [this](TAction* a) { a->SetEnabled(FHistory.CanBack()); };
    ActPageFoward = MakeAction(l, QStringLiteral("ActPageFoward"), QStringLiteral("進む"), 28);
    ActPageFoward->OnExecute = [this](TAction*) { MainGuarded([this] { ActPageFowardExecute(); }); };
    ActPageFoward->OnUpdate = [this](TAction* a) { a->SetEnabled(FHistory.CanForward()); };
    ActDataImprot = MakeAction(l, QStringLiteral("ActDataImprot"), QStringLiteral("データ読込"), 31);
    ActDataImprot->OnExecute = [this](TAction*) { MainGuarded([this] { ActDataImprotExecute(); }); };
    ActDataImprot->OnUpdate = [this](TAction* a) { a->SetEnabled(ConnectionMod() != nullptr); };
    ActDataSetSave = MakeAction(l, QStringLiteral("ActDataSetSave"), QStringLiteral("保存"), 29);
    ActDataSetSave->SetShortCut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    ActDataSetSave->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            if (TFormDataSet* page = GetCurrentFormDataSet())
                page->ActApplyUpdatesExecute();
        });
    };
    ActDataSetSave->OnUpdate = [this](TAction* a) {
        TFormDataSet* page = GetCurrentFormDataSet();
        a->SetEnabled(page && page->ActApplyUpdatesUpdate());
    };
    ActPageJyouken = MakeAction(l, QStringLiteral("ActPageJyouken"), QStringLiteral("取得条件"), 162);
    ActPageJyouken->OnExecute = [this](TAction*) {
        if (DPnlSyutoku) {
            DPnlSyutoku->show();
            DPnlSyutoku->raise();
        }
    };
    ActPageJyoukenPage =
        MakeAction(l, QStringLiteral("ActPageJyoukenPage"), QStringLiteral("取得条件ページ"), 162);
    ActPageJyoukenPage->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            TFormDataSet* page = PageOfSheet(PageCont->PageIdAt(FMouseClickPageIndex));
            TCustomConnectionMod* mod = ConnectionMod();
            if (!page || !mod)
                return;
            if (SetCurrentTableIndex(
                    mod->GetTableIndex(page->SchemaName(), page->CatalogName(), page->DBTableName())))
                ApplyCurrentTable();
            ActShowJyouken->Execute();
        });
    };
    ActPageJyoukenPage->OnUpdate = [this](TAction* a) {
        TFormDataSet* page = PageCont ? PageOfSheet(PageCont->PageIdAt(FMouseClickPageIndex)) : nullptr;
        TCustomConnectionMod* mod = ConnectionMod();
        a->SetEnabled(page && mod &&
                      mod->GetTableIndex(page->SchemaName(), page->CatalogName(), page->DBTableName()) >= 0);
    };
    ActShowJyouken = MakeAction(l, QStringLiteral("ActShowJyouken"), QStringLiteral("ActShowJyouken"));
    ActShowJyouken->OnExecute = [](TAction*) {};
    ActTree = MakeAction(l, QStringLiteral("ActTree"), QStringLiteral("ツリー表示"), 35);
    ActTree->OnExecute = [this](TAction*) {
        if (DPnlTree) {
            DPnlTree->show();
            DPnlTree->raise();
        }
    };

    CreateToolWindowCommands();
    CreateViewCommands();
    CreateProjectCommands();
    CreateEditCommands();

    ActWindowList = MakeAction(l, QStringLiteral("ActWindowList"), QStringLiteral("ウィンドウ"), 88);
    ActShowForm = MakeAction(l, QStringLiteral("ActShowForm"), QStringLiteral("ActShowForm"));
    ActShowForm->OnExecute = [this](TAction* a) { ActShowFormExecute(FormInfoOf(a)); };
    MenuWindowList = new QMenu(this);
    connect(MenuWindowList, &QMenu::aboutToShow, this,
            [this] { MainGuarded([this] { ActWindowListPopup(); }); });
    ActWindowList->Action()->setMenu(MenuWindowList);

    PopupMenuPage = new QMenu(this);
    for (TAction* a : {ActDeletePage, ActDeleteOtherPage, ActDeleteAllPage, ActPageNameChange, ActPageMove,
                       ActPageFloat, ActPageJyoukenPage})
        PopupMenuPage->addAction(a->Action());
}

void TFormMain::CreateToolWindowCommands() {
    TActionList* l = ActionList1;
    ActQueryBuilder = MakeAction(l, QStringLiteral("ActQueryBuilder"), QStringLiteral("クエリビルダー"), 36);
    ActShowAllSchema = MakeAction(l, QStringLiteral("ActShowAllSchema"), QStringLiteral("スキーマ情報"), 39);
    ActShowSqlLog = MakeAction(l, QStringLiteral("ActShowSqlLog"), QStringLiteral("SQLログ表示"), 40);
    ActShowMakeSchemaIni =
        MakeAction(l, QStringLiteral("ActShowMakeSchemaIni"), QStringLiteral("CSV読込用スキーマ生成"), 41);
    ActParamQuery =
        MakeAction(l, QStringLiteral("ActParamQuery"), QStringLiteral("パラメータクエリ一括実行"), 42);
    ActScriptExec = MakeAction(l, QStringLiteral("ActScriptExec"), QStringLiteral("スクリプト実行"), 123);
    ActBulkInsert = MakeAction(l, QStringLiteral("ActBulkInsert"), QStringLiteral("バルクインサート"), 43);
    ActStoredProc =
        MakeAction(l, QStringLiteral("ActStoredProc"), QStringLiteral("ストアードプロシージャ"), 44);
    ActShowVeiwDefForm = MakeAction(l, QStringLiteral("ActShowVeiwDefForm"), QStringLiteral("View定義"), 87);
    ActShowVeiwDefForm->SetVisible(false);
    // The query builders and the tool windows (schema window, SQL log, schema.ini generator,
    // parameterised queries, script, bulk insert, stored procedures, view definitions) are not part
    // of this build yet: their commands stay disabled until their windows exist, and each window's
    // unit then makes and shows it here, captioned with ToolWindowCaption.
    for (TAction* a : {ActQueryBuilder, ActShowAllSchema, ActShowSqlLog, ActShowMakeSchemaIni, ActParamQuery,
                       ActScriptExec, ActBulkInsert, ActStoredProc, ActShowVeiwDefForm}) {
        a->OnExecute = [](TAction*) {};
        a->OnUpdate = [](TAction* s) { s->SetEnabled(false); };
    }
}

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

void TFormMain::CreateViewCommands() {
    TActionList* l = ActionList1;
    ActJapanese = MakeAction(l, QStringLiteral("ActJapanese"), QStringLiteral("論理名表示"), 38);
    ActJapanese->OnExecute = [this](TAction* a) {
        MainGuarded([this, a] {
            TWaitCursor wait;
            a->SetChecked(!a->Checked());
            a->SetImageIndex(a->Checked() ? 37 : 38);
            if (FDatMod)
                FDatMod->SetJapaneseMode(a->Checked());
            for (TFormDataSet* page : FormDataSetList())
                page->SetJapaneseMode(a->Checked());
            if (FrTableList) {
                FrTableList->SetUseJapaneseDef(FDatMod && FDatMod->GetJapaneseModeEnabled());
                FrTableList->SetList();
            }
        });
    };
    ActJapanese->OnUpdate = [this](TAction* a) {
        a->SetEnabled(FDatMod && FDatMod->GetJapaneseModeEnabled());
    };

    ActShowNull = MakeAction(l, QStringLiteral("ActShowNull"), QStringLiteral("<NULL>を表示"), 32);
    ActShowNull->SetChecked(true);
    ActShowNull->OnExecute = [this](TAction* a) {
        a->SetChecked(!a->Checked());
        for (TFormDataSet* page : FormDataSetList())
            SetPageShowNull(*page, a->Checked());
    };

    ActEditEnterSync =
        MakeAction(l, QStringLiteral("ActEditEnterSync"), QStringLiteral("エディット選択同期"), 47);
    ActEditEnterSync->OnExecute = [](TAction* a) {
        SimpleGridSettei.SelectSync = !SimpleGridSettei.SelectSync;
        a->SetChecked(SimpleGridSettei.SelectSync);
    };
    ActEditEnterSync->OnUpdate = [](TAction* a) { a->SetChecked(SimpleGridSettei.SelectSync); };

    ActStyleEdit = MakeAction(l, QStringLiteral("ActStyleEdit"), QStringLiteral("スタイル編集"), 48);
    // The style-sheet editor is not part of this build: the command stays disabled until it is.
    ActStyleEdit->OnExecute = [](TAction*) {};
    ActStyleEdit->OnUpdate = [](TAction* a) { a->SetEnabled(false); };

    ActZoomIn = MakeAction(l, QStringLiteral("ActZoomIn"), QStringLiteral("拡大"), 50);
    ActZoomIn->OnExecute = [this](TAction*) { ActZoomInExecute(); };
    ActZoomOut = MakeAction(l, QStringLiteral("ActZoomOut"), QStringLiteral("縮小"), 51);
    ActZoomOut->OnExecute = [this](TAction*) { ActZoomOutExecute(); };

    ActAlwaysShowEdit =
        MakeAction(l, QStringLiteral("ActAlwaysShowEdit"), QStringLiteral("常に編集モード"), 46);
    // The command toggles its state and every page follows it, as the show-NULL command does.
    ActAlwaysShowEdit->SetAutoCheck(true);
    ActAlwaysShowEdit->OnExecute = [this](TAction* a) {
        for (TFormDataSet* page : FormDataSetList())
            page->SetAlwaysShowEditor(a->Checked());
    };
}

void TFormMain::ZoomForms(int inMul, int inDiv) {
    // Each form's own controls grow or shrink, their text with them; the children follow the font
    // of the control they sit in. Sizes are kept as real numbers in a property so that zooming in
    // and out again comes back to the size it started from.
    for (QWidget* form : TFormRegistry::Instance().OpenForms()) {
        for (QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            bool has = false;
            double size = child->property("OrvantaZoomPointSize").toDouble(&has);
            if (!has || size <= 0)
                size = child->font().pointSizeF();
            if (size <= 0)
                continue;
            size = size * inMul / inDiv;
            child->setProperty("OrvantaZoomPointSize", size);
            QFont f = child->font();
            f.setPointSizeF(size);
            child->setFont(f);
            if (!child->parentWidget() || !child->parentWidget()->layout())
                child->resize(child->width() * inMul / inDiv, child->height() * inMul / inDiv);
        }
    }
}

void TFormMain::ActZoomInExecute() {
    ZoomForms(100, 80);
}

void TFormMain::ActZoomOutExecute() {
    ZoomForms(80, 100);
}

void TFormMain::CreateProjectCommands() {
    TActionList* l = ActionList1;
    ActOpenProject =
        MakeAction(l, QStringLiteral("ActOpenProject"), QStringLiteral("プロジェクトを開く"), 52);
    ActOpenProject->OnExecute = [this](TAction*) { MainGuarded([this] { ActOpenProjectExecute(); }); };
    // Loading a project is the project unit's, which this build does not have yet: without its
    // hook there is nothing to load with, so the command stays disabled.
    ActOpenProject->OnUpdate = [this](TAction* a) { a->SetEnabled(bool(OnLoadProject)); };
    ActOpenProjectRibbon =
        MakeAction(l, QStringLiteral("ActOpenProjectRibbon"), QStringLiteral("プロジェクトを開く"), 52);
    // Project files cannot be read by this build yet (no project loader): the command stays
    // disabled rather than open a window that shows nothing of the file.
    ActOpenProjectRibbon->OnUpdate = [this](TAction* a) {
        a->SetEnabled(FMdiMain && FMdiMain->CanOpenProject());
    };
    ActOpenProjectRibbon->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            if (!FMdiMain || !FMdiMain->CanOpenProject())
                return;
            QString name;
            if (!OnChooseFile(name, QStringLiteral("プロジェクトを開く"), ProjectFilter,
                              QStringLiteral("ovp"), false))
                return;
            if (FMdiMain)
                FMdiMain->OpenProject(name, [this] { CloseAppMenu(); });
        });
    };
    ActSaveProject =
        MakeAction(l, QStringLiteral("ActSaveProject"), QStringLiteral("プロジェクトを保存"), 53);
    ActSaveProject->OnExecute = [this](TAction*) { MainGuarded([this] { ActSaveProjectExecute(); }); };
    ActSaveProject->OnUpdate = [this](TAction* a) { a->SetEnabled(ConnectionMod() && bool(OnSaveProject)); };
    ActCloseProject =
        MakeAction(l, QStringLiteral("ActCloseProject"), QStringLiteral("プロジェクトを閉じる"), 54);
    ActCloseProject->OnExecute = [this](TAction*) {
        FClosingProcect = true;
        close();
    };
    ActClose = MakeAction(l, QStringLiteral("ActClose"), QStringLiteral("終了"), 55);
    ActClose->OnExecute = [this](TAction*) { close(); };
    ActExit = MakeAction(l, QStringLiteral("ActExit"), QStringLiteral("終了"), 56);
    ActExit->OnExecute = [this](TAction*) {
        CloseAppMenu();
        if (FMdiMain)
            PostMessage(FMdiMain, WM_TERMINATEAPP);
    };
    ActShowAppMenu = MakeAction(l, QStringLiteral("ActShowAppMenu"), QStringLiteral("メニュー"), -1,
                                QStringLiteral("メインメニュー"));
    ActShowAppMenu->OnExecute = [this](TAction*) { ShowAppMenu(); };
    ActShowAppMenu2 =
        MakeAction(l, QStringLiteral("ActShowAppMenu2"), QStringLiteral("アプリケーションメニュー"));
    ActShowAppMenu2->OnExecute = [this](TAction*) { ShowAppMenu(); };

    // The frame's commands of the same role.
    const auto frameCommand = [this](TAction* mine, auto pick) {
        mine->OnExecute = [this, pick](TAction*) {
            if (FMdiMain)
                if (TAction* a = pick(*FMdiMain))
                    a->Execute();
        };
        mine->OnUpdate = [this, pick](TAction* a) {
            TAction* theirs = FMdiMain ? pick(*FMdiMain) : nullptr;
            if (theirs)
                theirs->Update();
            a->SetEnabled(theirs && theirs->Enabled());
        };
    };
    ActSettei = MakeAction(l, QStringLiteral("ActSettei"), QStringLiteral("設定"), 57);
    frameCommand(ActSettei, [](TFormMdiMain& f) { return f.ActDatasetSettei; });
    ActAbout = MakeAction(l, QStringLiteral("ActAbout"), QStringLiteral("情報"), 60);
    frameCommand(ActAbout, [](TFormMdiMain& f) { return f.ActAbout; });
    ActShowHelp = MakeAction(l, QStringLiteral("ActShowHelp"), QStringLiteral("ヘルプ"), 61);
    frameCommand(ActShowHelp, [](TFormMdiMain& f) { return f.ActShowHelp; });
    ActShowKeyMap =
        MakeAction(l, QStringLiteral("ActShowKeyMap"), QStringLiteral("SQLエディタのキー操作"), 45);
    // The key-map window is not part of this build: the command stays disabled until it is.
    ActShowKeyMap->OnExecute = [](TAction*) {};
    ActShowKeyMap->OnUpdate = [](TAction* a) { a->SetEnabled(false); };
    ActAllSave = MakeAction(l, QStringLiteral("ActAllSave"), QStringLiteral("一括保存"));
    ActAllSave->SetVisible(false);
    ActAllSave->OnExecute = [](TAction*) {};

    const auto connectCommand = [this](const QString& name, const QString& caption, TPanelMode mode,
                                       int image) {
        TAction* a = MakeAction(ActionList1, name, caption, image);
        a->OnExecute = [this, mode](TAction*) {
            MainGuarded([this, mode] {
                if (FMdiMain)
                    FMdiMain->NewConnectionExecute(this, mode, [this] { CloseAppMenu(); });
            });
        };
        return a;
    };
    ActConnectDB =
        connectCommand(QStringLiteral("ActConnectDB"), QStringLiteral("データベース"), TPanelMode::smDB, 62);
    ActConnectExcel =
        connectCommand(QStringLiteral("ActConnectExcel"), QStringLiteral("Excel"), TPanelMode::smExcel, 63);
    ActConnectAccess = connectCommand(QStringLiteral("ActConnectAccess"), QStringLiteral("Access"),
                                      TPanelMode::smAccess, 64);
    ActConnectCSV =
        connectCommand(QStringLiteral("ActConnectCSV"), QStringLiteral("CSV"), TPanelMode::smCSV, 65);
    ActConnectNon = MakeAction(l, QStringLiteral("ActConnectNon"), QStringLiteral("接続無し"), 66);
    ActConnectNon->OnExecute = [this](TAction*) {
        MainGuarded([this] {
            CloseAppMenu();
            if (FMdiMain)
                FMdiMain->CreateNewMainForm();
        });
    };

    if (!OnChooseFile)
        OnChooseFile = [this](QString& ioFileName, const QString& inTitle, const QString& inFilter,
                              const QString& inDefaultExt, bool inSave) {
            QFileDialog dialog(this, inTitle, ioFileName, QtFilter(inFilter));
            dialog.setAcceptMode(inSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dialog.setFileMode(inSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            dialog.setDefaultSuffix(inDefaultExt);
            if (!ioFileName.isEmpty())
                dialog.selectFile(ioFileName);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            ioFileName = dialog.selectedFiles().constFirst();
            return true;
        };
}

void TFormMain::ActNewSQLPageExecute() {
    ++FPageCount;
    TFormDataSet* page = ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true,
                                        QStringLiteral("Page") + QString::number(FPageCount));
    // A new SQL page is there to be written in: the typing goes to its editor, not to whatever
    // held the focus before (the table list would take it as a search and Enter as an open).
    if (page && page->FrSql && page->FrSql->Editor1)
        page->FrSql->Editor1->setFocus(Qt::OtherFocusReason);
}

void TFormMain::ActDataImprotExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    const QString filter = mod ? mod->LoadFileFilter() : DefaultLoadFilter;
    const QString ext = mod ? mod->LoadDefaultFileExt() : QString();
    QString name;
    if (!OnChooseFile(name, QStringLiteral("データ読込"), filter, ext, false))
        return;
    TFormDataSet* page = ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smFile, true,
                                        QFileInfo(name).completeBaseName());
    page->LoadFromFile(name);
}

void TFormMain::ActOpenProjectExecute() {
    if (!OnLoadProject)
        return;
    QString name;
    if (!OnChooseFile(name, QStringLiteral("プロジェクトを開く"), ProjectFilter, QStringLiteral("ovp"),
                      false))
        return;
    {
        const bool was = FPageChangeSuspended;
        FPageChangeSuspended = true;
        const auto restore = qScopeGuard([this, was] { FPageChangeSuspended = was; });
        TWaitCursor wait;
        OnLoadProject(*this, name);
    }
    PageContChange();
}

void TFormMain::ActSaveProjectExecute() {
    if (!OnSaveProject || !FDatMod)
        return;
    QString proposed = FProjectFileName;
    if (proposed.isEmpty())
        proposed = FDatMod->ConnectionName() + QStringLiteral(".ovp");
    const QFileInfo info(proposed);
    QString name = info.path() == QStringLiteral(".") && FProjectFileName.isEmpty()
                       ? RemoveInvalidFileNameChars(info.fileName())
                       : info.dir().filePath(RemoveInvalidFileNameChars(info.fileName()));
    if (!OnChooseFile(name, QStringLiteral("プロジェクトを保存"), ProjectFilter, QStringLiteral("ovp"), true))
        return;
    const bool withData = MyMessageDlg(QStringLiteral("データも保存しますか？"), TMsgDlgType::mtConfirmation,
                                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
    TWaitCursor wait;
    OnSaveProject(*this, name, withData);
}

void TFormMain::CreatePageRibbon() {
    if (!Ribbon1)
        return;
    const int t = RibbonTabMain;
    // The tool windows and the rarer view commands sit in two drop-downs, so the row stays
    // readable in a window of ordinary width.
    const auto holder = [this](const QString& name, const QString& caption, int image,
                               std::initializer_list<TAction*> actions) {
        TAction* a = MakeAction(ActionList1, name, caption, image);
        a->OnExecute = [](TAction*) {};
        auto* menu = new QMenu(this);
        for (TAction* item : actions)
            menu->addAction(item->Action());
        return std::pair{a, menu};
    };
    Ribbon1->AddSeparator(t);
    Ribbon1->AddLargeButton(t, ActNewSQLPage);
    Ribbon1->AddSmallButton(t, ActDataImprot);
    Ribbon1->AddSmallButton(t, ActDataSetSave);
    Ribbon1->AddSmallButton(t, ActPageJyouken);
    Ribbon1->AddSeparator(t);
    const auto [tools, toolMenu] =
        holder(QStringLiteral("ActToolWindows"), QStringLiteral("ツール"), 30,
               {ActQueryBuilder, ActScriptExec, ActShowSqlLog, ActShowAllSchema, ActParamQuery, ActBulkInsert,
                ActStoredProc, ActShowMakeSchemaIni, ActShowVeiwDefForm, ActShowKeyMap});
    Ribbon1->AddLargeButton(t, tools, TRibbon::TButtonKind::DropDown, toolMenu);
    Ribbon1->AddSeparator(t);
    Ribbon1->AddSmallButton(t, ActJapanese);
    Ribbon1->AddSmallButton(t, ActShowNull);
    const auto [view, viewMenu] =
        holder(QStringLiteral("ActViewMenu"), QStringLiteral("表示"), 34,
               {ActAlwaysShowEdit, ActEditEnterSync, ActStyleEdit, ActZoomIn, ActZoomOut});
    Ribbon1->AddSmallButton(t, view, TRibbon::TButtonKind::DropDown, viewMenu);
    Ribbon1->AddSeparator(t);
    Ribbon1->AddSmallButton(t, ActTree);
    Ribbon1->AddSmallButton(t, ActWindowList, TRibbon::TButtonKind::DropDown, MenuWindowList);
    Ribbon1->AddQuickAccess(ActPageBack);
    Ribbon1->AddQuickAccess(ActPageFoward);
}

void TFormMain::ConnectPageControl() {
    FieldListMainForm();
    if (!PageCont)
        return;
    PageCont->OnAcceptPage = [this](TPageControl* source, quint64 id) {
        return AcceptsDraggedPage(source, id);
    };
    connect(PageCont, &QTabWidget::currentChanged, this, [this](int) {
        if (!FPageChangeSuspended)
            MainGuarded([this] { PageContChange(); });
    });
    // A tab dropped here from a floating window: the page is docked in this window again.
    connect(PageCont, &TPageControl::PageMovedIn, this, [this](quint64 id) {
        if (auto* page = qobject_cast<TFormDataSet*>(PageCont->Page(id)))
            if (TPageEntry* e = FindEntry(page)) {
                e->SheetId = id;
                if (page->StatusBar1)
                    page->StatusBar1->hide();
                PageCont->SetActivePage(id);
                PageCont->show();
            }
    });
    connect(PageCont, &TPageControl::PageMovedOut, this, [this](quint64 id) {
        for (TPageEntry& e : FFormDataSetList)
            if (e.SheetId == id)
                e.SheetId = 0;
        PruneTabHistory();
    });
    PageCont->tabBar()->installEventFilter(FLinks);
}
