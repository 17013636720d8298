#pragma once

// The private folder under which every file taken for remote editing gets a working folder of its own:
//
//   <root>/                        mode 0700
//   <root>/<ID>/                   mode 0700, ID the session's id in upper-case UUID text
//   <root>/<ID>/<name>             the working copy, <name> the last component of the server path
//   <root>/<ID>/<name>.corvane-fetch  the download, only while start runs
//   <root>/<ID>/session.json       the session record, replaced atomically
//
// A record is trusted only inside its own folder: loadSessions passes over (and leaves in place) a record
// whose id is not its folder's name or whose working path is not <root>/<id>/<name>, so that nothing done
// with a loaded session can reach outside that folder.
//
// A plain value; no state is kept between calls, and calls on different sessions may run at once. Every
// operation blocks on the disk (start, digest and hasLocalChanges on the server too): call them off the GUI
// thread.

#include "TransferCore/FileService.h"
#include "TransferCore/RemoteEdit/RemoteEditSession.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <exception>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

struct RemoteEditWorkspace {
    // Why start refused a file. Carries no text: the words the user reads are the remote-edit model's.
    struct StartError : std::exception {
        enum class Kind {
            tooLarge,      // `bytes` (announced or counted) is over `limit`
            incomplete,    // the download gave `got` bytes where the server announced `expected`
            notAFile,      // the server path is a folder, a link or something else
            unsafeName,    // the last component of the server path cannot name a local file
            sizeUnknown,   // the server reports no size for the file
            cannotReplace, // the server can replace the file neither atomically nor safely
        };
        Kind kind = Kind::notAFile;
        std::int64_t bytes = 0;    // tooLarge
        std::int64_t limit = 0;    // tooLarge
        std::int64_t expected = 0; // incomplete
        std::int64_t got = 0;      // incomplete

        static StartError tooLarge(std::int64_t bytes, std::int64_t limit);
        static StartError incomplete(std::int64_t expected, std::int64_t got);
        static StartError of(Kind kind);

        friend bool operator==(const StartError &lhs, const StartError &rhs)
        {
            return lhs.kind == rhs.kind && lhs.bytes == rhs.bytes && lhs.limit == rhs.limit &&
                   lhs.expected == rhs.expected && lhs.got == rhs.got;
        }
    };

    static constexpr std::int64_t defaultMaximumBytes = 104'857'600;
    static constexpr std::size_t chunkSize = 262'144;

    std::string root;                                // absolute path of the workspace folder
    std::int64_t maximumBytes = defaultMaximumBytes; // a file of exactly this size is still taken

    // Fetches the server file at `remotePath` from `service` into a new working folder, writing through
    // `local`, and returns the new session, already saved. Refuses with a StartError, checked in this order
    // before anything is created: the server cannot replace files, not a file, no size, over the limit,
    // unsafe name. A download that passes the limit or ends at another size than announced throws its
    // StartError after the folder is gone; so does any failure of the download or the rename (TransferError).
    // When the digest or the save fails, the folder and its copy stay, without a record.
    RemoteEditSession start(const Uuid &profileID, const std::string &remotePath, FileService &service,
                            FileService &local, std::stop_token stop) const;

    // SHA-256 of the local file at `path`, 64 lower-case hex digits, read through `local`. Throws the
    // service's TransferError.
    static std::string digest(const std::string &path, FileService &local, std::stop_token stop);

    // Replaces <root>/<id>/session.json atomically: a reader sees the old record or the new one. Throws
    // TransferError when the folder is missing or the disk refuses.
    void save(const RemoteEditSession &session) const;

    // Every trustworthy record, earliest openedAt first (equal times in listing order). Never fails: what
    // cannot be listed, read, decoded or trusted is passed over and left where it is.
    std::vector<RemoteEditSession> loadSessions() const;

    // Whether the working copy differs from what was last in step with the server. True also when the copy
    // cannot be read: unsent edits are never taken for none.
    static bool hasLocalChanges(const RemoteEditSession &session, FileService &local, std::stop_token stop);

    // The session with `digest` and `baseline` as the new state in step with the server, saved before it is
    // returned. Throws save's failure.
    RemoteEditSession markSynced(const RemoteEditSession &session, const std::string &digest,
                                 const SourceSnapshot &baseline) const;

    // Removes <root>/<id> with everything in it, never following a link out of it. Failures are ignored.
    void discard(const Uuid &id) const;

    // <root>/<id>
    std::string folderOf(const Uuid &id) const;
};

} // namespace corvane
