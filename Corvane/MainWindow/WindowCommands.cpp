/*
 * Fills the command registry with small handlers that do no window work themselves: they set or
 * flip a field of the window requests, or call one of its request methods, and quitting goes to
 * the application.
 */
#include "Corvane/MainWindow/WindowCommands.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Shared/WindowRequests.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane {

void registerWindowCommands(CommandRegistry &registry, WindowRequests &requests)
{
    constexpr const char *owner = "window";
    // The handlers run long after this function has returned, so each keeps its own copy of this
    // pointer.
    WindowRequests *window = &requests;
    registry.add(AppCommand::fillWindow, owner,
                 [window] { window->setShowsOnlyFocusedPane(!window->showsOnlyFocusedPane()); });
    registry.add(AppCommand::quickView, owner,
                 [window] { window->setQuickViewActive(!window->quickViewActive()); });
    // The on-state is read from the same field that the command flips, so a change made elsewhere
    // shows too.
    registry.setOnWhen(AppCommand::fillWindow, [window] { return window->showsOnlyFocusedPane(); });
    registry.setOnWhen(AppCommand::quickView, [window] { return window->quickViewActive(); });
    registry.add(AppCommand::hotlist, owner, [window] { window->setHotlistRequest(true); });
    registry.add(AppCommand::showKeyReference, owner, [window] { window->setKeyReferenceRequest(true); });
    registry.add(AppCommand::showDrives, owner, [window] { window->setDrivesRequest(true); });
    registry.add(AppCommand::connections, owner, [window] { window->requestSidebarToggle(); });
    registry.add(AppCommand::transferQueue, owner, [window] { window->requestQueueKeyboard(); });
    registry.add(AppCommand::newConnection, owner, [window] { window->requestNewConnection(); });
    registry.add(MenuCommand::nameTabLayout, owner, [window] { window->setIsNamingTabSet(true); });
    // Queued, so the handler returns to its caller before the application starts to end.
    registry.add(AppCommand::quit, owner, [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
}

} // namespace corvane
