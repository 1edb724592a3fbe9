#pragma once
// TFrameDBGrid: the result grid of a result page. It shows the page's result set in one of three
// views (standard, aggregate, card), and offers column widths, bands, fixed columns, row and
// rectangle selection, copies as TAB text, four kinds of paste, cut, sorting through the
// result-set module, the find panel, saved layouts and exports.
//
// Contract:
// - The frame reaches its data only through the page (IDBGridFramePage): the page's result-set
//   module and its dataset. Each view has its own model and data controller, so binding one
//   view leaves the others as they are. The standard view works in grid mode (the dataset's own
//   order; header sorting hands a TSortList to the module's SortColumn); the aggregate and card
//   views sort, group and find over their loaded rows.
// - Per result: BeforeClose -> (data closes) -> AfterClose -> (data opens) -> AfterOpen. A view
//   kept with "固定" keeps its columns, bands and layout across the cycle and gains the columns of
//   new fields at the next bind.
// - Pastes take text by the text rules: empty text is NULL; numbers lose their thousand
//   separators; dates go through the SQL time-stamp, Japanese and flexible readers; read-only,
//   calculated and auto-increment fields are never written. Every multi-row operation runs
//   under the hourglass with the dataset's controls and the view's painting suspended (restored
//   however it ends); an error reaches the caller, rows posted before it stay.
// - Rectangle pastes collect their target rows before the first write (bookmarks of the rows as
//   the view showed them), so a sorted view whose rows move while they are posted is still
//   pasted where the user saw it, and a block paste stops at the last row.
// - SaveColWidth reports a failure (no settings, a save that failed) instead of ignoring it.
// - Text exports quote every value and double the quotes inside it.
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Platform/Core/Messages.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridFindPanel.h"
#include "Platform/Ui/ActionList.h"

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class TCustomDsMod;
class TCustomConnectionMod;
class TDataSet;
class TDataSource;
class TField;
class QIODevice;

enum class TGrvMode { gmSpeed, gmSyukei, gmCard };

// What the frame asks of the page that hosts it (the result page implements it).
class IDBGridFramePage {
public:
    virtual ~IDBGridFramePage() = default;
    // The page's result-set module; nullptr while it has none.
    virtual TCustomDsMod* DsMod() = 0;
    virtual TSelectMode SelectMode() const = 0;
    virtual QString Caption() const = 0;
    // The caption of the editor's current SQL tab (empty without one).
    virtual QString CurrentSqlTabCaption() const = 0;
    virtual QString FileName() const = 0;
    // Rows of the shown result are still arriving (they are shown as they come): what would edit
    // or reorder them waits until the fetch ends.
    virtual bool RowsArriving() const { return false; }
};

class TFrameValueList; // the page's record view

// Whether the view has a visible band of columns fixed to that side (its commands and toggles ask).
bool HasVisibleFixedBand(const TGridColumnSet& columns, TGridFixedKind side);

class TFrameDBGrid : public QFrame {
    Q_OBJECT
public:
    explicit TFrameDBGrid(QWidget* AOwner = nullptr);
    ~TFrameDBGrid() override;

    // ---- per result
    void SetFont();
    void ApplySkin();
    // The style module's sheets changed: styles, the aggregate view's font and the primary-key
    // headers are taken anew.
    void StyleSheetsChanged();
    // The date, time and number formats changed: the open views' columns take them.
    void FormatSettingsChanged();
    void ClearItems();
    void BeforeClose();
    void AfterClose();
    void AfterOpen(TSelectMode inSelectMode, bool inKeepSetting);
    // While rows arrive into the bound view (true) no cell opens an editor and no header click
    // sorts; false gives the views back what they allowed before.
    void SetRowsArriving(bool inArriving);
    bool RowsArriving() const { return FRowsArriving; }

    // ---- properties
    TGrvMode GrvMode() const { return FGrvMode; }
    void SetGrvMode(TGrvMode Value);
    bool ShowNull() const { return FShowNull; }
    void SetShowNull(bool Value);
    TColWidthMode ColWidthMode() const { return FColWidthMode; }
    void SetColWidthMode(TColWidthMode Value);
    IDBGridFramePage* ParentFormDataSet() const { return FParentFormDataSet; }
    void SetParentFormDataSet(IDBGridFramePage* Value);
    TCustomDsMod* TargetDsMod() const;
    const QString& CuurentDBTableName() const { return FCuurentDBTableName; }
    void SetCuurentDBTableName(const QString& v) { FCuurentDBTableName = v; }
    TFrameValueList* BindValueList() const { return FBindValueList; }
    void SetBindValueList(TFrameValueList* v) { FBindValueList = v; }
    std::function<void(TField* Sender)> OnFieldEnter;
    const QString& CurrFieldName() const { return FCurrFieldName; }
    QWidget* ActiveCxGridView() const { return FActiveCxGridView; }
    // The model of the view shown now (what a user's typing in a cell writes through).
    TDataSetModel* ActiveModel() const;
    bool cxGridFixSpeed() const { return FcxGridFixSpeed; }
    void SetcxGridFixSpeed(bool v) { FcxGridFixSpeed = v; }
    bool cxGridFixSyukei() const { return FcxGridFixSyukei; }
    void SetcxGridFixSyukei(bool v) { FcxGridFixSyukei = v; }
    bool cxGridFixCard() const { return FcxGridFixCard; }
    void SetcxGridFixCard(bool v) { FcxGridFixCard = v; }
    // The index of the hidden modified column in a view (-1: none).
    int ModifiedIndex(TGrvMode mode) const;

