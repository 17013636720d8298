// The keyboard reference: BindingSet::referenceText and alternatesText.

#include "TransferCore/Commands/BindingSet.h"

#include <algorithm>
#include <map>

namespace corvane {

namespace {

// How wide a title's column is: the binding text starts after 40 characters, or 2 spaces after a longer
// title.
constexpr std::size_t titleColumn = 40;
constexpr std::size_t minimumGap = 2;

std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string line(std::string_view title, const std::optional<KeyBinding> &binding)
{
    const std::size_t length = characterCount(title);
    const std::size_t gap = length + minimumGap > titleColumn ? minimumGap : titleColumn - length;
    return "  " + std::string(title) + std::string(gap, ' ') + (binding ? binding->displayText() : "\u2014");
}

} // namespace

std::string BindingSet::referenceText() const
{
    // Groups sorted by name as plain text; commands within a group in catalogue order.
    std::map<std::string_view, std::vector<AppCommand>> groups;
    for (const AppCommand command : allCases<AppCommand>())
        groups[group(command)].push_back(command);

    std::string text;
    for (const auto &[name, commands] : groups) {
        if (!text.empty())
            text += "\n";
        text += std::string(name) + "\n";
        for (const AppCommand command : commands)
            text += line(title(command), binding(command)) + "\n";
    }
    return text + alternatesText();
}

std::string BindingSet::alternatesText() const
{
    if (preset_ != Preset::totalCommander)
        return {};
    std::string text = "\nAlso, in the listing\n";
    for (const auto &[binding, command] : alternateBindings())
        text += line(title(command), binding) + "\n";
    return text;
}

} // namespace corvane
