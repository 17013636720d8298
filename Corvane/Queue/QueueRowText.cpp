/*
 * Turns a queue row into the words shown for it: its state, its progress, its reason and a longer
 * explanation. The functions keep no state and only read the row they are given. The drawn lines,
 * the tooltip and the screen reader's label take their reason from the one function, so they
 * agree. explanation() takes the stored detail apart in a fixed order: first the bracketed retry
 * note off the end of a failed row's detail, then the remaining words into a cause and a next
 * step.
 */
#include "Corvane/Queue/QueueRowText.h"

#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/PathText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace corvane {

namespace {

QString translated(const char *english)
{
    return QCoreApplication::translate("QueueRow", english);
}

QString bytes(std::int64_t count)
{
    return QString::fromStdString(byteCountText(count, QLocale().decimalPoint().toStdString()));
}

// A failed item's detail is the failure's words and, in brackets at its end, the retry policy's note on why
// it is not tried again ("a missing permission is not retried automatically", "after 5 attempts").
struct FailureParts {
    std::string words;
    std::string retryNote;
};

FailureParts splitRetryNote(const std::string &detail)
{
    // The last " (" is sought, so earlier brackets stay in the words. In "No access (after 5
    // attempts)" it is at 9 of 28 characters: the note starts at 11 and is 28 - 9 - 3 = 16 long,
    // the 3 being the blank and the two brackets.
    const std::size_t open = detail.rfind(" (");
    if (open == std::string::npos || !detail.ends_with(')'))
        return {detail, {}};
    std::string note = detail.substr(open + 2, detail.size() - open - 3);
    // Only these two wordings count as a note. Other brackets at the end, as in "Cannot open copy
    // (1)", belong to the words and stay there.
    const bool retryNote = note.ends_with(" is not retried automatically") ||
                           (note.starts_with("after ") && note.ends_with(" attempts"));
    if (!retryNote)
        return {detail, {}};
    return {detail.substr(0, open), std::move(note)};
}

// The words' first sentence (the cause) and the rest (the next step), split where a sentence ends and the
// next begins with a capital letter; the whole as the cause when there is no next step.
std::pair<std::string, std::string> causeAndNextStep(const std::string &words)
{
    // A full stop before anything but an ASCII capital is passed over: "Read approx. half. Try
    // again." gives the cause "Read approx. half." with its stop, and the next step "Try again."
    // without the blank between them.
    for (std::size_t at = words.find(". "); at != std::string::npos; at = words.find(". ", at + 1)) {
        // A ". " that ends the words has no character after it; the null stands in and fails the
        // capital test.
        const char next = at + 2 < words.size() ? words[at + 2] : '\0';
        if (next >= 'A' && next <= 'Z')
            return {words.substr(0, at + 1), words.substr(at + 2)};
    }
    return {words, {}};
}

QString sentence(const std::string &text)
{
    QString shown = QString::fromStdString(text);
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

QString onSide(const std::string &path, const QString &side)
{
    const QString shown = QString::fromStdString(path);
    // Both values go in with one arg call. Chained calls would search the inserted path too, and
    // replace a "%2" that is part of a file's name.
    return side.isEmpty() ? shown : translated("%1 on %2").arg(shown, side);
}

QString attemptsText(const QueueRow &row, const std::string &retryNote)
{
    // Three attempts with the note "a missing permission is not retried automatically" give both,
    // joined by "; ". Three attempts with "after 3 attempts" give the count alone, and a count of
    // 0 leaves just the note.
    QStringList parts;
    if (row.attempts == 1)
        parts << translated("1 attempt");
    else if (row.attempts > 1)
        parts << translated("%1 attempts").arg(row.attempts);
    // "after 5 attempts" says again what the count says; it stands in for it where the count is not known.
    if (!retryNote.empty() && (parts.isEmpty() || !retryNote.starts_with("after ")))
        parts << QString::fromStdString(retryNote);
    return parts.join(QStringLiteral("; "));
}

} // namespace

bool QueueRow::wasSkipped() const
{
    // Skipping has no state of its own: such a row is a cancelled one whose detail marks it. The
    // detail is optional, so it is tested before it is read.
    return state == TransferState::cancelled && detail && isSkippedDetail(*detail);
}

QString QueueRow::stateText() const
{
    // There is no default case, so that a compiler which warns of unhandled enumerators points at
    // a state added without words.
    switch (state) {
    case TransferState::queued:
        return translated("queued");
    case TransferState::preparing:
        return translated("preparing");
    case TransferState::transferring:
        return translated("transferring");
    case TransferState::verifying:
        return translated("verifying");
    case TransferState::finalizing:
        return translated("finalizing");
    case TransferState::removingSource:
        return translated("removing the source");
    case TransferState::removingTarget:
        return translated("deleting at the destination");
    case TransferState::completed:
        // A removal has nothing to verify; only a copy or move says how far its file was checked.
        if (operation == TransferOperation::removeAtDestination)
            return translated("removed");
        switch (verification) {
        case VerificationLevel::unverified:
            return translated("done, unverified");
        case VerificationLevel::sizeChecked:
            return translated("size checked");
        case VerificationLevel::checksumVerified:
            return translated("checksum verified");
        }
        break;
    case TransferState::paused:
        return translated("paused");
    case TransferState::waitingForNetwork:
        return translated("waiting for network");
    case TransferState::retryScheduled:
        return translated("retrying");
    case TransferState::needsAttention:
        return translated("needs attention");
    case TransferState::failed:
        return translated("failed");
    case TransferState::cancelling:
        return translated("cancelling");
    case TransferState::cancelled:
        return wasSkipped() ? translated("skipped") : translated("cancelled");
    }
    // Reached only with a state or a verification level outside the cases above.
    return {};
}

bool QueueRow::isAwaitingConfirmation() const
{
    // A removal sends no file, so the sentence about bytes sent would not be true of it in any
    // state.
    if (operation == TransferOperation::removeAtDestination)
        return false;
    return state == TransferState::verifying || state == TransferState::finalizing;
}

namespace QueueRowText {

QString awaitingConfirmation()
{
    return translated("All bytes sent. Not done until the destination confirms the file.");
}

QString fileName(const QueueRow &row)
{
    // The view carries its own length and need not end in a null character, hence the size passed
    // along.
    const std::string_view name = PathText::lastComponent(row.sourcePath);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString destinationLine(std::string_view targetPath)
{
    return QStringLiteral("→ ") + QString::fromStdString(PathText::folderOf(targetPath));
}

QString progress(const QueueRow &row)
{
    const QString confirmed = bytes(row.bytesConfirmed);
    if (!row.totalBytes)
        return confirmed;
    return translated("%1 of %2").arg(confirmed, bytes(*row.totalBytes));
}

QString panelBytes(const QueueRow &row)
{
    if (isTerminal(row.state) || row.bytesConfirmed <= 0)
        return {};
    return progress(row);
}

std::optional<QString> reason(const QueueRow &row)
{
    // wasSkipped() is true only with a detail, which is why it may be read here before the test
    // below. A skipped row whose detail is not exactly skippedItemDetail falls through and shows
    // that detail as it is.
    if (row.wasSkipped() && *row.detail == skippedItemDetail)
        return translated("skipped: you chose to keep the file there");
    if (!row.detail)
        return std::nullopt;
    return QString::fromStdString(*row.detail);
}

QStringList shownLines(const QueueRow &row)
{
    QStringList lines{fileName(row), destinationLine(row.targetPath)};
    if (row.isAwaitingConfirmation())
        lines << awaitingConfirmation();
    if (const std::optional<QString> why = reason(row))
        lines << *why;
    return lines;
}

QString toolTip(const QueueRow &row)
{
    return reason(row).value_or(QString());
}

QString accessibleLabel(const QueueRow &row)
{
    QString label = fileName(row) + QStringLiteral(", ") + row.stateText();
    if (row.isAwaitingConfirmation())
        label += QStringLiteral(", ") + awaitingConfirmation();
    if (const std::optional<QString> why = reason(row))
        label += QStringLiteral(", ") + *why;
    return label;
}

Explanation explanation(const QueueRow &row, const QString &sourceSide, const QString &targetSide)
{
    Explanation told;
    const QString name = fileName(row);
    if (row.state == TransferState::failed)
        told.title = translated("%1 failed").arg(name);
    else if (row.state == TransferState::needsAttention)
        told.title = translated("%1 needs attention").arg(name);
    else
        told.title = translated("%1: %2").arg(name, row.stateText());
    told.lines.emplace_back(translated("File"), name);
    if (row.operation == TransferOperation::removeAtDestination) {
        told.lines.emplace_back(translated("Deleting"), onSide(row.targetPath, targetSide));
    } else {
        told.lines.emplace_back(translated("From"), onSide(row.sourcePath, sourceSide));
        told.lines.emplace_back(translated("To"), onSide(row.targetPath, targetSide));
    }
    // The skipped row's reason() has a value, since wasSkipped() requires a detail. Only a failed
    // row's detail is searched for a retry note; in other states, closing brackets stay with the
    // words.
    FailureParts parts;
    if (row.wasSkipped())
        parts.words = reason(row)->toStdString();
    else if (row.detail)
        parts =
            row.state == TransferState::failed ? splitRetryNote(*row.detail) : FailureParts{*row.detail, {}};
    // Without a detail the words are empty, both halves come back empty, and neither line is
    // added.
    const auto [cause, nextStep] = causeAndNextStep(parts.words);
    if (!cause.empty())
        told.lines.emplace_back(translated("Cause"), sentence(cause));
    if (!nextStep.empty())
        told.lines.emplace_back(translated("Next step"), sentence(nextStep));
    if (const QString attempts = attemptsText(row, parts.retryNote); !attempts.isEmpty())
        told.lines.emplace_back(translated("Attempts"), sentence(attempts.toStdString()));
    return told;
}

} // namespace QueueRowText

} // namespace corvane
