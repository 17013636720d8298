/*
 * Builds the tag table with its drawn swatches, and a menu with one checkable item per tag. The
 * constructor adds the items at once and starts a background read of which tags every path
 * carries; the answer comes back by position and sets the marks. A choice does not rely on those
 * marks: it reads the files again, sets or clears the tag on the paths and passes the outcome to
 * the report. The read is tied to the menu and the choice to the report context, so a choice can
 * still report once the menu is gone.
 */
#include "Corvane/Sheets/FinderTagsMenu.h"

#include "Corvane/Threads/Background.h"
#include "LocalFS/FinderTags.h"

#include <QPainter>
#include <QPixmap>

namespace corvane {
namespace FinderTags {

// Walks labelOrder, so the result follows menu order, not table order. With tables of 4 entries
// only labels 2, 3 and 1 remain, in that order.
std::vector<Tag> tagsFromLabels(const QStringList &names, const QList<QColor> &colours)
{
    std::vector<Tag> tags;
    for (const int label : labelOrder) {
        if (label >= names.size() || label >= colours.size())
            continue;
        const QColor &colour = colours[label];
        QIcon swatch;
        for (const qreal ratio : {1.0, 2.0})
            swatch.addPixmap(swatchPixmap(colour, ratio));
        tags.push_back(Tag{names[label], colour, swatch});
    }
    return tags;
}

// The first call draws pixmaps, so it must come after the QGuiApplication has been created.
const std::vector<Tag> &list()
{
    // Label numbers 0 to 7; 0 stands for no label.
    static const std::vector<Tag> tags = tagsFromLabels(
        {QStringLiteral("None"), QStringLiteral("Gray"), QStringLiteral("Green"), QStringLiteral("Purple"),
         QStringLiteral("Blue"), QStringLiteral("Yellow"), QStringLiteral("Red"), QStringLiteral("Orange")},
        {QColor(), QColor(142, 142, 147), QColor(52, 199, 89), QColor(175, 82, 222), QColor(0, 122, 255),
         QColor(255, 204, 0), QColor(255, 59, 48), QColor(255, 149, 0)});
    return tags;
}

QPixmap swatchPixmap(const QColor &colour, qreal devicePixelRatio)
{
    constexpr int side = 12;
    QPixmap pixmap(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio));
    // From here the painter works in logical units: at ratio 2 the pixmap has 24 by 24 pixels, yet
    // the circle still spans 1 to 11 of 12.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    return pixmap;
}

} // namespace FinderTags

FinderTagsMenu::FinderTagsMenu(std::vector<std::string> paths, QObject *reportContext, Report report,
                               QWidget *parent)
    : QMenu(tr("Tags"), parent), paths_(std::move(paths)), reportContext_(reportContext),
      report_(std::move(report))
{
    std::vector<std::string> names;
    for (const FinderTags::Tag &tag : FinderTags::list()) {
        QAction *action = addAction(tag.swatch, tag.name);
        action->setCheckable(true);
        // The plain name is kept here because the title may gain a check mark; tagAction() and the
        // marking below read it back.
        action->setData(tag.name);
        connect(action, &QAction::triggered, this, [this, name = tag.name] { choose(name); });
        names.push_back(tag.name.toStdString());
    }
    // The marks only show what the items carry now; a choice looks again before it changes anything.
    runInBackground(
        this,
        [paths = paths_, names = std::move(names)](std::stop_token) {
            std::vector<bool> carried;
            for (const std::string &name : names)
                carried.push_back(FinderTags::allCarry(name, paths));
            return carried;
        },
        [this](Outcome<std::vector<bool>> outcome) {
            if (!outcome.succeeded())
                return;
            const QList<QAction *> tagActions = actions();
            for (std::size_t index = 0; index < outcome.value().size(); ++index) {
                // Pairs by position: names was filled in the loop that added the actions, so an
                // action inserted before them would shift the marks.
                QAction *action = tagActions[static_cast<qsizetype>(index)];
                const bool carried = outcome.value()[index];
                // setChecked() does not emit triggered, so marking does not call choose().
                action->setChecked(carried);
                // The check beside a swatch is hard to see in most styles: the title says it too.
                const QString name = action->data().toString();
                action->setText(carried ? QStringLiteral("\u2713 ") + name : name);
            }
            marksRead_ = true;
            emit marksChanged();
        });
}

QAction *FinderTagsMenu::tagAction(const QString &name) const
{
    for (QAction *action : actions())
        if (action->data().toString() == name)
            return action;
    return nullptr;
}

void FinderTagsMenu::choose(const QString &tag)
{
    runInBackground(
        reportContext_,
        [paths = paths_, tag = tag.toStdString()](std::stop_token) {
            // If two of three items carry the tag, allCarry() is false and the tag is set on all
            // three; choosing it again then removes it. The closure holds copies, as the menu may
            // be gone by now.
            return FinderTags::setTag(tag, !FinderTags::allCarry(tag, paths), paths);
        },
        [report = report_](Outcome<std::optional<std::string>> outcome) {
            if (!outcome.succeeded())
                return report(QString::fromStdString(outcome.error().message()));
            report(outcome.value() ? std::optional(QString::fromStdString(*outcome.value())) : std::nullopt);
        });
}

} // namespace corvane
