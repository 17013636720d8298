#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace corvane::test {

// Sets an environment variable for the object's life and puts back what was there before.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::string name, const std::string &value) : name_(std::move(name))
    {
        if (const char *previous = std::getenv(name_.c_str()))
            previous_ = previous;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~EnvironmentOverride()
    {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace corvane::test
