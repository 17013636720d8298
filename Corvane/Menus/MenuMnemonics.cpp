/*
 * Chooses the Alt letter of each menu title and marks it in the text shown. letters() gathers the
 * letters that commands already hold, then walks the menus in order, carrying earlier choices
 * forward; marked() puts the chosen letter's ampersand into a title. Nothing is kept between
 * calls, so changed bindings need a new call.
 */
#include "Corvane/Menus/MenuMnemonics.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane::MenuMnemonics {

namespace {

// The letter of a binding that is Alt with one letter, lower case; none for any other binding.
std::optional<QChar> altLetter(const KeyBinding &binding)
{
    const QString key = QString::fromStdString(binding.key);
    // Alt must be the sole modifier, so Alt+Shift+F yields nothing.
    if (binding.modifiers != KeyModifiers{KeyModifier::option} || key.size() != 1 || !key[0].isLetter())
        return std::nullopt;
    return key[0].toLower();
}

// Every letter whose Alt key runs a command, with the first such command.
std::map<QChar, AppCommand> takenLetters(const BindingSet &bindings)
{
    std::map<QChar, AppCommand> taken;
    for (const auto &[command, binding] : bindings.effectiveBindings()) {
        if (const auto letter = binding ? altLetter(*binding) : std::nullopt)
            taken.try_emplace(*letter, command);
    }
    for (const auto &[binding, command] : BindingSet::alternateBindings()) {
        const auto letter = altLetter(binding);
        // An alternate counts only while the set still resolves its key to that command; an
        // effective binding on the same letter is already in the map and stays.
        if (letter && bindings.alternateCommand(binding.key, binding.modifiers) == command)
            taken.try_emplace(*letter, command);
    }
    return taken;
}

std::optional<QChar> letterOf(const MenuSpec &menu, const std::map<QChar, AppCommand> &taken,
                              const std::set<QChar> &used)
{
    const QString lower = menu.title.toLower();
    // `used` needs no check here: the second pass never picks a taken letter.
    for (const QChar letter : lower) {
        const auto owner = taken.find(letter);
        if (owner != taken.end() && std::ranges::find(menu.openedBy, owner->second) != menu.openedBy.end())
            return letter;
    }
    // With Alt+T bound to a command that does not open Tools, "t" is skipped and "o" is tried
    // next.
    for (const QChar letter : lower) {
        if (letter.isLetter() && !taken.contains(letter) && !used.contains(letter))
            return letter;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::optional<QChar>> letters(const std::vector<MenuSpec> &menus, const BindingSet &bindings)
{
    const std::map<QChar, AppCommand> taken = takenLetters(bindings);
    std::set<QChar> used;
    std::vector<std::optional<QChar>> result;
    for (const MenuSpec &menu : menus) {
        const std::optional<QChar> letter = letterOf(menu, taken, used);
        if (letter)
            used.insert(*letter);
        result.push_back(letter);
    }
    return result;
}

QString marked(const QString &title, std::optional<QChar> letter)
{
    QString shown;
    // Without a letter this starts true, so the empty optional is never read below.
    bool placed = !letter;
    for (const QChar character : title) {
        if (!placed && character.toLower() == *letter) {
            shown += QLatin1Char('&');
            placed = true;
        }
        shown += character;
        if (character == QLatin1Char('&'))
            shown += QLatin1Char('&');
    }
    return shown;
}

} // namespace corvane::MenuMnemonics
