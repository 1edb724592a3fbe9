#pragma once
// The vocabulary every grid of the program shares: item roles of the dataset model, the kinds of
// sort, fixed band, summary and cell editor, a column's and a band's settings, the options and the
// colours of a view. Plain values only; the views, the model and the layouts read and write them.
#include "Platform/Ui/StyleRepository.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>

// Item roles of TDataSetModel beyond Qt's display and edit roles.
namespace GridRole {
enum : int {
    IsNull = Qt::UserRole + 1, // bool: the cell holds NULL (display text is then empty)
    UpdateStatus,              // int(TUpdateStatus) of the cell's row
    RowId,                     // qulonglong TRowId of the row: its bookmark
    FieldType,                 // int(TFieldType) of the column's field
    Inserting,                 // bool: the row is the record being inserted, not yet posted
    Text,                      // QString: the field's value as text (a memo's content, not its kind)
};
}

enum class TGridSortOrder : uint8_t { soNone, soAscending, soDescending };
enum class TGridFixedKind : uint8_t { fkNone, fkLeft, fkRight };
enum class TGridSummaryKind : uint8_t { skNone, skSum, skMin, skMax, skCount, skAverage };
enum class TGridGroupFooters : uint8_t { gfInvisible, gfVisibleWhenExpanded, gfAlwaysVisible };

// The in-place editor of a column's cells. ekDefault: chosen from the bound field's type when the
// editor opens (ResolveEditorKind of GridEditors.h).
enum class TGridEditorKind : uint8_t {
    ekDefault,
    ekText,
    ekMemo,     // multi-line text in a popup
    ekRichText, // formatted text in a popup
    ekImage,    // a picture of any common format, shown scaled
    ekDate,
    ekTime,
    ekDateTime,
    ekCalc,     // numbers, with a calculator popup
    ekCheckBox, // booleans; NULL is the third state
    ekBlob,     // bytes: an ellipsis button only
    ekPickList, // text typed or picked from a drop-down list of values
};

struct TGridEditorProperties {
    TGridEditorKind Kind = TGridEditorKind::ekDefault;
    // Date and time editors: the display and edit patterns, Delphi-style ("yyyy/mm/dd hh:nn:ss");
    // empty: the process's current format settings.
    QString DisplayFormat;
    QString EditFormat;
    // Numeric columns: the display text gets thousand separators.
    bool ThousandSeparator = false;
    // The input method is switched off while the editor is open (dates, times, numbers).
    bool ImeOff = false;
    // One ellipsis button on the editor; its click calls OnButtonClick with the column's index.
    bool EllipsisButton = false;
    // The editor's buttons are shown on every cell, not only on the one being edited.
    bool AlwaysShowButtons = false;
    std::function<void(int column)> OnButtonClick;
    // Pick lists: the values offered (OnGetPickList, when set, is asked each time an editor
    // opens and wins over PickList) and how many lines the drop-down shows at most.
    QStringList PickList;
    std::function<QStringList()> OnGetPickList;
    int DropDownRows = 8;
};

struct TGridSummary {
    TGridSummaryKind Kind = TGridSummaryKind::skNone;
    // Delphi-style format of the value ("SUM=0.##"); empty: the plain value.
    QString Format;
    bool operator==(const TGridSummary&) const = default;
};

