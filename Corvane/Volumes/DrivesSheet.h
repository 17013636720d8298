#pragma once

// The list of mounted volumes, from which one is opened in a pane. Each row shows the volume's icon, its
// name, "here" beside the volumes named as the one that holds the focused pane's folder, and its free space
// when known. The sheet opens with a volume already chosen (the first "here" one, else the first), so that
// Return opens it at once. "Go", Return or a double click on a row (whatever the selection) hands one volume
// to the opener once and closes; "Cancel" and Escape call nothing. The sheet shows the volumes it was given
// and never reads the system itself. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"
#include "Corvane/Volumes/VolumesModel.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace corvane {

class DrivesSheet : public SheetFrame {
    Q_OBJECT
public:
    using Volume = VolumesModel::Volume;
    // Opens the volume in a pane, on the GUI thread.
    using Open = std::function<void(const Volume &volume)>;

    // `current`: the name of the volume to mark "here", none for no mark.
    DrivesSheet(std::vector<Volume> volumes, std::optional<std::string> current, Open open,
                QWidget *parent = nullptr);

    QListWidget *list() const { return list_; }
    // The id of the volume chosen in the list; none while no row is chosen.
    std::optional<std::string> selection() const;
    // The texts of a row: its name, "here" when marked, and the free space ("<free> free") when known.
    QStringList rowTexts(int row) const;

private:
    void openSelection();
    void openVolume(const Volume &volume);
    void showSelection();

    std::vector<Volume> volumes_;
    Open open_;
    bool opened_ = false;
    QListWidget *list_ = nullptr;
};

} // namespace corvane
