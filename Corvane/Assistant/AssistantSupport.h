#pragma once

// What every assistant view shares: the assistant it gets (made once per view, or handed in), the one
// background call that runs an assistant request and brings back a value or the sentence to show, the words
// for an assistant's failure, spoken announcements, and the look of captions and the assistant's mark.
// GUI thread only.
//
// makeAssistant() gives an assistant only while a model server on this computer has been found
// (ModelServerLookup); without one the views built on an assistant are absent. Tests hand a fake in.

#include "Corvane/Threads/Background.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Assistant/TextAssistantError.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QWidget;

namespace corvane {

// A view's assistant: the one handed in, or else the one OnDeviceAssistant::makeAssistant() gives the first
// time it is asked for (made once, kept for the life of the view). Null when there is none.
class LazyAssistant {
public:
    LazyAssistant() = default;
    explicit LazyAssistant(std::shared_ptr<const TextAssistant> existing);

    const std::shared_ptr<const TextAssistant> &get();

private:
    bool made_ = false;
    std::shared_ptr<const TextAssistant> assistant_;
};

// The state for a view: holding `existing`'s assistant when one is passed, else made lazily.
LazyAssistant lazyAssistantState(std::optional<std::shared_ptr<const TextAssistant>> existing = std::nullopt);

// The sentence the user reads for an assistant's failure.
QString assistantErrorText(const TextAssistantError &error);
// Any other failure of an assistant call: its own message.
QString assistantErrorText(const TransferError &error);

// Speaks `text` through the accessibility layer: it becomes `label`'s accessible name, and a name-change
// event is sent for `label` (Qt has no announcement event of its own).
void postAccessibilityAnnouncement(QLabel *label, const QString &text);

// The assistant's mark: small twinkling stars from the icon theme.
QIcon assistantSymbol();

// A line in the caption font and the secondary colour.
void styleAsCaption(QLabel *label);
// A title in the headline font.
void styleAsHeadline(QLabel *label);
// Why the assistant gave nothing: plain text in orange.
void styleAsFailure(QLabel *label);

// The value of an assistant request, or the sentence for its failure.
template <typename T> using AssistantResult = std::variant<T, QString>;

// Runs `work(stop)` (a blocking assistant request returning T, which may throw TextAssistantError) on the
// background helper and hands `deliver` an AssistantResult<T> on the GUI thread, under runInBackground's
// rules: nothing arrives once `receiver` is gone or the task was stopped.
template <typename Work, typename Deliver>
BackgroundTask runAssistantRequest(QObject *receiver, Work work, Deliver deliver)
{
    using T = std::invoke_result_t<Work &, std::stop_token>;
    using Caught = std::variant<T, TextAssistantError>;
    return runInBackground(
        receiver,
        [work = std::move(work)](std::stop_token stop) mutable -> Caught {
            try {
                return work(std::move(stop));
            } catch (const TextAssistantError &error) {
                return error;
            }
        },
        [deliver = std::move(deliver)](Outcome<Caught> outcome) mutable {
            if (!outcome.succeeded())
                return deliver(AssistantResult<T>(assistantErrorText(outcome.error())));
            if (auto *error = std::get_if<TextAssistantError>(&outcome.value()))
                return deliver(AssistantResult<T>(assistantErrorText(*error)));
            deliver(AssistantResult<T>(std::move(std::get<T>(outcome.value()))));
        });
}

} // namespace corvane
