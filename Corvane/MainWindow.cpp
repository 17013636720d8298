#include "Corvane/MainWindow.h"

namespace corvane {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
}

} // namespace corvane
