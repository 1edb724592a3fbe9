// The result grid's commands: the action list, the context menus and the availability rules.
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Platform/Data/DataSet.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Ui/CommandTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Tells UpdateCommands whether the text pastes have anything to read. The mime data pointer is
// tested first because it can be null, and the text itself is tested because a clipboard can offer
// text that is an empty string.
bool ClipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

} // namespace

// Builds the command table whose rows tie an Id, a member pointer, a caption and a handler
// together. The action pointers have no initial value in the class, so this must run before
// CreateMenus, which looks the commands up by Id, and before UpdateCommands, which dereferences
// the pointers. The handlers do little themselves: most call a frame method, and the short ones
// work on the active view directly.
void TFrameDBGrid::CreateActions() {
    ActionList1 = new TActionList(this);
    // One handler for the three select-all commands, so the menu entry and Ctrl+A cannot drift
    // apart.
    auto selectAll = [this] { DoSelectExecute(0, 0); };
    // Fits the columns of the active banded view, measuring at most the given number of rows; 0
    // stands for every row and 100 for the first hundred. The limit is written into the view's
    // options and is not put back afterwards, so each caller passes its own. The card view has no
    // banded view and the call does nothing.
    auto bestFitAll = [this](int rows) {
        TGridBandedTableView* v = ActiveBanded();
        if (!v)
            return;
        // The limit must be set before the fit that reads it. Both happen inside one update
        // bracket, and EndUpdate has to follow on the same path, so do not add a return between
        // them.
        v->BeginUpdate();
        ApplyOptions(v, [rows](TGridViewOptions& o) { o.BestFitMaxRowCount = rows; });
        v->ApplyBestFitAll();
        v->EndUpdate();
    };
    // Returns the chosen layout file name, or an empty string when the user cancels; both file
    // commands treat empty as "do nothing". When OnAskViewInfoFile is set it replaces the dialog
    // completely, and it receives the default name for opening as well as for saving.
    auto askFile = [this](bool save) {
        if (OnAskViewInfoFile)
            return OnAskViewInfoFile(save, DefaultViewInfoFileName());
        const QString filter = QStringLiteral("設定ファイル(*.ini)");
        QFileDialog dialog(this);
        dialog.setNameFilter(filter);
        // A name typed without an extension gets this suffix, so "layout" comes back as
        // "layout.ini" and matches the name filter when the file is looked for later.
        dialog.setDefaultSuffix(QStringLiteral("ini"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A name is proposed for saving only; when opening, the user picks an existing file.
        if (save)
            dialog.selectFile(DefaultViewInfoFileName());
        // The list is tested before first() is taken, because first() on an empty list is
        // undefined. A cancelled dialog ends in the same empty string.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // The shortcuts belong to this grid: another page of the same window, or the SQL editor
    // beside the grid, keeps its own Ctrl+C, Ctrl+V and Ctrl+A. One update pass (ActCopy's)
    // refreshes every command.
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActCopy",
             .Bind = &ActCopy,
             .Caption = QStringLiteral("コピー"),
             .Execute = [this] { CopyExecute(false); },
             .Update = [this](TAction&) { UpdateCommands(); }},
            {.Id = "ActCopyShortCut",
             .Bind = &ActCopyShortCut,
             .Caption = QStringLiteral("コピー"),
             .Execute = [this] { CopyExecute(false); },
             .ShortCut = QKeySequence(QStringLiteral("Ctrl+C")),
             .ShortCutContext = Qt::WidgetWithChildrenShortcut},
            {.Id = "ActCopyWithHeader",
             .Bind = &ActCopyWithHeader,
             .Caption = QStringLiteral("コピー（ヘッダ付）"),
             .Execute = [this] { CopyExecute(true); }},
            {.Id = "ActRectCopy",
             .Bind = &ActRectCopy,
             .Caption = QStringLiteral("矩形 コピー"),
             .Execute = [this] { CopyExecute(false); }},
            {.Id = "ActRectCopyWithHeader",
             .Bind = &ActRectCopyWithHeader,
             .Caption = QStringLiteral("矩形 コピー（ヘッダ付）"),
             .Execute = [this] { CopyExecute(true); }},
            {.Id = "ActPaste",
             .Bind = &ActPaste,
             .Caption = QStringLiteral("貼り付け（フィールド値）"),
             .Execute = [this] { PasteFieldValues(); }},
            {.Id = "ActPasteShortCut",
             .Bind = &ActPasteShortCut,
             .Caption = QStringLiteral("貼り付け（フィールド値）"),
             .Execute =
                 [this] {
                     // Ctrl+V follows the selection mode and the two branches read different
                     // sources: the rectangle branch takes the clipboard's TAB text, the other the
                     // copied field values. UpdateCommands enables the shortcut by the same split,
                     // so a change here needs the matching change there.
                     if (FRectMode)
                         RectPasteTab(false);
                     else
                         PasteFieldValues();
                 },
             .ShortCut = QKeySequence(QStringLiteral("Ctrl+V")),
             .ShortCutContext = Qt::WidgetWithChildrenShortcut},
            {.Id = "ActClipbBordPasteTab",
             .Bind = &ActClipbBordPasteTab,
             .Caption = QStringLiteral("貼付け（Tab）"),
             .Execute = [this] { PasteTab(false); }},
            {.Id = "ActClipbBordPasteTabWithHeader",
             .Bind = &ActClipbBordPasteTabWithHeader,
             .Caption = QStringLiteral("貼付け（Tab 先頭行ヘッダ）"),
             .Execute = [this] { PasteTab(true); }},
            {.Id = "ActClipbBordPasteCSV",
             .Bind = &ActClipbBordPasteCSV,
             .Caption = QStringLiteral("貼付け（CSV）"),
             .Execute = [this] { PasteCsv(false); }},
            {.Id = "ActClipbBordPasteCSVWithHeader",
             .Bind = &ActClipbBordPasteCSVWithHeader,
             .Caption = QStringLiteral("貼付け（CSV 先頭行ヘッダ）"),
             .Execute = [this] { PasteCsv(true); }},
            {.Id = "ActRectPaste",
             .Bind = &ActRectPaste,
             .Caption = QStringLiteral("矩形 貼り付け（フィールド値）"),
             .Execute = [this] { RectPaste(false); }},
            {.Id = "ActRectClipbBordPasteTab",
             .Bind = &ActRectClipbBordPasteTab,
             .Caption = QStringLiteral("矩形 貼付け（Tab）"),
             .Execute = [this] { RectPasteTab(false); }},
            {.Id = "ActRectClipbBordPasteTabWithHeader",
             .Bind = &ActRectClipbBordPasteTabWithHeader,
             .Caption = QStringLiteral("矩形 貼付け（Tab 先頭行ヘッダ）"),
             .Execute = [this] { RectPasteTab(true); }},
            {.Id = "ActCut",
             .Bind = &ActCut,
             .Caption = QStringLiteral("切り取り"),
             .Execute = [this] { CutExecute(); }},
            {.Id = "ActAllSelect",
             .Bind = &ActAllSelect,
             .Caption = QStringLiteral("全選択"),
             .Execute = selectAll},
            {.Id = "ActAllSelectShortCut",
             .Bind = &ActAllSelectShortCut,
             .Caption = QStringLiteral("全選択"),
             .Execute = selectAll},
            {.Id = "ActAllSelectShortCutShortCut",
             .Bind = &ActAllSelectShortCutShortCut,
             .Caption = QStringLiteral("全選択"),
             .Execute = selectAll,
             .ShortCut = QKeySequence(QStringLiteral("Ctrl+A")),
             .ShortCutContext = Qt::WidgetWithChildrenShortcut},
            {.Id = "ActRectSelect",
             .Bind = &ActRectSelect,
             .Caption = QStringLiteral("矩形選択モード"),
             .Execute = [this] { SetRectMode(!FRectMode); }},
            {.Id = "ActCopyMenu",
             .Bind = &ActCopyMenu,
             .Caption = QStringLiteral("ｺﾋﾟｰﾒﾆｭｰ"),
             .Execute =
                 [this] {
                     // Copies nothing itself: it moves the focus into the shown view.
                     // ActCopyShortCut, ActPasteShortCut and the Ctrl+A command are enabled only
                     // while the focus is in the view, so they can become available at the next
                     // UpdateCommands.
                     if (FActiveCxGridView)
                         FActiveCxGridView->setFocus();
                 }},
            {.Id = "ActColWidth", .Bind = &ActColWidth, .Caption = QStringLiteral("列幅"), .Execute = [] {}},
            {.Id = "ActColWidthAuto",
             .Bind = &ActColWidthAuto,
             .Caption = QStringLiteral("フィールドサイズ"),
             .Execute = [this] { SetColWidthMode(TColWidthMode::cmAuto); },
             .GroupIndex = 1,
             .Checked = true},
            {.Id = "ActColWidthFix",
             .Bind = &ActColWidthFix,
             .Caption = QStringLiteral("等間隔"),
             .Execute = [this] { SetColWidthMode(TColWidthMode::cmFix); },
             .GroupIndex = 1},
            {.Id = "ActColWidthFixformat",
             .Bind = &ActColWidthFixformat,
             .Caption = QStringLiteral("リスト指定幅"),
             .Execute = [this] { SetColWidthMode(TColWidthMode::cmDefine); },
             .GroupIndex = 1},
            {.Id = "ActColWidthAllSame",
             .Bind = &ActColWidthAllSame,
             .Caption = QStringLiteral("選択列の幅に統一"),
             .Execute =
                 [this] {
                     // Needs a banded view with a focused column, since that column supplies the
                     // width; a negative index means there is none to take it from.
                     TGridBandedTableView* v = ActiveBanded();
                     if (!v || v->FocusedColumn() < 0)
                         return;
                     // Every column of the set takes this width, hidden ones included. With the
                     // focused column at 120, a set of widths 80, 120 and 200 becomes 120, 120 and
                     // 120.
                     const int w = v->Columns().Column(v->FocusedColumn()).Width;
                     v->Columns().BeginUpdate();
                     for (int i = 0; i < v->Columns().ColumnCount(); ++i)
                         v->Columns().Column(i).Width = w;
                     // The loop writes the Width fields directly, so the set is told of the change
                     // once, after the last one and still inside the update bracket.
                     v->Columns().Changed();
                     v->Columns().EndUpdate();
                 }},
            {.Id = "ActColWidthSave",
             .Bind = &ActColWidthSave,
             .Caption = QStringLiteral("幅指定リストに反映"),
             .Execute = [this] { SaveColWidth(); }},
            {.Id = "ActColWidthChousei",
             .Bind = &ActColWidthChousei,
             .Caption = QStringLiteral("列幅調整"),
             .Execute = [] {}},
            {.Id = "ActQGColWidthAdjust",
             .Bind = &ActQGColWidthAdjust,
             .Caption = QStringLiteral("列幅調整"),
             .Execute =
                 [this] {
                     // Works on the column that was under the mouse when the last context menu
                     // opened, not on the focused one. A negative index means the menu was not
                     // opened over a column.
                     if (TGridBandedTableView* v = ActiveBanded(); v && FHitVeiwInfo.Column >= 0)
                         v->ApplyBestFit(FHitVeiwInfo.Column);
                 }},
            {.Id = "ActQGColWidthAdjustALL",
             .Bind = &ActQGColWidthAdjustALL,
             .Caption = QStringLiteral("列幅全調整"),
             .Execute = [bestFitAll] { bestFitAll(0); }},
            {.Id = "ActQGColWidthAdjustALL100",
             .Bind = &ActQGColWidthAdjustALL100,
             .Caption = QStringLiteral("列幅全調整(先頭100行)"),
             .Execute = [bestFitAll] { bestFitAll(100); }},
            {.Id = "ActQGRemoveCol",
             .Bind = &ActQGRemoveCol,
             .Caption = QStringLiteral("列を非表示"),
             .Execute =
                 [this] {
                     // The hit information is kept from the last context menu while the columns
                     // may have been rebuilt since, so the index is checked against the present
                     // count before it is used.
                     TGridBandedTableView* v = ActiveBanded();
                     if (!v || FHitVeiwInfo.Column < 0 || FHitVeiwInfo.Column >= v->Columns().ColumnCount())
                         return;
                     TGridColumnSet& columns = v->Columns();
                     columns.Column(FHitVeiwInfo.Column).Visible = false;
                     // In the standard view, hiding the last column of the left fixed band also
                     // hides the band, so no empty fixed area remains. The test has to come after
                     // the column's Visible flag is cleared. HasVisibleFixedBand then finds no
                     // left band, and the check mark of ActQGFixColLeft goes off at the next
                     // UpdateCommands.
                     if (v == cxGTVSpeed) {
                         const int left = columns.FirstBandOfKind(TGridFixedKind::fkLeft);
                         if (left >= 0 && columns.BandColumns(left).empty())
                             columns.Band(left).Visible = false;
                     }
                     // Reported after both the column and the band have their final flags, so the
                     // view never lays itself out with only one of them changed.
                     columns.Changed();
                 }},
            {.Id = "ActGCFieldChooser",
             .Bind = &ActGCFieldChooser,
             .Caption = QStringLiteral("列表示設定"),
             .Execute =
                 [this] {
                     if (TGridBandedTableView* v = ActiveBanded())
                         v->ShowColumnChooser(QStringLiteral("列表示設定"));
                 }},
            {.Id = "ActQGFixColLeft",
             .Bind = &ActQGFixColLeft,
             .Caption = QStringLiteral("ここまで固定列（左）"),
             .Execute = [this] { ToggleFixedColumns(cxGTVSpeed, TGridFixedKind::fkLeft); }},
            {.Id = "ActQGFixColLeftSyukei",
             .Bind = &ActQGFixColLeftSyukei,
             .Caption = QStringLiteral("ここまで固定列（左）"),
             .Execute = [this] { ToggleFixedColumns(cxGTVSyukei, TGridFixedKind::fkLeft); }},
            {.Id = "ActQGFixColRight",
             .Bind = &ActQGFixColRight,
             .Caption = QStringLiteral("ここまで固定列（右）"),
             .Execute = [this] { ToggleFixedColumns(cxGTVSpeed, TGridFixedKind::fkRight); }},
            {.Id = "ActQGFixColRightSyukei",
             .Bind = &ActQGFixColRightSyukei,
             .Caption = QStringLiteral("ここまで固定列（右）"),
             .Execute = [this] { ToggleFixedColumns(cxGTVSyukei, TGridFixedKind::fkRight); }},
            {.Id = "ActQGMergeCell",
             .Bind = &ActQGMergeCell,
             .Caption = QStringLiteral("セルをマージ"),
             .Execute =
                 [this] {
                     // Uses the kept hit column, with the same range check as the hide command,
                     // because the index can outlive the columns it was taken from.
                     TGridBandedTableView* v = ActiveBanded();
                     if (!v || FHitVeiwInfo.Column < 0 || FHitVeiwInfo.Column >= v->Columns().ColumnCount())
                         return;
                     // Flips the flag of this one column; the others keep theirs. UpdateCommands
                     // reads the same flag back for the check mark.
                     v->Columns().Column(FHitVeiwInfo.Column).MergeCells =
                         !v->Columns().Column(FHitVeiwInfo.Column).MergeCells;
                     v->Columns().Changed();
                 }},
            {.Id = "ActBand", .Bind = &ActBand, .Caption = QStringLiteral("バンド"), .Execute = [] {}},
            {.Id = "ActQGrid", .Bind = &ActQGrid, .Caption = QStringLiteral("表示"), .Execute = [] {}},
            {.Id = "ActBandShow",
             .Bind = &ActBandShow,
             .Caption = QStringLiteral("バンドを表示"),
             .Execute =
                 [this] {
                     // Flips the band header row of the active view. ActBandAdd is enabled only
                     // while that row is shown, so hiding it also disables adding a band.
                     ApplyOptions(ActiveBanded(),
                                  [](TGridViewOptions& o) { o.BandHeaders = !o.BandHeaders; });
                 }},
            {.Id = "ActBandAdd",
             .Bind = &ActBandAdd,
             .Caption = QStringLiteral("バンドを追加"),
             .Execute = [this] { BandAdd(); }},
            {.Id = "ActBandRename",
             .Bind = &ActBandRename,
             .Caption = QStringLiteral("バンド名変更"),
             .Execute = [this] { BandRename(); }},
            {.Id = "ActBandFixedLeft",
             .Bind = &ActBandFixedLeft,
             .Caption = QStringLiteral("このバンドを固定列(左)にする。"),
             .Execute = [this] { BandFixed(TGridFixedKind::fkLeft); }},
            {.Id = "ActBandFixedRight",
             .Bind = &ActBandFixedRight,
             .Caption = QStringLiteral("このバンドを固定列(右)にする。"),
             .Execute = [this] { BandFixed(TGridFixedKind::fkRight); }},
            {.Id = "ActBandDelete",
             .Bind = &ActBandDelete,
             .Caption = QStringLiteral("バンドを削除"),
             .Execute = [this] { BandDelete(); }},
            {.Id = "ActQGGrFooterShow",
             .Bind = &ActQGGrFooterShow,
             .Caption = QStringLiteral("グループフッターを表示"),
             .Execute =
                 [this] {
                     // The option is an enumeration, not a flag, so the toggle is written out:
                     // gfAlwaysVisible becomes gfInvisible, and whatever else it holds becomes
                     // gfAlwaysVisible. The check mark in UpdateCommands uses the same comparison.
                     ApplyOptions(ActiveBanded(), [](TGridViewOptions& o) {
                         o.GroupFooters = o.GroupFooters == TGridGroupFooters::gfAlwaysVisible
                                              ? TGridGroupFooters::gfInvisible
                                              : TGridGroupFooters::gfAlwaysVisible;
                     });
                 }},
            {.Id = "ActFooterShow",
             .Bind = &ActFooterShow,
             .Caption = QStringLiteral("フッターを表示"),
             .Execute =
                 [this] { ApplyOptions(ActiveBanded(), [](TGridViewOptions& o) { o.Footer = !o.Footer; }); }},
            {.Id = "ActQGExpnadAllGroup",
             .Bind = &ActQGExpnadAllGroup,
             .Caption = QStringLiteral("全グループを開く"),
             .Execute =
                 [this] {
                     if (TGridBandedTableView* v = ActiveBanded())
                         v->ExpandAll();
                 }},
            {.Id = "ActQGCollapseAllGroup",
             .Bind = &ActQGCollapseAllGroup,
             .Caption = QStringLiteral("全グループを閉じる"),
             .Execute =
                 [this] {
                     if (TGridBandedTableView* v = ActiveBanded())
                         v->CollapseAll();
                 }},
            {.Id = "ActQGViewFix",
             .Bind = &ActQGViewFix,
             .Caption = QStringLiteral("固定"),
             .Execute =
                 [this] {
                     // A reference, not a copy: the toggle below must land in the member that
                     // belongs to the shown view. In the aggregate view it flips FcxGridFixSyukei
                     // and leaves the flags of the other two views as they are.
                     bool& fix = FGrvMode == TGrvMode::gmSpeed    ? FcxGridFixSpeed
                                 : FGrvMode == TGrvMode::gmSyukei ? FcxGridFixSyukei
                                                                  : FcxGridFixCard;
                     fix = !fix;
                     // Sets the check mark at once instead of waiting for the next UpdateCommands,
                     // which would derive the same value.
                     ActQGViewFix->SetChecked(fix);
                 }},
            {.Id = "ActOffBind",
             .Bind = &ActOffBind,
             .Caption = QStringLiteral("切断"),
             .Execute = [this] { OffBindExecute(); }},
            {.Id = "ActQGStyleEditor",
             .Bind = &ActQGStyleEditor,
             .Caption = QStringLiteral("スタイル設定"),
             .Execute =
                 [this] {
                     // The style sheets belong to the style module, so without one there is
                     // nothing to edit, save or apply.
                     if (!ComMod)
                         return;
                     // The replacement editor returns nothing, so its path goes on to save and
                     // apply in any case. The built-in editor reports by its result, and false
                     // leaves here with nothing saved or redrawn.
                     if (OnEditStyleSheet)
                         OnEditStyleSheet(ComMod->UserStyleSheet());
                     else if (!ComMod->EditUserStyleSheet(window(), TcxGridControl::SkinGridPalette(),
                                                          FontOfValues(SimpleGridSettei.Font)))
                         return;
                     // The sheets are stored first and then applied to this grid, so what the user
                     // sees is what was handed over for saving.
                     ComMod->SaveStyleSheets();
                     ApplySkin();
                 }},
            {.Id = "ActQGStyleReset",
             .Bind = &ActQGStyleReset,
             .Caption = QStringLiteral("スタイルリセット"),
             .Execute =
                 [this] {
                     if (!ComMod)
                         return;
                     // The order matters: saving before the reset would store the old styles
                     // again, and applying before it would repaint with them.
                     ComMod->ResetStyleSheets();
                     ComMod->SaveStyleSheets();
                     ApplySkin();
                 }},
            {.Id = "ActSearch",
             .Bind = &ActSearch,
             .Caption = QStringLiteral("検索"),
             .Execute = [this] { SetGridFilter(!ActSearch->Checked(), false); }},
            {.Id = "ActFilter",
             .Bind = &ActFilter,
             .Caption = QStringLiteral("フィルター"),
             .Execute = [this] { SetGridFilter(!ActFilter->Checked(), true); }},
            {.Id = "FileSaveViewInfo",
             .Bind = &FileSaveViewInfo,
             .Caption = QStringLiteral("表示設定を保存"),
             .Execute =
                 [this, askFile] {
                     // An empty name means the dialog was cancelled, and SaveViewInfo must not be
                     // called with it.
                     const QString name = askFile(true);
                     if (!name.isEmpty())
                         SaveViewInfo(name);
                 }},
            {.Id = "FileOpenViewInfo",
             .Bind = &FileOpenViewInfo,
             .Caption = QStringLiteral("表示設定を復元"),
             .Execute =
                 [this, askFile] {
                     // As with saving, a cancelled dialog gives an empty name and the present
                     // layout stays untouched.
                     const QString name = askFile(false);
                     if (!name.isEmpty())
                         OpenViewInfo(name);
                 }},
        });
}

