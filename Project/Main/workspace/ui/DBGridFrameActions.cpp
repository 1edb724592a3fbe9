// The result grid's commands: the action list, the context menus and the availability rules.
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Data/DataSet.h"
#include "Platform/Grid/GridStyles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>

namespace {

TAction* MakeAction(TActionList* list, const char* name, const QString& caption,
                    std::function<void()> execute = {}) {
    TAction* a = list->Add(QString::fromLatin1(name));
    a->SetCaption(caption);
    if (execute)
        a->OnExecute = [execute = std::move(execute)](TAction*) { execute(); };
    return a;
}

bool ClipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

bool HasVisibleFixedBand(const TGridColumnSet& columns, TGridFixedKind side) {
    for (int b = 0; b < columns.BandCount(); ++b)
        if (columns.Band(b).Fixed == side && columns.Band(b).Visible && !columns.BandColumns(b).empty())
            return true;
    return false;
}

} // namespace

void TFrameDBGrid::CreateActions() {
    ActionList1 = new TActionList(this);
    TActionList* l = ActionList1;
    ActCopy = MakeAction(l, "ActCopy", QStringLiteral("コピー"), [this] { CopyExecute(false); });
    ActCopyShortCut =
        MakeAction(l, "ActCopyShortCut", QStringLiteral("コピー"), [this] { CopyExecute(false); });
    ActCopyShortCut->SetShortCut(QKeySequence(QStringLiteral("Ctrl+C")));
    ActCopyWithHeader = MakeAction(l, "ActCopyWithHeader", QStringLiteral("コピー（ヘッダ付）"),
                                   [this] { CopyExecute(true); });
    ActRectCopy = MakeAction(l, "ActRectCopy", QStringLiteral("矩形 コピー"), [this] { CopyExecute(false); });
    ActRectCopyWithHeader = MakeAction(l, "ActRectCopyWithHeader", QStringLiteral("矩形 コピー（ヘッダ付）"),
                                       [this] { CopyExecute(true); });
    ActPaste =
        MakeAction(l, "ActPaste", QStringLiteral("貼り付け（フィールド値）"), [this] { PasteFieldValues(); });
    ActPasteShortCut = MakeAction(l, "ActPasteShortCut", QStringLiteral("貼り付け（フィールド値）"), [this] {
        if (FRectMode)
            RectPasteTab(false);
        else
            PasteFieldValues();
    });
    ActPasteShortCut->SetShortCut(QKeySequence(QStringLiteral("Ctrl+V")));
    ActClipbBordPasteTab =
        MakeAction(l, "ActClipbBordPasteTab", QStringLiteral("貼付け（Tab）"), [this] { PasteTab(false); });
    ActClipbBordPasteTabWithHeader =
        MakeAction(l, "ActClipbBordPasteTabWithHeader", QStringLiteral("貼付け（Tab 先頭行ヘッダ）"),
                   [this] { PasteTab(true); });
    ActClipbBordPasteCSV =
        MakeAction(l, "ActClipbBordPasteCSV", QStringLiteral("貼付け（CSV）"), [this] { PasteCsv(false); });
    ActClipbBordPasteCSVWithHeader =
        MakeAction(l, "ActClipbBordPasteCSVWithHeader", QStringLiteral("貼付け（CSV 先頭行ヘッダ）"),
                   [this] { PasteCsv(true); });
    ActRectPaste = MakeAction(l, "ActRectPaste", QStringLiteral("矩形 貼り付け（フィールド値）"),
                              [this] { RectPaste(false); });
    ActRectClipbBordPasteTab = MakeAction(l, "ActRectClipbBordPasteTab", QStringLiteral("矩形 貼付け（Tab）"),
                                          [this] { RectPasteTab(false); });
    ActRectClipbBordPasteTabWithHeader =
        MakeAction(l, "ActRectClipbBordPasteTabWithHeader", QStringLiteral("矩形 貼付け（Tab 先頭行ヘッダ）"),
                   [this] { RectPasteTab(true); });
    ActCut = MakeAction(l, "ActCut", QStringLiteral("切り取り"), [this] { CutExecute(); });
    auto selectAll = [this] { DoSelectExecute(0, 0); };
    ActAllSelect = MakeAction(l, "ActAllSelect", QStringLiteral("全選択"), selectAll);
    ActAllSelectShortCut = MakeAction(l, "ActAllSelectShortCut", QStringLiteral("全選択"), selectAll);
    ActAllSelectShortCutShortCut =
        MakeAction(l, "ActAllSelectShortCutShortCut", QStringLiteral("全選択"), selectAll);
    ActAllSelectShortCutShortCut->SetShortCut(QKeySequence(QStringLiteral("Ctrl+A")));
    ActRectSelect =
        MakeAction(l, "ActRectSelect", QStringLiteral("矩形選択モード"), [this] { SetRectMode(!FRectMode); });
    ActCopyMenu = MakeAction(l, "ActCopyMenu", QStringLiteral("ｺﾋﾟｰﾒﾆｭｰ"), [this] {
        if (FActiveCxGridView)
            FActiveCxGridView->setFocus();
    });
    ActColWidth = MakeAction(l, "ActColWidth", QStringLiteral("列幅"), [] {});
    ActColWidthAuto = MakeAction(l, "ActColWidthAuto", QStringLiteral("フィールドサイズ"),
                                 [this] { SetColWidthMode(TColWidthMode::cmAuto); });
    ActColWidthFix = MakeAction(l, "ActColWidthFix", QStringLiteral("等間隔"),
                                [this] { SetColWidthMode(TColWidthMode::cmFix); });
    ActColWidthFixformat = MakeAction(l, "ActColWidthFixformat", QStringLiteral("リスト指定幅"),
                                      [this] { SetColWidthMode(TColWidthMode::cmDefine); });
    for (TAction* a : {ActColWidthAuto, ActColWidthFix, ActColWidthFixformat})
        a->SetGroupIndex(1);
    ActColWidthAuto->SetChecked(true);
    ActColWidthAllSame = MakeAction(l, "ActColWidthAllSame", QStringLiteral("選択列の幅に統一"), [this] {
        TGridBandedTableView* v = ActiveBanded();
        if (!v || v->FocusedColumn() < 0)
            return;
        const int w = v->Columns().Column(v->FocusedColumn()).Width;
        v->Columns().BeginUpdate();
        for (int i = 0; i < v->Columns().ColumnCount(); ++i)
            v->Columns().Column(i).Width = w;
        v->Columns().Changed();
        v->Columns().EndUpdate();
    });
    ActColWidthSave =
        MakeAction(l, "ActColWidthSave", QStringLiteral("幅指定リストに反映"), [this] { SaveColWidth(); });
    ActColWidthChousei = MakeAction(l, "ActColWidthChousei", QStringLiteral("列幅調整"), [] {});
    ActQGColWidthAdjust = MakeAction(l, "ActQGColWidthAdjust", QStringLiteral("列幅調整"), [this] {
        if (TGridBandedTableView* v = ActiveBanded(); v && FHitVeiwInfo.Column >= 0)
            v->ApplyBestFit(FHitVeiwInfo.Column);
    });
    auto bestFitAll = [this](int rows) {
        TGridBandedTableView* v = ActiveBanded();
        if (!v)
            return;
        v->BeginUpdate();
        ApplyOptions(v, [rows](TGridViewOptions& o) { o.BestFitMaxRowCount = rows; });
        v->ApplyBestFitAll();
        v->EndUpdate();
    };
    ActQGColWidthAdjustALL = MakeAction(l, "ActQGColWidthAdjustALL", QStringLiteral("列幅全調整"),
                                        [bestFitAll] { bestFitAll(0); });
    ActQGColWidthAdjustALL100 =
        MakeAction(l, "ActQGColWidthAdjustALL100", QStringLiteral("列幅全調整(先頭100行)"),
                   [bestFitAll] { bestFitAll(100); });
    ActQGRemoveCol = MakeAction(l, "ActQGRemoveCol", QStringLiteral("列を非表示"), [this] {
        TGridBandedTableView* v = ActiveBanded();
        if (!v || FHitVeiwInfo.Column < 0 || FHitVeiwInfo.Column >= v->Columns().ColumnCount())
            return;
        TGridColumnSet& columns = v->Columns();
        columns.Column(FHitVeiwInfo.Column).Visible = false;
        if (v == cxGTVSpeed) {
            const int left = columns.FirstBandOfKind(TGridFixedKind::fkLeft);
            if (left >= 0 && columns.BandColumns(left).empty())
                columns.Band(left).Visible = false;
        }
        columns.Changed();
    });
    ActGCFieldChooser = MakeAction(l, "ActGCFieldChooser", QStringLiteral("列表示設定"), [this] {
        if (TGridBandedTableView* v = ActiveBanded())
            v->ShowColumnChooser(QStringLiteral("列表示設定"));
    });
    ActQGFixColLeft = MakeAction(l, "ActQGFixColLeft", QStringLiteral("ここまで固定列（左）"),
                                 [this] { ToggleFixedColumns(cxGTVSpeed, TGridFixedKind::fkLeft); });
    ActQGFixColLeftSyukei = MakeAction(l, "ActQGFixColLeftSyukei", QStringLiteral("ここまで固定列（左）"),
                                       [this] { ToggleFixedColumns(cxGTVSyukei, TGridFixedKind::fkLeft); });
    ActQGFixColRight = MakeAction(l, "ActQGFixColRight", QStringLiteral("ここまで固定列（右）"),
                                  [this] { ToggleFixedColumns(cxGTVSpeed, TGridFixedKind::fkRight); });
    ActQGFixColRightSyukei = MakeAction(l, "ActQGFixColRightSyukei", QStringLiteral("ここまで固定列（右）"),
                                        [this] { ToggleFixedColumns(cxGTVSyukei, TGridFixedKind::fkRight); });
    ActQGMergeCell = MakeAction(l, "ActQGMergeCell", QStringLiteral("セルをマージ"), [this] {
        TGridBandedTableView* v = ActiveBanded();
        if (!v || FHitVeiwInfo.Column < 0 || FHitVeiwInfo.Column >= v->Columns().ColumnCount())
            return;
        v->Columns().Column(FHitVeiwInfo.Column).MergeCells =
            !v->Columns().Column(FHitVeiwInfo.Column).MergeCells;
        v->Columns().Changed();
    });
    ActBand = MakeAction(l, "ActBand", QStringLiteral("バンド"), [] {});
    ActQGrid = MakeAction(l, "ActQGrid", QStringLiteral("表示"), [] {});
    ActBandShow = MakeAction(l, "ActBandShow", QStringLiteral("バンドを表示"), [this] {
        ApplyOptions(ActiveBanded(), [](TGridViewOptions& o) { o.BandHeaders = !o.BandHeaders; });
    });
    ActBandAdd = MakeAction(l, "ActBandAdd", QStringLiteral("バンドを追加"), [this] { BandAdd(); });
    ActBandRename = MakeAction(l, "ActBandRename", QStringLiteral("バンド名変更"), [this] { BandRename(); });
    ActBandFixedLeft = MakeAction(l, "ActBandFixedLeft", QStringLiteral("このバンドを固定列(左)にする。"),
                                  [this] { BandFixed(TGridFixedKind::fkLeft); });
    ActBandFixedRight = MakeAction(l, "ActBandFixedRight", QStringLiteral("このバンドを固定列(右)にする。"),
                                   [this] { BandFixed(TGridFixedKind::fkRight); });
    ActBandDelete = MakeAction(l, "ActBandDelete", QStringLiteral("バンドを削除"), [this] { BandDelete(); });
    ActQGGrFooterShow = MakeAction(l, "ActQGGrFooterShow", QStringLiteral("グループフッターを表示"), [this] {
        ApplyOptions(ActiveBanded(), [](TGridViewOptions& o) {
            o.GroupFooters = o.GroupFooters == TGridGroupFooters::gfAlwaysVisible
                                 ? TGridGroupFooters::gfInvisible
                                 : TGridGroupFooters::gfAlwaysVisible;
        });
    });
    ActFooterShow = MakeAction(l, "ActFooterShow", QStringLiteral("フッターを表示"), [this] {
        ApplyOptions(ActiveBanded(), [](TGridViewOptions& o) { o.Footer = !o.Footer; });
    });
    ActQGExpnadAllGroup = MakeAction(l, "ActQGExpnadAllGroup", QStringLiteral("全グループを開く"), [this] {
        if (TGridBandedTableView* v = ActiveBanded())
            v->ExpandAll();
    });
    ActQGCollapseAllGroup =
        MakeAction(l, "ActQGCollapseAllGroup", QStringLiteral("全グループを閉じる"), [this] {
            if (TGridBandedTableView* v = ActiveBanded())
                v->CollapseAll();
        });
    ActQGViewFix = MakeAction(l, "ActQGViewFix", QStringLiteral("固定"), [this] {
        bool& fix = FGrvMode == TGrvMode::gmSpeed    ? FcxGridFixSpeed
                    : FGrvMode == TGrvMode::gmSyukei ? FcxGridFixSyukei
                                                     : FcxGridFixCard;
        fix = !fix;
        ActQGViewFix->SetChecked(fix);
    });
    ActOffBind = MakeAction(l, "ActOffBind", QStringLiteral("切断"), [this] { OffBindExecute(); });
    ActQGStyleEditor = MakeAction(l, "ActQGStyleEditor", QStringLiteral("スタイル設定"), [this] {
        if (!ComMod)
            return;
        if (OnEditStyleSheet)
            OnEditStyleSheet(ComMod->UserStyleSheet());
        ComMod->SaveStyleSheets();
        ApplySkin();
    });
    ActQGStyleReset = MakeAction(l, "ActQGStyleReset", QStringLiteral("スタイルリセット"), [this] {
        if (!ComMod)
            return;
        ComMod->ResetStyleSheets();
        ComMod->SaveStyleSheets();
        ApplySkin();
    });
    ActSearch = MakeAction(l, "ActSearch", QStringLiteral("検索"),
                           [this] { SetGridFilter(!ActSearch->Checked(), false); });
    ActFilter = MakeAction(l, "ActFilter", QStringLiteral("フィルター"),
                           [this] { SetGridFilter(!ActFilter->Checked(), true); });
    auto askFile = [this](bool save) {
        if (OnAskViewInfoFile)
            return OnAskViewInfoFile(save, DefaultViewInfoFileName());
        const QString filter = QStringLiteral("設定ファイル(*.ini)");
        QFileDialog dialog(this);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(QStringLiteral("ini"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (save)
            dialog.selectFile(DefaultViewInfoFileName());
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    FileSaveViewInfo = MakeAction(l, "FileSaveViewInfo", QStringLiteral("表示設定を保存"), [this, askFile] {
        const QString name = askFile(true);
        if (!name.isEmpty())
            SaveViewInfo(name);
    });
    FileOpenViewInfo = MakeAction(l, "FileOpenViewInfo", QStringLiteral("表示設定を復元"), [this, askFile] {
        const QString name = askFile(false);
        if (!name.isEmpty())
            OpenViewInfo(name);
    });
    // The shortcuts belong to this grid: another page of the same window, or the SQL editor
    // beside the grid, keeps its own Ctrl+C, Ctrl+V and Ctrl+A.
    for (TAction* a : {ActCopyShortCut, ActPasteShortCut, ActAllSelectShortCutShortCut})
        a->Action()->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // One pass refreshes every command.
    ActCopy->OnUpdate = [this](TAction*) { UpdateCommands(); };
}

void TFrameDBGrid::CreateMenus() {
    auto add = [](QMenu* menu, TAction* a) { menu->addAction(a->Action()); };
    auto widthModes = [&](QMenu* menu, const QString& caption) {
        QMenu* sub = menu->addMenu(caption);
        for (TAction* a : {ActColWidthAuto, ActColWidthFix, ActColWidthFixformat})
            add(sub, a);
    };
    PopupHeader = new QMenu(this);
    widthModes(PopupHeader, QStringLiteral("列幅モード"));
    for (TAction* a : {ActColWidthAllSame, ActQGColWidthAdjust, ActQGColWidthAdjustALL, ActQGRemoveCol})
        add(PopupHeader, a);
    PopupHeader->addSeparator();
    add(PopupHeader, ActQGFixColLeft);
    add(PopupHeader, ActQGFixColRight);

    // The aggregate view's header menu: the same entries, with cell merging and its own fixed
    // columns in place of the standard view's.
    PopupHeaderSyukei = new QMenu(this);
    widthModes(PopupHeaderSyukei, QStringLiteral("列幅モード"));
    for (TAction* a : {ActColWidthAllSame, ActQGColWidthAdjust, ActQGColWidthAdjustALL, ActQGRemoveCol})
        add(PopupHeaderSyukei, a);
    PopupHeaderSyukei->addSeparator();
    for (TAction* a : {ActQGMergeCell, ActQGFixColLeftSyukei, ActQGFixColRightSyukei})
        add(PopupHeaderSyukei, a);

    PopupCell = new QMenu(this);
    for (TAction* a :
         {ActCopy, ActCopyWithHeader, ActPaste, ActClipbBordPasteCSV, ActClipbBordPasteCSVWithHeader,
          ActClipbBordPasteTab, ActClipbBordPasteTabWithHeader, ActRectCopy, ActRectCopyWithHeader,
          ActRectPaste, ActRectClipbBordPasteTab, ActRectClipbBordPasteTabWithHeader, ActCut, ActAllSelect})
        add(PopupCell, a);
    PopupCell->addSeparator();
    add(PopupCell, ActRectSelect);

    PopupBand = new QMenu(this);
    for (TAction* a : {ActBandShow, ActBandAdd, ActBandRename, ActBandFixedLeft, ActBandFixedRight})
        add(PopupBand, a);
    PopupBand->addSeparator();
    add(PopupBand, ActBandDelete);

    PopupColWidth = new QMenu(this);
    widthModes(PopupColWidth, QStringLiteral("モード"));
    for (TAction* a : {ActColWidthAllSame, ActColWidthChousei, ActColWidthSave, ActGCFieldChooser,
                       ActQGColWidthAdjustALL, ActQGColWidthAdjustALL100})
        add(PopupColWidth, a);

    PopupView = new QMenu(this);
    for (TAction* a :
         {ActBandShow, ActQGGrFooterShow, ActFooterShow, ActQGExpnadAllGroup, ActQGCollapseAllGroup})
        add(PopupView, a);
    PopupView->addSeparator()->setObjectName(QStringLiteral("ViewSeparator"));
    for (TAction* a : {ActQGStyleEditor, FileSaveViewInfo, FileOpenViewInfo, ActQGStyleReset})
        add(PopupView, a);
}

void TFrameDBGrid::UpdateCommands() {
    TDataSet* ds = PageDataSet();
    const bool open = ds && ds->Active();
    const bool hasRow = open && !ds->IsEmpty();
    QWidget* view = FActiveCxGridView;
    const bool window = view != nullptr;
    TGridBandedTableView* banded = ActiveBanded();
    const bool focus = view && (view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    const bool text = ClipboardHasText();
    const bool records = !ClipRowData.empty();
    const bool card = FGrvMode == TGrvMode::gmCard;
    const bool syukei = FGrvMode == TGrvMode::gmSyukei;

    for (TAction* a : {ActCopy, ActCopyWithHeader, ActRectCopy, ActRectCopyWithHeader, ActCut, ActAllSelect,
                       ActAllSelectShortCut})
        a->SetEnabled(window && hasRow);
    ActCopyShortCut->SetEnabled(window && hasRow && focus);
    ActAllSelectShortCutShortCut->SetEnabled(window && hasRow && focus);
    ActCopyMenu->SetEnabled(window && hasRow);
    ActPasteShortCut->SetEnabled(focus && open && (FRectMode ? text : records));
    ActPaste->SetEnabled(!FRectMode && window && open && records);
    for (TAction* a : {ActClipbBordPasteTab, ActClipbBordPasteTabWithHeader, ActClipbBordPasteCSV,
                       ActClipbBordPasteCSVWithHeader})
        a->SetEnabled(!FRectMode && window && open && text);
    ActRectPaste->SetEnabled(FRectMode && window && open && !ClipColumnIndexes.empty());
    ActRectClipbBordPasteTab->SetEnabled(FRectMode && window && open && text);
    ActRectClipbBordPasteTabWithHeader->SetEnabled(FRectMode && window && open && text);
    for (TAction* a : {ActBand, ActQGrid, ActQGStyleEditor, ActColWidth})
        a->SetEnabled(banded != nullptr);
    ActBandAdd->SetEnabled(banded && banded->Options().BandHeaders);
    const bool onBand = FHitVeiwInfo.Kind == TGridHitKind::hkBandHeader && banded && FHitVeiwInfo.Band >= 0 &&
                        FHitVeiwInfo.Band < banded->Columns().BandCount();
    for (TAction* a : {ActBandRename, ActBandDelete, ActBandFixedLeft, ActBandFixedRight})
        a->SetEnabled(onBand);
    ActBandFixedLeft->SetChecked(onBand &&
                                 banded->Columns().Band(FHitVeiwInfo.Band).Fixed == TGridFixedKind::fkLeft);
    ActBandFixedRight->SetChecked(onBand &&
                                  banded->Columns().Band(FHitVeiwInfo.Band).Fixed == TGridFixedKind::fkRight);
    for (TAction* a : {ActQGGrFooterShow, ActQGExpnadAllGroup, ActQGCollapseAllGroup})
        a->SetEnabled(banded && open);
    ActQGGrFooterShow->SetChecked(banded &&
                                  banded->Options().GroupFooters == TGridGroupFooters::gfAlwaysVisible);
    ActFooterShow->SetEnabled(syukei);
    ActFooterShow->SetChecked(cxGTVSyukei->Options().Footer);
    ActBandShow->SetEnabled(window && !card);
    ActBandShow->SetChecked(banded && banded->Options().BandHeaders);
    FileSaveViewInfo->SetEnabled(syukei);
    FileOpenViewInfo->SetEnabled(syukei);
    ActQGFixColLeft->SetChecked(HasVisibleFixedBand(cxGTVSpeed->Columns(), TGridFixedKind::fkLeft));
    ActQGFixColRight->SetChecked(HasVisibleFixedBand(cxGTVSpeed->Columns(), TGridFixedKind::fkRight));
    ActQGFixColLeftSyukei->SetChecked(HasVisibleFixedBand(cxGTVSyukei->Columns(), TGridFixedKind::fkLeft));
    ActQGFixColRightSyukei->SetChecked(HasVisibleFixedBand(cxGTVSyukei->Columns(), TGridFixedKind::fkRight));
    ActQGMergeCell->SetChecked(banded && FHitVeiwInfo.Column >= 0 &&
                               FHitVeiwInfo.Column < banded->Columns().ColumnCount() &&
                               banded->Columns().Column(FHitVeiwInfo.Column).MergeCells);
    ActQGViewFix->SetChecked(FGrvMode == TGrvMode::gmSpeed    ? FcxGridFixSpeed
                             : FGrvMode == TGrvMode::gmSyukei ? FcxGridFixSyukei
                                                              : FcxGridFixCard);
    ActOffBind->SetEnabled(window);

    // Visibility follows the active view and the selection mode.
    for (TAction* a : {ActBand, ActBandShow, ActBandAdd, ActBandRename, ActBandFixedLeft, ActBandFixedRight,
                       ActBandDelete, ActQGrid})
        a->SetVisible(!card);
    for (TAction* a : {ActQGGrFooterShow, ActFooterShow, ActQGExpnadAllGroup, ActQGCollapseAllGroup,
                       ActQGStyleEditor, FileSaveViewInfo, FileOpenViewInfo, ActQGStyleReset})
        a->SetVisible(syukei);
    if (PopupView)
        for (QAction* a : PopupView->actions())
            if (a->isSeparator())
                a->setVisible(syukei);
    ActQGViewFix->SetVisible(window);
    ActOffBind->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    ActSearch->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    ActFilter->SetVisible(FGrvMode != TGrvMode::gmSpeed);
    ActRectSelect->SetVisible(!card);
    ActColWidthChousei->SetVisible(false);
    for (TAction* a : {ActCopy, ActCopyWithHeader, ActPaste, ActClipbBordPasteTab,
                       ActClipbBordPasteTabWithHeader, ActClipbBordPasteCSV, ActClipbBordPasteCSVWithHeader})
        a->SetVisible(!FRectMode);
    for (TAction* a : {ActRectCopy, ActRectCopyWithHeader, ActRectPaste, ActRectClipbBordPasteTab,
                       ActRectClipbBordPasteTabWithHeader})
        a->SetVisible(FRectMode);
}
