/*
 * Holds the window's shared requests and announces each change through one signal that carries the
 * field's name. Most setters go through store, which drops equal values; the request counters skip
 * that test because each raise must be noticed, even when nothing else differs. Listeners get no
 * value with the signal and read it back through the getters, so a field is written before it is
 * announced.
 */
#include "Corvane/Shared/WindowRequests.h"

#include <QWidget>

#include <utility>

namespace corvane {

template <typename T> void WindowRequests::store(T &stored, T value, Field field)
{
    // Models are shared pointers and compare by address, so another model with the same content
    // still counts as a change. Two empty values are equal, so clearing twice signals once.
    if (value == stored)
        return;
    stored = std::move(value);
    emit changed(field);
}

QWidget *WindowRequests::mainWindow() const
{
    return mainWindow_;
}

void WindowRequests::setMainWindow(QWidget *window)
{
    // Compared here rather than in store, whose single type parameter cannot match both the
    // QPointer field and a plain pointer. The QPointer turns null by itself when the window is
    // destroyed, and changed is not emitted then.
    if (window == mainWindow_)
        return;
    mainWindow_ = window;
    emit changed(Field::mainWindow);
}

void WindowRequests::requestSidebarToggle()
{
    ++sidebarToggleRequest_;
    emit changed(Field::sidebarToggleRequest);
}

void WindowRequests::requestSidebarShow()
{
    ++sidebarShowRequest_;
    emit changed(Field::sidebarShowRequest);
}

void WindowRequests::requestQueueKeyboard()
{
    ++queueKeyboardRequest_;
    emit changed(Field::queueKeyboardRequest);
}

void WindowRequests::setQuickViewActive(bool active)
{
    store(quickViewActive_, active, Field::quickViewActive);
}

void WindowRequests::setShowsOnlyFocusedPane(bool only)
{
    store(showsOnlyFocusedPane_, only, Field::showsOnlyFocusedPane);
}

void WindowRequests::setQuickLookURL(std::optional<QUrl> url)
{
    store(quickLookURL_, std::move(url), Field::quickLookURL);
}

void WindowRequests::setChecksums(std::shared_ptr<ChecksumModel> model)
{
    store(checksums_, std::move(model), Field::checksums);
}

void WindowRequests::setCompare(std::shared_ptr<CompareModel> model)
{
    store(compare_, std::move(model), Field::compare);
}

void WindowRequests::setSearch(std::shared_ptr<SearchModel> model)
{
    store(search_, std::move(model), Field::search);
}

void WindowRequests::setViewer(std::shared_ptr<ViewerModel> model)
{
    store(viewer_, std::move(model), Field::viewer);
}

void WindowRequests::setSync(std::shared_ptr<SyncModel> model)
{
    store(sync_, std::move(model), Field::sync);
}

void WindowRequests::setKeyReferenceRequest(bool requested)
{
    store(keyReferenceRequest_, requested, Field::keyReferenceRequest);
}

void WindowRequests::setDrivesRequest(bool requested)
{
    store(drivesRequest_, requested, Field::drivesRequest);
}

void WindowRequests::setHotlistRequest(bool requested)
{
    store(hotlistRequest_, requested, Field::hotlistRequest);
}

void WindowRequests::setIsNamingTabSet(bool naming)
{
    store(isNamingTabSet_, naming, Field::isNamingTabSet);
}

void WindowRequests::setPendingNewConnection(bool pending)
{
    store(pendingNewConnection_, pending, Field::pendingNewConnection);
}

void WindowRequests::requestNewConnection()
{
    // The flag comes before the counter, so whoever reacts to the sidebar request already sees the
    // pending connection. If the flag is still true, only the counter signals.
    setPendingNewConnection(true);
    requestSidebarShow();
}

} // namespace corvane
