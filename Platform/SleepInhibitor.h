#pragma once

// Keeps the machine from going to sleep while something runs (transfers). The application begins one
// inhibition with a reason and ends it when the work is over; it never begins a second one while one is
// held. This one holds nothing: the desktop's own inhibition takes its place without changing the callers.

#include <QString>

namespace corvane {

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;

    virtual void begin(const QString &reason) { static_cast<void>(reason); }
    virtual void end() {}
};

} // namespace corvane