    // ---- widths
    void SetFixColWidth(TGridBandedTableView* inGridView);
    void SetDefineColWidth(TGridBandedTableView* inGridView);
    // True when the widths reached the settings file; a failure has been shown.
    bool SaveColWidth();
    const std::vector<int>& DefineColWidthArray() const { return FDefineColWidthArray; }

    // ---- operations for the page and the tools
    void ApplyFiledVisible();
    void SelectColumn(TField* Sender);
    void SelectColumn(const QString& inFieldName);
    using TGridSelectionProc = std::function<void(int Count, int Index, TDataSet* DataSet)>;
    void GridSelectionAction(const TGridSelectionProc& inAction);
    void SetGridFilter(bool inOn, bool inFilter);
    void DoSelectExecute(int inStartPos, int inEndPos);
    // Into a worksheet of the running spreadsheet application (added to the open workbook
    // outBookName names, else to a new one); outBookName is then the workbook used.
    void ExcelExportEcuecute(QString& outBookName, const QString& outSheetName, bool DrawTitle);
    // Called with the running count of records of an export into a worksheet or a CSV file.
    std::function<void(qint64 records)> OnExportProgress;
    void CSVExportEcuecute(const QString& inFiletName, int inEncoding, QChar inQuoteChar,
                           QChar inFieldTermiNator);
    void ExportQGridToExcel(const QString& AFileName, bool AExpand);
    void ExportQGridToXML(const QString& AFileName, bool AExpand);
    void ExportQGridToHTML(const QString& AFileName, bool AExpand);
    void ExportQGridToText(const QString& AFileName, bool AExpand, int inEncoding);
    void ExportQGridToCsv(const QString& AFileName, bool AExpand);

    // ---- copy, paste, cut (the commands' work; the commands add nothing but availability)
    void CopyExecute(bool withHeader);
    void PasteTab(bool withHeader);
    void PasteCsv(bool withHeader);
    void PasteFieldValues();
    // The rectangle paste of the record clipboard (withHeader: its first row is skipped).
    void RectPaste(bool withHeader);
    // The clipboard's TAB text made the record clipboard, then the rectangle paste.
    void RectPasteTab(bool withHeader);
    void CutExecute();
    bool RectMode() const { return FRectMode; }
    void SetRectMode(bool on);

    // ---- layouts
    QString DefaultViewInfoFileName() const;
    void SaveViewInfo(const QString& fileName);
    void OpenViewInfo(const QString& fileName);
    // The project file's opaque block of one view (only while it is bound; empty otherwise).
    QByteArray SaveViewToBytes(TGrvMode mode) const;
    void LoadViewFromBytes(TGrvMode mode, const QByteArray& bytes);
    // A project being loaded binds a view to the page's result (its columns made and set up) so
    // its stored layout can be restored into it.
    void BindViewForLayout(TGrvMode mode) { BindView(mode, false); }
    // The BLOB editor kind of each column of a view, in column order (empty while it is unbound),
    // and the kinds given back to the first columns, as far as the list reaches.
    std::vector<TBolbType> ColumnBlobKinds(TGrvMode mode) const;
    void SetColumnBlobKinds(TGrvMode mode, const std::vector<TBolbType>& kinds);
    // The file dialogs of the layout commands; unset: the platform's file dialog.
    std::function<QString(bool save, const QString& defaultName)> OnAskViewInfoFile;

    // Refreshes availability, checks and visibility of every command (also run at idle).
    void UpdateCommands();

