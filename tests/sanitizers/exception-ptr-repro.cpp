// Why tsan.supp leaves std::__exception_ptr::exception_ptr::_M_release alone.
//
// An exception carried from one thread to another (std::promise::set_exception, a std::future's get) lives as
// long as any std::exception_ptr to it, and the thread that lets go of the last one destroys and frees it.
// The count that decides which thread that is lives in libstdc++, which is not instrumented, so the sanitizer
// sees the other thread's reads of the exception and then a free that nothing it knows of ordered after
// them. Here the thrower keeps a copy of its own and lets go of it last, after the reader dropped the future
// and the promise.
//
// Standard library only. Build and run:
//   g++ -std=c++20 -O1 -g -fsanitize=thread tests/sanitizers/exception-ptr-repro.cpp -o exception-ptr-repro
//   ./exception-ptr-repro    # a data race: free in _M_release against the read in main
//   TSAN_OPTIONS=suppressions=tests/sanitizers/tsan.supp ./exception-ptr-repro    # no report

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Failure {
    std::string text;
};

} // namespace

int main()
{
    std::size_t read = 0;
    for (int round = 0; round < 20; ++round) {
        auto promise = std::make_unique<std::promise<int>>();
        std::future<int> future = promise->get_future();
        std::thread thrower([handedOver = promise.get(), round] {
            std::exception_ptr kept;
            try {
                throw Failure{"failed in round " + std::to_string(round) +
                              ", a text longer than a short string"};
            } catch (...) {
                kept = std::current_exception();
            }
            handedOver->set_exception(kept);
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the reader lets go first
        });
        try {
            future.get();
        } catch (const Failure &failure) {
            read += failure.text.size();
        }
        future = {};
        promise.reset();
        thrower.join();
    }
    std::printf("read %zu characters\n", read);
}
