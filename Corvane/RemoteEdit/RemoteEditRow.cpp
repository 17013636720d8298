/*
 * Draws one remotely edited file as a row and keeps it current. The constructor builds the fixed
 * widgets once and fills them through showTexts, showSymbol and showChoices; after that the item's
 * changed signal reaches follow, which runs the same three again. Static functions map the status
 * to words, symbol, colour and buttons, so the display follows from the item's present state. A
 * press leaves through the callback given at construction, and the row itself changes only when
 * the item reports a new status or session.
 */
#include "Corvane/RemoteEdit/RemoteEditRow.h"

#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/PathText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using Kind = RemoteEditStatus::Kind;
using Choice = RemoteEditRow::Choice;
using PromptParts::TextStyle;
using PromptParts::Tone;

// The blue of work that goes as it should.
const QColor progressColor{0, 122, 255};

// The status text keeps to this width, so that a long failure wraps instead of pushing the file's name out
// of sight (the sheet is 600 wide).
constexpr int statusWidth = 240;

// The small indicator shown while a file is sent.
constexpr int busySide = 16;

} // namespace

// The callback is called without a test for emptiness, so the caller must pass a callable one. The
// labels and the choice row must exist before the three show functions run, since those write to
// them unchecked.
RemoteEditRow::RemoteEditRow(RemoteEditItem &item, Chosen chosen, QWidget *parent)
    : QWidget(parent), item_(item), chosen_(std::move(chosen))
{
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(10, 8, 10, 8);
    lines->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    symbol_ = new QLabel;
    symbol_->setAccessibleName(QString()); // the status text says it in words
    first->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    name_ = new ElidedLabel(Qt::ElideMiddle);
    name_->setFont(PromptParts::font(TextStyle::body));
    names->addWidget(name_);
    server_ = new ElidedLabel(Qt::ElideLeft);
    server_->setFont(PromptParts::font(TextStyle::caption));
    // The palette is copied, changed and set back, so the secondary colour applies to this label
    // and the row's other labels keep theirs.
    QPalette secondary = server_->palette();
    secondary.setColor(QPalette::WindowText, PromptParts::secondaryColor(secondary));
    server_->setPalette(secondary);
    names->addWidget(server_);
    // The names get the only stretch in this line, so they take the width that the symbol and the
    // status leave over and elide within it.
    first->addLayout(names, 1);
    status_ = PromptParts::label(QString(), TextStyle::caption, Tone::secondary);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setMaximumWidth(statusWidth);
    first->addWidget(status_, 0, Qt::AlignVCenter);
    lines->addLayout(first);

    choiceRow_ = new QHBoxLayout;
    choiceRow_->setSpacing(6);
    lines->addLayout(choiceRow_);

    connect(&item_, &RemoteEditItem::changed, this, &RemoteEditRow::follow);
    showTexts();
    showSymbol();
    showChoices();
}

QString RemoteEditRow::fileName(const RemoteEditSession &session)
{
    return QString::fromStdString(std::string(PathText::lastComponent(session.remotePath)));
}

QString RemoteEditRow::serverLine(const RemoteEditItem &item)
{
    return item.serverName() + QStringLiteral(" — ") + QString::fromStdString(item.session().remotePath);
}

QString RemoteEditRow::statusText(const RemoteEditStatus &status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added; the empty return below serves only a value outside the
    // enumeration.
    switch (status.kind) {
    case Kind::editing:
        return tr("open in your editor");
    case Kind::uploading:
        return tr("sending");
    case Kind::synced:
        return tr("saved on the server");
    case Kind::conflict:
        return tr("changed on the server since you opened it");
    case Kind::remoteGone:
        return tr("no longer on the server");
    case Kind::unsent:
        return tr("changes not sent");
    case Kind::failed:
        return status.failure;
    }
    return {};
}

QString RemoteEditRow::symbolName(Kind kind)
{
    switch (kind) {
    case Kind::editing:
        return QStringLiteral("pencil.circle");
    case Kind::uploading:
        return QStringLiteral("arrow.up.circle");
    case Kind::synced:
        return QStringLiteral("checkmark.circle");
    case Kind::conflict:
    case Kind::remoteGone:
        return QStringLiteral("exclamationmark.triangle");
    case Kind::unsent:
    case Kind::failed:
        return QStringLiteral("exclamationmark.circle");
    }
    return {};
}

QColor RemoteEditRow::symbolColor(Kind kind)
{
    switch (kind) {
    case Kind::editing:
    case Kind::uploading:
        return progressColor;
    case Kind::synced:
        return PromptParts::successColor;
    case Kind::conflict:
    case Kind::remoteGone:
    case Kind::unsent:
    case Kind::failed:
        return PromptParts::warningColor;
    }
    return {};
}

// The list holds only what differs between states. For a conflict, showChoices puts "Open again"
// in front of these three, which makes four buttons.
QList<Choice> RemoteEditRow::choicesAfterOpen(Kind kind)
{
    switch (kind) {
    case Kind::editing:
    case Kind::synced:
        return {Choice::done};
    case Kind::uploading:
        return {};
    case Kind::conflict:
        return {Choice::replaceTheirs, Choice::keepBoth, Choice::discard};
    case Kind::remoteGone:
        return {Choice::putBack, Choice::discard};
    case Kind::unsent:
    case Kind::failed:
        return {Choice::sendNow, Choice::discard};
    }
    return {};
}

