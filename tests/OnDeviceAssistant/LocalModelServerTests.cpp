/*
 * Checks the way from a typed server address to a finished draft, with a fake HTTP server on the
 * loopback address in place of a real model server. An address is parsed and placed,
 * findLocalModel asks that server what it offers, and the LocalModel it returns carries the
 * address, model name and answer format that LocalModelServer uses underneath ModelTextAssistant.
 * Several tests change the fake's reply only after the look-up, so that the change meets the chat
 * and not the search for a model. The last group goes through OnDeviceAssistant's static
 * functions, where the result of one look decides what later calls return.
 */
#include "OnDeviceAssistant/AssistantAnswers.h"
#include "OnDeviceAssistant/AssistantPrompts.h"
#include "OnDeviceAssistant/LocalModelServer.h"
#include "OnDeviceAssistant/ModelServerAddress.h"
#include "OnDeviceAssistant/ModelTextAssistant.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "TransferCore/TransferError.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeModelServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace corvane {
namespace {

using nlohmann::json;
using test::FakeModelServer;
using namespace std::chrono_literals;

// The numeric address keeps name resolution out of the tests that use it.
ModelServerAddress addressOf(const FakeModelServer &server)
{
    return {"127.0.0.1", server.port()};
}

// --- Addresses: only this computer -------------------------------------------------------------------------

struct AddressCase {
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters, digits or underscores.
    const char *name;
    const char *text;
    // Empty means the parser must refuse the text; the flag below is then not read.
    std::optional<ModelServerAddress> parsed;
    bool onThisComputer; // when parsed
};

class ModelServerAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(ModelServerAddressTest, IsReadAndPlaced)
{
    const AddressCase &row = GetParam();
    const std::optional<ModelServerAddress> parsed = parseModelServerAddress(row.text);
    EXPECT_EQ(parsed, row.parsed);
    if (parsed) {
        EXPECT_EQ(loopbackAddressOf(*parsed).has_value(), row.onThisComputer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModelServerAddressTest,
    testing::Values(
        AddressCase{"Default", "http://127.0.0.1:11434", ModelServerAddress{"127.0.0.1", 11434}, true},
        AddressCase{"AnyLoopbackWithSlash", " http://127.8.9.10:8080/ ",
                    ModelServerAddress{"127.8.9.10", 8080}, true},
        AddressCase{"PortLeftOut", "http://127.0.0.1", ModelServerAddress{"127.0.0.1", 11434}, true},
        AddressCase{"IPv6Loopback", "http://[::1]:11434", ModelServerAddress{"::1", 11434}, true},
        AddressCase{"MappedLoopback", "http://[::ffff:127.0.0.1]:1",
                    ModelServerAddress{"::ffff:127.0.0.1", 1}, true},
        AddressCase{"Localhost", "http://localhost:11434", ModelServerAddress{"localhost", 11434}, true},
        AddressCase{"LocalNetwork", "http://192.168.1.5:11434", ModelServerAddress{"192.168.1.5", 11434},
                    false},
        AddressCase{"AnyAddress", "http://0.0.0.0:11434", ModelServerAddress{"0.0.0.0", 11434}, false},
        AddressCase{"MappedElsewhere", "http://[::ffff:10.0.0.1]:80",
                    ModelServerAddress{"::ffff:10.0.0.1", 80}, false},
        AddressCase{"IPv6Elsewhere", "http://[2001:db8::1]", ModelServerAddress{"2001:db8::1", 11434}, false},
        AddressCase{"NameThatDoesNotResolve", "http://model.invalid:11434",
                    ModelServerAddress{"model.invalid", 11434}, false},
        AddressCase{"Https", "https://127.0.0.1:11434", std::nullopt, false},
        AddressCase{"OtherScheme", "ftp://127.0.0.1", std::nullopt, false},
        AddressCase{"NoScheme", "127.0.0.1:11434", std::nullopt, false},
        AddressCase{"UserName", "http://me@127.0.0.1:11434", std::nullopt, false},
        AddressCase{"Path", "http://127.0.0.1:11434/api", std::nullopt, false},
        AddressCase{"Query", "http://127.0.0.1:11434?x=1", std::nullopt, false},
        AddressCase{"PortZero", "http://127.0.0.1:0", std::nullopt, false},
        AddressCase{"PortTooLarge", "http://127.0.0.1:65536", std::nullopt, false},
        AddressCase{"PortNotANumber", "http://127.0.0.1:port", std::nullopt, false},
        AddressCase{"EmptyPort", "http://127.0.0.1:", std::nullopt, false},
        AddressCase{"NoHost", "http://:11434", std::nullopt, false},
        AddressCase{"Empty", "", std::nullopt, false}),
    [](const testing::TestParamInfo<AddressCase> &info) { return info.param.name; });

// --- Finding the model -------------------------------------------------------------------------------------

TEST(FindLocalModelTest, TakesTheNamedModelOrElseTheFirstListed)
{
    const FakeModelServer server({"first:latest", "second:7b"}, json::object());
    const ModelServerAddress address = addressOf(server);
    // An empty name means no preference, so the first of the two listed models is taken.
    EXPECT_EQ(findLocalModel(address, "", {}, {}),
              (LocalModel{address, "first:latest", AnswerFormat::schema}));
    EXPECT_EQ(findLocalModel(address, "second:7b", {}, {}),
              (LocalModel{address, "second:7b", AnswerFormat::schema}));
    // A named model that is not listed gives nothing; there is no falling back to the first one.
    EXPECT_EQ(findLocalModel(address, "third", {}, {}), std::nullopt);
}

// An empty list, a page that is not JSON, an error status and a refused connection all end the
// same way: an empty result and no exception, so a caller has one case to handle.
TEST(FindLocalModelTest, FindsNothingWhereNoModelCanBeHad)
{
    const FakeModelServer empty({}, json::object());
    EXPECT_EQ(findLocalModel(addressOf(empty), "", {}, {}), std::nullopt);

    // Status 200 alone is not enough, since the body also has to be readable as a model list.
    const FakeModelServer malformed([](const FakeModelServer::Request &) {
        return FakeModelServer::Reply{200, "<html>not a model server</html>"};
    });
    EXPECT_EQ(findLocalModel(addressOf(malformed), "", {}, {}), std::nullopt);

    const FakeModelServer failing([](const FakeModelServer::Request &) {
        return FakeModelServer::Reply::json({{"error", "busy"}}, 500);
    });
    EXPECT_EQ(findLocalModel(addressOf(failing), "", {}, {}), std::nullopt);

    EXPECT_EQ(findLocalModel({"127.0.0.1", test::refusedLoopbackPort()}, "", {}, {}), std::nullopt);
}

TEST(FindLocalModelTest, AnOldServerIsAskedForJsonOnly)
{
    // The last argument is the version the fake reports; 0.4.7 is old enough to lose the schema
    // format.
    const FakeModelServer old(
        FakeModelServer::standardHandler({"m"}, FakeModelServer::Reply::chat("{}"), "0.4.7"));
    EXPECT_EQ(findLocalModel(addressOf(old), "", {}, {})->format, AnswerFormat::jsonOnly);

    // A server that tells no version is taken to know schemas.
    const FakeModelServer versionless([](const FakeModelServer::Request &request) {
        // The model list is served and any other path gets 404, so the model is found although the
        // version question fails.
        if (request.path == "/api/tags")
            return FakeModelServer::Reply::json({{"models", {{{"name", "m"}}}}});
        return FakeModelServer::Reply::json({{"error", "not found"}}, 404);
    });
    EXPECT_EQ(findLocalModel(addressOf(versionless), "", {}, {})->format, AnswerFormat::schema);
}

// --- Each request through the server
// ------------------------------------------------------------------------

json connectionAnswer(std::string host)
{
    // The spaces around the password are deliberate: they must survive into the draft, whereas
    // spaces around the host must not.
    return {{"transferProtocol", "sftp"}, {"host", std::move(host)}, {"port", 2222},
            {"username", "alice"},        {"password", " s3cret "},  {"remoteFolder", "/srv/www"},
            {"label", "Example Hosting"}};
}

// Builds the assistant through a real look-up, so each test using it also covers the step from the
// found model to the chat request.
class LocalModelServerTest : public testing::Test {
protected:
    // An assistant over `server`'s first model, as the program makes it.
    ModelTextAssistant assistantOver(const FakeModelServer &server, LocalModelLimits limits = {})
    {
        const std::optional<LocalModel> model = findLocalModel(addressOf(server), "", limits, {});
        // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(model);
        return ModelTextAssistant(std::make_shared<LocalModelServer>(*model, limits));
    }
};

TEST_F(LocalModelServerTest, AConnectionIsAskedWithItsSchemaAndRead)
{
    // The host is given with a space on each side and is expected without them below, while the
    // password keeps its own.
    FakeModelServer server({"small:1b"}, connectionAnswer(" files.example.com "));
    const ConnectionDraft draft = assistantOver(server).draftConnection("Host: files.example.com", {});
    EXPECT_EQ(draft, (ConnectionDraft{TransferProtocol::sftp, "files.example.com", 2222, "alice", " s3cret ",
                                      "/srv/www", "Example Hosting"}));

    const std::vector<json> chats = server.chats();
    // The requests made while looking for the model are not counted as chats, so exactly one is
    // expected.
    ASSERT_EQ(chats.size(), 1u);
    const json &chat = chats.front();
    EXPECT_EQ(chat["model"], "small:1b");
    EXPECT_EQ(chat["stream"], false);
    // Converted to plain json, which sorts its keys, so the comparison does not depend on key
    // order.
    EXPECT_EQ(chat["format"], json(AssistantAnswer::Connection::schema()));
    ASSERT_EQ(chat["messages"].size(), 2u);
    EXPECT_EQ(chat["messages"][0]["role"], "system");
    // Only the beginning is compared, which leaves room for text after the fixed instructions.
    EXPECT_TRUE(chat["messages"][0]["content"].get<std::string>().starts_with(
        AssistantPrompts::connectionInstructions()));
    EXPECT_EQ(chat["messages"][1]["role"], "user");
    EXPECT_EQ(chat["messages"][1]["content"], "INPUT:\nHost: files.example.com");
}

TEST_F(LocalModelServerTest, AnOldServerIsAskedForJsonAndTheAnswerStillChecked)
{
    // Makes a handler for a server reporting version 0.3.0 that replies to a chat with the given
    // text.
    const auto oldServer = [](const std::string &answer) {
        return FakeModelServer::standardHandler({"m"}, FakeModelServer::Reply::chat(answer), "0.3.0");
    };
    FakeModelServer server(oldServer(connectionAnswer("h").dump()));
    const ModelTextAssistant assistant = assistantOver(server);
    EXPECT_EQ(assistant.draftConnection("h", {}).host, "h");
    // The format is the plain word "json" here, where a newer server gets the whole schema.
    EXPECT_EQ(server.chats().front()["format"], "json");

    // Asking for JSON alone does not hold the model to the expected keys. This answer is valid
    // JSON with one key of seven, and reading it must fail instead of giving a half-filled draft.
    server.setHandler(oldServer(R"({"host": "h"})"));
    EXPECT_EQ(test::caught<TextAssistantError>([&] { assistant.draftConnection("h", {}); })->kind(),
              TextAssistantError::Kind::failed);
}

// Runs five kinds of request through one assistant, changing the chat reply before each. The model
// is looked up once at the start, so the replies cannot disturb the search for it.
TEST_F(LocalModelServerTest, EveryRequestReadsItsAnswer)
{
    FakeModelServer server({"m"}, json::object());
    const ModelTextAssistant assistant = assistantOver(server);

    server.setChatReply(FakeModelServer::Reply::chat(
        json{{"servers", {connectionAnswer("a.example.com"), connectionAnswer("b.example.com")}}}.dump()));
    const std::vector<ConnectionDraft> servers = assistant.findServers("a.example.com b.example.com", {});
    // Stops before the second element is read if the count is wrong.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[1].host, "b.example.com");

    // The answer states each field, also those the request says nothing about, with flags such as
    // mentionsSize telling whether the values next to them count.
    server.setChatReply(FakeModelServer::Reply::chat(json{
        {"nameMask", "*.pdf"},
        {"excludeMask", ""},
        {"mentionsSize", true},
        {"minimumSize", 3},
        {"maximumSize", 0},
        {"sizeUnit", "megabytes"},
        {"mentionsTime", false},
        {"modifiedWithinDays", 0},
        {"modifiedAfter", ""},
        {"modifiedBefore", ""},
        {"asksForTextInside", false},
        {"containing", ""}}.dump()));
    const SearchDraft search = assistant.draftSearch("PDF files over 3 MB", Date(), {});
    EXPECT_EQ(search.nameMask, "*.pdf");
    EXPECT_EQ(search.minimumSize, 3);
    EXPECT_EQ(search.sizeUnit, SearchDraft::SizeUnit::megabytes);

    server.setChatReply(FakeModelServer::Reply::chat(json{
        {"oldName", "replace"},
        {"newName", "holiday"},
        {"prefix", ""},
        {"suffix", ""},
        {"numberPosition", "end"},
        {"numberStart", 1},
        {"numberDigits", 3},
        {"datePosition", "none"},
        {"newExtension", ""},
        {"find", ""},
        {"replaceWith", ""},
        {"casing", "unchanged"}}.dump()));
    const RenameDraft rename = assistant.draftRename("call them holiday with a three digit number", {});
    // The old name is replaced by "holiday", the number goes to the end as [C], and the extension
    // follows as .[E]. The three digits travel separately as the counter width.
    EXPECT_EQ(rename.pattern, "holiday[C].[E]");
    EXPECT_EQ(rename.counterWidth, 3);

    server.setChatReply(FakeModelServer::Reply::chat(
        json{{"namesKindsToTake", true}, {"include", "*.jpg *.png"}, {"exclude", "*screenshot*"}}.dump()));
    EXPECT_EQ(assistant.draftMasks("photos but not screenshots", {}),
              (MaskDraft{"*.jpg *.png", "*screenshot*"}));

    server.setChatReply(
        FakeModelServer::Reply::chat(json{{"text", "  The server refused the password.  "}}.dump()));
    // The spaces around the model's sentence are trimmed before it is returned.
    EXPECT_EQ(assistant.explainFailure({"upload", "failed", "Login incorrect.", "SFTP"}, {}),
              "The server refused the password.");
    // The last chat is the explanation. The report is filled in the order operation, state,
    // message, protocol, but the prompt puts the protocol before the message.
    EXPECT_EQ(
        server.chats().back()["messages"][1]["content"],
        "INPUT:\nOperation: upload\nState: failed\nProtocol: SFTP\nWhat the app reported: Login incorrect.");
}

// The server's failures as the caller receives them.
struct FailureCase {
    const char *name;
    // Sent for the chat only, as it is set after the model has been found.
    FakeModelServer::Reply reply;
    std::optional<TextAssistantError> expected; // none: failed, with the reading's own description
};

// One row is one failing reply, each run against a fresh server and assistant.
class LocalModelServerFailureTest : public testing::TestWithParam<FailureCase> {};

// Whatever goes wrong in the exchange has to arrive as a TextAssistantError. Rows with an expected
// error compare it whole; the row without one compares just the kind.
TEST_P(LocalModelServerFailureTest, ReachesTheCallerAsTheAssistantsError)
{
    FakeModelServer server({"m"}, json::object());
    // The answer limit is short so that the slow row ends quickly: a reply held for 5 s meets a
    // limit of 500 ms. The look-up keeps a generous limit, so a busy machine does not fail the
    // test before the chat.
    const LocalModelLimits limits{.lookUp = 5s, .answer = 500ms};
    const ModelTextAssistant assistant(
        std::make_shared<LocalModelServer>(*findLocalModel(addressOf(server), "", limits, {}), limits));
    server.setChatReply(GetParam().reply);
    const std::optional<TextAssistantError> error =
        test::caught<TextAssistantError>([&] { assistant.draftMasks("photos", {}); });
    // The error is dereferenced next, so a request that did not throw has to end the test here.
    ASSERT_TRUE(error);
    if (GetParam().expected)
        EXPECT_EQ(*error, *GetParam().expected);
    else
        EXPECT_EQ(error->kind(), TextAssistantError::Kind::failed);
}

// A missing model (404) and a dropped connection mean the assistant is unavailable; the other rows
// mean this one request failed. The server's own error text is passed on when there is one, as
// with "model requires more memory"; an empty body with status 503 yields a sentence naming that
// status. In the second row the answer is valid JSON, but "yes" is text where true or false is
// asked for.
INSTANTIATE_TEST_SUITE_P(
    Rows, LocalModelServerFailureTest,
    testing::Values(
        FailureCase{"AnswerNotJson", FakeModelServer::Reply::chat("Sure! Here are your masks: *.jpg"),
                    TextAssistantError::failed("The model's answer is not in the asked form.")},
        FailureCase{
            "ChoiceOutsideItsList",
            FakeModelServer::Reply::chat(R"({"namesKindsToTake": "yes", "include": "", "exclude": ""})"),
            std::nullopt},
        FailureCase{"NoMessage", FakeModelServer::Reply::json({{"done", true}}),
                    TextAssistantError::failed("The model server on this computer sent no answer.")},
        FailureCase{"ServerError",
                    FakeModelServer::Reply::json({{"error", "model requires more memory"}}, 500),
                    TextAssistantError::failed("model requires more memory")},
        FailureCase{
            "ErrorWithoutText", FakeModelServer::Reply{503, ""},
            TextAssistantError::failed("The model server on this computer answered with status 503.")},
        FailureCase{"ModelGone", FakeModelServer::Reply::json({{"error", "model \"m\" not found"}}, 404),
                    TextAssistantError::unavailable()},
        FailureCase{"HungUp", FakeModelServer::Reply{.body = "", .delay = 0ms, .hangUp = true},
                    TextAssistantError::unavailable()},
        FailureCase{"TooSlow", FakeModelServer::Reply{.body = "{}", .delay = 5s},
                    TextAssistantError::failed("The model server on this computer did not answer in time.")}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST_F(LocalModelServerTest, AServerThatStoppedLeavesTheAssistantUnavailable)
{
    // Held in an optional so that the server can be destroyed in the middle of the test while the
    // assistant goes on holding its address. The vector is spelled out because a braced list
    // cannot be forwarded through in_place.
    std::optional<FakeModelServer> server(std::in_place, std::vector<std::string>{"m"}, json::object());
    const ModelTextAssistant assistant = assistantOver(*server);
    server.reset();
    // No new look-up is needed to notice this: the failed connection itself is reported as
    // unavailable.
    EXPECT_EQ(test::caught<TextAssistantError>([&] { assistant.draftRename("x", {}); }),
              TextAssistantError::unavailable());
}

TEST_F(LocalModelServerTest, AStopEndsAWaitingRequest)
{
    FakeModelServer server({"m"}, json::object());
    const ModelTextAssistant assistant = assistantOver(server);
    // Held far longer than any test runs: only the stop can end the request.
    server.setChatReply(FakeModelServer::Reply{.body = "{}", .delay = std::chrono::hours(1)});
    std::stop_source stop;
    // Waits until the chat has reached the server, so the stop meets a request already waiting and
    // not one still to be sent. The thread is declared after the server and the stop source it
    // refers to, so it is joined before either is destroyed.
    std::jthread stopper([&stop, &server] {
        test::eventually([&server] { return !server.chats().empty(); });
        stop.request_stop();
    });
    // A stop arrives as a TransferError of the cancelled category and is not turned into an
    // assistant failure.
    const std::optional<TransferError> error =
        test::caught<TransferError>([&] { assistant.explainFailure({}, stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
}

// --- What the program finds --------------------------------------------------------------------------------

OnDeviceAssistant::LocalModelSettings settingsFor(std::string address, std::string model = "")
{
    // The first value switches local models on; an empty model name takes the first one listed.
    return {true, std::move(address), std::move(model)};
}

TEST(LocalModelLookTest, AnAssistantExistsWhileAModelIsFound)
{
    FakeModelServer server({"m"}, json{{"text", "It failed."}});
    // The look decides what makeAssistant returns, so it has to come first.
    OnDeviceAssistant::lookForLocalModel(settingsFor(server.address()), {});
    const std::unique_ptr<TextAssistant> assistant = OnDeviceAssistant::makeAssistant();
    ASSERT_NE(assistant, nullptr);
    EXPECT_EQ(assistant->explainFailure({}, {}), "It failed.");

    // Looking again finds the same model: the assistant made over it goes on working.
    OnDeviceAssistant::lookForLocalModel(settingsFor(server.address()), {});
    EXPECT_EQ(assistant->explainFailure({}, {}), "It failed.");

    // Turned off: no assistant, and the one made before answers unavailable without asking.
    OnDeviceAssistant::LocalModelSettings off = settingsFor(server.address());
    off.enabled = false;
    OnDeviceAssistant::lookForLocalModel(off, {});
    EXPECT_EQ(OnDeviceAssistant::makeAssistant(), nullptr);
    // Counted before the call so that the comparison below shows no further chat was sent.
    const std::size_t asked = server.chats().size();
    EXPECT_EQ(test::caught<TextAssistantError>([&] { assistant->explainFailure({}, {}); }),
              TextAssistantError::unavailable());
    EXPECT_EQ(server.chats().size(), asked);
}

TEST(LocalModelLookTest, NoAssistantWhereNoModelIsFound)
{
    FakeModelServer server({"m"}, json::object());
    const std::string port = std::to_string(server.port());
    // One refused port, one text that is no address, and two addresses from the ranges reserved
    // for documentation, which are not on this computer even though they carry the fake server's
    // port.
    for (const std::string &address : std::vector<std::string>{
             "http://127.0.0.1:" + std::to_string(test::refusedLoopbackPort()), "not an address",
             "http://192.0.2.1:" + port, "http://[2001:db8::1]:" + port}) {
        // A working model is found before each bad address. The null afterwards then shows that
        // the failed look cleared the earlier result, and not that there was nothing to begin
        // with.
        OnDeviceAssistant::lookForLocalModel(settingsFor(server.address()), {});
        ASSERT_NE(OnDeviceAssistant::makeAssistant(), nullptr);
        OnDeviceAssistant::lookForLocalModel(settingsFor(address), {});
        EXPECT_EQ(OnDeviceAssistant::makeAssistant(), nullptr) << address;
    }
    // The server is fine here and only the name is wrong. Ending on a look that finds nothing also
    // leaves no model behind for later tests in the same process.
    OnDeviceAssistant::lookForLocalModel(settingsFor(server.address(), "not-there"), {});
    EXPECT_EQ(OnDeviceAssistant::makeAssistant(), nullptr);
}

TEST(LocalModelLookTest, TheFirstAskRunsTheHookOnce)
{
    int runs = 0;
    OnDeviceAssistant::setFirstAskHook([&runs] { ++runs; });
    OnDeviceAssistant::makeAssistant();
    OnDeviceAssistant::makeAssistant();
    // The hook refers to a local variable, so it is removed before the test returns.
    OnDeviceAssistant::setFirstAskHook({});
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace corvane
