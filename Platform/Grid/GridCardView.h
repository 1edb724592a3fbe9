#pragma once
// TGridCardView: one card per row of a data controller, each card a list of "caption: value"
// rows (the view's visible columns in display order).
//
// Contract:
// - Cards flow top to bottom in columns of cards, the columns left to right; the view scrolls
//   sideways by columns of cards (the scroll bar's value is the first card shown). Only the cards
//   on screen are measured and painted, so the row count does not matter.
// - Card width: CardWidth, or with CardAutoWidth the columns of cards that fit at that width
//   share the whole width. CardIndent is the space around and between cards.
// - Captions take the width of the widest caption (at most 45% of the card). With
//   CaptionAutoHeight a long caption wraps, with CellAutoHeight a long value wraps (at most
//   MaxCellLines lines), else each takes one line and is cut. CaptionSeparator follows every
//   caption (":" unless set; empty: none). A fixed CaptionWidth (> 0) replaces the automatic
//   width (kept to leave the value at least 8 pixels).
// - A row's caption is painted with the column's HeaderStyle, else the CaptionRow style, else
//   the palette's header colours; OnCustomDrawRowCaption may paint it instead (done = true) or
//   change the style it is painted with. Values: NULL as the NULL marker in NullText, changed
//   rows in ModifiedText, selected cards in the selection colours; OnCustomDrawCell may paint a
//   value itself. Terms of the controller's find are highlighted in the values.
// - Focus: one focused card (FocusedRow, a controller row) and in it one focused item
//   (FocusedColumn, an index of Columns()). Selection (MultiSelect option): Ctrl toggles,
//   Shift extends from the anchor, Ctrl+A selects all; without it the focused card is the
//   selection.
// - Editing (Editing option): Enter, F2, a double click or a click on the focused item opens the
//   column's in-place editor (GridEditors) over the value; its commit writes Value() through the
//   model's setData when the user changed it, cancel drops it. Read-only and calculated fields
//   are not edited.
// - Begin/EndUpdate (nested): no painting or relayout inside; one at the outermost end.
// - The find panel (SetFindPanel) is shown above the cards and feeds the controller; the view
//   gives the controller its visible columns as the find columns.
#include "Platform/Grid/GridBandedSelection.h"
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridStyles.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <vector>

class TGridDataController;
class TGridFindPanel;
class TGridInplaceEditor;
class TField;

struct TGridCardRowCaptionInfo {
    QRect Rect;
    int Row = -1;         // controller row of the card
    int Column = -1;      // index into Columns()
    QString Caption;      // the text painted (caption and separator)
    bool Focused = false; // the focused item of the focused card
    TStyle Style;         // what it is painted with; a hook may change it
};

struct TGridCardCellInfo {
    QRect Rect;
    int Row = -1;
    int Column = -1;
    int ModelRow = -1;
    QVariant Value;
    QString DisplayText;
    bool Selected = false;
    bool Focused = false;
    bool IsNull = false;
};

enum class TGridCardHitKind : uint8_t { hkNone, hkCard, hkCaption, hkCell };

struct TGridCardHitInfo {
    TGridCardHitKind Kind = TGridCardHitKind::hkNone;
    int Row = -1;    // controller row of the card hit
    int Column = -1; // index into Columns() (caption and cell hits)
};

