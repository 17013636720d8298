#pragma once

// What one pane's listing holds, and the entries it shows: computed only when one of their inputs changed
// (the listing, the measured sizes, the rules of the pane's display and marks), and shared, so that a holder
// keeps them and the listing they point into as they were. A setter emits changed(field) when the value
// differs. GUI thread only.

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Pane/VisibleEntries.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class PaneEntries : public QObject {
    Q_OBJECT
public:
    enum class Field { content, unreadableNames };
    Q_ENUM(Field)

    // What the shown entries are computed from, besides the listing.
    struct Sources {
        std::function<VisibleRules()> rules;
        std::function<std::int64_t()> sizesVersion; // changes whenever the sortable sizes do
        std::function<const SortableSizes &()> sortableSizes;
    };

    explicit PaneEntries(Sources sources, QObject *parent = nullptr);
    ~PaneEntries() override;

    const PaneContent &content() const { return *content_; }
    // The same, shared: never null, never changed in place.
    const std::shared_ptr<const PaneContent> &sharedContent() const { return content_; }
    void setContent(PaneContent content);
    std::int64_t contentVersion() const { return contentVersion_; }
    std::int64_t unreadableNames() const { return unreadableNames_; }
    void setUnreadableNames(std::int64_t count);

    const VisibleListing &visibleEntries() const;
    const std::shared_ptr<const VisibleListing> &sharedVisibleEntries() const;
    // The names of the listing in listing order; absent unless the content holds entries.
    std::optional<std::vector<std::string>> listedNames() const;

signals:
    void changed(corvane::PaneEntries::Field field);

private:
    struct VisibleCache;
    const PreparedListing &prepared() const;

    const Sources sources_;
    std::shared_ptr<const PaneContent> content_ = std::make_shared<const PaneContent>();
    std::int64_t contentVersion_ = 0;
    std::int64_t unreadableNames_ = 0;
    mutable std::unique_ptr<VisibleCache> visibleCache_;
    mutable std::unique_ptr<PreparedListing> prepared_; // keys of content_'s entries; reset with content_
};

} // namespace corvane
