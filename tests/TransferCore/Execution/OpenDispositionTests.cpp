/*
 * Checks what opening a file does when judged by its name, and how a name is divided into stem and
 * extension. Both are tables of plain strings, so no file has to exist for either. The second
 * table fixes the edge cases of dots, which also appear in the first: a leading or trailing dot
 * starts no extension.
 */
#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/Execution/OpenDisposition.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

struct DispositionCase {
    const char *label;
    // Held as UTF-8 bytes; two rows spell non-ASCII letters as hex escapes.
    std::string name;
    OpenDisposition expected;
};

class OpenDispositionTest : public testing::TestWithParam<DispositionCase> {};

TEST_P(OpenDispositionTest, DecidesFromTheNameAlone)
{
    EXPECT_EQ(openDispositionForName(GetParam().name), GetParam().expected);
}

// Reveal is the result for names that match nothing, such as "notes", and also for scripts like
// "setup.sh". Letter case is ignored ("Report.PDF" opens) and only the last extension counts, so
// "archive.tar.gz" is judged by "gz". Nothing is trimmed: "README" opens but "README " with a
// space is revealed. Two literals are cut in half because a hex escape takes in every hex digit
// after it: joined up, the "E" of "EFILE" would become part of \xAA, and the "4a" part of \xA9.
INSTANTIATE_TEST_SUITE_P(
    Names, OpenDispositionTest,
    testing::Values(DispositionCase{"upperCaseDocumentExtension", "Report.PDF", OpenDisposition::open},
                    DispositionCase{"scriptExtension", "build.PY", OpenDisposition::openInTextEditor},
                    DispositionCase{"lastExtensionCounts", "archive.tar.gz", OpenDisposition::reveal},
                    DispositionCase{"wholeNameReadme", "README", OpenDisposition::open},
                    DispositionCase{"wholeNameMakefile", "Makefile", OpenDisposition::open},
                    DispositionCase{"extensionBeforeWholeName", "LICENSE.txt", OpenDisposition::open},
                    DispositionCase{"unknownWholeName", "notes", OpenDisposition::reveal},
                    DispositionCase{"dotFile", ".zshrc", OpenDisposition::open},
                    DispositionCase{"dotFileWithExtension", ".config.json", OpenDisposition::open},
                    DispositionCase{"dotFileWithUnknownExtension", ".env.local", OpenDisposition::reveal},
                    DispositionCase{"singleDot", ".", OpenDisposition::reveal},
                    DispositionCase{"jpeg", "photo.jpeg", OpenDisposition::open},
                    DispositionCase{"jpe", "photo.jpe", OpenDisposition::reveal},
                    DispositionCase{"trailingDotHasNoExtension", "readme.", OpenDisposition::reveal},
                    DispositionCase{"nothingTrimmed", "README ", OpenDisposition::reveal},
                    DispositionCase{"emptyName", "", OpenDisposition::reveal},
                    DispositionCase{"executableWithoutExtension", "install", OpenDisposition::reveal},
                    DispositionCase{"shellScriptIsNotOpened", "setup.sh", OpenDisposition::reveal},
                    DispositionCase{"desktopEntryIsNotOpened", "tool.desktop", OpenDisposition::reveal},
                    // KELVIN SIGN is canonically equivalent to "K" and lower-cases to "k".
                    DispositionCase{"canonicallyEquivalentLetter",
                                    "MA\xE2\x84\xAA"
                                    "EFILE",
                                    OpenDisposition::open},
                    DispositionCase{"accentedExtension",
                                    "clip.m\xC3\xA9"
                                    "4a",
                                    OpenDisposition::reveal}),
    [](const auto &info) { return std::string(info.param.label); });

// The expected halves of one name. The separating dot belongs to neither, so "report.pdf" gives
// "report" and "pdf".
struct SplitCase {
    const char *label;
    std::string name;
    std::string stem;
    std::string extension;
};

class FileNamePartsTest : public testing::TestWithParam<SplitCase> {};

// Stem and extension are checked separately, so a failure shows which half went wrong.
TEST_P(FileNamePartsTest, SplitsAtTheLastDot)
{
    const auto parts = FileNameParts::split(GetParam().name);
    EXPECT_EQ(parts.stem, GetParam().stem);
    EXPECT_EQ(parts.extension, GetParam().extension);
}

// A dot separates only when it has a name before it and text after it. ".bashrc" and "notes."
// therefore stay whole as stems, dot included, while ".bash.bak" splits at its second dot into
// ".bash" and "bak". In ".." the last dot has nothing after it, so that name stays whole too.
INSTANTIATE_TEST_SUITE_P(Names, FileNamePartsTest,
                         testing::Values(SplitCase{"plain", "report.pdf", "report", "pdf"},
                                         SplitCase{"twoDots", "archive.tar.gz", "archive.tar", "gz"},
                                         SplitCase{"none", "Makefile", "Makefile", ""},
                                         SplitCase{"dotFile", ".bashrc", ".bashrc", ""},
                                         SplitCase{"dotFileWithExtension", ".bash.bak", ".bash", "bak"},
                                         SplitCase{"trailingDot", "notes.", "notes.", ""},
                                         SplitCase{"twoLeadingDots", "..", "..", ""},
                                         SplitCase{"empty", "", "", ""}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
