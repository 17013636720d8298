// The panes' requests cannot be left unanswered unseen: each ask without a receiver is named by unanswered(),
// which the application model checks before it starts, and the notices the views follow are not asks.

#include "Corvane/Pane/PaneRequests.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/RemoteEntry.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <functional>

namespace corvane {
namespace {

// Facts with no application behind them.
class BarePaneRequests final : public PaneRequests {
public:
    // These overrides are fixed answers that let the class be instantiated; the tests here look
    // only at which signals have a receiver.
    bool clipboardIsCurrent() const override { return false; }
    QDBusConnection desktopBus() const override { return QDBusConnection::sessionBus(); }
    std::filesystem::path promiseFolder() const override { return {}; }
    bool isRememberedFolder(const PaneModel &) const override { return false; }
    QFuture<std::optional<QString>> rememberFolder(PaneModel &) override
    {
        // The future is already finished, so a caller would not wait on it.
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
};

// Pairs an ask's name, spelled as unanswered() reports it, with a function that gives that ask a
// receiver. The receiver does nothing, since being connected is what counts. The owner is the
// connection's context, so the connection ends when the owner is destroyed.
struct PaneAsk {
    const char *name;
    std::function<void(PaneRequests &requests, QObject &owner)> answer;
};

// The order matters: the test compares these names with unanswered() as a list, so a new ask has
// to stand at the same position in both.
const PaneAsk paneAsks[] = {
    {"dropReceived",
     [](PaneRequests &r, QObject &o) { QObject::connect(&r, &PaneRequests::dropReceived, &o, [] {}); }},
    {"openLocalEntryRequested",
     [](PaneRequests &r, QObject &o) {
         QObject::connect(&r, &PaneRequests::openLocalEntryRequested, &o, [] {});
     }},
    {"quickLookRequested",
     [](PaneRequests &r, QObject &o) { QObject::connect(&r, &PaneRequests::quickLookRequested, &o, [] {}); }},
    {"failureReported",
     [](PaneRequests &r, QObject &o) { QObject::connect(&r, &PaneRequests::failureReported, &o, [] {}); }},
    {"promiseFailed",
     [](PaneRequests &r, QObject &o) { QObject::connect(&r, &PaneRequests::promiseFailed, &o, [] {}); }},
    {"disconnectRequested",
     [](PaneRequests &r, QObject &o) {
         QObject::connect(&r, &PaneRequests::disconnectRequested, &o, [] {});
     }},
};

QStringList paneAskNames()
{
    QStringList names;
    for (const PaneAsk &ask : paneAsks)
        names.push_back(QString::fromLatin1(ask.name));
    return names;
}

TEST(PaneRequestsTest, EveryAskIsUnansweredUntilConnectedAndTheNoticesAreNoAsks)
{
    BarePaneRequests requests;
    EXPECT_EQ(requests.unanswered(), paneAskNames());

    // The owner has to live until the last check, because its destruction would disconnect the
    // asks and make them unanswered again.
    QObject owner;
    for (const PaneAsk &ask : paneAsks)
        ask.answer(requests, owner);
    EXPECT_EQ(requests.unanswered(), QStringList()) << "an ask of the class that this table does not know";
}

class PaneRequestsMissingTest : public testing::TestWithParam<PaneAsk> {};

// Runs once for each row of the table. For "promiseFailed" the other five asks are connected, and
// the list must hold that one name and nothing else.
TEST_P(PaneRequestsMissingTest, TheOneAskLeftOutIsNamed)
{
    BarePaneRequests requests;
    QObject owner;
    // The names are compared as pointers, not as text. This works because the parameter is a copy
    // of a row in this same table and so carries the same pointer.
    for (const PaneAsk &ask : paneAsks)
        if (ask.name != GetParam().name)
            ask.answer(requests, owner);
    EXPECT_EQ(requests.unanswered(), QStringList{QString::fromLatin1(GetParam().name)});
}

INSTANTIATE_TEST_SUITE_P(Asks, PaneRequestsMissingTest, testing::ValuesIn(paneAsks),
                         [](const testing::TestParamInfo<PaneAsk> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, so an ask's name has to be unique in the
                             // table.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace corvane
