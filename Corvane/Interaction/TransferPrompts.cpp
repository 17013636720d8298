/*
 * Asks what to do with a file that already exists, and whether to connect without encryption. In
 * the conflict view the "newer" tag, the note and the "Replace if newer" button all rest on
 * newerSide() with one shared tolerance, so they agree. The path sits in a read-only text widget
 * that cuts its head to fit two lines and works that out again on each resize. A button passes one
 * value to the answer action and leaves the view open.
 */
#include "Corvane/Interaction/TransferPrompts.h"

#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace corvane {

using namespace PromptParts;

namespace {

// Lays the text out with the same break-anywhere wrapping as HeadElidedText, so the count matches
// what that widget shows.
int lineCount(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine(), which starts where this line ended.
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

// The comparison box: a rounded, lightly filled panel.
class ComparisonBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        // The palette's text colour at 4% opacity (0.1 * 0.4), so the fill follows light and dark
        // themes.
        fill.setAlphaF(0.1 * 0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// One row of the comparison: label, size, date and, on the newer side only, the "newer" tag. Read by
// accessibility as one element.
QWidget *comparisonRow(const QString &title, std::optional<std::int64_t> size, std::optional<Date> date,
                       bool newer)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *name = label(title, TextStyle::callout, Tone::secondary, Wrap::no);
    name->setFixedWidth(100);
    // A missing size is kept apart from a size of zero, which is formatted like other sizes. The
    // decimal point follows the locale.
    const QString sizeText =
        size ? QString::fromStdString(byteCountText(*size, QLocale().decimalPoint().toStdString()))
             : QObject::tr("size unknown");
    const QString dateText = date ? ConflictView::dateText(*date) : QObject::tr("date unknown");
    layout->addWidget(name);
    layout->addWidget(label(sizeText, TextStyle::callout, Tone::primary, Wrap::no));
    layout->addWidget(label(dateText, TextStyle::callout, Tone::primary, Wrap::no));
    QStringList spoken{title, sizeText, dateText};
    if (newer) {
        QLabel *tag = label(QObject::tr("newer"), TextStyle::caption, Tone::primary, Wrap::no);
        QFont bold = tag->font();
        bold.setBold(true);
        tag->setFont(bold);
        tag->setObjectName(QStringLiteral("newer"));
        layout->addWidget(tag);
        spoken << tag->text();
    }
    layout->addStretch();
    // One name carries the row's whole content. A row titled "Arriving" with nothing known reads
    // "Arriving, size unknown, date unknown"; the tag, when present, comes last.
    row->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return row;
}

QWidget *comparisonBox(const ConflictComparison &comparison)
{
    const ConflictComparison::Side side = comparison.newerSide(ConflictView::newerToleranceSeconds);
    auto *box = new ComparisonBox;
    box->setObjectName(QStringLiteral("comparison"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(comparisonRow(QObject::tr("Arriving"), comparison.sourceSize,
                                    comparison.sourceModifiedAt, side == ConflictComparison::Side::source));
    layout->addWidget(comparisonRow(QObject::tr("Already there"), comparison.targetSize,
                                    comparison.targetModifiedAt, side == ConflictComparison::Side::target));
    layout->addWidget(
        label(side == ConflictComparison::Side::indistinguishable
                  ? QObject::tr("Neither is clearly newer. Size and time are what a listing "
                                "reports — they are a hint, not proof that the contents differ.")
                  : QObject::tr("Size and time are what a listing reports. They are a hint, not "
                                "proof that the contents differ."),
              TextStyle::caption, Tone::secondary));
    return box;
}

} // namespace

// Binary search for the longest tail that fits behind an ellipsis. low is a length that fits, or
// 0, and lengths above high do not, on the premise that a longer tail never needs fewer lines.
// With 100 characters of which 37 fit, the middles 50, 25, 37, 43, 40 and 38 lead to 37. Text that
// fits whole comes back unchanged; if no tail fits, the ellipsis stands alone.
QString elideHead(const QString &text, const QFont &font, int width, int lines)
{
    if (lineCount(text, font, width) <= lines)
        return text;
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounded up so that setting low to middle makes progress: with low 4 and high 5, rounding
        // down would give 4 again and never end.
        const qsizetype middle = (low + high + 1) / 2;
        if (lineCount(ellipsis + text.right(middle), font, width) <= lines)
            low = middle;
        else
            high = middle - 1;
    }
    // Never start inside a character made of two code units.
    if (low > 0 && low < text.size() && text.at(text.size() - low).isLowSurrogate())
        --low;
    return ellipsis + text.right(low);
}

// text_ keeps the full path while the document shows the cut one, so a wider widget can bring back
// what a narrow one dropped. The height is one line until the first resize.
HeadElidedText::HeadElidedText(QString text, QWidget *parent) : QPlainTextEdit(parent), text_(std::move(text))
{
    setReadOnly(true);
    // Selected with the mouse only, so no text cursor blinks in a read-only path.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Without a margin the height is a plain multiple of the line spacing, as resizeEvent()
    // computes it.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setFont(monospacedFont(TextStyle::callout));
    setPlainText(text_);
    setFixedHeight(fontMetrics().lineSpacing() + 2);
}

// Fitting the text can change the height, which brings another resize event. At an unchanged width
// that second pass finds the same text and height, so the chain ends.
void HeadElidedText::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A little slack for the cursor's width, which the text layout keeps free at the line's end.
    const QString shown = elideHead(text_, font(), viewport()->width() - 4, 2);
    if (shown != toPlainText())
        setPlainText(shown);
    // The height is held between one and two lines. Two lines at a spacing of 16 give 34.
    const int lines = std::clamp(lineCount(shown, font(), viewport()->width() - 4), 1, 2);
    setFixedHeight(lines * fontMetrics().lineSpacing() + 2);
}

// Withheld only when both sides were compared and neither is clearly newer, since the choice would
// then have nothing to go by. With no comparison at all it is offered.
bool ConflictView::offersReplaceIfNewer(const std::optional<ConflictComparison> &comparison)
{
    return !comparison ||
           comparison->newerSide(newerToleranceSeconds) != ConflictComparison::Side::indistinguishable;
}

// Formats through ICU in its default locale, with a medium date and a short time. Qt's short
// format stands in only if ICU supplies no formatter.
QString ConflictView::dateText(Date date)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format)
        return QLocale().toString(
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count()),
            QLocale::ShortFormat);
    icu::UnicodeString text;
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    format->format(static_cast<UDate>(milliseconds), text, status);
    // Both types hold UTF-16, so the buffer can be read as QChar. The length is passed because the
    // buffer need not end in a null, and QString copies the text before the local UnicodeString
    // goes away.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

