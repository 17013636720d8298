/*
 * Checks the JSON form in which an intent's location is kept beside its mutation, and when two
 * locations are equal. locatedMutation adds a "location" key to the object the mutation encodes
 * to, so one stored object can be read in two ways: as the bare mutation, which passes over the
 * extra key, and through storedLocation, which picks out the place. Malformed locations must
 * surface as DecodingError and never turn into some default place.
 */
#include "TransferCore/Execution/IntentLocation.h"
#include "TransferCore/Execution/OperationIntent.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using nlohmann::json;

const IntentLocation server =
    IntentLocation::onServer(Endpoint{"files.example.net", 2222, TransferProtocol::sftp});

TEST(IntentLocationTest, StoredBesideTheMutationWhichStillReadsAsTheBareMutation)
{
    const OperationIntent::Mutation mutation = OperationIntent::FinalizeUpload{"/p", "/t"};
    const json local = locatedMutation(mutation, IntentLocation::thisMachine());
    EXPECT_EQ(local.dump(),
              R"({"finalizeUpload":{"partial":"/p","target":"/t"},"location":{"thisMachine":{}}})");
    const json remote = locatedMutation(mutation, server);
    EXPECT_EQ(remote.dump(), R"({"finalizeUpload":{"partial":"/p","target":"/t"},"location":{"server":)"
                             R"({"host":"files.example.net","port":2222,"transferProtocol":"sftp"}}})");

    for (const json &text : {local, remote}) {
        EXPECT_EQ(json::parse(text.dump()).get<OperationIntent::Mutation>(), mutation);
    }
    EXPECT_EQ(storedLocation(json::parse(local.dump())), IntentLocation::thisMachine());
    EXPECT_EQ(storedLocation(json::parse(remote.dump())), server);
    // JSON of a mutation alone has no location key. That reads as nullopt, unlike a location that
    // is there but malformed, which throws.
    EXPECT_EQ(storedLocation(json(mutation)), std::nullopt);
}

TEST(IntentLocationTest, ReadingNeedsExactlyOnePlace)
{
    // No key and two keys both break the rule that a location names one place, and both give the
    // same message.
    for (const char *text :
         {R"({})", R"({"thisMachine":{},"server":{"host":"h","port":22,"transferProtocol":"sftp"}})"}) {
        try {
            json::parse(text).get<IntentLocation>();
            ADD_FAILURE() << text;
        } catch (const DecodingError &error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // One key is not enough: the endpoint under it must be complete, and here the port and the
    // protocol are missing.
    EXPECT_THROW(json::parse(R"({"server":{"host":"h"}})").get<IntentLocation>(), DecodingError);
    EXPECT_THROW(storedLocation(json::parse(R"({"delete":{"path":"/a"},"location":"here"})")), DecodingError);
}

TEST(IntentLocationTest, ServersDifferByEveryPartOfTheirEndpoint)
{
    EXPECT_NE(server, IntentLocation::thisMachine());
    // The host is compared letter by letter, so a change of case alone makes another server.
    EXPECT_NE(server, IntentLocation::onServer(Endpoint{"FILES.example.net", 2222, TransferProtocol::sftp}));
    EXPECT_NE(server, IntentLocation::onServer(Endpoint{"files.example.net", 2222, TransferProtocol::scp}));
    // The endpoint that stands for this machine in the scheduler is a server like any other here.
    EXPECT_FALSE(IntentLocation::onServer(Endpoint{"localhost", 22, TransferProtocol::sftp}).isThisMachine());
}

} // namespace
} // namespace corvane
