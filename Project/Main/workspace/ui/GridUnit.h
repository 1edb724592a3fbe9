#pragma once
// TcxGridControl: the stateless helper every data grid of the program sets its columns up and
// paints them with, and beside it the process-wide record clipboard with the two routines that
// copy a grid's selection as TAB text and clear selected cells.
//
// Contract:
// - SetGridProperties visits the view's columns in item order: a column without a field is
//   skipped; a column without an editor kind (ekDefault) gets one from SetProperties (a kind a
//   restored layout set stays); banded views widen each column to its minimum width (never
//   narrowing it); the hidden "MyDataSet_Modified" column (exact name) leaves the chooser, is
//   hidden and its index is handed back.
// - SetProperties chooses the editor by the field's type: times, then dates, then date-times, then
//   time stamps; numbers; memo BLOBs; other BLOBs; fixed and variable bytes; all else plain text.
//   A long time format holding "z" (milliseconds) gives plain text editors for times, date-times
//   and time stamps, so no digit of the fraction is lost to a date editor.
// - SetBlobProperties gives a column a BLOB editor kind. The GUID kind installs text handlers on
//   the field: 16 bytes show as "{8-4-4-4-12}" (the first three groups little-endian, as GUIDs lie
//   in memory), any other length as empty text; typed text that equals what the cell already
//   shows writes nothing (an untouched empty cell stays as it is), empty text writes NULL, other
//   text is parsed (EConvertError when it is no GUID).
// - DrawCell paints NULL markers ("[NULL]" in memo cells, "<null>" elsewhere) and the text of rows
//   whose modified column holds true in the palette's modified colours; string cells get the
//   palette's string colours. All colours come from SkinColors (the style module's palette).
// - OnColumnHeaderClick cycles none -> ascending -> descending -> none; without Shift the other
//   columns lose their sort. GrvDataControllerSortingChanged turns the view's sorted columns into
//   a TSortList for the result-set module (see the function).
// - GridSelectionCopy fills the record clipboard (every column's value of every copied row, NULL
//   kept) and puts TAB text on the clipboard: an optional caption line, then one line per row,
//   the copied columns' display texts (as the cells show them, unquoted, NULL empty) separated by
//   one TAB, every line ending with CR LF.
// - GridSelectionClear sets the selected cells to NULL, row by row (each posted), leaving
//   read-only, calculated and auto-increment fields as they are. The rows are collected before
//   the first write, so a sorted view whose rows move meanwhile clears what the user selected.
// - Copy and clear restore the cursor (and clear the dataset's controls) however they end.
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include "Platform/Core/Messages.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"

#include <QColor>
#include <QFontMetrics>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDataSet;
class TDataSetModel;
class TField;

// The record clipboard: one per process, replaced wholly by each copy.
using TFieldData = std::vector<QVariant>; // by column index of the copied view (invalid: NULL)
using TRowData = std::vector<TFieldData>;
using TFieldNames = QStringList;
extern TRowData ClipRowData;
extern TFieldNames ClipFieldNames;
extern std::vector<int> ClipColumnIndexes; // cell mode: the selected columns in selection order

// The hidden column of a result set that tells whether a row has pending changes.
inline constexpr const char* GridModifiedFieldName = MyDataSetModifiedFieldName;

// Posted to the frame that owns a grid view: WParam the view, LParam the TBolbType chosen.
inline constexpr int WM_SETBLOBPROPERTIES = WM_USER + 1;

// How one cell is painted (what DrawCell decided), for the painting and for tests.
struct TGridCellPaint {
    bool Done = false;     // the helper paints the cell (else the view's default painting)
    bool Modified = false; // the row has pending changes
    QString Text;          // what is drawn when Done
    QColor Background;     // when Done
    QColor TextColor;      // when Done; also the colour a modified default-painted cell takes
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
};

class TcxGridControl {
public:
    TcxGridControl() = delete;

