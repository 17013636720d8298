#include <QApplication>

#include "Corvane/IconTheme.h"
#include "Corvane/MainWindow.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    corvane::IconTheme::install();
    corvane::MainWindow window;
    window.show();
    return QApplication::exec();
}
