// Remote editing in the application: the one model over the "RemoteEdits" folder, reaching the saved
// servers through the connection model and sending its saves through the queue's guarded upload.

#include "Corvane/AppModel.h"

#include "Corvane/ConnectionModel.h"
#include "Corvane/FutureSteps.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "TransferCore/Execution/OpenDisposition.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Queue/TargetExpectation.h"

namespace corvane {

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
    // The desktop's opener, started on the background helper; the answer is what the name calls for (a
    // text file whose editor turns out missing is revealed after all).
    functions.opener = [self](const std::string &path) {
        if (!self)
            return false;
        const bool opens = openDispositionForName(PathText::lastComponent(path)) != OpenDisposition::reveal;
        whenResult(self->openLocalFile(path), self.data(), [self, path, opens](const Outcome<bool> &opened) {
            if (self && opens && !(opened.succeeded() && opened.value()))
                self->setMessage(
                    Message::operationFailure,
                    tr("Nothing on this computer could open %1, so it is shown in the file "
                       "manager instead.")
                        .arg(QString::fromStdString(std::string(PathText::lastComponent(path)))));
        });
        return opens;
    };
    return std::make_unique<RemoteEditModel>(
        RemoteEditWorkspace{remoteEditsFolder_.string(), RemoteEditWorkspace::defaultMaximumBytes},
        std::move(functions));
}

} // namespace corvane
