/*
 * Turns a widget into a PNG file in one fixed folder. The widget and the name are checked before
 * anything is shown, so a refused call leaves the widget as it was.
 */
#include "tests/support/Screenshot.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

QString ScreenshotFolder() {
    return QStringLiteral(ORVANTA_SCREENSHOT_DIR);
}

QString SaveScreenshot(QWidget* widget, const QString& name) {
    if (!widget)
        throw EArgumentException(QStringLiteral("no widget to take a screenshot of"));
    QString fileName = name;
    // Path separators are replaced too, which keeps the file directly in the folder. "a/b" and "a
    // b" both become "a_b", so the later picture overwrites the earlier.
    fileName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (fileName.isEmpty())
        throw EArgumentException(QStringLiteral("a screenshot needs a name"));
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    QDir().mkpath(ScreenshotFolder());
    const QString path = QDir(ScreenshotFolder()).filePath(fileName + QStringLiteral(".png"));
    if (!picture.save(path, "PNG"))
        throw EFileStreamError(QStringLiteral("the screenshot %1 could not be written").arg(path));
    return path;
}
