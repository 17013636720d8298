/*
 * Recognises an existing helper by its object name among the application's direct children, so
 * `make` must parent its result to the application it is given.
 */
#include "Corvane/Widgets/ApplicationHelper.h"

#include <QCoreApplication>

namespace corvane {

QObject *makeApplicationHelperOnce(const char *name,
                                   const std::function<QObject *(QObject *application)> &make)
{
    if (qApp->findChild<QObject *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return nullptr;
    QObject *helper = make(qApp);
    helper->setObjectName(QLatin1String(name));
    return helper;
}

} // namespace corvane
