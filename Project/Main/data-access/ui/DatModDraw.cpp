/*
 * Paints one table name and, when table definitions are in use, its Japanese name in a second
 * column, through the style module or with plain QPainter calls.
 */
#include "Project/Main/data-access/ui/DatModDraw.h"

#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QPainter>

void DoCmbBoxTableListDrawItem(TDatMod& DatMod, const QString& AText, QPainter& ACanvas, const QRect& Rect,
                               QStyle::State State, bool inUseTableDef, bool inUseSkin) {
    QString japanese;
    // Without a connection the Japanese name stays empty, and the item is still drawn.
    if (inUseTableDef && !AText.isEmpty() && DatMod.ConnectionMod())
        japanese = DatMod.ConnectionMod()->TableDef().GetJapaneseTableName(AText);
    // Offsets the second column: with Rect.left() 0 and a width of 100, the line falls at x = 104
    // and the Japanese text starts at 108.
    const int first = DatMod.MaxDbNameWidth();
    if (inUseSkin && ComMod) {
        ComMod->DrawTwoColumnItem(AText, japanese, first, ACanvas, Rect, State, inUseTableDef);
        return;
    }
    const bool focused = State & QStyle::State_HasFocus;
    // Paired with restore, so the pen and background mode set here do not carry over to whatever
    // the painter draws next.
    ACanvas.save();
    ACanvas.fillRect(Rect, focused ? QColor(Qt::darkBlue) : QColor(Qt::white));
    if (inUseTableDef) {
        ACanvas.setPen(QColor(0xC0, 0xC0, 0xC0));
        const int x = Rect.left() + first + 4;
        ACanvas.drawLine(x, Rect.top(), x, Rect.bottom());
    }
    ACanvas.setPen(focused ? QColor(Qt::white) : QColor(Qt::black));
    ACanvas.setBackgroundMode(Qt::TransparentMode);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    ACanvas.drawText(QRect(Rect.left() + 1, Rect.top(), Rect.width() - 1, Rect.height()), flags, AText);
    if (inUseTableDef) {
        const int x2 = Rect.left() + first + 8;
        ACanvas.drawText(QRect(x2, Rect.top(), Rect.right() - x2 + 1, Rect.height()), flags, japanese);
    }
    ACanvas.restore();
}
