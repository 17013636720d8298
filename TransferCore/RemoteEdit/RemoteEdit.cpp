/*
 * Decides from sizes, times and a digest whether an edited copy may replace the server's file, and
 * builds the name for keeping both versions. The three comparisons share one time tolerance but
 * treat absent values differently: decide is lenient where the baseline lacks a value,
 * sameRemoteState wants absence on both sides, and arrivedAsSent insists on a size.
 */
#include "TransferCore/RemoteEdit/RemoteEdit.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/PathText.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace corvane::RemoteEdit {

namespace {

bool withinTolerance(Date lhs, Date rhs, std::chrono::duration<double> tolerance)
{
    // Held in floating-point seconds, so fractions count: with a tolerance of 2.0, times 2.0 apart
    // match and 2.1 do not, in either direction.
    const std::chrono::duration<double> apart = lhs - rhs;
    return std::abs(apart.count()) <= tolerance.count();
}

} // namespace

RemoteEditDecision decide(std::string_view localDigest, const RemoteEditSession &session,
                          const std::optional<SourceSnapshot> &remoteNow,
                          std::chrono::duration<double> tolerance)
{
    // Comes before the look at the server, so an unchanged copy needs no upload even when the
    // server file is gone.
    if (localDigest == session.syncedDigest)
        return RemoteEditDecision::nothingToUpload();
    if (!remoteNow)
        return RemoteEditDecision::remoteGone();
    const SourceSnapshot &baseline = session.remoteBaseline;
    // A baseline without a size skips the size test: a size the server reports only now is no change.
    if (baseline.size && remoteNow->size != baseline.size)
        return RemoteEditDecision::conflict(*remoteNow);
    if (!baseline.modifiedAt)
        return RemoteEditDecision::upload();
    // The baseline had a time and the server now gives none, so nothing shows that the file is
    // unchanged.
    if (!remoteNow->modifiedAt)
        return RemoteEditDecision::conflict(*remoteNow);
    if (!withinTolerance(*remoteNow->modifiedAt, *baseline.modifiedAt, tolerance))
        return RemoteEditDecision::conflict(*remoteNow);
    return RemoteEditDecision::upload();
}

bool sameRemoteState(const SourceSnapshot &lhs, const SourceSnapshot &rhs,
                     std::chrono::duration<double> tolerance)
{
    if (lhs.size != rhs.size || lhs.modifiedAt.has_value() != rhs.modifiedAt.has_value())
        return false;
    // Presence is already known to be equal, so testing one side suffices before both are
    // dereferenced.
    return !lhs.modifiedAt || withinTolerance(*lhs.modifiedAt, *rhs.modifiedAt, tolerance);
}

bool arrivedAsSent(const SourceSnapshot &server, const SourceSnapshot &sent,
                   std::chrono::duration<double> tolerance)
{
    if (!server.size || server.size != sent.size)
        return false;
    if (!server.modifiedAt)
        return true;
    return sent.modifiedAt && withinTolerance(*server.modifiedAt, *sent.modifiedAt, tolerance);
}

std::string mineCopyPath(std::string_view remotePath, Date at)
{
    const FileNameParts parts = FileNameParts::split(PathText::lastComponent(remotePath));
    std::string name = fmt::format("{} (mine {})", parts.stem, stamp(at));
    if (!parts.extension.empty())
        name += "." + parts.extension;
    const std::string folder = PathText::folderOf(remotePath);
    return folder.empty() ? name : PathText::join(folder, name);
}

std::string stamp(Date date)
{
    // floor rounds down before 1970 too: half a second before the epoch becomes -1 and gives
    // "19691231-235959", where truncation would give the epoch itself.
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // tm_year counts from 1900 and tm_mon from 0, so the epoch's 70 and 0 become 1970 and 01.
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

} // namespace corvane::RemoteEdit
