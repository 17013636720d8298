/*
 * Decides pair by pair whether two files match by getting one digest string per side and testing
 * the strings for equality. A side ends as either a digest or a reason, and a reason on either
 * side leaves the pair undecided instead of counting as a difference. The left side normally runs
 * on its own thread while the calling thread does the right, and both have ended before the next
 * pair starts.
 */
#include "TransferCore/FileTools/ContentComparison.h"

#include "TransferCore/FileTools/SaturatingSum.h"
#include "TransferCore/TransferError.h"

#include <future>
#include <variant>

namespace corvane {
namespace {

constexpr std::string_view stoppedReason = "the comparison was stopped";

// A side's digest, or why it has none.
struct SideFailure {
    // A struct of its own, so that a reason and a digest, both plain text, remain distinct
    // alternatives in SideDigest.
    std::string reason;
};
using SideDigest = std::variant<std::string, SideFailure>;

SideDigest sideDigest(const FileDigest &digest, const std::string &path, FileService &service,
                      const std::stop_token &stop)
{
    if (service.capabilities().supports(Capability::serverChecksum)) {
        try {
            return service.checksum(path, std::nullopt, stop);
        } catch (const std::exception &) {
            // The service could not hash it: read it here instead.
        }
    }
    try {
        // This has to stay SHA-256: the other side's digest may come from checksum(), and
        // compare() can only match strings made by the same algorithm.
        return digest.digest(path, DigestAlgorithm::sha256, service, stop);
    } catch (const TransferError &error) {
        if (error.category() == TransferErrorCategory::cancelled)
            return SideFailure{std::string(stoppedReason)};
        return SideFailure{path + " could not be read: " + error.message()};
    } catch (const std::exception &) {
        return SideFailure{path + " could not be read"};
    }
}

} // namespace

std::vector<ContentComparison::Outcome> ContentComparison::compare(const std::vector<Pair> &pairs,
                                                                   FileService &left, FileService &right,
                                                                   const Progress &progress,
                                                                   std::stop_token stop) const
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(pairs.size());
    for (const auto &pair : pairs) {
        if (stop.stop_requested()) {
            outcomes.push_back({pair.name, Result::notCompared(std::string(stoppedReason))});
            // Goes on instead of leaving the loop, so that the remaining pairs still get their
            // outcomes: three pairs stopped after the first give three outcomes.
            continue;
        }
        if (progress)
            progress(pair.name);
        // The left side on a worker of its own, the right one here: both files are read at once.
        std::future<SideDigest> leftSide;
        try {
            leftSide =
                std::async(std::launch::async, [&] { return sideDigest(digest, pair.leftPath, left, stop); });
        } catch (const std::system_error &) {
            // No thread to spare: the left side is hashed here first.
            std::promise<SideDigest> done;
            // A promise that is already fulfilled gives a ready future, so the code below takes
            // the left digest in the same way in both cases.
            done.set_value(sideDigest(digest, pair.leftPath, left, stop));
            leftSide = done.get_future();
        }
        const SideDigest rightDigest = sideDigest(digest, pair.rightPath, right, stop);
        // Waits for the worker, which uses this iteration's pair and the caller's services by
        // reference.
        const SideDigest leftDigest = leftSide.get();
        // The left side is looked at first, so when both sides failed only its reason is reported.
        if (const auto *failure = std::get_if<SideFailure>(&leftDigest))
            outcomes.push_back({pair.name, Result::notCompared(failure->reason)});
        else if (const auto *failure = std::get_if<SideFailure>(&rightDigest))
            outcomes.push_back({pair.name, Result::notCompared(failure->reason)});
        else
            outcomes.push_back(
                {pair.name, std::get<std::string>(leftDigest) == std::get<std::string>(rightDigest)
                                ? Result::identical()
                                : Result::differs()});
    }
    return outcomes;
}

std::optional<std::int64_t> ContentComparison::totalBytes(const std::vector<Pair> &pairs)
{
    std::int64_t total = 0;
    for (const auto &pair : pairs) {
        if (!pair.bytes)
            return std::nullopt;
        total = saturatingAdd(total, *pair.bytes);
    }
    return total;
}

} // namespace corvane
