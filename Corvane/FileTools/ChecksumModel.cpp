/*
 * Hashes files and verifies checksum files in background jobs, and brings their results back into
 * observed fields. beginRun() gives each run a generation and a stop source; the job works on
 * captured copies, and the callbacks compare the generation before they set anything. The saved
 * file's folder and the names in its lines both come from commonFolder(), so they fit together.
 * existingChecksumFile() and save() stand outside the runs: they answer through a future and
 * neither take a generation nor share the runs' stop source.
 */
#include "Corvane/FileTools/ChecksumModel.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Threads/RunStop.h"
#include "TransferCore/FileTools/ChecksumLineReader.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

QString errorText(const TransferError &error)
{
    return text(error.message());
}

} // namespace

ChecksumModel::ChecksumModel(PaneModel &pane, std::vector<Target> targets, QObject *parent)
    : QObject(parent), id_(Uuid::random()), pane_(&pane), targets_(std::move(targets)),
      service_(pane.service()), runStop_(std::make_shared<std::stop_source>())
{
    if (targets_.size() != 1)
        return;
    const std::string_view name = targets_.front().name;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return;
    // The last dot counts: archive.tar.SHA256 gives sha256. A name without a dot has left the
    // constructor already, in creating mode.
    const std::string extension = asciiLowercased(name.substr(dot + 1));
    for (const auto algorithm : allCases<FileDigest::Algorithm>()) {
        if (extension == fileExtension(algorithm)) {
            algorithm_ = algorithm;
            isVerifying_ = true;
            return;
        }
    }
}

ChecksumModel::~ChecksumModel()
{
    // A running job shares this source through its captured pointer, so it can still see the
    // request after the model is gone.
    runStop_->request_stop();
}

void ChecksumModel::setAlgorithm(FileDigest::Algorithm algorithm)
{
    if (algorithm == algorithm_)
        return;
    algorithm_ = algorithm;
    emit changed(Field::algorithm);
    // The lines hold digests of the former algorithm, and save() would write them under the new
    // one's extension. For a hash run under way, finishHash() compares the algorithms instead.
    if (!isWorking_)
        setLines({});
}

std::int64_t ChecksumModel::beginRun()
{
    // This has to come before runStop_ is replaced: the old job shares the old source, and
    // afterwards the request would reach only the new one.
    stop();
    // The stopped run may still be going: only a new generation keeps its outcome out.
    runStop_ = std::make_shared<std::stop_source>();
    return run_.advance();
}

// Returns without waiting for the job. The generation is not raised, so the job's outcome can
// still pass the isCurrent() tests and set lines or status after isWorking() has become false.
void ChecksumModel::stop()
{
    runStop_->request_stop();
    work_ = {};
    setWorking(false);
}

void ChecksumModel::hash()
{
    const std::int64_t generation = beginRun();
    setLines({});
    setVerifications({});
    setWorking(true);
    setStatus(tr("Hashing…"));

    struct Job {
        QString name;
        std::string path;
        std::string relativePath;
    };
    std::vector<Job> jobs;
    const std::vector<std::string> relative = relativePaths();
    // relativePaths() returns one entry for each target in the same order, so the two lists are
    // matched by index.
    for (std::size_t index = 0; index < targets_.size(); ++index)
        jobs.push_back({text(targets_[index].name), targets_[index].path, relative[index]});

    // The choice may change while the job runs, so the job and finishHash() both get the value
    // taken at the start.
    const FileDigest::Algorithm taken = algorithm_;
    work_ = runInBackgroundWithParts<QString>(
        this,
        [jobs = std::move(jobs), taken, service = service(),
         source = runStop_](std::stop_token task, const std::function<void(QString)> &post) {
            const RunStop stop(std::move(task), source);
            const FileDigest digest{chunkSize};
            HashResult result;
            for (const auto &job : jobs) {
                // Checked between files; a stop in the middle of one reaches the digest through
                // the token passed to it.
                if (stop.token().stop_requested())
                    break;
                post(tr("Hashing %1…").arg(job.name));
                try {
                    result.lines.push_back(
                        {digest.digestWithProgress(job.path, taken, *service, {}, stop.token()),
                         job.relativePath});
                } catch (const TransferError &error) {
                    // An error that arrives once a stop is requested may be no more than the stop
                    // itself, so it is not shown as an unreadable file. Otherwise the loop goes on
                    // with the next target.
                    if (!stop.token().stop_requested())
                        post(tr("%1 could not be read: %2").arg(job.name, errorText(error)));
                }
            }
            // Read after the loop, so a stop that comes during the last of 3 files can still end
            // as "Stopped after 3 of 3."
            result.stopped = stop.token().stop_requested();
            return result;
        },
        [this, generation](QString status) {
            if (run_.isCurrent(generation))
                setStatus(std::move(status));
        },
        [this, generation, taken](const Outcome<HashResult> &outcome) {
            finishHash(generation, taken, outcome.succeeded() ? outcome.value() : HashResult{});
        });
}

