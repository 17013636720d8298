/*
 * Pins down the exact text of the URLs built for FTP transfers, and which hosts and strings the
 * accompanying checks accept. Two tables drive parameterised tests: a row of the first goes
 * through FTPURL::url and is compared as a whole string, a row of the second goes through
 * FTPURL::isValidHost. Plain tests cover schemes, origins, roots and control characters. No server
 * is contacted and no state is shared, so the cases can run in any order.
 */
#include "FTPAdapter/FTPURL.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct URLCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores,
    // and must be unique within its table.
    const char *name;
    TransferProtocol protocol;
    std::int64_t port;
    std::string host;
    std::string path;
    FTPURLKind kind;
    std::string expected;
};

class FTPURLTest : public testing::TestWithParam<URLCase> {};

// The leading slash of the path is expected as %2F, which makes the path absolute instead of
// relative to the login folder. For example "pub//docs" as a folder gives "/%2Fpub/docs/": the
// missing first slash is supplied, the doubled one collapses and a closing one is added. The root
// is "/%2F/" even when asked for as a file. Valid UTF-8 such as C3 A9 stays raw, while a stray FF
// or C3 is percent-encoded.
TEST_P(FTPURLTest, BuildsTheURL)
{
    const URLCase &c = GetParam();
    EXPECT_EQ(FTPURL::url(c.host, c.port, c.protocol, c.path, c.kind), c.expected);
}

using P = TransferProtocol;
using K = FTPURLKind;

INSTANTIATE_TEST_SUITE_P(
    Paths, FTPURLTest,
    testing::Values(
        URLCase{"spaceEncoded", P::ftp, 21, "files.example", "/pub/read me.txt", K::file,
                "ftp://files.example:21/%2Fpub/read%20me.txt"},
        URLCase{"folder", P::ftp, 21, "files.example", "/pub/", K::folder, "ftp://files.example:21/%2Fpub/"},
        URLCase{"relativeAndDoubledSlashes", P::ftp, 21, "files.example", "pub//docs", K::folder,
                "ftp://files.example:21/%2Fpub/docs/"},
        URLCase{"rootOfExplicitTLS", P::ftpsExplicit, 21, "files.example", "/", K::folder,
                "ftp://files.example:21/%2F/"},
        URLCase{"rootAsFile", P::ftp, 21, "files.example", "", K::file, "ftp://files.example:21/%2F/"},
        URLCase{"implicitTLSAndReservedCharacters", P::ftpsImplicit, 990, "files.example", "/data/a;b=c.txt",
                K::file, "ftps://files.example:990/%2Fdata/a%3Bb%3Dc.txt"},
        URLCase{"percentSign", P::ftp, 2121, "files.example", "/100%/x", K::file,
                "ftp://files.example:2121/%2F100%25/x"},
        URLCase{"ipv6InBrackets", P::ftp, 21, "::1", "/a", K::folder, "ftp://[::1]:21/%2Fa/"},
        URLCase{"bracketedIpv6KeptAsIs", P::ftp, 21, "[::1]", "/a", K::folder, "ftp://[::1]:21/%2Fa/"},
        URLCase{"nonAsciiLetterKept", P::ftp, 21, "files.example", "/caf\xC3\xA9 menu", K::file,
                "ftp://files.example:21/%2Fcaf\xC3\xA9%20menu"},
        URLCase{"dotComponentsKept", P::ftp, 21, "files.example", "/a/../b", K::file,
                "ftp://files.example:21/%2Fa/../b"},
        URLCase{"questionHashAndBackslash", P::ftp, 21, "files.example", "/a?b#c\\d", K::file,
                "ftp://files.example:21/%2Fa%3Fb%23c%5Cd"},
        URLCase{"controlCharactersEncoded", P::ftp, 21, "files.example", "/a\r\nb", K::file,
                "ftp://files.example:21/%2Fa%0D%0Ab"},
        URLCase{"invalidUtf8EncodedByteByByte", P::ftp, 21, "files.example", "/a\xFF\xC3", K::file,
                "ftp://files.example:21/%2Fa%FF%C3"}),
    [](const auto &info) { return std::string(info.param.name); });

// Explicit TLS shares the "ftp" scheme with plain FTP because its connection starts unencrypted;
// implicit TLS alone gets "ftps".
TEST(FTPURLTest, SchemesOriginsAndRoots)
{
    EXPECT_EQ(FTPURL::scheme(P::ftp), "ftp");
    EXPECT_EQ(FTPURL::scheme(P::ftpsExplicit), "ftp");
    EXPECT_EQ(FTPURL::scheme(P::ftpsImplicit), "ftps");
    EXPECT_EQ(FTPURL::scheme(P::sftp), "sftp");
    EXPECT_EQ(FTPURL::scheme(P::scp), "scp");
    // A root ends in a slash but has no %2F, unlike the URL of the folder "/"; an origin stops
    // after the port.
    EXPECT_EQ(FTPURL::root("files.example", 21, P::ftp), "ftp://files.example:21/");
    EXPECT_EQ(FTPURL::origin("fe80::1", 990, P::ftpsImplicit), "ftps://[fe80::1]:990");
}

struct HostCase {
    const char *name;
    std::string host;
    bool valid;
};

class FTPHostTest : public testing::TestWithParam<HostCase> {};

// The verdict rests on characters and length, not on a lookup: "beef:21" passes because it
// consists of hex digits and a colon, as an IPv6 address does, while "host:21" fails. 253
// characters are the most a host may have.
TEST_P(FTPHostTest, JudgesTheHost)
{
    EXPECT_EQ(FTPURL::isValidHost(GetParam().host), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FTPHostTest,
    testing::Values(HostCase{"ipv4", "192.0.2.7", true}, HostCase{"hostName", "ftp-1.files_a.example", true},
                    HostCase{"loopbackIpv6", "::1", true}, HostCase{"bracketedIpv6", "[::1]", true},
                    HostCase{"linkLocal", "fe80::1", true}, HostCase{"empty", "", false},
                    HostCase{"emptyBrackets", "[]", false}, HostCase{"bracketedName", "[a]", false},
                    HostCase{"space", "files example", false},
                    HostCase{"nonAscii", "f\xC3\xBCr.example", false},
                    HostCase{"zoneIndex", "fe80::1%en0", false}, HostCase{"nameWithPort", "host:21", false},
                    HostCase{"hexWithPort", "beef:21", true}, HostCase{"lineFeed", "a\nb", false},
                    HostCase{"longest", std::string(253, 'a'), true},
                    HostCase{"tooLong", std::string(254, 'a'), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FTPURLTest, ControlCharacters)
{
    EXPECT_TRUE(FTPURL::hasNoControlCharacters("user name"));
    EXPECT_TRUE(FTPURL::hasNoControlCharacters(""));
    EXPECT_FALSE(FTPURL::hasNoControlCharacters("user\nname"));
    // DEL (0x7F) lies above the printable ASCII characters, so a test for codes below the space
    // would let it through.
    EXPECT_FALSE(FTPURL::hasNoControlCharacters("pass\x7F"));
}

} // namespace
} // namespace corvane
