#pragma once

// The rules that turn the user's conflict policy and what was found at a target path into one decision, and
// the keep-both naming. Pure functions: they read no file service and change nothing; any thread.
//
// Doubt never becomes an overwrite: a target that could not be read is refused under every policy, a file
// never replaces a folder nor a folder a file, and replace-if-newer asks unless one side is newer by more
// than the tolerance.

#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/Execution/ConflictOutcome.h"
#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/SourceSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What the transfer is about to put at the target path.
enum class SourceKind { file, directory };

namespace ConflictResolver {

// Seconds within which two modification times count as the same for replace-if-newer (bounds included).
inline constexpr double newerToleranceSeconds = 2.0;

// The decision for writing a `sourceKind` at `path`, where `existing` is what the target path was found to
// be, `existingNames` the names already in the target folder and `source` what is known of the source.
// A keep-both name is derived from the last component of `path` (our own target path), never from the name
// a back-end reported for the existing entry.
ConflictOutcome resolve(SourceKind sourceKind, const PathObservation &existing, std::string_view path,
                        ConflictPolicy policy, const std::vector<std::string> &existingNames,
                        const std::optional<SourceSnapshot> &source);

// The first of "stem 2.ext", "stem 3.ext", ... ("stem 2" when the name has no extension) that is not among
// `existingNames`, comparing names composed (NFC) and case-folded without a locale. Never returns `name`
// itself; always returns a name.
std::string freeName(std::string_view name, const std::vector<std::string> &existingNames);

} // namespace ConflictResolver
} // namespace corvane
