/*
 * Formats locations and counts as display text without keeping any state: both count lines take
 * their template from one translation lookup and their digits from one formatter.
 */
#include "Corvane/Sync/SyncTexts.h"

#include "Corvane/Shared/CountWords.h"
#include "TransferCore/PathText.h"

#include <QCoreApplication>

namespace corvane::SyncTexts {

namespace {

QString number(std::int64_t value)
{
    // Plain digits without group separators, whatever the locale.
    return QString::number(static_cast<qlonglong>(value));
}

QString sheetText(const char *text)
{
    // A template with no translation comes back as the English source text.
    return QCoreApplication::translate("SyncSheet", text);
}

} // namespace

QString paneName(const std::string &location)
{
    const std::string last(PathText::lastComponent(location));
    // The result is therefore blank only for an empty location.
    return QString::fromStdString(last.empty() ? location : last);
}

QString oneWayCounts(const SyncModel::OneWayCounts &counts)
{
    return sheetText("%1 new, %2 changed, %3 to remove, %4 matching")
        .arg(number(counts.created), number(counts.changed), number(counts.removed), number(counts.matching));
}

QString bothWaysCounts(const SyncModel::BothWaysCounts &counts)
{
    // Undecided comes before the total: 2 undecided among 5 conflicts reads "2 of 5 conflicts
    // undecided".
    return sheetText("%1 to the right, %2 to the left, %3 to remove, %4 of %5 conflicts undecided")
        .arg(number(counts.toRight), number(counts.toLeft), number(counts.removed), number(counts.undecided),
             number(counts.conflicts));
}

QString leftOut(std::int64_t count)
{
    return CountWords::counted("SyncSheet", count,
                               "%1 file changed since this list was made and was left out. Scan again to "
                               "include it.",
                               "%1 files changed since this list was made and were left out. Scan again to "
                               "include them.");
}

} // namespace corvane::SyncTexts
