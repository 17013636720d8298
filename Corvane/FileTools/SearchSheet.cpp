/*
 * Binds the controls of a search form to a shared SearchModel. A user's edit goes through
 * editQuery, or straight to the model for the size texts, and the model's changed signal comes
 * back to update, which refreshes the controls that depend on the changed field. Showing a value
 * must not count as an edit, so text fields listen to textEdited alone, and date fields and check
 * boxes are silenced while they are set. The constructor builds every control first and only then
 * shows the model's state, since the refreshing methods use them without checking. Results flow
 * one way, from the model through updateRows to the list.
 */
#include "Corvane/FileTools/SearchSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/OptionalDateField.h"
#include "Corvane/FileTools/SearchRows.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Goes through milliseconds since the Unix epoch, the count QDateTime uses, so anything finer than
// a millisecond is lost.
Date dateOf(const QDateTime &time)
{
    return Date(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

QDateTime localTimeOf(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// The day is the one in local time, since that is what the date fields show; a missing bound stays
// missing.
std::optional<QDate> dayOf(const std::optional<Date> &date)
{
    return date ? std::optional(localTimeOf(*date).date()) : std::nullopt;
}

// A bound set to `day` in a date-only field: the day changes, the time of day stays, the held bound's or,
// for a field just turned on, the fallback's.
std::optional<Date> boundOnDay(const std::optional<Date> &held, const std::optional<QDate> &day,
                               Date fallback)
{
    if (!day)
        return std::nullopt;
    const QDateTime base = localTimeOf(held.value_or(fallback));
    // The day already fits, so the bound is handed back untouched instead of being rebuilt through
    // milliseconds. Otherwise a bound of 3 March 14:30 moved to 5 March becomes 5 March 14:30.
    if (base.date() == *day)
        return held.value_or(fallback);
    return dateOf(QDateTime(*day, base.time()));
}

// setText moves the cursor to the end. While someone types in the middle of a field, the model's
// answer brings the same text back here, and skipping it leaves the cursor where it was.
void setTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// A field titled `title` (its accessible description), read aloud as `spoken`.
QLineEdit *searchField(QWidget *parent, const QString &title, const QString &placeholder,
                       const QString &spoken)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(spoken);
    edit->setAccessibleDescription(title);
    return edit;
}

} // namespace

SearchSheet::SearchSheet(std::shared_ptr<SearchModel> model, ShowInPane showInPane, LazyAssistant assistant,
                         QWidget *parent)
    : SheetFrame(tr("Find files"), tr("Search"), parent), model_(std::move(model)),
      showInPane_(std::move(showInPane))
{
    setFixedSize(fixedSize);

    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    QLabel *in = PromptParts::label(tr("In"), PromptParts::TextStyle::callout, PromptParts::Tone::primary,
                                    PromptParts::Wrap::no);
    locationRow->addWidget(in);
    location_ = new ElidedLabel(Qt::ElideLeft, this);
    location_->setFont(PromptParts::font(PromptParts::TextStyle::callout));
    location_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The buddy ties the word "In" to the location for assistive technology.
    in->setBuddy(location_);
    locationRow->addWidget(location_, 1);
    addRow(locationRow);

    requestField_ = new AssistantRequestField(
        tr("Describe what you are looking for"),
        tr("For example: PDF files over 2 MB from October. Read by the model on this computer; it fills in "
           "the "
           "fields and does not search."),
        [this](const TextAssistant &assistant, const std::string &request,
               std::stop_token stop) -> AssistantRequestField::Apply {
            // This step works from the request alone and leaves the model untouched. The model is
            // changed only by the returned function, which the request field runs to apply the
            // fill.
            const SearchDraft draft = assistant.draftSearch(request, currentDate(), std::move(stop))
                                          .droppingUnrequestedText(request);
            // Only the content options of the query replaced survive a fill, and the model keeps its own.
            SearchQuery filled = SearchModel::draftQuery(draft, SearchQuery{}, currentDate());
            return [this, filled = std::move(filled)] { model_->applyFilledQuery(filled); };
        },
        std::move(assistant), this);
    addRow(requestField_);

    buildGrid();

    // Created empty; updateRemote below gives it its text and decides whether it is shown.
    remoteWarning_ = warningRow(QString());
    addRow(remoteWarning_);

    rows_ = new SearchRowsModel(this);
    list_ = resultsList(rows_, new SearchRowDelegate, SearchRowsModel::pathRole);
    list_->setAccessibleName(tr("Files found"));
    results_ = new ResultsArea(list_, tr("Nothing found yet."));
    // Status, flexible space, "Close", the default button, then "Show in Pane".
    status_ = new StatusGroup;
    addResultsAndStatus(results_, status_);
    showInPaneButton_ = PromptParts::button(tr("Show in Pane"));
    buttonRow()->addWidget(showInPaneButton_);
    connect(confirmButton(), &QPushButton::clicked, this, &SearchSheet::pressMain);
    connect(showInPaneButton_, &QPushButton::clicked, this, &SearchSheet::pressShowInPane);

    // The model is shared and may outlive the sheet. Having the sheet as receiver ends the
    // connection when the sheet is destroyed.
    connect(model_.get(), &SearchModel::changed, this, &SearchSheet::update);
    if (PaneModel *pane = model_->pane()) {
        // Of the pane's changes only these two matter here: the location names the folder shown,
        // and being remote affects the warning and which icons the rows may look up.
        connect(pane, &PaneModel::changed, this, [this](PaneModel::Field field) {
            if (field == PaneModel::Field::isRemote || field == PaneModel::Field::location)
                updateRemote();
        });
    }
    // The model may come with a query, results or a running search, so its state is shown once by
    // hand. Passing isSearching takes update through its shared ending, which sets the buttons,
    // the placeholder and the status.
    showFields();
    updateRemote();
    update(SearchModel::Field::isSearching);
}

SearchSheet::~SearchSheet() = default;

// The three helpers fill one grid with fixed row numbers: 0 and 1 for names and sizes, 2 for
// dates, 3 to 5 for content. A new row must take a number none of them uses. Columns 0 and 2 hold
// mostly labels, and the stretch gives spare width to columns 1 and 3.
void SearchSheet::buildGrid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    addNameAndSizeRows(*grid);
    addDateRow(*grid);
    addContentRows(*grid);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto *holder = new QWidget(this);
    grid->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(grid);
    addRow(holder);
}

