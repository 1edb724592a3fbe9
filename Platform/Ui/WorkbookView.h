#pragma once
// TWorkbookView: a read-only view of a workbook (Platform/Workbook): the active sheet's cells with
// numbered column and row headers (R1C1 style: columns are 1, 2, 3 ..., not A, B, C), the sheet
// tabs below, a zoom factor, and the cell under a point. Nothing in it edits the workbook.
//
// Contract:
// - LoadFromFile reads the file into a new workbook first: when that fails the view keeps what it
//   showed and the EWorkbookError propagates. A loaded workbook shows its first sheet.
// - Cells show the text the workbook gives (TWorksheet::OwnText): numbers right-aligned, texts
//   left-aligned and running on over empty cells to their right, booleans and errors centred. A
//   merged area is drawn as one cell with the text of its top-left cell.
// - Geometry is kept at 100 % in logical pixels: every column is ColumnWidth() wide, every row
//   RowHeight() high, the row headers RowHeaderWidth() wide and the column headers
//   ColumnHeaderHeight() high, all measured from the top-left of the grid's viewport. The view
//   paints that geometry scaled by Zoom() / 100, so a point p of the viewport (a mouse position)
//   lies over the logical point p * 100 / Zoom(). CellAt takes logical points: a point over a
//   header or outside the sheet's limits is no cell.
// - Scrolling moves by whole cells: TopRow() and LeftColumn() are the first row and column shown.
//   The wheel scrolls; with Ctrl held each notch zooms in or out by ZoomStep.
// - The active sheet changes through its tab or SetActiveSheet; either way SheetChanged is
//   emitted once with the new index (also when a loaded workbook shows its first sheet). A press
//   of a mouse button on the grid emits GridMousePressed with the position in viewport pixels
//   (zoomed); a left press on a cell also makes it the current cell, outlined.
// - Outside files are untrusted: only the visible cells are read and painted (a sheet of a
//   million cells costs no more to show than a small one), and the merged areas are found
//   through an index by blocks of cells, so a sheet with many of them stays responsive.
// - Colours come from the widget's palette, so a skin's palette reaches the view.
#include "Platform/Workbook/Workbook.h"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>

class QTabBar;
class TWorkbookGrid;

class TWorkbookView : public QWidget {
    Q_OBJECT
public:
    explicit TWorkbookView(QWidget* parent = nullptr);
    ~TWorkbookView() override;

    void LoadFromFile(const QString& fileName);
    void SetWorkbook(std::unique_ptr<TWorkbook> book);
    // Shows nothing (no sheets, no tabs).
    void Clear();
    // Null when nothing is loaded.
    const TWorkbook* Workbook() const { return FBook.get(); }

    int SheetCount() const;
    // -1 when no workbook is shown.
    int ActiveSheet() const { return FActiveSheet; }
    void SetActiveSheet(int index);
    QString ActiveSheetName() const;
    // Null when no workbook is shown.
    const TWorksheet* ActiveWorksheet() const;

    // Percent; set values are kept within MinZoom..MaxZoom.
    int Zoom() const { return FZoom; }
    void SetZoom(int percent);
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 400;
    // What one notch of the wheel with Ctrl held changes the zoom by.
    static constexpr int ZoomStep = 10;

    // Logical geometry (100 %), see the contract.
    int ColumnWidth() const;
    int RowHeight() const;
    int RowHeaderWidth() const;
    int ColumnHeaderHeight() const;
    int TopRow() const;
    int LeftColumn() const;
    // Scrolls so that the cell is the first one shown (as far as the scroll range allows).
    void ScrollTo(int col, int row);

    // The cell (from 0) under a logical point of the grid's viewport; false over the headers or
    // beyond the sheet's limits.
    bool CellAt(const QPoint& logicalPos, int& col, int& row) const;
    // The merged area of the active sheet holding the cell, or null.
    const TCellArea* MergedAreaAt(int col, int row) const;
    // The text the cell shows; inside a merged area that of the area's top-left cell.
    QString CellText(int col, int row) const;
    // Where the cell (or its merged area) is drawn, in viewport pixels at the current zoom.
    QRect CellRect(int col, int row) const;

    // The cell a left press chose last (-1, -1 when none).
    int CurrentColumn() const { return FCurrentCol; }
    int CurrentRow() const { return FCurrentRow; }

    // The widget that receives the presses on the grid, and the sheet tabs.
    QWidget* GridViewport() const;
    QTabBar* SheetTabs() const { return FTabs; }

    // The sheet limits of the workbook format.
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxRows = 1048576;

signals:
    void SheetChanged(int index);
    void GridMousePressed(const QPoint& pos, Qt::MouseButton button);

private:
    friend class TWorkbookGrid;
    struct TMergeIndex;
    void ShowSheet(int index);
    void GridPressed(const QPoint& pos, Qt::MouseButton button);

    std::unique_ptr<TWorkbook> FBook;
    std::unique_ptr<TMergeIndex> FMerges; // of the active sheet
    int FActiveSheet = -1;
    int FZoom = 100;
    int FCurrentCol = -1, FCurrentRow = -1;
    bool FFillingTabs = false;
    TWorkbookGrid* FGrid = nullptr; // Child.
    QTabBar* FTabs = nullptr;       // Child.
};
