/*
 * Translates one Qt key event into terminal input by trying three ways in order: a named key from
 * terminalKey, then Ctrl with a letter or a key from controlCode, then the event's text. The order
 * matters: Enter, Tab and Escape also carry control characters as text, which the last way skips.
 * libvterm encodes what goes through the screen, while the codes from controlCode go straight to
 * `send`.
 */
#include "Corvane/Terminal/TerminalKeys.h"

#include <QKeyEvent>

#include <optional>

namespace corvane::TerminalKeys {

namespace {

VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(mod);
}

std::optional<VTermKey> terminalKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    // Qt numbers F1 to F12 consecutively, so F5 gives 4 + 1 = 5 and becomes VTERM_KEY_FUNCTION(5).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return std::nullopt;
}

// The control code that Ctrl with a key other than a letter sends on terminals (Ctrl+[ is ESC).
std::optional<char> controlCode(int key)
{
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        // NUL is a real answer, distinct from nullopt, so the caller must test the optional and
        // not the character.
        return '\x00';
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_7:
        return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8:
        return '\x7f';
    default:
        return std::nullopt;
    }
}

} // namespace

bool type(TerminalScreen &screen, const QKeyEvent &event, const std::function<void(QByteArray)> &send)
{
    const VTermModifier modifiers = modifiersOf(event.modifiers());
    if (const auto key = terminalKey(event.key())) {
        // Qt reports Shift+Tab as a key of its own, while libvterm knows only Tab with Shift, so
        // Shift is put back here.
        screen.typeKey(*key, event.key() == Qt::Key_Backtab
                                 ? static_cast<VTermModifier>(modifiers | VTERM_MOD_SHIFT)
                                 : modifiers);
        return true;
    }
    if (event.modifiers() & Qt::ControlModifier) {
        const int key = event.key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            // The key code is the same with or without Shift, so the letter is built in lower case
            // and the modifiers say the rest: Ctrl+C gives 'a' + 2 = 'c' with VTERM_MOD_CTRL.
            screen.typeCharacter(static_cast<char32_t>('a' + (key - Qt::Key_A)), modifiers);
            return true;
        }
        if (const auto code = controlCode(key)) {
            QByteArray bytes;
            if (event.modifiers() & Qt::AltModifier)
                bytes += '\x1b';
            // Alt has put an ESC in front by now, so Ctrl+Alt+[ sends two ESC bytes.
            bytes += *code;
            send(bytes);
            return true;
        }
    }
    bool typed = false;
    // Shift already shows in the text ("A" and not "a"), so Alt alone is passed on.
    const VTermModifier alt = (modifiers & VTERM_MOD_ALT) ? VTERM_MOD_ALT : VTERM_MOD_NONE;
    for (const char32_t character : event.text().toUcs4()) {
        if (character < 0x20 || character == 0x7F)
            continue; // a control code the keys above did not give
        screen.typeCharacter(character, alt);
        typed = true;
    }
    return typed;
}

} // namespace corvane::TerminalKeys
