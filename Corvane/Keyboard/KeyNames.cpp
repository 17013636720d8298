#include "Corvane/Keyboard/KeyNames.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <qguiapplication_platform.h>

#include <unicode/uchar.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <utility>

namespace corvane::KeyNames {

namespace {

struct ContextFree {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;

// A character that a Latin layout types: printable ASCII and the Latin letters and signs after it.
bool isLatin(char32_t character)
{
    return character > 0x20 && character < 0x250 && character != 0x7F &&
           !(character >= 0x80 && character < 0xA1);
}

// The X keyboard map of the application's X connection, and a US map with the same key codes to fall back
// on. Watches the connection for a new map (setxkbmap, a new keyboard) and reads it again then. Made on the
// first key press of a GUI application and kept as long as that application lives.
class XKeyboardMaps : public QAbstractNativeEventFilter {
public:
    // The maps of the running application's display, made on first use. They go with the application: its
    // display connection is closed with it, and another application makes its own.
    static XKeyboardMaps *instance()
    {
        static std::unique_ptr<XKeyboardMaps> maps;
        static QPointer<QObject> madeFor; // a child of the application the maps were made for
        if (madeFor)
            return maps.get();
        maps.reset();
        if (!qGuiApp)
            return nullptr;
        madeFor = new QObject(qGuiApp);
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection())
            maps.reset(new XKeyboardMaps(x11->connection()));
        return maps.get();
    }

    // The level-one character of `keycode` in `layout`, 0 when there is none.
    static char32_t unshifted(xkb_keymap *keymap, xkb_keycode_t keycode, xkb_layout_index_t layout)
    {
        const xkb_keysym_t *symbols = nullptr;
        if (!keymap || xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &symbols) < 1)
            return 0;
        return xkb_keysym_to_utf32(symbols[0]);
    }

    // The unshifted Latin character of the key, or 0.
    char32_t latinCharacter(xkb_keycode_t keycode, xkb_layout_index_t activeLayout)
    {
        xkb_keymap *keymap = current();
        if (!keymap)
            return 0;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
        if (activeLayout < layouts) {
            if (const char32_t character = unshifted(keymap, keycode, activeLayout); isLatin(character))
                return character;
        }
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            if (const char32_t character = unshifted(keymap, keycode, layout); isLatin(character))
                return character;
        }
        const char32_t character = unshifted(us_.get(), keycode, 0);
        return isLatin(character) ? character : 0;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // Every XKB event shares the extension's event code; its second byte says which one it is:
        // 0 a new keyboard, 1 a changed map.
        if ((event->response_type & 0x7F) == baseEvent_ && event->pad0 <= 1)
            keymap_.reset();
        return false;
    }

private:
    explicit XKeyboardMaps(xcb_connection_t *connection) : connection_(connection)
    {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        if (!context_)
            return;
        std::uint16_t major = 0;
        std::uint16_t minor = 0;
        std::uint8_t baseError = 0;
        if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                         &major, &minor, &baseEvent_, &baseError))
            return;
        deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
        const xkb_rule_names us{"evdev", "pc105", "us", nullptr, nullptr};
        us_.reset(xkb_keymap_new_from_names(context_.get(), &us, XKB_KEYMAP_COMPILE_NO_FLAGS));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    xkb_keymap *current()
    {
        if (!keymap_ && context_ && deviceId_ >= 0) {
            keymap_.reset(xkb_x11_keymap_new_from_device(context_.get(), connection_, deviceId_,
                                                         XKB_KEYMAP_COMPILE_NO_FLAGS));
        }
        return keymap_.get();
    }

    xcb_connection_t *connection_;
    std::unique_ptr<xkb_context, ContextFree> context_;
    std::int32_t deviceId_ = -1;
    std::uint8_t baseEvent_ = 0;
    Keymap keymap_;
    Keymap us_;
};

