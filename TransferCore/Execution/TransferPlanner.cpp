/*
 * Expands a folder into a transfer plan by recursion and adds up the bytes a plan will move. A
 * PlanWalk lives for one plan() call: walk() lists a folder, classifies its entries and calls
 * itself for subfolders, and the results gather in the one shared plan_, which take() hands over
 * at the end. Failures and refusals go through skip() into that same plan, so one bad folder does
 * not keep its siblings from being walked.
 */
#include "TransferCore/Execution/TransferPlanner.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

class PlanWalk {
public:
    PlanWalk(FileService &service, std::int64_t maxDepth, std::stop_token stop,
             const std::function<void(const TransferPlan &)> &onFolderListed)
        : service_(service), maxDepth_(maxDepth), stop_(std::move(stop)), onFolderListed_(onFolderListed)
    {}

    void walk(const std::string &path, const std::string &relativePath, std::int64_t level)
    {
        // The depth test comes before the stop test, so a folder that is too deep is reported as
        // such even after a stop. With maxDepth 1, the root (level 0) and its subfolders (level 1)
        // are listed, and a folder at level 2 is skipped.
        if (level > maxDepth_)
            return skip(path, SkippedEntry::Reason::depthLimitReached());
        if (stop_.stop_requested())
            return skip(path, SkippedEntry::Reason::unreadable(TransferErrorCategory::cancelled));
        std::vector<RemoteEntry> entries;
        try {
            entries = service_.listDirectory(path, stop_);
        } catch (const TransferError &error) {
            return skip(path, SkippedEntry::Reason::unreadable(error.category()));
        } catch (...) {
            logCurrentFailure("TransferPlanner", "a folder could not be listed");
            return skip(path, SkippedEntry::Reason::unreadable(TransferErrorCategory::protocolFailure));
        }

        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const RemoteEntry &entry : entries)
            names.push_back(entry.name);
        const std::vector<std::vector<std::string>> collisions = PathSafety::caseCollisions(names);

        for (const RemoteEntry &entry : entries) {
            if (const std::optional<UnsafeName> unsafe = PathSafety::checkName(entry.name)) {
                skip(path + "/" + entry.name, SkippedEntry::Reason::unsafe(*unsafe));
                continue;
            }
            const std::string child = PathText::join(path, entry.name);
            const std::string composed = toNFC(entry.name);
            // Both sides are composed, so different encodings of the same letters match, but case
            // still counts. In a group of "A.txt" and "a.txt", the entry "a.txt" reports only
            // "A.txt".
            const auto sameName = [&](const std::string &name) { return toNFC(name) == composed; };
            const auto group = std::ranges::find_if(
                collisions, [&](const auto &names) { return std::ranges::any_of(names, sameName); });
            if (group != collisions.end()) {
                std::vector<std::string> others;
                std::ranges::remove_copy_if(*group, std::back_inserter(others), sameName);
                skip(child, SkippedEntry::Reason::nameCollision(std::move(others)));
                continue;
            }
            const std::string childRelative =
                relativePath.empty() ? entry.name : relativePath + "/" + entry.name;
            switch (entry.kind) {
            case RemoteEntry::Kind::file:
                plan_.files.push_back({child, childRelative, entry.size, entry.modifiedAt, entry.permissions,
                                       entry.modifiedPrecision});
                break;
            case RemoteEntry::Kind::directory:
                // Recorded before the recursion so that a parent precedes its contents. It stays
                // in the list even if walk() then skips the folder for its depth, a stop or a
                // failed listing.
                plan_.directories.push_back(childRelative);
                if (entry.modifiedAt)
                    plan_.directoryDates.emplace(childRelative, *entry.modifiedAt);
                walk(child, childRelative, level + 1);
                break;
            case RemoteEntry::Kind::symlink:
                skip(child, SkippedEntry::Reason::symlink());
                break;
            case RemoteEntry::Kind::other:
                skip(child, SkippedEntry::Reason::unsupportedKind());
                break;
            }
        }
        // Reached after the subfolders, so inner folders report before their parent, and a skipped
        // folder does not report.
        if (onFolderListed_)
            onFolderListed_(plan_);
    }

    TransferPlan take() { return std::move(plan_); }

private:
    void skip(std::string path, SkippedEntry::Reason reason)
    {
        plan_.skipped.push_back({std::move(path), std::move(reason)});
    }

    FileService &service_;
    std::int64_t maxDepth_;
    std::stop_token stop_;
    const std::function<void(const TransferPlan &)> &onFolderListed_;
    TransferPlan plan_;
};

} // namespace

std::optional<std::int64_t> TransferPlan::totalBytes() const
{
    std::int64_t total = 0;
    for (const PlannedFile &file : files) {
        if (!file.size)
            return std::nullopt;
        // On overflow the builtin has already stored the wrapped sum, so total must be replaced. A
        // sum overflows only when both signs agree, so the sign of this size tells which end was
        // passed: the maximum plus 1 is held at the maximum.
        if (__builtin_add_overflow(total, *file.size, &total))
            total = *file.size > 0 ? std::numeric_limits<std::int64_t>::max()
                                   : std::numeric_limits<std::int64_t>::min();
    }
    return total;
}

TransferPlan TransferPlanner::plan(const std::string &root, std::stop_token stop) const
{
    PlanWalk walk(*fileService, maxDepth, std::move(stop), onFolderListed);
    walk.walk(root, "", 0);
    return walk.take();
}

} // namespace corvane