QLabel *SearchSheet::rowLabel(const QString &text)
{
    return new QLabel(text, this);
}

void SearchSheet::addNameAndSizeRows(QGridLayout &grid)
{
    grid.addWidget(rowLabel(tr("Name")), 0, 0);
    nameEdit_ = searchField(this, tr("Mask"), tr("Every name"), tr("Names to find"));
    grid.addWidget(nameEdit_, 0, 1);
    grid.addWidget(rowLabel(tr("Except")), 0, 2);
    excludeEdit_ = searchField(this, tr("Mask"), tr("Nothing"), tr("Names to leave out"));
    grid.addWidget(excludeEdit_, 0, 3);
    // textEdited fires for typing but not for setText, so showFields can fill this field without
    // changing the query again.
    connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        editQuery([&](SearchQuery &query) { query.nameMask = text.toStdString(); });
    });
    connect(excludeEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        editQuery([&](SearchQuery &query) { query.excludeMask = text.toStdString(); });
    });

    grid.addWidget(rowLabel(tr("Size")), 1, 0);
    minimumEdit_ = searchField(this, tr("Bytes"), tr("No minimum"), tr("Smallest size, in bytes"));
    grid.addWidget(minimumEdit_, 1, 1);
    grid.addWidget(rowLabel(tr("to")), 1, 2);
    maximumEdit_ = searchField(this, tr("Bytes"), tr("No maximum"), tr("Largest size, in bytes"));
    grid.addWidget(maximumEdit_, 1, 3);
    // The model receives the typed text itself, not a number, and showFields later reads that text
    // back. What is half typed therefore stays as typed.
    connect(minimumEdit_, &QLineEdit::textEdited, model_.get(), &SearchModel::setMinimumSizeText);
    connect(maximumEdit_, &QLineEdit::textEdited, model_.get(), &SearchModel::setMaximumSizeText);
}

