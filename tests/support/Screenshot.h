#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace corvane::test {

// Saves what `widget` shows as <name>.png under $CORVANE_SCREENSHOT_DIR (default: build/screenshots) and
// returns the file's path; empty when it could not be written. The widget is grabbed as it would be drawn,
// so it should be shown and laid out first.
inline QString saveScreenshot(QWidget &widget, const QString &name)
{
    QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(CORVANE_DEFAULT_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget.grab().save(path, "PNG") ? path : QString();
}

} // namespace corvane::test
