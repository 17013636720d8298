#include <QApplication>

#include "Corvane/CorvaneApp.h"
#include "Corvane/IconTheme.h"
#include "Corvane/MainWindow.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    corvane::IconTheme::install();
    corvane::CorvaneApp app;
    app.mainWindow().show();
    QApplication::exec();
    return 0;
}
