/*
 * Answers each round from the pairs kept in answered_, with round_ as the place reached in the
 * current attempt; startAttempt() rewinds that place but keeps the pairs.
 */
#include "Corvane/Connections/ConnectionModelResponder.h"

namespace corvane {

std::optional<std::vector<std::string>>
ConnectionModelResponder::respond(const KeyboardInteractiveChallenge &challenge)
{
    std::lock_guard guard(lock_);
    if (round_ < answered_.size() && answered_[round_].first == challenge)
        return answered_[round_++].second;
    // round_ never passes the size, so this only drops pairs: a changed second question leaves
    // round_ at 1 and one pair kept.
    answered_.resize(round_);
    unanswered_ = challenge;
    return std::nullopt;
}

void ConnectionModelResponder::startAttempt()
{
    std::lock_guard guard(lock_);
    round_ = 0;
    unanswered_.reset();
}

std::optional<KeyboardInteractiveChallenge> ConnectionModelResponder::unanswered() const
{
    std::lock_guard guard(lock_);
    return unanswered_;
}

void ConnectionModelResponder::remember(KeyboardInteractiveChallenge challenge,
                                        std::vector<std::string> responses)
{
    std::lock_guard guard(lock_);
    answered_.emplace_back(std::move(challenge), std::move(responses));
    unanswered_.reset();
}

} // namespace corvane