// Fills the six context menus from ActionList1, so CreateActions must have run. The menus share
// the same action objects: one SetEnabled, SetChecked or SetVisible in UpdateCommands therefore
// shows in each menu that lists the command. An Id here has to match its row in the command table
// exactly.
void TFrameDBGrid::CreateMenus() {
    const TActionList& l = *ActionList1;
    // Adds the submenu of the three width modes, which form one exclusive group through GroupIndex
    // 1. It is used for three menus under differing captions. It captures locals by reference, so
    // it must not be stored beyond this function.
    auto widthModes = [&](QMenu* menu, const QString& caption) {
        AddCommands(menu->addMenu(caption), l, {"ActColWidthAuto", "ActColWidthFix", "ActColWidthFixformat"});
    };
    PopupHeader = new QMenu(this);
    widthModes(PopupHeader, QStringLiteral("列幅モード"));
    // The commands for one column act on the column that was hit when this menu opened, except
    // ActColWidthAllSame, which takes the focused column's width.
    AddCommands(PopupHeader, l,
                {"ActColWidthAllSame", "ActQGColWidthAdjust", "ActQGColWidthAdjustALL", "ActQGRemoveCol", "-",
                 "ActQGFixColLeft", "ActQGFixColRight"});

    // The aggregate view's header menu: the same entries, with cell merging and its own fixed
    // columns in place of the standard view's.
    PopupHeaderSyukei = new QMenu(this);
    widthModes(PopupHeaderSyukei, QStringLiteral("列幅モード"));
    AddCommands(PopupHeaderSyukei, l,
                {"ActColWidthAllSame", "ActQGColWidthAdjust", "ActQGColWidthAdjustALL", "ActQGRemoveCol", "-",
                 "ActQGMergeCell", "ActQGFixColLeftSyukei", "ActQGFixColRightSyukei"});

    // Lists the plain and the rectangle commands side by side; UpdateCommands shows one set
    // according to FRectMode. With the mode off ActCopy is visible and ActRectCopy hidden, with it
    // on the reverse. Cut, select all and the mode switch itself belong to both.
    PopupCell = new QMenu(this);
    AddCommands(PopupCell, l,
                {"ActCopy", "ActCopyWithHeader", "ActPaste", "ActClipbBordPasteCSV",
                 "ActClipbBordPasteCSVWithHeader", "ActClipbBordPasteTab", "ActClipbBordPasteTabWithHeader",
                 "ActRectCopy", "ActRectCopyWithHeader", "ActRectPaste", "ActRectClipbBordPasteTab",
                 "ActRectClipbBordPasteTabWithHeader", "ActCut", "ActAllSelect", "-", "ActRectSelect"});

    // Rename, fix and delete act on the band that was hit, so they are enabled only when the menu
    // was opened over a band header.
    PopupBand = new QMenu(this);
    AddCommands(PopupBand, l,
                {"ActBandShow", "ActBandAdd", "ActBandRename", "ActBandFixedLeft", "ActBandFixedRight", "-",
                 "ActBandDelete"});

    PopupColWidth = new QMenu(this);
    widthModes(PopupColWidth, QStringLiteral("モード"));
    AddCommands(PopupColWidth, l,
                {"ActColWidthAllSame", "ActColWidthChousei", "ActColWidthSave", "ActGCFieldChooser",
                 "ActQGColWidthAdjustALL", "ActQGColWidthAdjustALL100"});

    PopupView = new QMenu(this);
    AddCommands(PopupView, l,
                {"ActBandShow", "ActQGGrFooterShow", "ActFooterShow", "ActQGExpnadAllGroup",
                 "ActQGCollapseAllGroup"});
    // Divides the display toggles from the style and layout commands. UpdateCommands hides it
    // outside the aggregate view, where ActBandShow is the only entry of this menu that can still
    // be visible and a divider would have nothing below it.
    PopupView->addSeparator()->setObjectName(QStringLiteral("ViewSeparator"));
    AddCommands(PopupView, l,
                {"ActQGStyleEditor", "FileSaveViewInfo", "FileOpenViewInfo", "ActQGStyleReset"});
}

