#pragma once

// The user's styling rules for the whole application, loaded from the settings store when the model is made
// and saved back, whole, after every change made through its operations. The listings read `rules()` and
// redraw on `rulesChanged`.
//
// Stored under "browser.stylingRules" as a data value holding the rules' compact JSON. Nothing is registered
// for the key: without it the list is empty. A stored value that cannot be read (not data, or data the strict
// reading refuses) gives the empty list; it stays where it is until the first save, which first copies it to
// "browser.stylingRules.unreadable", so what an older or damaged version wrote is never lost unseen.
//
// Lives on the GUI thread; saving never waits on the disk (the store writes its file on its own thread).

#include "Platform/UserDefaults.h"
#include "TransferCore/Styling/StylingRules.h"

#include <QObject>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

class StylingModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view storageKey = "browser.stylingRules";
    static constexpr std::string_view unreadableKey = "browser.stylingRules.unreadable";

    explicit StylingModel(UserDefaults &defaults, QObject *parent = nullptr);

    const StylingRules &rules() const { return rules_; }
    // Replaces the list without saving; tells observers only when the list differs.
    void setRules(StylingRules rules);
    // Stores the list as it is; when it cannot be encoded, the stored value stays as it was.
    void save();

    // Each of these changes the list and saves it.
    void add(StylingRule rule);
    // Removes every rule with this identifier (saves also when there was none).
    void remove(const Uuid &id);
    // Moves the rules at `offsets` before the rule that was at `destination` (the list's length for the
    // end), keeping their order. Offsets outside the list are passed over.
    void move(std::vector<int> offsets, int destination);
    // Replaces the first rule with the same identifier; without one, nothing changes and nothing is saved.
    void update(const StylingRule &rule);

signals:
    void rulesChanged();

private:
    UserDefaults &defaults_;
    StylingRules rules_;
    std::optional<UserDefaults::Value>
        unreadable_; // the stored value that could not be read, until kept aside
};

} // namespace corvane
