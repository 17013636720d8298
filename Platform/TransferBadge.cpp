#include "Platform/TransferBadge.h"

#include "TransferCore/FileTools/SaturatingSum.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The whole percentage of `fraction`, the fractional part dropped; saturated where 64 bits end. A product
// that misses a whole number only by the rounding of the fraction counts as that number: 29 of 100 bytes
// give the fraction 0.29, which times 100 is 28.999999999999996, and shows 29%, not 28%.
std::int64_t wholePercent(double fraction)
{
    const double product = fraction * 100.0;
    const double nearest = std::round(product);
    const bool roundingOnly = std::abs(product - nearest) <= 1e-9 * std::max(1.0, std::abs(nearest));
    return saturatingInteger(roundingOnly ? nearest : std::trunc(product));
}

} // namespace

TransferBadge TransferBadge::decide(std::int64_t active, std::int64_t attention,
                                    std::optional<double> progress, bool showsProgress)
{
    if (!showsProgress)
        return {};
    if (attention >= 1)
        return {Kind::attention, attention};
    if (active < 1)
        return {};
    if (!progress)
        return {Kind::pending, 0};
    return {Kind::percent, wholePercent(*progress)};
}

QString TransferBadge::text() const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::attention:
        return QString::number(number);
    case Kind::pending:
        return QStringLiteral("\u2026");
    case Kind::percent:
        return QString::number(number) + QLatin1Char('%');
    }
    return {};
}

QVariantMap TransferBadge::launcherProperties() const
{
    const bool counts = kind == Kind::attention;
    const bool measures = kind == Kind::percent;
    QVariantMap properties{{QStringLiteral("count-visible"), counts},
                           {QStringLiteral("progress-visible"), measures}};
    if (counts)
        properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(number));
    if (measures)
        properties.insert(QStringLiteral("progress"),
                          std::clamp(static_cast<double>(number) / 100.0, 0.0, 1.0));
    return properties;
}

} // namespace corvane
