#pragma once

#include <cstdint>
#include <stdexcept>

namespace corvane {

// The database file is at a schema version newer than this build understands; the file is left untouched.
// `what()` is "the queue database is at schema version <found>; this build understands <supported>. Update
// Corvane to open it."
class SchemaTooNew : public std::runtime_error {
public:
    SchemaTooNew(std::int32_t found, std::int32_t supported);

    std::int32_t found() const { return found_; }
    std::int32_t supported() const { return supported_; }

private:
    std::int32_t found_;
    std::int32_t supported_;
};

} // namespace corvane
