// A process that lets go of its last connection only as it exits: the reader that holds the connection is
// still closing on the closing worker when main returns, and its tear-down is asked for from there, after the
// exit wait for tear-downs is over. Prints "torn down" when the tear-down has run to its end.

#include "SFTPAdapter/BackgroundTeardown.h"
#include "TransferCore/FileTools/ReaderClosing.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stands for a connection: its tear-down takes a while, as a server's goodbye does.
struct Connection {
    ~Connection()
    {
        corvane::runTeardownInBackground([] {
            std::this_thread::sleep_for(300ms); // the scenario: a slow goodbye
            std::puts("torn down");
            std::fflush(stdout);
        });
    }
};

// A reader whose close outlasts main, holding the last reference to its connection.
class SlowReader : public corvane::ByteReader {
public:
    explicit SlowReader(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
    corvane::Bytes read(std::size_t, std::stop_token) override { return {}; }
    void close() noexcept override { std::this_thread::sleep_for(200ms); } // the scenario: a slow close

private:
    std::shared_ptr<Connection> connection_;
};

} // namespace

int main()
{
    // The closing worker first, then the exit wait: exit runs them the other way round, as it does in a
    // program that read a file before it let go of any connection.
    corvane::closeInBackground(std::make_unique<SlowReader>(nullptr));
    corvane::runTeardownInBackground([] {});
    corvane::closeInBackground(std::make_unique<SlowReader>(std::make_shared<Connection>()));
    return 0;
}
