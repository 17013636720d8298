#pragma once

// Classifies a line typed into the command line: a folder change for the focused pane ("cd", or a line that
// is a path to a folder), a command for the shell, a refusal, or nothing. A line that could mean more than a
// path (variables, patterns, several words, anything the shell interprets) is left to the shell, which runs
// it in the pane's folder; only a plain path, or one word in quotes, becomes a folder change. Pure: the only
// look at the disk is the caller's `isFolder`.

#include "TransferCore/CommandLine/CommandLineAction.h"

#include <functional>
#include <string>
#include <string_view>

namespace corvane::CommandLineInput {

// The 19 characters whose presence makes a path-like line a shell command: ; & | < > ` $ ( ) line feed
// \ * ? [ ] { } ! #
inline constexpr std::string_view shellMetacharacters = ";&|<>`$()\n\\*?[]{}!#";

// Whether a folder exists at an absolute path (a link to one counts).
using IsFolder = std::function<bool(const std::string &path)>;

// What `line` asks for, typed while the focused pane shows `folder` (absolute); `home` is the user's home
// folder (absolute). A `Run` carries `line` exactly as given.
CommandLineAction parse(std::string_view line, std::string_view folder, std::string_view home,
                        const IsFolder &isFolder);

// `path` made absolute: "~" and a leading "~/" stand for `home` ("~user" stays as it is and so counts as
// relative), a relative path is taken below `folder`, then "." is dropped and ".." applied.
std::string resolve(std::string_view path, std::string_view folder, std::string_view home);

// Whether `text`, trimmed of white space, is one word between two equal quotes (single or double) with no
// other such quote between them.
bool isQuotedWord(std::string_view text);

} // namespace corvane::CommandLineInput
