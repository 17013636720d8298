#pragma once

// The back and forward lists of one pane: the folders it was in before the current one, most recent last,
// and those it came back from. It only keeps the lists; the pane moves (PaneModel::goBack and the like).
// GUI thread only. A setter emits changed(field) when the list differs (texts by canonical equivalence); a
// step in place always emits.

#include <QObject>

#include <string>
#include <vector>

namespace corvane {

class PaneHistory : public QObject {
    Q_OBJECT
public:
    enum class Field { earlier, later };
    Q_ENUM(Field)

    explicit PaneHistory(QObject *parent = nullptr) : QObject(parent) {}

    // The folders before the current one, most recent last.
    const std::vector<std::string> &earlier() const { return earlier_; }
    // The folders stepped back from, the next one last.
    const std::vector<std::string> &later() const { return later_; }
    void setEarlier(std::vector<std::string> earlier);
    void setLater(std::vector<std::string> later);
    // A move on from `current` by a new way: `current` joins the earlier folders, the later ones are dropped.
    void leave(const std::string &current);
    // One step back (or forward when `back` is false) from `current`: returns the destination, which leaves
    // its list, and `current` joins the other one. The list stepped from must not be empty.
    std::string step(bool back, const std::string &current);
    // Up to 10 earlier folders, most recent first, without `current` and without repeats.
    std::vector<std::string> recent(const std::string &current) const;

signals:
    void changed(corvane::PaneHistory::Field field);

private:
    std::vector<std::string> earlier_;
    std::vector<std::string> later_;
};

} // namespace corvane
