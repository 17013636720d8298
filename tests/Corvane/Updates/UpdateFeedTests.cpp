/*
 * Checks the update feed from its text to a finished download. Tables of rows drive the parser and
 * the choice of the build to offer, with no files or network. The later tests write a feed and its
 * signature to a temporary folder, run the whole check against the public key made for that test,
 * and compare the outcome's kind and the item it carries. Downloads are then fetched from the same
 * folder, by file URL or from a local HTTPS server, and compared with the announced size and
 * digest.
 */
#include "Corvane/Updates/UpdateCheck.h"
#include "Corvane/Updates/UpdateDownload.h"
#include "Corvane/Updates/UpdateFeed.h"
#include "TransferCore/DecodingError.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::feedEntry;
using test::fileURL;

// A digest of the right form, 64 lower-case hex digits, for entries whose download is not fetched.
// It also serves as the wrong digest where a mismatch is wanted.
const std::string someDigest(64, 'a');

// --- Reading the feed ---

struct FeedTextCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and hold just letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string text;
    bool valid;
};

class UpdateFeedText : public testing::TestWithParam<FeedTextCase> {};

TEST_P(UpdateFeedText, IsReadOrRefused)
{
    // A refusal counts if it is a DecodingError; another exception type fails the row.
    const auto &row = GetParam();
    if (row.valid)
        EXPECT_NO_THROW(parseUpdateFeed(row.text));
    else
        EXPECT_THROW(parseUpdateFeed(row.text), DecodingError);
}

// The refused entries keep the rest of the entry well formed, so the named defect is what gets
// them refused. Two rows are written by hand because feedEntry cannot produce them: it takes the
// build as an integer, so it never quotes it, and it always writes a URL. The size limit is probed
// one byte above maximumUpdateBytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateFeedText,
    testing::Values(
        FeedTextCase{"emptyList", "[]", true},
        FeedTextCase{"httpsEntry",
                     "[" + feedEntry("1.2", 12, "https://example.invalid/c.tar.gz", 10, someDigest) + "]",
                     true},
        FeedTextCase{"fileEntryWithBeta",
                     "[" + feedEntry("1.3b1", 13, "file:///srv/c.tar.gz", 10, someDigest, "beta") + "]",
                     true},
        FeedTextCase{"notJSON", "[{", false}, FeedTextCase{"object", R"({"updates":[]})", false},
        FeedTextCase{"plainHTTP",
                     "[" + feedEntry("1.2", 12, "http://example.invalid/c", 10, someDigest) + "]", false},
        FeedTextCase{"buildZero",
                     "[" + feedEntry("1.2", 0, "https://example.invalid/c", 10, someDigest) + "]", false},
        FeedTextCase{"buildAsText",
                     R"([{"version":"1","build":"12","url":"https://e.invalid/c","size":1,"sha256":")" +
                         someDigest + "\"}]",
                     false},
        FeedTextCase{"sizeZero", "[" + feedEntry("1.2", 12, "https://example.invalid/c", 0, someDigest) + "]",
                     false},
        FeedTextCase{"sizeOverLimit",
                     "[" + feedEntry("1.2", 12, "https://e.invalid/c", maximumUpdateBytes + 1, someDigest) +
                         "]",
                     false},
        FeedTextCase{"shortDigest", "[" + feedEntry("1.2", 12, "https://e.invalid/c", 10, "abc") + "]",
                     false},
        FeedTextCase{"upperCaseDigest",
                     "[" + feedEntry("1.2", 12, "https://e.invalid/c", 10, std::string(64, 'A')) + "]",
                     false},
        FeedTextCase{"missingURL", R"([{"version":"1","build":12,"size":1,"sha256":")" + someDigest + "\"}]",
                     false}),
    [](const auto &info) { return info.param.name; });

// --- Choosing the update to offer ---

UpdateItem item(std::int64_t build, std::string channel = "release")
{
    // Varies just the build and the channel, which the choice rows depend on: item(11) is version
    // "v11", build 11, on "release".
    return {"v" + std::to_string(build), build, std::move(channel), "https://e.invalid/c", 1, someDigest};
}

struct ChoiceCase {
    std::string name;
    std::vector<UpdateItem> items;
    // In the rows' braces: the build now running, whether beta builds are wanted, and the build
    // the user skipped, if any.
    UpdateOfferRules rules;
    std::optional<std::int64_t> offered;
};

class UpdateChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(UpdateChoice, OffersTheRightBuild)
{
    const auto &row = GetParam();
    const auto chosen = chooseUpdate(row.items, row.rules);
    // Reduces the chosen item to its build, so that no offer compares equal to an empty
    // expectation and an empty result is never dereferenced.
    EXPECT_EQ(chosen ? std::optional(chosen->build) : std::nullopt, row.offered);
}

