/*
 * Checks how a libcurl result and an FTP reply code together become a transfer error. A table of
 * pairs covers the choice of category, and single cases cover the protocol code and message built
 * around it. The last test covers connection options that libcurl will not set, which become
 * errors too, so that the connection is not opened without them. Nothing here contacts a server.
 */
#include "FTPAdapter/FTPErrors.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using C = TransferErrorCategory;

// The result is a CURLcode as a number, and the reply is the server's FTP code, with 0 for none.
struct ClassifyCase {
    const char *name;
    int result;
    long reply;
    C expected;
};

class FtpClassifyTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(FtpClassifyTest, Classifies)
{
    EXPECT_EQ(ftpClassifyResult(GetParam().result, GetParam().reply), GetParam().expected);
}

// Some results decide alone: 42, 60 and 23 keep their category even when a 421 or 426 came with
// them. For a refused command (21) the reply decides: 550 is notFound, 552 quotaOrSpace, 530
// authentication and 553 protocolFailure. Results 9 and 25 mean permissionDenied unless the reply
// is 552. A timeout (28) is timedOut only if no reply had arrived; after a 150 it counts as a
// network failure.
INSTANTIATE_TEST_SUITE_P(Rules, FtpClassifyTest,
                         testing::Values(ClassifyCase{"hangUpDuringListing", 8, 421, C::network},
                                         ClassifyCase{"transferAborted", 18, 426, C::network},
                                         ClassifyCase{"hangUpAfterCancel", 42, 421, C::cancelled},
                                         ClassifyCase{"hangUpAfterCertificateFailure", 60, 421, C::trust},
                                         ClassifyCase{"hangUpAfterWriteError", 23, 426, C::localFilesystem},
                                         ClassifyCase{"notBuiltIn", 4, 0, C::unsupportedOperation},
                                         ClassifyCase{"noConnection", 7, 0, C::network},
                                         ClassifyCase{"timeoutBeforeAnyReply", 28, 0, C::timedOut},
                                         ClassifyCase{"timeoutAfterAReply", 28, 150, C::network},
                                         ClassifyCase{"deniedWithQuota", 9, 552, C::quotaOrSpace},
                                         ClassifyCase{"deniedResultWinsOverReply", 9, 550,
                                                      C::permissionDenied},
                                         ClassifyCase{"uploadRefused", 25, 553, C::permissionDenied},
                                         ClassifyCase{"uploadOverQuota", 25, 552, C::quotaOrSpace},
                                         ClassifyCase{"signInRefused", 67, 530, C::authentication},
                                         ClassifyCase{"weirdPassReply", 11, 0, C::authentication},
                                         ClassifyCase{"tlsRequiredButRefused", 64, 0, C::trust},
                                         ClassifyCase{"badCaFile", 77, 0, C::trust},
                                         ClassifyCase{"diskFull", 70, 0, C::quotaOrSpace},
                                         ClassifyCase{"remoteFileMissing", 78, 550, C::notFound},
                                         ClassifyCase{"commandRefusedMissing", 21, 550, C::notFound},
                                         ClassifyCase{"commandRefusedBadName", 21, 553, C::protocolFailure},
                                         ClassifyCase{"commandRefusedQuota", 21, 552, C::quotaOrSpace},
                                         ClassifyCase{"commandRefusedSignIn", 21, 530, C::authentication},
                                         ClassifyCase{"otherWithoutReply", 36, 0, C::protocolFailure}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FtpRequestErrorTest, CodesAndMessages)
{
    // With no reply, the protocol code holds only the curl part. Once there is a reply, it goes in
    // front, as in "ftp:550/curl:21" below.
    const TransferError beforeReply = ftpRequestError(CURLE_COULDNT_CONNECT, 0, "list", "/pub");
    EXPECT_EQ(beforeReply.category(), C::network);
    EXPECT_EQ(beforeReply.protocolCode(), "curl:7");
    // The message is the operation, the path and libcurl's own text, so it follows the wording of
    // the libcurl in use.
    EXPECT_EQ(beforeReply.message(),
              std::string("list failed for /pub: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(beforeReply.side());

    const TransferError refused = ftpRequestError(CURLE_QUOTE_ERROR, 550, "delete", "/a/b");
    EXPECT_EQ(refused.category(), C::notFound);
    EXPECT_EQ(refused.protocolCode(), "ftp:550/curl:21");

    EXPECT_EQ(ftpRequestError(CURLE_LOGIN_DENIED, 530, "list", "/").protocolCode(), "ftp:530/curl:67");
}

TEST(FtpCheckOptionTest, MissingOptionsAreUnsupported)
{
    EXPECT_NO_THROW(ftpCheckOption(CURLE_OK, "TLS", C::trust));
    // These two codes mean that this libcurl lacks the option, so they override the category the
    // caller passed, here trust.
    for (const CURLcode missing : {CURLE_NOT_BUILT_IN, CURLE_UNKNOWN_OPTION}) {
        try {
            ftpCheckOption(missing, "TLS", C::trust);
            ADD_FAILURE() << "no error for " << missing;
        } catch (const TransferError &error) {
            EXPECT_EQ(error.category(), C::unsupportedOperation);
            EXPECT_EQ(error.protocolCode(), "curl:" + std::to_string(missing));
            EXPECT_EQ(error.message(), "could not set TLS on this connection, so it was not opened");
        }
    }
    try {
        // Any other failure, such as code 43 here, keeps the caller's category: the option exists,
        // but its value was not accepted.
        ftpCheckOption(CURLE_BAD_FUNCTION_ARGUMENT, "the CA bundle", C::trust);
        ADD_FAILURE() << "no error";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), C::trust);
        EXPECT_EQ(error.protocolCode(), "curl:43");
    }
}

} // namespace
} // namespace corvane
