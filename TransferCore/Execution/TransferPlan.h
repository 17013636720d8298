#pragma once

#include "TransferCore/ListedAttributes.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One file a plan transfers.
struct PlannedFile {
    std::string sourcePath;   // the full path on the service
    std::string relativePath; // below the planned root, components joined with "/", no leading "/"
    std::optional<std::int64_t> size;
    std::optional<Date> modifiedAt;
    std::optional<std::uint16_t> permissions; // as the listing gave them
    DatePrecision modifiedPrecision = DatePrecision::exact;

    // What the listing showed of the file, its target not listed.
    ListedAttributes listed() const
    {
        return ListedAttributes{
            RemoteEntry::Kind::file, size, modifiedAt, permissions, ListedAttributes::Target::notListed,
            modifiedPrecision};
    }

    friend bool operator==(const PlannedFile &, const PlannedFile &) = default;
};

// One entry (or folder) a plan leaves out, and why.
struct SkippedEntry {
    struct Reason {
        enum class Kind {
            unsafeName,        // PathSafety refuses the name; `unsafeName` says why
            nameCollision,     // the name equals others of its folder once composed and case-folded:
                               // `collidesWith`
            unreadable,        // the folder could not be listed (or the walk was stopped first): `category`
            symlink,           // links are never followed
            depthLimitReached, // the folder lies below the depth limit and was not listed
            unsupportedKind,   // neither file, folder nor link
        };

        Kind kind = Kind::unreadable;
        UnsafeName unsafeName{};               // unsafeName only
        std::vector<std::string> collidesWith; // nameCollision only, in the group's order
        TransferErrorCategory category = TransferErrorCategory::protocolFailure; // unreadable only

        static Reason unsafe(UnsafeName why) { return {Kind::unsafeName, why, {}, {}}; }
        static Reason nameCollision(std::vector<std::string> others)
        {
            return {Kind::nameCollision, {}, std::move(others), {}};
        }
        static Reason unreadable(TransferErrorCategory category)
        {
            return {Kind::unreadable, {}, {}, category};
        }
        static Reason symlink() { return {Kind::symlink, {}, {}, {}}; }
        static Reason depthLimitReached() { return {Kind::depthLimitReached, {}, {}, {}}; }
        static Reason unsupportedKind() { return {Kind::unsupportedKind, {}, {}, {}}; }

        friend bool operator==(const Reason &, const Reason &) = default;
    };

    std::string path; // the full path of the entry or folder left out
    Reason reason;

    friend bool operator==(const SkippedEntry &, const SkippedEntry &) = default;
};

// What a folder expands into: the files to transfer, the folders to create (relative paths, each before
// anything inside it) and what was left out, all in the depth-first listing order of the walk; and the
// modification times the listing gave those folders.
struct TransferPlan {
    std::vector<PlannedFile> files;
    std::vector<std::string> directories;
    std::vector<SkippedEntry> skipped;
    std::map<std::string, Date> directoryDates; // by relative path; a folder listed without one is absent

    // The sum of the files' sizes: none as soon as one size is unknown, 0 without files, held at the largest
    // (or smallest) 64-bit value instead of overflowing.
    std::optional<std::int64_t> totalBytes() const;

    friend bool operator==(const TransferPlan &, const TransferPlan &) = default;
};

} // namespace corvane
