/*
 * Sorts the patterns of Host blocks into an index and answers from it which blocks apply to an
 * alias. The constructor files each pattern, by its "!" and its wildcards, under a hash lookup or
 * in a list to be tried in turn. A query folds the alias once, gathers block indexes from both
 * positive stores, puts them in file order and drops the blocks that exclude the alias.
 */
#include "TransferCore/Profiles/SSHHostPatterns.h"

#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace corvane {
namespace {

bool hasWildcard(std::string_view pattern)
{
    return pattern.find_first_of("*?") != std::string_view::npos;
}

} // namespace

FoldedText::FoldedText(std::string_view text) : text_(lowercased(text))
{
    // Offsets are stored and not views, so they stay right when the object is copied or moved
    // along with its text.
    for (const std::string_view character : characters(text_))
        starts_.push_back(static_cast<std::size_t>(character.data() - text_.data()));
    starts_.push_back(text_.size());
}

bool FoldedText::matches(const FoldedText &name) const
{
    const FoldedText &pattern = *this;
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> star; // the most recent "*" of the pattern
    std::size_t starName = 0;        // where the name stood when that "*" was reached
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == "*") {
            star = p++;
            starName = n;
        } else if (star) {
            // The star takes one more character and the rest is tried again. For "a*c" against
            // "abcc" the star first takes nothing, then "b", then "bc", after which the last "c"
            // matches.
            p = *star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == "*")
        ++p;
    return p == pattern.size();
}

// Blocks are visited in rising order, so comparing with the last entry of a list is enough to
// enter a block once for patterns such as "web WEB".
SSHHostPatterns::SSHHostPatterns(const std::vector<SSHConfig::Block> &blocks) : exclusions_(blocks.size())
{
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (const std::string &pattern : blocks[i].patterns) {
            const bool negated = pattern.starts_with('!');
            const std::string_view text =
                negated ? std::string_view(pattern).substr(1) : std::string_view(pattern);
            // Without "*" or "?" a pattern matches exactly its own lower-cased text.
            if (negated && hasWildcard(text))
                exclusions_[i].wildcards.emplace_back(text);
            else if (negated)
                exclusions_[i].exact.insert(lowercased(text));
            else if (hasWildcard(text))
                wildcardPatterns_.emplace_back(i, FoldedText(text));
            else if (auto &list = exactPatterns_[lowercased(text)]; list.empty() || list.back() != i)
                list.push_back(i);
        }
    }
}

bool SSHHostPatterns::excluded(std::size_t block, const FoldedText &alias) const
{
    const Exclusions &exclusions = exclusions_[block];
    return exclusions.exact.contains(alias.text()) ||
           std::any_of(exclusions.wildcards.begin(), exclusions.wildcards.end(),
                       [&](const FoldedText &pattern) { return pattern.matches(alias); });
}

std::vector<std::size_t> SSHHostPatterns::applyingBlocks(std::string_view alias) const
{
    const FoldedText folded(alias);
    std::vector<std::size_t> matched;
    if (const auto exact = exactPatterns_.find(folded.text()); exact != exactPatterns_.end())
        matched = exact->second;
    for (const auto &[block, pattern] : wildcardPatterns_) {
        if (pattern.matches(folded))
            matched.push_back(block);
    }
    std::sort(matched.begin(), matched.end());
    // A block can arrive more than once, as with the patterns "web web*" for the alias "web".
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    // Exclusions are checked last, so a "!" pattern wins wherever it stands in the line. A block
    // with only "!" patterns never gets this far.
    std::erase_if(matched, [&](std::size_t block) { return excluded(block, folded); });
    return matched;
}

} // namespace corvane
