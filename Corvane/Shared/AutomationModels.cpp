/*
 * Holds one process-wide set of models, handed out only while its owner lives.
 */
#include "Corvane/Shared/AutomationModels.h"

#include <optional>

namespace corvane {

namespace {

std::optional<AutomationModels> &published()
{
    static std::optional<AutomationModels> models;
    return models;
}

} // namespace

const AutomationModels *runningAutomationModels()
{
    const std::optional<AutomationModels> &models = published();
    return models && models->owner ? &*models : nullptr;
}

void publishAutomationModels(AutomationModels models)
{
    // emplace, not assignment: the struct's reference members make it unassignable.
    published().emplace(std::move(models));
}

} // namespace corvane
