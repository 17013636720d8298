// The find-files model on the test sshd (scripts/test-servers.sh) over SFTP. The server runs on this
// machine, so find and grep check on the disk what the model found through the server.

#include "Corvane/FileTools/SearchModel.h"

#include "tests/Corvane/FileTools/SearchTestSupport.h"
#include "tests/Corvane/FileTools/ServerPaneTest.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

class SearchServerTest : public test::ServerPaneTest {
protected:
    // Makes missing parent folders one level at a time, outermost first: for "deep/er/c.log" that
    // is "deep", then "deep/er". Existing ones are skipped, as several files share them.
    void makeFile(const std::string &relative, const std::string &content)
    {
        std::string made;
        for (const auto &component : std::filesystem::path(relative).parent_path()) {
            made = made.empty() ? component.string() : made + "/" + component.string();
            if (!std::filesystem::exists(*folder / made))
                folder->makeFolder(made);
        }
        folder->makeFile(relative, content);
    }
};

TEST_F(SearchServerTest, FindsWhatFindAndGrepFindOnTheServer)
{
    // Each file left out fails a filter: b.log lacks the text, tiny.log has 6 bytes where 10 are
    // needed, and d.txt misses the mask. c.log has the text only after 3000 other bytes.
    makeFile("a.log", "first line\nthe needle\n");
    makeFile("b.log", "nothing here\n");
    makeFile("tiny.log", "needle");
    makeFile("deep/er/c.log", std::string(3000, 'x') + "needle\n");
    makeFile("deep/d.txt", "needle\n");
    makeFile("deep/er/.e.log", "a needle too\n");

    SearchModel model(*pane);
    SearchQuery query;
    query.nameMask = "*.log";
    query.containing = "needle";
    query.contentOptions.isCaseSensitive = true;
    model.setQuery(query);
    model.setMinimumSizeText("10");
    ASSERT_TRUE(model.remoteWarning());
    model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching(); }, 60'000));

    const std::set<std::string> found = test::resultPaths(model);
    // "+9c" means more than 9 bytes, the same as the model's minimum of 10.
    const std::set<std::string> expected = test::foundByShell(
        folder->path(), "find . -type f -iname '*.log' -size +9c -print0 | xargs -0 grep -lF needle");
    EXPECT_EQ(found, expected);
    // Names the files outright, so two equally wrong or empty sets cannot pass.
    EXPECT_EQ(expected, (std::set<std::string>{"a.log", "deep/er/c.log", "deep/er/.e.log"}));
    EXPECT_EQ(model.status(), "3 results.");
}

} // namespace
} // namespace corvane
