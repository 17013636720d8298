#pragma once

// A folder tree for checking the content search against grep: ASCII, UTF-8, Latin-1, UTF-16 and binary
// files, a term in capitals, terms straddling the 64 KiB chunk border, a zero byte in the second chunk, and a
// large file with its only occurrence at the end. The term is "needle"; nothing else in the tree spells it.

#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/ContentSearch.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

// `size` bytes of lines of letters that never spell the term (no "n", no "e").
inline std::string hayText(std::size_t size, unsigned seed)
{
    const std::string noise = randomBytes(size, seed);
    static constexpr std::string_view letters = "abcdfghijklmopqrstuvwxyz      \n";
    std::string text(size, ' ');
    for (std::size_t index = 0; index < size; ++index)
        text[index] = letters[static_cast<unsigned char>(noise[index]) % letters.size()];
    return text;
}

// The files of the tree by relative path, with their contents.
inline std::map<std::string, std::string> searchFixtureFiles()
{
    using namespace std::string_literals;
    const std::string border = hayText(65'536 - 3, 1);
    std::string lateZero = hayText(70'000, 2) + '\0' + hayText(10'000, 3) + "needle\n";
    std::string utf16 = "\xff\xfe"s;
    for (const char letter : std::string("a needle"))
        utf16 += std::string{letter, '\0'};
    return {
        {"ascii.txt", "The quick brown fox\nfound a needle in a haystack\n"},
        {"capitals.txt", "A NEEDLE IN CAPITALS\n"},
        {"utf8.txt", "Gr\xc3\xbc\xc3\x9f"
                     "e aus K\xc3\xb6ln mit Needle und Faden\n"},
        {"utf8-without.txt", "\xc3\x9cn\xc3\xaf"
                             "c\xc3\xb6"
                             "d\xc3\xa9 only\n"},
        {"latin1.txt", "caf\xe9 needle na\xef"
                       "ve\n"},
        {"latin1-without.txt", "caf\xe9 na\xef"
                               "ve\n"},
        {"utf16.txt", utf16},
        {"binary.bin", randomBytes(100, 4) + '\0' + "needle"},
        {"late-zero.txt", lateZero},
        {"border.txt", border + "needle after the border\n"},
        {"border-capitals.txt", border + "NeEdLe after the border\n"},
        {"near.txt", "need le\nneedl\needle\n"},
        {"empty.txt", ""},
        {"sub/deep/large.txt", hayText(3'000'000, 5) + "needle\n"},
        {"sub/none.txt", hayText(200'000, 6)},
    };
}

inline void makeSearchFixtureTree(const std::filesystem::path &root)
{
    for (const auto &[relative, contents] : searchFixtureFiles())
        writeFile(root / relative, contents);
}

// The relative paths below `root` that `grep -rlF` (with `-i` when case is ignored) lists for `term`.
inline std::set<std::string> grepListed(const std::filesystem::path &root, const std::string &term,
                                        bool ignoringCase)
{
    std::vector<std::string> argv{"grep", "-rlF"};
    if (ignoringCase)
        argv.push_back("-i");
    argv.insert(argv.end(), {"--", term, root.string()});
    const CommandOutput output = runCommand(argv);
    std::set<std::string> listed;
    std::istringstream lines(output.standardOutput);
    for (std::string line; std::getline(lines, line);)
        listed.insert(std::filesystem::path(line).lexically_relative(root).string());
    return listed;
}

// The offsets `grep -obaF` gives for `term` in the file at `path`.
inline std::vector<std::int64_t> grepOffsets(const std::string &path, const std::string &term)
{
    const CommandOutput output = runCommand({"grep", "-obaF", "--", term, path});
    std::vector<std::int64_t> offsets;
    std::istringstream lines(output.standardOutput);
    for (std::string line; std::getline(lines, line);)
        offsets.push_back(std::stoll(line.substr(0, line.find(':'))));
    return offsets;
}

// Every offset findNext gives for `term`, each search starting one byte after the previous find.
inline std::vector<std::int64_t> foundOffsets(const ContentSearch &search, const std::string &path,
                                              FileService &service, const std::string &term)
{
    std::vector<std::int64_t> offsets;
    std::int64_t from = 0;
    while (const auto found = search.findNext(term, path, service, from, {})) {
        offsets.push_back(*found);
        from = *found + 1;
    }
    return offsets;
}

// Searches every file of the fixture tree at `root` (on `service`, whose paths are `folder` + relative
// path) for `term` and checks the result against grep over `localRoot`, the same tree on this machine: the
// files matched are those grep lists, apart from the ones skipped (which must be the binary ones), and the
// offsets findNext finds are those of `grep -obaF`.
inline void expectSearchEqualsGrep(FileService &service, const std::string &folder,
                                   const std::filesystem::path &localRoot)
{
    const ContentSearch search;
    for (const bool ignoringCase : {true, false}) {
        SCOPED_TRACE(ignoringCase ? "ignoring case" : "case-sensitive");
        const ContentSearch::Options options{.isCaseSensitive = !ignoringCase};
        std::set<std::string> matched;
        std::set<std::string> skipped;
        for (const auto &[relative, contents] : searchFixtureFiles()) {
            const auto result = search.search("needle", folder + "/" + relative, service,
                                              static_cast<std::int64_t>(contents.size()), options, {});
            if (result.kind == ContentSearch::Result::Kind::matched)
                matched.insert(relative);
            else if (result.kind == ContentSearch::Result::Kind::skipped)
                skipped.insert(relative);
            else
                EXPECT_EQ(result, ContentSearch::Result::notMatched()) << relative;
        }
        EXPECT_EQ(skipped, (std::set<std::string>{"binary.bin", "utf16.txt"}));
        std::set<std::string> listed = grepListed(localRoot, "needle", ignoringCase);
        for (const std::string &relative : skipped)
            listed.erase(relative);
        EXPECT_EQ(matched, listed);
        EXPECT_TRUE(matched.contains(ignoringCase ? "border-capitals.txt" : "border.txt"));
    }
    // Tiny chunks put chunk borders everywhere; the large file is read in ordinary ones only, one round trip
    // a chunk being slow on a server.
    for (const std::size_t chunkSize : {std::size_t{65'536}, std::size_t{7}}) {
        const ContentSearch bytes{.chunkSize = chunkSize};
        for (const auto &[relative, contents] : searchFixtureFiles()) {
            if (contents.size() / chunkSize > 2'000)
                continue;
            EXPECT_EQ(foundOffsets(bytes, folder + "/" + relative, service, "needle"),
                      grepOffsets((localRoot / relative).string(), "needle"))
                << relative << " in chunks of " << chunkSize;
        }
    }
}

} // namespace corvane::test
