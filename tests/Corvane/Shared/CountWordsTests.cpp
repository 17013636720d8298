// Counts as a person writes them. The scan reads every string literal of the program's own sources (comments
// left out) and fails on a count written "item(s)" or "job(s)": each text a person may read picks its
// singular or plural form by the count instead. Then the words helper's own rows.

#include "Corvane/Shared/CountWords.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The libraries and the application, below the source root.
const char *const productFolders[] = {"CurlClient", "TransferCore", "LocalFS",       "SFTPAdapter",
                                      "FTPAdapter", "SQLiteStore",  "KeychainStore", "OnDeviceAssistant",
                                      "Platform",   "Corvane"};

// The string literals of one line of C++, with what follows a "//" outside a literal left out.
std::vector<std::string> literalsOf(const std::string &line)
{
    std::vector<std::string> literals;
    std::optional<std::string> open;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (open) {
            if (c == '\\' && at + 1 < line.size()) {
                *open += line[++at];
            } else if (c == '"') {
                literals.push_back(*open);
                open.reset();
            } else {
                *open += c;
            }
        } else if (c == '"') {
            open.emplace();
        } else if (c == '\'' && at + 2 < line.size()) {
            at += line[at + 1] == '\\' ? 3 : 2; // a character literal, such as '"'
        } else if (c == '/' && at + 1 < line.size() && line[at + 1] == '/') {
            break;
        }
    }
    return literals;
}

// "file:line: literal" for every literal of the sources that writes a count with "(s)" or "(es)".
std::string countsWithParentheses(const fs::path &root)
{
    static const QRegularExpression bracketed(QStringLiteral("[A-Za-z]\\((s|es)\\)"));
    std::string found;
    for (const char *folder : productFolders) {
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::ifstream file(entry.path());
            std::string line;
            for (int number = 1; std::getline(file, line); ++number)
                for (const std::string &literal : literalsOf(line))
                    if (bracketed.match(QString::fromStdString(literal)).hasMatch())
                        found += fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                                 ": " + literal + "\n";
        }
    }
    return found;
}

TEST(CountWordsTest, NoShownTextWritesACountWithParentheses)
{
    const fs::path root = CORVANE_SOURCE_ROOT;
    ASSERT_TRUE(fs::exists(root / "Corvane" / "Shared" / "CountWords.h")) << root;
    EXPECT_EQ(countsWithParentheses(root), "");
}

TEST(CountWordsTest, TheScanFindsLiteralsAndPassesOverComments)
{
    EXPECT_EQ(literalsOf(R"(    tr("%1 item(s) copied."); // 2 job(s))"),
              std::vector<std::string>{"%1 item(s) copied."});
    EXPECT_EQ(literalsOf(R"(x = '"'; y = "a \"b(s)\"";)"), std::vector<std::string>{"a \"b(s)\""});
    EXPECT_EQ(literalsOf("// \"3 file(s)\""), std::vector<std::string>{});
}

struct CountCase {
    const char *label;
    std::int64_t count;
    const char *expected;
};

class CountedTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountedTest, PicksTheFormByTheCount)
{
    EXPECT_EQ(CountWords::counted("CountWordsTest", GetParam().count, "%1 job waits", "%1 jobs wait"),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Counts, CountedTest,
                         testing::Values(CountCase{"None", 0, "0 jobs wait"},
                                         CountCase{"One", 1, "1 job waits"},
                                         CountCase{"Two", 2, "2 jobs wait"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(CountWordsTest, FirstNamesStopsAfterFiveWithHowManyMore)
{
    EXPECT_EQ(CountWords::firstNames({}), "");
    EXPECT_EQ(CountWords::firstNames({"a", "b", "c", "d", "e"}), "a, b, c, d, e");
    EXPECT_EQ(CountWords::firstNames({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e and 2 more");
    EXPECT_EQ(CountWords::firstNames({"a", "b", "c"}, 2), "a, b and 1 more");
}

} // namespace
} // namespace corvane
