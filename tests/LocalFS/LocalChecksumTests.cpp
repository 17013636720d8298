/*
 * Checks the service's file checksum against the sha256sum program, which serves as an independent
 * reference. One pseudo-random file is written for the whole suite and shared by the parameter
 * rows; a row hashes it under its own byte limit and compares the two hex strings. A separate test
 * asks for the checksum of a folder and of a missing file and expects a TransferError with exact
 * wording.
 */
#include "LocalFS/LocalFileService.h"

#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>

namespace corvane {
namespace {

// The digest as sha256sum prints it, of the first `limit` bytes through head -c where a limit is given.
std::string sha256sum(const std::string &path, std::optional<std::int64_t> limit)
{
    const std::string command = limit ? "head -c " + std::to_string(*limit) + " '" + path + "' | sha256sum"
                                      : "sha256sum '" + path + "'";
    // sha256sum prints 64 hex digits and then a file name or a dash, which is cut off here.
    return test::shellOutput(command).substr(0, 64);
}

struct Budget {
    const char *name;
    std::optional<std::int64_t> limit;
    // Kept apart from limit because head -c takes a negative count as "all but the last bytes", so
    // the row with limit -5 passes 0 here.
    std::optional<std::int64_t> headBytes; // what head -c is given; none for the whole file
};

class LocalChecksumTest : public ::testing::TestWithParam<Budget> {
protected:
    static void SetUpTestSuite()
    {
        folder = new test::TempFolder;
        // Over four 256 KiB chunks and not a multiple of one.
        std::string content(4 * 262144 + 12345, '\0');
        std::mt19937 random(7);
        for (char &c : content)
            c = static_cast<char>(random());
        test::writeFile(file(), content);
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string file() { return (*folder / "data.bin").string(); }

    static inline test::TempFolder *folder = nullptr;
};

TEST_P(LocalChecksumTest, EqualsSha256sum)
{
    const Budget &row = GetParam();
    LocalFileService service;
    EXPECT_EQ(service.checksum(file(), row.limit, {}), sha256sum(file(), row.headBytes));
}

// With chunks of 262144 bytes, 300000 ends 37856 bytes into the second one. 1LL << 40 is far
// beyond the file's 1060921 bytes and must give the digest of the whole file.
INSTANTIATE_TEST_SUITE_P(
    Limits, LocalChecksumTest,
    ::testing::Values(Budget{"noLimit", std::nullopt, std::nullopt}, Budget{"firstTenBytes", 10, 10},
                      Budget{"acrossAChunkBoundary", 300000, 300000},
                      Budget{"exactlyOneChunk", 262144, 262144},
                      Budget{"largerThanTheFile", 1LL << 40, std::nullopt}, Budget{"zeroReadsNothing", 0, 0},
                      Budget{"negativeReadsNothing", -5, 0}),
    [](const ::testing::TestParamInfo<Budget> &info) { return std::string(info.param.name); });

TEST(LocalChecksumRefusalTest, FailsWithTheReadersWords)
{
    test::TempFolder folder;
    LocalFileService service;
    const std::string missing = (folder / "missing").string();
    for (const auto &[path, expected] : std::vector<std::pair<std::string, std::string>>{
             {folder.path().string(), "localFilesystem: " + folder.path().string() +
                                          " is not a regular file, so it is not transferred"},
             {missing, "notFound: could not open " + missing + " for reading: No such file or directory"}}) {
        try {
            // A limit of 0 asks for no bytes, yet the path must still be refused.
            service.checksum(path, 0, {});
            ADD_FAILURE() << "hashed " << path;
        } catch (const TransferError &error) {
            EXPECT_EQ(test::describe(error), expected);
        }
    }
}

} // namespace
} // namespace corvane
