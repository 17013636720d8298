/*
 * Tries the ssh-agent's keys one after another until the server accepts one, and turns each way of
 * failing into an authentication error with its own sentence. The agent handle sits in a
 * unique_ptr whose deleter disconnects before it frees, so the early return and the throws all
 * release it.
 */
#include "SFTPAdapter/SSHAgentSignIn.h"

#include "TransferCore/TransferError.h"

#include <memory>

namespace corvane {
namespace {

[[noreturn]] void fail(const std::string &message)
{
    throw TransferError(TransferErrorCategory::authentication, std::nullopt, message);
}

struct AgentRelease {
    void operator()(LIBSSH2_AGENT *agent) const
    {
        libssh2_agent_disconnect(agent);
        libssh2_agent_free(agent);
    }
};

} // namespace

void signInWithAgent(LIBSSH2_SESSION *session, const std::string &username)
{
    std::unique_ptr<LIBSSH2_AGENT, AgentRelease> agent(libssh2_agent_init(session));
    if (!agent)
        fail("could not start talking to the ssh-agent");
    if (libssh2_agent_connect(agent.get()) != 0)
        fail("no ssh-agent could be reached (is SSH_AUTH_SOCK set, and is an agent running?)");
    // Fetches the list that the loop below walks, so it has to come first.
    if (libssh2_agent_list_identities(agent.get()) != 0)
        fail("the ssh-agent would not list its keys");

    libssh2_agent_publickey *previous = nullptr;
    int offered = 0;
    for (;;) {
        libssh2_agent_publickey *identity = nullptr;
        // A null previous asks for the first key, and a key asks for the one after it; 1 means the
        // end of the list.
        const int next = libssh2_agent_get_identity(agent.get(), &identity, previous);
        if (next == 1)
            break;
        if (next != 0 || identity == nullptr)
            fail("the ssh-agent returned a key that could not be read");
        ++offered;
        if (libssh2_agent_userauth(agent.get(), username.c_str(), identity) == 0)
            return;
        previous = identity;
    }
    if (offered == 0)
        fail("the ssh-agent holds no keys");
    // With three keys refused the sentence ends "none of the 3 keys in the ssh-agent".
    fail(offered == 1
             ? std::string("the server did not accept the one key in the ssh-agent")
             : "the server accepted none of the " + std::to_string(offered) + " keys in the ssh-agent");
}

} // namespace corvane
