#pragma once

// Whether a saved working copy may go back over the server's file, and the name under which it goes beside
// it when the user keeps both versions. Pure functions of their arguments: no file, no server, no clock of
// their own; any thread.

#include "TransferCore/RemoteEdit/RemoteEditSession.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/StoredDate.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct RemoteEditDecision {
    enum class Kind {
        conflict,        // the copy changed and so did the server file: `remoteNow` is its present state
        nothingToUpload, // the copy holds what was last fetched or sent
        upload,          // the copy changed and the server file is as the baseline recorded it
        remoteGone,      // the copy changed and the server file no longer exists
    };
    Kind kind = Kind::nothingToUpload;
    SourceSnapshot remoteNow; // only for conflict

    static RemoteEditDecision conflict(SourceSnapshot remoteNow)
    {
        return {Kind::conflict, std::move(remoteNow)};
    }
    static RemoteEditDecision nothingToUpload() { return {Kind::nothingToUpload, {}}; }
    static RemoteEditDecision upload() { return {Kind::upload, {}}; }
    static RemoteEditDecision remoteGone() { return {Kind::remoteGone, {}}; }

    friend bool operator==(const RemoteEditDecision &, const RemoteEditDecision &) = default;
};

namespace RemoteEdit {

inline constexpr std::chrono::duration<double> defaultTolerance{2.0};

// `localDigest` is the working copy's present digest; `remoteNow` the server file's present state, none when
// the server says nothing is there. Two modification times at most `tolerance` apart count as the same.
// Checksums play no part: an unchanged copy never uploads, a changed one uploads only while the server file
// still has the baseline's size (when one was recorded) and time (when one was recorded).
RemoteEditDecision decide(std::string_view localDigest, const RemoteEditSession &session,
                          const std::optional<SourceSnapshot> &remoteNow,
                          std::chrono::duration<double> tolerance = defaultTolerance);

// Whether two states of a server file describe the same file: the sizes are equal (or both absent) and the
// modification times are both absent, or both present and at most `tolerance` apart (inclusive). Checksums
// play no part.
bool sameRemoteState(const SourceSnapshot &lhs, const SourceSnapshot &rhs,
                     std::chrono::duration<double> tolerance = defaultTolerance);

// Whether the server file found right after a send, `server`, is the copy that was sent, `sent` (the working
// copy's size and modification time when it was sent): the sizes are present and equal, and where the server
// keeps times, the two times are present and at most `tolerance` apart. A server that reports no time is
// judged by the size alone; one that reports no size never matches.
bool arrivedAsSent(const SourceSnapshot &server, const SourceSnapshot &sent,
                   std::chrono::duration<double> tolerance = defaultTolerance);

// The server path beside `remotePath` that takes the local version when the user keeps both:
// "<stem> (mine <stamp>).<ext>", or "<stem> (mine <stamp>)" for a name without an extension.
std::string mineCopyPath(std::string_view remotePath, Date at);

// `date` as "yyyyMMdd-HHmmss" in UTC, whatever the machine's time zone; the fraction of a second is dropped.
std::string stamp(Date date);

} // namespace RemoteEdit
} // namespace corvane
