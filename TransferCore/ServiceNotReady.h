#pragma once

// What a FileServiceProvider throws in place of waiting when the service it would give is still being made by
// something no thread may wait for: a connect that may be waiting for a person's answer to its question. The
// run that asked ends at once, holding no thread and no slot; whoever ran it waits for the service through
// whenReady, as a value, and asks again once it is called.

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class ServiceNotReady final : public std::exception {
public:
    // Called once, on any thread: with none when service() gives the service now, else with what the attempt
    // to make it ended with (a TransferError as a rule).
    using Ready = std::function<void(std::exception_ptr failure)>;
    // Keeps `ready` until the attempt ends (calls it at once when it has ended already); drops it uncalled
    // only when the attempt's owner goes first (the application quits).
    using WhenReady = std::function<void(Ready ready)>;

    // `reason`: what the run waits for, in words shown with its item ("waiting for the connection to …").
    ServiceNotReady(std::string reason, WhenReady whenReady)
        : reason_(std::make_shared<const std::string>(std::move(reason))),
          whenReady_(std::make_shared<const WhenReady>(std::move(whenReady)))
    {}

    const char *what() const noexcept override { return reason_->c_str(); }
    const std::string &reason() const noexcept { return *reason_; }
    void whenReady(Ready ready) const { (*whenReady_)(std::move(ready)); }

    // The same wait: copies of one exception.
    friend bool operator==(const ServiceNotReady &one, const ServiceNotReady &other) noexcept
    {
        return one.whenReady_ == other.whenReady_;
    }

private:
    // Shared, so that copying the exception never throws.
    std::shared_ptr<const std::string> reason_;
    std::shared_ptr<const WhenReady> whenReady_;
};

} // namespace corvane
