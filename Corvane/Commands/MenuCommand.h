#pragma once

// The menu bar's own commands: what a menu row does that is no command of the catalogue (AppCommand). They
// have no key, no stored name and no place among the user's toolbar items, in the key settings or on the
// command line, so they stay out of the catalogue; the names below are for the log and the one-owner test
// only. Each is registered with the command registry by the controller that owns what it does, as the
// catalogue's are, and a row names it and asks the registry whether it is enabled and to perform it.
//
// The order is no contract: a command joins where it reads best.

#include "TransferCore/EnumText.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace corvane {

enum class MenuCommand {
    showRemoteEdits,
    showSettings,
    showWhatsNew,
    checkForUpdates,
    nameTabLayout,
    hideCommandLine,
    recallSelection,
    saveSelectionToFile,
    loadSelectionFromFile,
    loadSelectionFromClipboard,
    copyDetails,
    copyDetailsWithHeaders,
    compareDirectoriesByContent,
    joinParts,
    exportListingAsText,
    exportListingAsCsv,
    printListing,
    undoRename,
};

inline constexpr std::size_t menuCommandCount = 18;

template <> struct EnumNames<MenuCommand> {
    static constexpr std::string_view typeName = "MenuCommand";
    static constexpr std::array<std::string_view, menuCommandCount> names{
        "showRemoteEdits",
        "showSettings",
        "showWhatsNew",
        "checkForUpdates",
        "nameTabLayout",
        "hideCommandLine",
        "recallSelection",
        "saveSelectionToFile",
        "loadSelectionFromFile",
        "loadSelectionFromClipboard",
        "copyDetails",
        "copyDetailsWithHeaders",
        "compareDirectoriesByContent",
        "joinParts",
        "exportListingAsText",
        "exportListingAsCsv",
        "printListing",
        "undoRename",
    };
};

} // namespace corvane
