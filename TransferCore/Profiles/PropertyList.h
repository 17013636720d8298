#pragma once

// One value of a property list, as read from the XML or the binary form by our own readers. The readers
// accept foreign files, so they are bounded: nesting deeper than maxDepth, a binary object that contains
// itself, a count or offset beyond the data, or more decoded content than the data's size allows fails the
// read with a PropertyListError instead of recursing, looping or allocating without limit.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

class PropertyListError : public std::runtime_error {
public:
    explicit PropertyListError(const std::string &description) : std::runtime_error(description) {}
};

class PropertyList {
public:
    struct Date {
        double secondsSince2001 = 0;
        friend bool operator==(const Date &, const Date &) = default;
    };
    struct Data {
        std::string bytes;
        friend bool operator==(const Data &, const Data &) = default;
    };
    using Array = std::vector<PropertyList>;
    // Members in file order; a key given twice keeps both, and lookups find the last one.
    using Dictionary = std::vector<std::pair<std::string, PropertyList>>;
    using Value = std::variant<std::string, std::int64_t, double, bool, Date, Data, Array, Dictionary>;

    // Deepest nesting of arrays and dictionaries that the readers accept.
    static constexpr int maxDepth = 64;

    PropertyList() = default;
    explicit PropertyList(Value value) : value_(std::move(value)) {}

    // Reads the binary form when `data` begins with "bplist", else the XML form. Throws PropertyListError
    // with a description of the fault. Blocks only on the CPU; any thread.
    static PropertyList read(std::string_view data);

    const Value &value() const { return value_; }

    // The value as that kind, or null when it is another kind.
    const std::string *string() const { return std::get_if<std::string>(&value_); }
    const std::int64_t *integer() const { return std::get_if<std::int64_t>(&value_); }
    const double *real() const { return std::get_if<double>(&value_); }
    const Array *array() const { return std::get_if<Array>(&value_); }
    const Dictionary *dictionary() const { return std::get_if<Dictionary>(&value_); }

    // The member `key` of a dictionary (the last one of that name), or null for a missing key or a value
    // that is not a dictionary.
    const PropertyList *member(std::string_view key) const;

    friend bool operator==(const PropertyList &, const PropertyList &) = default;

private:
    Value value_;
};

} // namespace corvane
