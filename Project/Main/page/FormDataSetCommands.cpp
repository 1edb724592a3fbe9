// The result page's commands: its action list, the tool bars built from it and from the grid's
// menus, and the handlers (view modes, side tabs, search and filter, exports, data save).
#include "Project/Main/foundation/ui/EncodingFileDialog.h"
#include "Project/Main/page/FormDataSet.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Ui/CommandTable.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A save dialog of the platform; with codePage, the encoding list of the program below the name.
bool RunSaveDialog(QWidget* parent, QString& fileName, const QString& filter, const QString& defaultExt,
                   int* codePage) {
    // The list carries the proposed name into the dialog and the chosen one back out. On cancel
    // the function returns before either reference is written, so the caller's name and code page
    // stay as they were.
    QStringList files{fileName};
    TEncoding encoding;
    if (!RunEncodingFileDialog(parent,
                               {.Open = false,
                                .Filter = filter,
                                .DefaultSuffix = defaultExt,
                                .WithEncoding = codePage != nullptr},
                               files, encoding))
        return false;
    fileName = files.front();
    // A null encoding is passed on as code page 0, the same value the export handlers start with
    // before the dialog is shown.
    if (codePage)
        *codePage = encoding.IsNull() ? 0 : encoding.CodePage();
    return true;
}

