/*
 * Runs one update check on the calling thread: two fetches, the signature check, then parsing and
 * choosing. That order must stay, because parsing and choosing do not look at the signature
 * themselves. Fetch and decoding errors become failed outcomes with a sentence to show; other
 * exceptions pass to the caller.
 */
#include "Corvane/Updates/UpdateCheck.h"

#include "TransferCore/DecodingError.h"

namespace corvane {

namespace {

UpdateCheckOutcome failed(std::string sentence)
{
    return {UpdateCheckOutcome::Kind::failed, std::nullopt, std::move(sentence)};
}

} // namespace

UpdateCheckOutcome checkForUpdate(const UpdateCheckRequest &request, std::stop_token stop)
{
    if (!request.key)
        return failed("This build of Corvane has no key to check updates with.");
    try {
        const auto feed =
            fetchUpdateBytes(request.feedURL, maximumFeedBytes, "the update feed", request.fetch, stop);
        const auto signature = fetchUpdateBytes(request.feedURL + ".sig", maximumSignatureBytes,
                                                "the update feed's signature", request.fetch, stop);
        // The signature covers the exact bytes fetched, so it is checked on them before they are
        // viewed as text.
        if (!feedSignatureIsValid(feed, signature, *request.key))
            return failed("The update feed is not signed by Corvane's key and was ignored.");
        const std::string_view text(reinterpret_cast<const char *>(feed.data()), feed.size());
        auto update = chooseUpdate(parseUpdateFeed(text), request.rules);
        if (!update)
            return {UpdateCheckOutcome::Kind::none, std::nullopt, {}};
        return {UpdateCheckOutcome::Kind::found, std::move(update), {}};
    } catch (const UpdateFetchError &error) {
        return failed(error.what());
    } catch (const DecodingError &error) {
        return failed(std::string("The update feed could not be read: ") + error.what() + ".");
    }
}

} // namespace corvane
