/*
 * Keeps a second copy of the failure text on the model, so that once a failure with another text
 * replaces it, the two differ and isShown answers false.
 */
#include "Corvane/UnfinishedFailure.h"

#include "Corvane/AppMessages.h"
#include "Corvane/AppModel.h"

namespace corvane::UnfinishedFailure {

namespace {

constexpr const char *property = "corvaneUnfinishedFailure";

} // namespace

void report(AppModel &model, const QString &text)
{
    model.setProperty(property, text);
    model.messages().setMessage(AppMessage::operationFailure, text);
}

bool isShown(const AppModel &model)
{
    const std::optional<QString> &failure = model.messages().operationFailure();
    return failure && model.property(property).toString() == *failure;
}

} // namespace corvane::UnfinishedFailure
