#pragma once

// The shell commands an SCP-only server is driven with, and the reading of what they print. SCP itself moves
// file contents and nothing else, so listing, describing, making folders, renaming, replacing and deleting
// run as POSIX shell commands over exec channels. The command texts are a wire format: every operand is one
// single-quoted word that no name can leave, and a name with a control character is refused before anything
// is built. Pure functions, no state, safe from any thread.

#include "TransferCore/FolderListing.h"
#include "TransferCore/RemoteEntry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::RemoteShell {

// Why a path cannot be put into a command.
class Refusal : public std::exception {
public:
    enum class Reason {
        emptyName,        // the text is empty
        controlCharacter, // the text holds a character below U+0020 or U+007F
    };

    explicit Refusal(Reason reason) : reason_(reason) {}
    Reason reason() const { return reason_; }
    const char *what() const noexcept override;

    friend bool operator==(const Refusal &lhs, const Refusal &rhs) { return lhs.reason_ == rhs.reason_; }

private:
    Reason reason_;
};

// One remote operation; every operand is a remote path.
namespace command {
struct List {
    std::string directory;
    friend bool operator==(const List &, const List &) = default;
};
struct Describe {
    std::string path;
    friend bool operator==(const Describe &, const Describe &) = default;
};
struct MakeDirectory {
    std::string path;
    friend bool operator==(const MakeDirectory &, const MakeDirectory &) = default;
};
// Never overwrites: anything at `to` (a dangling link included) makes it write "target exists" to its error
// output and exit with status 17.
struct Rename {
    std::string from;
    std::string to;
    friend bool operator==(const Rename &, const Rename &) = default;
};
// Overwrites `onto`.
struct Replace {
    std::string from;
    std::string onto;
    friend bool operator==(const Replace &, const Replace &) = default;
};
struct RemoveFile {
    std::string path;
    friend bool operator==(const RemoveFile &, const RemoveFile &) = default;
};
// Removes an empty folder only.
struct RemoveDirectory {
    std::string path;
    friend bool operator==(const RemoveDirectory &, const RemoveDirectory &) = default;
};
struct WorkingDirectory {
    friend bool operator==(const WorkingDirectory &, const WorkingDirectory &) = default;
};
// The lower-case SHA-256 of the file at `path` (of its first `limit` bytes when given) as the first word of
// the standard output. A file that cannot be read makes the reading command write to the error output.
struct Digest {
    std::string path;
    std::optional<std::int64_t> limit;
    friend bool operator==(const Digest &, const Digest &) = default;
};
// The listing of `directory` again, with every non-printable byte of a name shown as "?", so that each
// entry takes exactly one line. A plain listing is checked against it (RemoteShellListingCheck.h).
struct ListMasked {
    std::string directory;
    friend bool operator==(const ListMasked &, const ListMasked &) = default;
};
} // namespace command

using Command = std::variant<command::List, command::Describe, command::MakeDirectory, command::Rename,
                             command::Replace, command::RemoveFile, command::RemoveDirectory,
                             command::WorkingDirectory, command::ListMasked, command::Digest>;

// `text` as one single-quoted shell word (always quoted; each "'" becomes "'\''"). Throws Refusal for an
// empty text or one with a character below U+0020 or U+007F; other characters, non-ASCII ones included,
// pass.
std::string quote(std::string_view text);

// The command line of `command`, without a line break. Throws the Refusal of the first operand that cannot
// be quoted (for a rename the target is quoted first, for a replace the source).
std::string commandText(const Command &command);

// The columns of one line of `ls -l` output that an entry is read from, or none when the line has not the
// form of an entry. Views into `line`.
struct ListingColumns {
    std::string_view mode;                    // the type and the permissions ("-rw-r--r--")
    std::optional<std::string_view> sizeText; // none for a device (major and minor number)
    std::string_view nameField;               // everything after the date: the name, for a link " -> " and
                                              // its target
};
std::optional<ListingColumns> listingColumns(std::string_view line);

// One entry from one line of `ls -l` output in the C locale, or none. The entry never has a modification
// time; only files carry a size; permissions are the nine rwx bits. Accepts a name containing "/".
std::optional<RemoteEntry> parseEntry(std::string_view line);

// The lines of a command's output, cut at line feeds and empty ones kept; a final line feed ends the last
// line rather than starting one. Views into `output`.
std::vector<std::string_view> outputLines(std::string_view output);

// The entries of the list command's output in line order: lines split at line feeds, lines that give no
// entry (the total line among them) left out, and names that are not one path component or not valid UTF-8
// counted as unreadable (TransferCore/FolderListing.h).
FolderListing parseListing(std::string_view text);

// The digest that the digest command's output gives: its first word when that is 64 lower-case hexadecimal
// digits, else none.
std::optional<std::string> parseDigest(std::string_view output);

// `text` on one line for an error message: control characters (U+0000 to U+001F, U+007F to U+009F) become
// spaces, runs of spaces one space, no space at either end, at most `limit` characters (user-perceived
// characters). Bytes that are not UTF-8 are read as U+FFFD.
std::string messageText(std::string_view text, std::size_t limit);

} // namespace corvane::RemoteShell
