#pragma once

// The folder tree beside a pane's listing: one node per folder shown, and the model that holds the root, the
// unfolded folders and the listings in flight.
//
// A folder is listed at most once, lazily, when it is first unfolded: through the pane's FileService with
// the strict listing, on the background helper, where TreeChildren also picks, sorts and checks the
// subfolders; the nodes themselves are made on the GUI thread. Once a node has children (an empty list after
// a failure) it is never listed again; a new root or a new tree is the way to see later changes.
//
// Cancelling a listing (folding its folder, or dropping every load) stops the service's call through its
// stop token but does not discard what the call still returns: a node that still exists records its
// children or its failure. A result for a node that has gone (the root was replaced, the tree dropped) is
// dropped. Everything here lives and is called on the GUI thread.

#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/FileService.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// One listing in flight. Copies share it; a default-made one names none.
class DirectoryTreeLoad {
public:
    // Asks the service's call to stop; its result is still recorded on its node.
    void cancel() const
    {
        if (stop_)
            stop_->request_stop();
    }
    bool isCancelled() const { return stop_ && stop_->stop_requested(); }

    friend bool operator==(const DirectoryTreeLoad &, const DirectoryTreeLoad &) = default;

private:
    friend class DirectoryTreeNode;
    std::shared_ptr<std::stop_source> stop_;
};

// One folder of the tree.
class DirectoryTreeNode : public QObject {
    Q_OBJECT
public:
    using Children = std::vector<std::shared_ptr<DirectoryTreeNode>>;

    DirectoryTreeNode(std::string path, std::string name);

    // The node's identity: its path.
    const std::string &id() const { return path_; }
    const std::string &name() const { return name_; }
    const std::string &path() const { return path_; }
    // Absent until the folder has been listed; empty after a failed listing.
    const std::optional<Children> &children() const { return children_; }
    bool isLoading() const { return isLoading_; }
    // The message of the failed listing.
    const std::optional<std::string> &failure() const { return failure_; }

    // Lists the folder through `service` unless it has children or is being listed (then none, and
    // `finished` is never called). Returns at once; the result is applied on the GUI thread, then
    // `finished` runs. Nothing is applied or called once the node has gone.
    std::optional<DirectoryTreeLoad> loadChildren(std::shared_ptr<FileService> service,
                                                  std::function<void()> finished);

signals:
    void childrenChanged();
    void isLoadingChanged();
    void failureChanged();

private:
    void setLoading(bool loading);
    void setFailure(std::optional<std::string> failure);

    const std::string path_;
    const std::string name_;
    std::optional<Children> children_;
    bool isLoading_ = false;
    std::optional<std::string> failure_;
};

// The tree of one pane tab, made by the pane model while the tab shows its folder tree.
class DirectoryTreeModel : public QObject, public PaneFolderTree {
    Q_OBJECT
public:
    // A root for `rootPath`, folded and not listed.
    explicit DirectoryTreeModel(const std::string &rootPath, QObject *parent = nullptr);
    ~DirectoryTreeModel() override;

    // The name a tree gives the folder at `path`: its last component, or the whole path when that is empty.
    static std::string nodeName(const std::string &path);

    DirectoryTreeNode &root() const { return *root_; }
    const std::set<std::string> &expanded() const { return expanded_; }
    const std::map<std::string, DirectoryTreeLoad> &loads() const { return loads_; }
    bool isExpanded(const DirectoryTreeNode &node) const { return expanded_.contains(node.id()); }

    // A new, folded, unlisted root for `location` unless it is the root's path already; loads are cancelled.
    void resetRoot(const std::string &location) override;
    void cancelLoads() override;
    // Unfolds the node and lists it through `service` unless it has children or a load already.
    void expand(DirectoryTreeNode &node, const std::shared_ptr<FileService> &service);
    // Folds the node and cancels its load; what it has loaded stays.
    void collapse(DirectoryTreeNode &node);

signals:
    // Emitted after the new root is in place and before the old one goes.
    void rootChanged();
    // The node was unfolded or folded.
    void expandedChanged(corvane::DirectoryTreeNode *node);
    void loadsChanged();

private:
    void setExpanded(DirectoryTreeNode &node, bool expanded);

    std::shared_ptr<DirectoryTreeNode> root_;
    std::set<std::string> expanded_;
    std::map<std::string, DirectoryTreeLoad> loads_;
};

// One visible line of the tree: a node and its depth (0 for the root).
struct DirectoryTreeRow {
    DirectoryTreeNode *node = nullptr;
    int depth = 0;
    friend bool operator==(const DirectoryTreeRow &, const DirectoryTreeRow &) = default;
};

// The rows under `node` (not the node itself) in drawing order: depth first, descending only into unfolded
// nodes, children in their stored order; `depth` is the node's own depth.
void appendVisibleRows(const DirectoryTreeModel &tree, const DirectoryTreeNode &node, int depth,
                       std::vector<DirectoryTreeRow> &rows);
// Every visible row, the root first.
std::vector<DirectoryTreeRow> visibleRows(const DirectoryTreeModel &tree);

} // namespace corvane