// With build 10 running, the list 11, 13, 12 gives 13, so the order of entries does not matter.
// Skipping 12 hides that build alone: 13 is still offered. Asking for beta builds does not let in
// other channels such as "nightly".
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateChoice,
    testing::Values(ChoiceCase{"newerBuild", {item(11)}, {10, false, {}}, 11},
                    ChoiceCase{"sameBuild", {item(10)}, {10, false, {}}, std::nullopt},
                    ChoiceCase{"downgrade", {item(9)}, {10, false, {}}, std::nullopt},
                    ChoiceCase{"highestOfSeveral", {item(11), item(13), item(12)}, {10, false, {}}, 13},
                    ChoiceCase{"betaWithoutAsking", {item(11), item(12, "beta")}, {10, false, {}}, 11},
                    ChoiceCase{"betaWhenAsked", {item(11), item(12, "beta")}, {10, true, {}}, 12},
                    ChoiceCase{"unknownChannel", {item(12, "nightly")}, {10, true, {}}, std::nullopt},
                    ChoiceCase{"skippedBuild", {item(12)}, {10, false, 12}, std::nullopt},
                    ChoiceCase{"newerThanSkipped", {item(12), item(13)}, {10, false, 12}, 13}),
    [](const auto &info) { return info.param.name; });

// --- Checking a published feed ---

// A folder that publishes signed feeds and downloads.
class UpdatePublishing : public testing::Test {
protected:
    // A download of `size` bytes and its digest, written to the published folder.
    std::pair<std::filesystem::path, std::string> publishDownload(const std::string &name, std::size_t size)
    {
        std::string bytes(size, '\0');
        // Gives 7, 138, 18 and so on, repeating every 251 bytes. That period does not divide the
        // usual power-of-two buffer sizes, so a block written twice or out of place changes the
        // digest.
        for (std::size_t index = 0; index < size; ++index)
            bytes[index] = static_cast<char>((index * 131 + 7) % 251);
        const auto file = site / name;
        test::writeTestFile(file, bytes);
        return {file, fileSHA256(file)};
    }

    // With the default current build of 10, the entries for builds 11 and 12 count as newer.
    UpdateCheckRequest request(const std::string &feedURL, std::int64_t currentBuild = 10) const
    {
        UpdateCheckRequest request;
        request.feedURL = feedURL;
        request.key = signer.publicKey();
        request.rules.currentBuild = currentBuild;
        return request;
    }

    test::TempFolder folder;
    // Must stay below `folder`, which its initializer uses. The directory is made here because
    // writing a file into it would not create it.
    std::filesystem::path site = [this] {
        std::filesystem::create_directory(folder / "site");
        return folder / "site";
    }();
    // The keys lie in the temporary folder itself and not in `site`, so the HTTPS server does not
    // serve the private one.
    test::FeedSigner signer{folder.path()};
};

TEST_F(UpdatePublishing, SignedFileFeedOffersItsNewerUpdate)
{
    // Nothing is written at the two download URLs: the check needs the feed and its signature, not
    // the archives.
    signer.publish(site / "feed.json", "[" + feedEntry("1.1", 11, "file:///u.tar.gz", 5, someDigest) + "," +
                                           feedEntry("1.2", 12, "file:///v.tar.gz", 5, someDigest) + "]");
    const auto outcome = checkForUpdate(request(fileURL(site / "feed.json")), {});
    // Stops the test here on failure, since the next line dereferences the update.
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::found) << outcome.failure;
    EXPECT_EQ(outcome.update->version, "1.2");

    // The same feed seen from build 12 has nothing newer, which must be reported as none and not
    // as a failure.
    const auto current = checkForUpdate(request(fileURL(site / "feed.json"), 12), {});
    EXPECT_EQ(current.kind, UpdateCheckOutcome::Kind::none) << current.failure;
}

TEST_F(UpdatePublishing, FeedsThatAreNotOursAreRefused)
{
    const std::string text = "[" + feedEntry("1.2", 12, "file:///v.tar.gz", 5, someDigest) + "]";
    signer.publish(site / "feed.json", text);

    // One byte changed after signing.
    std::string tampered = text;
    // The first "12" in the text is the build, as the version reads "1.2". It becomes 92, so the
    // feed still parses and offers a newer build, and just the signature can give it away.
    tampered[tampered.find("12")] = '9';
    std::filesystem::copy_file(site / "feed.json.sig", site / "tampered.json.sig");
    test::writeTestFile(site / "tampered.json", tampered);
    // Signed, but by another key.
    test::FeedSigner stranger(folder.path(), "stranger");
    // The signature does fit this text, but the request carries the public key of `signer`.
    stranger.publish(site / "stranger.json", text);
    // A signature cut short, and none at all.
    test::writeTestFile(site / "short.json", text);
    // An Ed25519 signature has 64 bytes, so this one lacks its last byte.
    test::writeTestFile(site / "short.json.sig", test::readTestFile(site / "feed.json.sig").substr(0, 63));
    test::writeTestFile(site / "unsigned.json", text);

    for (const auto *name : {"tampered.json", "stranger.json", "short.json", "unsigned.json"}) {
        const auto outcome = checkForUpdate(request(fileURL(site / name)), {});
        EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed) << name;
        EXPECT_FALSE(outcome.update) << name;
    }
    auto keyless = request(fileURL(site / "feed.json"));
    // Without a key even the properly signed feed must fail, not pass unchecked.
    keyless.key.reset();
    EXPECT_EQ(checkForUpdate(keyless, {}).kind, UpdateCheckOutcome::Kind::failed);
}

