#pragma once

// The pure core of the batch rename: from the files to rename, the user's options (a name template with
// tokens and a counter, an optional find-and-replace, a casing) and the names the folder already holds, the
// new name of every file and whether it can be used, and whether carrying the batch out needs temporary
// names. It reads no disk and keeps no state; every function is safe on any thread. The batch-rename sheet
// calls `plan` several times per keystroke, so it runs in linear passes with hash tables.
//
// Names are compared three ways: *same* (canonically equivalent, their NFC forms equal), *identical* (the
// same scalars, no normalisation) and by *fold key* (PathSafety::foldedKey), which decides every collision.

#include "TransferCore/EnumText.h"
#include "TransferCore/StoredDate.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace RenamePlan {

// One file to rename.
struct Source {
    std::string name;
    std::optional<Date> modifiedAt;

    friend bool operator==(const Source &, const Source &) = default;
};

// The name template and its counter. Any 64-bit value is accepted; the width is clamped to 1...20 at use.
struct Pattern {
    std::string text;
    std::int64_t counterStart = 0;
    std::int64_t counterStep = 0;
    std::int64_t counterWidth = 0;

    friend bool operator==(const Pattern &, const Pattern &) = default;
};

// The find-and-replace applied after the template. A regular expression uses ICU's syntax, and its
// replacement is a template in which "$1" inserts the first group.
struct Replacement {
    std::string find;
    std::string replaceWith;
    bool isRegularExpression = false;
    bool isCaseSensitive = false;

    friend bool operator==(const Replacement &, const Replacement &) = default;
};

enum class Casing {
    unchanged,
    lower,
    upper,
    capitalised, // the first letter of each word upper-case, every other letter lower-case
};

struct Options {
    Pattern pattern;
    Replacement replacement;
    Casing casing = Casing::unchanged;

    friend bool operator==(const Options &, const Options &) = default;
};

// Why an entry cannot be renamed.
struct Problem {
    enum class Kind {
        collidesInBatch,      // `text` is the old name of the file of the batch that holds or claims the name
        unusableName,         // `text` is the reason, in UnsafeName's text form ("empty", "separator", ...)
        collidesWithExisting, // another name of the folder has the same fold key
        normalisationOnly,    // the new name differs from the old one only in how accents are stored
    };

    Kind kind = Kind::unusableName;
    std::string text;

    static Problem collidesInBatch(std::string with) { return {Kind::collidesInBatch, std::move(with)}; }
    static Problem unusableName(std::string reason) { return {Kind::unusableName, std::move(reason)}; }
    static Problem collidesWithExisting() { return {Kind::collidesWithExisting, {}}; }
    static Problem normalisationOnly() { return {Kind::normalisationOnly, {}}; }

    friend bool operator==(const Problem &, const Problem &) = default;
};

// One line of the plan. The old name identifies it within a plan.
struct Entry {
    std::string oldName;
    std::string newName;
    std::optional<Problem> problem;

    // Whether the new name is not the same as the old one.
    bool changesName() const;
    // Whether the entry has no problem and changes its name: only such entries are ever renamed.
    bool willRename() const;

    friend bool operator==(const Entry &, const Entry &) = default;
};

// One entry per source, in source order; the counter runs in source order. `existingNames` are the names
// the folder is known to hold (sources among them are recognised). Never fails.
std::vector<Entry> plan(const std::vector<Source> &sources, const Options &options,
                        const std::vector<std::string> &existingNames);

// Whether some entry that will be renamed takes the fold key of the old name of some entry that will be
// renamed (itself included, so a change of letter case alone counts): the batch then goes through
// temporary names.
bool reusesOldNames(const std::vector<Entry> &entries);

// The new name of one source for the counter value `counter`. A regular expression that does not compile,
// or that runs past its time limit, leaves the name as the template made it.
std::string newName(const Options &options, const Source &source, std::int64_t counter);

// The expansion of the bracketed token `token` (without its brackets); an unknown token comes back
// literally, brackets included. `width` is the counter's width, already clamped.
std::string expandToken(std::string_view token, std::string_view base, std::string_view extension,
                        std::int64_t counter, std::int64_t width, std::optional<Date> modifiedAt);

// The year ("Y", 4 digits), month ("M") or day ("D", 2 digits each) of `modifiedAt` in the current time
// zone; empty without a date or for another letter.
std::string datePart(char letter, std::optional<Date> modifiedAt);

} // namespace RenamePlan

template <> struct EnumNames<RenamePlan::Casing> {
    static constexpr std::string_view typeName = "RenamePlan.Casing";
    static constexpr std::array<std::string_view, 4> names{"unchanged", "lower", "upper", "capitalised"};
};

} // namespace corvane
