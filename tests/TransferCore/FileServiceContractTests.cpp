/*
 * Checks what a back-end gets from the file service base when it overrides just the required
 * operations, and that a fixed provider hands back the service it was given. One parameterised
 * test runs each refusing default through a stored call and compares the error with an exact
 * sentence. Plain tests cover defaults that answer instead of failing and defaults that forward to
 * another operation. The fakes record calls in their fields, which is how forwarding is observed.
 */
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

// A back-end that implements only what every back-end must, so that every other operation keeps its default.
class BareService : public FileService {
public:
    std::vector<RemoteEntry> entries;
    // Counts strict listings, including those that go on to throw, so a refusal that first lists a
    // folder shows up as a non-zero count.
    int listings = 0;

    Capabilities capabilities() const override { return {}; }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token) override
    {
        ++listings;
        if (path == "/missing")
            throw TransferError(TransferErrorCategory::notFound, std::nullopt, "no such folder");
        return entries;
    }
    RemoteEntry stat(const std::string &path, std::stop_token) override
    {
        return {path, RemoteEntry::Kind::file, std::nullopt, std::nullopt, std::nullopt};
    }
    void makeDirectory(const std::string &, std::stop_token) override {}
    void remove(const std::string &, std::stop_token) override {}
    void rename(const std::string &, const std::string &, std::stop_token) override {}
};

// A back-end that writes; records how openWriter was called.
class WritingService : public BareService {
public:
    std::string writerPath;
    // Starts at -1 because the expected offset is 0, which a writer that was not opened must not
    // appear to have received.
    std::int64_t writerOffset = -1;

    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token) override
    {
        writerPath = path;
        writerOffset = offset;
        return nullptr;
    }
};

struct RefusalCase {
    std::string name;
    std::function<void(FileService &)> call;
    std::string message;
};

class DefaultRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(DefaultRefusalTest, FailsAsUnsupportedWithItsSentence)
{
    BareService service;
    try {
        GetParam().call(service);
        // FAIL returns from the test body rather than throwing, so the handler below does not see
        // it and the listing count is not checked.
        FAIL() << "the default did not fail";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::unsupportedOperation);
        EXPECT_EQ(error.protocolCode(), std::nullopt);
        EXPECT_EQ(error.side(), std::nullopt);
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_EQ(service.listings, 0);
}

// The sentences are compared whole, path included. A space in the path stays as it is, and an
// atomic replacement names its second argument, /dir/old, not the first, /dir/.new. The sized
// writer expects the plain writer's sentence, which fits its being a forward to it.
INSTANTIATE_TEST_SUITE_P(
    Defaults, DefaultRefusalTest,
    testing::Values(RefusalCase{"setPermissions", [](FileService &s) { s.setPermissions(0644, "/a", {}); },
                                "this adapter cannot change permissions"},
                    RefusalCase{"setModificationTime",
                                [](FileService &s) { s.setModificationTime(currentDate(), "/a", {}); },
                                "this location cannot have modification times set"},
                    RefusalCase{"moveToTrash", [](FileService &s) { s.moveToTrash("/home/me/a b.txt", {}); },
                                "this adapter has no bin to move /home/me/a b.txt to"},
                    RefusalCase{"checksum", [](FileService &s) { s.checksum("/a", 100, {}); },
                                "this adapter cannot hash /a"},
                    RefusalCase{"replaceAtomicallyNamesTheReplacedFile",
                                [](FileService &s) { s.replaceAtomically("/dir/.new", "/dir/old", {}); },
                                "this adapter cannot replace /dir/old atomically"},
                    RefusalCase{"openReader", [](FileService &s) { s.openReader("/a", 10, {}); },
                                "this adapter cannot read /a"},
                    RefusalCase{"openWriter", [](FileService &s) { s.openWriter("/a", 0, {}); },
                                "this adapter cannot write /a"},
                    RefusalCase{"openWriterWithSize",
                                [](FileService &s) { s.openWriterWithSize("/a", 0, 100, {}); },
                                "this adapter cannot write /a"}),
    [](const auto &info) { return info.param.name; });

TEST(FileServiceDefaultsTest, AnswersWithoutFailing)
{
    BareService service;
    EXPECT_EQ(service.homeDirectory({}), "/");
    EXPECT_EQ(service.freeSpace("/", {}), std::nullopt);
}

TEST(FileServiceDefaultsTest, LenientListingIsTheStrictOneWithNothingLeftOut)
{
    BareService service;
    service.entries = {{"a", RemoteEntry::Kind::file, 1, std::nullopt, std::nullopt},
                       {"b", RemoteEntry::Kind::directory, std::nullopt, std::nullopt, 0755}};
    // The entries must come back whole and in order, optional fields included, with a count of 0
    // for those left out.
    EXPECT_EQ(service.listDirectoryLenient("/", {}), (ListingResult{service.entries, 0}));
    try {
        service.listDirectoryLenient("/missing", {});
        FAIL() << "the strict listing's failure was swallowed";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::notFound);
    }
}

TEST(FileServiceDefaultsTest, WriterWithSizeIsThePlainWriter)
{
    WritingService service;
    // The size of 100 has no place in the plain call, so just the path and the offset arrive
    // there.
    service.openWriterWithSize("/upload/x", 0, 100, {});
    EXPECT_EQ(service.writerPath, "/upload/x");
    EXPECT_EQ(service.writerOffset, 0);
}

TEST(FileServiceProviderTest, StaticProviderAlwaysGivesItsService)
{
    auto service = std::make_shared<BareService>();
    StaticFileServiceProvider provider(service);
    // Invalidating the very service the provider holds must not make it drop or replace it.
    provider.invalidate(service);
    EXPECT_TRUE(isSameInstance(provider.service({}), service));
    // A second service in the same state must not count as the same instance, which shows that the
    // check above compares identity and not contents.
    EXPECT_FALSE(isSameInstance(provider.service({}), std::make_shared<BareService>()));
}

} // namespace
} // namespace corvane
