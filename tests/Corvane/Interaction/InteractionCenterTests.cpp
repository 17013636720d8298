#include "Corvane/Interaction/InteractionCenter.h"

#include "tests/Corvane/Interaction/InteractionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using test::namedRequest;
using test::requestName;

// Asks from the calling thread (one of the test's own, standing for a thread that is not the broker's) and
// waits there for the answer.
InteractionAnswer askedFromThisThread(InteractionCenter &center, InteractionRequest request)
{
    QFuture<InteractionAnswer> future = center.ask(std::move(request), std::nullopt);
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : InteractionAnswer{answer::Cancelled{}};
}

// The broker with a record of what it showed: at every token change, the token and whose question was up.
class InteractionCenterTest : public testing::Test {
protected:
    struct Step {
        std::int64_t token;
        std::string shown;
        friend bool operator==(const Step &, const Step &) = default;
        friend void PrintTo(const Step &step, std::ostream *out) { *out << step.token << ":" << step.shown; }
    };

    InteractionCenterTest()
    {
        QObject::connect(center_.get(), &InteractionCenter::tokenChanged, [this] {
            steps_.push_back({center_->token(), requestName(center_->pending())});
        });
    }

    QFuture<InteractionAnswer> ask(const std::string &name, std::stop_token stop = {})
    {
        return center_->ask(namedRequest(name), QString::fromStdString("server of " + name), stop);
    }

    // Lets queued calls (wake-ups, stop reactions) run.
    static void settle() { QCoreApplication::processEvents(); }

    test::TestApplication application_;
    std::unique_ptr<InteractionCenter> center_ = std::make_unique<InteractionCenter>();
    std::vector<Step> steps_;
};

TEST_F(InteractionCenterTest, AsksInTurnAndEachAskerGetsTheAnswerToItsOwnShowing)
{
    QFuture<InteractionAnswer> a = ask("a");
    EXPECT_EQ(requestName(center_->pending()), "a") << "an ask on an idle broker is shown at once";
    EXPECT_EQ(center_->pendingServer(), QStringLiteral("server of a"));
    QFuture<InteractionAnswer> b = ask("b");
    QFuture<InteractionAnswer> c = ask("a"); // the same request again is shown again
    settle();
    EXPECT_EQ(center_->token(), 1);

    center_->answer(answer::AcceptHostKeyOnce{}, 1);
    ASSERT_TRUE(a.isFinished());
    EXPECT_EQ(a.result(), InteractionAnswer(answer::AcceptHostKeyOnce{}));
    EXPECT_FALSE(center_->pending()) << "the turn passes by a queued call";
    settle();
    center_->answer(answer::Cancelled{}, 3);
    settle();
    center_->answer(answer::Conflict{ConflictPolicy::skip, true}, 5);
    settle();

    EXPECT_EQ(b.result(), InteractionAnswer(answer::Cancelled{}));
    EXPECT_EQ(c.result(), InteractionAnswer(answer::Conflict{ConflictPolicy::skip, true}));
    EXPECT_EQ(steps_, (std::vector<Step>{{1, "a"}, {2, ""}, {3, "b"}, {4, ""}, {5, "a"}, {6, ""}}));
    EXPECT_FALSE(center_->pendingServer());
}

TEST_F(InteractionCenterTest, NewcomerOvertakesTheWokenWaiterWhichQueuesAgain)
{
    QFuture<InteractionAnswer> a = ask("a");
    QFuture<InteractionAnswer> b = ask("b");
    QFuture<InteractionAnswer> c = ask("c");
    center_->answer(answer::Cancelled{}, 1); // wakes b, whose turn is still posted
    QFuture<InteractionAnswer> d = ask("d"); // runs first and takes the question
    settle();
    EXPECT_EQ(requestName(center_->pending()), "d");
    center_->answer(answer::Cancelled{}, 3);
    settle();
    center_->answer(answer::Cancelled{}, 5);
    settle();
    center_->answer(answer::Cancelled{}, 7);
    settle();
    EXPECT_EQ(steps_,
              (std::vector<Step>{{1, "a"}, {2, ""}, {3, "d"}, {4, ""}, {5, "c"}, {6, ""}, {7, "b"}, {8, ""}}))
        << "b queued again behind c";
    EXPECT_TRUE(b.isFinished());
}

TEST_F(InteractionCenterTest, AnswersWithAStaleTokenOrWithNothingUpAreDropped)
{
    center_->answer(answer::Cancelled{}, 0);
    EXPECT_EQ(center_->token(), 0) << "nothing is up";

    QFuture<InteractionAnswer> a = ask("a");
    QFuture<InteractionAnswer> b = ask("b");
    center_->answer(answer::Cancelled{}, 0);
    center_->answer(answer::Cancelled{}, 2);
    EXPECT_FALSE(a.isFinished());

    // A double click: the second press carries the ended question's token and must not end b's.
    center_->answer(answer::AcceptUnencrypted{}, 1);
    center_->answer(answer::Cancelled{}, 1);
    settle();
    center_->answer(answer::Cancelled{}, 1);
    EXPECT_EQ(a.result(), InteractionAnswer(answer::AcceptUnencrypted{}));
    EXPECT_EQ(requestName(center_->pending()), "b");
    EXPECT_EQ(center_->token(), 3);
    EXPECT_FALSE(b.isFinished());
}

