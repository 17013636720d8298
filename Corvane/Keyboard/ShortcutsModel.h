#pragma once

// The key bindings in force, loaded from the settings store once when the model is made and saved back by
// the operations that change them. It answers which command a key press names (for the key-down monitor),
// which key a command's menu item shows, and what the bindings are.
//
// Stored under "keyboard.preset" (text: "totalCommander" or "macOS"; anything else reads as totalCommander)
// and "keyboard.overrides" (data: the text of StoredOverrides). A stored overrides value that cannot be read
// is ignored, and before the first save replaces it, it is kept under "keyboard.overrides.unreadable" so
// that what the user had is not lost.
//
// Lives on the GUI thread; never waits on the disk (the store saves its file on its own thread).

#include "Corvane/Preferences/Preferences.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Commands/BindingSet.h"
#include "TransferCore/Commands/KeyEquivalent.h"

#include <QObject>
#include <QPointer>
#include <nlohmann/json.hpp>

#include <optional>

namespace corvane {

namespace ShortcutKeys {
inline constexpr std::string_view preset = "keyboard.preset";
inline constexpr std::string_view overrides = "keyboard.overrides";
inline constexpr std::string_view unreadableOverrides = "keyboard.overrides.unreadable";
} // namespace ShortcutKeys

class ShortcutsModel : public QObject {
    Q_OBJECT

public:
    // Loads the bindings from `defaults`, which must outlive the model. Neither saves nor signals.
    explicit ShortcutsModel(UserDefaults &defaults, QObject *parent = nullptr);

    const BindingSet &bindings() const { return bindings_; }
    // An equal value changes nothing; a different one signals bindingsChanged. Neither saves.
    void setBindings(const BindingSet &bindings);

    Preferences *preferences() const { return preferences_; }
    // Attaches the settings whose function-key switch the lookups follow; signals preferencesChanged, and
    // again whenever that switch changes.
    void setPreferences(Preferences *preferences);

    // Changes one binding through BindingSet::setBinding, then saves. Signals only when the bindings changed.
    void setBinding(const std::optional<KeyBinding> &binding, AppCommand command);
    // Drops every override (the preset stays), then saves, also when there were none. Signals only when
    // there were some.
    void resetOverrides();
    // Writes the preset and the overrides to the store.
    void save();

    // The command the key-down monitor runs for a press of `keyName` with `modifiers`: a monitor-routed
    // binding first, then the preset's alternates. A press without modifiers names nothing while the
    // attached settings have function keys off.
    std::optional<AppCommand> command(std::string_view keyName, KeyModifiers modifiers) const;
    // The key its menu item shows for `command`, or none when the monitor serves it, it is switchPane, it is
    // unbound, or it is a plain key other than a function key (function keys only while they are on).
    std::optional<KeyEquivalent> keyEquivalent(AppCommand command) const;

signals:
    void bindingsChanged();
    void preferencesChanged();

private:
    bool functionKeysOff() const;

    UserDefaults &defaults_;
    BindingSet bindings_;
    QPointer<Preferences> preferences_;
    QMetaObject::Connection functionKeysConnection_;
    std::optional<UserDefaults::Value> unreadableOverrides_;
};

} // namespace corvane
