/*
 * Registers commands whose actions read a preference, work out the new value and store it through
 * the setter. Both thumbnail commands go through one helper, which keeps the size in range.
 */
#include "Corvane/Settings/PreferenceCommands.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Preferences/Preferences.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr double thumbnailStep = 16;
constexpr double smallestThumbnail = 48;
constexpr double largestThumbnail = 160;

void changeThumbnailSize(Preferences &preferences, double by)
{
    // A step larger from 150 gives 166, which is stored as 160; a step smaller from 48 gives 32,
    // which stays 48.
    preferences.listing().setThumbnailSize(
        std::clamp(preferences.listing().thumbnailSize() + by, smallestThumbnail, largestThumbnail));
}

} // namespace

void registerPreferenceCommands(CommandRegistry &registry, Preferences &preferences)
{
    constexpr const char *owner = "preferences";
    // The actions run after this function has returned, so each holds its own copy of this
    // pointer.
    Preferences *settings = &preferences;
    registry.add(AppCommand::togglePaneArrangement, owner, [settings] {
        settings->browsing().setPanesAreStacked(!settings->browsing().panesAreStacked());
    });
    registry.setOnWhen(AppCommand::togglePaneArrangement,
                       [settings] { return settings->browsing().panesAreStacked(); });
    registry.add(AppCommand::thumbnailsLarger, owner,
                 [settings] { changeThumbnailSize(*settings, thumbnailStep); });
    registry.add(AppCommand::thumbnailsSmaller, owner,
                 [settings] { changeThumbnailSize(*settings, -thumbnailStep); });
}

} // namespace corvane
