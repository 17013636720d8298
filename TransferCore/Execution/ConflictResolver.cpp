/*
 * Decides what happens at a target path in two stages. What stands there is weighed against the
 * kind of the source first, which settles absent and unreadable targets and every case with a
 * folder on either side. The conflict policy is consulted only when a file meets an existing entry
 * that is no folder, and keep-both then searches for a free name.
 */
#include "TransferCore/Execution/ConflictResolver.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <cstdint>
#include <unordered_set>

namespace corvane::ConflictResolver {
namespace {

interaction::ResolveConflict question(std::string_view path, ConflictPolicy policy,
                                      const ConflictComparison &comparison)
{
    return {std::string(path), policy, comparison};
}

ConflictOutcome replaceIfNewer(std::string_view path, const ConflictComparison &comparison)
{
    // With the tolerance of 2 seconds, a source 3 seconds newer replaces the target and one 3
    // seconds older is skipped; exactly 2 seconds apart is a tie, which falls through to the
    // question.
    switch (comparison.newerSide(newerToleranceSeconds)) {
    case ConflictComparison::Side::source:
        return ConflictOutcome::proceed();
    case ConflictComparison::Side::target:
        return ConflictOutcome::skip();
    case ConflictComparison::Side::indistinguishable:
        break;
    }
    return ConflictOutcome::ask(question(path, ConflictPolicy::replaceIfNewer, comparison));
}

} // namespace

ConflictOutcome resolve(SourceKind sourceKind, const PathObservation &existing, std::string_view path,
                        ConflictPolicy policy, const std::vector<std::string> &existingNames,
                        const std::optional<SourceSnapshot> &source)
{
    switch (existing.kind) {
    case PathObservation::Kind::absent:
        return ConflictOutcome::proceed();
    case PathObservation::Kind::unreadable:
        return ConflictOutcome::refuse(
            "the destination could not be read, so a conflict cannot be ruled out");
    case PathObservation::Kind::present:
        break;
    }
    // Only a present observation gets this far, and it must carry its entry, which is read here
    // without a check.
    const RemoteEntry &entry = *existing.entry;
    if (entry.kind == RemoteEntry::Kind::directory) {
        // A folder meeting a folder goes ahead under every policy, even skip, because the existing
        // one is used and not replaced.
        if (sourceKind == SourceKind::directory)
            return ConflictOutcome::proceed();
        return ConflictOutcome::refuse("a directory already exists at the destination");
    }
    if (sourceKind == SourceKind::directory)
        return ConflictOutcome::refuse("a file already exists where the directory would go");

    // Without a snapshot the source's size and date stay empty, while the target's are still
    // passed on to the question.
    const ConflictComparison comparison{source ? source->size : std::nullopt,
                                        source ? source->modifiedAt : std::nullopt, entry.size,
                                        entry.modifiedAt};
    switch (policy) {
    case ConflictPolicy::ask:
        return ConflictOutcome::ask(question(path, ConflictPolicy::ask, comparison));
    case ConflictPolicy::skip:
        return ConflictOutcome::skip();
    case ConflictPolicy::replace:
        return ConflictOutcome::proceed();
    case ConflictPolicy::replaceIfNewer:
        return replaceIfNewer(path, comparison);
    case ConflictPolicy::keepBoth:
        break;
    }
    return ConflictOutcome::renameTo(freeName(PathText::lastComponent(path), existingNames));
}

std::string freeName(std::string_view name, const std::vector<std::string> &existingNames)
{
    // Holds folded keys, so names that differ only in case or composition count as taken, as they
    // would collide on a file system that ignores case.
    std::unordered_set<std::string> taken;
    taken.reserve(existingNames.size());
    for (const auto &existing : existingNames)
        taken.insert(foldedNameKey(existing));

    const auto parts = FileNameParts::split(name);
    const std::string suffix = parts.extension.empty() ? std::string() : "." + parts.extension;
    // Candidates differ in their digits, which folding keeps, so each has its own key: one of the first
    // taken.size() + 1 candidates is free.
    for (std::int64_t counter = 2;; ++counter) {
        // For "report.txt" with "Report 2.TXT" and "report 3.txt" present, counters 2 and 3 are
        // taken and "report 4.txt" is returned.
        std::string candidate = parts.stem + " " + std::to_string(counter) + suffix;
        if (!taken.contains(foldedNameKey(candidate)))
            return candidate;
    }
}

} // namespace corvane::ConflictResolver
