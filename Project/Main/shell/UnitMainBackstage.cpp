// The main window's application menu: the connection gallery and its filter, the recent lists,
// the tool gallery, the tab layout and the clicks on their items.
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/PageControl.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/shell/BackstageLists.h"
#include "Project/Main/shell/MainGuarded.h"
#include "Project/Main/shell/MainPageLinks.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The recent tab's selector items, in the order they are added.
constexpr int RecentConnectionItem = 0;
// These positions must match the order of the captions array in CreateBackstageLists, because the
// selector is addressed by index. The SQL files follow at 2 and need no constant here.
constexpr int RecentProjectItem = 1;

// Returns the tab's vertical layout, reusing it when there is one. A layout of another kind is
// deleted first, since Qt will not install a second layout on a widget that already has one.
QVBoxLayout* ColumnOf(QWidget* tab) {
    if (auto* l = qobject_cast<QVBoxLayout*>(tab->layout()))
        return l;
    delete tab->layout();
    return new QVBoxLayout(tab);
}

// A fresh action list for the items of one gallery; the old one and its actions go.
TActionList* RenewItemActions(TBackstageGallery* gallery) {
    // deleteLater leaves the old actions alive until control is back in the event loop, so a
    // refill reached from one of those actions does not destroy it while it runs.
    if (auto* old = gallery->findChild<TActionList*>(QStringLiteral("GalleryItemActions"),
                                                     Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // The gallery is the parent, so the list goes with it, and the object name is how the next
    // refill finds it among the direct children.
    auto* list = new TActionList(gallery);
    list->setObjectName(QStringLiteral("GalleryItemActions"));
    return list;
}

const char* const ToolGroupCaption = "アクティブ接続";

} // namespace

// Builds the contents of the three tabs once. The early return leaves FSharedHeader unset, and
// BackstageTabLayout checks that pointer, so a header that exists means the three tabs were there
// when it was made.
void TFormMain::CreateBackstageLists() {
    FieldListMainForm();
    if (!BackstageView || !TabConnect || !TabRecent || !TabTool)
        return;

    // The header that moves onto the active tab.
    FSharedHeader = new QWidget(TabConnect);
    // The header is not put in a column yet. BackstageTabLayout, called at the end, inserts it at
    // the top of the active tab.
    auto* headerLayout = new QHBoxLayout(FSharedHeader);
    headerLayout->setContentsMargins(0, 0, 0, 8);
    FHeaderTitle = new QLabel(FSharedHeader);
    QFont titleFont = FHeaderTitle->font();
    // Scales from the inherited font, so the title follows the application's font: 10 points
    // become 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    FHeaderTitle->setFont(titleFont);
    headerLayout->addWidget(FHeaderTitle);
    headerLayout->addStretch(1);

    // "接続": the commands with their descriptions, then the gallery of saved connections.
    {
        QVBoxLayout* column = ColumnOf(TabConnect);
        auto* body = new QHBoxLayout;
        // The stretch of 1 gives the spare height to the body, so the header inserted above it
        // later keeps its natural height.
        column->addLayout(body, 1);
        auto* commands = new QVBoxLayout;
        body->addLayout(commands, 0);
        // Each row pairs a command id with its text. An empty Detail gives a one-line label;
        // otherwise the detail goes on a second line after a line feed.
        const struct {
            const char* Id;
            const char* Title;
            const char* Detail;
        } rows[] = {
            {"ActConnectDB", "データベースに接続します。", "UniDac接続 ADO接続が可能です。"},
            {"ActConnectExcel", "Excel に接続します。", "ブックをDB、シートをテーブルとみなして接続します。"},
            {"ActConnectAccess", "Access に接続します。", ""},
            {"ActConnectCSV", "CSVファイル に接続します。",
             "フォルダ―をDB、ファイルをテーブルとみなして接続します。"},
            {"ActConnectNon", "接続しないで新規画面を起動します。", ""},
            {"ActOpenProjectRibbon", "保存したプロジェクトファイルを開きます。", ""},
        };
        for (const auto& r : rows) {
            auto* row = new QHBoxLayout;
            auto* button = new QToolButton(TabConnect);
            // With a default action the button takes its text, icon and enabled state from the
            // command and triggers it, so nothing here has to be kept in step.
            button->setDefaultAction(CommandById(*ActionList1, QString::fromLatin1(r.Id)).Action());
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setMinimumWidth(130);
            row->addWidget(button);
            QString text = QString::fromUtf8(r.Title);
            if (*r.Detail)
                text += QLatin1Char('\n') + QString::fromUtf8(r.Detail);
            auto* label = new QLabel(text, TabConnect);
            label->setWordWrap(true);
            label->setMinimumWidth(180);
            row->addWidget(label, 1);
            commands->addLayout(row);
        }
        commands->addStretch(1);
        RbvgConnectionList = new TBackstageGallery(TabConnect);
        RbvgConnectionList->setObjectName(QStringLiteral("RbvgConnectionList"));
        RbvgConnectionList->SetImages(ImageList1);
        // The filter box belongs to the gallery; the member is only a shortcut to it for the
        // handlers and for RefreshBackstage.
        EdConnectFilter = RbvgConnectionList->FilterBox();
        EdConnectFilter->setPlaceholderText(QStringLiteral("フィルター"));
        RbvgConnectionList->setMinimumWidth(220);
        body->addWidget(RbvgConnectionList, 1);
        // textEdited fires for the user's typing but not for setText, so a change made by code
        // does not refill the gallery.
        connect(EdConnectFilter, &QLineEdit::textEdited, this,
                [this](const QString& text) { MainGuarded([this, text] { FillConnectionGallery(text); }); });
    }

    // "最近使ったアイテム": the backstage's selector, one list per kind.
    {
        QVBoxLayout* column = ColumnOf(TabRecent);
        FRecentSelector = new TBackstageSelector(TabRecent);
        FRecentSelector->setObjectName(QStringLiteral("RecentSelector"));
        const char* captions[] = {"最近使った接続", "最近使ったプロジェクト", "最近使ったSQLファイル"};
        // Addresses of the members, so the loop can assign them. The four arrays run in parallel:
        // index i must mean the same kind of list in each.
        TBackstageGallery** galleries[] = {&RbvgRecentConnectionList, &RbvgRecentProjectList,
                                           &RbvgRecentSqlFileList};
        QLineEdit** filters[] = {&EdRecentFilter, &EdProjectFilter, &EdSqlFileFilter};
        const char* names[] = {"RbvgRecentConnectionList", "RbvgRecentProjectList", "RbvgRecentSqlFileList"};
        for (int i = 0; i < 3; ++i) {
            // Created without a parent and handed to the selector, which shows it under its
            // caption.
            auto* gallery = new TBackstageGallery;
            gallery->setObjectName(QString::fromLatin1(names[i]));
            gallery->SetImages(ImageList1);
            FRecentSelector->AddItem(QString::fromUtf8(captions[i]), gallery);
            *galleries[i] = gallery;
            *filters[i] = gallery->FilterBox();
            (*filters[i])->setPlaceholderText(QStringLiteral("フィルター"));
            // The handler captures the gallery pointer by value, because the arrays and i are gone
            // by the time the user types. RefillGallery then tells the kinds apart by comparing
            // that pointer.
            connect(*filters[i], &QLineEdit::textEdited, this, [this, gallery](const QString& text) {
                MainGuarded([this, gallery, text] { RefillGallery(gallery, text); });
            });
        }
        column->addWidget(FRecentSelector, 1);
    }

    // "ツール": filled on each refresh, its first group's caption names the connection.
    {
        QVBoxLayout* column = ColumnOf(TabTool);
        RbvgToolList = new TBackstageGallery(TabTool);
        RbvgToolList->setObjectName(QStringLiteral("RbvgToolList"));
        RbvgToolList->SetImages(ImageList1);
        // RefreshBackstage fills this gallery without any filter text, so the box would have no
        // effect here.
        RbvgToolList->FilterBox()->hide();
        column->addWidget(RbvgToolList, 1);
    }

    for (const char* id : {"ActSettei", "ActShowKeyMap", "ActAbout", "ActShowHelp", "ActExit"})
        BackstageView->AddButton(&CommandById(*ActionList1, QString::fromLatin1(id)));
    connect(BackstageView, &TBackstage::TabClicked, this, [this] { BackstageTabLayout(); });
    // Run once by hand so the header and selector are in place before the first tab click.
    BackstageTabLayout();
}

// Brings the menu page to the front and posts the refresh instead of calling it, so the page
// switch completes before the message is handled.
void TFormMain::ShowAppMenu() {
    if (!PnlCenter || !BackstageView)
        return;
    PnlCenter->setCurrentWidget(BackstageView);
    PostMessage(this, WM_REFRESHBACKSTAGE);
}

// Does nothing unless the menu is the current page. Otherwise it shows the first page that is not
// the menu: with the menu at index 0 that is index 1. If the menu is the only page, it stays.
void TFormMain::CloseAppMenu() {
    if (!PnlCenter || !BackstageView || PnlCenter->currentWidget() != BackstageView)
        return;
    for (int i = 0; i < PnlCenter->count(); ++i)
        if (PnlCenter->widget(i) != BackstageView) {
            PnlCenter->setCurrentIndex(i);
            break;
        }
}

bool TFormMain::AppMenuVisible() const {
    return PnlCenter && BackstageView && PnlCenter->currentWidget() == BackstageView;
}

// Rebuilds what the menu shows from the current settings and connection state. The connection
// gallery is refilled with the text now in its filter box, so a refresh does not lose the user's
// filter.
void TFormMain::RefreshBackstage() {
    FillConnectionGallery(EdConnectFilter ? EdConnectFilter->text() : QString());
    FillRecentLists();
    BackstageTabLayout();

    if (!RbvgToolList)
        return;
    RbvgToolList->Clear();
    TActionList* items = RenewItemActions(RbvgToolList);
    const bool connected = Connected();
    // While connected, the name follows in brackets: a connection called Sales gives the caption,
    // five spaces and [Sales].
    QString caption = QString::fromUtf8(ToolGroupCaption);
    if (connected && FDatMod)
        caption += QStringLiteral("     [") + FDatMod->ConnectionName() + QLatin1Char(']');
    // Each item runs the command of the same caption; the window's own ones only while connected.
    const auto addItem = [items](TBackstageGallery* g, int group, const QString& text, TAction* target,
                                 bool enabled, int image) {
        TAction* a = items->Add();
        a->SetCaption(text);
        // The target is updated first so that its Enabled is current. The item is enabled only if
        // the flag, the target and the target's own state all agree; a null target leaves it
        // disabled. The flag is captured by value, so a later connect or disconnect shows only
        // after another refresh.
        a->OnUpdate = [target, enabled](TAction* s) {
            if (target)
                target->Update();
            s->SetEnabled(enabled && target && target->Enabled());
        };
        a->OnExecute = [target](TAction*) {
            if (target)
                target->Execute();
        };
        g->AddItem(group, a, text, QString(), QString(), image);
    };
    // AddGroup returns the number that AddItem takes to place an item, so a group has to exist
    // before its items are added.
    const int active = RbvgToolList->AddGroup(caption);
    const struct {
        const char* Text;
        const char* Id;
    } mine[] = {{"SQLログ表示", "ActShowSqlLog"},      {"CSV読み込み用スキーマ生成", "ActShowMakeSchemaIni"},
                {"スキーマ情報", "ActShowAllSchema"},  {"パラメータクエリ一括実行", "ActParamQuery"},
                {"スクリプト実行", "ActScriptExec"},   {"バルクインサート", "ActBulkInsert"},
                {"クエリビルダー", "ActQueryBuilder"}, {"ストアドプロシージャ", "ActStoredProc"}};
    for (const auto& m : mine) {
        TAction* target = &CommandById(*ActionList1, QString::fromLatin1(m.Id));
        // These commands use this window's image list, so the picture comes from the command
        // itself.
        addItem(RbvgToolList, active, QString::fromUtf8(m.Text), target, connected, target->ImageIndex());
    }
    const int database = RbvgToolList->AddGroup(QStringLiteral("データベース関連"));
    const int other = RbvgToolList->AddGroup(QStringLiteral("その他の機能"));
    // The frame may be absent. Its tools are then still listed, but with a null target, so they
    // show as disabled.
    TFormMdiMain* f = FMdiMain;
    // The frame's commands draw from the frame's image list; the gallery shows this window's
    // pictures of the same tools.
    const struct {
        int Group;
        const char* Text;
        const char* Id;
        int Image;
    } frames[] = {{database, "コード生成", "ActShowCodeCreate", 73},
                  {database, "データ比較", "ActCompare", 67},
                  {database, "DB間テーブルコピー", "ActDBCopy", 68},
                  {database, "DB間テーブル比較", "ActDBCompare", 69},
                  {other, "CSVエディタ", "ActCsvEditor", 70},
                  {other, "JSON XML パーサー", "ActObjectView", 71},
                  {other, "Active Directory情報", "ActActiveDirectoryList", 72}};
    // The flag is true because these tools do not depend on this window's connection; the frame's
    // command alone decides whether the item is enabled.
    for (const auto& m : frames)
        addItem(RbvgToolList, m.Group, QString::fromUtf8(m.Text),
                f ? &CommandById(*f->ActionList, QString::fromLatin1(m.Id)) : nullptr, true, m.Image);
    // Applies the OnUpdate handlers at once, so the new items start out with the right enabled
    // state.
    items->UpdateActions();
}

// Refills one gallery, chosen by pointer. The connection gallery has two groups and its own
// routine. Without settings the function returns before clearing, so the old contents stay.
void TFormMain::RefillGallery(TBackstageGallery* gallery, const QString& inFilter) {
    if (!gallery || !SettingInfo)
        return;
    if (gallery == RbvgConnectionList) {
        FillConnectionGallery(inFilter);
        return;
    }
    // The items go before the action list they refer to is replaced.
    gallery->Clear();
    TActionList* items = RenewItemActions(gallery);
    const int group = gallery->AddGroup(QString());
    const TXMLApplicationType app = SettingInfo->IXMLSetting().System().Application();
    QList<TBackstageEntry> entries;
    if (gallery == RbvgRecentConnectionList)
        entries = RecentConnectionEntries(*SettingInfo, inFilter);
    else if (gallery == RbvgRecentProjectList)
        entries = RecentFileEntries(app.ProjectHistory(), inFilter);
    else if (gallery == RbvgRecentSqlFileList)
        entries = RecentFileEntries(app.SqlHistory(), inFilter);
    for (const TBackstageEntry& e : entries) {
        TAction* a = items->Add();
        a->SetCaption(e.Caption);
        // Copies for the handlers, which run on a later click when the entries list no longer
        // exists. Connections are opened by caption, files by the path held in the description.
        const QString caption = e.Caption, path = e.Description;
        if (gallery == RbvgRecentConnectionList)
            a->OnExecute = [this, caption](TAction*) { ConnectionItemChosen(caption); };
        else if (gallery == RbvgRecentProjectList) {
            // Without the frame's project loader a recent project is listed but cannot be opened:
            // opening it would rename a window that then shows nothing.
            a->OnUpdate = [this](TAction* s) { s->SetEnabled(FMdiMain && FMdiMain->CanOpenProject()); };
            a->OnExecute = [this, path](TAction*) {
                if (FMdiMain)
                    FMdiMain->OpenProject(path, [this, path] {
                        // The menu closes only if the file is there, so after choosing an entry
                        // whose file has gone the user is still in the list.
                        if (QFile::exists(path))
                            CloseAppMenu();
                    });
            };
        } else
            a->OnExecute = [this, path](TAction*) { SqlFileItemChosen(path); };
        gallery->AddItem(group, a, e.Caption, e.Description, e.Hint, e.ImageIndex);
    }
}

// Shows the saved connections in two groups, both narrowed by the same filter. A connection
// present in both gets a separate action in each, and both lead to ConnectionItemChosen with its
// name.
void TFormMain::FillConnectionGallery(const QString& inFilter) {
    if (!RbvgConnectionList || !SettingInfo)
        return;
    RbvgConnectionList->Clear();
    TActionList* items = RenewItemActions(RbvgConnectionList);
    const int recent = RbvgConnectionList->AddGroup(QStringLiteral("直近の接続"));
    const int all = RbvgConnectionList->AddGroup(QStringLiteral("全接続"));
    const TConnectionGalleryEntries entries = ConnectionGalleryEntries(*SettingInfo, inFilter);
    // Capturing by reference is fine here because add is called only within this function. The
    // click handler inside outlives it and therefore holds its own copy of the name.
    const auto add = [&](int group, const TBackstageEntry& e) {
        TAction* a = items->Add();
        a->SetCaption(e.Caption);
        const QString name = e.Caption;
        a->OnExecute = [this, name](TAction*) { ConnectionItemChosen(name); };
        RbvgConnectionList->AddItem(group, a, e.Caption, e.Description, e.Hint, e.ImageIndex);
    };
    for (const TBackstageEntry& e : entries.Recent)
        add(recent, e);
    for (const TBackstageEntry& e : entries.All)
        add(all, e);
}

// RefillGallery ignores a null gallery, so this can run before the lists have been created.
void TFormMain::FillRecentLists() {
    for (TBackstageGallery* g : {RbvgRecentConnectionList, RbvgRecentProjectList, RbvgRecentSqlFileList})
        RefillGallery(g, QString());
}

// Hands the name to the frame with two callbacks: the first closes the menu, the second refills
// the connection gallery. Without a frame the click does nothing.
void TFormMain::ConnectionItemChosen(const QString& inName) {
    if (!FMdiMain)
        return;
    FMdiMain->OpenConnect(
        inName, [this] { CloseAppMenu(); },
        [this] {
            // The gallery is refilled after the click that ran this item has finished with it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The queued call starts from the event loop, so it enters MainGuarded itself,
                    // as the filter handlers do. The filter text is read when it runs, not when it
                    // was queued. With this window as context, Qt drops the call if the window is
                    // destroyed first.
                    MainGuarded([this] {
                        FillConnectionGallery(EdConnectFilter ? EdConnectFilter->text() : QString());
                    });
                },
                Qt::QueuedConnection);
        });
}

