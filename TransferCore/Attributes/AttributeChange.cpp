/*
 * Applies permission changes bit by bit and decides which entries a change reaches. One table ties
 * each mode bit to its Mask member, and the Mask methods read it through bitChanges, so they agree
 * on the bits. The same kind test, applies, serves both the chosen targets and the entries found
 * by walking a directory.
 */
#include "TransferCore/Attributes/AttributeChange.h"

#include <algorithm>

namespace corvane {

using Mask = AttributeChange::Mask;
using BitChange = AttributeChange::BitChange;

// The leading zero makes these octal, in the usual POSIX order of owner, group and other. Each
// member pointer must stand beside its own bit, since nothing else links the two.
const std::array<std::pair<std::uint16_t, BitChange Mask::*>, 9> Mask::fields{{
    {0400, &Mask::ownerRead},
    {0200, &Mask::ownerWrite},
    {0100, &Mask::ownerExecute},
    {0040, &Mask::groupRead},
    {0020, &Mask::groupWrite},
    {0010, &Mask::groupExecute},
    {0004, &Mask::otherRead},
    {0002, &Mask::otherWrite},
    {0001, &Mask::otherExecute},
}};

std::array<std::pair<std::uint16_t, BitChange>, 9> Mask::bitChanges() const
{
    std::array<std::pair<std::uint16_t, BitChange>, 9> pairs{};
    std::ranges::transform(fields, pairs.begin(), [this](const auto &field) {
        return std::pair{field.first, this->*field.second};
    });
    return pairs;
}

bool Mask::changesAnything() const
{
    return std::ranges::any_of(bitChanges(),
                               [](const auto &pair) { return pair.second != BitChange::unchanged; });
}

// Bits outside the table and those marked unchanged pass through: 0644 with ownerExecute added and
// otherRead removed gives 0740.
std::uint16_t Mask::applyingPermissions(std::uint16_t mode) const
{
    for (const auto &[bit, change] : bitChanges()) {
        if (change == BitChange::add)
            mode = static_cast<std::uint16_t>(mode | bit);
        else if (change == BitChange::remove)
            mode = static_cast<std::uint16_t>(mode & ~bit);
    }
    return mode;
}

bool AttributeChange::changesAnything() const
{
    return mask.changesAnything() || modificationDate.has_value();
}

// Links and other special entries are refused whatever the two flags say.
bool AttributeChange::applies(RemoteEntry::Kind kind) const
{
    switch (kind) {
    case RemoteEntry::Kind::file:
        return appliesToFiles;
    case RemoteEntry::Kind::directory:
        return appliesToDirectories;
    case RemoteEntry::Kind::symlink:
    case RemoteEntry::Kind::other:
        return false;
    }
    return false;
}

// The filter captures a copy of the whole change, so it does not depend on this object's lifetime.
TreeWalk::Collected AttributeChange::reachedInside(const std::shared_ptr<FileService> &service,
                                                   std::string root, std::stop_token stop) const
{
    return TreeWalk(service, walkLimits)
        .collect(
            std::move(root),
            [change = *this](const TreeWalk::Found &found) { return change.applies(found.entry.kind); },
            std::move(stop));
}

// Targets without a path are skipped, and a null service limits the count to the targets
// themselves. A target listed twice counts twice.
std::int64_t AttributeChange::countReached(const std::vector<Target> &targets,
                                           const std::shared_ptr<FileService> &service,
                                           std::stop_token stop) const
{
    std::int64_t total = 0;
    for (const Target &target : targets) {
        if (!target.path)
            continue;
        if (applies(target.entry.kind))
            ++total;
        // Independent of the test above: a directory that is not itself changed is still walked,
        // so its files count when only files are to change.
        if (isRecursive && service && target.entry.kind == RemoteEntry::Kind::directory)
            total += static_cast<std::int64_t>(reachedInside(service, *target.path, stop).found.size());
    }
    return total;
}

} // namespace corvane
