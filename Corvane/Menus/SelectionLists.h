#pragma once

// Keeping a selection of the focused pane and getting it back: the stored selection of each pane (held in
// memory), and lists of names in a text file or on the desktop clipboard.
//
// A list file is UTF-8 text, one name a line, separated by single line feeds, in the pane's listing order,
// with no line break after the last name and no quoting. Reading accepts any line breaks, blank and indented
// lines and paths (SelectionText::names, through PanePlacesController::selectListedNames).
//
// The file's bytes are written and read on the background helper; the written file replaces the old one only
// once it is whole (QSaveFile). Only a regular file of at most sizeLimit bytes holding valid UTF-8 is read as
// a list: anything else (larger, a FIFO or device, unreadable, another encoding) is refused with
// notAListText() as the failure alert, and never more than sizeLimit + 1 bytes are read.
//
// The menu's commands (PaneOutputCommands.h) run on the GUI thread with the models given and report through
// their messages.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneModel;
struct PaneOutputModels;

namespace SelectionLists {

inline constexpr std::int64_t sizeLimit = 4'000'000;

// The marks of `pane` become its stored selection (replacing an earlier one). No message.
void store(PaneModel &pane);
// Marks the stored names the focused pane lists; names no longer there are told in the notice.
void recall(const PaneOutputModels &models);
// Asks where to save the focused pane's marked names (suggesting "selection.txt") and writes them there;
// the notice tells their number, the failure alert why the write failed. Nothing without marked names.
void saveToFile(const PaneOutputModels &models);
// Asks for a list file and marks the names it holds in the focused pane.
void loadFromFile(const PaneOutputModels &models);
// Marks the names of the desktop clipboard's plain text in the focused pane; nothing without a text.
void loadFromClipboard(const PaneOutputModels &models);

// "That file is not a list of names Corvane can read."
QString notAListText();
// The text of the list file at `path`, or none when it is not one (above). Blocking on the disk: call on the
// background helper only.
std::optional<std::string> readList(const std::filesystem::path &path);
// `names` as a list file holds them.
std::string listText(const std::vector<std::string> &names);
// The first three of `names` joined with ", ", as the notices show names that are not there.
QString firstThreeNames(const std::vector<std::string> &names);

} // namespace SelectionLists

} // namespace corvane