void SearchSheet::addDateRow(QGridLayout &grid)
{
    // The fallbacks are taken as the sheet is made: the start of today, and now.
    const QDateTime now = QDateTime::currentDateTime();
    const Date startOfToday = dateOf(now.date().startOfDay());
    const Date untilNow = dateOf(now);
    grid.addWidget(rowLabel(tr("Modified")), 2, 0);
    // The field gets only a day. The time of the bound stays in the model's query and is joined to
    // a newly chosen day by boundOnDay.
    fromField_ = new OptionalDateField(tr("from"), dayOf(model_->query().modifiedAfter), now.date(), this);
    grid.addWidget(fromField_, 2, 1);
    grid.addWidget(rowLabel(QString()), 2, 2);
    untilField_ = new OptionalDateField(tr("until"), dayOf(model_->query().modifiedBefore), now.date(), this);
    grid.addWidget(untilField_, 2, 3);
    // Turning the field off delivers no day, which clears the bound. Turning it on without a held
    // bound and choosing today gives midnight, the fallback taken above.
    connect(fromField_, &OptionalDateField::dateChanged, this,
            [this, startOfToday](std::optional<QDate> day) {
                editQuery([&](SearchQuery &query) {
                    query.modifiedAfter = boundOnDay(query.modifiedAfter, day, startOfToday);
                });
            });
    connect(untilField_, &OptionalDateField::dateChanged, this, [this, untilNow](std::optional<QDate> day) {
        editQuery([&](SearchQuery &query) {
            query.modifiedBefore = boundOnDay(query.modifiedBefore, day, untilNow);
        });
    });
}

// What the files hold, and how it is looked for.
void SearchSheet::addContentRows(QGridLayout &grid)
{
    // Makes a check box that changes a single content option. The setter is copied into the
    // connection, because the connection outlives this function.
    const auto toggle = [this](const QString &title, auto apply) {
        auto *box = new QCheckBox(title, this);
        connect(box, &QCheckBox::toggled, this, [this, apply](bool on) {
            editQuery([&](SearchQuery &query) { apply(query.contentOptions, on); });
        });
        return box;
    };

    grid.addWidget(rowLabel(tr("Containing")), 3, 0);
    containingEdit_ = searchField(this, tr("Text"), tr("Do not read the files"), tr("Text inside the files"));
    // Spans the three columns after the label, as does the picture option below.
    grid.addWidget(containingEdit_, 3, 1, 1, 3);
    connect(containingEdit_, &QLineEdit::textEdited, this, [this](const QString &text) {
        editQuery([&](SearchQuery &query) { query.containing = text.toStdString(); });
    });

    using Options = ContentSearch::Options;
    grid.addWidget(rowLabel(QString()), 4, 0);
    regularExpression_ =
        toggle(tr("Regular expression"), [](Options &options, bool on) { options.isRegularExpression = on; });
    grid.addWidget(regularExpression_, 4, 1);
    matchCase_ = toggle(tr("Match case"), [](Options &options, bool on) { options.isCaseSensitive = on; });
    grid.addWidget(matchCase_, 4, 2);
    binary_ = toggle(tr("Search binary files"),
                     [](Options &options, bool on) { options.searchesBinaryFiles = on; });
    grid.addWidget(binary_, 4, 3);

    grid.addWidget(rowLabel(QString()), 5, 0);
    pictures_ = toggle(tr("Read text in pictures"),
                       [](Options &options, bool on) { options.readsTextInImages = on; });
    pictures_->setToolTip(
        tr("Recognises the text in JPEG, PNG, HEIC and other pictures on this computer, up to 32 MB each."));
    grid.addWidget(pictures_, 5, 1, 1, 3);
}

// Edits a copy of the whole query and hands it back through setQuery, so fields the edit does not
// touch keep their values and the model learns of the change in one step. The edit runs before
// this returns, which is why callers may capture by reference. As a template defined here, it can
// be used only within this source file.
template <typename Edit> void SearchSheet::editQuery(Edit edit)
{
    SearchQuery query = model_->query();
    edit(query);
    model_->setQuery(std::move(query));
}