// A popup menu as a tool bar sub-menu: separators stay (without caption), items keep their
// actions (a checkable action stays a check button), sub-menus are copied the same way.
void CopyMenu(const QMenu* from, QMenu* to) {
    // The copy is a snapshot: entries added to the source menu later do not appear in it. An entry
    // whose text is just "-" counts as a separator too, because it would otherwise become a
    // clickable item.
    for (QAction* a : from->actions()) {
        if (a->isSeparator() || a->text() == QStringLiteral("-")) {
            to->addSeparator();
        } else if (QMenu* sub = a->menu()) {
            // A sub-menu needs a new QMenu of its own, owned by the target, and the recursion then
            // fills it to whatever depth the source has.
            QMenu* copy = to->addMenu(sub->icon(), sub->title());
            CopyMenu(sub, copy);
        } else {
            // The same QAction is placed in both menus, not a duplicate, so its check, enabled
            // state and handler remain common to both. QMenu does not take ownership of an action
            // added this way; it still belongs to whoever made it.
            to->addAction(a);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- form definition: commands

void TFormDataSet::CreateActions() {
    ActionList1 = new TActionList(this);
    // While the rows of an asynchronous select arrive, what would save, edit, reorder or filter
    // the result, or show it in another view, waits for the last row: a file written now would
    // hold part of the result, and an edit or a new order would work on rows still coming in.
    // Cancel (the editor's) stays available and keeps the rows that came.
    auto csvEnabled = [this] {
        // A result in mode smFile passes without asking the connection, so it can be written even
        // when there is no connection module. Other results need a connection that supports saving
        // to file.
        TCustomConnectionMod* conn = ConnectionMod();
        TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
        return (FSelectMode == TSelectMode::smFile || (conn && conn->SupportFileSave())) && d &&
               d->Active() && !RowsArriving();
    };
    // These exports write what the grid shows, so the test is on the view and not on the
    // connection's file support: the current view must have at least one column.
    auto gridExportEnabled = [this] {
        TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
        return FDsMod && FDsMod->DataSetConnect() && d && d->Active() && ActiveViewColumnCount() > 0 &&
               !RowsArriving();
    };
    // Builds one row for each grid view. The three share GroupIndex 1, and gmSpeed starts checked
    // to match the caption CreateToolBars first puts on the view button.
    auto gridMode = [this](TAction** bind, const char* id, const QString& caption, TGrvMode mode) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = [this, mode] { SetGridMode(mode); },
                           .Update = EnabledWhen([this] { return !RowsArriving(); }),
                           .GroupIndex = 1,
                           .AutoCheck = true,
                           .Checked = mode == TGrvMode::gmSpeed};
    };
    // There is no AutoCheck here because a click on the open tab closes the list; ToggleSideTab
    // works out all three checks itself. The numbers 0, 1 and 2 must agree with the ones it tests.
    auto sideTab = [this](TAction** bind, const char* id, const QString& caption, int tab) {
        return TCommandDef{
            .Id = id, .Bind = bind, .Caption = caption, .Execute = [this, tab] { ToggleSideTab(tab); }};
    };
    // csvEnabled is captured by value because the commands go on using the condition long after
    // CreateActions has returned and its local variables are gone.
    auto csvOutput = [this, csvEnabled](TAction** bind, const char* id, const QString& caption,
                                        TCsvType kind) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = [this, kind] { OutputCSVExecute(kind); },
                           .Update = EnabledWhen(csvEnabled)};
    };
    auto gridExport = [this, gridExportEnabled](TAction** bind, const char* id, const QString& caption,
                                                TGridExportKind kind) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = [this, kind] { GridExportExecute(kind); },
                           .Update = EnabledWhen(gridExportEnabled)};
    };
    // The Id strings are what CreateToolBars uses to place the commands, so renaming one here
    // means renaming it there as well.
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActApplyUpdates",
             .Bind = &ActApplyUpdates,
             .Caption = QStringLiteral("保存"),
             .Execute = [this] { ActApplyUpdatesExecute(); },
             .Update = EnabledWhen([this] { return ActApplyUpdatesUpdate(); })},
            {.Id = "ActCancelUpdate",
             .Bind = &ActCancelUpdate,
             .Caption = QStringLiteral("全取消"),
             .Execute = [this] { ActCancelUpdateExecute(); },
             .Update = EnabledWhen([this] { return ActApplyUpdatesUpdate(); })},
            {.Id = "ActRevertRecord",
             .Bind = &ActRevertRecord,
             .Caption = QStringLiteral("元に戻す"),
             .Execute = [this] { FDsMod->RevertRecord(); },
             .Update = EnabledWhen([this] {
                 // Execute calls RevertRecord without testing FDsMod itself and relies on this
                 // condition. Besides pending updates in the module, UpdateStatus has to hold, so
                 // the command can be disabled while save and cancel are available.
                 return FDsMod && FDsMod->DataSetConnect() && FDsMod->ApplyUpdatesEnabled() &&
                        FDsMod->UpdateStatus() && !RowsArriving();
             })},
            {.Id = "ActReSelect",
             .Bind = &ActReSelect,
             .Caption = QStringLiteral("ﾘﾌﾚｯｼｭ"),
             .Execute = [this] { ActReSelectExecute(); },
             .Update = EnabledWhen([this] { return ActReSelectUpdate(); }),
             .Hint = QStringLiteral("前回と同じSQLで実行します。")},
            {.Id = "ActSyutokuJyouken",
             .Bind = &ActSyutokuJyouken,
             .Caption = QStringLiteral("取得設定"),
             .Execute =
                 [this] {
                     TCustomConnectionMod* conn = ConnectionMod();
                     if (FDBTableName.isEmpty() || !conn || !FFormMain)
                         return;
                     // The table is looked up again at each click by schema, catalog and name, as
                     // no index is kept on the page. A negative index means that it was not found,
                     // and then no settings window opens.
                     const int index = conn->GetTableIndex(FSchemaName, FCatalogName, FDBTableName);
                     if (index >= 0)
                         FFormMain->ShowFetchSettings(*this, index);
                 },
             .Update = EnabledWhen(
                 [this] { return !FDBTableName.isEmpty() && FDsMod && FDsMod->DataSetConnect(); })},
            {.Id = "ActAsync",
             .Bind = &ActAsync,
             .Caption = QStringLiteral("非同期接続"),
             .Execute =
                 [this] {
                     TCustomDsMod* mod = DsMod();
                     if (!mod)
                         return;
                     try {
                         // AutoCheck has already flipped the check by the time this runs, so
                         // Checked() is the mode the user wants and AsyncMode() is still the one
                         // in force.
                         mod->SetAsyncMode(ActAsync->Checked());
                     } catch (const EAbort&) {
                         // The user kept the result and its edits, and with them the mode it was
                         // fetched in.
                         ActAsync->SetChecked(mod->AsyncMode());
                     }
                 },
             .Update = EnabledWhen([this] {
                 TCustomConnectionMod* conn = ConnectionMod();
                 return conn && conn->AsyncModeSupport() && !RowsArriving();
             }),
             .AutoCheck = true},
            // Which cache mode this switches is left open; it only keeps its check.
            {.Id = "ActCacheMode",
             .Bind = &ActCacheMode,
             .Caption = QStringLiteral("キャッシュアップデート"),
             .AutoCheck = true},
            {.Id = "ActExport",
             .Bind = &ActExport,
             .Caption = QStringLiteral("データ保存"),
             .Execute = [this] { ActExportExecute(); },
             .Update = EnabledWhen([this] {
                 // Unlike the CSV commands, which accept an open result without rows, saving the
                 // data needs at least one row.
                 TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
                 return d && d->Active() && !d->IsEmpty() && !RowsArriving();
             })},
            gridMode(&ActTabSpeed, "ActTabSpeed", QStringLiteral("標準グリッド"), TGrvMode::gmSpeed),
            gridMode(&ActTabSyukei, "ActTabSyukei", QStringLiteral("集計グリッド"), TGrvMode::gmSyukei),
            gridMode(&ActTabCard, "ActTabCard", QStringLiteral("カード表示"), TGrvMode::gmCard),
            sideTab(&ActTabField, "ActTabField", QStringLiteral("フィールド情報"), 0),
            sideTab(&ActTabIndex, "ActTabIndex", QStringLiteral("インデックス"), 1),
            sideTab(&ActTabFilter, "ActTabFilter", QStringLiteral("取得後フィルター"), 2),
            {.Id = "ActSearch",
             .Bind = &ActSearch,
             .Caption = QStringLiteral("検索"),
             .Execute = [this] { ToggleGridFilter(false); },
             .Update = EnabledWhen([this] { return !RowsArriving(); }),
             .AutoCheck = true},
            {.Id = "ActFilter",
             .Bind = &ActFilter,
             .Caption = QStringLiteral("フィルター"),
             .Execute = [this] { ToggleGridFilter(true); },
             .Update = EnabledWhen([this] { return !RowsArriving(); }),
             .AutoCheck = true},
            csvOutput(&ActOutputCSV, "ActOutputCSV", QStringLiteral("CSV出力(カンマ区切)"),
                      TCsvType::ctComma),
            csvOutput(&ActOutputCSVNonQuote, "ActOutputCSVNonQuote",
                      QStringLiteral("CSV出力(囲い無しカンマ区切)"), TCsvType::ctCommaNonQuote),
            csvOutput(&ActOutputCSVTab, "ActOutputCSVTab", QStringLiteral("CSV出力(Tab区切)"),
                      TCsvType::ctTab),
            gridExport(&ActQGSaveExcel, "ActQGSaveExcel", QStringLiteral("エクセル出力"),
                       TGridExportKind::geExcel),
            gridExport(&ActQGSaveHTML, "ActQGSaveHTML", QStringLiteral("HTML出力"), TGridExportKind::geHtml),
            gridExport(&ActQGSaveXML, "ActQGSaveXML", QStringLiteral("XML出力"), TGridExportKind::geXml),
            gridExport(&ActQGSaveCsv, "ActQGSaveCsv", QStringLiteral("CSV出力(ANSI)"),
                       TGridExportKind::geCsv),
            {.Id = "ActQGSaveText",
             .Bind = &ActQGSaveText,
             .Caption = QStringLiteral("テキスト出力"),
             .Execute = [this] { TextExportExecute(); },
             .Update = EnabledWhen(csvEnabled)},
            {.Id = "ActSGOutputExcel",
             .Bind = &ActSGOutputExcel,
             .Caption = QStringLiteral("エクセル出力(OLE)"),
             .Execute = [this] { WorkbookExportExecute(); },
             .Update = EnabledWhen([this, csvEnabled] { return FFormMain && csvEnabled(); })},
            {.Id = "ActEndFloat",
             .Bind = &ActEndFloat,
             .Caption = QStringLiteral("フローティング終了"),
             .Execute = [this] { Close(); }},
        });
}

