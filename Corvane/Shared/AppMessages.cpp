/*
 * Keeps at most one text per kind; withdraw goes through setMessage, the one place that stores and
 * signals.
 */
#include "Corvane/Shared/AppMessages.h"

#include <utility>

namespace corvane {

const std::optional<QString> &AppMessages::message(AppMessage kind) const
{
    switch (kind) {
    case AppMessage::startupError:
        return startupError_;
    case AppMessage::operationFailure:
        return operationFailure_;
    case AppMessage::notice:
        break;
    }
    return notice_;
}

void AppMessages::setMessage(AppMessage kind, std::optional<QString> text)
{
    // Reuses the const lookup to find the slot; casting const away is valid because this object is
    // not const here.
    auto &stored = const_cast<std::optional<QString> &>(std::as_const(*this).message(kind));
    if (stored == text)
        return;
    stored = std::move(text);
    emit changed(kind);
}

void AppMessages::withdraw(AppMessage kind, const QString &text)
{
    if (message(kind) == text)
        setMessage(kind, std::nullopt);
}

} // namespace corvane
