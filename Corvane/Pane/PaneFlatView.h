#pragma once

// The flat listing of one pane: every file below a folder, found by a tree walk that fills the pane while
// it runs, or a finished list of found items. Entries are named by their path below the listing's root;
// `paths` turns those names back into full paths. GUI thread only; a setter emits changed(field) only when
// the value differs, a path found by the walk always emits, and bookkeeping of the walk never does.
//
// The walk runs on the background helper and hands its events to the GUI thread in batches, in order. Each
// walk has its own record; its events are applied only while walkGeneration is the one it started with, so
// an abandoned walk writes nothing, while a stopped one (same generation) ends with what it found.

#include "Corvane/Pane/PaneWhereabouts.h"
#include "TransferCore/TreeWalk.h"

#include <QFuture>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class PaneEntries;
class PaneSelection;

class PaneFlatView : public QObject {
    Q_OBJECT
public:
    enum class Field { title, paths, origin, branchRoot, isWalking, walkNote };
    Q_ENUM(Field)

    // What a flat listing fills and moves, and what ending one asks of the pane.
    struct Parts {
        PaneEntries &entries;
        PaneSelection &selection;
        std::function<void()> stopMeasuring;
        std::function<void()> forgetArchive;
        // Shows `folder` as the pane's location and lists it.
        std::function<QFuture<void>(std::string folder)> returnTo;
    };

    // Walks below the folder `where` says, through its service.
    PaneFlatView(PaneWhereabouts where, Parts parts, QObject *parent = nullptr);
    ~PaneFlatView() override;

    // The listing's title; none while the pane shows a folder.
    const std::optional<std::string> &title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::map<std::string, std::string> &paths() const { return paths_; }
    void setPaths(std::map<std::string, std::string> paths);
    // The folder the first flat listing started from, where leaving returns.
    const std::optional<std::string> &origin() const { return origin_; }
    void setOrigin(std::optional<std::string> origin);
    // The folder a branch view walks; none for found items.
    const std::optional<std::string> &branchRoot() const { return branchRoot_; }
    void setBranchRoot(std::optional<std::string> root);
    bool isWalking() const { return isWalking_; }
    void setIsWalking(bool walking);
    const std::optional<std::string> &walkNote() const { return walkNote_; }
    void setWalkNote(std::optional<std::string> note);
    std::int64_t walkGeneration() const { return walkGeneration_; }

    // Every file below the folder shown, walked in the background: the listing is `loading` until 200 files
    // are found, grows by 200 at a time and is complete at the end, with walkNote saying how far the walk got
    // and how it ended. At most 16 levels below the folder and 20,000 files.
    void showBranch();
    // A flat listing fed by a walk of `root` that lists the entries `include` accepts, titled `title`.
    void startWalk(std::string title, std::string root, TreeWalk::Include include);
    // A finished list of found entries, at once; the first of two records of one relative path names it.
    void showFoundItems(const std::vector<TreeWalk::Found> &found, std::string title);
    // Back from a flat listing to the folder the first one started from, listed afresh.
    QFuture<void> leave();
    // Ends a flat listing and an open archive (the archive's saved service is dropped, not returned to),
    // without listing anything.
    void clear();
    // Drops everything the running walk still finds (what it found so far stays shown).
    void abandonWalk();
    // The Stop control of a walk: the walk ends soon after, keeping what it found, with the stopped note.
    void stopWalk();
    // The entries a branch view lists: files only.
    static bool foundEntryIsFile(const TreeWalk::Found &found);
    // The end note of a walk that found `count` entries and could not read `unreadable` folders.
    static std::string endNote(TreeWalk::Ending ending, std::int64_t unreadable, std::int64_t count);

signals:
    void changed(corvane::PaneFlatView::Field field);

private:
    struct RunningWalk;
    void applyWalkEvents(RunningWalk &run, std::vector<TreeWalk::Event> &events);
    void endWalk(RunningWalk &run);

    const PaneWhereabouts where_;
    const Parts parts_;
    std::optional<std::string> title_;
    std::map<std::string, std::string> paths_;
    std::optional<std::string> origin_;
    std::optional<std::string> branchRoot_;
    bool isWalking_ = false;
    std::optional<std::string> walkNote_;
    std::int64_t walkGeneration_ = 0;
    std::shared_ptr<RunningWalk> walk_;
};

} // namespace corvane
