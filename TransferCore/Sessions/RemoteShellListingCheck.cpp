#include "TransferCore/Sessions/RemoteShellListingCheck.h"

#include "TransferCore/Sessions/RemoteShell.h"

#include <algorithm>
#include <limits>

namespace corvane::RemoteShell {
namespace {

constexpr std::string_view totalPrefix = "total ";

bool isNonPrintable(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte >= 0x80;
}

// Whether `masked` is `plain` with some non-printable bytes shown as "?".
bool masks(std::string_view plain, std::string_view masked)
{
    return plain.size() == masked.size() &&
           std::equal(plain.begin(), plain.end(), masked.begin(), [](char p, char m) {
               return p == m || (m == '?' && isNonPrintable(static_cast<unsigned char>(p)));
           });
}

class PlainLines {
public:
    explicit PlainLines(std::string_view output) : lines_(outputLines(output)) {}

    bool atEnd() const { return next_ == lines_.size(); }
    std::string_view peek() const { return lines_[next_]; }

    // The next line, then further ones joined with line feeds while the joined text measures less than
    // `wanted`: the first line measures what `measure` says, each further one its length plus the line feed.
    // Measured piece by piece, so that a name spread over many lines costs no more than its length.
    template <class Measure> std::optional<std::string> take(Measure measure, std::size_t wanted)
    {
        if (atEnd())
            return std::nullopt;
        std::string joined(lines_[next_++]);
        std::size_t length = measure(joined);
        while (length < wanted && !atEnd()) {
            const std::string_view line = lines_[next_++];
            joined += '\n';
            joined += line;
            length += 1 + line.size();
        }
        return joined;
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<CheckedListing> checkListing(std::string_view listing, std::string_view masked)
{
    CheckedListing checked;
    PlainLines plain(listing);
    for (const std::string_view maskedLine : outputLines(masked)) {
        if (const auto maskedEntry = parseEntry(maskedLine)) {
            // Masking keeps the byte length, so the name field (name, and a link's target) that continues
            // on further plain lines is as long as the masked one once they are joined.
            const auto joined = plain.take(
                [](std::string_view first) {
                    const auto columns = listingColumns(first);
                    return columns ? columns->nameField.size() : std::numeric_limits<std::size_t>::max();
                },
                listingColumns(maskedLine)->nameField.size());
            const auto entry = joined ? parseEntry(*joined) : std::nullopt;
            if (!entry || !masks(entry->name, maskedEntry->name))
                return std::nullopt;
            if (entry->name.find('\n') != std::string::npos) {
                ++checked.namesWithLineBreaks;
                continue;
            }
            std::string line = *joined;
            std::replace(line.begin(), line.end(), '\n', '?');
            checked.lines.push_back(std::move(line));
            continue;
        }
        // Not an entry: the total (whose number may have changed in between) or a line of a form the parser
        // does not read. Either way it matches lines that are no entry either, and yields nothing.
        if (startsWith(maskedLine, totalPrefix) && !plain.atEnd() && startsWith(plain.peek(), totalPrefix) &&
            !parseEntry(plain.peek())) {
            plain.take([](std::string_view first) { return first.size(); }, 0);
            continue;
        }
        const auto joined =
            plain.take([](std::string_view first) { return first.size(); }, maskedLine.size());
        if (!joined || parseEntry(*joined) || !masks(*joined, maskedLine))
            return std::nullopt;
    }
    if (!plain.atEnd())
        return std::nullopt;
    return checked;
}

} // namespace corvane::RemoteShell