// The characters of the keys that have names.
std::optional<KeyEquivalent> namedKeyCharacter(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<KeyEquivalent>(0xF704 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x0009;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x000D;
    case Qt::Key_Space:
        return 0x0020;
    case Qt::Key_Escape:
        return 0x001B;
    case Qt::Key_Backspace:
        return 0x007F;
    case Qt::Key_Delete:
        return 0xF728;
    case Qt::Key_Insert:
        return 0xF727;
    case Qt::Key_Home:
        return 0xF729;
    case Qt::Key_End:
        return 0xF72B;
    case Qt::Key_PageUp:
        return 0xF72C;
    case Qt::Key_PageDown:
        return 0xF72D;
    case Qt::Key_Left:
        return 0xF702;
    case Qt::Key_Right:
        return 0xF703;
    case Qt::Key_Up:
        return 0xF700;
    case Qt::Key_Down:
        return 0xF701;
    default:
        return std::nullopt;
    }
}

// Qt's key for a key name, 0 when no key has that name.
int qtKeyForName(const std::string &name)
{
    static const std::pair<std::string_view, int> named[] = {
        {"tab", Qt::Key_Tab},
        {"return", Qt::Key_Return},
        {"space", Qt::Key_Space},
        {"delete", Qt::Key_Backspace},
        {"deleteforward", Qt::Key_Delete},
        {"escape", Qt::Key_Escape},
        {"home", Qt::Key_Home},
        {"end", Qt::Key_End},
        {"pageup", Qt::Key_PageUp},
        {"pagedown", Qt::Key_PageDown},
        {"left", Qt::Key_Left},
        {"right", Qt::Key_Right},
        {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},
        {"insert", Qt::Key_Insert},
    };
    for (const auto &[keyName, key] : named) {
        if (name == keyName)
            return key;
    }
    const auto character = keyEquivalentForKeyName(name);
    if (!character)
        return 0;
    if (*character >= 0xF704 && *character <= 0xF70F)
        return Qt::Key_F1 + static_cast<int>(*character - 0xF704);
    // Qt names a character key by its upper-case form.
    return static_cast<int>(u_toupper(static_cast<UChar32>(*character)));
}

} // namespace

KeyModifiers modifiers(Qt::KeyboardModifiers flags)
{
    KeyModifiers result;
    if (flags & Qt::ControlModifier)
        result.insert(KeyModifier::command);
    if (flags & Qt::AltModifier)
        result.insert(KeyModifier::option);
    if (flags & Qt::MetaModifier)
        result.insert(KeyModifier::control);
    if (flags & Qt::ShiftModifier)
        result.insert(KeyModifier::shift);
    return result;
}

std::optional<KeyPress> keyPress(const QKeyEvent &event)
{
    KeyPress press;
    press.modifiers = modifiers(event.modifiers());
    const int key = event.key();
    if (key == Qt::Key_Backtab)
        press.modifiers.insert(KeyModifier::shift);
    if (const auto named = namedKeyCharacter(key)) {
        press.character = *named;
        return press;
    }
    if (auto *maps = XKeyboardMaps::instance(); maps && event.nativeScanCode() != 0) {
        // The X event state carries the active layout (group) in bits 13 and 14.
        const auto layout = static_cast<xkb_layout_index_t>((event.nativeModifiers() >> 13) & 0x3);
        if (const char32_t character = maps->latinCharacter(event.nativeScanCode(), layout)) {
            press.character = character;
            return press;
        }
    }
    // Qt's keys for characters are their code points (upper case for letters); the rest lie above.
    if (key <= 0x20 || key >= 0x110000)
        return std::nullopt;
    press.character = static_cast<KeyEquivalent>(u_tolower(static_cast<UChar32>(key)));
    return press;
}

QKeySequence keySequence(const KeyBinding &binding)
{
    const int key = qtKeyForName(binding.key);
    if (key == 0)
        return {};
    Qt::KeyboardModifiers flags;
    if (binding.modifiers.contains(KeyModifier::command))
        flags |= Qt::ControlModifier;
    if (binding.modifiers.contains(KeyModifier::option))
        flags |= Qt::AltModifier;
    if (binding.modifiers.contains(KeyModifier::control))
        flags |= Qt::MetaModifier;
    if (binding.modifiers.contains(KeyModifier::shift))
        flags |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(flags, static_cast<Qt::Key>(key)));
}

} // namespace corvane::KeyNames
