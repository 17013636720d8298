#pragma once

// Names at and near the longest a Linux file system or a server takes (255 bytes), in one, two, three and
// four bytes a character: every one of them must transfer, though its partial file's name
// "<name>.corvane-part- <36-character id>" would be longer, and the partial name made for it must fit and
// keep the item's id.

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::test {

struct LongName {
    const char *label;
    std::string name;
};

// `unit` repeated as often as fits before `tail` in `bytes` bytes, then `tail`, then "x" up to `bytes`.
inline std::string nameOfBytes(std::size_t bytes, const std::string &unit, const std::string &tail)
{
    std::string name;
    while (name.size() + unit.size() + tail.size() <= bytes)
        name += unit;
    name += tail;
    name.insert(0, std::string(bytes - name.size(), 'x'));
    return name;
}

inline std::vector<LongName> longNames()
{
    return {
        {"ascii200", nameOfBytes(200, "a", ".bin")},
        {"ascii240", nameOfBytes(240, "b", ".bin")},
        {"ascii250", nameOfBytes(250, "c", ".bin")},
        {"ascii255", nameOfBytes(255, "d", ".bin")},
        {"twoByte240", nameOfBytes(240, "\xC3\xA9", ".txt")},          // é
        {"threeByte250", nameOfBytes(250, "\xE6\x97\xA5", ".txt")},    // 日
        {"fourByte255", nameOfBytes(255, "\xF0\x9F\x98\x80", ".txt")}, // 😀
    };
}

} // namespace corvane::test
