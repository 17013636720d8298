#pragma once

// Stand-ins for the desktop's programs (xdg-open, xdg-mime, gio, x-terminal-emulator), put first on PATH for
// the object's life: each appends one line, its name and its arguments separated by spaces, to a log, so a
// test sees which program received which file. xdg-mime answers "query default text/plain" with the text
// editor's id when one is given, else with nothing. x-terminal-emulator also writes its working directory,
// byte for byte, to terminalFolder(). Header only; a test's own thread.

#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::test {

class RecordingPrograms {
public:
    explicit RecordingPrograms(const std::string &textEditorId = {})
        : path_("PATH", (folder_ / "bin").string() + ":" +
                            std::string(std::getenv("PATH") ? std::getenv("PATH") : ""))
    {
        std::filesystem::create_directories(folder_ / "bin");
        const std::string log = this->log().string();
        write("xdg-open", "echo \"xdg-open $*\" >> '" + log + "'\n");
        write("gio", "echo \"gio $*\" >> '" + log + "'\n");
        write("xdg-mime", "echo \"xdg-mime $*\" >> '" + log + "'\n" +
                              (textEditorId.empty() ? std::string() : "echo '" + textEditorId + "'\n"));
        write("x-terminal-emulator", "echo \"x-terminal-emulator $*\" >> '" + log +
                                         "'\nprintf '%s' \"$PWD\" > '" + terminalFolder().string() + "'\n");
    }

    std::filesystem::path log() const { return folder_ / "programs.log"; }
    std::filesystem::path terminalFolder() const { return folder_ / "terminal-folder"; }
    // The folder holding the stand-ins.
    std::filesystem::path programs() const { return folder_ / "bin"; }

    // The lines logged so far.
    std::vector<std::string> lines() const
    {
        std::ifstream in(log());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    void write(const std::string &name, const std::string &body) const
    {
        const std::filesystem::path file = folder_ / "bin" / name;
        std::ofstream(file) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    TempFolder folder_;
    EnvironmentOverride path_;
};

} // namespace corvane::test