void ChecksumModel::finishHash(std::int64_t generation, FileDigest::Algorithm taken, HashResult result)
{
    if (!run_.isCurrent(generation))
        return;
    // Counted before the lines are moved away. The status therefore gives the number of files
    // hashed even when the lines are dropped because the algorithm has changed.
    const auto made = static_cast<qlonglong>(result.lines.size());
    setLines(algorithm_ == taken ? std::move(result.lines) : std::vector<FileDigest::Line>{});
    setWorking(false);
    setStatus(result.stopped
                  ? tr("Stopped after %1 of %2.").arg(made).arg(static_cast<qlonglong>(targets_.size()))
                  : CountWords::counted("ChecksumModel", made, "%1 file hashed.", "%1 files hashed."));
}

void ChecksumModel::verify()
{
    if (targets_.empty())
        return;
    const Target checksumFile = targets_.front();
    const std::int64_t generation = beginRun();
    setVerifications({});
    setWorking(true);
    setStatus(tr("Reading %1…").arg(text(checksumFile.name)));

    work_ = runInBackground(
        this,
        [path = checksumFile.path, taken = algorithm_, service = service(),
         source = runStop_](std::stop_token task) {
            const RunStop stop(std::move(task), source);
            VerifyResult result;
            ChecksumLineReader lines(taken);
            try {
                const ReaderScope reader(service->openReader(path, 0, stop.token()));
                for (;;) {
                    const Bytes chunk = reader->read(chunkSize, stop.token());
                    // An empty chunk marks the end of the file.
                    if (chunk.empty())
                        break;
                    // Chunks are cut by byte count and may end inside a line, so a single line
                    // reader takes them all in order, and finish() tells it that the text has
                    // ended.
                    lines.feed({reinterpret_cast<const char *>(chunk.data()), chunk.size()});
                }
            } catch (const TransferError &error) {
                result.failure = errorText(error);
                return result;
            }
            lines.finish();
            if (lines.lines().empty()) {
                result.failure =
                    tr("There are no checksums in that file, or it is in a format Corvane does not read.");
                return result;
            }
            // The listed names are resolved against the checksum file's own folder, the
            // counterpart of what relativePaths() writes.
            result.verifications = FileDigest{chunkSize}.verify(lines.lines(), PathText::folderOf(path),
                                                                taken, *service, {}, stop.token());
            return result;
        },
        [this, generation](Outcome<VerifyResult> outcome) {
            if (!run_.isCurrent(generation))
                return;
            // Reached when the job threw instead of returning a result; trouble with the checksum
            // file itself comes back as result.failure.
            if (!outcome.succeeded()) {
                setWorking(false);
                setStatus(errorText(outcome.error()));
                return;
            }
            VerifyResult &result = outcome.value();
            if (!result.failure)
                setVerifications(std::move(result.verifications));
            setWorking(false);
            // The summary reads the member because result.verifications has been moved into it.
            // After a failure the member is still empty from the start of the run.
            setStatus(result.failure ? *result.failure : summary(verifications_));
        });
}

