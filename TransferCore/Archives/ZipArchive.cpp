/*
 * Builds the failures of the ZIP reader and holds the shared CRC-32. Each factory pairs a kind
 * with the raw values behind it and a finished sentence; equality compares only the kind and the
 * values, so callers can test a failure without matching its text.
 */
#include "TransferCore/Archives/ZipArchive.h"

#include <zlib.h>

namespace corvane::ZipArchive {

Failure::Failure(Kind kind, std::vector<std::string> payload, std::string description)
    : kind_(kind), payload_(std::move(payload)), description_(std::move(description))
{}

Failure Failure::unsupported(std::string what)
{
    // The sentence must be built before the return, which moves `what` into the payload; the other
    // factories that take values follow the same order.
    std::string description = "this archive uses " + what + ", which Corvane does not read";
    return Failure(Kind::unsupported, {std::move(what)}, std::move(description));
}

Failure Failure::unsafeEntry(std::string name, std::string reason)
{
    std::string description = "the archive contains " + name + ", which " + reason;
    return Failure(Kind::unsafeEntry, {std::move(name), std::move(reason)}, std::move(description));
}

Failure Failure::collidingEntries(std::vector<std::string> names)
{
    std::string description = "the archive contains names that collide on this volume: ";
    // The separator goes before every name but the first, so "a" and "A" give "a, A".
    for (std::size_t index = 0; index < names.size(); ++index)
        description.append(index == 0 ? "" : ", ").append(names[index]);
    return Failure(Kind::collidingEntries, std::move(names), std::move(description));
}

Failure Failure::suspiciousExpansion(std::string name)
{
    std::string description = name + " claims to expand to far more than the archive can hold";
    return Failure(Kind::suspiciousExpansion, {std::move(name)}, std::move(description));
}

Failure Failure::io(std::string message)
{
    std::string description = message;
    return Failure(Kind::io, {std::move(message)}, std::move(description));
}

Failure Failure::notAnArchive()
{
    return Failure(Kind::notAnArchive, {}, "this file is not a ZIP archive");
}

Failure Failure::truncated()
{
    return Failure(Kind::truncated, {}, "the archive ends in the middle of its own directory");
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    // zlib answers its starting value, not `previous`, for a null buffer, which an empty span may hold.
    if (bytes.empty())
        return previous;
    // crc32_z takes a size_t length, whereas zlib's crc32 takes a uInt, which would cut the length
    // of a very large span.
    return static_cast<std::uint32_t>(::crc32_z(previous, bytes.data(), bytes.size()));
}

} // namespace corvane::ZipArchive
