// A key's lock read from its file's text, and the file's own failures, each naming the file as the profile
// does.

#include "TransferCore/Sessions/PrivateKeyFile.h"

#include "tests/TransferCore/Sessions/KeyFileTexts.h"
#include "tests/support/CaughtError.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvane {
namespace {

struct LockCase {
    const char *name;
    std::string text;
    KeyLock lock;
    friend void PrintTo(const LockCase &row, std::ostream *out) { *out << row.name; }
};

class KeyLockTest : public testing::TestWithParam<LockCase> {};

TEST_P(KeyLockTest, ReadsTheLockFromTheHeader)
{
    EXPECT_EQ(keyLockOf(GetParam().text), GetParam().lock);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeyLockTest,
    testing::Values(
        LockCase{"opensshOpen", test::opensshKeyText("none"), KeyLock::open},
        LockCase{"opensshAes", test::opensshKeyText("aes256-ctr"), KeyLock::passphrase},
        LockCase{"opensshLongCipherName", test::opensshKeyText("chacha20-poly1305@openssh.com"),
                 KeyLock::passphrase},
        LockCase{"opensshCutShort", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXkt\n", KeyLock::open},
        LockCase{"pkcs8Locked", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIC3TBXBgkqhkiG9w0BBQ0w\n",
                 KeyLock::passphrase},
        LockCase{"pkcs8Open", "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n", KeyLock::open},
        LockCase{
            "pemLocked",
            "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00FF\n\nMIIC\n",
            KeyLock::passphrase},
        LockCase{
            "pemLockedWithCarriageReturns",
            "-----BEGIN EC PRIVATE KEY-----\r\nProc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-256-CBC,00FF\r\n\r\n",
            KeyLock::passphrase},
        LockCase{"pemOpen", "-----BEGIN RSA PRIVATE KEY-----\nMIICXAIBAAKBgQC\n", KeyLock::open},
        LockCase{"publicKey", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIF me@here\n", KeyLock::open},
        LockCase{"empty", "", KeyLock::open}),
    [](const auto &info) { return std::string(info.param.name); });

class KeyFileTest : public testing::Test {
protected:
    std::string written(const std::string &name, const std::string &text) const
    {
        std::ofstream(folder_ / name) << text;
        return (folder_ / name).string();
    }

    test::TempFolder folder_;
};

TEST_F(KeyFileTest, ReadsTheLockOfTheFileAndOfOneUnderTheHomeFolder)
{
    EXPECT_EQ(readKeyLock(written("locked", test::opensshKeyText("aes256-ctr"))), KeyLock::passphrase);
    written("open", test::opensshKeyText("none"));
    const test::EnvironmentOverride home("HOME", folder_.path().string());
    EXPECT_EQ(readKeyLock("~/open"), KeyLock::open);
}

struct FileFailureCase {
    const char *name;
    std::string path; // under the test's folder
    FailureCause::Kind kind;
    friend void PrintTo(const FileFailureCase &row, std::ostream *out) { *out << row.name; }
};

class KeyFileFailureTest : public KeyFileTest, public testing::WithParamInterface<FileFailureCase> {};

TEST_P(KeyFileFailureTest, NamesTheFileAsGivenWithItsCause)
{
    std::filesystem::create_directory(folder_ / "folder");
    const test::EnvironmentOverride home("HOME", folder_.path().string());
    const auto error = test::caught<TransferError>([&] { readKeyLock(GetParam().path); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::authentication);
    EXPECT_EQ(error->cause(), FailureCause::keyFile(GetParam().kind, GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyFileFailureTest,
    testing::Values(FileFailureCase{"missing", "~/id_missing", FailureCause::Kind::keyFileMissing},
                    FileFailureCase{"inAMissingFolder", "~/nowhere/id", FailureCause::Kind::keyFileMissing},
                    FileFailureCase{"aFolder", "~/folder", FailureCause::Kind::keyFileUnreadable}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
