#pragma once

// The field that stands in for a command's key button while the shortcut settings record a new key: it
// shows "Press a key…" (in the secondary colour, 11 points where the body is 13) on the accent colour at
// 15 %, takes the keyboard focus and keeps it (it takes it
// back on the next turn of the event loop whenever something else of its window takes it), and turns the
// next key press into a KeyBinding.
//
// Every key press is its own: Tab and Shift+Tab do not move the focus, a window's Escape and Return do not
// reach the dialog, and shortcuts of menus and actions do not fire while it has the focus. A modifier key
// pressed alone is not a press yet (Ctrl, then C, records Ctrl+C). What a press gives (recordedKey):
// - Escape, with any modifiers, cancels; it can never be recorded.
// - F1 to F12, Return (and the keypad's Enter), Tab (Shift+Tab is Tab with shift), Space, Backspace
//   ("delete"), Delete ("deleteforward"), Insert, Home, End, Page Up, Page Down and the arrows are recorded
//   by their names, whatever characters they type.
// - Any other key is recorded as the single unshifted character it stands for (KeyNames: Shift+A is "a"
//   with shift), lower-cased; a key of no character, of white space, or of more than one character cancels.
// The modifiers are Ctrl (command), Alt (option), Super (control) and Shift (shift); nothing else counts.
// The recorder records what was pressed; the settings refuse a key the desktop keeps.
//
// The recorder keeps nothing but its two actions; one press ends the recording either way, as the caller
// then takes it away. GUI thread only.

#include "TransferCore/Commands/KeyBinding.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace corvane {

class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fieldSize{150, 22};

    using Accept = std::function<void(std::optional<KeyBinding>)>;
    using Cancel = std::function<void()>;

    explicit ShortcutRecorder(QWidget *parent = nullptr);

    // Sets both actions (either may be empty: it is skipped), and takes the focus on the next turn.
    void setActions(Accept accept, Cancel cancel);
    // Takes the keyboard focus on the next turn of the event loop, while the recorder shows.
    void refocus();

    static QString prompt();

    // What a key press does to a recording.
    struct Outcome {
        enum class Kind { keepWaiting, cancel, record };
        Kind kind = Kind::cancel;
        KeyBinding binding; // what `record` records
        bool operator==(const Outcome &) const = default;
    };
    static Outcome recordedKey(const QKeyEvent &event);

    QSize sizeHint() const override { return fieldSize; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    Accept accept_;
    Cancel cancel_;
};

} // namespace corvane
