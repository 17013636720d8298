#pragma once

#include "TransferCore/StoredDate.h"

#include <ctime>

namespace corvane::FileTimes {

// A file time as the kernel keeps it (seconds and nanoseconds since 1970) as a record's date, rounded to the
// date's microsecond.
Date toDate(const timespec &time);

// A record's date as a file time; exact.
timespec toTimespec(Date date);

} // namespace corvane::FileTimes
