#pragma once

// What the main window follows: the window itself once shown, the requests commands and menus raise for it
// (the sidebar, the sheets' flags, quick view, only the focused side) and the models of the sheets it shows
// while they are set. Nothing here acts: the main window, its content and its sheets follow the changes, and
// the sheets clear what they answered when they close.
//
// Lives on the GUI thread; every member is called there. Observation: a setter stores silently an equal value
// and otherwise emits changed(field) once the new value is in place; a request counter changes at every
// raise.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace corvane {

class ChecksumModel;
class CompareModel;
class SearchModel;
class SyncModel;
class ViewerModel;

class WindowRequests : public QObject {
    Q_OBJECT
public:
    enum class Field {
        sidebarToggleRequest,
        sidebarShowRequest,
        quickViewActive,
        showsOnlyFocusedPane,
        quickLookURL,
        checksums,
        compare,
        search,
        viewer,
        sync,
        keyReferenceRequest,
        drivesRequest,
        hotlistRequest,
        isNamingTabSet,
        pendingNewConnection,
        mainWindow,
        queueKeyboardRequest,
    };
    Q_ENUM(Field)

    using QObject::QObject;

    // The main window, once it has shown; kept weakly. Questions to the user are presented on it, and the
    // keys and menus over it are served only there.
    QWidget *mainWindow() const;
    void setMainWindow(QWidget *window);

    // -- The window's arrangement --
    // Counters that commands raise by one to hide or show the server sidebar (each raise is a change).
    std::int64_t sidebarToggleRequest() const { return sidebarToggleRequest_; }
    void requestSidebarToggle();
    std::int64_t sidebarShowRequest() const { return sidebarShowRequest_; }
    void requestSidebarShow();
    // A counter the queue's command raises by one: the keyboard goes into the transfer queue, or back to the
    // focused pane when it is there.
    std::int64_t queueKeyboardRequest() const { return queueKeyboardRequest_; }
    void requestQueueKeyboard();
    // Quick view: the unfocused side shows the file under the focused pane's cursor.
    bool quickViewActive() const { return quickViewActive_; }
    void setQuickViewActive(bool active);
    // Only the focused side fills the panes' place.
    bool showsOnlyFocusedPane() const { return showsOnlyFocusedPane_; }
    void setShowsOnlyFocusedPane(bool only);
    // The file the preview window shows; none closes it, and closing the window sets none.
    const std::optional<QUrl> &quickLookURL() const { return quickLookURL_; }
    void setQuickLookURL(std::optional<QUrl> url);

    // -- The sheets' models: each sheet shows while its model is set; closing the sheet sets none --
    // The checksum tool.
    const std::shared_ptr<ChecksumModel> &checksums() const { return checksums_; }
    void setChecksums(std::shared_ptr<ChecksumModel> model);
    // The comparison by content.
    const std::shared_ptr<CompareModel> &compare() const { return compare_; }
    void setCompare(std::shared_ptr<CompareModel> model);
    // The find-files search.
    const std::shared_ptr<SearchModel> &search() const { return search_; }
    void setSearch(std::shared_ptr<SearchModel> model);
    // The viewer.
    const std::shared_ptr<ViewerModel> &viewer() const { return viewer_; }
    void setViewer(std::shared_ptr<ViewerModel> model);
    // The synchronisation sheet.
    const std::shared_ptr<SyncModel> &sync() const { return sync_; }
    void setSync(std::shared_ptr<SyncModel> model);

    // -- The sheets' flags: each asks for its sheet, which sets it false when it closes --
    // The keyboard reference.
    bool keyReferenceRequest() const { return keyReferenceRequest_; }
    void setKeyReferenceRequest(bool requested);
    // The drives sheet.
    bool drivesRequest() const { return drivesRequest_; }
    void setDrivesRequest(bool requested);
    // The "Go to" sheet.
    bool hotlistRequest() const { return hotlistRequest_; }
    void setHotlistRequest(bool requested);
    // The sheet that names a new tab layout.
    bool isNamingTabSet() const { return isNamingTabSet_; }
    void setIsNamingTabSet(bool naming);
    // The server sidebar opens the profile editor on a new server when this turns true, and sets it false.
    bool pendingNewConnection() const { return pendingNewConnection_; }
    void setPendingNewConnection(bool pending);
    // The new-connection command: pendingNewConnection becomes true, then sidebarShowRequest grows by one.
    void requestNewConnection();

signals:
    void changed(corvane::WindowRequests::Field field);

private:
    // Stores `value` in `stored` and tells of `field`, unless they are equal.
    template <typename T> void store(T &stored, T value, Field field);

    std::int64_t sidebarToggleRequest_ = 0;
    std::int64_t sidebarShowRequest_ = 0;
    std::int64_t queueKeyboardRequest_ = 0;
    bool quickViewActive_ = false;
    bool showsOnlyFocusedPane_ = false;
    std::optional<QUrl> quickLookURL_;
    std::shared_ptr<ChecksumModel> checksums_;
    std::shared_ptr<CompareModel> compare_;
    std::shared_ptr<SearchModel> search_;
    std::shared_ptr<ViewerModel> viewer_;
    std::shared_ptr<SyncModel> sync_;
    bool keyReferenceRequest_ = false;
    bool drivesRequest_ = false;
    bool hotlistRequest_ = false;
    bool isNamingTabSet_ = false;
    bool pendingNewConnection_ = false;
    QPointer<QWidget> mainWindow_;
};

} // namespace corvane
