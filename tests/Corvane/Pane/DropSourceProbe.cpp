// A window that drags file contents the way picture editors and browsers do, for the drop test under X11.
// A press and move in its upper half drags only "image/png" data (a small picture) with the suggested name
// "sunset"; in its lower half, a text snippet. Prints "ready <x> <y> <x> <y>" (the screen positions of the
// middles of the two halves) once shown, and "ended <copy|ignore>" after each drag. Runs until its input
// ends.

#include "tests/Corvane/ProbeInput.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *event) override { pressedAt_ = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        auto *data = new QMimeData;
        if (pressedAt_.y() < height() / 2) {
            QImage picture(24, 16, QImage::Format_RGB32);
            picture.fill(QColor(230, 120, 40));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            data->setData(QStringLiteral("image/png"), png);
            data->setData(QStringLiteral("application/x-kde-suggestedfilename"), "sunset");
        } else {
            data->setText(QStringLiteral("a few words from an editor"));
        }
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("ended %s\n", action == Qt::CopyAction ? "copy" : "ignore");
        std::fflush(stdout);
    }

private:
    QPoint pressedAt_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Source source;
    source.setWindowTitle(QStringLiteral("Drop source"));
    source.setGeometry(1100, 40, 160, 200);
    source.show();
    QTimer::singleShot(200, &source, [&source] {
        const QPoint upper = source.mapToGlobal(QPoint(source.width() / 2, source.height() / 4));
        const QPoint lower = source.mapToGlobal(QPoint(source.width() / 2, source.height() * 3 / 4));
        std::printf("ready %d %d %d %d\n", upper.x(), upper.y(), lower.x(), lower.y());
        std::fflush(stdout);
    });
    corvane::test::followProbeInput();
    return QApplication::exec();
}