TEST_F(InteractionCenterTest, StopWhileShownCancelsThatQuestionAndPassesTheTurn)
{
    std::stop_source stopA;
    QFuture<InteractionAnswer> a = ask("a", stopA.get_token());
    QFuture<InteractionAnswer> b = ask("b");
    std::thread([&] { stopA.request_stop(); }).join();
    EXPECT_EQ(center_->token(), 1) << "the stop only posts its reaction";
    settle();
    EXPECT_EQ(a.result(), InteractionAnswer(answer::Cancelled{}));
    settle();
    EXPECT_EQ(steps_, (std::vector<Step>{{1, "a"}, {2, ""}, {3, "b"}}));

    // A stop after the question ended does nothing to the next one.
    stopA.request_stop();
    settle();
    EXPECT_EQ(requestName(center_->pending()), "b");
}

TEST_F(InteractionCenterTest, AskerStoppedBeforeAskingIsShownThenWithdrawnAtOnce)
{
    std::stop_source stop;
    stop.request_stop();
    QFuture<InteractionAnswer> a = ask("a", stop.get_token());
    EXPECT_EQ(center_->token(), 1);
    settle();
    EXPECT_EQ(a.result(), InteractionAnswer(answer::Cancelled{}));
    EXPECT_EQ(steps_, (std::vector<Step>{{1, "a"}, {2, ""}}));
}

TEST_F(InteractionCenterTest, StoppedWaiterLearnsAtItsTurnAndIsNeverShown)
{
    std::stop_source stopB;
    QFuture<InteractionAnswer> a = ask("a");
    QFuture<InteractionAnswer> b = ask("b", stopB.get_token());
    QFuture<InteractionAnswer> c = ask("c");
    stopB.request_stop();
    settle();
    EXPECT_FALSE(b.isFinished()) << "a waiter is not woken by its stop";
    EXPECT_EQ(center_->token(), 1);

    center_->answer(answer::Cancelled{}, 1);
    settle();
    settle();
    EXPECT_EQ(b.result(), InteractionAnswer(answer::Cancelled{}));
    EXPECT_EQ(steps_, (std::vector<Step>{{1, "a"}, {2, ""}, {3, "c"}}));
}

// Worker threads asking at once, as connects do, and a bot on the GUI thread answering each question with
// its own name: every asker gets the answer to its own question, each shown once.
TEST_F(InteractionCenterTest, WorkerAskersAreAnsweredOneAtATime)
{
    constexpr int askers = 6;
    std::vector<std::string> received(askers);
    std::vector<std::jthread> threads;
    for (int index = 0; index < askers; ++index)
        threads.emplace_back([&, index] {
            const InteractionAnswer given =
                askedFromThisThread(*center_, namedRequest("asker " + std::to_string(index)));
            if (const auto *typed = std::get_if<answer::Credentials>(&given))
                received[index] = typed->password;
        });
    int answered = 0;
    while (answered < askers) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return center_->pending().has_value(); }, 10000));
        center_->answer(answer::Credentials{requestName(center_->pending()), false}, center_->token());
        ++answered;
    }
    threads.clear();
    for (int index = 0; index < askers; ++index)
        EXPECT_EQ(received[index], "asker " + std::to_string(index));
    EXPECT_EQ(center_->token(), 2 * askers);
}

// Quitting with a question up, askers waiting and one ask still on its way: every worker returns.
TEST_F(InteractionCenterTest, DestroyingTheBrokerCancelsEveryAsker)
{
    std::atomic<int> cancelled = 0;
    std::atomic<int> asking = 0;
    std::vector<std::jthread> threads;
    const auto askFromWorker = [&](const std::string &name) {
        // The broker is taken here, on the test's thread, which later destroys it.
        threads.emplace_back([&, name, center = center_.get()] {
            ++asking;
            if (askedFromThisThread(*center, namedRequest(name)) == InteractionAnswer(answer::Cancelled{}))
                ++cancelled;
        });
    };
    askFromWorker("shown");
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_->pending().has_value(); }, 10000));
    askFromWorker("waiting 1");
    askFromWorker("waiting 2");
    QTest::qWait(50); // the scenario, not the check: these two likely queue up before the last is posted
    askFromWorker("posted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking == 4; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the scenario: its call posted, not yet run
    center_.reset();
    threads.clear();
    EXPECT_EQ(cancelled, 4);
}

} // namespace
} // namespace corvane
