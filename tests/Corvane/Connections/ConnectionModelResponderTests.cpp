// The keyboard-interactive responder that answers from memory and notes the first round it cannot answer:
// attempt after attempt, as a connect drives it, with the user answering each noted round in between.

#include "Corvane/Connections/ConnectionModelResponder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

KeyboardInteractiveChallenge round(const std::string &prompt)
{
    return KeyboardInteractiveChallenge{"", "", {KeyboardInteractivePrompt(prompt, Echo::hidden)}};
}

struct Attempts {
    const char *name;
    // The prompts of each attempt's rounds, in order.
    std::vector<std::vector<std::string>> asked;
    // What the responder gave each round of each attempt: the answer, or "-" for none (the attempt ends).
    std::vector<std::vector<std::string>> given;
};

class ConnectionModelResponderTest : public testing::TestWithParam<Attempts> {};

TEST_P(ConnectionModelResponderTest, AnswersFromMemoryAndNotesTheFirstNewRound)
{
    const Attempts &row = GetParam();
    ConnectionModelResponder responder;
    for (std::size_t attempt = 0; attempt < row.asked.size(); ++attempt) {
        responder.startAttempt();
        std::vector<std::string> given;
        for (const std::string &prompt : row.asked[attempt]) {
            const auto answers = responder.respond(round(prompt));
            given.push_back(answers ? answers->at(0) : "-");
            if (!answers)
                break;
        }
        EXPECT_EQ(given, row.given[attempt]) << "attempt " << attempt + 1;
        const bool endedOnANewRound = !given.empty() && given.back() == "-";
        ASSERT_EQ(responder.unanswered().has_value(), endedOnANewRound) << "attempt " << attempt + 1;
        if (endedOnANewRound) {
            const std::string prompt = responder.unanswered()->prompts.at(0).text;
            EXPECT_EQ(prompt, row.asked[attempt][given.size() - 1]);
            // The user answers it.
            responder.remember(*responder.unanswered(), {"to " + prompt});
            EXPECT_FALSE(responder.unanswered());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, ConnectionModelResponderTest,
    testing::Values(
        Attempts{"OneRoundAskedThenReplayed", {{"Password:"}, {"Password:"}}, {{"-"}, {"to Password:"}}},
        Attempts{"EachNewRoundEndsOneAttempt",
                 {{"Password:"}, {"Password:", "Code:"}, {"Password:", "Code:"}},
                 {{"-"}, {"to Password:", "-"}, {"to Password:", "to Code:"}}},
        Attempts{"AChangedQuestionDropsTheAnswersFromThere",
                 {{"Password:"},
                  {"Password:", "Code:"},
                  {"Password:", "Token:"},
                  {"Password:", "Token:", "Code:"}},
                 {{"-"}, {"to Password:", "-"}, {"to Password:", "-"}, {"to Password:", "to Token:", "-"}}},
        Attempts{"AChangedFirstQuestionIsAskedAnew",
                 {{"Password:"}, {"PIN:"}, {"PIN:"}},
                 {{"-"}, {"-"}, {"to PIN:"}}},
        Attempts{"AnAttemptWithoutRoundsNotesNothing", {{}, {"Password:"}}, {{}, {"-"}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
