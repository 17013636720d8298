/*
 * Counts each reported failure, then writes it to the system log. The caught-exception path only
 * finds the text and hands over to the plain one, so both share one process-wide counter.
 */
#include "TransferCore/IgnoredFailure.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include <syslog.h>

namespace corvane {
namespace {

std::atomic<std::int64_t> counted{0};

} // namespace

void logIgnoredFailure(std::string_view category, std::string_view context, std::string_view what) noexcept
{
    counted.fetch_add(1, std::memory_order_relaxed);
    static std::once_flag opened;
    // Runs once, before the first message, so that no line goes out without the identifier and
    // process id.
    std::call_once(opened, [] { ::openlog("app.corvane", LOG_PID, LOG_USER); });
    ::syslog(LOG_WARNING, "[%.*s] %.*s: %.*s", static_cast<int>(category.size()), category.data(),
             static_cast<int>(context.size()), context.data(), static_cast<int>(what.size()), what.data());
}

void logCurrentFailure(std::string_view category, std::string_view context) noexcept
{
    try {
        // Rethrows the exception being handled to learn its type; with none in flight this ends
        // the process.
        throw;
    } catch (const std::exception &error) {
        logIgnoredFailure(category, context, error.what());
    } catch (...) {
        logIgnoredFailure(category, context, "an exception of an unknown type");
    }
}

std::int64_t ignoredFailureCount() noexcept
{
    return counted.load(std::memory_order_relaxed);
}

} // namespace corvane
