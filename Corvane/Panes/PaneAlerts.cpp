/*
 * Builds the texts and message boxes with which a pane asks about deletions and reports failures.
 * Both delete boxes take their text from makeQuestion and withNames and their buttons from
 * addButtons, which makes Delete or Cancel the default according to how final the deletion is. The
 * boxes are returned without being shown, so the caller opens them, and deleteButton finds the
 * delete button again by the object name addButtons gave it. Names and messages are set as plain
 * text, so markup in them is not interpreted.
 */
#include "Corvane/Panes/PaneAlerts.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <set>

namespace corvane::PaneAlerts {
namespace {

// Looks texts up in the "PaneView" context, whereas the counted texts use "PaneAlerts"; a
// translation filed under the wrong one is not found.
QString translated(const char *text)
{
    return QCoreApplication::translate("PaneView", text);
}

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// "<count> <what>: " (`one` or `other` by the count) and at most two of the texts, distinct, in ascending
// order, joined with "; ", then ".".
QString countedTexts(const char *one, const char *other, const std::vector<std::string> &texts)
{
    // The set removes duplicates and sorts, but the count below is of all texts: "b", "a", "a"
    // reads as 3 with "a; b". Beyond two distinct texts the rest are left out.
    const std::set<std::string> distinct(texts.begin(), texts.end());
    QStringList shown;
    for (const std::string &text : distinct) {
        if (shown.size() == 2)
            break;
        shown.append(qt(text));
    }
    // The count is already in place of %1 here, so this arg() fills %2.
    return CountWords::counted("PaneAlerts", static_cast<std::int64_t>(texts.size()), one, other)
        .arg(shown.join(QStringLiteral("; ")));
}

// Starts without buttons, which addButtons must supply. The box belongs to `parent`; with a null
// parent the caller has to delete it.
QMessageBox *makeQuestion(const QString &question, const QString &explanation, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"), question,
                                QMessageBox::NoButton, parent);
    // Left to itself, QMessageBox guesses the format, and an entry named "<b>x</b>" could show up
    // as bold text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    PromptParts::setPlainInformativeText(*box, explanation);
    return box;
}

// The explanation under a question about several entries, after a line that names them: the first five in the
// order given, then how many more. One entry is named in the question itself.
QString withNames(const std::vector<RemoteEntry> &entries, const QString &explanation)
{
    // Seven entries give five names followed by "and 2 more"; exactly five give just the names.
    constexpr std::size_t shownNames = 5;
    if (entries.size() < 2)
        return explanation;
    QStringList names;
    for (std::size_t index = 0; index < std::min(entries.size(), shownNames); ++index)
        names.append(qt(entries[index].name));
    QString line = names.join(QStringLiteral(", "));
    if (entries.size() > shownNames)
        line = translated("%1 and %2 more").arg(line).arg(entries.size() - shownNames);
    return line + QStringLiteral("\n\n") + explanation;
}

// Adds the two buttons: `defaultIsDelete` decides which one Return presses. The other is bound to no key but
// its own: Cancel always answers Escape.
void addButtons(QMessageBox &box, const QString &deleteTitle, QMessageBox::ButtonRole deleteRole,
                bool defaultIsDelete)
{
    QPushButton *remove = box.addButton(deleteTitle, deleteRole);
    // deleteButton searches for this name, so the two must change together.
    remove->setObjectName(QStringLiteral("delete"));
    QPushButton *cancel = box.addButton(translated("Cancel"), QMessageBox::RejectRole);
    if (deleteRole == QMessageBox::DestructiveRole)
        PromptParts::styleDestructive(*remove);
    QPushButton *chosen = defaultIsDelete ? remove : cancel;
    QPushButton *other = defaultIsDelete ? cancel : remove;
    // Push buttons in a dialog are auto-default from the start, and a focused one would take
    // Return for itself. Clearing the flag here leaves Return with the chosen button even while
    // the other has the focus.
    other->setAutoDefault(false);
    chosen->setAutoDefault(true);
    box.setDefaultButton(chosen);
    box.setEscapeButton(cancel);
}

} // namespace

// The Trash needs all three conditions: a local pane, a place outside any archive, and a Trash to
// move to. A local entry inside an archive is therefore permanent even where a Trash exists.
DeletePresentation deletePresentation(bool isRemote, bool insideArchive, bool hasTrash)
{
    if (isRemote || insideArchive || !hasTrash)
        return DeletePresentation::permanent;
    return DeletePresentation::trash;
}

