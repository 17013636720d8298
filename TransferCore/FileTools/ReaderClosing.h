#pragma once

#include "TransferCore/ByteReader.h"

#include <memory>

namespace corvane {

// Closes `reader` and lets it go on the one worker "app.corvane.close", returning at once, so that a result
// never waits for a server to acknowledge a close. Process exit waits for the closes already handed over.
// Safe from any thread; a null reader is ignored.
void closeInBackground(std::unique_ptr<ByteReader> reader) noexcept;

} // namespace corvane
