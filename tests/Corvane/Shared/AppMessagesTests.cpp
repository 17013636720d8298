/*
 * Checks that AppMessages signals a change only when a message really differs from the one held,
 * and that each kind of message is kept apart from the others.
 */
#include "Corvane/Shared/AppMessages.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

TEST(AppMessagesTest, AMessageNotifiesOnceAndShowsAgainAfterDismissal)
{
    AppMessages messages;
    QSignalSpy changes(&messages, &AppMessages::changed);
    const QString text = QStringLiteral("Nothing to compare here.");
    messages.setMessage(AppMessage::notice, text);
    messages.setMessage(AppMessage::notice, text);
    // Setting the same text twice gives a single signal.
    EXPECT_EQ(changes.count(), 1);
    messages.setMessage(AppMessage::notice, std::nullopt);
    messages.setMessage(AppMessage::notice, text);
    // Clearing the notice and setting it again add one signal each: 1 + 2 = 3.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(messages.notice(), text);
    // Each kind is its own: the failure leaves the notice as it is.
    messages.setMessage(AppMessage::operationFailure, QStringLiteral("The copy failed."));
    EXPECT_EQ(changes.count(), 4);
    // The signal carries the kind that changed, so a listener can tell which message to read
    // again.
    EXPECT_EQ(changes.last().at(0).value<AppMessage>(), AppMessage::operationFailure);
    EXPECT_EQ(messages.notice(), text);
    EXPECT_EQ(messages.message(AppMessage::operationFailure), QStringLiteral("The copy failed."));
    EXPECT_EQ(messages.startupError(), std::nullopt);
}

} // namespace
} // namespace corvane
