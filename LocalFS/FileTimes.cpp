#include "LocalFS/FileTimes.h"

namespace corvane::FileTimes {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

Date toDate(const timespec &time)
{
    return corvane::toDate(system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(time.tv_sec) + nanoseconds(time.tv_nsec))));
}

timespec toTimespec(Date date)
{
    // Floor, not truncate, so that a time before 1970 keeps a nanosecond part in [0, 1e9).
    const auto since1970 = duration_cast<nanoseconds>(date.time_since_epoch());
    const auto whole = floor<seconds>(since1970);
    timespec result{};
    result.tv_sec = static_cast<time_t>(whole.count());
    result.tv_nsec = static_cast<long>((since1970 - whole).count());
    return result;
}

} // namespace corvane::FileTimes