std::shared_ptr<FileService> ChecksumModel::service() const
{
    // A job takes this pointer once, when it is started, so a later change of the pane's service
    // does not affect it.
    return pane_ ? pane_->service() : service_;
}

// Needs at least one target; both callers test for that first. It starts from the first target's
// folder and shortens it for each target that lies elsewhere: /a/b/c and /a/b/d give /a/b, and a
// further /a/e gives /a.
std::string ChecksumModel::commonFolder() const
{
    std::string common = PathText::folderOf(targets_.front().path);
    for (const auto &target : targets_) {
        const std::string folder = PathText::folderOf(target.path);
        if (folder == common)
            continue;
        const auto ours = PathText::components(common);
        const auto theirs = PathText::components(folder);
        // Whole components are compared, not characters, so /data/ab and /data/abc share /data and
        // not /data/ab.
        const auto [end, ignored] = std::ranges::mismatch(ours, theirs);
        // Absolute paths start from the root, so folders with no component in common give "/",
        // while relative ones give an empty string.
        std::string shorter = common.starts_with('/') ? "/" : "";
        for (auto component = ours.begin(); component != end; ++component)
            shorter = shorter.empty() ? std::string(*component) : PathText::join(shorter, *component);
        common = std::move(shorter);
    }
    return common;
}

std::vector<std::string> ChecksumModel::relativePaths() const
{
    std::vector<std::string> paths;
    if (targets_.empty())
        return paths;
    const std::string common = commonFolder();
    const std::size_t depth = PathText::components(common).size();
    for (const auto &target : targets_) {
        // A target directly in the common folder goes by its listed name. Others keep the
        // components below that folder: with /a in common the depth is 1, and /a/b/c.txt becomes
        // b/c.txt.
        if (PathText::folderOf(target.path) == common) {
            paths.push_back(target.name);
            continue;
        }
        const auto components = PathText::components(target.path);
        std::string relative;
        for (std::size_t index = depth; index < components.size(); ++index)
            relative = relative.empty() ? std::string(components[index])
                                        : relative + "/" + std::string(components[index]);
        paths.push_back(std::move(relative));
    }
    return paths;
}

std::optional<ChecksumModel::Destination> ChecksumModel::destination() const
{
    if (targets_.empty())
        return std::nullopt;
    const std::string folder = commonFolder();
    std::string name;
    if (targets_.size() == 1) {
        name = targets_.front().name;
    } else {
        // The root has no name of its own; "/" stands for it, which no file name may hold.
        const std::string_view folderName = PathText::lastComponent(folder);
        name = folderName.empty() ? std::string("/") : std::string(folderName);
    }
    // The extension is added to the whole name, not swapped in: report.pdf becomes
    // report.pdf.sha256, and several targets in /data/photos give photos.sha256.
    name.append(".").append(fileExtension(algorithm_));
    // A result here means the name is refused. Several targets that share only the root always end
    // here, because of the slash in their name.
    if (PathSafety::checkName(name))
        return std::nullopt;
    return Destination{PathText::join(folder, name), name};
}

QFuture<std::optional<QString>> ChecksumModel::existingChecksumFile()
{
    auto promise = startedPromise<std::optional<QString>>();
    const std::optional<Destination> place = destination();
    if (!place) {
        // With no possible destination there is nothing to replace; save() makes the same test and
        // reports the reason.
        promise->addResult(std::nullopt);
        promise->finish();
        return promise->future();
    }
    runInBackground(
        this,
        [service = service(), path = place->path, name = text(place->name)](std::stop_token stop) {
            // A failed lookup may hide a file: the user is asked before anything could be replaced.
            try {
                service->stat(path, stop);
            } catch (const TransferError &error) {
                // Only "not found" proves the place free; success and every other transfer error
                // fall through to the name below.
                if (error.category() == TransferErrorCategory::notFound)
                    return std::optional<QString>();
            }
            return std::optional<QString>(name);
        },
        [promise, name = text(place->name)](const Outcome<std::optional<QString>> &outcome) {
            // A job that failed in some other way is answered as if the file existed, for the same
            // reason.
            promise->addResult(outcome.succeeded() ? outcome.value() : std::optional<QString>(name));
            promise->finish();
        });
    return promise->future();
}

