// The applications GIO offers for a file type and the launch of one on a file, against a desktop entry of
// the test's own whose command records the arguments it is given.

#include "Platform/OpenWith.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingDesktopEntry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace corvane {
namespace {

using test::RecordingDesktopEntry;

std::string bytesOf(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OpenWithTest : public testing::Test {
protected:
    test::EnvironmentOverride dataHome{"XDG_DATA_HOME", RecordingDesktopEntry::dataHome().string()};
    // No session bus: GIO would otherwise start one to announce the launch.
    test::EnvironmentOverride bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    test::TempFolder folder;
    test::EnvironmentOverride log{RecordingDesktopEntry::logVariable, (folder / "arguments").string()};
};

TEST_F(OpenWithTest, ListsTheEntryForItsTypeAndLaunchesItWithThePathAsOneArgument)
{
    const std::vector<OpenWith::Application> applications = OpenWith::applicationsFor("text/plain");
    const auto recorder = std::ranges::find(applications, QString::fromLatin1(RecordingDesktopEntry::id),
                                            &OpenWith::Application::id);
    ASSERT_NE(recorder, applications.end());
    EXPECT_EQ(recorder->name(), QString::fromLatin1(RecordingDesktopEntry::name));
    EXPECT_TRUE(std::ranges::none_of(OpenWith::applicationsFor("application/x-corvane-nothing"),
                                     [](const OpenWith::Application &application) {
                                         return application.id() == RecordingDesktopEntry::id;
                                     }));

    // Spaces, quotes, a dollar sign and a semicolon: none of them may be read as a command's syntax.
    const std::filesystem::path file = folder / "it's a \"plain\" $HOME; file.txt";
    std::ofstream(file) << "text";
    QString error;
    ASSERT_TRUE(recorder->launch(QString::fromStdString(file.string()), &error)) << error.toStdString();
    const std::filesystem::path arguments = folder / "arguments";
    test::eventually([&] { return !bytesOf(arguments).empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(bytesOf(arguments), file.string() + '\0');
}

} // namespace
} // namespace corvane