// Needs the commands from CreateActions and the grid frame's own actions and popup menus, since it
// reads captions and copies menu entries from both. The order of the calls is the order of the
// buttons on the bar.
void TFormDataSet::CreateToolBars() {
    // Makes a text button that opens a menu. The menu is handed back through the reference so that
    // the caller can fill it afterwards; the page owns it. With InstantPopup a click opens the
    // menu at once, as the button has no command of its own.
    auto subMenu = [this](QToolBar* bar, const QString& caption, QMenu*& menu) {
        menu = new QMenu(caption, this);
        auto* button = new QToolButton(bar);
        button->setText(caption);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
        return button;
    };
    const TActionList& l = *ActionList1;
    AddCommands(ToolBar1, l, {"ActApplyUpdates", "ActCancelUpdate", "ActRevertRecord", "ActReSelect", "-"});

    // The caption starts as the standard view's, the view that is checked at first. SetGridMode
    // replaces text and icon on each later change.
    BtnGridView = subMenu(ToolBar1, ActTabSpeed->Caption(), PopGridView);
    AddCommands(PopGridView, l, {"ActTabSpeed", "ActTabSyukei", "ActTabCard"});
    AddCommands(ToolBar1, l, {"ActSearch", "ActFilter", "-"});

    // The grid's own menus, reached from the page's bar.
    subMenu(ToolBar1, FrDBGrid->ActCopyMenu->Caption(), PopCopy);
    CopyMenu(FrDBGrid->PopupCell, PopCopy);
    subMenu(ToolBar1, FrDBGrid->ActColWidth->Caption(), PopColWidth);
    CopyMenu(FrDBGrid->PopupColWidth, PopColWidth);
    subMenu(ToolBar1, FrDBGrid->ActQGrid->Caption(), PopView);
    CopyMenu(FrDBGrid->PopupView, PopView);
    ToolBar1->addAction(FrDBGrid->ActQGViewFix->Action());
    ToolBar1->addAction(FrDBGrid->ActOffBind->Action());
    ToolBar1->addSeparator();

    subMenu(ToolBar1, QStringLiteral("ファイル出力"), PopFileOutput);
    AddCommands(PopFileOutput, l,
                {"ActOutputCSV", "ActOutputCSVNonQuote", "ActOutputCSVTab", "-", "ActQGSaveExcel",
                 "ActQGSaveHTML", "ActQGSaveXML", "ActQGSaveCsv", "ActQGSaveText", "-", "ActSGOutputExcel"});
    connect(PopFileOutput, &QMenu::aboutToShow, this, [this] {
        for (TAction* a : {ActOutputCSV, ActOutputCSVNonQuote, ActOutputCSVTab, ActQGSaveExcel, ActQGSaveHTML,
                           ActQGSaveXML, ActQGSaveCsv, ActQGSaveText, ActSGOutputExcel}) {
            a->SetVisible(true);
            a->SetEnabled(!RowsArriving());
        }
    });
    AddCommands(ToolBar1, l, {"ActExport", "-", "ActSyutokuJyouken", "ActAsync"});
    subMenu(ToolBar1, QStringLiteral("ﾓｰﾄﾞ"), PopMode);
    AddCommands(PopMode, l, {"ActCacheMode"});

    // The small bar below the editor: the three side tabs. The index button has a longer caption
    // than its command, so it is a button of its own that runs the command.
    AddCommands(BarTabs, l, {"ActTabField"});
    BtnTabIndex = new QToolButton(BarTabs);
    BtnTabIndex->setText(QStringLiteral("インデックス情報"));
    BtnTabIndex->setCheckable(true);
    BtnTabIndex->setAutoRaise(true);
    // Qt flips a checkable button before it sends clicked. The handler first puts the check back
    // to the command's state, then runs the command, and ToggleSideTab sets the final check on
    // both.
    connect(BtnTabIndex, &QToolButton::clicked, this, [this] {
        BtnTabIndex->setChecked(ActTabIndex->Checked());
        ActTabIndex->Execute();
    });
    // Keeps the separate button in step with its command, which it would otherwise not follow. The
    // caption is left out on purpose, as it differs; the check is set by ToggleSideTab.
    connect(ActTabIndex->Action(), &QAction::changed, BtnTabIndex, [this] {
        // A widget in a QToolBar is shown or hidden through the action that addWidget returns, not
        // through the widget. That action does not exist until the button has been added below,
        // hence the test.
        if (BtnTabIndexAction)
            BtnTabIndexAction->setVisible(ActTabIndex->Visible());
        BtnTabIndex->setEnabled(ActTabIndex->Enabled());
    });
    // Added between the two AddCommands calls so that the bar reads field, index, filter.
    BtnTabIndexAction = BarTabs->addWidget(BtnTabIndex);
    AddCommands(BarTabs, l, {"ActTabFilter"});
    // The side tab commands are defined without AutoCheck, and a QAction ignores setChecked unless
    // it is checkable, so this is what lets ToggleSideTab show the open tab.
    for (TAction* a : {ActTabField, ActTabIndex, ActTabFilter})
        a->Action()->setCheckable(true);

    AddCommands(BarFloat, l, {"ActEndFloat"});
}

