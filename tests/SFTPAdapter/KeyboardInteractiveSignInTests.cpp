/*
 * Exercises keyboard-interactive sign-in over real connections to a scripted SSH server, where the
 * script's name selects the server's behaviour. `signInTo` connects, runs `signIn` with a
 * `ScriptedResponder` in the user's place and returns the error, if any. The responder records
 * each challenge that reaches it, so a test can check both the result and what the user would have
 * been shown. The cases cover limits on questions, cleaning of server texts, success, refusal and
 * cancellation.
 */
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "tests/SFTPAdapter/ScriptedSSHServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace corvane {
namespace {

// Answers every round through `answer` and remembers the rounds it was shown.
class ScriptedResponder : public KeyboardInteractiveResponder {
public:
    using Answer =
        std::function<std::optional<std::vector<std::string>>(const KeyboardInteractiveChallenge &)>;
    explicit ScriptedResponder(Answer answer) : answer_(std::move(answer)) {}

    std::optional<std::vector<std::string>> respond(const KeyboardInteractiveChallenge &challenge) override
    {
        // Recorded before the answer is computed, so a round counts as shown even if `answer_`
        // throws or cancels.
        challenges.push_back(challenge);
        return answer_(challenge);
    }

    std::vector<KeyboardInteractiveChallenge> challenges;

private:
    Answer answer_;
};

// Gives exactly one answer per prompt, as a sign-in needs: a different number of answers is
// treated as a cancellation.
std::vector<std::string> answerEach(const KeyboardInteractiveChallenge &challenge, const std::string &text)
{
    return std::vector<std::string>(challenge.prompts.size(), text);
}

class KeyboardInteractiveSignInTest : public testing::Test {
protected:
    // Signs in on a new connection to `server`; the error, or none on success.
    std::optional<TransferError> signInTo(const test::ScriptedSSHServer &server,
                                          const std::shared_ptr<ScriptedResponder> &responder)
    {
        SSHConnection connection =
            openConnection("127.0.0.1", server.port(), std::nullopt, UniqueSocket(), {});
        // libssh2 keeps one user pointer per session and hands it to callbacks. The address of a
        // local variable is planted as a recognisable value, to prove that `signIn` restores
        // whatever was there before.
        void **abstract = libssh2_session_abstract(connection.session());
        int marker = 0;
        *abstract = &marker;
        std::optional<TransferError> failure;
        // Only `TransferError` is turned into a return value. An exception of another type escapes
        // and fails the test, so `signIn` has to convert what a responder throws.
        try {
            signIn(connection.session(), "tester", credential::KeyboardInteractive{responder});
        } catch (const TransferError &error) {
            failure = error;
        }
        // Runs after the catch block too, so the pointer must be restored on failure as well as on
        // success.
        EXPECT_EQ(*abstract, &marker) << "the session's user pointer is put back";
        return failure;
    }

    // A fatal assertion returns from this helper only, which protects the dereferences below it
    // but does not end the calling test.
    static void expectAuthenticationFailure(const std::optional<TransferError> &failure,
                                            const std::string &message)
    {
        ASSERT_TRUE(failure.has_value()) << "the sign-in succeeded";
        EXPECT_EQ(failure->category(), TransferErrorCategory::authentication);
        EXPECT_EQ(failure->protocolCode(), std::nullopt);
        EXPECT_EQ(failure->message(), message);
    }
};

constexpr const char *tooManyQuestions = "the server asked more questions than a sign-in should";

// The round is refused as a whole: no shortened list of prompts is shown, and the responder is
// never called.
TEST_F(KeyboardInteractiveSignInTest, RoundOfNinePromptsIsRefusedWithoutAskingAnyone)
{
    CORVANE_START_SCRIPTED_SERVER(server, "nine-prompts");
    auto responder = std::make_shared<ScriptedResponder>([](const auto &c) { return answerEach(c, "x"); });
    expectAuthenticationFailure(signInTo(server, responder), tooManyQuestions);
    EXPECT_TRUE(responder->challenges.empty());
}

TEST_F(KeyboardInteractiveSignInTest, SeventhRoundIsRefusedAfterSixAnsweredOnes)
{
    CORVANE_START_SCRIPTED_SERVER(server, "many-rounds");
    auto responder = std::make_shared<ScriptedResponder>([](const auto &c) { return answerEach(c, "x"); });
    expectAuthenticationFailure(signInTo(server, responder), tooManyQuestions);
    // Six rounds reach the responder and the seventh is turned down before it is shown, although
    // every earlier one was answered properly.
    EXPECT_EQ(responder->challenges.size(), 6u);
}

// A round with no prompts gives the user nothing to answer, so the responder is skipped. It still
// has to be counted, or a server sending only such rounds could keep the sign-in going without
// end.
TEST_F(KeyboardInteractiveSignInTest, RoundsWithoutPromptsCountTowardsTheLimit)
{
    CORVANE_START_SCRIPTED_SERVER(server, "empty-rounds");
    auto responder = std::make_shared<ScriptedResponder>([](const auto &c) { return answerEach(c, "x"); });
    expectAuthenticationFailure(signInTo(server, responder), tooManyQuestions);
    EXPECT_TRUE(responder->challenges.empty());
}

TEST_F(KeyboardInteractiveSignInTest, ServerTextsAreCleanedAndCutBeforeTheUserSeesThem)
{
    CORVANE_START_SCRIPTED_SERVER(server, "hostile-text");
    // This script takes "open sesame" as the right answer; "guess" is refused by the same script
    // in a later test.
    auto responder = std::make_shared<ScriptedResponder>(
        [](const auto &) { return std::vector<std::string>{"open sesame"}; });
    EXPECT_EQ(signInTo(server, responder), std::nullopt);

    ASSERT_EQ(responder->challenges.size(), 1u);
    const KeyboardInteractiveChallenge &challenge = responder->challenges.front();
    // The `[31m` is the printable rest of a terminal colour sequence. Without an escape byte in
    // front it is plain text and changes nothing on a terminal.
    EXPECT_EQ(challenge.name, "Bank of Trust [31m evil");
    // The line break survives in the instruction. The three bytes are the UTF-8 form of U+FFFD,
    // the replacement character.
    EXPECT_EQ(challenge.instruction, "line one\nline two \xef\xbf\xbd end");
    ASSERT_EQ(challenge.prompts.size(), 1u);
    // "Password :" has 10 characters, and with 290 more the prompt comes to 300, the length at
    // which it is cut.
    EXPECT_EQ(challenge.prompts[0].text, "Password :" + std::string(290, 'x'));
    EXPECT_FALSE(challenge.prompts[0].echo);
}

TEST_F(KeyboardInteractiveSignInTest, AnsweredRoundSignsInWithTheServersConsent)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    auto responder = std::make_shared<ScriptedResponder>([](const auto &c) { return answerEach(c, "x"); });
    EXPECT_EQ(signInTo(server, responder), std::nullopt);
    ASSERT_EQ(responder->challenges.size(), 1u);
    const auto &prompts = responder->challenges.front().prompts;
    ASSERT_EQ(prompts.size(), 3u);
    // The first and third prompts differ in echo, so the flag has to be carried over for each
    // prompt and not once for the round.
    EXPECT_EQ(prompts[0], KeyboardInteractivePrompt("one", Echo::shown));
    EXPECT_EQ(prompts[2], KeyboardInteractivePrompt("three", Echo::hidden));
}

