#pragma once

#include "TransferCore/ByteReader.h"

#include <memory>

namespace corvane {

// Closes `reader` and lets it go on the one worker "app.corvane.close", returning at once, so that a result
// never waits for a server to acknowledge a close. Process exit waits for the closes already handed over.
// Safe from any thread; a null reader is ignored.
void closeInBackground(std::unique_ptr<ByteReader> reader) noexcept;

// Owns an open reader and hands it to closeInBackground when it goes, however the read that uses it ends.
class ReaderScope {
public:
    explicit ReaderScope(std::unique_ptr<ByteReader> reader) : reader_(std::move(reader)) {}
    ~ReaderScope() { closeInBackground(std::move(reader_)); }
    ReaderScope(const ReaderScope &) = delete;
    ReaderScope &operator=(const ReaderScope &) = delete;
    ByteReader &operator*() const { return *reader_; }
    ByteReader *operator->() const { return reader_.get(); }

private:
    std::unique_ptr<ByteReader> reader_;
};

} // namespace corvane
