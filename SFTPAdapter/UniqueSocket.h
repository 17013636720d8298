#pragma once

#include <utility>

#include <unistd.h>

namespace corvane {

// Owns one socket descriptor and closes it when dropped; -1 means none. Move-only.
class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(int descriptor) noexcept : descriptor_(descriptor) {}
    ~UniqueSocket() { reset(); }

    UniqueSocket(UniqueSocket &&other) noexcept : descriptor_(other.release()) {}
    UniqueSocket &operator=(UniqueSocket &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueSocket(const UniqueSocket &) = delete;
    UniqueSocket &operator=(const UniqueSocket &) = delete;

    int get() const noexcept { return descriptor_; }
    bool isOpen() const noexcept { return descriptor_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(descriptor_, -1); }

    // Closes the descriptor held (if any) and holds `descriptor` instead.
    void reset(int descriptor = -1) noexcept
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

} // namespace corvane
