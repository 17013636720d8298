#pragma once

// What stands in for the desktop's Services menu: the local files selected in the focused pane handed to
// other programs. Linux has no Services menu, so the provider offers the services itself:
// - "Copy as Files": the files on the clipboard in the two send types, as `text/uri-list` and as their paths
//   in `text/plain`, one a line;
// - the desktop applications that open every selected file's MIME type (GIO's list for the first file's
//   type, keeping those that also open the others' types), started through GIO with the files in listing
//   order.
// popUpServicesMenu shows them in a menu over the pane and gives the focus back afterwards; the menu bar's
// "Services" submenu shows the same rows (fillMenu).
//
// The files are the focused pane's targets (marks in listing order, else the cursor's entry; none on the
// parent row), only for a pane on this computer that is not showing the inside of an archive. A selection
// that holds a runnable (a runnable name, or a file with an execute bit) is offered no service at all, as
// runnables are never handed to the desktop.
//
// GUI thread only; the applications and the execute bits are read on the background helper.

#include "Corvane/Threads/Background.h"
#include "Platform/OpenWith.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace corvane {

class AppMessages;
class PaneSides;
class WindowRequests;

// What the provider reaches: the focused pane's selection, the failure message, the main window. They must
// outlive it.
struct ServicesModels {
    PaneSides &sides;
    AppMessages &messages;
    WindowRequests &requests;
};

class ServicesProvider : public QObject {
    Q_OBJECT
public:
    // The services a selection is offered.
    struct Services {
        QList<QUrl> files;                               // in listing order; empty: no service applies
        std::vector<OpenWith::Application> applications; // those that open every file
    };

    // What pops the menu up in place of the desktop's menu, given the point in the content or none for the
    // mouse: a test's, to see where the menu would go.
    using PopUp = std::function<void(std::optional<QPoint> point)>;

    // One provider for the application model, which owns it.
    explicit ServicesProvider(const ServicesModels &models, QObject *parent = nullptr);

    // The types a service is handed the files in: "text/uri-list", then "text/plain" (the paths).
    static const QStringList &sendTypes();

    // Remembers `window`, over which the menu pops up. Nothing when it is the window already.
    void attach(QWidget *window);
    // Attaches the provider to the requests' main window, as it is now.
    void attachToMainWindow();
    QWidget *window() const { return window_; }

    // The file URLs a service would receive, as the header says.
    QList<QUrl> selectedFileURLs() const;

    // Writes `files` into `pasteboard` in those of `types` that are send types; false, leaving it untouched,
    // when there are no files or no such type.
    static bool writeSelection(const QList<QUrl> &files, QMimeData &pasteboard, const QStringList &types);

    // The services of `files`: blocking (reads the disk and the desktop entries), any thread.
    static Services servicesFor(const QList<QUrl> &files);

    // Fills `menu` with the rows of `services`: "Copy as Files", then the applications after a separator;
    // "No Services Apply", disabled, when there are no files.
    void fillMenu(QMenu &menu, const Services &services);
    // Fills `menu` with the services of the current selection once they are read ("Looking for Services…"
    // meanwhile).
    void fillMenuLater(QMenu &menu);

    // Pops the services of the focused pane's selection up over the attached window at `point` (in the
    // coordinates of its content: a main window's central widget, else the window), or at the mouse when
    // `atMouse`; the widget that had the focus has it again when
    // the menu closes. Nothing while the provider is attached to no window.
    void popUpServicesMenu(QPoint point, bool atMouse);
    // As popUpServicesMenu at `point`, or at the mouse given none; through the replaced pop-up when a test
    // replaced it.
    void popUpServicesMenu(std::optional<QPoint> point);
    void replacePopUp(PopUp popUp);

    // The menu last popped up, while it shows (for tests).
    QMenu *shownMenu() const { return shownMenu_; }

private:
    void copyAsFiles(const QList<QUrl> &files);
    void openWith(const OpenWith::Application &application, const QList<QUrl> &files);
    void popUp(QPoint point, bool atMouse);

    PaneSides &sides_;
    AppMessages &messages_;
    WindowRequests &requests_;
    PopUp replacedPopUp_;
    QPointer<QWidget> window_;
    QPointer<QMenu> shownMenu_;
    Generation popUps_; // a newer pop-up drops an older one whose services are still being read
};

} // namespace corvane
