#pragma once

// The What's New sheet: "What's New in Corvane <version>", the model's releases newest first in a scrolling
// column (each under a "Version <n>" header when there are two or more), one row per note with a star, its
// title and, wrapped below, its detail, in the model's language; and "Continue", the default button, which
// empties the model's releases. 500 wide, 260 to 520 high, as tall as its notes need within that.
//
// The sheet shows the releases the model held when it was made; the main window makes a new one when they
// change, and empties them however the sheet is closed (MainWindowSheets). Notes are shown as plain text.
// GUI thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace corvane {

class WhatsNewModel;

class WhatsNewSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;
    static constexpr int minimumSheetHeight = 260;
    static constexpr int maximumSheetHeight = 520;
    static constexpr const char *symbolName = "star.fill";

    explicit WhatsNewSheet(WhatsNewModel &model, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return title_; }
    QScrollArea *notesArea() const { return notes_; }
    QPushButton *continueButton() const { return continue_; }

private:
    WhatsNewModel &model_;
    QLabel *title_ = nullptr;
    QScrollArea *notes_ = nullptr;
    QPushButton *continue_ = nullptr;
};

} // namespace corvane
