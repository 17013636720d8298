#pragma once

// The small value types of a pane: what its listing holds, how it is sorted and laid out, which mask sheet
// and which one-off actions it asks its view for. Plain values; any thread.

#include "TransferCore/EnumText.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/FileTools/DirectorySizer.h"
#include "TransferCore/RemoteEntry.h"
#include "TransferCore/TransferError.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class FileService;

// The last component of a path as a pane names it: "/" for the root, trailing slashes ignored.
std::string lastPathComponent(const std::string &path);

// Where a pane returns when it leaves an archive opened as a folder.
struct PaneArchivePlace {
    std::shared_ptr<FileService> service;
    std::string location;
};

// What a pane's listing holds.
struct PaneContent {
    enum class Kind {
        entries, // `entries` holds the listing in listing order, never empty
        failed,  // the folder could not be listed: `category` and `message` say why
        loading, // a listing is under way and nothing is shown
        empty,   // the folder was listed and holds nothing
    };

    Kind kind = Kind::loading;
    std::vector<RemoteEntry> entries;
    TransferErrorCategory category = TransferErrorCategory::protocolFailure;
    std::string message;

    static PaneContent loading() { return {}; }
    static PaneContent empty() { return {Kind::empty, {}, {}, {}}; }
    // `empty` when `listed` holds nothing. The room a listing grew into and no longer needs is given back.
    static PaneContent listing(std::vector<RemoteEntry> listed)
    {
        if (listed.empty())
            return empty();
        listed.shrink_to_fit();
        return PaneContent{Kind::entries, std::move(listed), {}, {}};
    }
    // The failure's words for a person (FailureWords.h); a library's text goes to the log.
    static PaneContent failure(const TransferError &error)
    {
        logFailure("listing a folder", error);
        return {Kind::failed, {}, error.category(), failureWords(error)};
    }

    // Case by case: entries element by element, failures by category and message, the others always.
    friend bool operator==(const PaneContent &lhs, const PaneContent &rhs)
    {
        if (lhs.kind != rhs.kind)
            return false;
        switch (lhs.kind) {
        case Kind::entries:
            return lhs.entries == rhs.entries;
        case Kind::failed:
            return lhs.category == rhs.category && lhs.message == rhs.message;
        case Kind::loading:
        case Kind::empty:
            break;
        }
        return true;
    }
};

// The measured folders of a pane by entry name, also measurements that are not complete.
using DirectorySizes = std::map<std::string, DirectorySize>;

// The order of a pane's entries; stored in saved tabs by case name.
enum class PaneSortKey { name, size, date, kind, unsorted };

// The layout of a pane's listing; stored in saved tabs by case name.
enum class PaneViewMode { full, brief, thumbnails };

// Which mask sheet a pane asks its view to open.
enum class PaneMaskRequest { select, deselect };

// One action a command asks a pane's view for, told once (PaneModel::requested).
enum class PaneRequest {
    focusFilter,
    newFolder,
    remove, // to the Trash where there is one, after asking
    renameBatch,
    rename,
    copyHere,
    comment,
    deletePermanently,
    newFile,
    split,
    lockRefusal, // a locked tab refused another folder
    attributes,
    mask, // the view's own report that the pane's mask request was set; never requested
};

template <> struct EnumNames<PaneSortKey> {
    static constexpr std::string_view typeName = "PaneModel.SortKey";
    static constexpr std::array<std::string_view, 5> names{"name", "size", "date", "kind", "unsorted"};
};

template <> struct EnumNames<PaneViewMode> {
    static constexpr std::string_view typeName = "PaneModel.ViewMode";
    static constexpr std::array<std::string_view, 3> names{"full", "brief", "thumbnails"};
};

template <> struct EnumNames<PaneMaskRequest> {
    static constexpr std::string_view typeName = "PaneModel.MaskRequest";
    static constexpr std::array<std::string_view, 2> names{"select", "deselect"};
};

} // namespace corvane
