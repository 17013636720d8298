/*
 * Searches a folder on a background task and brings what it finds to the GUI thread in batches.
 * start() copies the query and the size bounds into the task, which fills a shared Mailbox;
 * takeBatch() empties that into the results, the skipped count and the status, and finishRun()
 * writes the last status. The generation number and isSearching_ together decide what may still be
 * applied, so a stopped or replaced run can wind down by itself. The setters do nothing when the
 * value is the same, which keeps observers from being told twice.
 */
#include "Corvane/FileTools/SearchModel.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Threads/RunStop.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "TransferCore/Assistant/TextAssistantError.h"
#include "TransferCore/FileTools/ContentSearch.h"
#include "TransferCore/Listing/CountText.h"

#include <charconv>
#include <mutex>

namespace corvane {

// What a run has found since the GUI thread last looked. The run adds to it and posts a wake-up only when
// none is pending; the GUI thread takes everything at once and so clears the way for the next post.
struct SearchModel::Mailbox {
    // Guards all the fields below. `posted` has to change under the same lock as the contents:
    // otherwise something added just as the GUI thread empties the box could be left without a
    // wake-up.
    std::mutex lock;
    std::vector<TreeWalk::Found> found;
    // Counts since the last take, to be added to the model's total.
    std::int64_t skipped = 0;
    // A running total that replaces the one before; empty when no progress came since the last
    // take.
    std::optional<std::int64_t> directoriesRead;
    bool posted = false;
};

namespace {

// `one` or `other` by the count, with the count in it.
QString sentence(const char *one, const char *other, qlonglong count)
{
    // tr() gets its text at run time here, so callers mark both forms with QT_TR_NOOP for
    // translation, and both must be null-terminated literals. Only %1 is filled; a %2 is left for
    // the caller's own arg().
    return SearchModel::tr(pluralForm(count, one, other).data()).arg(count);
}

} // namespace

SearchModel::SearchModel(PaneModel &pane, std::shared_ptr<const ImageTextReader> imageText, QObject *parent)
    : QObject(parent), id_(Uuid::random()), pane_(&pane), service_(pane.service()),
      location_(pane.location()), imageText_(std::move(imageText)),
      runStop_(std::make_shared<std::stop_source>())
{}

SearchModel::~SearchModel()
{
    // Only asks the run to stop. The task's own function holds its copies and shares of what it
    // needs and not `this`, so it can finish after the model is gone.
    runStop_->request_stop();
}

std::shared_ptr<const ImageTextReader> SearchModel::defaultImageText()
{
    return OnDeviceAssistant::makeImageTextReader();
}

void SearchModel::setQuery(SearchQuery query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    emit changed(Field::query);
}

void SearchModel::setMinimumSizeText(QString text)
{
    if (text == minimumSizeText_)
        return;
    minimumSizeText_ = std::move(text);
    emit changed(Field::minimumSizeText);
}

void SearchModel::setMaximumSizeText(QString text)
{
    if (text == maximumSizeText_)
        return;
    maximumSizeText_ = std::move(text);
    emit changed(Field::maximumSizeText);
}

// Examples: " -5 " gives -5, "+7" gives 7 and blank text gives no bound, while "+", "1.5" and "12
// KB" are invalid.
SearchModel::SizeText SearchModel::sizeText(const QString &text)
{
    const std::string whole = text.toStdString();
    const auto first = whole.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = whole.find_last_not_of(" \t");
    std::string_view number(whole.data() + first, last - first + 1);
    const bool negative = number.starts_with('-');
    // std::from_chars does not accept a plus sign, so the sign comes off here and only a minus is
    // put back.
    if (number.starts_with('+') || negative)
        number.remove_prefix(1);
    // Only digits may remain, which also turns away a second sign as in "--5".
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
        return {false, std::nullopt};
    // Read with the sign, so that the most negative count is within range as it is in 64 bits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(number);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Catches what does not fit: 9223372036854775808 is one too many, while the same digits with a
    // minus are still in range.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return {false, std::nullopt};
    return {true, value};
}

void SearchModel::stop()
{
    // The generation stays as it is, so the run's ending still passes finishRun() and can write
    // its "Stopped after…" text. Its batches are held off by isSearching_ instead.
    runStop_->request_stop();
    work_ = {};
    setSearching(false);
}

void SearchModel::start()
{
    stop();
    const SizeText minimum = sizeText(minimumSizeText_);
    const SizeText maximum = sizeText(maximumSizeText_);
    if (!minimum.valid || !maximum.valid) {
        // The stopped run is retired too: its late "Stopped after…" would otherwise replace the refusal.
        generation_.advance();
        setStatus(tr("A size limit is a whole number of bytes, such as 10485760."));
        return;
    }
    // The stopped run may still be going: only a new number keeps its batches and ending out.
    runStop_ = std::make_shared<std::stop_source>();
    const std::int64_t generation = generation_.advance();
    // Cleared before isSearching_ turns true, so an observer of that change does not see the last
    // run's files.
    setResults({});
    setSkipped(0);
    setSearching(true);
    setStatus(tr("Searching…"));

    SearchQuery taken = query_;
    // Replaces any bounds the edited query carries: the two size texts alone decide.
    taken.minimumSize = minimum.bound;
    taken.maximumSize = maximum.bound;
    auto mailbox = std::make_shared<Mailbox>();
    // The first function runs off the GUI thread and may use only its captures; the two after it
    // take the batches and the ending. An open pane gives its current folder, a closed one the
    // service and folder remembered at construction.
    work_ = runInBackgroundWithParts<bool>(
        this,
        [query = std::move(taken), service = pane_ ? pane_->service() : service_,
         location = pane_ ? pane_->location() : location_, search = ContentSearch{chunkSize, imageText_},
         source = runStop_, mailbox](std::stop_token task, const std::function<void(bool)> &post) {
            const RunStop stop(std::move(task), source);
            // std::exchange returns the old flag: the first find turns it from false to true and
            // posts, and those after it only add to the box until takeBatch() clears the flag.
            // post() is called with the lock held, so it must not run takeBatch() directly, which
            // takes the same lock.
            const auto deliver = [&](auto &&put) {
                std::lock_guard guard(mailbox->lock);
                put(*mailbox);
                if (!std::exchange(mailbox->posted, true))
                    post(true);
            };
            RunEnd end;
            TreeWalk::EventStream events =
                TreeWalk(service, limits).events(location, [&query](const TreeWalk::Found &found) {
                    return query.matches(found);
                });
            while (const std::optional<TreeWalk::Event> event = events.next(stop.token())) {
                if (const auto *found = std::get_if<TreeWalk::Found>(&*event)) {
                    // Without text to look for, the walk's own match is already the answer.
                    if (!query.searchesContents()) {
                        deliver([&](Mailbox &box) { box.found.push_back(*found); });
                        continue;
                    }
                    const ContentSearch::Result result =
                        search.search(query.containing, found->path, *service, found->entry.size,
                                      query.contentOptions, stop.token());
                    // A search cut short says nothing reliable about the file, so it counts
                    // neither as found nor as skipped.
                    if (stop.token().stop_requested())
                        break;
                    using Kind = ContentSearch::Result::Kind;
                    // A file without the text is passed over silently; any result other than these
                    // two means it could not be searched and is counted.
                    if (result.kind == Kind::matched)
                        deliver([&](Mailbox &box) { box.found.push_back(*found); });
                    else if (result.kind != Kind::notMatched)
                        deliver([](Mailbox &box) { ++box.skipped; });
                } else if (const auto *progress = std::get_if<TreeWalk::Progress>(&*event)) {
                    deliver([&](Mailbox &box) { box.directoriesRead = progress->directoriesRead; });
                } else {
                    // The report is the one alternative left; std::get would throw if the event
                    // ever held another type.
                    end.report = std::get<TreeWalk::Report>(*event);
                }
            }
            // Read after the loop, so a run can end with both a report and a stop.
            end.stopped = stop.token().stop_requested();
            return end;
        },
        [this, generation, mailbox](bool) { takeBatch(generation, *mailbox); },
        [this, generation, mailbox](const Outcome<RunEnd> &outcome) {
            // Has to come before finishRun(): the final text counts the results, and once
            // isSearching_ is false takeBatch() applies nothing more.
            takeBatch(generation, *mailbox);
            // A run that failed is treated as one that was stopped, without a report.
            finishRun(generation, outcome.succeeded() ? outcome.value() : RunEnd{std::nullopt, true});
        });
}

void SearchModel::takeBatch(std::int64_t generation, Mailbox &mailbox)
{
    // The contents are moved out under the lock and applied after it is released, so slots
    // reacting to changed() do not hold up the run.
    Mailbox taken;
    {
        std::lock_guard guard(mailbox.lock);
        taken.found = std::move(mailbox.found);
        // A moved-from vector is only valid, not certain to be empty, so it is cleared before
        // being filled again.
        mailbox.found.clear();
        taken.skipped = std::exchange(mailbox.skipped, 0);
        taken.directoriesRead = std::exchange(mailbox.directoriesRead, std::nullopt);
        mailbox.posted = false;
    }
    // A stopped run keeps what it had when it was stopped; a superseded one touches nothing.
    if (!generation_.isCurrent(generation) || !isSearching_)
        return;
    if (!taken.found.empty()) {
        results_.insert(results_.end(), std::make_move_iterator(taken.found.begin()),
                        std::make_move_iterator(taken.found.end()));
        emit changed(Field::results);
    }
    setSkipped(skipped_ + taken.skipped);
    // Runs after the results were added, since it counts them. With 3 folders read and 12 files,
    // sentence() fills in the 3 and the second arg() the 12: "3 folders read, 12 found…". Without
    // new progress the old text stays.
    if (taken.directoriesRead)
        setStatus(sentence(QT_TR_NOOP("%1 folder read, %2 found…"), QT_TR_NOOP("%1 folders read, %2 found…"),
                           static_cast<qlonglong>(*taken.directoriesRead))
                      .arg(static_cast<qlonglong>(results_.size())));
}

void SearchModel::finishRun(std::int64_t generation, const RunEnd &end)
{
    // Unlike takeBatch(), does not ask for isSearching_, because a stopped run is still to write
    // its ending.
    if (!generation_.isCurrent(generation))
        return;
    // A stop outranks a report; with neither, the status stays as it was.
    if (end.stopped)
        setStatus(stoppedText());
    else if (end.report)
        setStatus(summary(*end.report));
    setSearching(false);
    work_ = {};
}

QString SearchModel::stoppedText() const
{
    return sentence(QT_TR_NOOP("Stopped after %1 result. This is part of the answer, not all of it."),
                    QT_TR_NOOP("Stopped after %1 results. This is part of the answer, not all of it."),
                    static_cast<qlonglong>(results_.size()));
}

// Combines the report with the model's own counts, so it is right only after the last batch was
// taken. One result and two unreadable folders give "1 result. 2 folders could not be read."
QString SearchModel::summary(const TreeWalk::Report &report) const
{
    const auto found = static_cast<qlonglong>(results_.size());
    QString text;
    switch (report.ending) {
    case TreeWalk::Ending::completed:
        text = sentence(QT_TR_NOOP("%1 result."), QT_TR_NOOP("%1 results."), found);
        break;
    case TreeWalk::Ending::cancelled:
        text = stoppedText();
        break;
    case TreeWalk::Ending::reachedEntryLimit:
        text = sentence(QT_TR_NOOP("Stopped at the limit with %1 result. Narrow the search."),
                        QT_TR_NOOP("Stopped at the limit with %1 results. Narrow the search."), found);
        break;
    case TreeWalk::Ending::reachedDepthLimit:
        text = sentence(QT_TR_NOOP("%1 result, stopped at the depth limit — deeper folders were not read."),
                        QT_TR_NOOP("%1 results, stopped at the depth limit — deeper folders were not read."),
                        found);
        break;
    }
    if (report.unreadable > 0)
        text +=
            QStringLiteral(" ") + sentence(QT_TR_NOOP("%1 folder could not be read."),
                                           QT_TR_NOOP("%1 folders could not be read."), report.unreadable);
    if (skipped_ > 0)
        text += QStringLiteral(" ") + sentence(QT_TR_NOOP("%1 file was not searched inside."),
                                               QT_TR_NOOP("%1 files were not searched inside."), skipped_);
    return text;
}

std::optional<QString> SearchModel::remoteWarning() const
{
    // A closed pane gives no warning either.
    if (query_.containing.empty() || !pane_ || !pane_->isRemote())
        return std::nullopt;
    return tr("Searching inside files on a server downloads every file that matches the other filters. "
              "Nothing is kept.");
}

SearchQuery SearchModel::draftQuery(const SearchDraft &draft, const SearchQuery &base, Date now)
{
    SearchQuery made = draft.makeQuery(base, now, *makeUserCalendar());
    SearchQuery unfilled;
    // The content options come from the base and not from the draft. Without making them equal
    // here, unusual options would make an empty draft look filled.
    unfilled.contentOptions = base.contentOptions;
    if (made == unfilled)
        throw TextAssistantError::nothingFound();
    return made;
}

void SearchModel::applyDraft(const SearchDraft &draft, Date now)
{
    // draftQuery() is evaluated first, so when it throws, the running search and the form are
    // untouched.
    applyFilledQuery(draftQuery(draft, query_, now));
}

void SearchModel::applyFilledQuery(SearchQuery filled)
{
    const auto decimal = [](const std::optional<std::int64_t> &bound) {
        return bound ? QString::number(*bound) : QString();
    };
    stop();
    // Taken from the present query, which may have changed since the filled one was made.
    filled.contentOptions = query_.contentOptions;
    // start() reads the bounds from the texts alone, so a bound left only in the query would be
    // lost: 1024 has to become "1024" here.
    setMinimumSizeText(decimal(filled.minimumSize));
    setMaximumSizeText(decimal(filled.maximumSize));
    setQuery(std::move(filled));
    setStatus(std::nullopt);
}

void SearchModel::setSearching(bool searching)
{
    if (searching == isSearching_)
        return;
    isSearching_ = searching;
    emit changed(Field::isSearching);
}

void SearchModel::setStatus(std::optional<QString> status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit changed(Field::status);
}

void SearchModel::setSkipped(std::int64_t skipped)
{
    if (skipped == skipped_)
        return;
    skipped_ = skipped;
    emit changed(Field::skipped);
}

// Replaces the whole list, as start() does to empty it; takeBatch() appends and sends the signal
// itself.
void SearchModel::setResults(std::vector<TreeWalk::Found> results)
{
    if (results == results_)
        return;
    results_ = std::move(results);
    emit changed(Field::results);
}

} // namespace corvane
