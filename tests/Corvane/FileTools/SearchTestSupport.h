#pragma once

// What the find-files tests share: a pane over the test's own folder, files made there with chosen sizes and
// modification times, a listing of a made-up folder of many files, folders that refuse to be listed, and
// runs of a model waited for to their end.

#include "Corvane/FileTools/SearchModel.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"

#include <filesystem>
#include <set>
#include <sstream>

namespace corvane::test {

// The local disk, whose chosen folders cannot be listed.
class RefusingFoldersService final : public LocalDiskPassThrough {
public:
    explicit RefusingFoldersService(std::set<std::string> refused) : refused_(std::move(refused)) {}
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        if (refused_.contains(path))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "permission denied");
        return LocalDiskPassThrough::listDirectory(path, stop);
    }

private:
    std::set<std::string> refused_;
};

// A folder "/many" of `count` files named f0, f1, ... of 10 bytes each, and nothing else.
class ManyFilesService final : public FileService {
public:
    explicit ManyFilesService(int count) : count_(count) {}
    Capabilities capabilities() const override { return {}; }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token) override
    {
        if (path != "/many")
            throw TransferError(TransferErrorCategory::notFound, std::nullopt, "not found");
        std::vector<RemoteEntry> entries;
        for (int index = 0; index < count_; ++index)
            entries.push_back(
                {"f" + std::to_string(index), RemoteEntry::Kind::file, 10, std::nullopt, std::nullopt});
        return entries;
    }
    RemoteEntry stat(const std::string &, std::stop_token) override { throw unsupported(); }
    void makeDirectory(const std::string &, std::stop_token) override { throw unsupported(); }
    void remove(const std::string &, std::stop_token) override { throw unsupported(); }
    void rename(const std::string &, const std::string &, std::stop_token) override { throw unsupported(); }

private:
    static TransferError unsupported()
    {
        return TransferError(TransferErrorCategory::unsupportedOperation, std::nullopt, "unsupported");
    }
    int count_;
};

// The paths below `folder` that `command` (run there by sh, printing paths that start with "./") prints,
// sorted.
inline std::set<std::string> foundByShell(const std::string &folder, const std::string &command)
{
    const CommandOutput output = runCommandIn(folder, {"sh", "-c", command});
    std::set<std::string> paths;
    std::istringstream lines(output.standardOutput);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("./"))
            paths.insert(line.substr(2));
    return paths;
}

// The relative paths of the model's results, sorted.
inline std::set<std::string> resultPaths(const SearchModel &model)
{
    std::set<std::string> paths;
    for (const auto &each : model.results())
        paths.insert(each.relativePath);
    return paths;
}

class SearchFolderTest : public ChecksumFolderTest {
protected:
    // A file of `size` bytes of `filler` (and `text` in front), modified `daysAgo` days ago.
    void makeSizedFile(const std::string &relative, std::size_t size, int daysAgo,
                       const std::string &text = {})
    {
        std::string content = text;
        if (content.size() < size)
            content.append(size - content.size(), 'x');
        makeFile(relative, content);
        std::filesystem::last_write_time(path(relative), std::filesystem::file_time_type::clock::now() -
                                                             std::chrono::days(daysAgo));
    }

    static void runToEnd(SearchModel &model)
    {
        model.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching(); }, 60'000));
    }

    static std::set<std::string> found(const SearchModel &model) { return resultPaths(model); }

    std::set<std::string> shellFound(const std::string &command) const
    {
        return foundByShell(folder.path().string(), command);
    }
};

} // namespace corvane::test
