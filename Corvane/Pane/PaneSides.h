#pragma once

// The two sides of the main window, each a row of tabs, and which of them has the focus. The focused side's
// selected tab is the pane that commands, menus and keys act on.
//
// Lives on the GUI thread; every member is called there. Observation: a setter stores silently an equal value
// and otherwise emits changed(field) once the new value is in place.

#include <QMetaType>
#include <QObject>

#include <memory>

namespace corvane {

class PaneModel;
class PaneTabsModel;

class PaneSides : public QObject {
    Q_OBJECT
public:
    enum class Field {
        left,
        right,
        focusedPaneIsLeft,
    };
    Q_ENUM(Field)

    // Takes both sides; the left one has the focus.
    PaneSides(std::unique_ptr<PaneTabsModel> left, std::unique_ptr<PaneTabsModel> right,
              QObject *parent = nullptr);
    ~PaneSides() override;

    PaneTabsModel &left() const { return *left_; }
    PaneTabsModel &right() const { return *right_; }
    // Exchanges the two sides' tabs (each keeps its storage key; the focused side stays the same side).
    void swap();

    bool focusedPaneIsLeft() const { return focusedPaneIsLeft_; }
    void setFocusedPaneIsLeft(bool left);
    // The focused side, and its selected tab; the other side's selected tab.
    PaneTabsModel &focusedTabs() const;
    PaneModel &focusedPane() const;
    PaneModel &otherPane() const;
    // The right side's selected tab when `pane` is the left side's selected tab, else the left side's.
    PaneModel &paneOpposite(const PaneModel &pane) const;
    // Focuses the left side exactly when `pane` is the left side's selected tab, else the right side.
    void focus(const PaneModel &pane);

signals:
    void changed(corvane::PaneSides::Field field);

private:
    std::unique_ptr<PaneTabsModel> left_;
    std::unique_ptr<PaneTabsModel> right_;
    bool focusedPaneIsLeft_ = true;
};

// Whether the focused pane shows a plain folder of this computer: not a server, not the inside of an archive,
// not a flat listing. The command line works only there.
bool commandLineIsAvailable(const PaneSides &sides);

} // namespace corvane
