#pragma once

#include <QObject>

#include <functional>

namespace corvane {

// Makes the application-wide helper called `name` once: `make` is given the application as the parent, and
// the helper lives as long as the application. Returns the new helper, or null when a helper of that name
// was made before (nothing is made then). GUI thread only.
QObject *makeApplicationHelperOnce(const char *name,
                                   const std::function<QObject *(QObject *application)> &make);

} // namespace corvane
