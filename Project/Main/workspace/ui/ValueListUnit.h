#pragma once
// TFrameValueList: the record view ("取得値"). It shows the current row of a dataset as a vertical
// list, one line per visible field: the field's label on the left, its value, editable, on the
// right. It sits beside the result grid on every result page and serves the tool windows on data
// sources of their own (any TDataSet).
//
// Contract:
// - The data comes from the page's result-set module (AfterOpen(inKeepSetting)) or from an
//   explicit data source (AfterOpen(inDataSource, inKeepSetting)); the view keeps its own model
//   over that data source's dataset and always shows the dataset's current row, following every
//   move of it. An edited value is written through the model and posted to the dataset.
// - Rebuild: one line per visible field in field order; with the filter button down only fields
//   whose name or label contains the filter text (case ignored); ordered by label (case ignored)
//   when a line order is set. A rebuild frees the field dialogs. Without a dataset, or with a
//   closed one, the view is empty.
// - The filter box pushes the button down exactly when its text is not empty and rebuilds; the
//   button pressed by hand with an empty text lists no field. Header clicks cycle the line order
//   none -> ascending -> descending -> none.
// - NULL values show "[NULL]" in memo lines and "<null>" elsewhere while ShowNull is on, nothing
//   while it is off. Bytes show as hexadecimal text.
// - The frame scrolls the whole card with its own scroll bar, shown only when the lines do not
//   fit; the focused line is kept in view, and each change of the focused line fires
//   OnEditFieldEnter with its field.
// - Keys in the card (also while a value is edited): Enter moves to the next line, Up and Down to
//   the previous and next line, Page Up and Page Down scroll by a page, Ctrl+C copies the field
//   name; the wheel moves by a line. The keys never move the dataset to another row.
// - Sending text goes to the page's SQL editor, or without a page to the main window's current
//   page (through IValueListMainForm on the holder's window), only while UseAddTextToSQL is on.
// - The field dialogs (one per field; another kind for the same field replaces it) are kept until
//   a rebuild, ClearAll or destruction; a dialog the user closed is forgotten.
// - File commands load a BLOB field of the current row from a file (the row is left in edit
//   mode) and save it to one; errors go to the application's error display.
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/workspace/ui/UnitDBControlDialog.h"

#include "Platform/Core/Messages.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Ui/ActionList.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class TCustomDsMod;
class TCustomConnectionMod;
class TDatMod;
class TDataSet;
class TField;
class TGridCardView;
class TGridDataController;
class TDataSetModel;
class QComboBox;
class QHeaderView;
class QMenu;
class QScrollBar;
class QToolBar;
class QToolButton;
class QKeyEvent;
class QPainter;
struct TGridCardCellInfo;

// What the record view asks of the result page that hosts it (the page implements it).
class IValueListPage {
public:
    virtual ~IValueListPage() = default;
    // The page's result-set module; nullptr while it has none.
    virtual TCustomDsMod* DsMod() = 0;
    // Inserts the text into the page's SQL editor (as TFrameSql::AddTextToSQL does).
    virtual void AddTextToSQL(const QString& inText) = 0;
};

// What the record view asks of the main window when it has no page. The main window implements
// it; the view reaches it as the window of its connection holder (TDatMod::FormMain).
class IValueListMainForm {
public:
    virtual ~IValueListMainForm() = default;
    // Inserts the text into the SQL editor of the window's current page; nothing without one.
    virtual void AddTextToCurrentSQL(const QString& inText) = 0;
};

// Posted to the view: recompute the layout at the next idle moment.
inline constexpr int WM_VALUELIST_SETSCROLLBAR = WM_USER + 2;

