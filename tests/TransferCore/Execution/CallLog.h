#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// The calls a test double saw, written down in the order made; safe from several threads.
class CallLog {
public:
    void add(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::vector<std::string> all() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<std::string> startingWith(std::string_view prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &call : all())
            if (call.starts_with(prefix))
                found.push_back(call);
        return found;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

} // namespace corvane::test
