#pragma once

// Where the command being performed came from: a key (one the key-down monitor turned into a command, or a
// menu row's own key) or anything else (a menu row or button chosen with the pointer). The one command that
// cares is the services menu, which opens beside the focused pane for a key and at the mouse otherwise.
//
// Whoever turns a key into a command says so with a CommandOriginScope around the call that performs it;
// scopes nest, and without one a command counts as not given by a key. GUI thread only.

namespace corvane {

enum class CommandOrigin { key, other };

// The origin of the command being performed now.
CommandOrigin currentCommandOrigin();

class CommandOriginScope {
public:
    explicit CommandOriginScope(CommandOrigin origin);
    ~CommandOriginScope();
    CommandOriginScope(const CommandOriginScope &) = delete;
    CommandOriginScope &operator=(const CommandOriginScope &) = delete;

private:
    CommandOrigin outer_;
};

} // namespace corvane
