#pragma once

// What the checksum tests share: a pane on this computer over the test's own folder, files made in it, the
// standard tools run there, and runs of a model waited for to their end.

#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/PathText.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LocalDiskPassThrough.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane::test {

// The local disk, whose lookups are denied as a server may deny them.
class DenyingStatService final : public LocalDiskPassThrough {
public:
    RemoteEntry stat(const std::string &, std::stop_token) override
    {
        throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "permission denied");
    }
};

// Another service seen from a folder of its own, as if that folder were the root.
class RootedService final : public FileService {
public:
    RootedService(std::shared_ptr<FileService> inner, std::string root)
        : inner_(std::move(inner)), root_(std::move(root))
    {}
    Capabilities capabilities() const override { return inner_->capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectory(inside(path), stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        return inner_->stat(inside(path), stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        inner_->makeDirectory(inside(path), stop);
    }
    void remove(const std::string &path, std::stop_token stop) override
    {
        inner_->remove(inside(path), stop);
    }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        inner_->rename(inside(from), inside(to), stop);
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        return inner_->openReader(inside(path), offset, stop);
    }
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        return inner_->openWriter(inside(path), offset, stop);
    }

private:
    std::string inside(const std::string &path) const { return root_ + path; }

    std::shared_ptr<FileService> inner_;
    std::string root_;
};

class ChecksumFolderTest : public PaneTest {
protected:
    void SetUp() override
    {
        local = std::make_shared<LocalFileService>();
        pane = std::make_unique<PaneModel>("Local", local, folder.path().string(), *defaults);
    }

    std::string path(const std::string &relative) const { return (folder.path() / relative).string(); }

    ChecksumModel::Target target(const std::string &relative) const
    {
        const std::string full = path(relative);
        return {std::string(PathText::lastComponent(full)), full};
    }

    void makeFile(const std::string &relative, const std::string &content) const
    {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary | std::ios::trunc) << content;
    }

    void appendLine(const std::string &relative, const std::string &line) const
    {
        std::ofstream(path(relative), std::ios::binary | std::ios::app) << line << '\n';
    }

    std::string readFile(const std::string &relative) const
    {
        std::ostringstream content;
        content << std::ifstream(path(relative), std::ios::binary).rdbuf();
        return content.str();
    }

    // Runs a program in the folder (or its `subfolder`); its exit status, -1 when it did not run.
    int runTool(const std::vector<std::string> &command, const std::string &subfolder = {}) const
    {
        return exitCodeIn(path(subfolder), command);
    }

    static void hashToEnd(ChecksumModel &model)
    {
        model.hash();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }, 30'000));
    }
    static void verifyToEnd(ChecksumModel &model)
    {
        model.verify();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }, 30'000));
    }

    TempFolder folder;
    std::shared_ptr<LocalFileService> local;
    std::unique_ptr<PaneModel> pane;
};

} // namespace corvane::test
