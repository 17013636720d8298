#pragma once

// One update check: fetch the feed and its signature, accept the feed only when the signature is valid for
// the key, and choose the update to offer. Blocks on the network: run it on the background helper; the
// outcome comes back as a value, failures included.

#include "Corvane/Updates/UpdateFeed.h"
#include "Corvane/Updates/UpdateFetch.h"

#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

struct UpdateCheckRequest {
    std::string feedURL;                // the feed; its signature is at feedURL + ".sig"
    std::optional<UpdatePublicKey> key; // none: no feed is accepted
    UpdateOfferRules rules;
    UpdateFetchOptions fetch;
};

struct UpdateCheckOutcome {
    enum class Kind {
        found,  // `update` holds the update to offer
        none,   // the feed is valid and offers nothing newer
        failed, // `failure` says why, as a sentence to show
    };
    Kind kind = Kind::none;
    std::optional<UpdateItem> update;
    std::string failure;
};

UpdateCheckOutcome checkForUpdate(const UpdateCheckRequest &request, std::stop_token stop);

} // namespace corvane
