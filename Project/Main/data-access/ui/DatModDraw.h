#pragma once
// The holder's owner-draw of one table name in the combo boxes of the bulk-insert window and the
// table-information frame. It needs a painter and the style module, so it lives beside the
// holder's other Widgets code instead of in the holder.
//
// - The Japanese name is looked up in the connection's table definitions only when inUseTableDef
//   and a name is given.
// - inUseSkin (and a style module): the style module's two-column painter, with the holder's
//   MaxDbNameWidth as the first column's width and a separator when inUseTableDef.
// - Otherwise: a focused item on navy with white text, any other on white with black text; with
//   inUseTableDef a silver line at x = left + MaxDbNameWidth + 4 over the item's height; the
//   physical name at x = left + 1 and, with inUseTableDef, the Japanese name at
//   x = left + MaxDbNameWidth + 8, both at the item's top.
#include <QRect>
#include <QString>
#include <QStyle>

class QPainter;
class TDatMod;

void DoCmbBoxTableListDrawItem(TDatMod& DatMod, const QString& AText, QPainter& ACanvas, const QRect& Rect,
                               QStyle::State State, bool inUseTableDef, bool inUseSkin);
