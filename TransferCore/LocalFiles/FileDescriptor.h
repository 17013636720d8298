#pragma once

#include <utility>

namespace corvane {

// Owns one POSIX file descriptor and closes it when it goes. Move-only. Does not block (close(2) of a local
// file returns at once); usable from any thread, by one thread at a time.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Gives up ownership without closing.
    int release() { return std::exchange(descriptor_, -1); }
    // Closes the descriptor (when open) and leaves this object empty.
    void reset();

private:
    int descriptor_ = -1;
};

} // namespace corvane