// Copies the model's query and size texts into the controls. It runs after every query change,
// including those typed here, so it must leave a field that already agrees undisturbed.
void SearchSheet::showFields()
{
    const SearchModel &model = *model_;
    const SearchQuery &query = model.query();
    setTextKeepingCursor(nameEdit_, QString::fromStdString(query.nameMask));
    setTextKeepingCursor(excludeEdit_, QString::fromStdString(query.excludeMask));
    setTextKeepingCursor(minimumEdit_, model.minimumSizeText());
    setTextKeepingCursor(maximumEdit_, model.maximumSizeText());
    setTextKeepingCursor(containingEdit_, QString::fromStdString(query.containing));
    {
        // Without the blockers, a day being shown could come back as a day chosen by the user.
        const QSignalBlocker quietFrom(fromField_);
        const QSignalBlocker quietUntil(untilField_);
        fromField_->setDate(dayOf(query.modifiedAfter));
        untilField_->setDate(dayOf(query.modifiedBefore));
    }
    const std::pair<QCheckBox *, bool> toggles[] = {
        {regularExpression_, query.contentOptions.isRegularExpression},
        {matchCase_, query.contentOptions.isCaseSensitive},
        {binary_, query.contentOptions.searchesBinaryFiles},
        {pictures_, query.contentOptions.readsTextInImages},
    };
    for (const auto &[box, on] : toggles) {
        // setChecked emits toggled whenever the state changes, which would send the query back to
        // the model while it is still being shown.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
}

void SearchSheet::update(SearchModel::Field field)
{
    using Field = SearchModel::Field;
    const SearchModel &model = *model_;
    switch (field) {
    case Field::query:
        showFields();
        // The warning depends on the query too, so it is renewed with the fields. The buttons and
        // the status do not, hence the early return.
        updateRemote();
        return;
    case Field::minimumSizeText:
    case Field::maximumSizeText:
        showFields();
        return;
    case Field::results:
        // The rows come first, then the shared ending enables "Show in Pane" and hides the
        // placeholder once there is a result.
        updateRows();
        break;
    case Field::isSearching:
    case Field::status:
    case Field::skipped:
        break;
    }
    confirmButton()->setText(model.isSearching() ? tr("Stop") : tr("Search"));
    showInPaneButton_->setEnabled(!model.results().empty());
    results_->setPlaceholder(model.isSearching() ? tr("Looking…") : tr("Nothing found yet."));
    results_->setPlaceholderShown(model.results().empty());
    status_->setStatus(model.status(), model.isSearching());
}

void SearchSheet::updateRows()
{
    const PaneModel *pane = model_->pane();
    // Without a pane the results count as not local, and the rows keep their generic icons.
    rows_->follow(model_->results(), pane && !pane->isRemote());
}

void SearchSheet::updateRemote()
{
    // Without a pane the label keeps the text it has.
    if (PaneModel *pane = model_->pane())
        location_->setFullText(QString::fromStdString(pane->location()));
    const std::optional<QString> warning = model_->remoteWarning();
    setWarningText(remoteWarning_, warning.value_or(QString()));
    remoteWarning_->setVisible(warning.has_value());
    // A pane that turned local or remote changes what follow is told, which resets the rows even
    // if the results are the same. When nothing changed, follow returns early.
    updateRows();
}

void SearchSheet::pressMain()
{
    if (model_->isSearching())
        model_->stop();
    else
        model_->start();
}

void SearchSheet::pressShowInPane()
{
    // Checked here as well as by disabling the button, so the callback never receives an empty
    // list.
    if (model_->results().empty())
        return;
    // The callback gets a reference to the model's own list, so it must copy whatever it needs
    // after it returns.
    if (showInPane_)
        showInPane_(model_->results());
    model_->stop();
    accept();
}

void SearchSheet::done(int result)
{
    // Called whether or not a search is running, and after "Show in Pane" possibly a second time,
    // so stop must tolerate both.
    model_->stop();
    SheetFrame::done(result);
}

} // namespace corvane