QString RemoteEditRow::choiceTitle(Choice choice)
{
    switch (choice) {
    case Choice::openAgain:
        return tr("Open again");
    case Choice::done:
        return tr("Done");
    case Choice::sendNow:
        return tr("Send now");
    case Choice::replaceTheirs:
        return tr("Replace theirs with mine");
    case Choice::putBack:
        return tr("Put my file back");
    case Choice::keepBoth:
        return tr("Keep both");
    case Choice::discard:
        return tr("Discard my changes");
    }
    return {};
}

QList<QPushButton *> RemoteEditRow::buttons() const
{
    // The layout also holds the trailing stretch, whose widget() is null, and at times the busy
    // indicator; the cast yields null for both, so only buttons are collected.
    QList<QPushButton *> shown;
    for (int index = 0; index < choiceRow_->count(); ++index)
        if (auto *pushButton = qobject_cast<QPushButton *>(choiceRow_->itemAt(index)->widget()))
            shown.append(pushButton);
    return shown;
}

QPushButton *RemoteEditRow::button(Choice choice) const
{
    // The choice is read back from the property showChoices stored on the button, so the lookup
    // does not depend on the translated title. Replaced buttons have already left the layout and
    // are not found.
    for (QPushButton *shown : buttons())
        if (shown->property("choice").value<Choice>() == choice)
            return shown;
    return nullptr;
}

bool RemoteEditRow::showsBusyIndicator() const
{
    return busy_ != nullptr;
}

void RemoteEditRow::follow(RemoteEditItem::Field field)
{
    // A new session matters as well as a new status, because the name and the server line are read
    // from its remote path.
    if (field != RemoteEditItem::Field::status && field != RemoteEditItem::Field::session)
        return;
    showTexts();
    showSymbol();
    showChoices();
}

// The status label's minimum width follows its text: one that measures 100 pixels gets 102, while
// one of 500 gets 240, which is also its maximum, so it has to wrap.
void RemoteEditRow::showTexts()
{
    const QString name = fileName(item_.session());
    const QString server = serverLine(item_);
    const QString status = statusText(item_.status());
    name_->setFullText(name);
    name_->setToolTip(name);
    server_->setFullText(server);
    server_->setToolTip(server);
    status_->setText(status);
    // A wrapping label asks for little width; a short status keeps to one line, a long one wraps.
    status_->setMinimumWidth(std::min(status_->fontMetrics().horizontalAdvance(status) + 2, statusWidth));
    setAccessibleName(name + QStringLiteral(", ") + server + QStringLiteral(", ") + status);
}

void RemoteEditRow::showSymbol()
{
    const Kind kind = item_.status().kind;
    shownSymbol_ = symbolName(kind);
    // The symbol is sized from the body font, so it grows with the text beside it: a font height
    // of 16 gives a square of 22.
    const int edge = QFontMetrics(PromptParts::font(TextStyle::body)).height() + 6;
    symbol_->setPixmap(
        SymbolIcons::tinted(shownSymbol_, QSize(edge, edge), devicePixelRatioF(), symbolColor(kind)));
}

void RemoteEditRow::showChoices()
{
    const Kind kind = item_.status().kind;
    // Rebuilding only on a new kind keeps the present buttons, and any keyboard focus on them,
    // when just the failure text or the session changes. The optional starts empty and equals no
    // kind, so the first call always builds.
    if (shownChoices_ == kind)
        return;
    shownChoices_ = kind;
    // takeAt hands over the layout item but deleting that item does not delete its widget, so the
    // two are released separately. Hiding comes first because deleteLater leaves the widget alive
    // until control returns to the event loop.
    while (QLayoutItem *old = choiceRow_->takeAt(0)) {
        if (QWidget *widget = old->widget()) {
            widget->hide();
            widget->deleteLater(); // a button may be the one whose press led here
        }
        delete old;
    }
    // The old indicator, if there was one, was among the widgets just released; clearing the
    // pointer keeps showsBusyIndicator from reporting it.
    busy_ = nullptr;

    QList<Choice> choices{Choice::openAgain};
    choices.append(choicesAfterOpen(kind));
    const QFont callout = PromptParts::font(TextStyle::callout);
    for (const Choice choice : choices) {
        QPushButton *pushButton = PromptParts::button(choiceTitle(choice));
        pushButton->setFont(callout);
        pushButton->setProperty("choice", QVariant::fromValue(choice));
        if (choice == Choice::discard)
            PromptParts::styleDestructive(*pushButton);
        // The choice is captured by value because the loop variable ends with each pass. With the
        // row as context, the connection ends when the row is destroyed.
        connect(pushButton, &QPushButton::clicked, this, [this, choice] { chosen_(item_, choice); });
        choiceRow_->addWidget(pushButton);
    }
    if (kind == Kind::uploading) {
        auto *indicator = new BusyIndicator;
        indicator->setFixedSize(busySide, busySide);
        indicator->setAccessibleName(statusText(item_.status()));
        busy_ = indicator;
        choiceRow_->addWidget(indicator, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so the buttons stay together at the start of the row. It
    // is removed with the rest at the next rebuild and has to be added again each time.
    choiceRow_->addStretch(1);
}

} // namespace corvane
