/*
 * Puts the request through a chain of tests, each of which can end it with a restart or a question
 * to the user; only one that passes them all resumes.
 */
#include "TransferCore/Execution/ResumePlanner.h"

namespace corvane::ResumePlanner {

ResumeDecision decide(const ResumeRequest &request)
{
    if (request.verifiedOffset <= 0 || !request.ownPartialFound)
        return ResumeDecision::restart();
    const Capability resumeCapability = request.direction == TransferDirection::upload
                                            ? Capability::resumeUpload
                                            : Capability::resumeDownload;
    if (!request.capabilities.supports(resumeCapability))
        return ResumeDecision::restart();
    // Comes before the prefix state, so a changed source stops for the user even when the prefix
    // was verified.
    switch (request.snapshotAtStart.match(request.snapshotNow)) {
    case SourceSnapshot::Match::changed:
        return ResumeDecision::needsAttention("source changed since the transfer started");
    case SourceSnapshot::Match::indeterminate:
        return ResumeDecision::needsAttention(
            "server did not report enough to confirm the source is unchanged");
    case SourceSnapshot::Match::identical:
    case SourceSnapshot::Match::consistent:
        break;
    }
    // An unchecked prefix restarts just as a mismatched one does, so the check has to be made
    // before this call for a resume to be possible.
    return request.prefixState == PrefixState::verified ? ResumeDecision::resume(request.verifiedOffset)
                                                        : ResumeDecision::restart();
}

} // namespace corvane::ResumePlanner