QFuture<std::optional<QString>> ChecksumModel::save()
{
    auto promise = startedPromise<std::optional<QString>>();
    // Each path through this method calls this once, so the future always gets a single result.
    const auto settle = [promise](std::optional<QString> failure) {
        promise->addResult(std::move(failure));
        promise->finish();
    };
    if (targets_.empty()) {
        settle(std::nullopt);
        return promise->future();
    }
    const std::optional<Destination> place = destination();
    if (!place) {
        settle(tr("That folder cannot hold a checksum file with that name."));
        return promise->future();
    }
    // The file's text is built here, before the job starts, so later changes to the lines or the
    // algorithm do not reach it.
    runInBackground(
        this,
        [service = service(), path = place->path,
         content = FileDigest::fileText(lines_, algorithm_)](std::stop_token stop) {
            // Opened outside the try block: if this throws, there is no writer to close yet.
            const std::unique_ptr<ByteWriter> writer = service->openWriter(path, 0, stop);
            try {
                writer->write({reinterpret_cast<const std::uint8_t *>(content.data()), content.size()}, stop);
                writer->finish(stop);
            } catch (...) {
                // The writer is closed on failure too, and the error is thrown on so that the
                // outcome carries it to the callback.
                writer->close();
                throw;
            }
            writer->close();
        },
        [this, settle](Outcome<void> outcome) {
            if (!outcome.succeeded())
                return settle(errorText(outcome.error()));
            // The pane may have closed while the file was being written; the save still counts as
            // a success then.
            if (pane_)
                pane_->navigation().reload(true);
            settle(std::nullopt);
        });
    return promise->future();
}

// The matched count is given even when it is zero, so an empty list reads "0 matched." Three
// matches and one missing file read "3 matched, 1 missing."
QString ChecksumModel::summary(const std::vector<FileDigest::Verification> &verifications)
{
    using Kind = FileDigest::Outcome::Kind;
    const auto count = [&](Kind kind) {
        return static_cast<qlonglong>(
            std::ranges::count_if(verifications, [kind](const FileDigest::Verification &each) {
                return each.outcome.kind == kind;
            }));
    };
    QStringList parts{tr("%1 matched").arg(count(Kind::matched))};
    // QT_TR_NOOP only marks these texts for translation; tr(form) below looks them up when they
    // are used.
    const std::pair<Kind, const char *> others[] = {{Kind::differed, QT_TR_NOOP("%1 differ")},
                                                    {Kind::missing, QT_TR_NOOP("%1 missing")},
                                                    {Kind::unreadable, QT_TR_NOOP("%1 unreadable")},
                                                    {Kind::unchecked, QT_TR_NOOP("%1 not checked")}};
    for (const auto &[kind, form] : others) {
        if (const qlonglong number = count(kind); number > 0)
            parts << tr(form).arg(number);
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(".");
}

void ChecksumModel::setLines(std::vector<FileDigest::Line> lines)
{
    if (lines == lines_)
        return;
    // Stored before the signal, so a listener that reads lines() finds the new ones. The other
    // setters keep this order too.
    lines_ = std::move(lines);
    emit changed(Field::lines);
}

void ChecksumModel::setVerifications(std::vector<FileDigest::Verification> verifications)
{
    if (verifications == verifications_)
        return;
    verifications_ = std::move(verifications);
    emit changed(Field::verifications);
}

void ChecksumModel::setWorking(bool working)
{
    // stop() and a run's last callback both set this to false; the second call ends here, so a
    // stopped run announces its end once.
    if (working == isWorking_)
        return;
    isWorking_ = working;
    emit changed(Field::isWorking);
}

void ChecksumModel::setStatus(std::optional<QString> status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit changed(Field::status);
}

} // namespace corvane
