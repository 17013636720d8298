#pragma once

// The profile editor's callbacks in the opener's place: each call is recorded with the profile and the
// secret it was given, and answered when the test says so.

#include "Corvane/Profiles/ProfileEditor.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

template <typename Answer> class RecordedCallback {
public:
    struct Call {
        ConnectionProfile profile;
        std::optional<std::string> secret;
        std::shared_ptr<QPromise<Answer>> promise;
    };

    // Gives the opener's callback; its futures wait for answer() or cancel().
    auto callback()
    {
        return [this](const ConnectionProfile &profile, std::optional<std::string> secret) {
            auto promise = std::make_shared<QPromise<Answer>>();
            promise->start();
            calls.push_back({profile, std::move(secret), promise});
            return promise->future();
        };
    }

    // Answers the latest call.
    void answer(Answer value)
    {
        calls.back().promise->addResult(std::move(value));
        calls.back().promise->finish();
    }
    void cancel()
    {
        calls.back().promise->future().cancel();
        calls.back().promise->finish();
    }

    std::vector<Call> calls;
};

using RecordedSave = RecordedCallback<std::optional<QString>>;
using RecordedTest = RecordedCallback<QString>;

// A server that is complete by the rules: SFTP, password sign-in.
inline ConnectionProfile completeProfile(std::string name = "Build host")
{
    ConnectionProfile profile = ProfileEditor::newProfile();
    profile.name = std::move(name);
    profile.endpoint.host = "127.0.0.1";
    profile.username = "deploy";
    return profile;
}

} // namespace corvane::test
