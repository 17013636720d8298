/*
 * Checks how imported data is matched to a format and how the shared entry point treats oversized
 * or badly encoded input. The detection table feeds raw text to detect and expects a format or
 * nothing; the later tests call read with the format already chosen. FileZilla and property list
 * markers are tried against the start of the data, while SSH config is recognised by its first
 * meaningful line.
 */
#include "TransferCore/Profiles/CompetitorImport.h"

#include "TransferCore/Profiles/ProfileImportError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Format = CompetitorImport::Format;

struct DetectCase {
    const char *name;
    std::string data;
    std::optional<Format> format;
};

class CompetitorImportDetectTest : public testing::TestWithParam<DetectCase> {};

TEST_P(CompetitorImportDetectTest, JudgesFromTheFirstBytes)
{
    EXPECT_EQ(CompetitorImport::detect(GetParam().data), GetParam().format);
}

// Builds runs of comment lines, so a case can place its deciding line at an exact line number.
std::string repeated(std::string_view line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompetitorImportDetectTest,
    testing::Values(
        DetectCase{"fileZilla", "<?xml version=\"1.0\"?>\n<FileZilla3 version=\"3\">", Format::fileZilla},
        DetectCase{"fileZillaIsCaseSensitive", "<filezilla3>", std::nullopt},
        DetectCase{"fileZillaMarkerPastTheHead", std::string(2048, ' ') + "<FileZilla3>", std::nullopt},
        DetectCase{"fileZillaWinsOverPlist", "<plist><FileZilla3>", Format::fileZilla},
        DetectCase{"xmlPlist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">", Format::cyberduck},
        DetectCase{"binaryPlist", "bplist00\xD1\x01\x02", Format::cyberduck},
        DetectCase{"hostLine", "Host web\n  HostName h\n", Format::sshConfig},
        DetectCase{"hostWithTabInCapitals", "HOST\tweb", Format::sshConfig},
        DetectCase{"afterCommentsAndBlankLines", "# mine\n\n   \n\t# more\r\n  host x", Format::sshConfig},
        DetectCase{"globalOptionFirst", "ServerAliveInterval 60\nHost web\n", Format::sshConfig},
        DetectCase{"includeFirst", "Include ~/.ssh/config.d/*\n", Format::sshConfig},
        DetectCase{"hostEqualsAlias", "Host=web\n", Format::sshConfig},
        DetectCase{"keywordEqualsAfterSpaces", "  port = 2222\n", Format::sshConfig},
        DetectCase{"vendorKeyword", "UseKeychain yes\n", Format::sshConfig},
        DetectCase{"unknownFirstWord", "Hello world\nHost web\n", std::nullopt},
        DetectCase{"keywordRunOn", "Hostweb\n", std::nullopt},
        DetectCase{"hostWithoutValue", "Host\n", std::nullopt},
        DetectCase{"separatorFirst", "= Host web\n", std::nullopt},
        DetectCase{"jsonBrace", "{\"schemaVersion\":1,\"profiles\":[]}", std::nullopt},
        DetectCase{"onlyCommentsForFortyLines", repeated("# c\n", 40) + "Hello\n", Format::sshConfig},
        DetectCase{"onlyComments", "# Host old\n#   HostName retired.example\n", Format::sshConfig},
        DetectCase{"matchFirst", "Match host *.corp exec \"true\"\n", Format::sshConfig},
        DetectCase{"blanksOnly", " \n\t\n", std::nullopt},
        DetectCase{"hostOnTheFortiethLine", repeated("# c\n", 39) + "Host web\n", Format::sshConfig},
        DetectCase{"emptyData", "", std::nullopt},
        DetectCase{"exportNamingOtherFormats", "\n {\"profiles\":[{\"name\":\"<FileZilla3> <plist>\"}]}",
                   std::nullopt},
        // A character cut at byte 2048 becomes one replacement character, not a failure.
        DetectCase{"cutCharacter", "Host w\n" + std::string(2040, '#') + "\xE2\x82\xAC", Format::sshConfig}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CompetitorImportTest, RefusesOversizedDataBeforeParsing)
{
    // The opening tag is 12 bytes, so the padding brings the total to exactly 1'000'001, the size
    // TooLarge must carry.
    const std::string data = "<FileZilla3>" + std::string(1'000'001 - 12, ' ');
    for (const Format format : {Format::fileZilla, Format::cyberduck, Format::sshConfig}) {
        try {
            CompetitorImport::read(data, format);
            ADD_FAILURE() << "read oversized data";
        } catch (const ProfileImportError &error) {
            EXPECT_EQ(error.reason(), ProfileImportError::Case(ProfileImportError::TooLarge{1'000'001}));
        }
    }
}

TEST(CompetitorImportTest, SshConfigTextIsDecodedLossily)
{
    // 0xC3 starts a two-byte sequence that the newline breaks off, and 0xFF never occurs in UTF-8.
    // Each turns into one U+FFFD, and the newline must survive or the User line would run into the
    // alias.
    const ImportedSites sites = CompetitorImport::read("Host caf\xC3\n  User \xFFme\n", Format::sshConfig);
    ASSERT_EQ(sites.profiles.size(), 1u);
    EXPECT_EQ(sites.profiles[0].name, "caf\uFFFD");
    EXPECT_EQ(sites.profiles[0].username, "\uFFFDme");
}

} // namespace
} // namespace corvane
