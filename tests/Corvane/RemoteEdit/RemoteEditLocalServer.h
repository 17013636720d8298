#pragma once

// A remote-edit model whose server is a folder of this computer, reached through the local file service, so
// that the model reads and writes real files. The upload does what the queue does for the model: it replaces
// only a file its expectation admits and gives the arrived file the copy's time; uploads can be held back
// until the test releases them. The opener records what it was handed; the watchers watch a folder where
// nothing happens, so checks run only when a test starts them.
//
// inStatus() brings a new edit of a server file (first "ours\n", then saved as "ours\nmine\n") to a status
// the way the model gets there.

#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// The queue's guarded replace, as far as the model can tell it apart: a file at the target is replaced only
// when the expectation admits it; the arrived file has the copy's time.
inline bool guardedLocalCopy(LocalFileService &server, const std::string &localPath,
                             const std::string &remotePath, const TargetExpectation &expectation)
{
    if (std::filesystem::exists(remotePath)) {
        const RemoteEntry found = server.stat(remotePath, {});
        if (!expectation.admits(found.size, found.modifiedAt))
            return false;
    }
    std::filesystem::copy_file(localPath, remotePath, std::filesystem::copy_options::overwrite_existing);
    server.setModificationTime(*server.stat(localPath, {}).modifiedAt, remotePath, {});
    return true;
}

class RemoteEditLocalServer : public testing::Test {
public: // table rows prepare the server through it
    using Kind = RemoteEditStatus::Kind;

    struct HeldUpload {
        std::shared_ptr<QPromise<bool>> promise;
        std::string localPath;
        std::string remotePath;
        TargetExpectation expectation;
    };

    RemoteEditLocalServer()
    {
        std::filesystem::create_directories(serverFolder);
        std::filesystem::create_directories(quietFolder);
    }

    RemoteEditModel &model()
    {
        if (!model_) {
            RemoteEditModel::Functions functions;
            functions.service = [this](const Uuid &) {
                if (serviceFailure)
                    return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(
                        std::make_exception_ptr(*serviceFailure));
                return QtFuture::makeReadyFuture(std::shared_ptr<FileService>(server));
            };
            functions.serverName = [](const Uuid &) { return QString("Test server"); };
            functions.upload = [this](std::string localPath, std::string remotePath, Uuid,
                                      TargetExpectation expectation) {
                ++uploads;
                if (!holdingUploads)
                    return QtFuture::makeReadyFuture(guardedCopy(localPath, remotePath, expectation));
                held.push_back({std::make_shared<QPromise<bool>>(), localPath, remotePath, expectation});
                held.back().promise->start();
                return held.back().promise->future();
            };
            functions.opener = [this](const std::string &path) {
                opened.push_back(path);
                return true;
            };
            functions.watcher = [this](const QString &, std::function<void()> onChange) {
                return DirectoryWatcher::make(QString::fromStdString(quietFolder.string()),
                                              std::move(onChange));
            };
            model_ = std::make_unique<RemoteEditModel>(
                RemoteEditWorkspace{workspaceRoot.string(), RemoteEditWorkspace::defaultMaximumBytes},
                std::move(functions));
        }
        return *model_;
    }

    bool guardedCopy(const std::string &localPath, const std::string &remotePath,
                     const TargetExpectation &expectation)
    {
        return guardedLocalCopy(*server, localPath, remotePath, expectation);
    }

    // Uploads from now on wait for releaseUpload().
    void holdUploads() { holdingUploads = true; }
    // Carries out the uploads held back, and holds no more.
    void releaseUpload()
    {
        holdingUploads = false;
        for (HeldUpload &upload : held) {
            upload.promise->addResult(guardedCopy(upload.localPath, upload.remotePath, upload.expectation));
            upload.promise->finish();
        }
        held.clear();
    }

    std::string serverFile(const std::string &name, const std::string &content)
    {
        const std::filesystem::path path = serverFolder / name;
        writeFile(path, content);
        return path.string();
    }

    // Starts editing `remotePath`; the new item.
    RemoteEditItem &started(const std::string &remotePath)
    {
        const std::optional<QString> failure = awaitedValue(model().start(profile, remotePath));
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_FALSE(model().items().empty());
        return *model().items().back();
    }

    static void append(const std::string &path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }

    // A new edit of the server file `name` brought to `kind`.
    RemoteEditItem &inStatus(Kind kind, const std::string &name = "notes.txt")
    {
        const std::string remote = serverFile(name, "ours\n");
        RemoteEditItem &item = started(remote);
        if (kind == Kind::editing)
            return item;
        append(item.session().workingPath, "mine\n");
        switch (kind) {
        case Kind::unsent:
            await(model().finishEditing(item));
            break;
        case Kind::uploading:
            holdUploads();
            model().checkAndSend(item);
            EXPECT_TRUE(QTest::qWaitFor([&] { return item.status().kind == Kind::uploading; }, 20'000));
            break;
        case Kind::conflict:
            writeFile(remote, "theirs, longer\n");
            await(model().checkAndSend(item));
            break;
        case Kind::remoteGone:
            std::filesystem::remove(remote);
            await(model().checkAndSend(item));
            break;
        case Kind::failed:
            serviceFailure = TransferError(TransferErrorCategory::network, std::nullopt, "could not connect");
            await(model().checkAndSend(item));
            serviceFailure.reset();
            break;
        case Kind::synced:
        case Kind::editing:
            await(model().checkAndSend(item));
            break;
        }
        EXPECT_EQ(item.status().kind, kind);
        return item;
    }

    TestApplication application;
    TempFolder folder;
    std::filesystem::path serverFolder = folder / "server";
    std::filesystem::path quietFolder = folder / "quiet";
    std::filesystem::path workspaceRoot = folder / "RemoteEdits";
    std::shared_ptr<LocalFileService> server = std::make_shared<LocalFileService>();
    ConnectionProfile profile =
        serverProfile("Test server", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "me");
    std::optional<TransferError> serviceFailure;
    bool holdingUploads = false;
    std::vector<HeldUpload> held;
    int uploads = 0;
    std::vector<std::string> opened;
    std::unique_ptr<RemoteEditModel> model_;
};

} // namespace corvane::test
