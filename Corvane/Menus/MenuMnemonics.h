#pragma once

// Which letter opens each of the bar's menus with Alt, for the key bindings in force. An Alt key with a
// letter may already run a command (the Total Commander preset's Alt+F, Alt+S, Alt+C and Alt+H open the File,
// View, Panes and Help menus; an override may bind any Alt key), and such a key reaches its command before
// any mnemonic does: a mnemonic on that letter would never work and would promise a key that does something
// else. So each menu, in the bar's order, takes:
// 1. a letter of its title whose Alt key already opens this very menu (File keeps F under Total Commander);
// 2. else the first letter of its title that no command's Alt key takes and no menu before it has (Selection
//    is S&election under Total Commander, where Alt+S opens View);
// 3. else no mnemonic.
// Pure; any thread.

#include "Corvane/Menus/MenuRow.h"
#include "TransferCore/Commands/BindingSet.h"

#include <QChar>
#include <QString>

#include <optional>
#include <vector>

namespace corvane::MenuMnemonics {

// Each menu's mnemonic, lower case, in the menus' order; none where no letter is left.
std::vector<std::optional<QChar>> letters(const std::vector<MenuSpec> &menus, const BindingSet &bindings);

// `title` as the bar shows it: every "&" doubled, and the first `letter` (in either case) marked.
QString marked(const QString &title, std::optional<QChar> letter);

} // namespace corvane::MenuMnemonics