// Works in three steps whose order matters: availability from the dataset, clipboards and view;
// then the overrides while rows arrive; then visibility. The actions and both banded views must
// exist, because they are dereferenced untested. A new command that writes into the result also
// belongs in the list of those switched off while rows arrive.
void TFrameDBGrid::UpdateCommands() {
    TDataSet* ds = PageDataSet();
    // Two grades of readiness: an open result with no rows gives open = true and hasRow = false,
    // so pasting stays possible while copy, cut and select all are disabled. Without a dataset
    // both are false, and the short circuit keeps the null pointer from being used.
    const bool open = ds && ds->Active();
    const bool hasRow = open && !ds->IsEmpty();
    QWidget* view = FActiveCxGridView;
    const bool window = view != nullptr;
    TGridBandedTableView* banded = ActiveBanded();
    // A child with the focus, such as a cell's editor, counts as the view having it; testing the
    // view alone would switch the shortcuts off during editing.
    const bool focus = view && (view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    const bool text = ClipboardHasText();
    // This is the program's own record clipboard, separate from the system clipboard tested just
    // above. Either can be filled while the other is empty.
    const bool records = !ClipRowData.empty();
    const bool card = FGrvMode == TGrvMode::gmCard;
    const bool syukei = FGrvMode == TGrvMode::gmSyukei;

    for (TAction* a : {ActCopy, ActCopyWithHeader, ActRectCopy, ActRectCopyWithHeader, ActCut, ActAllSelect,
                       ActAllSelectShortCut})
        a->SetEnabled(window && hasRow);
    // The shortcut twins also require the focus, so a key pressed elsewhere on the page does not
    // act on the grid. The menu entries above do not need it.
    ActCopyShortCut->SetEnabled(window && hasRow && focus);
    ActAllSelectShortCutShortCut->SetEnabled(window && hasRow && focus);
    ActCopyMenu->SetEnabled(window && hasRow);
    // Mirrors the choice made in the command's handler. With text on the clipboard and no copied
    // records, Ctrl+V is enabled in rectangle mode and disabled otherwise.
    ActPasteShortCut->SetEnabled(focus && open && (FRectMode ? text : records));
    ActPaste->SetEnabled(!FRectMode && window && open && records);
    for (TAction* a : {ActClipbBordPasteTab, ActClipbBordPasteTabWithHeader, ActClipbBordPasteCSV,
                       ActClipbBordPasteCSVWithHeader})
        a->SetEnabled(!FRectMode && window && open && text);
    // The rectangle paste asks for the copied column indexes instead of the records, while its two
    // TAB variants need only clipboard text.
    ActRectPaste->SetEnabled(FRectMode && window && open && !ClipColumnIndexes.empty());
    ActRectClipbBordPasteTab->SetEnabled(FRectMode && window && open && text);
    ActRectClipbBordPasteTabWithHeader->SetEnabled(FRectMode && window && open && text);
    for (TAction* a : {ActBand, ActQGrid, ActQGStyleEditor, ActColWidth})
        a->SetEnabled(banded != nullptr);
    // A new band would have no visible header while the band row is hidden, so adding waits until
    // ActBandShow has turned it on.
    ActBandAdd->SetEnabled(banded && banded->Options().BandHeaders);
    // The hit is left over from the last context menu, and the view or its bands may have changed
    // since. Kind, view and index range are therefore all checked again: a remembered band 3 in a
    // view that now has bands 0 to 2 gives false.
    const bool onBand = FHitVeiwInfo.Kind == TGridHitKind::hkBandHeader && banded && FHitVeiwInfo.Band >= 0 &&
                        FHitVeiwInfo.Band < banded->Columns().BandCount();
    for (TAction* a : {ActBandRename, ActBandDelete, ActBandFixedLeft, ActBandFixedRight})
        a->SetEnabled(onBand);
    // onBand comes first so that Band() is never reached with a null view or an index out of
    // range.
    ActBandFixedLeft->SetChecked(onBand &&
                                 banded->Columns().Band(FHitVeiwInfo.Band).Fixed == TGridFixedKind::fkLeft);
    ActBandFixedRight->SetChecked(onBand &&
                                  banded->Columns().Band(FHitVeiwInfo.Band).Fixed == TGridFixedKind::fkRight);
    for (TAction* a : {ActQGGrFooterShow, ActQGExpnadAllGroup, ActQGCollapseAllGroup})
        a->SetEnabled(banded && open);
    ActQGGrFooterShow->SetChecked(banded &&
                                  banded->Options().GroupFooters == TGridGroupFooters::gfAlwaysVisible);
    // The footer command is enabled for the aggregate view alone, and its check mark is read from
    // that view whichever one is shown.
    ActFooterShow->SetEnabled(syukei);
    ActFooterShow->SetChecked(cxGTVSyukei->Options().Footer);
    ActBandShow->SetEnabled(window && !card);
    ActBandShow->SetChecked(banded && banded->Options().BandHeaders);
    FileSaveViewInfo->SetEnabled(syukei);
    FileOpenViewInfo->SetEnabled(syukei);
    // The two views have separate fixed-column commands, and each mark is read from its own view's
    // bands, not from the active one. A fixed band that is hidden does not count.
    ActQGFixColLeft->SetChecked(HasVisibleFixedBand(cxGTVSpeed->Columns(), TGridFixedKind::fkLeft));
    ActQGFixColRight->SetChecked(HasVisibleFixedBand(cxGTVSpeed->Columns(), TGridFixedKind::fkRight));
    ActQGFixColLeftSyukei->SetChecked(HasVisibleFixedBand(cxGTVSyukei->Columns(), TGridFixedKind::fkLeft));
    ActQGFixColRightSyukei->SetChecked(HasVisibleFixedBand(cxGTVSyukei->Columns(), TGridFixedKind::fkRight));
    // The same range check as in the merge handler, needed because the remembered column may no
    // longer exist in the present view.
    ActQGMergeCell->SetChecked(banded && FHitVeiwInfo.Column >= 0 &&
                               FHitVeiwInfo.Column < banded->Columns().ColumnCount() &&
                               banded->Columns().Column(FHitVeiwInfo.Column).MergeCells);
    // Taken anew from the shown view's own flag, so switching from a fixed aggregate view to an
    // unfixed standard view clears the mark without losing the aggregate view's setting.
    ActQGViewFix->SetChecked(FGrvMode == TGrvMode::gmSpeed    ? FcxGridFixSpeed
                             : FGrvMode == TGrvMode::gmSyukei ? FcxGridFixSyukei
                                                              : FcxGridFixCard);
    ActOffBind->SetEnabled(window);
    // While rows arrive nothing writes into the result (the rows stay as the server sent them until
    // the last is in), and a fit to every row waits for the last one.
    if (FRowsArriving)
        for (TAction* a :
             {ActCut, ActPaste, ActPasteShortCut, ActClipbBordPasteTab, ActClipbBordPasteTabWithHeader,
              ActClipbBordPasteCSV, ActClipbBordPasteCSVWithHeader, ActRectPaste, ActRectClipbBordPasteTab,
              ActRectClipbBordPasteTabWithHeader})
            a->SetEnabled(false);
    // Set in both directions, so the command returns by itself at the first update after the fetch
    // ends. The variant for the first hundred rows is not held back.
    ActQGColWidthAdjustALL->SetEnabled(!FRowsArriving);

    // Visibility follows the active view and the selection mode.
    for (TAction* a : {ActBand, ActBandShow, ActBandAdd, ActBandRename, ActBandFixedLeft, ActBandFixedRight,
                       ActBandDelete, ActQGrid})
        a->SetVisible(!card);
    // These commands concern grouping, footers, styles and stored layouts, and are offered in the
    // aggregate view only.
    for (TAction* a : {ActQGGrFooterShow, ActFooterShow, ActQGExpnadAllGroup, ActQGCollapseAllGroup,
                       ActQGStyleEditor, FileSaveViewInfo, FileOpenViewInfo, ActQGStyleReset})
        a->SetVisible(syukei);
    // UpdateCommands may run before the menus are made, so the pointer is tested. The divider is a
    // plain QAction outside the command list and has to be found through the menu.
    if (PopupView)
        for (QAction* a : PopupView->actions())
            if (a->isSeparator())
                a->setVisible(syukei);
    ActQGViewFix->SetVisible(window);
    ActOffBind->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    // Search and filter work through a find panel, which the aggregate and card views have and the
    // standard view lacks.
    ActSearch->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    ActFilter->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    ActRectSelect->SetVisible(!card);
    ActColWidthChousei->SetVisible(false);
    // This list and the next are complementary: for each pair exactly one of the plain and the
    // rectangle command is visible. A new paste or copy variant needs a place in one of them, or
    // it would show in both modes.
    for (TAction* a : {ActCopy, ActCopyWithHeader, ActPaste, ActClipbBordPasteTab,
                       ActClipbBordPasteTabWithHeader, ActClipbBordPasteCSV, ActClipbBordPasteCSVWithHeader})
        a->SetVisible(!FRectMode);
    for (TAction* a : {ActRectCopy, ActRectCopyWithHeader, ActRectPaste, ActRectClipbBordPasteTab,
                       ActRectClipbBordPasteTabWithHeader})
        a->SetVisible(FRectMode);
}
