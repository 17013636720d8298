#include "TransferCore/SerialQueue.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

TEST(SerialQueueTest, RunsTasksOneAfterTheOtherInSubmissionOrder)
{
    std::vector<int> order; // touched only by the queue's thread
    std::vector<std::future<void>> done;
    {
        SerialQueue queue("app.corvane.sftp.test");
        for (int i = 0; i < 200; ++i)
            done.push_back(queue.submit([&order, i] { order.push_back(i); }));
        for (auto &future : done)
            future.get();
    }
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, FutureCarriesTheResultOrTheException)
{
    SerialQueue queue("app.corvane.ftp");
    EXPECT_EQ(queue.submit([] { return 6 * 7; }).get(), 42);
    auto failing = queue.submit([]() -> int { throw std::runtime_error("library failed"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(queue.submit([] { return std::string("still running"); }).get(), "still running");
}

TEST(SerialQueueTest, KeepsItsLabelAndNamesItsThread)
{
    SerialQueue queue("app.corvane.sftp.host.example.6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(queue.label(), "app.corvane.sftp.host.example.6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const std::string threadName = queue
                                       .submit([] {
                                           char buffer[16] = {};
                                           pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                                           return std::string(buffer);
                                       })
                                       .get();
    EXPECT_EQ(threadName, "app.corvane.sft");
}

TEST(SerialQueueTest, DestructionRunsWhatWasAlreadySubmitted)
{
    int ran = 0;
    std::promise<void> gate;
    std::future<void> last;
    {
        SerialQueue queue("app.corvane.test");
        queue.submit([opened = gate.get_future().share()] { opened.wait(); });
        for (int i = 0; i < 5; ++i)
            last = queue.submit([&ran] { ++ran; });
        gate.set_value();
    }
    EXPECT_EQ(ran, 5);
    EXPECT_NO_THROW(last.get());
}

} // namespace
} // namespace corvane