TEST_F(UpdatePublishing, OversizedFeedIsRefusedWhileItArrives)
{
    std::string text = "[" + feedEntry("1.2", 12, "file:///v.tar.gz", 5, someDigest);
    // Spaces before the closing bracket keep the JSON valid and the signature is genuine, so size
    // is the one ground for refusal.
    text += std::string(static_cast<std::size_t>(maximumFeedBytes), ' ') + "]";
    signer.publish(site / "feed.json", text);
    const auto outcome = checkForUpdate(request(fileURL(site / "feed.json")), {});
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed);
    // Looks at the message too, so that a failure for another reason does not pass for the size
    // limit.
    EXPECT_NE(outcome.failure.find("more than expected"), std::string::npos) << outcome.failure;
}

TEST_F(UpdatePublishing, DownloadIsKeptOnlyWhenSizeAndDigestMatch)
{
    const auto [file, digest] = publishDownload("update.tar.gz", 300 * 1024);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    // Neither level exists yet, so the download has to create both; the new folder must be open to
    // its owner alone.
    const auto cache = folder / "cache" / "updates";
    UpdateItem update{"1.2", 12, "release", fileURL(file), size, digest};

    const auto kept = downloadUpdate(update, cache, {}, {});
    EXPECT_EQ(test::readTestFile(kept), test::readTestFile(file));
    EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    UpdateItem wrongDigest = update;
    wrongDigest.sha256 = someDigest;
    UpdateItem larger = update; // the server sends more than the feed announced
    // For the 307200 bytes of the file, this announces 307199 and the next case 307201.
    larger.size = size - 1;
    UpdateItem shorter = update;
    shorter.size = size + 1;
    for (const auto &damaged : {wrongDigest, larger, shorter}) {
        // Removes the good copy in the first round, so that the emptiness check below sees just
        // what the damaged download left. Later rounds find nothing to remove, which is no error.
        std::filesystem::remove(kept);
        EXPECT_TRUE(test::caught<UpdateFetchError>([&] { downloadUpdate(damaged, cache, {}, {}); }));
        EXPECT_TRUE(std::filesystem::is_empty(cache)) << "a damaged download was left behind";
    }
}

TEST_F(UpdatePublishing, HTTPSFeedAndDownloadAreVerified)
{
    // Started before the feed is written because the download's URL needs the port the system
    // picked. Files added to `site` afterwards are still served.
    test::LocalHTTPSServer server(site, folder.path());
    const auto [file, digest] = publishDownload("update.tar.gz", 4096);
    signer.publish(site / "feed.json",
                   "[" + feedEntry("1.2", 12, server.url("update.tar.gz"), 4096, digest) + "]");

    auto trusted = request(server.url("feed.json"));
    // The server's certificate is self-signed, so it is named as its own authority. The download
    // below needs the same fetch settings.
    trusted.fetch.certificateAuthorities = server.certificate().string();
    const auto outcome = checkForUpdate(trusted, {});
    ASSERT_EQ(outcome.kind, UpdateCheckOutcome::Kind::found) << outcome.failure;
    const auto kept = downloadUpdate(*outcome.update, folder / "cache", trusted.fetch, {});
    EXPECT_EQ(fileSHA256(kept), digest);

    // The same server without trusting its certificate: nothing is accepted.
    const auto untrusted = checkForUpdate(request(server.url("feed.json")), {});
    EXPECT_EQ(untrusted.kind, UpdateCheckOutcome::Kind::failed);
}

TEST(UpdateFetch, OnlyHTTPSAndFileAreFetched)
{
    // The last one is a bare path, usually to an existing file on Linux, so it is the missing
    // scheme that must get it refused.
    for (const auto *url : {"http://127.0.0.1:9/feed.json", "ftp://127.0.0.1/feed.json", "/etc/hostname"}) {
        const auto error =
            test::caught<UpdateFetchError>([&] { fetchUpdateBytes(url, 100, "the update feed", {}, {}); });
        EXPECT_TRUE(error) << url;
    }
}

} // namespace
} // namespace corvane
