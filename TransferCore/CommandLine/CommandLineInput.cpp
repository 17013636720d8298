/*
 * Sorts a typed line into a folder change, a shell command, a refusal or nothing. The line is
 * trimmed, then tested for a cd command and after that for the look of a path; a candidate is
 * unquoted, made absolute by resolve and confirmed through the caller's isFolder. Whatever matches
 * no case goes to the shell as typed, not in its trimmed form.
 */
#include "TransferCore/CommandLine/CommandLineInput.h"

#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane::CommandLineInput {
namespace {

using commandline::ChangeDirectory;
using commandline::Nothing;
using commandline::Refused;
using commandline::Run;

std::string_view trimmed(std::string_view text)
{
    return corvane::trimmed(text, Trim::horizontalWhiteSpace);
}

// Whether the shell would read more into `text` than one path: a metacharacter or a space.
bool needsTheShell(std::string_view text)
{
    return text.find_first_of(shellMetacharacters) != std::string_view::npos ||
           text.find(' ') != std::string_view::npos;
}

// A quoted word without its quotes; any other text as it is. Nothing inside is unescaped.
std::string_view unquoted(std::string_view text)
{
    // The caller passes trimmed text: isQuotedWord trims its own copy, while the cut below takes
    // the first and last character of the text as given.
    if (!isQuotedWord(text))
        return text;
    const std::vector<std::string_view> clusters = characters(text);
    return text.substr(clusters.front().size(),
                       text.size() - clusters.front().size() - clusters.back().size());
}

// A bare name such as src, or .. without a slash, does not qualify, so parse hands it to the
// shell.
bool mayNameAFolder(std::string_view line)
{
    return line.starts_with('/') || line.starts_with('~') || line.starts_with("./") ||
           line.starts_with("../") || line.starts_with("'/") || line.starts_with("\"/");
}

std::string notAFolder(std::string_view path)
{
    return std::string(path) + " is not a folder.";
}

} // namespace

CommandLineAction parse(std::string_view line, std::string_view folder, std::string_view home,
                        const IsFolder &isFolder)
{
    const std::string_view text = trimmed(line);
    if (text.empty())
        return Nothing{};
    if (text == "cd") {
        const std::string homeFolder(home);
        return isFolder(homeFolder) ? CommandLineAction(ChangeDirectory{homeFolder})
                                    : CommandLineAction(Refused{notAFolder(home)});
    }
    if (text.starts_with("cd ")) {
        const std::string_view argument = trimmed(text.substr(3));
        // Quotes are tested first because they make spaces and metacharacters literal: cd 'my
        // docs' changes the folder, while cd my docs goes to the shell.
        if (!isQuotedWord(argument) && needsTheShell(argument))
            return Run{std::string(line)};
        const std::string_view path = unquoted(argument);
        std::string resolved = resolve(path, folder, home);
        return isFolder(resolved) ? CommandLineAction(ChangeDirectory{std::move(resolved)})
                                  : CommandLineAction(Refused{notAFolder(path)});
    }
    if (mayNameAFolder(text)) {
        if (!isQuotedWord(text) && needsTheShell(text))
            return Run{std::string(line)};
        std::string resolved = resolve(unquoted(text), folder, home);
        // Unlike after cd, a path that is no folder is not refused but falls through to the shell,
        // since it may name a program to run.
        if (isFolder(resolved))
            return ChangeDirectory{std::move(resolved)};
    }
    return Run{std::string(line)};
}

std::string resolve(std::string_view path, std::string_view folder, std::string_view home)
{
    std::string expanded(path);
    if (path == "~")
        expanded = home;
    else if (path.starts_with("~/"))
        expanded = std::string(home) + std::string(path.substr(1));
    if (!expanded.starts_with('/'))
        expanded = PathText::join(folder, expanded);
    return PathText::standardized(expanded);
}

bool isQuotedWord(std::string_view text)
{
    const std::string_view word = trimmed(text);
    const std::vector<std::string_view> clusters = characters(word);
    if (clusters.size() < 2)
        return false;
    const std::string_view quote = clusters.front();
    if ((quote != "'" && quote != "\"") || clusters.back() != quote)
        return false;
    // The search stops short of the closing quote and yields its position when no other is found.
    // 'a'b' has its second quote at index 2 rather than 4 and fails; an empty pair of quotes
    // passes.
    return std::find(clusters.begin() + 1, clusters.end() - 1, quote) == clusters.end() - 1;
}

} // namespace corvane::CommandLineInput
