#include "Project/Main/schema/SchemaPaneCommon.h"

#include "Platform/Ui/ProgramImages.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QApplication>
#include <QPointer>
#include <QToolBar>
#include <QWidget>

namespace SchemaPane {

namespace {

// Without the style module (tools and tests start without it) the panes still show their pictures.
// They live as long as the application object.
TProgramImageLists& OwnImages() {
    static QPointer<TProgramImageLists> lists;
    if (!lists)
        lists = new TProgramImageLists(QCoreApplication::instance());
    return *lists;
}

} // namespace

TImageList* AllImages() {
    if (ComMod && ComMod->ImLAll)
        return ComMod->ImLAll;
    return OwnImages().ImLAll;
}

TImageList* KeyImages() {
    if (ComMod && ComMod->ImageLists)
        return ComMod->ImageLists->ImageList1;
    return OwnImages().ImageList1;
}

int TableImageIndex(const QString& tableTypeName) {
    const QString t = tableTypeName.toUpper();
    if (t.contains(QStringLiteral("TABLE")))
        return 86;
    if (t.contains(QStringLiteral("VIEW")))
        return 87;
    return 49;
}

QFont FontOf(const TFontValues& v) {
    QFont f = QApplication::font();
    if (!v.Name.isEmpty())
        f.setFamily(v.Name);
    if (v.Size > 0)
        f.setPointSize(v.Size);
    f.setBold(v.Style & 1);
    f.setItalic(v.Style & 2);
    f.setUnderline(v.Style & 4);
    f.setStrikeOut(v.Style & 8);
    return f;
}

QFont AppFont() {
    return FontOf(ApplicationSettei.Font);
}

QFont GridFont() {
    return FontOf(SimpleGridSettei.Font);
}

void AssignAppFontToBars(QWidget* frame) {
    const QFont f = AppFont();
    frame->setFont(f);
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        bar->setFont(f);
}

QString OpenAllCaption(bool limiter, int maxRecordCount) {
    if (!limiter)
        return QStringLiteral("すべて取得");
    return QStringLiteral("すべて取得 (リミッター:%1件)").arg(maxRecordCount);
}

} // namespace SchemaPane