    // ---- components (form definition)
    TGridBandedTableView* cxGTVSpeed = nullptr;  // Owned (child).
    TGridBandedTableView* cxGTVSyukei = nullptr; // Owned (child).
    TGridCardView* cxGTVCard = nullptr;          // Owned (child).
    TGridFindPanel* FindPanelSyukei = nullptr;   // Owned (child of its view).
    TGridFindPanel* FindPanelCard = nullptr;     // Owned (child of its view).
    TActionList* ActionList1 = nullptr;          // Owned (child).
    TAction *ActCopy, *ActCopyShortCut, *ActCopyWithHeader, *ActRectCopy, *ActRectCopyWithHeader;
    TAction *ActPaste, *ActPasteShortCut, *ActClipbBordPasteTab, *ActClipbBordPasteTabWithHeader;
    TAction *ActClipbBordPasteCSV, *ActClipbBordPasteCSVWithHeader, *ActRectPaste, *ActRectClipbBordPasteTab;
    TAction *ActRectClipbBordPasteTabWithHeader, *ActCut, *ActAllSelect, *ActAllSelectShortCut;
    TAction *ActAllSelectShortCutShortCut, *ActRectSelect, *ActCopyMenu, *ActColWidth, *ActColWidthAuto;
    TAction *ActColWidthFix, *ActColWidthFixformat, *ActColWidthAllSame, *ActColWidthSave,
        *ActColWidthChousei;
    TAction *ActQGColWidthAdjust, *ActQGColWidthAdjustALL, *ActQGColWidthAdjustALL100, *ActQGRemoveCol;
    TAction *ActGCFieldChooser, *ActQGFixColLeft, *ActQGFixColLeftSyukei, *ActQGFixColRight;
    TAction *ActQGFixColRightSyukei, *ActQGMergeCell, *ActBand, *ActQGrid, *ActBandShow, *ActBandAdd;
    TAction *ActBandRename, *ActBandFixedLeft, *ActBandFixedRight, *ActBandDelete, *ActQGGrFooterShow;
    TAction *ActFooterShow, *ActQGExpnadAllGroup, *ActQGCollapseAllGroup, *ActQGViewFix, *ActOffBind;
    TAction *ActQGStyleEditor, *ActQGStyleReset, *ActSearch, *ActFilter, *FileSaveViewInfo, *FileOpenViewInfo;
    // Context menus. Owned (children).
    QMenu* PopupHeader = nullptr;
    QMenu* PopupHeaderSyukei = nullptr;
    QMenu* PopupCell = nullptr;
    QMenu* PopupBand = nullptr;
    QMenu* PopupColWidth = nullptr;
    QMenu* PopupView = nullptr;
    // A style-sheet editor to run in place of the style module's own (EditUserStyleSheet).
    std::function<void(TStyleSheet* sheet)> OnEditStyleSheet;

    // The element under the mouse when the last context menu opened.
    const TGridHitInfo& HitVeiwInfo() const { return FHitVeiwInfo; }
    void SetHitVeiwInfo(const TGridHitInfo& hit) { FHitVeiwInfo = hit; }

protected:
    bool event(QEvent* e) override;

private:
    struct TViewState;
    void CreateComponents();
    void CreateActions();
    void CreateMenus();
    TViewState& StateOf(TGrvMode mode);
    const TViewState& StateOf(TGrvMode mode) const;
    TViewState& Active() { return StateOf(FGrvMode); }
    TDataSet* PageDataSet() const;
    TGridBandedTableView* ActiveBanded() const;
    TGridColumnSet* ActiveColumns() const;
    void BindView(TGrvMode mode, bool inKeepSetting);
    void UnbindView(TGrvMode mode);
    bool ViewBound(TGrvMode mode) const;
    void SwitchView(TGrvMode mode, bool fromProperty);
    void ApplyWidthMode(TGridBandedTableView* view);
    void ApplyAutoWidth(TGridBandedTableView* view);
    void ApplyPrimaryKeys(TGrvMode mode);
    void InstallDrawing(TGrvMode mode, bool on);
    void SortingChanged();
    void FocusedItemChanged(int column);
    void ContextPopup(QWidget* view, const TGridHitInfo& hit, QPoint global);
    void ApplyOptions(TGridBandedTableView* view, const std::function<void(TGridViewOptions&)>& change);
    // Rows of the active view the user selected, as bookmarks (collected before any write).
    std::vector<TBookmark> SelectedBookmarks() const;
    std::vector<int> PasteColumns() const; // the visible columns of the active view, display order
    void AppendTextRows(const std::vector<QStringList>& rows);
    void RectPasteRows(bool withHeader);
    void ToggleFixedColumns(TGridBandedTableView* view, TGridFixedKind side);
    void BandAdd();
    void BandRename();
    void BandFixed(TGridFixedKind side);
    void BandDelete();
    void OffBindExecute();
    void ExportHtmlOrXml(const QString& AFileName, bool AExpand, bool html);

    QString FCuurentDBTableName;
    IDBGridFramePage* FParentFormDataSet = nullptr; // Not owned; the page owns the frame.
    QString FCurrFieldName;
    std::vector<int> FDefineColWidthArray;
    bool FShowNull = true;
    TColWidthMode FColWidthMode = TColWidthMode::cmAuto;
    TFrameValueList* FBindValueList = nullptr; // Not owned.
    TGridHitInfo FHitVeiwInfo;
    TGrvMode FGrvMode = TGrvMode::gmSpeed;
    TSelectMode FSelectMode = TSelectMode::smNon;
    bool FcxGridFixSpeed = false, FcxGridFixSyukei = false, FcxGridFixCard = false;
    QWidget* FActiveCxGridView = nullptr; // One of the three views.
    int FOldSelectSimpleRecord = -1, FNewSelectSimpleRecord = -1;
    bool FFocusedCellChanged = false;
    bool FRectMode = false;
    bool FOffBind = false;
    // While rows arrive: what the banded views allowed before (editing, and their header click).
    bool FRowsArriving = false;
    bool FEditingBefore[2] = {true, true};
    bool FCardEditingBefore = true;
    std::function<void(int)> FHeaderClickBefore[2];
    std::unique_ptr<TViewState> FSpeed, FSyukei, FCard;
    int FFormatSubscription = -1; // the format-settings subscription; -1 when none
    TMessageMap FMessages;
};
