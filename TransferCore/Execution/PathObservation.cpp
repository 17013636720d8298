/*
 * Records and looks up under the same toNFC key, so a path stored in decomposed form is found when
 * asked for in composed form.
 */
#include "TransferCore/Execution/PathObservation.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

void PathObservations::set(std::string_view path, PathObservation observation)
{
    byComposedPath_.insert_or_assign(toNFC(path), std::move(observation));
}

PathObservation PathObservations::of(std::string_view path) const
{
    const auto found = byComposedPath_.find(toNFC(path));
    return found == byComposedPath_.end() ? PathObservation::unreadable() : found->second;
}

} // namespace corvane
