/*
 * Finds the asks nobody is connected to by walking Qt's meta-object, so a signal added to the
 * class is checked without being listed here.
 */
#include "Corvane/Pane/PaneRequests.h"

#include <QMetaMethod>

#include <algorithm>
#include <iterator>

namespace corvane {

PaneRequests::PaneRequests(QObject *parent) : QObject(parent) {}

PaneRequests::~PaneRequests() = default;

QStringList PaneRequests::unanswered() const
{
    const QMetaMethod notices[] = {QMetaMethod::fromSignal(&PaneRequests::keyboardReturned),
                                   QMetaMethod::fromSignal(&PaneRequests::favoritesChanged)};
    QStringList names;
    const QMetaObject &meta = staticMetaObject;
    // Starting at methodOffset() skips inherited signals such as QObject::destroyed, and
    // staticMetaObject leaves out whatever a subclass adds.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        if (method.methodType() != QMetaMethod::Signal ||
            std::ranges::find(notices, method) != std::end(notices))
            continue;
        if (!isSignalConnected(method))
            names.push_back(QString::fromLatin1(method.name()));
    }
    return names;
}

} // namespace corvane