// One entry is asked about by name, any other number by count; an empty list would read as 0
// items.
QString deleteQuestion(const std::vector<RemoteEntry> &entries)
{
    if (entries.size() == 1)
        return translated("Delete %1?").arg(qt(entries.front().name));
    return translated("Delete %1 items?").arg(entries.size());
}

// Follows the same one-or-count rule as deleteQuestion, with wording that rules out the Trash.
QString permanentDeleteQuestion(const std::vector<RemoteEntry> &entries)
{
    if (entries.size() == 1)
        return translated("Delete %1 for good?").arg(qt(entries.front().name));
    return translated("Delete %1 items for good?").arg(entries.size());
}

QString lockNotice(const std::string &location)
{
    // Shows just the last component of the location, which keeps the notice short for deep paths.
    return translated("This tab is locked to %1. Unlock it from the tab's menu to go elsewhere.")
        .arg(qt(lastPathComponent(location)));
}

// Sums up a batch of attribute changes, or gives none when nothing failed or was skipped, so full
// success needs no message. Three changed, one failed and two not attempted give three sentences
// in that order, joined by spaces.
std::optional<QString> attributeSummary(const std::vector<AttributeChange::Result> &results)
{
    using Kind = AttributeChange::Outcome::Kind;
    std::size_t changed = 0;
    std::vector<std::string> failed;
    std::vector<std::string> notAttempted;
    // Successes need only a number, while the other two outcomes keep their texts so that the
    // summary can quote the reasons.
    for (const AttributeChange::Result &result : results) {
        switch (result.outcome.kind) {
        case Kind::changed:
            ++changed;
            break;
        case Kind::failed:
            failed.push_back(result.outcome.text);
            break;
        case Kind::notAttempted:
            notAttempted.push_back(result.outcome.text);
            break;
        }
    }
    if (failed.empty() && notAttempted.empty())
        return std::nullopt;
    // The changed count comes first even when it is zero, so a complete failure is stated as such.
    QStringList parts{CountWords::counted("PaneAlerts", static_cast<std::int64_t>(changed),
                                          "%1 item changed.", "%1 items changed.")};
    if (!failed.empty())
        parts.append(countedTexts("%1 failed: %2.", "%1 failed: %2.", failed));
    if (!notAttempted.empty())
        parts.append(countedTexts("%1 was not attempted: %2.", "%1 were not attempted: %2.", notAttempted));
    return parts.join(QLatin1Char(' '));
}

// The explanation is the same for both presentations; what differs is the buttons.
QMessageBox *makeDeleteConfirmation(const std::vector<RemoteEntry> &entries, DeletePresentation presentation,
                                    QWidget *parent)
{
    QMessageBox *box = makeQuestion(
        deleteQuestion(entries),
        withNames(entries, translated("Items are moved to the Trash where the location supports it. On a "
                                      "server there is no undo.")),
        parent);
    // A permanent deletion gets the destructive role and styling, and Return cancels. A move to
    // the Trash gets the accept role, and Return confirms it.
    const bool permanent = presentation == DeletePresentation::permanent;
    addButtons(*box, translated("Delete"), permanent ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole,
               !permanent);
    return box;
}

// Takes no presentation because this deletion always bypasses the Trash, so Return always means
// Cancel.
QMessageBox *makePermanentDeleteConfirmation(const std::vector<RemoteEntry> &entries, QWidget *parent)
{
    QMessageBox *box = makeQuestion(
        permanentDeleteQuestion(entries),
        withNames(entries, translated("This does not go to the Trash and cannot be undone. A file's "
                                      "contents are not overwritten, so this is not a secure erase.")),
        parent);
    addButtons(*box, translated("Delete without the Trash"), QMessageBox::DestructiveRole, false);
    return box;
}

// Null for a box that did not get its buttons from addButtons, such as the failure alert.
QAbstractButton *deleteButton(const QMessageBox &box)
{
    return box.findChild<QPushButton *>(QStringLiteral("delete"));
}

// Comes with the headline only; setFailureText adds the details beneath it. Its single button, OK,
// also answers Escape.
QMessageBox *makeFailureAlert(QWidget *parent)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"),
                                  translated("The operation did not finish"), QMessageBox::Ok, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    return alert;
}

// Separate from makeFailureAlert so that the details can be set once the box exists, and kept as
// plain text because they may quote names.
void setFailureText(QMessageBox &alert, const QString &text)
{
    PromptParts::setPlainInformativeText(alert, text);
}

} // namespace corvane::PaneAlerts
