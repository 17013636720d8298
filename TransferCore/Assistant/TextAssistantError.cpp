/*
 * Composes the text for what() once, in the constructor, so that what() can be noexcept and return
 * a pointer into the object; only declined and failed add the reason.
 */
#include "TransferCore/Assistant/TextAssistantError.h"

namespace corvane {

TextAssistantError::TextAssistantError(Kind kind, std::string reason)
    : kind_(kind), reason_(std::move(reason))
{
    // Uses the members, as the parameter `reason` has been moved from.
    switch (kind_) {
    case Kind::declined:
        what_ = "declined: " + reason_;
        break;
    case Kind::failed:
        what_ = "failed: " + reason_;
        break;
    case Kind::unavailable:
        what_ = "unavailable";
        break;
    case Kind::nothingFound:
        what_ = "nothing found";
        break;
    }
}

} // namespace corvane