// ---------------------------------------------------------------- commands

void TFormDataSet::UpdateCommands() {
    ActionList1->UpdateActions();
    // The page's two checks mirror the grid frame's own search and filter actions, but only
    // outside the standard view. With gmSpeed active and the frame's filter action still checked,
    // both come out false. This follows UpdateActions so that these values are the last ones set.
    ActSearch->SetChecked(FrDBGrid->GrvMode() != TGrvMode::gmSpeed && FrDBGrid->ActSearch->Checked());
    ActFilter->SetChecked(FrDBGrid->GrvMode() != TGrvMode::gmSpeed && FrDBGrid->ActFilter->Checked());
}

// Brings the grid, the checked command, the view button and the search and filter checks to the
// new view together, so a change of view should go through here. The grid is switched first
// because the checks are then read from its frame.
void TFormDataSet::SetGridMode(TGrvMode inMode) {
    FrDBGrid->SetGrvMode(inMode);
    TAction* checked = inMode == TGrvMode::gmSpeed    ? ActTabSpeed
                       : inMode == TGrvMode::gmSyukei ? ActTabSyukei
                                                      : ActTabCard;
    checked->SetChecked(true);
    BtnGridView->setText(checked->Caption());
    BtnGridView->setIcon(checked->Action()->icon());
    // The standard view has neither search nor filter row.
    if (inMode == TGrvMode::gmSpeed) {
        ActSearch->SetChecked(false);
        ActFilter->SetChecked(false);
    } else {
        ActSearch->SetChecked(FrDBGrid->ActSearch->Checked());
        ActFilter->SetChecked(FrDBGrid->ActFilter->Checked());
    }
}

