#include "Corvane/MainWindow/MainWindowTitle.h"

#include <QCoreApplication>

namespace corvane {

QString MainWindowTitle::text() const
{
    // The name and version are shown as they are, never translated.
    QString title = QStringLiteral("Corvane ") + QString::fromStdString(version);
    const QString dash = QStringLiteral(" \u2014 ");
    if (availableVersion)
        title += dash + QCoreApplication::translate("MainWindowTitle", "Update available (%1)")
                            .arg(QString::fromStdString(*availableVersion));
    if (!badge.isEmpty())
        title += dash + badge;
    return title;
}

} // namespace corvane
