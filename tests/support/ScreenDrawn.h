#pragma once

// Before a picture of the screen itself (QScreen::grabWindow): what the program has to draw has reached the X
// server, and what the server told the program by then (a window just shown is exposed, a pointer moved) has
// been handled, with the drawing that follows from it. The program's drawing requests and the grab travel on
// one connection, so the server carries them out in order; what must be waited for is the events.
//
// Needs xcb (the screenshot tests link it). Under any other platform (offscreen) only the posted work is
// delivered.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvane::test {

namespace detail {

// Notices the message the program sent itself through the server: every event the server sent before it
// has been handled by then, as Qt handles them in order.
class ReturnedMark final : public QAbstractNativeEventFilter {
public:
    ReturnedMark(xcb_atom_t type, std::uint32_t serial) : type_(type), serial_(serial) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type != type_ || client->data.data32[0] != serial_)
            return false;
        returned = true;
        return true;
    }

    bool returned = false;

private:
    xcb_atom_t type_;
    std::uint32_t serial_;
};

// A window of this program, which a message sent to it with no event mask comes back to; 0 when it has none.
inline xcb_window_t ownWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->handle() != nullptr)
            return static_cast<xcb_window_t>(window->winId());
    return 0;
}

inline xcb_atom_t markType(xcb_connection_t *connection)
{
    static const char name[] = "CORVANE_TEST_SCREEN_DRAWN";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Sends the program a message through the server and handles events until it is back.
inline bool roundTrip(xcb_connection_t *connection, xcb_window_t window, int patienceMs)
{
    static std::uint32_t serial = 0;
    static const xcb_atom_t type = markType(connection);
    ReturnedMark mark(type, ++serial);
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = serial;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    const bool returned = QTest::qWaitFor([&] { return mark.returned; }, patienceMs);
    QCoreApplication::instance()->removeNativeEventFilter(&mark);
    return returned;
}

} // namespace detail

// Whether, within the patience, the screen shows what the program has drawn: the posted events are delivered
// (window paints among them) and a message through the server comes back, twice (the first return may bring
// an exposure that paints again), then what that brought is delivered too.
inline bool screenDrawn(int patienceMs = 10'000)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const xcb_window_t window = detail::ownWindow();
        if (x11 == nullptr || window == 0)
            continue;
        if (!detail::roundTrip(x11->connection(), window, patienceMs))
            return false;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

} // namespace corvane::test
