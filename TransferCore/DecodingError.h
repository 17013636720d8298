#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

// Raised when a stored or exchanged record cannot be decoded: a required key is missing, a value has the
// wrong type, or a text names no case of its enumeration. Nothing is defaulted on reading.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace corvane
