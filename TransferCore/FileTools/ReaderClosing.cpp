#include "TransferCore/FileTools/ReaderClosing.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/SerialQueue.h"

namespace corvane {

void closeInBackground(std::unique_ptr<ByteReader> reader) noexcept
{
    if (!reader)
        return;
    // Made on first use, so it is destroyed, running what it still holds, before the libraries it calls into.
    static SerialQueue closer("app.corvane.close");
    std::shared_ptr<ByteReader> shared(std::move(reader));
    try {
        closer.submit([shared] { shared->close(); });
    } catch (...) {
        // No memory for the task: close here rather than not at all.
        logCurrentFailure("ReaderClosing", "a reader's close could not be handed over, so it closes here");
        shared->close();
    }
}

} // namespace corvane
