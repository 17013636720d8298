// The application's two pane views side by side, for the drop test under X11: the left pane on
// "$HOME/from", the right one on "$HOME/to", both in the full layout, in an application model of the home the
// test gives. The panes' full lists drag their entries out as the application does; the probe only notes
// when a drag ends.
//
// Prints, once both listings show: "row <left|right> <name> <x> <y>" for each entry row and
// "spot <left|right> <x> <y>" for a place below the rows (screen positions), then "ready". Afterwards:
// "over <left|right> <x> <y>" for each drag event a pane gets (at that screen position), "target
// <left|right> <name|->" whenever a pane's drop target changes, and "drag ended" when a drag out of a pane
// ends. Reads commands, one a line: "mark <left|right> <name>..." marks entries ("marked"); "shot
// <path>" saves a picture of the whole screen ("shot done"). Runs until its input ends.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/DragModifier.h"
#include "Corvane/Panes/FileDragSource.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/PaneViewDrops.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/ProbeInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace corvane {
namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Side {
    const char *name;
    PaneModel *pane;
    PaneView *view;
    std::optional<QString> shownTarget;

    PaneListingArea &listing() const { return *static_cast<PaneListingArea *>(view->listing()); }
    QAbstractItemView *rows() const { return listing().fullView(); }
};

class Probe : public QObject {
public:
    Probe(Side left, Side right) : sides_{left, right}
    {
        for (Side &side : sides_)
            side.listing().dragSource().setStart(
                [](const QList<QUrl> &urls, const Uuid &pane, QWidget *source) {
                    FileDragSource::shared().beginDrag(urls, pane, source);
                    say("drag ended");
                });
    }

    void reportPlaces()
    {
        for (Side &side : sides_) {
            QAbstractItemView *rows = side.rows();
            for (int row = 0; row < rows->model()->rowCount(); ++row) {
                const QModelIndex index = rows->model()->index(row, PaneListingModel::nameColumn);
                const QRect rect = rows->visualRect(index);
                const QPoint at = rows->viewport()->mapToGlobal(QPoint(rect.left() + 60, rect.center().y()));
                const QString name = index.data().toString();
                say(std::string("row ") + side.name + " " + name.toStdString() + " " +
                    std::to_string(at.x()) + " " + std::to_string(at.y()));
            }
            const QPoint spot =
                rows->viewport()->mapToGlobal(rows->viewport()->rect().bottomLeft() + QPoint(60, -30));
            say(std::string("spot ") + side.name + " " + std::to_string(spot.x()) + " " +
                std::to_string(spot.y()));
        }
        say("ready");
    }

    void command(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == QLatin1String("mark")) {
            NameSet marks;
            for (const QString &name : words.mid(2))
                marks.insert(name.toStdString());
            sideNamed(words[1]).pane->marks().replaceMarks(std::move(marks));
            say("marked");
        } else if (words.size() == 2 && words[0] == QLatin1String("shot")) {
            QApplication::primaryScreen()->grabWindow(0).save(words[1]);
            say("shot done");
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            reportDragAt(watched, static_cast<QDropEvent *>(event)->position().toPoint());
            [[fallthrough]];
        case QEvent::DragLeave:
        case QEvent::Drop:
            // The pane views have answered by the next turn of the loop.
            QTimer::singleShot(0, this, [this] { reportTargets(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    Side &sideNamed(const QString &name) { return name == QLatin1String("left") ? sides_[0] : sides_[1]; }

    // The drag is under way over a pane, where the test may let go.
    void reportDragAt(QObject *watched, QPoint position)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        for (Side &side : sides_) {
            if (widget && (widget == side.view || side.view->isAncestorOf(widget))) {
                const QPoint at = widget->mapToGlobal(position);
                say(std::string("over ") + side.name + " " + std::to_string(at.x()) + " " +
                    std::to_string(at.y()));
            }
        }
    }

    void reportTargets()
    {
        for (Side &side : sides_) {
            if (side.view->drops().dropTarget() == side.shownTarget)
                continue;
            side.shownTarget = side.view->drops().dropTarget();
            say(std::string("target ") + side.name + " " +
                side.shownTarget.value_or(QStringLiteral("-")).toStdString());
        }
    }

    std::array<Side, 2> sides_;
};

} // namespace
} // namespace corvane

int main(int argc, char *argv[])
{
    using namespace corvane;
    QApplication application(argc, argv);
    IconTheme::install();
    AppModel model;
    PaneModel &left = model.sides().left().currentTab();
    PaneModel &right = model.sides().right().currentTab();
    const QString home = QDir::homePath();
    left.display().setViewMode(PaneViewMode::full);
    right.display().setViewMode(PaneViewMode::full);
    const QFuture<void> leftListed =
        left.navigation().navigate((home + QStringLiteral("/from")).toStdString());
    const QFuture<void> rightListed =
        right.navigation().navigate((home + QStringLiteral("/to")).toStdString());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Panes"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *leftView = new PaneView(left, true, paneViewModels(model));
    auto *rightView = new PaneView(right, false, paneViewModels(model));
    row->addWidget(leftView);
    row->addWidget(rightView);
    window.setGeometry(20, 40, 1040, 420);
    window.show();

    Probe probe({"left", &left, leftView, std::nullopt}, {"right", &right, rightView, std::nullopt});
    application.installEventFilter(&probe);
    auto *waitForListings = new QTimer(&application);
    QObject::connect(waitForListings, &QTimer::timeout, &application, [&, waitForListings] {
        if (!leftListed.isFinished() || !rightListed.isFinished() || !window.isVisible())
            return;
        waitForListings->stop();
        probe.reportPlaces();
    });
    waitForListings->start(100);

    test::followProbeInput([&probe](const QString &line) { probe.command(line); });
    return QApplication::exec();
}
