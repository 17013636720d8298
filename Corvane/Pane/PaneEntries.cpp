/*
 * Holds what a pane has listed and derives the rows it shows from it. A new content replaces the
 * old one whole and raises a version number. The prepared listing and the visible entries are made
 * on demand, the first kept per content and the second for as long as its key of versions and
 * rules still matches.
 */
#include "Corvane/Pane/PaneEntries.h"

#include "Corvane/Pane/StoredValue.h"

namespace corvane {

// The inputs the visible entries were computed from, and the result.
struct PaneEntries::VisibleCache {
    // The versions stand in for comparing whole listings and size tables. An input that affects
    // the visible entries has to be part of this key, or a stale result would be returned.
    struct Key {
        std::int64_t content = 0;
        std::int64_t sizes = 0;
        bool hidden = false;
        std::string filter;
        std::optional<NameSet> marks; // only while only the marked entries are shown
        PaneSortKey sort = PaneSortKey::name;
        bool ascending = true;

        friend bool operator==(const Key &, const Key &) = default;
    };
    Key key;
    std::shared_ptr<const VisibleListing> visible;
};

PaneEntries::PaneEntries(Sources sources, QObject *parent) : QObject(parent), sources_(std::move(sources)) {}

PaneEntries::~PaneEntries() = default;

const PreparedListing &PaneEntries::prepared() const
{
    if (!prepared_)
        prepared_ = std::make_unique<PreparedListing>(content_->entries);
    return *prepared_;
}

// The reference lasts only until the cache is replaced; to keep a result longer, copy the shared
// pointer from sharedVisibleEntries.
const VisibleListing &PaneEntries::visibleEntries() const
{
    return *sharedVisibleEntries();
}

const std::shared_ptr<const VisibleListing> &PaneEntries::sharedVisibleEntries() const
{
    VisibleRules rules = sources_.rules();
    VisibleCache::Key key{contentVersion_,         sources_.sizesVersion(),     rules.showsHiddenFiles,
                          std::move(rules.filter), std::move(rules.onlyMarked), rules.sortKey,
                          rules.ascending};
    if (visibleCache_ && visibleCache_->key == key)
        return visibleCache_->visible;
    // Dropped first, so that the entries of a listing no longer shown can go before the new ones are made.
    visibleCache_.reset();
    // Built from the key because the filter and the marks were moved out of the rules above.
    const VisibleRules keyed{key.hidden, key.filter, key.marks, key.sort, key.ascending};
    // Positions in the listed entries, in display order: for entries b and a, the positions 1, 0
    // give the names a, b.
    const std::vector<std::size_t> shown = prepared().visible(keyed, sources_.sortableSizes());
    const std::vector<RemoteEntry> &listed = content_->entries;
    auto visible = std::make_shared<VisibleListing>();
    std::vector<std::uint32_t> order;
    order.reserve(shown.size());
    visible->names.reserve(shown.size());
    for (std::size_t index : shown) {
        order.push_back(static_cast<std::uint32_t>(index));
        visible->names.push_back(listed[index].name);
    }
    // This pointer leads to the entries but shares ownership of the whole content, so the rows
    // stay valid after setContent without being copied.
    visible->entries =
        ShownEntries(std::shared_ptr<const std::vector<RemoteEntry>>(content_, &listed), std::move(order));
    visibleCache_ = std::make_unique<VisibleCache>(VisibleCache{std::move(key), std::move(visible)});
    return visibleCache_->visible;
}

// The comparison comes first, as the new content is moved away below. The version rises even for
// equal content, so visible entries are computed afresh, but the signal is sent only for a
// difference.
void PaneEntries::setContent(PaneContent content)
{
    const bool differs = !(content == *content_);
    prepared_.reset();
    visibleCache_.reset();
    content_ = std::make_shared<const PaneContent>(std::move(content));
    ++contentVersion_;
    if (differs)
        emit changed(Field::content);
}

void PaneEntries::setUnreadableNames(std::int64_t count)
{
    if (StoredValue::store(unreadableNames_, count))
        emit changed(Field::unreadableNames);
}

// None means the content is not a list of entries; an empty folder gives an empty list. Names
// hidden by the display rules are included.
std::optional<std::vector<std::string>> PaneEntries::listedNames() const
{
    if (content_->kind != PaneContent::Kind::entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(content_->entries.size());
    for (const RemoteEntry &entry : content_->entries)
        names.push_back(entry.name);
    return names;
}

} // namespace corvane