struct TGridBand {
    QString Caption;
    bool Visible = true;
    TGridFixedKind Fixed = TGridFixedKind::fkNone;
    // Order among the bands of the same fixed side (left bands come first, then the scrolling
    // ones, then the right ones).
    int Position = 0;
    Qt::Alignment HeaderAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

struct TGridColumn {
    // Identifies the column in saved layouts; the field name unless set otherwise.
    QString Name;
    // The bound field; empty: the column is bound to nothing and shows empty cells.
    QString FieldName;
    QString Caption;
    QString Hint;
    int Width = 64;
    int MinWidth = 16;
    // The width the column had right after it was created ("automatic" width mode returns to it);
    // -1: none recorded.
    int AutoWidth = -1;
    bool Visible = true;
    // Offered by the column chooser; false keeps internal columns out of the user's reach.
    bool InChooser = true;
    // Band (index into the view's bands) and the position inside it (-1: after the band's last
    // column when the column is added).
    int BandIndex = 0;
    int ColPosition = -1;
    TGridSortOrder SortOrder = TGridSortOrder::soNone;
    int SortIndex = -1; // rank among the sorted columns, 0 = primary
    int GroupIndex = -1;
    bool MergeCells = false;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    TGridEditorProperties Properties;
    TGridSummary FooterSummary;
    TGridSummary GroupSummary;
    // Styles of this column only (the primary-key header style, for instance); unset: the view's.
    std::optional<TStyle> HeaderStyle;
    std::optional<TStyle> ContentStyle;
    intptr_t Tag = 0;
};

// What a view shows and allows. Defaults are those of a plain result grid.
struct TGridViewOptions {
    bool BandHeaders = true;
    bool ColumnHeaders = true;
    bool Indicator = true;
    bool Footer = false;
    bool Navigator = false;
    bool GroupByBox = false;
    TGridGroupFooters GroupFooters = TGridGroupFooters::gfInvisible;
    // Several rows may be selected (Ctrl and Shift with the mouse and the keys).
    bool MultiSelect = false;
    // Cell-rectangle selection in place of whole rows.
    bool CellMultiSelect = false;
    // Tab and Shift+Tab move between cells and wrap to the next or previous row.
    bool TabCycles = true;
    bool Editing = true;
    // The editor opens on the first keystroke of a focused cell.
    bool ImmediateEditor = false;
    // Rows may be appended by moving below the last one.
    bool Appending = true;
    bool ColumnMoving = true;
    bool ColumnSizing = true;
    // Clicking a column header sorts by it (three states; Shift adds the column to the sort).
    bool HeaderSorting = true;
    bool ColumnHeaderHints = false;
    int FixedBandSeparatorWidth = 1;
    // Rows judged by a best fit; 0: all.
    int BestFitMaxRowCount = 0;
    // Painted in NULL cells; empty: NULL cells look empty.
    QString NullMarker = QStringLiteral("<null>");
};

// The colours a view paints with when no style says otherwise; the program fills them from its
// skin palette on every skin change. An invalid colour leaves the widget palette's own.
struct TGridPalette {
    QColor Content, ContentText;
    QColor OddRow, EvenRow; // string cells' backgrounds by row parity
    QColor StringText;
    QColor NullText;
    QColor ModifiedText, ModifiedSelectedText;
    QColor Header, HeaderText;
    QColor BandLine, GridLine;
    QColor Selection, SelectionText;
    QColor Inactive, InactiveText; // selection while the view does not have the focus
    QColor Group, GroupText;
    QColor Footer, FooterText;
    QColor FindHighlight, FindHighlightText;
};

// The roles of a style sheet that the views honour (TStyleSheet::Styles keys).
namespace GridStyleRole {
inline const QString Content = QStringLiteral("Content");
inline const QString ContentOdd = QStringLiteral("ContentOdd");
inline const QString ContentEven = QStringLiteral("ContentEven");
inline const QString Header = QStringLiteral("Header");
inline const QString BandHeader = QStringLiteral("BandHeader");
inline const QString Footer = QStringLiteral("Footer");
inline const QString Group = QStringLiteral("Group");
inline const QString GroupByBox = QStringLiteral("GroupByBox");
inline const QString Indicator = QStringLiteral("Indicator");
inline const QString Selection = QStringLiteral("Selection");
inline const QString Inactive = QStringLiteral("Inactive");
inline const QString IncSearch = QStringLiteral("IncSearch");
inline const QString Preview = QStringLiteral("Preview");
inline const QString CaptionRow = QStringLiteral("CaptionRow"); // card view: row captions
inline const QString CardBorder = QStringLiteral("CardBorder");
// The text colour of rows with changes not yet applied (the other parts of the style are unused).
inline const QString Modified = QStringLiteral("Modified");
} // namespace GridStyleRole
