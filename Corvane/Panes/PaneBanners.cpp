/*
 * Builds two small widgets out of labels and turns a failure category or a count into the words
 * they show. The labels are the only state: setCount and setFailure write into them, and text(),
 * title() and message() read the same labels back. Both widgets start with empty labels, so the
 * setter has to run before there is anything to read. Wording passes through one translation
 * helper. Presses of the button leave as a signal and change nothing here.
 */
#include "Corvane/Panes/PaneBanners.h"

#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Listing/CountText.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {
namespace {

QString translated(const char *text)
{
    // The context name is part of the key a translation is stored under, so changing it here alone
    // would make these texts fall back to the source wording.
    return QCoreApplication::translate("PaneBanners", text);
}

// The type of secondary lines: one point under the body text.
QFont calloutFont(const QWidget &widget)
{
    // A font sized in pixels reports a point size of -1 and is returned unchanged; a body of 13
    // points gives 12.
    QFont font = widget.font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 1);
    return font;
}

// The yellow of the banner, at 15 % opacity over whatever lies under it.
constexpr QColor bannerTint(255, 204, 0, 38);

} // namespace

QString listingFailureTitle(TransferErrorCategory category)
{
    // There is no default case, so a compiler can warn when a new category lacks a title. The
    // return after the switch serves a value outside the named ones and gives it the title of
    // protocolFailure.
    switch (category) {
    case TransferErrorCategory::network:
        return translated("The connection dropped");
    case TransferErrorCategory::authentication:
        return translated("Sign-in was rejected");
    case TransferErrorCategory::trust:
        return translated("The server's identity could not be trusted");
    case TransferErrorCategory::permissionDenied:
        return translated("You do not have permission to open this folder");
    case TransferErrorCategory::notFound:
        return translated("This folder no longer exists");
    case TransferErrorCategory::quotaOrSpace:
        return translated("There is no space left");
    case TransferErrorCategory::unsupportedOperation:
        return translated("This server cannot list that");
    case TransferErrorCategory::protocolFailure:
        return translated("The server sent something unexpected");
    case TransferErrorCategory::localFilesystem:
        return translated("The disk reported an error");
    case TransferErrorCategory::cancelled:
        return translated("Cancelled");
    case TransferErrorCategory::timedOut:
        return translated("The server did not answer");
    }
    return translated("The server sent something unexpected");
}

UnreadableNamesBanner::UnreadableNamesBanner(QWidget *parent) : QWidget(parent), text_(new QLabel)
{
    auto *icon = new QLabel;
    // The symbol is as tall as one line of the banner's own font, so aligned to the top it sits
    // beside the first line when the text wraps.
    const int side = fontMetrics().height();
    icon->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"), QSize(side, side),
                                        devicePixelRatioF(), palette().color(QPalette::WindowText)));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(calloutFont(*this));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The labels were made without a parent. Adding the row to the column, which belongs to this
    // widget, hands them over, and the widget then deletes them.
    column->addLayout(row);
    column->addWidget(divider);
    setToolTip(translated("The names are probably in a character set other than UTF-8. Copying, deleting or "
                          "synchronising the whole folder refuses to run rather than skip them."));
}

void UnreadableNamesBanner::setCount(std::int64_t count, Place place)
{
    // The form is chosen and translated with %1 still in it and the number goes in afterwards, so
    // the lookup key is the same for different counts. With 3 on a server the text reads "3 names
    // on this server could not be read and are not shown."
    const std::string_view text =
        place == Place::server
            ? pluralForm(count, "%1 name on this server could not be read and is not shown.",
                         "%1 names on this server could not be read and are not shown.")
            : pluralForm(count, "%1 name in this folder could not be read and is not shown.",
                         "%1 names in this folder could not be read and are not shown.");
    text_->setText(translated(text.data()).arg(static_cast<qlonglong>(count)));
}

QString UnreadableNamesBanner::text() const
{
    return text_->text();
}

void UnreadableNamesBanner::paintEvent(QPaintEvent *)
{
    // The tint is translucent and is laid over what the parent has painted; the child labels are
    // painted after it and so stay at full strength.
    QPainter painter(this);
    painter.fillRect(rect(), bannerTint);
}

ListingFailureView::ListingFailureView(QWidget *parent)
    : QWidget(parent), title_(new QLabel), message_(new QLabel),
      tryAgain_(new QPushButton(translated("Try again")))
{
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    message_->setFont(calloutFont(*this));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // A palette role rather than a fixed colour, so the message follows a change between light and
    // dark.
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Inside a dialog a push button is autoDefault unless told otherwise, and Return could then
    // press it.
    tryAgain_->setAutoDefault(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(title_);
    column->addWidget(message_);
    column->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    connect(tryAgain_, &QPushButton::clicked, this, &ListingFailureView::tryAgain);
}

// Sets both labels together, so a title never stands over the message of an earlier failure. An
// empty message hides its label, and the layout then closes the gap between the title and the
// button.
void ListingFailureView::setFailure(TransferErrorCategory category, const QString &message)
{
    title_->setText(listingFailureTitle(category));
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}

QString ListingFailureView::title() const
{
    return title_->text();
}

QString ListingFailureView::message() const
{
    return message_->text();
}

} // namespace corvane
