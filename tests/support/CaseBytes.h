#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <utility>

namespace corvane::test {

// The bytes of one row of a parameterized test, made when the row runs. GoogleTest makes and copies every
// row's parameters each time its program starts, and CTest starts the program once for each test, so a row
// that held a megabyte itself would cost every test of the program that work before it begins. A short text
// is kept as it is; a large one is given as what makes it.
class CaseBytes {
public:
    CaseBytes(const char *text) : CaseBytes(std::string(text)) {}
    CaseBytes(std::string text) : make_([text = std::move(text)] { return text; }) {}
    template <std::invocable Make>
    requires std::convertible_to<std::invoke_result_t<Make>, std::string> CaseBytes(Make make)
        : make_(std::move(make))
    {}

    std::string bytes() const { return make_(); }

private:
    std::function<std::string()> make_;
};

} // namespace corvane::test