class TGridCardView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TGridCardView(QWidget* parent = nullptr);
    ~TGridCardView() override;

    // Not owned; nullptr unbinds.
    void SetController(TGridDataController* controller);
    TGridDataController* Controller() const { return FController; }
    TGridColumnSet& Columns() { return FColumns; }
    const TGridColumnSet& Columns() const { return FColumns; }
    // Columns for the model's fields that have none (hidden fields left out).
    void CreateColumnsForFields();
    const TGridViewOptions& Options() const { return FOptions; }
    void SetOptions(const TGridViewOptions& options);

    // ---- card settings
    bool CardAutoWidth() const { return FCardAutoWidth; }
    void SetCardAutoWidth(bool on);
    int CardWidth() const { return FCardWidth; }
    void SetCardWidth(int width);
    int CardIndent() const { return FCardIndent; }
    void SetCardIndent(int indent);
    bool CellAutoHeight() const { return FCellAutoHeight; }
    void SetCellAutoHeight(bool on);
    bool CaptionAutoHeight() const { return FCaptionAutoHeight; }
    void SetCaptionAutoHeight(bool on);
    QString CaptionSeparator() const { return FCaptionSeparator; }
    void SetCaptionSeparator(const QString& separator);
    int MaxCellLines() const { return FMaxCellLines; }
    void SetMaxCellLines(int lines);
    // 0: the automatic width.
    int FixedCaptionWidth() const { return FFixedCaptionWidth; }
    void SetFixedCaptionWidth(int width);

    // ---- look
    const TGridPalette& GridPalette() const { return FPalette; }
    void SetGridPalette(const TGridPalette& palette);
    const TGridViewStyles& Styles() const { return FStyles; }
    void SetStyles(const TGridViewStyles& styles);

    // ---- focus and selection
    int FocusedRow() const { return FFocusedRow; }
    void SetFocusedRow(int row);
    int FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(int column);
    bool IsSelected(int row) const;
    std::vector<int> SelectedRows() const;
    const TGridBandedSelection& Selection() const { return FSelection; }
    void SelectAll();
    void ClearSelection();
    void MakeRowVisible(int row);
    int TopRow() const { return FTopRow; }

    // ---- editing
    void ShowEditor();
    void HideEditor(bool commit);
    TGridInplaceEditor* Editor() const { return FEditor; }

    // ---- geometry
    TGridCardHitInfo HitTest(const QPoint& viewportPos) const;
    // The card's rectangle in the viewport; empty when it is not on screen.
    QRect CardRect(int row) const;
    QRect CellRect(int row, int column) const;
    QRect CaptionRect(int row, int column) const;

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // ---- the find panel (not owned: it becomes the view's child while set)
    void SetFindPanel(TGridFindPanel* panel);
    TGridFindPanel* FindPanel() const { return FFindPanel; }
    void ShowFindPanel(bool show);

    // ---- hooks
    std::function<void(QPainter&, TGridCardRowCaptionInfo&, bool& done)> OnCustomDrawRowCaption;
    std::function<void(QPainter&, const TGridCardCellInfo&, bool& done)> OnCustomDrawCell;
    std::function<void(int prevRow, int row)> OnFocusedRecordChanged;
    std::function<void(int prevColumn, int column)> OnFocusedItemChanged;
    std::function<void(int row, int column)> OnCellClick;
    std::function<void(int row, int column)> OnCellDblClick;
    std::function<void(QKeyEvent*, bool& handled)> OnKeyDown;
    std::function<void(QMouseEvent*, const TGridCardHitInfo&, bool& handled)> OnMouseDown;
    std::function<void(const TGridCardHitInfo&, QPoint global)> OnContextPopup;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct TCardItem {
        int Column = -1;
        int Top = 0; // from the card's top
        int Height = 0;
    };
    struct TCardPlace {
        int Row = -1;
        QRect Rect;
        bool Group = false;
        std::vector<TCardItem> Items;
    };

    int RowCount() const;
    int ModelColumn(int column) const;
    TField* FieldOf(int column) const;
    void ColumnsChanged();
    void ControllerReset();
    void ControllerAppended();
    void Relayout();
    // The cards on screen from FTopRow.
    void LayoutCards() const;
    // The cards laid out from `top` in a viewport of this size.
    std::vector<TCardPlace> LayoutFrom(int top, int maxColumns) const;
    TCardPlace MeasureCard(int row, int width) const;
    int ActualCardWidth() const;
    int CaptionWidth(int cardWidth) const;
    int TextHeight(const QString& text, int width, bool wrap, int maxLines) const;
    QString CaptionText(int column) const;
    QString ValueText(int row, int column, bool& isNull) const;
    TStyle CaptionStyle(int column) const;
    const TCardPlace* PlaceOf(int row) const;
    // The first card of the next column of cards, or of the one before.
    int NextColumnTop(int top) const;
    int PreviousColumnTop(int top) const;
    void SetTopRow(int row);
    void ScrollAction(int action);
    void UpdateScrollBar();
    void MoveFocus(int row, int column, Qt::KeyboardModifiers modifiers);
    void PaintCard(QPainter& p, const TCardPlace& card) const;
    void PaintValue(QPainter& p, const QRect& rect, const QString& text, const QColor& textColor,
                    bool highlight) const;
    void PlaceFindPanel();
    void PlaceEditor();
    void EditorCommitted();

    QPointer<TGridDataController> FController; // Not owned.
    TGridColumnSet FColumns;
    TGridViewOptions FOptions;
    TGridPalette FPalette;
    TGridViewStyles FStyles;
    bool FCardAutoWidth = false;
    int FCardWidth = 240;
    int FCardIndent = 6;
    bool FCellAutoHeight = false;
    bool FCaptionAutoHeight = false;
    QString FCaptionSeparator = QStringLiteral(":");
    int FMaxCellLines = 8;
    int FFixedCaptionWidth = 0;

    int FTopRow = 0;
    int FFocusedRow = -1;
    int FFocusedColumn = -1;
    TGridBandedSelection FSelection;
    int FPressRow = -1, FPressColumn = -1;
    bool FPressWasFocused = false;
    int FUpdateCount = 0;

    std::vector<int> FModelColumns; // by column index; -1 when the field is not in the model
    std::vector<int> FVisibleColumns;
    mutable std::vector<TCardPlace> FPlaces;
    mutable bool FPlacesValid = false;

    QPointer<TGridInplaceEditor> FEditor; // Owned by the viewport while open.
    int FEditRow = -1, FEditColumn = -1;
    QPointer<TGridFindPanel> FFindPanel; // Not owned (its parent becomes this view).
    std::vector<QMetaObject::Connection> FControllerConnections;
};
