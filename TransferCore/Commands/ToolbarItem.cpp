/*
 * Writes a button bar as JSON text, reads one back and supplies a suggested bar. Writing builds
 * the whole array before turning it into text; reading goes down from the list to each button and
 * then to its action, and a DecodingError at any depth leaves decode without a result. The
 * variant's alternative decides which member an action is written under, and that member's name
 * decides the alternative on reading.
 */
#include "TransferCore/Commands/ToolbarItem.h"

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"

namespace corvane {

namespace {

constexpr std::string_view commandKey = "command";
constexpr std::string_view jumpKey = "jump";

Json actionToJson(const ToolbarItem::Action &action)
{
    // Each inner brace list is a pair that starts with a string, which nlohmann::json takes as an
    // object member and not as a two-element array. Copy becomes {"command":{"_0":"copy"}}.
    if (const auto *command = std::get_if<ToolbarItem::Command>(&action))
        return Json{{std::string(commandKey), Json{{"_0", std::string(toString(command->command))}}}};
    return Json{{std::string(jumpKey), Json{{"path", std::get<ToolbarItem::Jump>(action).path}}}};
}

ToolbarItem::Action actionFromJson(const Json &json)
{
    const Json &object = requireObject(json, "a button's action");
    const bool hasCommand = object.contains(commandKey);
    // The two flags are equal when both kinds are present or neither is, so this one test refuses
    // both cases. Past it, a missing "command" means that "jump" is there.
    if (hasCommand == object.contains(jumpKey))
        throw DecodingError(std::string(ToolbarFile::wrongKindCount));
    if (hasCommand) {
        const Json &payload = requireObject(object.at(commandKey), "a command action");
        return ToolbarItem::Command{readRequired<AppCommand>(payload, "_0")};
    }
    const Json &payload = requireObject(object.at(jumpKey), "a jump action");
    return ToolbarItem::Jump{readRequired<std::string>(payload, "path")};
}

ToolbarItem itemFromJson(const Json &json)
{
    const Json &object = requireObject(json, "a button");
    ToolbarItem item;
    item.id = readRequired<Uuid>(object, "id");
    const auto action = object.find("action");
    if (action == object.end())
        throw DecodingError("missing key \"action\"");
    item.action = actionFromJson(*action);
    item.symbolName = readRequired<std::string>(object, "symbolName");
    item.tooltip = readRequired<std::string>(object, "tooltip");
    return item;
}

ToolbarItem suggestedButton(AppCommand command, const char *symbolName, const char *tooltip)
{
    return ToolbarItem{Uuid::random(), ToolbarItem::Command{command}, symbolName, tooltip};
}

} // namespace

namespace ToolbarFile {

std::optional<std::string> encode(const std::vector<ToolbarItem> &items)
{
    Json array = Json::array();
    for (const ToolbarItem &item : items) {
        array.push_back(Json{{"id", item.id},
                             {"action", actionToJson(item.action)},
                             {"symbolName", item.symbolName},
                             {"tooltip", item.tooltip}});
    }
    // The library checks the UTF-8 of strings in dump, not when they are put into the array, so
    // the try belongs around this step. Slashes are escaped afterwards, in the finished text.
    try {
        return escapeSlashes(array.dump());
    } catch (const Json::type_error &) {
        return std::nullopt; // a text that is no UTF-8
    }
}

std::vector<ToolbarItem> decode(std::string_view bytes)
{
    Json document;
    try {
        // The parser also refuses empty input and text after the document's end.
        document = Json::parse(bytes);
    } catch (const Json::parse_error &error) {
        throw DecodingError(std::string("the button bar is not JSON: ") + error.what());
    }
    if (!document.is_array())
        throw DecodingError("the button bar is not a list");
    // The list is local, so a throw at the third button discards the two already read.
    std::vector<ToolbarItem> items;
    items.reserve(document.size());
    for (const Json &element : document)
        items.push_back(itemFromJson(element));
    return items;
}

const std::vector<ToolbarItem> &suggested()
{
    // Built once, on the first call, because each button draws a random identifier; a bar built
    // per call would never compare equal to the one before.
    static const std::vector<ToolbarItem> bar{
        suggestedButton(AppCommand::copy, "doc.on.doc", "Copy to the other pane"),
        suggestedButton(AppCommand::move, "arrow.right.doc.on.clipboard", "Move to the other pane"),
        suggestedButton(AppCommand::newFolder, "folder.badge.plus", "New folder"),
        suggestedButton(AppCommand::remove, "trash", "Delete"),
        suggestedButton(AppCommand::findFiles, "magnifyingglass", "Find files"),
        suggestedButton(AppCommand::compareDirectories, "arrow.left.arrow.right", "Compare directories"),
        suggestedButton(AppCommand::synchronise, "arrow.triangle.2.circlepath", "Synchronise folders"),
    };
    return bar;
}

} // namespace ToolbarFile

} // namespace corvane