// Runs after AutoCheck has changed the command, so Checked() is the state the user asks for.
// Switching off works in the current view and asks nothing; switching on may first have to change
// the view.
void TFormDataSet::ToggleGridFilter(bool inFilter) {
    TAction* own = inFilter ? ActFilter : ActSearch;
    if (!own->Checked()) {
        FrDBGrid->SetGridFilter(false, inFilter);
        return;
    }
    // Switching on needs the gmSyukei view, so the question also comes up from the card view. If
    // the answer is not yes, the check that the click has set is taken back, since nothing was
    // switched on.
    if (FrDBGrid->GrvMode() != TGrvMode::gmSyukei) {
        if (MyMessageDlg(QStringLiteral("集計グリッドに切替て良いですか？"), TMsgDlgType::mtConfirmation,
                         TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes) {
            own->SetChecked(false);
            return;
        }
        SetGridMode(TGrvMode::gmSyukei);
    }
    FrDBGrid->SetGridFilter(true, inFilter);
    // Set after SetGridMode, which has just overwritten both checks from the grid frame. Only one
    // of the two is on: with inFilter true, search ends unchecked and filter checked.
    ActSearch->SetChecked(!inFilter);
    ActFilter->SetChecked(inFilter);
}

// A click on the tab that is already open closes the list, and a click on another one switches to
// it. SideFieldList is called ahead of the first use of FrFieldList.
void TFormDataSet::ToggleSideTab(int inTab) {
    SideFieldList();
    QWidget* tab = nullptr;
    if (inTab == 0)
        tab = FrFieldList->TabField;
    else if (inTab == 1)
        tab = FrFieldList->TabIndex;
    else
        tab = FrFieldList->TabFilter;
    TAction* a = inTab == 0 ? ActTabField : inTab == 1 ? ActTabIndex : ActTabFilter;
    // isHidden reports only whether the list itself was hidden, so the answer is right even while
    // the page around it is not on screen; isVisible would then be false.
    const bool shownOnIt = !FrFieldList->isHidden() && FSideTab == inTab;
    if (shownOnIt) {
        FrFieldList->hide();
    } else {
        FrFieldList->ShowTab(tab);
        FSideTab = inTab;
        FrFieldList->show();
        // The splitter opens: the list gets its share of the bottom.
        const int total = std::max(SplSql->width(), 400);
        // Three fifths go to the first pane and two fifths to the second: a width of 1000 gives
        // 600 and 400, and anything under 400 is treated as 400, giving 240 and 160. This also
        // runs when only the tab changes, so a divider the user has moved returns to this share.
        SplSql->setSizes({total * 3 / 5, total * 2 / 5});
    }
    Q_UNUSED(a);
    // The checks are worked out from the list's real state after the change, so closing it clears
    // all three, whichever command was clicked.
    const bool visible = !FrFieldList->isHidden();
    ActTabField->SetChecked(visible && FSideTab == 0);
    ActTabIndex->SetChecked(visible && FSideTab == 1);
    ActTabFilter->SetChecked(visible && FSideTab == 2);
    if (BtnTabIndex)
        BtnTabIndex->setChecked(ActTabIndex->Checked());
}

// Base name for the export files. The SQL tab captioned "Table" stands for the table's own data
// and gives the table name; any other tab gives its caption, so a tab "Query1" is offered as
// "Query1.csv".
QString TFormDataSet::ExportName() const {
    const QString tab = CurrentSqlTabCaption();
    return tab == QStringLiteral("Table") ? FDBTableName : tab;
}

// Asks the view that is shown, as each of the three has its own column set. The 0 at the end keeps
// the grid exports disabled for a mode outside these three.
int TFormDataSet::ActiveViewColumnCount() const {
    switch (FrDBGrid->GrvMode()) {
    case TGrvMode::gmSpeed:
        return FrDBGrid->cxGTVSpeed->Columns().ColumnCount();
    case TGrvMode::gmSyukei:
        return FrDBGrid->cxGTVSyukei->Columns().ColumnCount();
    case TGrvMode::gmCard:
        return FrDBGrid->cxGTVCard->Columns().ColumnCount();
    }
    return 0;
}

// Asked before the file dialog, so a refusal by the connection ends the export before the user
// picks a name. A missing data set refuses too, while a missing connection has nothing to object
// to and lets the export go on.
bool TFormDataSet::CheckFetch() {
    TCustomConnectionMod* conn = ConnectionMod();
    TDataSet* d = FDsMod ? FDsMod->DataSet() : nullptr;
    if (!d)
        return false;
    return !conn || conn->CheckFetch(*d, ExportName());
}

bool TFormDataSet::ChooseSaveFile(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt) {
    // A handler set here takes the place of the dialog and follows the same contract: the name
    // goes in as the proposal and comes out as the choice, and false means cancelled.
    if (OnChooseSaveFile)
        return OnChooseSaveFile(ioFileName, inFilter, inDefaultExt);
    return RunSaveDialog(this, ioFileName, inFilter, inDefaultExt, nullptr);
}

bool TFormDataSet::ChooseExportFile(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt,
                                    int& ioCodePage) {
    if (OnChooseExportFile)
        return OnChooseExportFile(ioFileName, inFilter, inDefaultExt, ioCodePage);
    return RunSaveDialog(this, ioFileName, inFilter, inDefaultExt, &ioCodePage);
}

void TFormDataSet::OutputCSVExecute(TCsvType inCsvType) {
    if (!FDsMod || !CheckFetch())
        return;
    QString name = ExportName() + QStringLiteral(".csv");
    int codePage = 0;
    if (!ChooseExportFile(name, QStringLiteral("CSVファイル (*.csv);;すべて (*.*) (*)"),
                          QStringLiteral("csv"), codePage))
        return;
    // A null QChar means no enclosing character. Only ctComma encloses values: it gives a quote
    // and a comma, ctCommaNonQuote no quote and a comma, ctTab no quote and a tab.
    const QChar quote = inCsvType == TCsvType::ctComma ? QChar(u'"') : QChar();
    const QChar delimiter = inCsvType == TCsvType::ctTab ? QChar(u'\t') : QChar(u',');
    WithExportProgress(QStringLiteral("CSV出力"),
                       [&] { FrDBGrid->CSVExportEcuecute(name, codePage, quote, delimiter); });
}

// Runs the export before returning, which is why callers may pass lambdas that capture their local
// variables by reference. Afterwards the grid's progress handler is set to null and not to an
// earlier one, so these calls must not be nested.
void TFormDataSet::WithExportProgress(const QString& inWhat, const std::function<void()>& inRun) {
    ShowExportProgress(inWhat, 0);
    FrDBGrid->OnExportProgress = [this, inWhat](qint64 n) { ShowExportProgress(inWhat, n); };
    // The count goes away however the export ends, an error included.
    struct TProgressOff {
        TFormDataSet* Page;
        ~TProgressOff() {
            Page->FrDBGrid->OnExportProgress = nullptr;
            Page->ShowExportProgress(QString(), -1);
        }
    } off{this};
    inRun();
}

void TFormDataSet::ShowExportProgress(const QString& inWhat, qint64 inRecords) {
    if (!StatusBar1)
        return;
    // A negative count is the signal to clear the message. Zero is a real count and is shown, so
    // the user sees the export has started before the first progress call.
    if (inRecords < 0)
        StatusBar1->clearMessage();
    else
        StatusBar1->showMessage(QStringLiteral("%1中: %2 件").arg(inWhat).arg(inRecords));
    // The export runs on this thread: the bar is painted now, not after it.
    StatusBar1->repaint();
}

void TFormDataSet::GridExportExecute(TGridExportKind inKind) {
    struct TKind {
        QString Filter, Ext;
    };
    const TKind k =
        inKind == TGridExportKind::geExcel  ? TKind{QStringLiteral("Excelファイル (*.xlsx)"), "xlsx"}
        : inKind == TGridExportKind::geHtml ? TKind{QStringLiteral("HTMLファイル (*.html)"), "html"}
        : inKind == TGridExportKind::geXml  ? TKind{QStringLiteral("XMLファイル (*.xml)"), "xml"}
                                            : TKind{QStringLiteral("CSVファイル (*.csv)"), "csv"};
    // The extension serves both the proposed name and the dialog's default suffix: a table
    // "ORDERS" exported to Excel is proposed as "ORDERS.xlsx".
    QString name = ExportName() + u'.' + k.Ext;
    if (!ChooseSaveFile(name, k.Filter, k.Ext))
        return;
    switch (inKind) {
    case TGridExportKind::geExcel:
        FrDBGrid->ExportQGridToExcel(name, true);
        break;
    case TGridExportKind::geHtml:
        FrDBGrid->ExportQGridToHTML(name, true);
        break;
    case TGridExportKind::geXml:
        FrDBGrid->ExportQGridToXML(name, true);
        break;
    case TGridExportKind::geCsv:
        FrDBGrid->ExportQGridToCsv(name, true);
        break;
    }
}

// Takes the same steps as the CSV output, but without the record count in the status bar.
void TFormDataSet::TextExportExecute() {
    if (!FDsMod || !CheckFetch())
        return;
    QString name = ExportName() + QStringLiteral(".txt");
    int codePage = 0;
    if (!ChooseExportFile(name, QStringLiteral("テキストファイル (*.txt);;すべて (*.*) (*)"),
                          QStringLiteral("txt"), codePage))
        return;
    FrDBGrid->ExportQGridToText(name, true, codePage);
}

void TFormDataSet::WorkbookExportExecute() {
    if (!FFormMain || !FDsMod || !CheckFetch())
        return;
    QString book;
    bool title = false;
    if (!FFormMain->GetExcelOutOption(book, title))
        return;
    // The rows go into the running spreadsheet application: a book name of an open workbook adds
    // a sheet to it, anything else gives a new workbook, whose name the next export is offered.
    const QString tab = CurrentSqlTabCaption();
    // The sheet for the "Table" tab is named after the page caption, whereas ExportName uses the
    // table name for files.
    const QString sheet = tab == QStringLiteral("Table") ? FCaption : tab;
    book = book.trimmed();
    WithExportProgress(QStringLiteral("Excel出力"),
                       [&] { FrDBGrid->ExcelExportEcuecute(book, sheet, title); });
    // Reached only when the export ended without an exception, so a failed one does not change the
    // book name offered next time.
    FFormMain->SetCurrentExcelBookName(book);
}

void TFormDataSet::ActExportExecute() {
    if (!FDsMod)
        return;
    // Data that came from a file is offered its own name again; otherwise the page caption is
    // proposed. Filter and extension come from the module, since it decides which formats it can
    // write.
    QString name = FFileName.isEmpty() ? FCaption : FFileName;
    if (!ChooseSaveFile(name, FDsMod->GetSaveFileFilter(), FDsMod->GetSaveDefaultFileExt()))
        return;
    FDsMod->SaveToFile(name);
}
