/*
 * Turns exact figures into coarse labels and collects usage records while collecting is on. Both
 * ways of recording build a record with text keys and hand it to one shared step, which checks the
 * switch, stores the record and then passes it to the sink, if there is one. The mutex guards the
 * switch, the stored records and the rejected names.
 */
#include "TransferCore/Diagnostics/Analytics.h"

#include <cmath>

namespace corvane {

namespace Bucket {

std::string size(std::optional<std::int64_t> bytes)
{
    constexpr std::int64_t megabyte = 1024 * 1024;
    constexpr std::int64_t gigabyte = 1024 * megabyte;
    if (!bytes || *bytes < 0)
        return "unknown";
    if (*bytes == 0)
        return "0";
    // Upper bounds are exclusive, so a size on a boundary takes the higher label: exactly 100 MB
    // gives "100MB-1GB".
    if (*bytes < megabyte)
        return "<1MB";
    if (*bytes < 100 * megabyte)
        return "1MB-100MB";
    if (*bytes < gigabyte)
        return "100MB-1GB";
    if (*bytes < 10 * gigabyte)
        return "1GB-10GB";
    return ">10GB";
}

std::string duration(std::optional<double> seconds)
{
    // NaN fails every comparison below and would otherwise come out as ">1h".
    if (!seconds || std::isnan(*seconds) || *seconds < 0)
        return "unknown";
    if (*seconds < 1)
        return "<1s";
    if (*seconds < 10)
        return "1s-10s";
    if (*seconds < 60)
        return "10s-1m";
    if (*seconds < 600)
        return "1m-10m";
    if (*seconds < 3600)
        return "10m-1h";
    return ">1h";
}

std::string itemCount(std::optional<std::int64_t> count)
{
    if (!count || *count < 0)
        return "unknown";
    if (*count <= 1)
        return std::to_string(*count);
    if (*count < 10)
        return "2-9";
    if (*count < 100)
        return "10-99";
    if (*count < 1000)
        return "100-999";
    return ">=1000";
}

} // namespace Bucket

AnalyticsEmitter::AnalyticsEmitter(AnalyticsSink *sink, bool isEnabled) : sink_(sink), isEnabled_(isEnabled)
{}

void AnalyticsEmitter::setEnabled(bool enabled)
{
    const std::lock_guard lock(mutex_);
    isEnabled_ = enabled;
    // Rejected names survive switching off; only the stored records are dropped.
    if (!enabled)
        pending_.clear();
}

bool AnalyticsEmitter::isEnabled() const
{
    const std::lock_guard lock(mutex_);
    return isEnabled_;
}

std::optional<AnalyticsRecord>
AnalyticsEmitter::record(AnalyticsEvent event, const std::map<AnalyticsAttribute, std::string> &attributes)
{
    AnalyticsRecord made{event, {}};
    for (const auto &[attribute, value] : attributes)
        made.attributes.emplace(toString(attribute), value);
    return accept(std::move(made), {});
}

std::optional<AnalyticsRecord>
AnalyticsEmitter::recordChecked(AnalyticsEvent event, const std::map<std::string, std::string> &attributes)
{
    AnalyticsRecord made{event, {}};
    std::set<std::string> rejected;
    for (const auto &[name, value] : attributes) {
        // Only the name is checked here; the value is stored as given.
        if (parseEnum<AnalyticsAttribute>(name))
            made.attributes.emplace(name, value);
        else
            rejected.insert(name);
    }
    return accept(std::move(made), rejected);
}

std::optional<AnalyticsRecord> AnalyticsEmitter::accept(AnalyticsRecord record,
                                                        const std::set<std::string> &rejected)
{
    {
        const std::lock_guard lock(mutex_);
        // While disabled nothing is kept, not even the rejected names.
        if (!isEnabled_)
            return std::nullopt;
        rejectedAttributes_.insert(rejected.begin(), rejected.end());
        pending_.push_back(record);
    }
    // The lock is released by now, so a sink may call back into the emitter without deadlock; in
    // return, concurrent records may reach it in another order than they were stored.
    if (sink_ != nullptr)
        sink_->send(record);
    return record;
}

std::vector<AnalyticsRecord> AnalyticsEmitter::pending() const
{
    const std::lock_guard lock(mutex_);
    return pending_;
}

std::set<std::string> AnalyticsEmitter::rejectedAttributes() const
{
    const std::lock_guard lock(mutex_);
    return rejectedAttributes_;
}

} // namespace corvane