    // inCanvas: the metrics of the grid's font (nullptr: the view's own font).
    static void SetGridProperties(TGridBandedTableView& inGV, const QFontMetrics* inCanvas, bool inMemoAsText,
                                  int& outModifiedIndex);
    static void SetGridProperties(TGridCardView& inGV, bool inMemoAsText, int& outModifiedIndex);
    // view: the widget whose owner the editor-kind button posts to (may be nullptr).
    static void SetProperties(TGridColumn& AItem, TField* AField, bool AMemoAsText, QWidget* view = nullptr);
    // Re-takes what SetProperties derives from the current date, time and number formats
    // (display and edit patterns of date and time columns, their editor kind, the thousand
    // separator of numeric columns) and leaves the rest of the column (a BLOB editor the user
    // chose, widths) as it is. For grids already open when the formats change.
    static void ApplyFormats(TGridColumn& AItem, TField* AField);
    // The minimum width of a banded column (never narrowing it).
    static void SetMinWidth(TGridColumn& AItem, const TField* AField, const QFontMetrics& canvas);
    static void SetBlobProperties(TGridColumn& inItem, TField* inField, TBolbType inBlobType,
                                  bool inDontClear);
    // The column of a banded or card view (its field looked up in the view's model).
    static void SetBlobProperties(QWidget* inView, int inColumn, TBolbType inBlobType, bool inDontClear);
    static TBolbType PropertiesClassToBolbType(TGridEditorKind inPropertiesClass);
    // Applies WM_SETBLOBPROPERTIES to the focused column of the view it names; owner is the frame
    // that received it: a view that is not among its descendants is ignored.
    static void OnBlobPropertiesMessage(const TMessage& Msg, QObject* owner);
    // The ellipsis button of a BLOB cell: asks for a kind and posts WM_SETBLOBPROPERTIES to the
    // view's owner unless the chooser was cancelled or chose btNone.
    static void EditorKindButtonClick(QWidget* view);
    // The editor-kind chooser (the editor actions install theirs); false: cancelled. Unset: a
    // plain list dialog.
    static std::function<bool(QWidget* view, TBolbType& kind)> SelectEditorKind;

    static void SetDrawEvent(TGridBandedTableView& inGV);
    static void SetDataEvent(TGridBandedTableView& inGV);

    static TGridCellPaint CellPaint(const TGridBandedTableView& view, const TGridCellInfo& AViewInfo,
                                    bool ShowNull, int ModifiedIndex);
    static void DrawCell(const TGridBandedTableView& view, QPainter& ACanvas, const TGridCellInfo& AViewInfo,
                         bool ShowNull, int ModifiedIndex, bool& ADone);
    static void DrawCell(const TGridCardView& view, QPainter& ACanvas, const TGridCardCellInfo& AViewInfo,
                         bool ShowNull, int ModifiedIndex, bool& ADone);
    static void DrawCardRowCaption(QPainter& ACanvas, TGridCardRowCaptionInfo& AViewInfo, bool& ADone);
    static void DrawBandHeader(const TGridBandedTableView& view, QPainter& ACanvas,
                               const TGridBandHeaderInfo& AViewInfo, bool& ADone);
    static void InitEdit(QWidget* /*Sender*/, int /*AItem*/, QWidget* /*AEdit*/) {}

    // The view's sorted columns as a sort list (false without an open dataset, the list
    // untouched). A pending edit is posted first. When the new list is as long as the old one and
    // the first entry whose direction changed is the last one and was descending, that entry
    // becomes sdNon and its column unsorted (a third click removes the last sort column). The
    // list is stored in outOldSortList; sorted columns without a field raise the message
    // "ソートできないフィールドがあります。" (error, OK) after it was stored.
    static bool GrvDataControllerSortingChanged(TGridBandedTableView& inGrv, TSortList& outOldSortList);
    // shift: the Shift key was held (the other columns keep their sort).
    static void OnColumnHeaderClick(TGridBandedTableView& Sender, int AColumn, bool shift);

    // The view colours of the current skin palette (SkinColors).
    static TGridPalette SkinGridPalette();
};

// Fields a paste or a clear may write: not read-only, not calculated, not auto-increment.
bool GridFieldWritable(const TField* field);

void GridSelectionCopy(TGridBandedTableView& View, TDataSet* DataSet, bool WithHeader);
void GridSelectionCopy(TGridCardView& View, TDataSet* DataSet, bool WithHeader);
void GridSelectionClear(TGridBandedTableView& View, TDataSet* DataSet);

// The GUID text of 16 bytes ("{...}"), empty for any other length.
QString GuidBytesToText(const QByteArray& bytes);
// The 16 bytes of a GUID text; EConvertError when it is none.
QByteArray GuidTextToBytes(const QString& text);

// The column layout of the small editing grids: the set emptied, band 0 "FixBand" fixed on the
// left and a scrolling "MoveBand" after it, whose index is answered.
int ResetFixAndMoveBands(TGridColumnSet& cs);
// Adds the column of field with caption and width to band; answers its index.
int AddBandColumn(TGridColumnSet& cs, const QString& field, const QString& caption, int band, int width);
