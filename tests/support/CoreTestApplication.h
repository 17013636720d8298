#pragma once

// The application object of a test without windows: D-Bus connections and event loops need one. Declare it
// first in a fixture, so that it is made before and destroyed after everything that uses it; Qt allows one
// at a time per process.

#include <QCoreApplication>

namespace corvane::test {

class CoreTestApplication {
public:
    CoreTestApplication() : application_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[14] = "CorvaneTests";
    char *argv_[2] = {name_, nullptr};
    QCoreApplication application_;
};

} // namespace corvane::test
