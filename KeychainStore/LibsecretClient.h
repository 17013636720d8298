#pragma once

#include "KeychainStore/SecretServiceClient.h"

namespace corvane {

// The Secret Service (org.freedesktop.secrets) on the user's session bus, through libsecret's synchronous
// calls, with the credential schema's two attributes. New items go to the default collection. When no Secret
// Service answers, every call throws SecretServiceFailure "no Secret Service answered on the session bus
// (<reason>)"; nothing falls back to any other store. Stateless: one instance may serve every thread. Each
// call blocks until the service answers, in a GLib main context of its own that it empties before returning,
// so it leaves nothing in the calling thread's main context, which may never run.
class LibsecretClient final : public SecretServiceClient {
public:
    std::optional<std::string> lookup(std::string_view service, std::string_view account) override;
    int update(std::string_view service, std::string_view account, std::string_view secret) override;
    void add(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;
};

} // namespace corvane
