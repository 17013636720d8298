/*
 * Lists folders in the background and tracks which nodes are expanded.
 * DirectoryTreeModel::expand() marks a node and calls its loadChildren(), whose apply step stores
 * the children that visibleRows() later flattens into rows. An entry in loads_ stands for a
 * listing the model still waits for; it goes when the listing finishes, or earlier on collapse or
 * a change of root. Expansion and children are kept apart, so collapsing a loaded node keeps its
 * children.
 */
#include "Corvane/Pane/DirectoryTree.h"

#include "Corvane/Threads/Background.h"
#include "TransferCore/TreeChildren.h"

#include <QPointer>

#include <utility>

namespace corvane {

// DirectoryTreeNode

DirectoryTreeNode::DirectoryTreeNode(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name))
{}

std::optional<DirectoryTreeLoad> DirectoryTreeNode::loadChildren(std::shared_ptr<FileService> service,
                                                                 std::function<void()> finished)
{
    if (children_ || isLoading_)
        return std::nullopt;
    setLoading(true);

    DirectoryTreeLoad load;
    load.stop_ = std::make_shared<std::stop_source>();
    // Captures copies of the service and path, not `this`, because the node may be destroyed while
    // the listing runs.
    auto list = [service = std::move(service), path = path_, cancel = load.stop_](std::stop_token gone) {
        // The call stops when the node goes (its results would be dropped) or when the load is cancelled
        // (its results are still recorded).
        std::stop_source stop;
        // listDirectory() takes a single token, so both stops are forwarded into one local source.
        // A stop_callback whose stop was already requested runs at once, so an early cancel is not
        // lost.
        const std::stop_callback onGone(gone, [&stop] { stop.request_stop(); });
        const std::stop_callback onCancel(cancel->get_token(), [&stop] { stop.request_stop(); });
        return TreeChildren::children(path, service->listDirectory(path, stop.get_token()));
    };
    auto apply = [this, finished = std::move(finished)](Outcome<std::vector<TreeChildren::Child>> outcome) {
        if (outcome.succeeded()) {
            Children made;
            made.reserve(outcome.value().size());
            for (TreeChildren::Child &child : outcome.value())
                made.push_back(
                    std::make_shared<DirectoryTreeNode>(std::move(child.path), std::move(child.name)));
            children_ = std::move(made);
            emit childrenChanged();
            setFailure(std::nullopt);
        } else {
            // An empty list, not an unset one, marks the node as listed, so expanding it again
            // after a failure does not start another listing.
            children_ = Children{};
            emit childrenChanged();
            setFailure(outcome.error().message());
        }
        // Comes after the children and the failure are set, so that observers of isLoadingChanged
        // read the final state.
        setLoading(false);
        if (finished)
            finished();
    };
    runInBackground(this, std::move(list), std::move(apply));
    return load;
}

void DirectoryTreeNode::setLoading(bool loading)
{
    if (std::exchange(isLoading_, loading) != loading)
        emit isLoadingChanged();
}

void DirectoryTreeNode::setFailure(std::optional<std::string> failure)
{
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    emit failureChanged();
}

// DirectoryTreeModel

DirectoryTreeModel::DirectoryTreeModel(const std::string &rootPath, QObject *parent)
    : QObject(parent), root_(std::make_shared<DirectoryTreeNode>(rootPath, nodeName(rootPath)))
{}

DirectoryTreeModel::~DirectoryTreeModel()
{
    // The nodes go with the model (their results are then dropped); the calls are asked to stop as well.
    for (const auto &[id, load] : loads_)
        load.cancel();
}

std::string DirectoryTreeModel::nodeName(const std::string &path)
{
    std::string name = lastPathComponent(path);
    // Falls back to the whole path, so a path without a last component still has a name to show.
    return name.empty() ? path : name;
}

void DirectoryTreeModel::resetRoot(const std::string &location)
{
    if (location == root_->path())
        return;
    cancelLoads();
    // The old root stays alive until its observers have moved to the new one.
    const std::shared_ptr<DirectoryTreeNode> old =
        std::exchange(root_, std::make_shared<DirectoryTreeNode>(location, nodeName(location)));
    // Done before the signal, so that an observer rebuilding its rows does not meet ids of the old
    // nodes. No expandedChanged is emitted for them.
    expanded_.clear();
    emit rootChanged();
}

void DirectoryTreeModel::cancelLoads()
{
    if (loads_.empty())
        return;
    for (const auto &[id, load] : loads_)
        load.cancel();
    // Cancelling only asks the listings to stop. Their `finished` callbacks may still run, and
    // find no entry of their own to remove.
    loads_.clear();
    emit loadsChanged();
}

void DirectoryTreeModel::expand(DirectoryTreeNode &node, const std::shared_ptr<FileService> &service)
{
    setExpanded(node, true);
    if (node.children() || loads_.contains(node.id()))
        return;
    // The load removes itself when it ends, unless it was cancelled and replaced meanwhile.
    auto started = std::make_shared<DirectoryTreeLoad>();
    // The callback has to exist before loadChildren() returns the load it must recognise, so it
    // shares `started`, which is filled in afterwards.
    auto finished = [model = QPointer<DirectoryTreeModel>(this), id = node.id(), started] {
        if (!model)
            return;
        const auto found = model->loads_.find(id);
        if (found == model->loads_.end() || found->second != *started)
            return;
        model->loads_.erase(found);
        emit model->loadsChanged();
    };
    const std::optional<DirectoryTreeLoad> load = node.loadChildren(service, std::move(finished));
    if (!load)
        return; // a cancelled listing of this node is still under way and will be recorded
    *started = *load;
    loads_[node.id()] = *load;
    emit loadsChanged();
}

void DirectoryTreeModel::collapse(DirectoryTreeNode &node)
{
    setExpanded(node, false);
    const auto found = loads_.find(node.id());
    if (found == loads_.end())
        return;
    found->second.cancel();
    loads_.erase(found);
    emit loadsChanged();
}

void DirectoryTreeModel::setExpanded(DirectoryTreeNode &node, bool expanded)
{
    // Both forms are true only when the set really changed, so expanding an expanded node again
    // emits nothing.
    const bool changed = expanded ? expanded_.insert(node.id()).second : expanded_.erase(node.id()) > 0;
    if (changed)
        emit expandedChanged(&node);
}

// Rows

void appendVisibleRows(const DirectoryTreeModel &tree, const DirectoryTreeNode &node, int depth,
                       std::vector<DirectoryTreeRow> &rows)
{
    // A collapsed node hides its whole subtree, but expanded descendants keep their ids in the set
    // and reappear open when it is expanded again.
    if (!tree.isExpanded(node) || !node.children())
        return;
    for (const std::shared_ptr<DirectoryTreeNode> &child : *node.children()) {
        rows.push_back({child.get(), depth + 1});
        appendVisibleRows(tree, *child, depth + 1, rows);
    }
}

std::vector<DirectoryTreeRow> visibleRows(const DirectoryTreeModel &tree)
{
    // The root is present even when collapsed. With the root and its child a both expanded, and b
    // inside a, the depths are 0, 1 and 2. Rows hold plain pointers, so they must not be used
    // after resetRoot() has released the old nodes.
    std::vector<DirectoryTreeRow> rows{{&tree.root(), 0}};
    appendVisibleRows(tree, tree.root(), 0, rows);
    return rows;
}

} // namespace corvane
