/*
 * Keeps one shared origin, which a scope replaces while it lives and then puts back, so nested
 * scopes must end innermost first.
 */
#include "Corvane/Commands/CommandOrigin.h"

namespace corvane {

namespace {

CommandOrigin current = CommandOrigin::other;

} // namespace

CommandOrigin currentCommandOrigin()
{
    return current;
}

CommandOriginScope::CommandOriginScope(CommandOrigin origin) : outer_(current)
{
    current = origin;
}

CommandOriginScope::~CommandOriginScope()
{
    current = outer_;
}

} // namespace corvane
