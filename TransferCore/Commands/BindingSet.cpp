#include "TransferCore/Commands/BindingSet.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace corvane {

namespace {

using C = AppCommand;
using M = KeyModifier;

// The tables bind the keys a Linux desktop's user types: Ctrl (command) stands for both of the other
// platform's Command and Control keys, and no default lies on Super or on a key the desktops keep
// (isReservedByDesktop). Where two of the other platform's keys would meet on one Ctrl key, the preset's own
// users decide: see docs/architecture.md, "Keys on this desktop".
BindingSet::DefaultTable makeTotalCommanderTable()
{
    return {
        {C::view, {"f3", {}}},
        {C::edit, {"f4", {}}},
        {C::copy, {"f5", {}}},
        {C::move, {"f6", {}}},
        {C::newFolder, {"f7", {}}},
        {C::remove, {"f8", {}}},
        {C::pack, {"f5", {M::option}}},
        {C::unpack, {"f9", {M::option}}},
        {C::renameMany, {"m", {M::command}}},
        {C::changeAttributes, {"i", {M::command, M::option}}},
        {C::checksums, {"k", {M::command, M::shift}}},
        {C::viewInternal, {"y", {M::shift, M::command}}},
        {C::clipboardCopy, {"c", {M::command}}},
        {C::clipboardCut, {"x", {M::command}}},
        {C::clipboardPaste, {"v", {M::command}}},
        {C::copyNames, {"c", {M::shift, M::command}}},
        {C::copyPaths, {"c", {M::command, M::option}}},
        {C::selectAll, {"a", {M::command}}},
        {C::deselectAll, {"a", {M::shift, M::command}}},
        {C::markAndMoveDown, {"insert", {}}},
        {C::markItem, {"space", {}}},
        {C::selectSameExtension, {"=", {M::option, M::command}}},
        {C::deselectSameExtension, {"-", {M::option, M::command}}},
        {C::restoreSelection, {"z", {M::option, M::command}}},
        {C::switchPane, {"tab", {}}},
        {C::swapPanes, {"u", {M::command}}},
        {C::equalizePanes, {"=", {M::command, M::shift}}},
        {C::showInLeftPane, {"left", {M::command}}},
        {C::showInRightPane, {"right", {M::command}}},
        {C::back, {"left", {M::option}}},
        {C::enclosingFolder, {"up", {M::command}}},
        {C::refresh, {"r", {M::command}}},
        {C::filter, {"s", {M::command}}},
        {C::newTab, {"t", {M::command}}},
        {C::closeTab, {"w", {M::command}}},
        {C::openItem, {"down", {M::command}}},
        {C::calculateSizes, {"return", {M::option, M::shift}}},
        {C::hotlist, {"d", {M::command}}},
        {C::findFiles, {"f7", {M::option, M::shift}}},
        {C::branchView, {"b", {M::command}}},
        {C::directoryTree, {"f8", {M::command}}},
        {C::synchronisedBrowsing, {"b", {M::shift, M::command}}},
        {C::togglePaneArrangement, {"l", {M::command, M::shift}}},
        {C::fillWindow, {"\\", {M::command, M::shift}}},
        {C::briefView, {"f1", {M::command}}},
        {C::compareDirectories, {"f2", {M::shift}}},
        {C::compareFilesByContent, {"c", {M::option, M::shift}}},
        {C::synchronise, {"s", {M::shift, M::command}}},
        {C::preview, {"y", {M::command}}},
        {C::rename, {"f2", {}}},
        {C::newTextFile, {"f4", {M::shift}}},
        {C::sortByName, {"f3", {M::command}}},
        {C::sortByExtension, {"f4", {M::command}}},
        {C::sortByDate, {"f5", {M::command}}},
        {C::sortBySize, {"f6", {M::command}}},
        {C::fullView, {"f2", {M::command}}},
        {C::forward, {"right", {M::option}}},
        {C::goToRoot, {"\\", {M::command}}},
        {C::openInNewTab, {"down", {M::shift, M::command}}},
        {C::nextTab, {"tab", {M::command}}},
        {C::previousTab, {"tab", {M::command, M::shift}}},
        {C::showKeyReference, {"f1", {}}},
        {C::quit, {"f4", {M::option}}},
        {C::commandLine, {"l", {M::command}}},
        {C::insertName, {"return", {M::command}}},
        {C::insertPath, {"return", {M::command, M::shift}}},
        {C::insertFolder, {"p", {M::command}}},
        {C::copyInPlace, {"f5", {M::shift}}},
        {C::deletePermanently, {"f8", {M::shift}}},
        {C::showDrives, {"f1", {M::option, M::shift}}},
        {C::quickView, {"q", {M::command}}},
        {C::sortUnsorted, {"f7", {M::command}}},
        {C::connections, {"f", {M::command}}},
        {C::newConnection, {"f", {M::command, M::shift}}},
        {C::disconnect, {"d", {M::command, M::shift}}},
        {C::createSymbolicLink, {"f5", {M::command, M::shift}}},
        {C::thumbnailsView, {"f3", {M::command, M::shift}}},
        {C::toggleHidden, {".", {M::shift, M::command}}},
        {C::testArchive, {"f9", {M::option, M::shift}}},
        {C::openTerminal, {"t", {M::shift, M::command}}},
        {C::editComment, {"z", {M::command}}},
        {C::showMenu, {"f9", {}}},
        {C::contextMenu, {"f10", {M::shift}}},
        {C::thumbnailsLarger, {"=", {M::command}}},
        {C::thumbnailsSmaller, {"-", {M::command}}},
        // The queue's key: J for jobs, free in both presets and on the desktops.
        {C::transferQueue, {"j", {M::command}}},
    };
}

// The other preset is the totalCommander table with the other platform's own keys for fourteen commands,
// Ctrl in place of Command, and the changes where those keys meet: the filter takes Ctrl+F, which moves the
// connections to Ctrl+Alt+F, and copying paths gives Ctrl+Alt+C to Copy. It keeps the Linux desktop's own
// keys for what they mean there: F2 renames, Ctrl+Q quits (Quick View moves to Ctrl+Alt+Q), and Ctrl+Z, the
// desktop's undo, is left to nothing, as there is no undo (the comment has no key). Switch Pane stays on
// Tab, as Alt+Tab belongs to the desktop; Delete moves to the Trash in both presets (the listing's key).
BindingSet::DefaultTable makeMacOSTable(const BindingSet::DefaultTable &totalCommander)
{
    BindingSet::DefaultTable table = totalCommander;
    const BindingSet::DefaultTable changes{
        {C::view, {"y", {M::command}}},
        {C::edit, {"e", {M::command}}},
        {C::copy, {"c", {M::option, M::command}}},
        {C::move, {"m", {M::option, M::command}}},
        {C::newFolder, {"n", {M::shift, M::command}}},
        {C::remove, {"delete", {M::command}}},
        {C::markAndMoveDown, {"i", {M::command}}},
        {C::markItem, {"i", {M::shift, M::command}}},
        {C::briefView, {"1", {M::option, M::command}}},
        {C::preview, {"space", {}}},
        {C::newTextFile, {"n", {M::option, M::command}}},
        {C::fullView, {"2", {M::option, M::command}}},
        {C::thumbnailsView, {"3", {M::option, M::command}}},
        {C::copyPaths, {"c", {M::option, M::shift, M::command}}},
        {C::filter, {"f", {M::command}}},
        {C::connections, {"f", {M::option, M::command}}},
        {C::quit, {"q", {M::command}}},
        {C::quickView, {"q", {M::option, M::command}}},
    };
    for (const auto &[command, binding] : changes)
        table[command] = binding;
    table.erase(C::editComment);
    return table;
}

using BindingIndex = std::unordered_map<KeyBinding, AppCommand>;

// The first command of each alternate binding, for the lookups of key presses.
const BindingIndex &alternateIndex()
{
    static const BindingIndex index = [] {
        BindingIndex result;
        for (const auto &[binding, command] : BindingSet::alternateBindings())
            result.emplace(binding, command);
        return result;
    }();
    return index;
}

bool isSingleCharacter(std::string_view key)
{
    // One Unicode scalar: a lead byte and its continuation bytes only.
    if (key.empty())
        return false;
    return std::none_of(key.begin() + 1, key.end(),
                        [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
}

bool isReturn(std::string_view key)
{
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "return";
}

} // namespace

struct BindingSet::Routing {
    std::array<std::optional<KeyBinding>, appCommandCount> bindings;
    std::array<bool, appCommandCount> monitorRouted{};
    BindingIndex monitorIndex; // the first monitor-routed command of each binding
};

std::string_view title(BindingSet::Preset preset)
{
    return preset == BindingSet::Preset::macOS ? "Standard" : "Total Commander";
}

const BindingSet::DefaultTable &BindingSet::defaultBindings(Preset preset)
{
    static const DefaultTable totalCommander = makeTotalCommanderTable();
    static const DefaultTable macOS = makeMacOSTable(totalCommander);
    return preset == Preset::macOS ? macOS : totalCommander;
}

const std::vector<std::pair<KeyBinding, AppCommand>> &BindingSet::alternateBindings()
{
    // The other platform's Control-key twins of the table's Command keys are the same Ctrl keys here and
    // go; so do Ctrl+L (Calculate Folder Sizes, which the command line holds) and Alt+F2 (the desktop's).
    static const std::vector<std::pair<KeyBinding, AppCommand>> bindings{
        {{"f6", {M::shift}}, C::rename},
        {{"f3", {M::shift}}, C::viewInternal},
        {{"f6", {M::option}}, C::unpack},
        {{"deleteforward", {}}, C::remove},
        {{"f", {M::option}}, C::menuFile},
        {{"s", {M::option}}, C::menuView},
        {{"c", {M::option}}, C::menuPanes},
        {{"h", {M::option}}, C::menuHelp},
        {{"deleteforward", {M::shift}}, C::deletePermanently},
    };
    return bindings;
}

const std::vector<std::pair<KeyBinding, AppCommand>> &BindingSet::listingBindings()
{
    static const std::vector<std::pair<KeyBinding, AppCommand>> bindings{
        {{"deleteforward", {}}, C::remove},
        {{"deleteforward", {M::shift}}, C::deletePermanently},
    };
    return bindings;
}

std::vector<KeyBinding> BindingSet::listingKeys(AppCommand command)
{
    std::vector<KeyBinding> keys;
    for (const auto &[binding, bound] : listingBindings()) {
        if (bound == command)
            keys.push_back(binding);
    }
    return keys;
}

const std::vector<KeyBinding> &BindingSet::reservedBindings()
{
    static const std::vector<KeyBinding> bindings{
        {"a", {M::command}}, {"c", {M::command}},           {"x", {M::command}}, {"v", {M::command}},
        {"z", {M::command}}, {"z", {M::shift, M::command}}, {"n", {M::command}}, {"m", {M::command}},
        {"h", {M::command}}, {"q", {M::command}},           {",", {M::command}},
    };
    return bindings;
}

BindingSet::BindingSet(Preset preset, Overrides overrides) : preset_(preset), overrides_(std::move(overrides))
{
    route();
}

void BindingSet::route()
{
    auto routing = std::make_shared<Routing>();
    const DefaultTable &defaults = defaultBindings(preset_);
    BindingIndex firstBound;
    for (const AppCommand command : allCases<AppCommand>()) {
        auto &binding = routing->bindings[position(command)];
        if (const auto entry = overrides_.find(command); entry != overrides_.end())
            binding = entry->second;
        else if (const auto fallback = defaults.find(command); fallback != defaults.end())
            binding = fallback->second;
        if (binding)
            firstBound.emplace(*binding, command);
    }

    const auto &reserved = reservedBindings();
    for (const AppCommand command : allCases<AppCommand>()) {
        const auto &binding = routing->bindings[position(command)];
        bool routed = false;
        if (!binding) {
            routed = false;
        } else if (std::find(monitoredCommands.begin(), monitoredCommands.end(), command) !=
                   monitoredCommands.end()) {
            routed = true;
        } else if (std::find(reserved.begin(), reserved.end(), *binding) != reserved.end()) {
            routed = true;
        } else if (isSingleCharacter(binding->key) || isReturn(binding->key)) {
            // A twin: the same key with the modifiers differing only by shift, bound to another command.
            KeyBinding twin = *binding;
            if (twin.modifiers.contains(KeyModifier::shift))
                twin.modifiers.erase(KeyModifier::shift);
            else
                twin.modifiers.insert(KeyModifier::shift);
            routed = firstBound.contains(twin);
        }
        routing->monitorRouted[position(command)] = routed;
        if (routed)
            routing->monitorIndex.emplace(*binding, command);
    }
    routing_ = std::move(routing);
}

const std::optional<KeyBinding> &BindingSet::binding(AppCommand command) const
{
    return routing_->bindings[position(command)];
}

std::vector<std::pair<AppCommand, std::optional<KeyBinding>>> BindingSet::effectiveBindings() const
{
    std::vector<std::pair<AppCommand, std::optional<KeyBinding>>> result;
    result.reserve(appCommandCount);
    for (const AppCommand command : allCases<AppCommand>())
        result.emplace_back(command, binding(command));
    return result;
}

std::vector<AppCommand> BindingSet::commandsBound(const KeyBinding &wanted, AppCommand except) const
{
    std::vector<AppCommand> result;
    for (const AppCommand command : allCases<AppCommand>()) {
        if (command != except && binding(command) == wanted)
            result.push_back(command);
    }
    return result;
}

void BindingSet::setBinding(const std::optional<KeyBinding> &newBinding, AppCommand command)
{
    const DefaultTable &defaults = defaultBindings(preset_);
    const auto fallback = defaults.find(command);
    const bool hasDefault = fallback != defaults.end();
    if (!newBinding && !hasDefault)
        overrides_.erase(command);
    else if (!newBinding)
        overrides_[command] = std::nullopt;
    else if (hasDefault && *newBinding == fallback->second)
        overrides_.erase(command);
    else
        overrides_[command] = newBinding;
    route();
}

void BindingSet::removeAllOverrides()
{
    overrides_.clear();
    route();
}

bool BindingSet::isMonitorRouted(AppCommand command) const
{
    return routing_->monitorRouted[position(command)];
}

std::optional<AppCommand> BindingSet::monitorCommand(std::string_view key, KeyModifiers modifiers) const
{
    const auto found = routing_->monitorIndex.find(KeyBinding{std::string(key), modifiers});
    if (found == routing_->monitorIndex.end())
        return std::nullopt;
    return found->second;
}

std::optional<AppCommand> BindingSet::alternateCommand(std::string_view key, KeyModifiers modifiers) const
{
    if (preset_ != Preset::totalCommander)
        return std::nullopt;
    const auto found = alternateIndex().find(KeyBinding{std::string(key), modifiers});
    if (found == alternateIndex().end())
        return std::nullopt;
    return found->second;
}

} // namespace corvane
