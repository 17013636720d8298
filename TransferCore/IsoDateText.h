#pragma once

#include "TransferCore/StoredDate.h"

#include <string>

namespace corvane {

// `date` as an ISO 8601 internet date and time in UTC to the second, the fraction dropped (toward the past):
// "2025-03-04T05:06:07Z". The form of the clipboard table, the diagnostics report and the stall log. Pure;
// any thread.
std::string isoDateTimeText(Date date);

} // namespace corvane
