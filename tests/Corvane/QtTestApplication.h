#pragma once

// The application object of one test: models deliver background results through its event loop. Declare it
// first in a fixture, so that it is made before and destroyed after everything that uses it; Qt allows one
// at a time per process.

#include <QApplication>

namespace corvane::test {

class TestApplication {
public:
    TestApplication() : application_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[13] = "CorvaneTests";
    char *argv_[2] = {name_, nullptr};
    QApplication application_;
};

} // namespace corvane::test
