#pragma once

#include <QMainWindow>

namespace corvane {

// The main window: two file panes side by side once the panes arrive; for now the frame with its title and
// its default and minimum sizes.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1360, 820};
    static constexpr QSize minimumWindowSize{900, 560};

    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace corvane
