/*
 * Checks where an operation takes place: on this machine or on a server. The place is written as
 * one more key beside the mutation's own key, and each of the two readers picks out its part of
 * the same object. Further tests cover malformed places, equality of servers, and the path a
 * location may carry, which counts for equality but is neither stored nor part of the side.
 */
#include "TransferCore/Location.h"
#include "TransferCore/OperationIntent.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace corvane {
namespace {

using nlohmann::json;

const Location server = Location::onServer(Endpoint{"files.example.net", 2222, TransferProtocol::sftp});

TEST(IntentLocationTest, StoredBesideTheMutationWhichStillReadsAsTheBareMutation)
{
    const OperationIntent::Mutation mutation = OperationIntent::FinalizeUpload{"/p", "/t"};
    const json local = locatedMutation(mutation, Location::thisMachine());
    // The text is compared exactly. The JSON library keeps object keys sorted, which puts
    // "finalizeUpload" before "location".
    EXPECT_EQ(local.dump(),
              R"({"finalizeUpload":{"partial":"/p","target":"/t"},"location":{"thisMachine":{}}})");
    const json remote = locatedMutation(mutation, server);
    EXPECT_EQ(remote.dump(), R"({"finalizeUpload":{"partial":"/p","target":"/t"},"location":{"server":)"
                             R"({"host":"files.example.net","port":2222,"transferProtocol":"sftp"}}})");

    // Reading the mutation must pass over the extra "location" key, or records with a place would
    // be unreadable as mutations.
    for (const json &text : {local, remote}) {
        EXPECT_EQ(json::parse(text.dump()).get<OperationIntent::Mutation>(), mutation);
    }
    EXPECT_EQ(storedLocation(json::parse(local.dump())), Location::thisMachine());
    EXPECT_EQ(storedLocation(json::parse(remote.dump())), server);
    // A record without the key gives no location at all, which is not the same as this machine.
    EXPECT_EQ(storedLocation(json(mutation)), std::nullopt);
}

TEST(IntentLocationTest, ReadingNeedsExactlyOnePlace)
{
    // No key and two keys fail with the same message, so neither place takes precedence when both
    // are present.
    for (const char *text :
         {R"({})", R"({"thisMachine":{},"server":{"host":"h","port":22,"transferProtocol":"sftp"}})"}) {
        try {
            json::parse(text).get<Location>();
            ADD_FAILURE() << text;
        } catch (const DecodingError &error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(json::parse(R"({"server":{"host":"h"}})").get<Location>(), DecodingError);
    // A missing "location" is accepted, but one that is present and malformed throws.
    EXPECT_THROW(storedLocation(json::parse(R"({"delete":{"path":"/a"},"location":"here"})")), DecodingError);
}

TEST(IntentLocationTest, ServersDifferByEveryPartOfTheirEndpoint)
{
    EXPECT_NE(server, Location::thisMachine());
    // The host is compared with case, although it differs here in nothing else.
    EXPECT_NE(server, Location::onServer(Endpoint{"FILES.example.net", 2222, TransferProtocol::sftp}));
    EXPECT_NE(server, Location::onServer(Endpoint{"files.example.net", 2222, TransferProtocol::scp}));
    // A server called localhost is a server like any other.
    EXPECT_FALSE(Location::onServer(Endpoint{"localhost", 22, TransferProtocol::sftp}).isThisMachine());
}

TEST(LocationTest, APathDoesNotChangeTheSideAndIsNotPartOfTheStoredForm)
{
    const Location file = Location::onServer(*server.server, "/srv/www/index.html");
    EXPECT_TRUE(file.isOnSameSide(server));
    EXPECT_NE(file, server);
    EXPECT_EQ(file.side(), server);
    EXPECT_FALSE(Location::thisMachine("/srv/www/index.html").isOnSameSide(file));
    EXPECT_EQ(json(file), json(server));
    EXPECT_EQ(json(Location::thisMachine("/home/me")).dump(), R"({"thisMachine":{}})");
    // The path is lost on the way through JSON, so what comes back equals the bare server and not
    // the file.
    EXPECT_EQ(json(file).get<Location>(), server);
}

} // namespace
} // namespace corvane
