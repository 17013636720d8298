#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "tests/support/ScreenshotFolder.h"

namespace corvane::test {

// Saves `picture` as <name>.png under $CORVANE_SCREENSHOT_DIR (default: build/screenshots) and returns the
// file's path; empty when it could not be written.
inline QString savePicture(const QPixmap &picture, const QString &name)
{
    const QString folder = QString::fromStdString(screenshotFolder().string());
    if (!QDir(folder).exists())
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path : QString();
}

// Saves what `widget` shows as <name>.png under $CORVANE_SCREENSHOT_DIR (default: build/screenshots) and
// returns the file's path; empty when it could not be written. The widget is grabbed as it would be drawn,
// so it should be shown and laid out first.
inline QString saveScreenshot(QWidget &widget, const QString &name)
{
    return savePicture(widget.grab(), name);
}

} // namespace corvane::test
