#pragma once

// The sheet that cuts one file into parts of a chosen size, written with their CRC record into the folder of
// another pane (SplitJoin::split). The file is the first of the pane's target paths when Split is pressed;
// the pane's service reads it and the destination pane's service writes the parts.
//
// Split (Return) starts the split on the background helper and disables itself; a small indicator spins
// until it ends. The split is not the sheet's: "Cancel" (Escape) closes the sheet at any time and the split
// runs on. When it ends, successfully or not, `report` is told (none after success, else the failure's text)
// and the sheet closes if it is still open; after a success the destination pane is listed again first,
// keeping its entries. The sheet shows no failure itself. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"
#include "TransferCore/RemoteEntry.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;

namespace corvane {

class BusyIndicator;
class PaneModel;

class SplitSheet : public SheetFrame {
    Q_OBJECT
public:
    using Report = std::function<void(std::optional<QString> failure)>;

    struct SizeChoice {
        const char *label; // shown as it stands, never translated
        std::int64_t bytes;
    };
    // The part sizes offered, in order; every one a whole number of MiB whatever its label says.
    static constexpr std::array<SizeChoice, 5> sizeChoices{{{"1 MB", 1'048'576},
                                                            {"10 MB", 10'485'760},
                                                            {"100 MB", 104'857'600},
                                                            {"700 MB", 734'003'200},
                                                            {"1 GB", 1'073'741'824}}};
    static constexpr std::int64_t initialPartSize = 10'485'760;
    static constexpr int sheetWidth = 440;

    // `pane` and `destination` are held weakly: a pane that goes stops nothing, it is only not used.
    SplitSheet(RemoteEntry entry, PaneModel &pane, PaneModel &destination, Report report,
               QWidget *parent = nullptr);

    // The parts a file of `size` bytes makes: rounded up, 0 for an empty file; none without a size.
    static std::optional<std::int64_t> partCount(std::optional<std::int64_t> size, std::int64_t partSize);
    // The last component of `location`, or the whole location when that is empty.
    static QString destinationName(const std::string &location);

    std::int64_t partSize() const { return partSize_; }
    void setPartSize(std::int64_t bytes);
    bool isWorking() const { return working_; }

    QComboBox *sizePicker() const { return sizePicker_; }
    QLabel *countLine() const { return countLine_; }
    QLabel *note() const { return note_; }
    BusyIndicator *indicator() const { return indicator_; }
    QPushButton *splitButton() const { return confirmButton(); }

private:
    void start();
    void setWorking(bool working);
    void updateCountLine();

    RemoteEntry entry_;
    QPointer<PaneModel> pane_;
    QPointer<PaneModel> destination_;
    Report report_;
    std::int64_t partSize_ = initialPartSize;
    bool working_ = false;
    QComboBox *sizePicker_ = nullptr;
    QLabel *countLine_ = nullptr;
    QLabel *note_ = nullptr;
    BusyIndicator *indicator_ = nullptr;
};

} // namespace corvane
