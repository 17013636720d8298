#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <unistd.h>

namespace corvane {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        reset();
        descriptor_ = other.release();
    }
    return *this;
}

void FileDescriptor::reset()
{
    // close(2) is not retried on EINTR: on Linux the descriptor is released whatever it returns.
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace corvane
