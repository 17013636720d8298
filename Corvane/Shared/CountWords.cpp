/*
 * Builds translated phrases for counts and shortened name lists.
 */
#include "Corvane/Shared/CountWords.h"

#include "TransferCore/Listing/CountText.h"

#include <QCoreApplication>

#include <algorithm>

namespace corvane::CountWords {

QString counted(const char *context, std::int64_t count, const char *one, const char *other)
{
    return QCoreApplication::translate(context, pluralForm(count, one, other).data())
        .arg(static_cast<qlonglong>(count));
}

QString firstNames(const QStringList &names, qsizetype shown)
{
    const QString listed = names.first(std::min(shown, names.size())).join(QStringLiteral(", "));
    if (names.size() <= shown)
        return listed;
    // Seven names with shown at 5 end in "and 2 more". Both values go in through one arg call, so
    // a "%2" inside a name stays as it is.
    return QCoreApplication::translate("CountWords", "%1 and %2 more")
        .arg(listed, QString::number(names.size() - shown));
}

} // namespace corvane::CountWords
