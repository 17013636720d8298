#pragma once

// Shared by the question tests: readable answers (never showing a typed secret), requests that name
// themselves, and finding a panel's buttons by their text.

#include "TransferCore/InteractionAnswer.h"
#include "TransferCore/InteractionRequest.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <ostream>
#include <string>

namespace corvane {

namespace answer {
// Typed secrets are counted, never printed.
inline void PrintTo(const Credentials &value, std::ostream *out)
{
    *out << "credentials(" << value.password.size() << " characters, save " << value.save << ")";
}
inline void PrintTo(const KeyboardResponses &value, std::ostream *out)
{
    *out << "keyboardResponses(" << value.responses.size() << " responses)";
}
inline void PrintTo(const Conflict &value, std::ostream *out)
{
    *out << "conflict(" << toString(value.policy) << ", rest of job " << value.applyToRestOfJob << ")";
}
inline void PrintTo(const AcceptHostKeyOnce &, std::ostream *out)
{
    *out << "acceptHostKeyOnce";
}
inline void PrintTo(const AcceptHostKeyPermanently &, std::ostream *out)
{
    *out << "acceptHostKeyPermanently";
}
inline void PrintTo(const AcceptUnencrypted &, std::ostream *out)
{
    *out << "acceptUnencrypted";
}
inline void PrintTo(const Cancelled &, std::ostream *out)
{
    *out << "cancelled";
}
} // namespace answer

inline void PrintTo(const InteractionAnswer &value, std::ostream *out)
{
    std::visit([out](const auto &which) { PrintTo(which, out); }, value);
}

namespace test {

// A request that carries a name, so a test can tell whose question is up.
inline InteractionRequest namedRequest(const std::string &name)
{
    return interaction::ConfirmUnencrypted{name};
}

// The name of a request made by namedRequest, else "".
inline std::string requestName(const std::optional<InteractionRequest> &request)
{
    if (!request)
        return {};
    const auto *named = std::get_if<interaction::ConfirmUnencrypted>(&*request);
    return named ? named->host : std::string("?");
}

// The visible button of `root` whose text is `text`, or null.
inline QAbstractButton *buttonNamed(QWidget &root, const QString &text)
{
    for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
        if (button->text() == text && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

} // namespace test
} // namespace corvane
