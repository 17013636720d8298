/*
 * Fills in the record of a copy or move from what the panes show at that moment, and answers the
 * questions about names that go with it. staged() calls namesAlreadyThere and profileIDOf while it
 * builds the record, so a pane that moves on later does not change the folder, the server ids or
 * the clashes noted in it. It does not call hiddenItemsLeftOut, so hiddenLeftOut is 0 in the
 * record it returns.
 */
#include "Corvane/Pane/PendingTransfer.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

#include <set>

namespace corvane {

bool PendingTransfer::isCopyIntoSameFolder() const
{
    // Equal ids would also match two panes on one server; the test for no destination id narrows
    // this to the local computer.
    return operation == TransferOperation::copy && sourceProfileID == destinationProfileID &&
           !destinationProfileID && std::ranges::all_of(sources, [this](const std::string &path) {
               return PathText::folderOf(path) == destinationLocation;
           });
}

PendingTransfer PendingTransfer::staged(std::vector<std::string> sources, std::vector<std::string> names,
                                        TransferOperation operation, PaneModel *source,
                                        PaneModel &destination, ConflictPolicy policy)
{
    PendingTransfer record;
    record.id = Uuid::random();
    // Has to come before names is moved into the record below, since the comparison needs its
    // contents.
    record.alreadyThere = namesAlreadyThere(destination, names);
    record.sources = std::move(sources);
    record.names = std::move(names);
    record.operation = operation;
    record.source = source;
    record.destination = &destination;
    record.destinationLocation = destination.location();
    record.destinationProfileID = profileIDOf(&destination);
    record.sourceProfileID = profileIDOf(source);
    record.policy = policy;
    record.sourcesElsewhere = false;
    return record;
}

std::size_t hiddenItemsLeftOut(const PaneModel &source, const std::vector<std::string> &names)
{
    if (source.display().showsHiddenFiles())
        return 0;
    const std::set<std::string> taken(names.begin(), names.end());
    // One shown entry outside the taken names means a partial choice, so nothing is reported. With
    // a.txt and b.txt shown and .x and .y hidden, taking only a.txt gives 0 and taking both gives
    // 2.
    for (const std::string &shown : source.entries().visibleEntries().names)
        if (!taken.contains(shown))
            return 0;
    const auto listed = source.entries().listedNames();
    if (!listed)
        return 0;
    // The pane's own rule: in a flat listing the first component of the relative path decides.
    return static_cast<std::size_t>(
        std::ranges::count_if(*listed, [](const std::string &name) { return name.starts_with('.'); }));
}

std::optional<Uuid> profileIDOf(const PaneModel *pane)
{
    return pane && pane->profile() ? std::optional(pane->profile()->id()) : std::nullopt;
}

std::optional<std::vector<std::string>> namesAlreadyThere(const PaneModel &destination,
                                                          const std::vector<std::string> &names)
{
    // A folder listed empty was listed all the same: none of the names is in it.
    const auto listed = destination.entries().content().kind == PaneContent::Kind::empty
                            ? std::optional(std::vector<std::string>())
                            : destination.entries().listedNames();
    // None means that the listing is unknown, while an empty list means that it was checked and no
    // name clashes.
    if (!listed)
        return std::nullopt;
    std::set<std::string> keys;
    for (const std::string &name : *listed)
        keys.insert(foldedNameKey(name));
    std::vector<std::string> there;
    // A listed photo.jpg matches a given Photo.JPG through the folded key, and the given spelling
    // is what goes into the answer.
    for (const std::string &name : names)
        if (keys.contains(foldedNameKey(name)))
            there.push_back(name);
    return there;
}

} // namespace corvane
