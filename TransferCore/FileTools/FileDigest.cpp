/*
 * Computes file digests as a stream and checks listed files against them. digest forwards to
 * digestWithProgress, which feeds one DigestState chunk by chunk until the reader runs dry. verify
 * resolves each listed path, looks it up, digests it and compares the texts, turning the
 * exceptions of those steps into outcomes so that one bad file does not end the run.
 */
#include "TransferCore/FileTools/FileDigest.h"

#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {

FileDigest::Outcome FileDigest::Outcome::differed(std::string expected, std::string found)
{
    return {Kind::differed, std::move(expected), std::move(found), {}};
}

FileDigest::Outcome FileDigest::Outcome::unreadable(std::string reason)
{
    return {Kind::unreadable, {}, {}, std::move(reason)};
}

std::string FileDigest::digest(const std::string &path, Algorithm algorithm, FileService &service,
                               std::stop_token stop) const
{
    return digestWithProgress(path, algorithm, service, {}, std::move(stop));
}

std::string FileDigest::digestWithProgress(const std::string &path, Algorithm algorithm, FileService &service,
                                           const Progress &progress, std::stop_token stop) const
{
    const ReaderScope reader(service.openReader(path, 0, stop));
    DigestState state(algorithm);
    std::int64_t total = 0;
    throwIfStopRequested(stop);
    for (;;) {
        const Bytes chunk = (*reader).read(chunkSize, stop);
        // An empty chunk means the end, so an empty file yields the digest of no bytes and
        // progress is never called.
        if (chunk.empty())
            break;
        state.update(chunk);
        total += static_cast<std::int64_t>(chunk.size());
        if (progress)
            progress(total);
        // A stop noticed after the last chunk still throws, although all the content has been fed.
        throwIfStopRequested(stop);
    }
    return state.finish();
}

std::vector<FileDigest::Verification> FileDigest::verify(const std::vector<Line> &lines,
                                                         const std::string &folder, Algorithm algorithm,
                                                         FileService &service, const FileStarted &fileStarted,
                                                         std::stop_token stop) const
{
    std::vector<Verification> verifications;
    verifications.reserve(lines.size());
    bool stopped = false;
    for (const auto &line : lines) {
        stopped = stopped || stop.stop_requested();
        // Stored as unchecked first, so each early continue below still leaves one result for its
        // line.
        Verification &verification =
            verifications.emplace_back(Verification{line.relativePath, Outcome::unchecked()});
        if (stopped)
            continue;
        if (fileStarted)
            fileStarted(line.relativePath);
        const auto path = resolvedPath(line.relativePath, folder);
        if (!path) {
            verification.outcome = Outcome::unreadable("that name would point outside this folder");
            continue;
        }
        // Looked up before opening, which is what tells a missing file from one that exists but
        // fails while being read.
        try {
            service.stat(*path, stop);
        } catch (const std::exception &) {
            verification.outcome = Outcome::missing();
            continue;
        }
        std::string found;
        try {
            found = digest(*path, algorithm, service, stop);
        } catch (const TransferError &error) {
            // The flag outlives this iteration: a cancelled read leaves this line and all later
            // ones unchecked, while another error marks just this file.
            stopped = error.category() == TransferErrorCategory::cancelled;
            verification.outcome = stopped ? Outcome::unchecked() : Outcome::unreadable(error.message());
            continue;
        } catch (const std::exception &error) {
            verification.outcome = Outcome::unreadable(error.what());
            continue;
        }
        // Both texts get the same case, so a listed CRC-32 of "1a2b3c4d" matches a computed
        // "1A2B3C4D".
        const auto cased = [algorithm](std::string_view digest) {
            return algorithm == Algorithm::crc32 ? asciiUppercased(digest) : asciiLowercased(digest);
        };
        std::string expected = cased(line.digest);
        found = cased(found);
        // The condition is evaluated before either branch, so expected is still intact when
        // compared and is moved from only on a mismatch.
        verification.outcome =
            expected == found ? Outcome::matched() : Outcome::differed(std::move(expected), found);
    }
    return verifications;
}

} // namespace corvane
