#pragma once

// The volumes menu of a pane's header: one item per mounted volume (choosing one opens a folder on it in the
// pane) and, when the volume holding the pane's folder can be ejected, a divider and "Eject <name>". Its
// label names that volume (with the removable-drive symbol when it can be ejected, the fixed-drive symbol
// otherwise) or reads "Volumes" when the folder lies on no known volume.
//
// The items are rebuilt from the application's volumes list each time the menu opens. Opening a volume
// asks the application which folder to open (the other pane's, when it is on the same volume) and moves the
// pane there, recording the old folder in its history. Ejecting hands the volumes model the paths the
// transfer queue still works on and puts its answer (a refusal, a failure, or none) into the
// operation-failure message. Neither waits: both return at once. GUI thread.

#include "Corvane/Volumes/VolumesModel.h"

#include <QString>
#include <QToolButton>

#include <optional>
#include <vector>

class QMenu;

namespace corvane {

class AppMessages;
class PaneModel;
class PanePlacesController;
class QueueModel;

namespace VolumesMenu {

using Volume = VolumesModel::Volume;

struct Item {
    enum class Kind { volume, divider, eject };
    Kind kind = Kind::volume;
    QString title;
    std::optional<Volume> volume; // the volume to open or eject
};

// "<name> — <free> free", or the name alone without a free-space figure. Not translated.
QString itemTitle(const Volume &volume);
// Every volume in order, then a divider and "Eject <name>" when `current` is ejectable.
std::vector<Item> items(const std::vector<Volume> &volumes, const std::optional<Volume> &current);
// The visible label: the current volume's name, else "Volumes".
QString label(const std::optional<Volume> &current);
// The label's symbol: "externaldrive" for an ejectable current volume, else "internaldrive".
QString labelSymbol(const std::optional<Volume> &current);
// "Volume <name>, <free> free", or "Volume <name>, free space unknown".
QString accessibilityLabel(const Volume &volume);

} // namespace VolumesMenu

// What the menu reaches: the volumes it lists and ejects, the folder a chosen volume opens, the paths the
// queue works on and the message an ejection's answer goes into.
struct VolumesMenuModels {
    VolumesModel &volumes;
    PanePlacesController &places;
    QueueModel &queue;
    AppMessages &messages;
};

// The menu drawn as a borderless button that shows its label and opens at once.
class VolumesMenuButton : public QToolButton {
    Q_OBJECT
public:
    // The models and `pane` must outlive the button.
    VolumesMenuButton(const VolumesMenuModels &models, PaneModel &pane, QWidget *parent = nullptr);

    // The volumes the menu lists, which whatever shows the button beside it reads too.
    VolumesModel &volumes() const { return models_.volumes; }
    const std::optional<VolumesModel::Volume> &current() const { return current_; }
    // The volume that holds the pane's folder; redraws the label.
    void setCurrent(std::optional<VolumesModel::Volume> volume);

    // The item actions.
    void openVolume(const VolumesModel::Volume &volume);
    void ejectVolume(const VolumesModel::Volume &volume);

    // The menu as it stands (filled each time it is about to show).
    QMenu *volumesMenu() const { return menu_; }
    void fillMenu();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showLabel();

    VolumesMenuModels models_;
    PaneModel &pane_;
    QMenu *menu_;
    std::optional<VolumesModel::Volume> current_;
};

} // namespace corvane
