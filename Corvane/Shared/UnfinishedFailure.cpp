/*
 * Marks a failure by keeping a second copy of its text in a dynamic property, and recognises it
 * later by comparing the two.
 */
#include "Corvane/Shared/UnfinishedFailure.h"

#include "Corvane/Shared/AppMessages.h"

#include <QVariant>

namespace corvane::UnfinishedFailure {

namespace {

constexpr const char *property = "corvaneUnfinishedFailure";

} // namespace

void report(AppMessages &messages, const QString &text)
{
    // The property goes first, so that whoever reacts to the new message already finds the
    // matching text in isShown.
    messages.setProperty(property, text);
    messages.setMessage(AppMessage::operationFailure, text);
}

bool isShown(const AppMessages &messages)
{
    // A different failure set later stops matching, so the property needs no clearing.
    const std::optional<QString> &failure = messages.operationFailure();
    return failure && messages.property(property).toString() == *failure;
}

} // namespace corvane::UnfinishedFailure
