/*
 * Builds the message from both versions and keeps the numbers, so that a caller can read them
 * without parsing the text.
 */
#include "SQLiteStore/SchemaTooNew.h"

#include <string>

namespace corvane {

SchemaTooNew::SchemaTooNew(std::int32_t found, std::int32_t supported)
    : std::runtime_error("the queue database is at schema version " + std::to_string(found) +
                         "; this build understands " + std::to_string(supported) +
                         ". Update Corvane to open it."),
      found_(found), supported_(supported)
{}

} // namespace corvane
