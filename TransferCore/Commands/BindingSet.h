#pragma once

// The key bindings in force: one of two presets, each a fixed table of default bindings, plus the user's
// overrides. An override entry either holds a binding (it replaces the default) or holds none (the command
// stays unbound although the preset binds it); a command without an entry has its preset default.
//
// Routing. A bound key is served either by its command's menu item or by the key-down monitor, never both.
// The monitor serves a command when it is one of the always-monitored commands (insertName, insertPath),
// when its binding is one of the standard reserved shortcuts (Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+N, Ctrl+M, Ctrl+H, Ctrl+Q, Ctrl+,), or when its key is a single character (or "return")
// that another command binds with the same modifiers but for shift: a menu item cannot tell such twins apart.
// The answers are computed once per value (each change rebuilds them), so a key press costs a hash lookup.
//
// A BindingSet is a plain value: copies are independent and cheap. The preset tables and fixed lists are
// built once, on first use, safely from any thread, and never change.

#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Commands/KeyBinding.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class BindingSet {
public:
    enum class Preset { totalCommander, macOS };

    using Overrides = std::map<AppCommand, std::optional<KeyBinding>>;
    using DefaultTable = std::map<AppCommand, KeyBinding>;

    explicit BindingSet(Preset preset = Preset::totalCommander, Overrides overrides = {});

    Preset preset() const { return preset_; }
    const Overrides &overrides() const { return overrides_; }

    // The override when there is one (its binding or none), else the preset's default, else none.
    const std::optional<KeyBinding> &binding(AppCommand command) const;
    // Every command with its binding, in catalogue order.
    std::vector<std::pair<AppCommand, std::optional<KeyBinding>>> effectiveBindings() const;
    // The commands other than `except`, in catalogue order, bound to `binding`.
    std::vector<AppCommand> commandsBound(const KeyBinding &binding, AppCommand except) const;

    // Binds `command` to `binding` (none unbinds it), keeping an override entry only where the command
    // departs from its preset default.
    void setBinding(const std::optional<KeyBinding> &binding, AppCommand command);
    // Every command back on its preset default.
    void removeAllOverrides();

    // Whether the key-down monitor serves the command's key (false when its menu item does, or it is
    // unbound).
    bool isMonitorRouted(AppCommand command) const;
    // The first command in catalogue order that the monitor serves and that is bound to exactly `key` and
    // `modifiers`, or none.
    std::optional<AppCommand> monitorCommand(std::string_view key, KeyModifiers modifiers) const;
    // The command of the first alternate binding that is exactly `key` and `modifiers`; always none under
    // the macOS preset.
    std::optional<AppCommand> alternateCommand(std::string_view key, KeyModifiers modifiers) const;

    // The keyboard reference: every command with its key, grouped, and the alternates under totalCommander.
    std::string referenceText() const;
    // The closing section of the reference ("\nAlso, in the listing\n…"); empty under macOS.
    std::string alternatesText() const;

    // Equal when the presets and the override entries are (an entry holding none differs from no entry).
    bool operator==(const BindingSet &other) const
    {
        return preset_ == other.preset_ && overrides_ == other.overrides_;
    }

    static const DefaultTable &defaultBindings(Preset preset);
    // The extra keys of the totalCommander preset, in their order.
    static const std::vector<std::pair<KeyBinding, AppCommand>> &alternateBindings();
    static const std::vector<KeyBinding> &reservedBindings();
    // The keys the listing serves itself in both presets, whatever the bindings (PaneKeyHandlers'
    // deleteForward): Delete moves to the Trash and Shift+Delete deletes permanently. They cannot be changed;
    // lists of keys show them beside the command's own binding.
    static const std::vector<std::pair<KeyBinding, AppCommand>> &listingBindings();
    // The listing's keys of `command`, in their order; empty for most commands.
    static std::vector<KeyBinding> listingKeys(AppCommand command);
    static constexpr std::array<AppCommand, 2> monitoredCommands{AppCommand::insertName,
                                                                 AppCommand::insertPath};

private:
    struct Routing;
    void route();

    Preset preset_;
    Overrides overrides_;
    std::shared_ptr<const Routing> routing_;
};

template <> struct EnumNames<BindingSet::Preset> {
    static constexpr std::string_view typeName = "BindingSet.Preset";
    static constexpr std::array<std::string_view, 2> names{"totalCommander", "macOS"};
};

// "Total Commander" or "Standard" (the preset stored as "macOS").
std::string_view title(BindingSet::Preset preset);

} // namespace corvane
