/*
 * Checks how libssh2's session codes and SFTP's status codes turn into transfer error categories,
 * and what a complete error built from a session holds. The two mappings are table-driven and
 * share one row type; each suite feeds its rows to one function. The remaining tests use the
 * library itself: one reads the error state of a fresh session, the other compares version
 * strings. No server is needed.
 */
#include "SFTPAdapter/Libssh2Library.h"
#include "SFTPAdapter/SSHErrors.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using enum TransferErrorCategory;

struct CodeCase {
    // Becomes the suffix of the generated test's name, so it must be unique in its suite and hold
    // only characters GoogleTest allows there.
    const char *name;
    // Wide enough for both suites: negative session codes are cast to int, SFTP statuses to
    // unsigned long.
    long code;
    TransferErrorCategory category;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const CodeCase &row, std::ostream *out) { *out << row.name; }
};

class SessionErrorCategoryTest : public testing::TestWithParam<CodeCase> {};

TEST_P(SessionErrorCategoryTest, MapsTheLibraryCode)
{
    EXPECT_EQ(sessionErrorCategory(static_cast<int>(GetParam().code)), GetParam().category);
}

// Codes without a category of their own fall back to protocolFailure: 0, -37 and the made-up -9999
// all end there, while -9 gives network.
INSTANTIATE_TEST_SUITE_P(
    LibraryCodes, SessionErrorCategoryTest,
    testing::Values(CodeCase{"socketSend", -7, network}, CodeCase{"timeout", -9, network},
                    CodeCase{"socketDisconnect", -13, network}, CodeCase{"socketTimeout", -30, network},
                    CodeCase{"socketRecv", -43, network}, CodeCase{"passwordExpired", -15, authentication},
                    CodeCase{"authenticationFailed", -18, authentication},
                    CodeCase{"publicKeyUnverified", -19, authentication}, CodeCase{"hostKeyInit", -10, trust},
                    CodeCase{"hostKeySign", -11, trust}, CodeCase{"noError", 0, protocolFailure},
                    CodeCase{"keyExchangeFailure", -5, protocolFailure},
                    CodeCase{"wouldBlock", -37, protocolFailure},
                    CodeCase{"unknownCode", -9999, protocolFailure}),
    [](const auto &info) { return std::string(info.param.name); });

class SFTPStatusCategoryTest : public testing::TestWithParam<CodeCase> {};

TEST_P(SFTPStatusCategoryTest, MapsTheStatus)
{
    EXPECT_EQ(sftpStatusCategory(static_cast<unsigned long>(GetParam().code)), GetParam().category);
}

// Here too protocolFailure is the fallback, for listed statuses such as 4 and for 21, past the
// table's end.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SFTPStatusCategoryTest,
    testing::Values(
        CodeCase{"eof", 1, protocolFailure}, CodeCase{"noSuchFile", 2, notFound},
        CodeCase{"permissionDenied", 3, permissionDenied}, CodeCase{"failure", 4, protocolFailure},
        CodeCase{"badMessage", 5, protocolFailure}, CodeCase{"noConnection", 6, protocolFailure},
        CodeCase{"connectionLost", 7, protocolFailure}, CodeCase{"opUnsupported", 8, unsupportedOperation},
        CodeCase{"invalidHandle", 9, protocolFailure}, CodeCase{"noSuchPath", 10, notFound},
        CodeCase{"fileAlreadyExists", 11, protocolFailure}, CodeCase{"writeProtect", 12, permissionDenied},
        CodeCase{"noMedia", 13, protocolFailure}, CodeCase{"noSpace", 14, quotaOrSpace},
        CodeCase{"quotaExceeded", 15, quotaOrSpace}, CodeCase{"unknownPrincipal", 16, protocolFailure},
        CodeCase{"beyondTheTable", 21, protocolFailure}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SessionErrorTest, SessionWithoutAnErrorGivesProtocolFailureWithCodeZero)
{
    ensureLibssh2Initialized();
    std::unique_ptr<LIBSSH2_SESSION, int (*)(LIBSSH2_SESSION *)> session(libssh2_session_init(),
                                                                         libssh2_session_free);
    // Nothing has failed on this session yet, so the error must be formed from code 0 and no
    // library text.
    const TransferError error = sessionError(session.get(), "start the SFTP subsystem");
    EXPECT_EQ(error.category(), protocolFailure);
    EXPECT_EQ(error.protocolCode(), "libssh2:0");
    EXPECT_EQ(error.message(), "start the SFTP subsystem: unknown");
    EXPECT_EQ(error.side(), std::nullopt);
}

TEST(SFTPProbeTest, ReportsTheLinkedLibraryVersion)
{
    // The expected value is a macro from the libssh2 header this test was compiled with, so header
    // and reported version must agree.
    EXPECT_EQ(SFTPProbe::libraryVersion(), LIBSSH2_VERSION);
}

} // namespace
} // namespace corvane
