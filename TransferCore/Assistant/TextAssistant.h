#pragma once

// The text assistant: six requests that read plain text written or pasted by the user and answer with a
// draft, or with a short explanation of a failed transfer. Callers hold this contract, never an
// implementation; where no language model can be used there is no assistant at all (see
// OnDeviceAssistant::makeAssistant), and the features built on it are absent.
//
// Every request blocks until the whole answer is there (nothing is streamed), so callers run it off the GUI
// thread; any number may run at once. Texts are passed as the caller has them: the assistant neither trims
// nor shortens them. A request throws TextAssistantError, or passes on unchanged what its model raised
// otherwise: a stop on `stop` ends it with TransferError::cancelled().
//
// What the answers promise: connection drafts are the model's reading, NOT compared with the text (callers
// check them with ConnectionDraft::keepingValuesFoundIn or keepingServersFoundIn before use); search and
// rename drafts have already dropped what the request did not ask for; only explainFailure fails with
// nothingFound, the other requests answer a draft with every field absent instead.

#include "TransferCore/Assistant/ConnectionDraft.h"
#include "TransferCore/Assistant/FailureReport.h"
#include "TransferCore/Assistant/MaskDraft.h"
#include "TransferCore/Assistant/RenameDraft.h"
#include "TransferCore/Assistant/SearchDraft.h"
#include "TransferCore/StoredDate.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class TextAssistant {
public:
    virtual ~TextAssistant() = default;

    // The connection a pasted text describes (a provider's mail, a note).
    virtual ConnectionDraft draftConnection(std::string_view text, std::stop_token stop) const = 0;

    // The search filters a request asks for; `now` anchors "last week" and the like.
    virtual SearchDraft draftSearch(std::string_view request, Date now, std::stop_token stop) const = 0;

    // The batch rename a request asks for; the pattern is always present.
    virtual RenameDraft draftRename(std::string_view request, std::stop_token stop) const = 0;

    // The include and exclude masks a request describes.
    virtual MaskDraft draftMasks(std::string_view request, std::stop_token stop) const = 0;

    // Every server a pasted list describes, in the model's order, at most 20, duplicates kept; empty when
    // the text names none.
    virtual std::vector<ConnectionDraft> findServers(std::string_view text, std::stop_token stop) const = 0;

    // A few plain sentences on why a queue item failed and what to try, at most 800 characters and "…".
    // Throws TextAssistantError::nothingFound() when the model wrote nothing usable.
    virtual std::string explainFailure(const FailureReport &report, std::stop_token stop) const = 0;
};

} // namespace corvane
