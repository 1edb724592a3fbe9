#pragma once
// What the schema panes share: the program's image lists (the style module's when it exists), the
// fonts of the settings as Qt fonts, and the table picture of a table type.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QFont>
#include <QString>

class QPainter;
class TGridBandedTableView;
class TImageList;
class QWidget;
struct TGridCellInfo;

namespace SchemaPane {

// The shared image list of all pictures ("ImLAll") and the key list ("ImageList1").
TImageList* AllImages();
TImageList* KeyImages();
// The picture of a table of that type: 86 for a kind of table, 87 for a view, else 49.
int TableImageIndex(const QString& tableTypeName);
QFont AppFont();
QFont GridFont();
// The application font for a frame and every tool bar in it.
void AssignAppFontToBars(QWidget* frame);
// "すべて取得", or with the connection's record limiter on "すべて取得 (リミッター:" + max + "件)".
QString OpenAllCaption(bool limiter, int maxRecordCount);

// The background a cell of the view has (selection, row parity, content colour).
QColor CellBackground(const TGridBandedTableView& view, const TGridCellInfo& info);
// Paints a read-only check box cell, checked when on.
void PaintCheckCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info, bool on);
// Paints a text cell in the view's colours with the given font.
void PaintTextCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info,
                   const QFont& font, Qt::Alignment alignment);

} // namespace SchemaPane
