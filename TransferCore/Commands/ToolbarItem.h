#pragma once

// One button of the user's button bar, and the bar's file: the JSON document that is both the stored value of
// the bar and the file it is shared as (for the same bar both hold the same bytes).
//
// A button runs one command of the catalogue or sends the focused pane to a folder path, nothing else, so a
// bar file received from someone else can run nothing a menu cannot.
//
// The document, written: compact UTF-8 JSON with nothing after the last token; an array of button objects
// in bar order, each with exactly "id" (the identifier in upper case), "action", "symbolName" and
// "tooltip"; every "/" inside a string written "\/". The action object holds one member named after its
// kind: {"command":{"_0":"<raw name>"}} or {"jump":{"path":"<path>"}}. Members are written in no fixed
// order.
//
// Read, strictly: a bar is read whole or not at all. Every element must have the four members with those
// types; the identifier may be in either case; the action must name exactly one of "command" and "jump"
// (other members are ignored at every level); a command must be a raw name of the catalogue; a path may be
// any text, the empty one too.
//
// Pure values and functions; any thread.

#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Uuid.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// A button that runs a command through the application's dispatcher, as its key would.
struct ToolbarCommand {
    AppCommand command{};
    friend bool operator==(const ToolbarCommand &, const ToolbarCommand &) = default;
};

// A button that sends the focused pane to a folder path within whatever that pane browses.
struct ToolbarJump {
    std::string path;
    friend bool operator==(const ToolbarJump &, const ToolbarJump &) = default;
};

struct ToolbarItem {
    using Command = ToolbarCommand;
    using Jump = ToolbarJump;
    using Action = std::variant<Command, Jump>;

    Uuid id;
    Action action;
    std::string symbolName; // a symbol name as the symbol table knows it; not checked
    std::string tooltip;    // the title, the help text and the accessible name; not checked

    friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
};

namespace ToolbarFile {

// The name proposed for an exported bar.
inline constexpr std::string_view suggestedName = "Corvane toolbar.json";

// The description of an action object with neither or both kinds; never shown to people.
inline constexpr std::string_view wrongKindCount = "Invalid number of keys found, expected one.";

// The document of `items`; none when a text in them is no valid UTF-8 (nothing else fails).
std::optional<std::string> encode(const std::vector<ToolbarItem> &items);

// The buttons of a document; throws DecodingError when the reading rules above refuse it.
std::vector<ToolbarItem> decode(std::string_view bytes);

// The suggested bar: seven command buttons, each with an identifier of its own made on first use; every
// later call in the same run gives the same identifiers.
const std::vector<ToolbarItem> &suggested();

} // namespace ToolbarFile

} // namespace corvane