// One listed field: its display label and the field.
struct TFieldItem {
    QString FieldName;
    TField* Field = nullptr;
};
// The listed fields of a dataset in the order the view shows them: visible fields in field order,
// kept by the filter (empty filter with the filter on keeps none), sorted by label without regard
// to case (sdDsc reversed) unless the order is sdNon.
std::vector<TFieldItem> ValueListItems(TDataSet& inDataSet, bool inFilterOn, const QString& inFilterText,
                                       TSortDirection inSortDirection);

class TFrameValueList : public QFrame {
    Q_OBJECT
public:
    explicit TFrameValueList(QWidget* AOwner = nullptr);
    ~TFrameValueList() override;

    // ---- per result (the page: BeforeClose -> AfterClose -> AfterOpen)
    void AfterOpen(bool inKeepSetting);
    void AfterOpen(TDataSource* inDataSource, bool inKeepSetting);
    void BeforeClose();
    void AfterClose();
    void ClearAll();

    // ---- operations
    void ShowPopupField(TBlobDataType inBlobDataType, TField* inField);
    void AddTextToSQL(const QString& inText);
    void SetFont();
    // The date, time and number formats or the primary-key header style changed: the record
    // shown takes them.
    void OptionsChanged();
    void ApplySkin();
    void ApplyNoSkin();
    // Rebuilds with the current filter and order (what the filter bar and the header do).
    void Rebuild();
    // The layout pass (run at idle after resizes; public for the page and the tests).
    void SetScrollBar(bool inResetTop = false);

