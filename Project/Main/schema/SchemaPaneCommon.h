#pragma once
// What the schema panes share: the program's image lists (the style module's when it exists), the
// fonts of the settings as Qt fonts, the table picture of a table type, and the filter row of the
// table and field lists.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QFont>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class TAction;
class TActionList;
class TCustomConnectionMod;
class QHBoxLayout;
class QPainter;
class QToolButton;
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
// The view paints its check box columns (editor kind ekCheckBox) with PaintCheckCell, checked when
// the value is true; the other cells as it would.
void PaintCheckColumns(TGridBandedTableView& view);
// Paints a text cell in the view's colours with the given font.
void PaintTextCell(const TGridBandedTableView& view, QPainter& p, const TGridCellInfo& info,
                   const QFont& font, Qt::Alignment alignment);

// The filter row of a list pane: an editable combo ("EditFilter") whose list holds the texts
// entered before, and the narrowing button ("SpBtnSibori") showing the narrowing command.
// - Every change of the text goes to onChange.
// - In the box, Down (without Alt) opens the list of earlier texts; Return or Enter keeps the text
//   at the top of that list (case-sensitive, not twice, 20 at the most) and goes no further.
// - The list offers its texts as completions, case-sensitively; nothing is inserted on its own.
struct TFilterRow {
    QHBoxLayout* Layout = nullptr; // holds the combo (stretching) and the button
    QComboBox* Edit = nullptr;
    QToolButton* Button = nullptr;
};
// The widgets are children of parent; the layout, not yet placed, is the caller's to place.
TFilterRow MakeFilterRow(QWidget* parent, const QString& placeholder, QAction* narrow,
                         std::function<void(const QString&)> onChange);

// The open commands of the table list and the field list: "10行取得", "100行取得", "すべて取得",
// "Nativeで取得" and the check "件数取得", which turns the connection's record counting on or off.
struct TOpenCommands {
    TAction* Open10 = nullptr;
    TAction* Open100 = nullptr;
    TAction* OpenAll = nullptr;
    TAction* OpenNative = nullptr;
    TAction* SelectCount = nullptr;
};
// Adds the five to list; connection gives the connection the count check acts on (may be none).
TOpenCommands AddOpenCommands(TActionList& list, std::function<TCustomConnectionMod*()> connection);
// The four opens, a separator and the count check.
void AddOpenCommandsTo(QMenu& menu, const TOpenCommands& commands);
// Before the menu shows: the open-all caption with the connection's limit, the count check, and
// the native open named after the connection's native result kind (hidden without one).
void RefreshOpenCommands(const TOpenCommands& commands, TCustomConnectionMod* conn);

} // namespace SchemaPane
