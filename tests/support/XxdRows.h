#pragma once

// Rows of `xxd -c 16 -g 1`, taken apart to compare hex-dump lines with.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

struct XxdRow {
    std::int64_t offset = 0;
    std::vector<std::string> groups; // the bytes' digits, one group a byte
    std::string text;                // the text column
};

// The groups of hex digits in `hex`, however many spaces lie between them.
inline std::vector<std::string> hexGroups(const std::string &hex)
{
    std::istringstream stream(hex);
    std::vector<std::string> groups;
    for (std::string group; stream >> group;)
        groups.push_back(group);
    return groups;
}

// The rows xxd printed: "000004d2: 3f 01 ...  ?.", the offset, sixteen places for groups (padded on a short
// row), one more space and the text column.
inline std::vector<XxdRow> xxdRows(const std::string &printed)
{
    std::vector<XxdRow> rows;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        const std::size_t textStart = colon + 2 + 16 * 3 + 1;
        rows.push_back({std::stoll(line.substr(0, colon), nullptr, 16),
                        hexGroups(line.substr(colon + 1, textStart - colon - 1)), line.substr(textStart)});
    }
    return rows;
}

} // namespace corvane::test
