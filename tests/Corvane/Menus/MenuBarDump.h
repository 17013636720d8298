#pragma once

// The menu bar as text, as a user sees it with every menu opened in turn: each menu is told it is about to
// show (so it brings its titles, enabled states and check marks up to date, and rebuilds what it builds from
// the model) and then read. One line a row, indented two spaces a level:
//     Title    Ctrl+Shift+.    [disabled] [checked]
// a separator is "----", a submenu's title ends with " >" and its rows follow it; titles and keys show as the
// menu draws them: "&&" as "&", the key as the text after a tab in the item's text, else as Qt writes the
// item's shortcut (its portable text).

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <string>

namespace corvane::test {

// The title of `action` as its menu draws it: the text before a tab, "&&" as "&" and a mnemonic's "&" left
// out.
inline QString shownTitle(const QAction &action)
{
    const QString text = action.text().section(QLatin1Char('\t'), 0, 0);
    QString shown;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == QLatin1Char('&') && at + 1 < text.size())
            ++at;
        shown += text[at];
    }
    return shown;
}

// The key of `action` as its menu draws it: the text after a tab, else the shortcut's text; empty for none.
inline QString shownKey(const QAction &action)
{
    if (action.text().contains(QLatin1Char('\t')))
        return action.text().section(QLatin1Char('\t'), 1);
    return action.shortcut().toString(QKeySequence::PortableText);
}

inline void dumpMenu(QMenu &menu, int depth, std::string &out)
{
    emit menu.aboutToShow();
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (QAction *action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            out += indent + "----\n";
            continue;
        }
        std::string line = indent + shownTitle(*action).toStdString();
        if (action->menu())
            line += " >";
        if (const QString key = shownKey(*action); !key.isEmpty())
            line += "    " + key.toStdString();
        if (!action->isEnabled())
            line += "    [disabled]";
        if (action->isCheckable())
            line += action->isChecked() ? "    [checked]" : "    [unchecked]";
        out += line + "\n";
        if (QMenu *submenu = action->menu())
            dumpMenu(*submenu, depth + 1, out);
    }
}

inline std::string dumpMenuBar(QMenuBar &bar)
{
    std::string out;
    for (QAction *action : bar.actions()) {
        if (QMenu *menu = action->menu()) {
            out += shownTitle(*action).toStdString() + "\n";
            dumpMenu(*menu, 1, out);
        }
    }
    return out;
}

// The action titled `title` (as shown, "&" as typed) along `path` of menu titles from the bar, with each menu
// on the way brought up to date; nullptr when there is none.
inline QAction *menuAction(QMenuBar &bar, const std::vector<QString> &path)
{
    QList<QAction *> actions = bar.actions();
    QAction *found = nullptr;
    for (const QString &title : path) {
        found = nullptr;
        for (QAction *action : actions) {
            if (shownTitle(*action) == title) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        if (QMenu *menu = found->menu()) {
            emit menu->aboutToShow();
            actions = menu->actions();
        }
    }
    return found;
}

} // namespace corvane::test