TEST_F(KeyboardInteractiveSignInTest, WrongAnswerIsRefusedWithTheLibrarysMessage)
{
    CORVANE_START_SCRIPTED_SERVER(server, "hostile-text");
    auto responder =
        std::make_shared<ScriptedResponder>([](const auto &c) { return answerEach(c, "guess"); });
    const std::optional<TransferError> failure = signInTo(server, responder);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->category(), TransferErrorCategory::authentication);
    // -18 is libssh2's code for a failed authentication. A refusal by the server carries the
    // library's code, whereas limits and cancellations decided on this side have none.
    EXPECT_EQ(failure->protocolCode(), "libssh2:-18");
    EXPECT_EQ(failure->message(),
              "sign in with keyboard-interactive: Authentication failed (keyboard-interactive)");
}

TEST_F(KeyboardInteractiveSignInTest, NobodyIsAskedAgainAfterACancellation)
{
    CORVANE_START_SCRIPTED_SERVER(server, "many-rounds");
    int asked = 0;
    auto responder =
        std::make_shared<ScriptedResponder>([&](const auto &c) -> std::optional<std::vector<std::string>> {
            // The first round is answered and the second returns no answers. A count of two shows
            // that the script's further rounds no longer reach the responder.
            if (++asked == 2)
                return std::nullopt;
            return answerEach(c, "x");
        });
    expectAuthenticationFailure(signInTo(server, responder), "sign-in was cancelled");
    EXPECT_EQ(responder->challenges.size(), 2u);
}

struct CancelCase {
    const char *name;
    ScriptedResponder::Answer answer;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
    // messages instead of its raw bytes.
    friend void PrintTo(const CancelCase &row, std::ostream *out) { *out << row.name; }
};

class KeyboardInteractiveCancelTest : public KeyboardInteractiveSignInTest,
                                      public testing::WithParamInterface<CancelCase> {};

// Three ways of not answering that must all end alike: no answers, a wrong number of them, and an
// exception from the responder.
const CancelCase cancelCases[] = {
    {"noAnswers", [](const auto &) { return std::nullopt; }},
    {"tooFewAnswers",
     [](const auto &) {
         // Two answers fit neither script used below: "hostile-text" shows one prompt and
         // "accept-anything" three. The first text is the correct answer, so the count alone must
         // lead to the cancellation.
         return std::vector<std::string>{"open sesame", "x"};
     }},
    {"responderThrows",
     [](const auto &) -> std::optional<std::vector<std::string>> { throw std::runtime_error("gone"); }},
};

TEST_P(KeyboardInteractiveCancelTest, CancelledSignInIsReportedAsCancelled)
{
    CORVANE_START_SCRIPTED_SERVER(server, "hostile-text");
    auto responder = std::make_shared<ScriptedResponder>(GetParam().answer);
    expectAuthenticationFailure(signInTo(server, responder), "sign-in was cancelled");
}

// This server agrees to whatever it receives, so the library may report success. The cancellation
// has to be remembered and take precedence, or a user who declined would end up signed in.
TEST_P(KeyboardInteractiveCancelTest, CancellationStandsWhenTheServerTakesTheEmptyAnswers)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    auto responder = std::make_shared<ScriptedResponder>(GetParam().answer);
    expectAuthenticationFailure(signInTo(server, responder), "sign-in was cancelled");
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cancellations, KeyboardInteractiveCancelTest, testing::ValuesIn(cancelCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KeyboardInteractiveSetUpTest, CredentialWithoutAResponderIsRefusedBeforeAnythingIsSent)
{
    try {
        // The null session shows that the missing responder is noticed before the session is
        // touched.
        signIn(nullptr, "tester", credential::KeyboardInteractive{});
        FAIL() << "the sign-in went ahead";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::authentication);
        EXPECT_EQ(error.message(), "keyboard-interactive sign-in was not set up");
    }
}

} // namespace
} // namespace corvane
