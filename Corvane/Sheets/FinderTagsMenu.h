#pragma once

// The standard coloured tags the application offers for local items, and the "Tags" submenu of a pane's
// menu for its local targets. The names and colours are a fixed table indexed by label number, as the
// platform numbers its file labels; what a file carries is kept by LocalFS/FinderTags. Choosing a tag adds it
// to every target, or takes it from every target when all of them carry it. The menu reads which tags every
// target carries, and carries out a choice, on the background helper; a tag every target carries is then
// checked and titled "✓ " and its name. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace FinderTags {

// One offered tag, identified by its name.
struct Tag {
    QString name;  // as stored with the files: never translated
    QColor colour; // fixed, whatever the theme
    QIcon swatch;  // 12 by 12: a circle of the colour 10 across, on a clear background; never tinted
};

// The label numbers offered, in menu order (label 0, no colour, never is).
inline constexpr int labelOrder[] = {6, 7, 5, 2, 4, 3, 1};

// The tags for the label tables `names` and `colours` (indexed by label number) in labelOrder; a number not
// below the length of both tables is left out.
std::vector<Tag> tagsFromLabels(const QStringList &names, const QList<QColor> &colours);

// The standard tags: Red, Orange, Yellow, Green, Blue, Purple, Gray. Made on first use and kept.
const std::vector<Tag> &list();

// The swatch of `colour` at `devicePixelRatio`.
QPixmap swatchPixmap(const QColor &colour, qreal devicePixelRatio);

} // namespace FinderTags

class FinderTagsMenu : public QMenu {
    Q_OBJECT
public:
    // What a choice came to: none when every item changed, else the sentence naming those that did not.
    using Report = std::function<void(std::optional<QString>)>;

    // `paths` are the local items the menu acts on. `report` runs on the GUI thread after a choice has been
    // carried out, as long as `reportContext` lives (the menu itself may be gone by then).
    FinderTagsMenu(std::vector<std::string> paths, QObject *reportContext, Report report,
                   QWidget *parent = nullptr);

    QAction *tagAction(const QString &name) const;
    // Whether the marks of the tags every item carries have been read.
    bool marksRead() const { return marksRead_; }

signals:
    void marksChanged();

private:
    void choose(const QString &tag);

    std::vector<std::string> paths_;
    QObject *reportContext_;
    Report report_;
    bool marksRead_ = false;
};

} // namespace corvane
