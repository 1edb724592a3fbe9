#pragma once
// Pictures of widgets for people to look at: GUI tests render what they built to PNG files under
// the build folder (<build>/screenshots/<name>.png), offscreen, without a window system.
//
// SaveScreenshot shows the widget when it is hidden (offscreen windows cost nothing), lets pending
// layout and paint events run, grabs it and writes the PNG; it returns the file's path and raises
// EFileStreamError when the file cannot be written. name may hold letters, digits, '-', '_' and
// '.'; anything else becomes '_', so a test name can be passed as it is.
#include <QString>

class QWidget;

QString ScreenshotFolder();
QString SaveScreenshot(QWidget* widget, const QString& name);
