/*
 * Measures a folder tree by recursive listing: measure starts measureAt at level 0, and each call
 * adds its own file entries and its subfolders' results into one DirectorySize. A failed listing
 * comes back as a count and a stop or depth cut as a cleared finished flag, so one bad folder
 * costs only its own share and its siblings are still walked.
 */
#include "TransferCore/FileTools/DirectorySizer.h"

#include "TransferCore/FileTools/SaturatingSum.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"

namespace corvane {

DirectorySizer::DirectorySizer(FileService &fileService, int maxDepth, DescendsInto descendsInto)
    : fileService_(fileService), maxDepth_(maxDepth), descendsInto_(std::move(descendsInto))
{}

DirectorySize DirectorySizer::measure(const std::string &path, std::stop_token stop) const
{
    return measureAt(path, 0, stop);
}

DirectorySize DirectorySizer::measureAt(const std::string &path, int level, const std::stop_token &stop) const
{
    const DirectorySize unfinished{.finished = false};
    // With maxDepth_ 2, levels 0 to 2 are listed, and a folder at level 3 returns zero counts,
    // unfinished.
    if (stop.stop_requested() || level > maxDepth_)
        return unfinished;
    std::vector<RemoteEntry> entries;
    try {
        entries = fileService_.listDirectory(path, stop);
    } catch (const TransferError &error) {
        // A listing cut off by the stop is no unreadable folder.
        if (error.category() == TransferErrorCategory::cancelled)
            return unfinished;
        return DirectorySize{.unreadable = 1};
    } catch (const std::exception &) {
        return DirectorySize{.unreadable = 1};
    }
    DirectorySize total;
    for (const auto &entry : entries) {
        if (stop.stop_requested()) {
            total.finished = false;
            return total;
        }
        if (entry.kind == RemoteEntry::Kind::file) {
            ++total.files;
            if (entry.size)
                total.bytes = saturatingAdd(total.bytes, *entry.size);
            else
                ++total.unknownSizes;
        } else if (entry.kind == RemoteEntry::Kind::directory && !PathSafety::checkName(entry.name)) {
            const std::string child = PathText::join(path, entry.name);
            // An empty function lets the walk into every folder; calling it untested would throw
            // std::bad_function_call.
            if (descendsInto_ && !descendsInto_(child))
                continue;
            const DirectorySize inner = measureAt(child, level + 1, stop);
            total.bytes = saturatingAdd(total.bytes, inner.bytes);
            total.files += inner.files;
            total.unreadable += inner.unreadable;
            total.unknownSizes += inner.unknownSizes;
            // One unfinished subfolder marks each folder above it unfinished, but the loop still
            // goes on to the remaining entries.
            total.finished = total.finished && inner.finished;
        }
    }
    return total;
}

} // namespace corvane
