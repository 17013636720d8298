// GLib first: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "Platform/OpenWith.h"

#include <QFile>

namespace corvane::OpenWith {

namespace {

// GIO may give null for an absent text, such as the id of an application without one; it becomes
// an empty string.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

bool Application::launch(const QString &path, QString *error) const
{
    return launch(QStringList{path}, error);
}

bool Application::launch(const QStringList &paths, QString *error) const
{
    auto *info = static_cast<GAppInfo *>(info_.get());
    // A default-made Application holds no GAppInfo; the launch fails and `error` is left as it
    // was.
    if (!info)
        return false;
    GList *files = nullptr;
    // encodeName gives the path in the file system's own encoding, and appending keeps the
    // caller's order.
    for (const QString &path : paths)
        files = g_list_append(files, g_file_new_for_path(QFile::encodeName(path).constData()));
    GError *failure = nullptr;
    const bool launched = g_app_info_launch(info, files, nullptr, &failure);
    // The launch does not take over the list, so its files are released here, whether it succeeded
    // or not.
    g_list_free_full(files, g_object_unref);
    if (failure) {
        if (error)
            *error = text(failure->message);
        g_error_free(failure);
    }
    return launched;
}

std::vector<Application> applicationsFor(const QString &mimeType)
{
    std::vector<Application> applications;
    const QByteArray type = mimeType.toUtf8();
    gchar *contentType = g_content_type_from_mime_type(type.constData());
    // Every item comes with a reference of its own, which the loop must either release or hand on.
    GList *found = g_app_info_get_all_for_type(contentType ? contentType : type.constData());
    g_free(contentType);
    for (GList *item = found; item; item = item->next) {
        auto *info = static_cast<GAppInfo *>(item->data);
        // Entries the desktop keeps out of its menus (NoDisplay, another desktop's only) stay out here too.
        if (!g_app_info_should_show(info)) {
            g_object_unref(info);
            continue;
        }
        Application application;
        application.id_ = text(g_app_info_get_id(info));
        application.name_ = text(g_app_info_get_display_name(info));
        // The list's reference goes over to the application.
        application.info_ = std::shared_ptr<void>(info, [](void *object) { g_object_unref(object); });
        applications.push_back(std::move(application));
    }
    // Frees the list's cells alone: the references in them were released or handed over in the
    // loop.
    g_list_free(found);
    return applications;
}

} // namespace corvane::OpenWith