ConflictView::ConflictView(const std::string &path, const std::optional<ConflictComparison> &comparison,
                           AnswerAction answer, QWidget *parent)
    : QWidget(parent), answer_(std::move(answer))
{
    QVBoxLayout *layout = column(*this, 520);
    layout->addWidget(label(tr("A file already exists"), TextStyle::headline));
    auto *pathText = new HeadElidedText(QString::fromStdString(path));
    pathText->setObjectName(QStringLiteral("path"));
    layout->addWidget(pathText);
    if (comparison)
        layout->addWidget(comparisonBox(*comparison));
    applyToRest_ = new QCheckBox(tr("Do this for the rest of this job"));
    layout->addWidget(applyToRest_);
    layout->addWidget(
        label(tr("This does not change the setting in Settings."), TextStyle::caption, Tone::secondary));

    // Makes a button that answers with its policy. The checkbox is read at the press, not when the
    // button is made, so its latest state goes along.
    const auto choice = [this](const QString &text, ConflictPolicy policy) {
        QPushButton *choose = button(text);
        connect(choose, &QPushButton::clicked, this, [this, policy] {
            answer_(answer::Conflict{policy, applyToRest_->isChecked()});
        });
        return choose;
    };
    QPushButton *cancel = button(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { answer_(answer::Cancelled{}); });
    QPushButton *skip = choice(tr("Skip"), ConflictPolicy::skip);
    QHBoxLayout *row = buttonRow(cancel, {skip, choice(tr("Keep both"), ConflictPolicy::keepBoth)});
    // The optional choice is added before "Replace", so "Replace" stays last in the row either
    // way.
    if (offersReplaceIfNewer(comparison))
        row->addWidget(choice(tr("Replace if newer"), ConflictPolicy::replaceIfNewer));
    row->addWidget(choice(tr("Replace"), ConflictPolicy::replace));
    layout->addLayout(row);
    // Enter leaves both files as they are; Escape cancels the job.
    makeDefault(*this, *skip);
}

// Cancel is the default button, so Enter declines and a plain connection has to be chosen on
// purpose.
UnencryptedView::UnencryptedView(const std::string &host, AnswerAction answer, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = column(*this, 460);
    layout->addWidget(
        symbolTitle(QStringLiteral("lock.open"), tr("This connection is not encrypted"), warningColor));
    layout->addWidget(
        label(tr("Plain FTP sends your password and your files in the clear. Anyone between this "
                 "computer and %1 can read them.")
                  .arg(QString::fromStdString(host)),
              TextStyle::body));
    layout->addWidget(
        label(tr("If the server offers FTPS, use that instead. Corvane never switches from FTPS "
                 "to FTP on its own."),
              TextStyle::caption, Tone::secondary));
    QPushButton *cancel = button(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [answer] { answer(answer::Cancelled{}); });
    QPushButton *connectPlain = button(tr("Connect without encryption"));
    connect(connectPlain, &QPushButton::clicked, this, [answer] { answer(answer::AcceptUnencrypted{}); });
    layout->addLayout(buttonRow(cancel, {connectPlain}));
    makeDefault(*this, *cancel);
}

} // namespace corvane
