// Remote editing in the application: the one model over the "RemoteEdits" folder, reaching the saved
// servers through the connection model and sending its saves through the queue's guarded upload.

#include "Corvane/AppModel.h"
#include "TransferCore/Execution/OpenDisposition.h"
#include "TransferCore/PathText.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvane {

namespace {

// Until the desktop's own opener is given: documents, pictures and media open with the desktop's default
// application; everything else (scripts included) is only shown, by opening its folder.
bool openWithDesktop(const std::string &path)
{
    if (openDispositionForName(PathText::lastComponent(path)) == OpenDisposition::open &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        return true;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(PathText::folderOf(path))));
    return false;
}

} // namespace

std::unique_ptr<RemoteEditModel> AppModel::makeRemoteEditModel()
{
    // The functions hold this model without owning it; the remote-edit model goes first anyway.
    const QPointer<AppModel> self = this;
    RemoteEditModel::Functions functions;
    functions.service = [self](const Uuid &profileID) {
        return self ? self->remoteEditService(profileID)
                    : QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(
                          std::make_exception_ptr(TransferError::cancelled()));
    };
    functions.serverName = [self](const Uuid &profileID) {
        return self ? self->remoteEditServerName(profileID) : tr("a server");
    };
    functions.upload = [self](std::string localPath, std::string remotePath, Uuid profileID,
                              TargetExpectation expectation) {
        return self ? self->remoteEditUpload(std::move(localPath), std::move(remotePath), profileID,
                                             std::move(expectation))
                    : QtFuture::makeReadyFuture(false);
    };
    functions.opener = openWithDesktop;
    return std::make_unique<RemoteEditModel>(
        RemoteEditWorkspace{remoteEditsFolder_.string(), RemoteEditWorkspace::defaultMaximumBytes},
        std::move(functions));
}

} // namespace corvane
