#include "TransferCore/ThreadName.h"

#include <pthread.h>

namespace corvane {

std::string osThreadName(std::string_view label)
{
    if (label.size() <= maxOsThreadNameBytes)
        return std::string(label);
    std::size_t end = maxOsThreadNameBytes;
    // Step back over continuation bytes (10xxxxxx) so that the cut falls on a character boundary.
    while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80)
        --end;
    return std::string(label.substr(0, end));
}

void setCurrentThreadName(std::string_view label)
{
    pthread_setname_np(pthread_self(), osThreadName(label).c_str());
}

} // namespace corvane
