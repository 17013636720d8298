#pragma once

// What a line typed into the command line under the panes asks for (CommandLineInput::parse).

#include <string>
#include <variant>

namespace corvane {

namespace commandline {

// Show this folder in the focused pane: an absolute path, "." and ".." collapsed.
struct ChangeDirectory {
    std::string path;
    friend bool operator==(const ChangeDirectory &, const ChangeDirectory &) = default;
};

// Hand this line to the shell, exactly as typed.
struct Run {
    std::string line;
    friend bool operator==(const Run &, const Run &) = default;
};

// Tell the user this; the pane does not change and nothing runs.
struct Refused {
    std::string message;
    friend bool operator==(const Refused &, const Refused &) = default;
};

// The line was blank.
struct Nothing {
    friend bool operator==(const Nothing &, const Nothing &) = default;
};

} // namespace commandline

using CommandLineAction =
    std::variant<commandline::ChangeDirectory, commandline::Run, commandline::Refused, commandline::Nothing>;

} // namespace corvane
