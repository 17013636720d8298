#pragma once

#include <optional>
#include <vector>

#include "TransferCore/Bookmarks/BookmarkGroup.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Uuid.h"

namespace corvane {

// Sidebar groups and server favourites. Calls block on the store's I/O; call them off the GUI thread.
class BookmarkStore {
public:
    virtual ~BookmarkStore() = default;

    // By sort order, then by the bytes of the name.
    virtual std::vector<BookmarkGroup> loadGroups() = 0;
    virtual void saveGroup(const BookmarkGroup &group) = 0;
    // The group's profiles stay, with no group.
    virtual void deleteGroup(const Uuid &id) = 0;

    // The favourites of one profile, or of all when none is given; by the bytes of the label.
    virtual std::vector<FavoritePath> loadFavorites(const std::optional<Uuid> &profileID) = 0;
    // A favourite already stored keeps the profile it was first saved for.
    virtual void saveFavorite(const FavoritePath &favorite) = 0;
    virtual void deleteFavorite(const Uuid &id) = 0;
};

} // namespace corvane
