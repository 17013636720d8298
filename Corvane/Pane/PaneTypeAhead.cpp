/*
 * Keeps the text of a type-ahead search and turns it into cursor moves over the visible names.
 * type() stores the text, searches and restarts a single-shot timer; backspace() shortens the text
 * and goes through type(), while step() searches on with the text unchanged. The timer and an
 * empty text both lead to end(), which resets everything.
 */
#include "Corvane/Pane/PaneTypeAhead.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/StoredValue.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace corvane {

PaneTypeAhead::PaneTypeAhead(PaneSelection &selection, const PaneEntries &entries, QObject *parent)
    : QObject(parent), selection_(selection), entries_(entries)
{
    expiry_.setSingleShot(true);
    expiry_.setInterval(idle);
    connect(&expiry_, &QTimer::timeout, this, &PaneTypeAhead::end);
}

void PaneTypeAhead::setText(std::string text)
{
    if (StoredValue::store(text_, std::move(text)))
        emit changed(Field::text);
}

void PaneTypeAhead::setFailed(bool failed)
{
    if (StoredValue::store(failed_, failed))
        emit changed(Field::failed);
}

void PaneTypeAhead::moveTo(const std::string &name)
{
    setFailed(false);
    selection_.focusEntry(name);
}

void PaneTypeAhead::type(const std::string &text, ListingSearch::Scope scope)
{
    setText(text);
    if (text.empty()) {
        end();
        return;
    }
    const std::vector<std::string> names = entries_.visibleEntries().names;
    // Without a match the cursor stays where it is and the text is kept, so a backspace can search
    // again.
    if (const auto match = ListingSearch::firstMatch(text, names, selection_.cursor().name, scope))
        moveTo(*match);
    else
        setFailed(true);
    restartExpiry();
}

void PaneTypeAhead::backspace(ListingSearch::Scope scope)
{
    if (text_.empty())
        return;
    // The last character as the user sees it: an accented letter typed as two scalars goes at once.
    const QString text = QString::fromStdString(text_);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    // For "e" followed by a combining accent this goes from 2 to 0, so both go and the empty text
    // ends the search. The max below covers -1, the answer when there is no earlier boundary.
    const qsizetype kept = graphemes.toPreviousBoundary();
    type(text.left(std::max<qsizetype>(kept, 0)).toStdString(), scope);
}

void PaneTypeAhead::step(int direction, ListingSearch::Scope scope)
{
    if (text_.empty())
        return;
    const std::vector<std::string> names = entries_.visibleEntries().names;
    if (const auto match =
            ListingSearch::nextMatch(text_, names, selection_.cursor().name, direction, scope)) {
        moveTo(*match);
        restartExpiry();
    } else {
        // The timer is not restarted here, so a failed step does not prolong the search.
        setFailed(true);
    }
}

void PaneTypeAhead::end()
{
    expiry_.stop();
    setText({});
    setFailed(false);
}

void PaneTypeAhead::restartExpiry()
{
    expiry_.start();
}

} // namespace corvane
