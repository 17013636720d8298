/*
 * Keeps a bounded list of typed lines and an index into it that is set only while browsing.
 * Recording drops the index before it changes the list, since removing entries shifts the others.
 */
#include "TransferCore/CommandLine/CommandLineHistory.h"

#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {

CommandLineHistory::CommandLineHistory(std::vector<std::string> entries) : entries_(std::move(entries))
{
    keepNewest();
}

void CommandLineHistory::keepNewest()
{
    // With 203 entries the first 3 go; the size check keeps the subtraction from reaching before
    // the beginning.
    if (entries_.size() > limit)
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(limit));
}

void CommandLineHistory::record(std::string_view line)
{
    // Done before the early returns, so a line that is left out ends browsing too.
    position_.reset();
    draft_.clear();
    if (line.starts_with(' '))
        return;
    const std::string_view entry = trimmed(line, Trim::horizontalWhiteSpace);
    if (entry.empty())
        return;
    std::erase(entries_, entry);
    entries_.emplace_back(entry);
    keepNewest();
}

std::optional<std::string> CommandLineHistory::previous(std::string_view current)
{
    if (entries_.empty())
        return std::nullopt;
    if (!position_) {
        draft_ = current;
        position_ = entries_.size() - 1;
    } else if (*position_ > 0) {
        --*position_;
    }
    // When the index was already 0 neither branch ran, so the oldest entry is returned again.
    return entries_[*position_];
}

std::optional<std::string> CommandLineHistory::next()
{
    if (!position_)
        return std::nullopt;
    if (*position_ + 1 < entries_.size()) {
        ++*position_;
        return entries_[*position_];
    }
    position_.reset();
    return draft_;
}

void CommandLineHistory::clear()
{
    entries_.clear();
    position_.reset();
    draft_.clear();
}

} // namespace corvane
