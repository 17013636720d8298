/*
 * Keeps the key bindings in memory and answers lookups from there, so the store is read only on
 * construction. An edit is made on a copy, compared with the current set, announced if it differs,
 * and then written out. Lookups for key presses and for menu items both depend on the function-key
 * switch of the attached settings, which is read afresh at each call.
 */
#include "Corvane/Keyboard/ShortcutsModel.h"

#include "Corvane/Preferences/Preferences.h"
#include "TransferCore/Commands/StoredOverrides.h"
#include "TransferCore/DecodingError.h"

namespace corvane {

ShortcutsModel::ShortcutsModel(UserDefaults &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    const auto presetText = defaults_.text(ShortcutKeys::preset);
    const auto preset = presetText && *presetText == toString(BindingSet::Preset::macOS)
                            ? BindingSet::Preset::macOS
                            : BindingSet::Preset::totalCommander;
    BindingSet::Overrides overrides;
    if (const auto stored = defaults_.storedValue(ShortcutKeys::overrides)) {
        try {
            // A value of the wrong type takes the same path as bytes that fail to decode: the
            // overrides stay empty and the raw value is held for save().
            if (!stored->is_binary())
                throw DecodingError("the stored key bindings are not a data value");
            const auto &bytes = stored->get_binary();
            overrides = StoredOverrides::decode(
                std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        } catch (const DecodingError &) {
            unreadableOverrides_ = *stored;
        }
    }
    bindings_ = BindingSet(preset, std::move(overrides));
}

void ShortcutsModel::setBindings(const BindingSet &bindings)
{
    if (bindings_ == bindings)
        return;
    bindings_ = bindings;
    emit bindingsChanged();
}

void ShortcutsModel::setPreferences(Preferences *preferences)
{
    // Drops the link to the settings attached before, so their switch no longer signals here; on
    // the first call there is no connection and this does nothing.
    QObject::disconnect(functionKeysConnection_);
    preferences_ = preferences;
    if (preferences) {
        functionKeysConnection_ =
            connect(&preferences->browsing(), &BrowsingPreferences::usesFunctionKeysChanged, this,
                    &ShortcutsModel::preferencesChanged);
    }
    emit preferencesChanged();
}

void ShortcutsModel::setBinding(const std::optional<KeyBinding> &binding, AppCommand command)
{
    BindingSet changed = bindings_;
    changed.setBinding(binding, command);
    setBindings(changed);
    save();
}

void ShortcutsModel::resetOverrides()
{
    BindingSet changed = bindings_;
    changed.removeAllOverrides();
    setBindings(changed);
    save();
}

// The preset goes out first and is stored even when the overrides cannot be encoded; in that case
// the stored overrides and the held unreadable value stay untouched.
void ShortcutsModel::save()
{
    defaults_.setText(ShortcutKeys::preset, toString(bindings_.preset()));
    const auto text = StoredOverrides::encode(bindings_.overrides());
    if (!text)
        return;
    if (unreadableOverrides_) {
        defaults_.set(ShortcutKeys::unreadableOverrides, *unreadableOverrides_);
        // Cleared so that later saves do not write the old value again.
        unreadableOverrides_.reset();
    }
    defaults_.setData(ShortcutKeys::overrides, QByteArray::fromStdString(*text));
}

bool ShortcutsModel::functionKeysOff() const
{
    return preferences_ && !preferences_->browsing().usesFunctionKeys();
}

std::optional<AppCommand> ShortcutsModel::command(std::string_view keyName, KeyModifiers modifiers) const
{
    // This stops every press without modifiers, not just function keys, before either lookup.
    if (modifiers.empty() && functionKeysOff())
        return std::nullopt;
    if (const auto command = bindings_.monitorCommand(keyName, modifiers))
        return command;
    return bindings_.alternateCommand(keyName, modifiers);
}

std::optional<KeyEquivalent> ShortcutsModel::keyEquivalent(AppCommand command) const
{
    const auto &binding = bindings_.binding(command);
    if (!binding || bindings_.isMonitorRouted(command) || command == AppCommand::switchPane)
        return std::nullopt;
    if (!binding->modifiers.empty())
        return keyEquivalentForKeyName(binding->key);
    // The length check tells "F5" from the letter "f", which has one character and gets no menu
    // key.
    const bool functionKey = binding->key.size() >= 2 && (binding->key[0] == 'f' || binding->key[0] == 'F');
    if (functionKey && !functionKeysOff())
        return keyEquivalentForKeyName(binding->key);
    return std::nullopt;
}

} // namespace corvane
