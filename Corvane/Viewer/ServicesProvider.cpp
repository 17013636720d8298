/*
 * Offers the focused pane's selected local files to the clipboard and to desktop applications.
 * Both menu routes take the file URLs on the calling thread, work out the services in the
 * background with servicesFor, and build the rows in fillMenu, whose actions end in copyAsFiles or
 * openWith. A row acts on the files selected when its menu was asked for, even if the selection
 * has changed since.
 */
#include "Corvane/Viewer/ServicesProvider.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/LocalFiles.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Threads/Background.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>

#include <algorithm>
#include <set>

namespace corvane {
namespace {

QStringList localPaths(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &file : files)
        paths.push_back(file.toLocalFile());
    return paths;
}

} // namespace

ServicesProvider::ServicesProvider(const ServicesModels &models, QObject *parent)
    : QObject(parent), sides_(models.sides), messages_(models.messages), requests_(models.requests)
{}

const QStringList &ServicesProvider::sendTypes()
{
    // The order counts: writeSelection takes index 0 for the URL form and index 1 for the path
    // form.
    static const QStringList types{QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
    return types;
}

void ServicesProvider::attach(QWidget *window)
{
    if (window_ != window)
        window_ = window;
}

void ServicesProvider::attachToMainWindow()
{
    attach(requests_.mainWindow());
}

QList<QUrl> ServicesProvider::selectedFileURLs() const
{
    const PaneModel &pane = sides_.focusedPane();
    if (!isOnLocalDisk(pane))
        return {};
    QList<QUrl> files;
    for (const std::string &path : pane.selection().targetPaths())
        files.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    return files;
}

bool ServicesProvider::writeSelection(const QList<QUrl> &files, QMimeData &pasteboard,
                                      const QStringList &types)
{
    const bool asURLs = types.contains(sendTypes()[0]);
    const bool asPaths = types.contains(sendTypes()[1]);
    if (files.isEmpty() || !(asURLs || asPaths))
        return false;
    // Clearing comes first, since it would otherwise drop the formats written below.
    pasteboard.clear();
    if (asURLs)
        pasteboard.setUrls(files);
    // Files /a/x and /a/y become two lines, with no line break after the last.
    if (asPaths)
        pasteboard.setText(localPaths(files).join(QLatin1Char('\n')));
    return true;
}

ServicesProvider::Services ServicesProvider::servicesFor(const QList<QUrl> &files)
{
    // One runnable withdraws the whole selection: the empty files in the result make fillMenu show
    // its disabled row.
    if (std::ranges::any_of(
            files, [](const QUrl &file) { return isLocalRunnable(file.toLocalFile().toStdString()); }))
        return {};
    Services services{files, {}};
    const QMimeDatabase types;
    std::vector<QString> seen;
    // Intersects the applications over the distinct types. For a PNG, another PNG and a PDF, the
    // PNG list is taken, the second PNG is skipped, and then whatever is not in the PDF list is
    // erased.
    for (const QUrl &file : files) {
        const QString type = types.mimeTypeForFile(file.toLocalFile()).name();
        if (std::ranges::find(seen, type) != seen.end())
            continue;
        const std::vector<OpenWith::Application> opening = OpenWith::applicationsFor(type);
        // Asks whether this is the first type, not whether the list is empty: an intersection that
        // has run empty must stay empty and not start afresh from the next type.
        if (seen.empty()) {
            services.applications = opening;
        } else {
            // Applications are matched by id, and erasing keeps the order of the first type's
            // list.
            std::erase_if(services.applications, [&opening](const OpenWith::Application &application) {
                return std::ranges::find(opening, application.id(), &OpenWith::Application::id) ==
                       opening.end();
            });
        }
        seen.push_back(type);
    }
    return services;
}

void ServicesProvider::fillMenu(QMenu &menu, const Services &services)
{
    menu.clear();
    if (services.files.isEmpty()) {
        menu.addAction(tr("No Program Takes These Files"))->setEnabled(false);
        return;
    }
    // The actions fire after this call has returned, so they capture copies and not the `services`
    // reference.
    const QList<QUrl> files = services.files;
    connect(menu.addAction(tr("Copy as Files")), &QAction::triggered, this,
            [this, files] { copyAsFiles(files); });
    if (services.applications.empty())
        return;
    menu.addSeparator();
    for (const OpenWith::Application &application : services.applications) {
        QAction *action = menu.addAction(application.name());
        action->setData(application.id());
        connect(action, &QAction::triggered, this,
                [this, application, files] { openWith(application, files); });
    }
}

void ServicesProvider::fillMenuLater(QMenu &menu)
{
    menu.clear();
    menu.addAction(tr("Looking for Programs…"))->setEnabled(false);
    // The capture reads the selection here, on the calling thread; the background task gets only
    // the finished list. The menu may be destroyed meanwhile, hence the QPointer.
    runInBackground(
        &menu, [files = selectedFileURLs()](std::stop_token) { return servicesFor(files); },
        [this, menu = QPointer<QMenu>(&menu)](Outcome<Services> services) {
            if (menu && services.succeeded())
                fillMenu(*menu, services.value());
        });
}

void ServicesProvider::copyAsFiles(const QList<QUrl> &files)
{
    // The clipboard takes ownership only in setMimeData, so a refused selection has to be deleted
    // here.
    auto *data = new QMimeData;
    if (!writeSelection(files, *data, sendTypes())) {
        delete data;
        return;
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void ServicesProvider::openWith(const OpenWith::Application &application, const QList<QUrl> &files)
{
    runInBackground(
        this,
        [application, paths = localPaths(files)](std::stop_token) {
            QString error;
            // An empty string means the application started, and then no message is set.
            return application.launch(paths, &error) ? QString() : error;
        },
        [this, name = application.name()](Outcome<QString> outcome) {
            if (outcome.succeeded() && !outcome.value().isEmpty())
                messages_.setMessage(AppMessage::operationFailure,
                                     tr("%1 could not be started: %2").arg(name, outcome.value()));
        });
}

void ServicesProvider::popUpServicesMenu(QPoint point, bool atMouse)
{
    // window_ is a QPointer, so this also covers an attached window that has been destroyed.
    if (window_)
        popUp(point, atMouse);
}

void ServicesProvider::popUpServicesMenu(std::optional<QPoint> point)
{
    // Tested before the window is, so a replacement is called even while no window is attached.
    if (replacedPopUp_) {
        replacedPopUp_(point);
        return;
    }
    // Without a point, QPoint() only fills the parameter; popUp then reads the mouse position
    // instead.
    popUpServicesMenu(point.value_or(QPoint()), !point.has_value());
}

void ServicesProvider::replacePopUp(PopUp popUp)
{
    replacedPopUp_ = std::move(popUp);
}

void ServicesProvider::popUp(QPoint point, bool atMouse)
{
    // If a second request comes while the first is still being read, the first one's ticket is no
    // longer current and its result is dropped.
    const std::int64_t ticket = popUps_.advance();
    // The point is in the window's content: a main window's central widget, else the window itself.
    QWidget *content = window_;
    if (auto *main = qobject_cast<QMainWindow *>(window_.data()); main && main->centralWidget())
        content = main->centralWidget();
    // The position is fixed before the background work, so moving the mouse meanwhile does not
    // move the menu.
    const QPoint at = atMouse ? QCursor::pos() : content->mapToGlobal(point);
    runInBackground(
        this, [files = selectedFileURLs()](std::stop_token) { return servicesFor(files); },
        [this, ticket, at](Outcome<Services> services) {
            // The window is checked again because it may have gone while the services were read.
            if (!popUps_.isCurrent(ticket) || !window_ || !services.succeeded())
                return;
            if (shownMenu_)
                shownMenu_->close();
            auto *menu = new QMenu(window_);
            fillMenu(*menu, services.value());
            // The focus goes back where it was once the menu closes, whatever was chosen; the chosen row's
            // action runs before the menu goes.
            connect(menu, &QMenu::aboutToHide, this,
                    [menu, focus = QPointer<QWidget>(QApplication::focusWidget())] {
                        if (focus)
                            focus->setFocus(Qt::PopupFocusReason);
                        menu->deleteLater();
                    });
            shownMenu_ = menu;
            menu->popup(at);
        });
}

} // namespace corvane