    // ---- properties
    IValueListPage* ParentFormDataSet() const { return FParentFormDataSet; }
    void SetParentFormDataSet(IValueListPage* Value) { FParentFormDataSet = Value; }
    std::function<void(TField* Sender)> OnEditFieldEnter;
    TDatMod* DatMod() const { return FDatMod; }
    void SetDatMod(TDatMod* Value);
    bool UseAddTextToSQL() const { return FUseAddTextToSQL; }
    void SetUseAddTextToSQL(bool Value) { FUseAddTextToSQL = Value; }
    bool JapaneseMode() const { return FJapaneseMode; }
    void SetJapaneseMode(bool Value) { FJapaneseMode = Value; }
    int CuurentDBTableIndex() const { return FCuurentDBTableIndex; }
    void SetCuurentDBTableIndex(int Value);
    const QString& CuurentDBTableName() const { return FCuurentDBTableName; }
    TSelectMode SelectMode() const { return FSelectMode; }
    void SetSelectMode(TSelectMode Value);
    bool ShowNull() const { return FShowNull; }
    void SetShowNull(bool Value);
    TSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TSortDirection Value);
    const QString& EditTableName_Text() const { return FEditTableName_Text; }
    TCustomDsMod* TargetDsMod() const;
    // The explicit data source, else the page's module's; nullptr without either. (On a page the
    // view shows the module's dataset, as the grid does.)
    TDataSource* TargetDataSource() const;
    TDataSet* TargetDataSet() const;
    // The fields of the lines, in line order.
    std::vector<TField*> ListedFields() const;
    // The field of the focused line; nullptr without one.
    TField* FocusedField() const;
    void SetFocusedField(TField* inField);
    bool FilterOn() const;
    // The open field dialogs.
    std::vector<TFormDBControlDialog*> DialogDBCompoList() const;

    // The file dialogs of the file commands; unset: the platform's. Empty answer: cancelled.
    std::function<QString(bool save, const QString& filter)> OnAskFileName;
    // The BLOB file commands' work on the focused line's field.
    void LoadFocusedFieldFromFile(const QString& inFileName);
    void SaveFocusedFieldToFile(const QString& inFileName);
    // The text the line of the field shows for the current row (NULL markers, bytes in hex);
    // empty when the field has no line or there is no row.
    QString LineText(TField* inField) const;
    // The text ActSend sends for the focused line (quoted as the focus calls for).
    QString SendText() const;

    // Refreshes availability and visibility of the commands (also run at idle).
    void UpdateCommands();

    // ---- components (form definition). Owned (children).
    QToolBar* ToolBar1 = nullptr;
    QComboBox* EditFilter = nullptr;
    QToolButton* MySpdBtnSibori = nullptr;
    QHeaderView* cxHeader1 = nullptr;
    QWidget* CardArea = nullptr;
    TGridCardView* cxDBCValue = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupDialog = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction *ActSendField = nullptr, *ActSend = nullptr, *ActCopyFieldName = nullptr,
            *ActShowDialog = nullptr;
    TAction *ActDBEditControl = nullptr, *ActDBMemoControl = nullptr, *ActDBRichControl = nullptr;
    TAction *ActDBImageControl = nullptr, *ActUnKnouwnControl = nullptr, *ActDBBinaryControl = nullptr;
    TAction *FileOpen1 = nullptr, *FileSaveAs1 = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TDialogEntry;
    enum class TScrollKeep { skResetTop, skKeepDistance, skFollowFocus };
    void CreateComponents();
    void CreateActions();
    void SetValueList(TDataSet* ds, bool inKeepSetting);
    TDataSet* PageDataSet() const;
    void BuildLines(TDataSet& ds);
    void Bind(TDataSet* inDataSet);
    void RemoveLines();
    void FreeDialogs();
    void FilterChanged(const QString& text);
    void HeaderClicked();
    void HeaderResized(int newSize);
    void ApplyHeaderOrder();
    int CurrentCardRow() const;
    void ShowCurrentRecord();
    void DataSourceEvent(TDataEvent event);
    void ScheduleLayout();
    void Layout(TScrollKeep keep);
    int MeasureCard(int row, int width);
    int CaptionWidthFor(int cardWidth);
    int FocusedLineTop(int& height) const;
    void FocusedLineChanged();
    void MoveLine(int delta);
    void ScrollByPage(int direction);
    // inEditor: the key reached an in-place editor of the card. True: handled (consumed).
    bool HandleCardKey(QKeyEvent* e, bool inEditor);
    bool CardFocused() const;
    bool Editing() const;
    TCustomConnectionMod* ConnectionMod() const;
    void InstallDrawing(bool on);
    QString CellText(bool isNull, const QString& displayText, TField* field) const;
    void PaintValueCell(QPainter& p, const TGridCardCellInfo& info, bool& done);
    void ExecuteShowDialog(TBlobDataType kind);
    void ContextPopup(QPoint global);
    QString FileFilter() const;
    QString AskFileName(bool save);

    IValueListPage* FParentFormDataSet = nullptr; // Not owned; the page owns the view.
    bool FJapaneseMode = false;
    QString FCuurentDBTableName;
    int FCuurentDBTableIndex = -1;
    TSelectMode FSelectMode = TSelectMode::smNon;
    std::vector<std::unique_ptr<TDialogEntry>> FDialogDBCompoList;
    TDatMod* FDatMod = nullptr; // Not owned; outlives the view.
    bool FUseAddTextToSQL = true;
    bool FShowNull = true;
    TSortDirection FSortDirection = TSortDirection::sdNon;
    bool FNeedSetScrollBar = false;
    bool FScrollBarSetting = false;
    int FOldSelectTop = 0;
    TDataSource* FTargetDataSource = nullptr; // Not owned; the free-standing user's.
    QString FEditTableName_Text = QStringLiteral("SQL");
    QString FLastFocusedField;      // the field OnEditFieldEnter last reported
    std::vector<int> FLineOfColumn; // by column of the card: its line index
    bool FNoSkin = false;
    bool FUpdatingCommands = false;
    int FCaptionWidth = 100;
    double FCaptionRatio = 0;
    int FSuspend = 0;
    std::unique_ptr<TDataSetModel> FModel;
    int FFormatSubscription = -1; // the format-settings subscription; -1 when none
    std::unique_ptr<TGridDataController> FController;
    TDataSource FSource; // the view's own observer of the shown dataset
    TMessageMap FMessages;
};
