#pragma once

// What `cmp` says of two local files: the offset of the first difference (its byte number minus one), the
// shorter length when one file is a prefix of the other, or none when they are the same. The reference the
// byte comparison is checked against, on the local disk and on the test servers' files.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace corvane::test {

// The standard output and error of a shell command.
inline std::string outputOf(const std::string &command)
{
    std::string output;
    if (FILE *pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

inline std::optional<std::int64_t> cmpOffset(const std::string &left, const std::string &right)
{
    const std::string said = outputOf("cmp '" + left + "' '" + right + "'");
    if (said.empty())
        return std::nullopt;
    if (const auto at = said.find("byte ");
        at != std::string::npos && said.find("differ") != std::string::npos)
        return std::stoll(said.substr(at + 5)) - 1;
    if (const auto at = said.find("after byte "); at != std::string::npos)
        return std::stoll(said.substr(at + 11));
    return 0; // "EOF on <file> which is empty"
}

} // namespace corvane::test
