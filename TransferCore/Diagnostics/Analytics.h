#pragma once

// Usage events: closed lists of event and attribute names, coarse labels for sizes, durations and counts (so
// that no exact figure is recorded), and the emitter that collects records. The application creates one
// emitter without a destination and records nothing; the user's "privacy.analytics" setting only switches it.

#include "TransferCore/EnumText.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

enum class AnalyticsEvent {
    connectionResult,
    transferJobResult,
    recoveryResult,
    featureUsed,
    sessionSummary
};

template <> struct EnumNames<AnalyticsEvent> {
    static constexpr std::string_view typeName = "AnalyticsEvent";
    static constexpr std::array<std::string_view, 5> names{
        "connection_result", "transfer_job_result", "recovery_result", "feature_used", "session_summary"};
};

enum class AnalyticsAttribute {
    protocolName,
    appVersion,
    macOSMajor,
    durationBucket,
    sizeBucket,
    itemCountBucket,
    result,
    errorCategory,
    recoveryMode,
};

template <> struct EnumNames<AnalyticsAttribute> {
    static constexpr std::string_view typeName = "AnalyticsAttribute";
    static constexpr std::array<std::string_view, 9> names{
        "protocol",        "appVersion", "macOSMajor",    "durationBucket", "sizeBucket",
        "itemCountBucket", "result",     "errorCategory", "recoveryMode"};
};

struct AnalyticsRecord {
    AnalyticsEvent event{};
    std::map<std::string, std::string> attributes; // attribute text value -> value
    bool operator==(const AnalyticsRecord &) const = default;
};

// Where records go. The system has no implementation.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void send(const AnalyticsRecord &record) = 0;
};

namespace Bucket {
std::string size(std::optional<std::int64_t> bytes);
std::string duration(std::optional<double> seconds);
std::string itemCount(std::optional<std::int64_t> count);
} // namespace Bucket

// Collects records while enabled. Every member is safe to call from any thread; the sink is called outside
// the emitter's lock, after the record is in `pending`.
class AnalyticsEmitter {
public:
    explicit AnalyticsEmitter(AnalyticsSink *sink = nullptr, bool isEnabled = false);

    // Switching off also empties `pending`.
    void setEnabled(bool enabled);
    bool isEnabled() const;

    // The record made, or none while disabled.
    std::optional<AnalyticsRecord> record(AnalyticsEvent event,
                                          const std::map<AnalyticsAttribute, std::string> &attributes);
    // As record, but keys are free texts: only the exact attribute names enter the record; the others are
    // added to rejectedAttributes.
    std::optional<AnalyticsRecord> recordChecked(AnalyticsEvent event,
                                                 const std::map<std::string, std::string> &attributes);

    std::vector<AnalyticsRecord> pending() const;
    std::set<std::string> rejectedAttributes() const;

private:
    std::optional<AnalyticsRecord> accept(AnalyticsRecord record, const std::set<std::string> &rejected);

    AnalyticsSink *const sink_;
    mutable std::mutex mutex_;
    bool isEnabled_;
    std::vector<AnalyticsRecord> pending_;
    std::set<std::string> rejectedAttributes_;
};

} // namespace corvane
