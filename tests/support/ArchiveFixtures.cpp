/*
 * Builds inputs for archive tests and reads results back in a form that can be compared. Sample
 * trees and noise come out the same on each run, while crafted archives and reference digests come
 * from external programs started through runCommand. Failures of the archive commands are reported
 * as GoogleTest failures, so these helpers belong inside a running test.
 */
#include "tests/support/ArchiveFixtures.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace corvane::test {

void runIn(const std::filesystem::path &folder, const std::vector<std::string> &argv)
{
    // The shell takes the folder as $0 and the command as "$@", so neither needs quoting. exec
    // replaces the shell, which makes the exit code the command's own.
    std::vector<std::string> command{"sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string()};
    command.insert(command.end(), argv.begin(), argv.end());
    const CommandOutput output = runCommand(command);
    ASSERT_EQ(output.exitCode, 0) << argv.front() << " failed: " << output.standardOutput;
}

std::vector<std::pair<std::string, std::string>> treeContents(const std::filesystem::path &root)
{
    std::vector<std::pair<std::string, std::string>> tree;
    for (const auto &item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(item.path(), root).string();
        // The trailing slash keeps an empty folder distinct from an empty file, as both have empty
        // contents.
        if (item.is_directory())
            tree.emplace_back(relative + "/", "");
        else
            tree.emplace_back(relative, readFile(item.path()));
    }
    // Directory iteration has no specified order, so two equal trees compare equal only once
    // sorted.
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The standard fixes this generator's sequence, so a seed gives the same bytes with any
    // library. Each byte keeps the low eight bits of one draw.
    std::mt19937 random(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string craftedZip(const std::filesystem::path &folder, const std::string &caseName)
{
    const std::string path = folder / (caseName + ".zip");
    const CommandOutput output =
        runCommand({"/usr/bin/python3", fixturePath("archives/craft-zip.py").string(), caseName, path});
    // A failure is recorded but does not stop the test, and the path is returned either way.
    EXPECT_EQ(output.exitCode, 0) << caseName;
    return path;
}

std::string toolDigest(const std::string &algorithm, const std::string &path)
{
    const std::vector<std::string> command =
        algorithm == "crc32"
            ? std::vector<
                  std::string>{"/usr/bin/python3", "-c",
                               "import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))",
                               path}
            : std::vector<std::string>{algorithm + "sum", path};
    const std::string output = runCommand(command).standardOutput;
    // The sum tools print the digest, spaces and the file name, so the text before the first space
    // is kept; the Python line ends at its newline instead. Empty output gives an empty digest.
    return output.substr(0, output.find_first_of(" \n"));
}

void makeSampleTree(const std::filesystem::path &root)
{
    std::string text;
    for (int line = 0; line < 20'000; ++line)
        text += "line " + std::to_string(line) + " of a report that compresses well\n";
    writeFile(root / "report 2024.txt", text);
    // The fixed seed makes this file identical in each tree built.
    writeFile(root / "noise.bin", randomBytes(300'000, 27));
    writeFile(root / "Caf\u00E9 menu" / "\u65E5\u672C\u8A9E.txt", "bonjour\n");
    writeFile(root / "Caf\u00E9 menu" / "deeper" / ".hidden", "h");
    writeFile(root / "empty.txt", "");
    std::filesystem::create_directories(root / "empty folder");
}

} // namespace corvane::test
