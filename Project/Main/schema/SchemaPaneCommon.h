#pragma once
// What the schema panes share: the program's image lists (the style module's when it exists), the
// fonts of the settings as Qt fonts, and the table picture of a table type.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QFont>
#include <QString>

class TImageList;
class QWidget;

namespace SchemaPane {

// The shared image list of all pictures ("ImLAll") and the key list ("ImageList1").
TImageList* AllImages();
TImageList* KeyImages();
// The picture of a table of that type: 86 for a kind of table, 87 for a view, else 49.
int TableImageIndex(const QString& tableTypeName);
QFont FontOf(const TFontValues& v);
QFont AppFont();
QFont GridFont();
// The application font for a frame and every tool bar in it.
void AssignAppFontToBars(QWidget* frame);
// "すべて取得", or with the connection's record limiter on "すべて取得 (リミッター:" + max + "件)".
QString OpenAllCaption(bool limiter, int maxRecordCount);

} // namespace SchemaPane
