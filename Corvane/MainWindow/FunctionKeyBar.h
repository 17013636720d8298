#pragma once

// The row of seven buttons along the bottom of the main window for the everyday operations on the focused
// pane: View (F3), Edit (F4), Copy (F5), Move (F6), New Folder (F7), Delete (F8) and Quit (Alt+F4). The key
// captions are fixed texts: keys never pass through the bar, and the captions do not follow the user's
// bindings.
//
// Each button names its command of the catalogue (view, edit, copy, move, newFolder, delete, quit) and
// performs it through the command registry, as its key would. Enabled, for the focused pane, while the
// registry says the command is and: View with exactly one target; Edit with one target on this computer or
// on a saved server (edited through a fetched copy); Copy, Move and Delete with any target (never on the
// parent row); New Folder and Quit always. The bar follows the focused side, its current tab and that tab's
// marks and cursor. A disabled button is drawn dimmed and ignores clicks. Each button's accessible name is
// "<title>, <caption>"; there are no tooltips. GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <array>

namespace corvane {

class CommandRegistry;
class PaneSides;

// One button of the bar: the key caption on a rounded fill, then the title.
class FunctionKeyButton : public QAbstractButton {
    Q_OBJECT
public:
    FunctionKeyButton(QString caption, QString title, QWidget *parent = nullptr);

    const QString &caption() const { return caption_; }
    const QString &title() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont captionFont() const;
    QFont titleFont() const;

    QString caption_;
    QString title_;
};

class FunctionKeyBar : public QWidget {
    Q_OBJECT
public:
    enum class Key { view, edit, copy, move, newFolder, remove, quit };
    static constexpr std::size_t keyCount = 7;

    // Follows `sides` and performs the commands through `commands`; both must outlive the bar.
    FunctionKeyBar(PaneSides &sides, CommandRegistry &commands, QWidget *parent = nullptr);

    FunctionKeyButton *button(Key key) const { return buttons_[static_cast<std::size_t>(key)]; }
    // The command `key`'s button performs.
    static AppCommand commandOf(Key key);

private:
    void followFocusedPane();
    void updateEnabled();

    PaneSides &sides_;
    CommandRegistry &commands_;
    std::array<FunctionKeyButton *, keyCount> buttons_{};
    QMetaObject::Connection paneConnection_;
};

} // namespace corvane
