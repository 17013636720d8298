/*
 * Carries out the file tool commands on the two panes. The comparisons read the current tab of
 * both sides, while checksums, viewer, search and split work on the focused pane alone. A folder
 * comparison ends in new marks and a notice; the other tools, split apart, put a freshly made
 * model into the window's requests. Only the folder comparison by content outlasts its call: it
 * copies what it needs on the GUI thread, reads files in the background, then checks that the
 * panes still show the same view before it touches their marks. The controller keeps no record of
 * a running comparison, so everything the last step needs travels in its callback.
 */
#include "Corvane/FileTools/ToolsController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/FileTools/CompareModel.h"
#include "Corvane/FileTools/SearchModel.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "TransferCore/FileTools/ContentComparison.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/Sync/DirectoryComparison.h"

#include <QLocale>
#include <QPointer>

#include <array>
#include <unordered_map>

namespace corvane {

namespace {

// Each read of a file compared by content.
constexpr std::size_t contentChunkSize = 262'144;

// Both folder comparisons test this for each pane before they read its entries, and
// pairsOfSameName() relies on that test having been made.
bool showsListing(const PaneModel &pane)
{
    return pane.entries().content().kind == PaneContent::Kind::entries;
}

// Shared by both folder comparisons. An unread name could be the counterpart of an entry on the
// other side, so a difference found without it might be false.
QString unreadableNamesRefusal()
{
    return ToolsController::tr(
        "Some names in a folder could not be read, so the two folders cannot be compared reliably.");
}

// Plain digits without group separators, whatever the user's locale: 12345 gives "12345". The cast
// settles which overload of QString::number is taken.
QString count(std::int64_t number)
{
    return QString::number(static_cast<qlonglong>(number));
}

// The file pairs of the same name in both listings: left listing order, the first of a repeated right name.
// An entry whose full path either pane cannot give (a flat listing that did not record it) is left out.
std::vector<ContentComparison::Pair> pairsOfSameName(const PaneModel &left, const PaneModel &right)
{
    // The pointers lead into the right pane's own listing, so they hold only while that listing is
    // unchanged. They are gone when this returns; the pairs carry strings instead.
    std::unordered_map<std::string, const RemoteEntry *> rightFiles;
    for (const RemoteEntry &entry : right.entries().content().entries)
        if (entry.kind == RemoteEntry::Kind::file)
            rightFiles.try_emplace(entry.name, &entry);
    std::vector<ContentComparison::Pair> pairs;
    // Each left file looks up its match separately, so a repeated left name makes a pair every
    // time. Left a, a, b against right a, c gives two pairs, both with the same right file.
    for (const RemoteEntry &entry : left.entries().content().entries) {
        if (entry.kind != RemoteEntry::Kind::file)
            continue;
        const auto match = rightFiles.find(entry.name);
        if (match == rightFiles.end())
            continue;
        std::optional<std::string> leftPath = left.fullPath(entry);
        std::optional<std::string> rightPath = right.fullPath(*match->second);
        if (!leftPath || !rightPath)
            continue;
        // The size is the left entry's alone, so the total announced by contentEstimate() is
        // measured on the left listing.
        pairs.push_back({entry.name, std::move(*leftPath), std::move(*rightPath), entry.size});
    }
    return pairs;
}

QString contentEstimate(const std::vector<ContentComparison::Pair> &pairs)
{
    const std::optional<std::int64_t> total = ContentComparison::totalBytes(pairs);
    const auto files = static_cast<std::int64_t>(pairs.size());
    if (!total)
        return CountWords::counted(
            "ToolsController", files,
            "Comparing %1 file by content. The listing did not report its size, so how "
            "much will be read is not known in advance.",
            "Comparing %1 files by content. The listing did not report every size, so how "
            "much will be read is not known in advance.");
    // arg() fills the lowest marker still in the text, so the byte total lands in %2 only because
    // the count has already replaced %1.
    return CountWords::counted("ToolsController", files,
                               "Comparing %1 file by content: about %2 will be read from each side.",
                               "Comparing %1 files by content: about %2 will be read from each side.")
        .arg(QString::fromStdString(byteCountText(*total, QLocale().decimalPoint().toStdString())));
}

} // namespace

ToolsController::ToolsController(PaneSides &sides, WindowRequests &requests, TransfersController &transfers,
                                 QObject *parent)
    : QObject(parent), sides_(sides), requests_(requests), transfers_(transfers)
{}

ToolsController::~ToolsController() = default;

// Finishes within the call. Every refusal returns before the first replaceMarks(), so the two
// panes never end up with only one of them changed.
void ToolsController::compareDirectories()
{
    PaneModel &left = sides_.left().currentTab();
    PaneModel &right = sides_.right().currentTab();
    if (!showsListing(left) || !showsListing(right)) {
        emit said(AppMessage::operationFailure,
                  tr("Both panes have to be showing a folder before they can be compared."));
        return;
    }
    if (left.entries().unreadableNames() != 0 || right.entries().unreadableNames() != 0) {
        emit said(AppMessage::operationFailure, unreadableNamesRefusal());
        return;
    }
    // With the tolerance of 2 seconds, files of equal name and size dated 1 second apart agree,
    // while 3 seconds apart they differ.
    const DirectoryComparison::Result result = DirectoryComparison::compare(
        left.entries().content().entries, right.entries().content().entries, comparisonToleranceSeconds);
    left.marks().replaceMarks(result.leftNames());
    right.marks().replaceMarks(result.rightNames());
    // Adds up both sides' lists, so a name found in both counts twice: 3 entries on the left and 2
    // on the right are announced as 5.
    const auto differing = static_cast<std::int64_t>(result.left.size() + result.right.size());
    if (differing > 0)
        emit said(AppMessage::notice,
                  tr("%1 entries differ by name, size or modification time, and are selected. "
                     "Size and time are a hint, not proof of different contents.")
                      .arg(count(differing)));
    else
        emit said(AppMessage::notice,
                  tr("Nothing differs by name, size or modification time. That is not proof "
                     "the files are identical."));
}

// Gathers pairs and identities on the GUI thread, lets the helper compare, and applies the outcome
// in the callback. Each early return hands back a future that is already finished, so a caller can
// wait on the result in every case.
QFuture<void> ToolsController::compareDirectoriesByContent()
{
    PaneModel &left = sides_.left().currentTab();
    PaneModel &right = sides_.right().currentTab();
    if (!showsListing(left) || !showsListing(right))
        return QtFuture::makeReadyFuture();
    if (left.entries().unreadableNames() != 0 || right.entries().unreadableNames() != 0) {
        emit said(AppMessage::operationFailure, unreadableNamesRefusal());
        return QtFuture::makeReadyFuture();
    }
    std::vector<ContentComparison::Pair> pairs = pairsOfSameName(left, right);
    if (pairs.empty()) {
        emit said(AppMessage::operationFailure,
                  tr("These two folders have no file names in common, so there is "
                     "nothing to compare by content."));
        return QtFuture::makeReadyFuture();
    }
    // Taken before the work starts and compared again at its end; index 0 is the left pane, 1 the
    // right.
    const std::array<std::array<std::string, 3>, 2> snapshot{left.viewIdentity(), right.viewIdentity()};
    // Has to come before the lambda below, which moves the pairs away.
    emit said(AppMessage::notice, contentEstimate(pairs));

    // The callback shares this promise. Should the callback be dropped without running, the
    // promise goes with it and the future ends as cancelled.
    auto done = startedPromise();
    // The worker owns the pairs and holds the services itself, so it never reaches through the
    // panes, which may be closed while it runs.
    auto compare = [pairs = std::move(pairs), leftService = left.service(),
                    rightService = right.service()](std::stop_token stop) {
        const ContentComparison comparison{FileDigest{contentChunkSize}};
        // The callback given here does nothing, so no message appears between the estimate and the
        // outcome.
        return comparison.compare(
            pairs, *leftService, *rightService, [](const std::string &) {}, stop);
    };
    runInBackground(
        this, std::move(compare),
        [this, done, snapshot, leftPane = QPointer<PaneModel>(&left),
         rightPane =
             QPointer<PaneModel>(&right)](const Outcome<std::vector<ContentComparison::Outcome>> &outcome) {
            std::vector<std::string> differing;
            std::int64_t identical = 0;
            std::int64_t notCompared = 0;
            if (outcome.succeeded()) {
                for (const ContentComparison::Outcome &each : outcome.value()) {
                    switch (each.result.kind) {
                    case ContentComparison::Result::Kind::differs:
                        differing.push_back(each.name);
                        break;
                    case ContentComparison::Result::Kind::identical:
                        ++identical;
                        break;
                    // Kept apart from both other counts, so a pair that could not be compared is
                    // never presented as identical.
                    case ContentComparison::Result::Kind::notCompared:
                        ++notCompared;
                        break;
                    }
                }
            }
            // The null tests come first because a closed tab leaves its QPointer empty. One pane
            // that has moved is enough to discard the result for both.
            const bool stayed = leftPane && rightPane && leftPane->viewIdentity() == snapshot[0] &&
                                rightPane->viewIdentity() == snapshot[1];
            if (!stayed) {
                emit said(
                    AppMessage::notice,
                    tr("The panes moved while the comparison ran, so nothing was marked. Compare again."));
                // A discarded result still finishes the future, or whoever waits on it would see
                // it as still running.
                done->finish();
                return;
            }
            // One set serves both panes, since the two files of a pair have the same name.
            const NameSet marks(differing);
            leftPane->marks().replaceMarks(marks);
            rightPane->marks().replaceMarks(marks);
            // Five pairs with 1 differing, 3 identical and 1 not compared read "1 file differs in
            // content, 3 identical. 1 could not be compared and is not marked either way."
            QString text = CountWords::counted("ToolsController", static_cast<std::int64_t>(marks.size()),
                                               "%1 file differs in content, %2 identical.",
                                               "%1 files differ in content, %2 identical.")
                               .arg(count(identical));
            if (notCompared > 0)
                text += QLatin1Char(' ') +
                        CountWords::counted("ToolsController", notCompared,
                                            "%1 could not be compared and is not marked either way.",
                                            "%1 could not be compared and are not marked either way.");
            emit said(AppMessage::notice, text);
            // Finished last, so that marks and notice are in place when a step waiting on the
            // future runs.
            done->finish();
        });
    return done->future();
}

void ToolsController::compareFilesByContent()
{
    PaneModel &left = sides_.left().currentTab();
    PaneModel &right = sides_.right().currentTab();
    const std::vector<RemoteEntry> leftTargets = left.selection().targets();
    const std::vector<RemoteEntry> rightTargets = right.selection().targets();
    const std::vector<std::string> leftPaths = left.selection().targetPaths();
    const std::vector<std::string> rightPaths = right.selection().targetPaths();
    // Looks at the first target only; further ones are ignored. The emptiness test has to precede
    // front(), which is undefined on an empty vector.
    const auto isFile = [](const std::vector<RemoteEntry> &targets) {
        return !targets.empty() && targets.front().kind == RemoteEntry::Kind::file;
    };
    // The paths are tested as well as the targets, because front() is called on all four lists
    // below.
    if (!isFile(leftTargets) || !isFile(rightTargets) || leftPaths.empty() || rightPaths.empty()) {
        emit said(AppMessage::operationFailure,
                  tr("Put one file under the cursor in each pane, then compare them."));
        return;
    }
    requests_.setCompare(std::make_shared<CompareModel>(
        CompareModel::Side{leftTargets.front().name, leftPaths.front(), left.service()},
        CompareModel::Side{rightTargets.front().name, rightPaths.front(), right.service()}));
}

void ToolsController::showChecksums()
{
    PaneModel &pane = sides_.focusedPane();
    // Covers all targets, whereas `files` takes only those of kind file. Two files and a folder,
    // all with known paths, give 2 against 3, and the method returns.
    const std::vector<std::string> paths = pane.selection().targetPaths();
    std::vector<ChecksumModel::Target> files;
    for (const RemoteEntry &target : pane.selection().targets())
        if (target.kind == RemoteEntry::Kind::file)
            files.push_back({target.name, {}});
    // A folder or a link among the targets, or a path not known, leaves the numbers apart: nothing opens.
    if (files.empty() || files.size() != paths.size())
        return;
    // Names and paths are joined by position, which relies on targets() and targetPaths() listing
    // the targets in the same order.
    for (std::size_t index = 0; index < files.size(); ++index)
        files[index].path = paths[index];
    requests_.setChecksums(std::make_shared<ChecksumModel>(pane, std::move(files)));
}

void ToolsController::viewInternal()
{
    PaneModel &pane = sides_.focusedPane();
    if (!pane.selection().hasSingleTarget())
        return;
    const std::vector<RemoteEntry> targets = pane.selection().targets();
    const std::vector<std::string> paths = pane.selection().targetPaths();
    // Tested before the path, so a folder or link is passed over silently even when it has no path
    // either.
    if (targets.empty() || targets.front().kind != RemoteEntry::Kind::file)
        return;
    // Here the one target is a file but no path came with it; its name goes to the transfers
    // controller to be reported.
    if (paths.empty()) {
        transfers_.noteUnnamedEntries({targets.front().name});
        return;
    }
    requests_.setViewer(std::make_shared<ViewerModel>(QString::fromStdString(targets.front().name),
                                                      paths.front(), pane.service()));
}

void ToolsController::findFiles()
{
    requests_.setSearch(std::make_shared<SearchModel>(sides_.focusedPane()));
}

// Sets nothing in the window's requests, unlike the other tools: the request goes to the pane
// itself.
void ToolsController::split()
{
    sides_.focusedPane().request(PaneModel::Request::split);
}

// The registered calls hold a bare `this`, so none of them may run once the controller is
// destroyed.
void ToolsController::registerCommands(CommandRegistry &registry)
{
    constexpr const char *owner = "tools";
    registry.add(AppCommand::checksums, owner, [this] { showChecksums(); });
    registry.add(AppCommand::viewInternal, owner, [this] { viewInternal(); });
    registry.add(AppCommand::compareDirectories, owner, [this] { compareDirectories(); });
    registry.add(AppCommand::compareFilesByContent, owner, [this] { compareFilesByContent(); });
    registry.add(AppCommand::findFiles, owner, [this] { findFiles(); });
    // The returned future is dropped here, which does not stop the comparison: the callback holds
    // the promise and still applies the outcome.
    registry.add(MenuCommand::compareDirectoriesByContent, owner, [this] { compareDirectoriesByContent(); });
}

} // namespace corvane
