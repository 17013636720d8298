#pragma once

// The checksum tool of one pane's selection: hashes the selected files into the lines of a checksum file and
// saves it beside them, or, when the one selected file is itself a checksum file, verifies what it lists.
// Everything is read and written through the pane's file service, so servers and archives work as local
// folders do.
//
// Runs. hash() and verify() each start a run on the background helper under a new generation (run()); a run
// applies its results only while its generation is still current, so a late result of an older run is never
// applied. stop() cancels the run but keeps it current: a stopped hash still applies the lines made so far
// with "Stopped after <n> of <m>.", a stopped verification marks what it did not read "not checked". The
// status texts of a run arrive on the GUI thread as it goes.
//
// Targets in several folders (a flat listing): the checksum file goes into the nearest folder that holds
// every target, and each line names its target relative to that folder, so that the file verifies the files
// it was made from. With one folder, each line is the target's name.
//
// GUI thread only. Observation: each setter emits changed(field) once, only when the value changed.

#include "Corvane/Threads/Background.h"
#include "TransferCore/FileTools/FileDigest.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

class PaneModel;

class ChecksumModel : public QObject {
    Q_OBJECT
public:
    enum class Field { algorithm, lines, verifications, isWorking, status };
    Q_ENUM(Field)

    // A selected file: its name as the pane lists it and its full path on the pane's service.
    struct Target {
        std::string name;
        std::string path;
    };

    // Where a checksum file of the targets goes.
    struct Destination {
        std::string path; // the full path
        std::string name; // its last component
    };

    // The reads of a digest or of the checksum file, in bytes.
    static constexpr std::size_t chunkSize = 262'144;

    // One target whose extension names an algorithm ("sha256", "md5", "sfv", any case) opens in verifying
    // mode with that algorithm; anything else in creating mode with SHA-256.
    ChecksumModel(PaneModel &pane, std::vector<Target> targets, QObject *parent = nullptr);
    ~ChecksumModel() override;

    const Uuid &id() const { return id_; }
    // The pane the targets come from; null once it has closed.
    PaneModel *pane() const { return pane_; }
    const std::vector<Target> &targets() const { return targets_; }
    bool isVerifying() const { return isVerifying_; }

    FileDigest::Algorithm algorithm() const { return algorithm_; }
    // A different algorithm while idle empties lines(); during a run, that run's lines are dropped at its
    // end.
    void setAlgorithm(FileDigest::Algorithm algorithm);

    const std::vector<FileDigest::Line> &lines() const { return lines_; }
    const std::vector<FileDigest::Verification> &verifications() const { return verifications_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<QString> &status() const { return status_; }
    std::int64_t run() const { return run_.value(); }

    // Hashes every target in order; a target that cannot be read is left out and reported in the status.
    void hash();
    // Reads the first target as a checksum file of the current algorithm and checks each file it lists.
    void verify();
    // Cancels the run in progress; isWorking() becomes false at once, the status stays.
    void stop();

    // The checksum file's place: the targets' nearest common folder and, for one target, its name, else the
    // folder's name, with the algorithm's extension. None without targets or when the name is refused.
    std::optional<Destination> destination() const;

    // Asks the pane's service whether something may be at the destination: its name when something is, or
    // when the lookup fails for another reason than "not found"; none otherwise. Never fails.
    QFuture<std::optional<QString>> existingChecksumFile();

    // Writes lines() as the checksum file at the destination (replacing what is there) and lists the pane
    // again keeping its entries. None on success, else the text to show. Never fails.
    QFuture<std::optional<QString>> save();

    // "<n> matched", then what differs, is missing, unreadable or not checked, each only when there is any.
    static QString summary(const std::vector<FileDigest::Verification> &verifications);

signals:
    void changed(corvane::ChecksumModel::Field field);

private:
    struct HashResult {
        std::vector<FileDigest::Line> lines;
        bool stopped = false;
    };
    struct VerifyResult {
        std::optional<QString> failure; // the checksum file could not be read, or listed nothing
        std::vector<FileDigest::Verification> verifications;
    };

    // Ends any run, takes a new generation and a fresh stop source for the next one.
    std::int64_t beginRun();
    void finishHash(std::int64_t generation, FileDigest::Algorithm taken, HashResult result);
    void setLines(std::vector<FileDigest::Line> lines);
    void setVerifications(std::vector<FileDigest::Verification> verifications);
    void setWorking(bool working);
    void setStatus(std::optional<QString> status);
    // The path of each target relative to the destination's folder.
    std::vector<std::string> relativePaths() const;
    std::string commonFolder() const;
    // The pane's service of this moment; the one it had at the start once the pane has closed.
    std::shared_ptr<FileService> service() const;

    Uuid id_;
    QPointer<PaneModel> pane_;
    std::vector<Target> targets_;
    std::shared_ptr<FileService> service_;
    FileDigest::Algorithm algorithm_ = FileDigest::Algorithm::sha256;
    bool isVerifying_ = false;
    std::vector<FileDigest::Line> lines_;
    std::vector<FileDigest::Verification> verifications_;
    bool isWorking_ = false;
    std::optional<QString> status_;
    Generation run_;
    BackgroundTask work_;
    // Stops the current run without dropping its outcome (the task's own stop would drop it).
    std::shared_ptr<std::stop_source> runStop_;
};

} // namespace corvane
