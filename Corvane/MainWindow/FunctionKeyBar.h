#pragma once

// The row of seven buttons along the bottom of the main window for the everyday operations on the focused
// pane: View (F3), Edit (F4), Copy (F5), Move (F6), New Folder (F7), Delete (F8) and Quit (Alt+F4). The key
// captions are fixed texts: keys never pass through the bar, and the captions do not follow the user's
// bindings.
//
// Enabled, for the focused pane: View with exactly one target; Edit with one target on this computer or on a
// saved server (edited through a fetched copy); Copy, Move and Delete with any target (never on the parent
// row); New Folder and Quit always. The bar follows the focused side, its current tab and that tab's marks
// and cursor. A disabled button is drawn dimmed and ignores clicks. Each button's accessible name is
// "<title>, <caption>"; there are no tooltips.
//
// Clicking: Copy and Move stage the transfer for the confirmation sheet; New Folder and Delete raise the
// focused pane's request counters; Edit stores the message it returns as the operation failure (none clears
// it); View and Quit run their actions. Every action runs on the GUI thread and returns at once. GUI thread
// only.

#include "TransferCore/TransferOperation.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace corvane {

class AppMessages;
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

    // The operations the bar does not reach through the model itself. A button whose action is missing
    // stays disabled; Quit without one asks the application to quit.
    struct Actions {
        std::function<void()> view;
        // Edits the focused pane's file; the refusal, or none.
        std::function<std::optional<QString>()> edit;
        // Stages a copy or a move of the focused pane's targets for the confirmation sheet.
        std::function<void(TransferOperation)> transfer;
        std::function<void()> quit;
    };

    // Follows `sides` and says the refusal of Edit through `messages`; both must outlive the bar.
    FunctionKeyBar(PaneSides &sides, AppMessages &messages, Actions actions = {}, QWidget *parent = nullptr);

    FunctionKeyButton *button(Key key) const { return buttons_[static_cast<std::size_t>(key)]; }

private:
    void trigger(Key key);
    void followFocusedPane();
    void updateEnabled();

    PaneSides &sides_;
    AppMessages &messages_;
    Actions actions_;
    std::array<FunctionKeyButton *, keyCount> buttons_{};
    QMetaObject::Connection paneConnection_;
};

} // namespace corvane