// Opens a new page in SQL mode and loads the file into its editor frame. If no page or frame
// results, nothing is loaded, but the menu closes all the same.
void TFormMain::SqlFileItemChosen(const QString& inFileName) {
    TFormDataSet* page = ADDDataSetForm(QString(), QString(), QString(), true, TSelectMode::smSQL, true);
    if (page && page->FrSql)
        page->FrSql->DoSQLFileOpen(inFileName);
    CloseAppMenu();
}

// Moves the single header to the active tab, sets its title and shows or hides the recent
// selector. It runs on tab clicks and on every refresh, so repeating it for the same tab must
// leave the layout unchanged.
void TFormMain::BackstageTabLayout() {
    if (!BackstageView || !FSharedHeader)
        return;
    const int tab = BackstageView->ActiveTab();
    // A tab that is neither the recent nor the tool tab is treated as the connection tab, so page
    // always names one of the three.
    QWidget* page = tab == BackstageTabRecent ? TabRecent : tab == BackstageTabTool ? TabTool : TabConnect;
    if (FSharedHeader->parentWidget() != page) {
        FSharedHeader->setParent(page);
    }
    // Qt takes a widget out of the layout that holds it before inserting it, so the header appears
    // once, at the top, even when the tab has not changed.
    ColumnOf(page)->insertWidget(0, FSharedHeader);
    // setParent hides a widget, so the header has to be shown again after a move.
    FSharedHeader->show();
    if (QToolButton* b = BackstageView->TabButton(tab))
        FHeaderTitle->setText(b->text());
    // The selector keeps exactly one list shown. Each time the recent tab is laid out it comes back
    // to the connections, unless the projects are the ones chosen.
    if (FRecentSelector) {
        FRecentSelector->setVisible(tab == BackstageTabRecent);
        // With the SQL files chosen, Selected() is 2 and the selector goes back to 0; with the
        // projects it is 1 and stays. A refresh of the menu has the same effect as a click on the
        // tab.
        if (tab == BackstageTabRecent && FRecentSelector->Selected() != RecentProjectItem)
            FRecentSelector->SetSelected(RecentConnectionItem);
    }
}
