/*
 * Carries out a planned batch rename inside one folder through the file service and reports which
 * files got their new name and which did not. The planned entries are first narrowed to those that
 * really change their name. The batch then takes one of two routes: straight from old to new name,
 * or through temporary names when a new name matches an old one in the batch. Both routes collect
 * into one shared result, and a file that fails is recorded without stopping the rest.
 */
#include "TransferCore/Rename/RenameRun.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/NameAvailability.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/Uuid.h"

#include <optional>

namespace corvane::RenameRun {
namespace {

using Kind = NameAvailability::Answer::Kind;

class Run {
public:
    Run(FileService &service, const std::string &folder) : service_(service), folder_(folder) {}

    // One rename per file is enough here, since no new name shares a fold key with an old name in
    // the batch, so the order of entries does not matter.
    void direct(const std::vector<RenamePlan::Entry> &kept)
    {
        for (const RenamePlan::Entry &entry : kept) {
            const auto source = path(entry.oldName);
            const auto target = path(entry.newName);
            // The order of the tests matters: both paths must exist before they are dereferenced,
            // and a taken target counts as a failure before any rename is tried.
            if (!source || !target || !isFree(*target) || !renamed(*source, *target)) {
                fail(entry);
                continue;
            }
            result_.completed.emplace_back(entry.newName, entry.oldName);
        }
    }

    // With "a" to "b" and "b" to "a", either direct rename would find its target taken. Moving
    // both aside first frees both names.
    void twoPhase(const std::vector<RenamePlan::Entry> &kept)
    {
        const std::string suffix = std::string(temporarySuffix) + newToken();
        struct Staged {
            std::string temporaryName;
            const RenamePlan::Entry *entry;
        };
        // The staged items point into `kept`, which must stay unchanged until the second loop
        // ends.
        std::vector<Staged> staged;
        for (const RenamePlan::Entry &entry : kept) {
            const std::string temporaryName = entry.oldName + suffix;
            const auto source = path(entry.oldName);
            const auto temporary = path(temporaryName);
            // A new name that cannot be used fails here, before its file leaves its old name.
            if (!source || !temporary || !path(entry.newName) || !renamed(*source, *temporary)) {
                fail(entry);
                continue;
            }
            staged.push_back({temporaryName, &entry});
        }
        // This loop starts only after every file has been tried in the first, so old names given
        // up by later entries are already free. A file that could not step aside still holds its
        // name, and an entry wanting it fails here.
        for (const Staged &item : staged) {
            const RenamePlan::Entry &entry = *item.entry;
            const auto temporary = path(item.temporaryName);
            const auto target = path(entry.newName);
            if (!temporary || !target) {
                fail(entry);
                continue;
            }
            if (!isFree(*target) || !renamed(*temporary, *target)) {
                moveBack(*temporary, entry.oldName);
                fail(entry);
                continue;
            }
            result_.completed.emplace_back(entry.newName, entry.oldName);
        }
    }

    // Empties the run's result, so call it once, last.
    Result take() { return std::move(result_); }

private:
    std::optional<std::string> path(const std::string &name) const
    {
        return PathSafety::childPath(folder_, name);
    }

    bool isFree(const std::string &target) const
    {
        return NameAvailability::check(service_, target, {}).kind == Kind::free;
    }

    bool renamed(const std::string &from, const std::string &to) const
    {
        try {
            service_.rename(from, to, {});
            return true;
        } catch (const std::exception &) {
            // Only the entry's old name is reported; the back-end's own words are not shown per file.
            return false;
        }
    }

    void moveBack(const std::string &temporary, const std::string &oldName) const
    {
        const auto original = path(oldName);
        if (!original)
            return;
        try {
            service_.rename(temporary, *original, {});
        } catch (const std::exception &error) {
            // The file keeps its temporary name and is reported under its old name by the caller.
            logIgnoredFailure("rename", "move back to the old name", error.what());
        }
    }

    void fail(const RenamePlan::Entry &entry) { result_.failures.push_back(entry.oldName); }

    FileService &service_;
    const std::string &folder_;
    Result result_;
};

} // namespace

std::vector<RenamePlan::Entry> keptEntries(const std::vector<RenamePlan::Entry> &entries)
{
    std::vector<RenamePlan::Entry> kept;
    for (const RenamePlan::Entry &entry : entries) {
        if (entry.willRename())
            kept.push_back(entry);
    }
    return kept;
}

// `kept` should come from `keptEntries`: neither route checks again for a problem or an unchanged
// name.
Result carryOut(FileService &service, const std::string &folder, const std::vector<RenamePlan::Entry> &kept)
{
    Run run(service, folder);
    if (RenamePlan::reusesOldNames(kept))
        run.twoPhase(kept);
    else
        run.direct(kept);
    return run.take();
}

std::string newToken()
{
    return Uuid::random().toString().substr(0, 8);
}

} // namespace corvane::RenameRun
