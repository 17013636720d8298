/*
 * Offers a URL list whose content is made at the first request for it. Listing the formats only
 * adds the type's name, while retrieveData runs the fetch to its end and keeps the result. That
 * state is mutable because QMimeData hands out its data through const methods.
 */
#include "Corvane/Viewer/PromisedFileMimeData.h"

#include "Corvane/Viewer/FetchProgressWindow.h"

namespace corvane {
namespace {

const QString uriListType = QStringLiteral("text/uri-list");

} // namespace

PromisedFileMimeData::PromisedFileMimeData(RemoteEntry entry, std::string path,
                                           std::shared_ptr<FileService> service, std::filesystem::path folder,
                                           PromiseReport report, QWidget *parent)
    : entry_(std::move(entry)), path_(std::move(path)), service_(std::move(service)),
      folder_(std::move(folder)), report_(std::move(report)), parent_(parent), fetch_(waitForPromisedFile)
{}

QStringList PromisedFileMimeData::formats() const
{
    QStringList offered = QMimeData::formats();
    if (!offered.contains(uriListType))
        offered.prepend(uriListType);
    return offered;
}

bool PromisedFileMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant PromisedFileMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != uriListType)
        return QMimeData::retrieveData(mimeType, type);
    if (!asked_) {
        // Set before the fetch, which may turn an event loop: a second request arriving meanwhile
        // gets an empty answer instead of starting another fetch.
        asked_ = true;
        file_ = fetch_(entry_, path_, service_, folder_, report_, parent_ ? parent_->window() : nullptr);
    }
    if (!file_)
        return {};
    // The list's own form: one URL and a line end; Qt turns it into URLs or text as the caller asks.
    return QVariant(file_->toEncoded() + "\r\n");
}

} // namespace corvane
