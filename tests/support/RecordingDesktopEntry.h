#pragma once

// A desktop entry for text/plain, "Corvane Test Recorder" (corvane-test-recorder.desktop), whose command
// writes each argument it is given, followed by a NUL byte, to the file that CORVANE_TEST_LAUNCH_LOG names
// when it runs. It takes one file a run (%f); its twin "Corvane Test Recorder for Many"
// (corvane-test-recorder-many.desktop) takes all files in one run (%F), so their order is the order given.
// Tests point GIO at them with XDG_DATA_HOME = dataHome().
//
// GIO reads XDG_DATA_HOME once per process and keeps it, so the folder is made once per process (a unique
// name under /tmp, whatever TMPDIR a test has set, since a test's own TMPDIR goes with the test) and removed
// at exit. A test that uses it must be the first in its process to ask GIO for applications, as it is when
// CTest runs each test on its own. Header only; a test's own thread.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace corvane::test {

class RecordingDesktopEntry {
public:
    static constexpr const char *id = "corvane-test-recorder.desktop";
    static constexpr const char *name = "Corvane Test Recorder";
    static constexpr const char *manyId = "corvane-test-recorder-many.desktop";
    static constexpr const char *manyName = "Corvane Test Recorder for Many";
    static constexpr const char *logVariable = "CORVANE_TEST_LAUNCH_LOG";

    static const std::filesystem::path &dataHome() { return instance().folder_; }

private:
    RecordingDesktopEntry()
    {
        std::string pattern = "/tmp/corvane-desktop-entry-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        const std::filesystem::path recorder = folder_ / "record-arguments";
        std::ofstream(recorder) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$"
                                << logVariable << "\"; done\n";
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(folder_ / "applications");
        std::ofstream(folder_ / "applications" / id)
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << recorder.string()
            << " %f\nMimeType=text/plain;\nTerminal=false\n";
        std::ofstream(folder_ / "applications" / manyId)
            << "[Desktop Entry]\nType=Application\nName=" << manyName << "\nExec=" << recorder.string()
            << " %F\nMimeType=text/plain;\nTerminal=false\n";
        // GIO finds the applications of a type through the folder's index, as update-desktop-database writes
        // it.
        std::ofstream(folder_ / "applications" / "mimeinfo.cache")
            << "[MIME Cache]\ntext/plain=" << id << ";" << manyId << ";\n";
    }
    ~RecordingDesktopEntry()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static RecordingDesktopEntry &instance()
    {
        static RecordingDesktopEntry entry;
        return entry;
    }

    std::filesystem::path folder_;
};

} // namespace corvane::test
