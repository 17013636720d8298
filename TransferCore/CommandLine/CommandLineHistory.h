#pragma once

// The lines typed into the command line, newest last, and the state of browsing them with the Up and Down
// keys: browsing begins at the newest entry, keeping what was typed (the draft) to give back when the user
// browses past the newest again. A plain value with one owner; storing it belongs to its owner.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CommandLineHistory {
public:
    static constexpr std::size_t limit = 200;

    CommandLineHistory() = default;
    // Keeps the last `limit` of `entries` (oldest first) as they are, not browsing.
    explicit CommandLineHistory(std::vector<std::string> entries);

    // Ends browsing, then adds the line, trimmed of white space, as the newest entry, removing the same line
    // from older places. A line that begins with a space, or is blank, is left out.
    void record(std::string_view line);

    // The older entry to show (Up), or none when there are no entries. `current` is the field's text, kept
    // as the draft when browsing begins.
    std::optional<std::string> previous(std::string_view current);

    // The newer entry to show (Down), or the draft when passing the newest, which ends browsing; none when
    // not browsing.
    std::optional<std::string> next();

    // Empties the history and ends browsing.
    void clear();

    const std::vector<std::string> &entries() const { return entries_; }
    // While browsing, the index in entries() of the entry shown; none otherwise.
    std::optional<std::size_t> position() const { return position_; }
    // The text typed before browsing began; empty when not browsing.
    const std::string &draft() const { return draft_; }

    friend bool operator==(const CommandLineHistory &, const CommandLineHistory &) = default;

private:
    void keepNewest(); // drops the oldest entries beyond the limit

    std::vector<std::string> entries_;
    std::optional<std::size_t> position_;
    std::string draft_;
};

} // namespace corvane
