#include "Corvane/WhatsNew/WhatsNewSheet.h"

#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

using PromptParts::TextStyle;
using PromptParts::Tone;

namespace {

// The second title size of the platform's text styles, against its body size.
constexpr double titleScale = 17.0 / 13.0;

// A scroll area that asks for the height its column needs at a given width, so that the sheet grows with
// its notes up to its maximum height and scrolls beyond it.
class FittingScrollArea : public QScrollArea {
public:
    void fitWidth(int width) { fittedWidth_ = width; }

    QSize sizeHint() const override
    {
        const QSize base = QScrollArea::sizeHint();
        const QWidget *content = widget();
        if (!content || !content->hasHeightForWidth())
            return base;
        return {base.width(), content->heightForWidth(fittedWidth_) + 2 * frameWidth()};
    }

private:
    int fittedWidth_ = 0;
};

QWidget *noteRow(const ReleaseNotes::Item &item, const std::string &language, qreal pixelRatio)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    const QString title = QString::fromStdString(item.title.localized(language));
    auto *titleLabel = PromptParts::label(title, TextStyle::body);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);

    // The star sits on the title's first line, as small as a glyph of it.
    const int lineHeight = titleLabel->fontMetrics().height();
    const int edge = std::max(8, lineHeight * 3 / 4);
    auto *star = new QLabel;
    star->setPixmap(SymbolIcons::tinted(QString::fromLatin1(WhatsNewSheet::symbolName), QSize(edge, edge),
                                        pixelRatio,
                                        row->palette().color(QPalette::Active, QPalette::Highlight)));
    star->setFixedSize(edge, lineHeight);
    star->setAlignment(Qt::AlignCenter);
    layout->addWidget(star, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(titleLabel);
    QString spoken = title;
    if (item.detail) {
        const QString detail = QString::fromStdString(item.detail->localized(language));
        texts->addWidget(PromptParts::label(detail, TextStyle::body, Tone::secondary));
        spoken += QStringLiteral(", ") + detail;
    }
    layout->addLayout(texts, 1);
    // Read as one element: its texts, without the star.
    row->setAccessibleName(spoken);
    return row;
}

QWidget *releaseColumn(const WhatsNewModel &model, qreal pixelRatio)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // A little room before the scroll bar, when there is one.
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(18);
    const bool withHeaders = model.releases().size() >= 2;
    for (const ReleaseNotes::Release &release : model.releases()) {
        auto *group = new QVBoxLayout;
        group->setSpacing(10);
        if (withHeaders)
            group->addWidget(PromptParts::label(
                WhatsNewSheet::tr("Version %1").arg(QString::fromStdString(release.version)),
                TextStyle::headline, Tone::secondary));
        for (const ReleaseNotes::Item &item : release.items)
            group->addWidget(noteRow(item, model.language(), pixelRatio));
        column->addLayout(group);
    }
    column->addStretch(1);
    return content;
}

} // namespace

WhatsNewSheet::WhatsNewSheet(WhatsNewModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setWindowTitle(tr("What's New in Corvane"));
    setFixedWidth(sheetWidth);
    setMinimumHeight(minimumSheetHeight);
    setMaximumHeight(maximumSheetHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    title_ = PromptParts::label(
        tr("What's New in Corvane %1").arg(QString::fromStdString(model.currentVersion())), TextStyle::body);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * titleScale);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_);

    auto *notes = new FittingScrollArea;
    notes_ = notes;
    // The column takes the sheet's width inside its margins while it needs no scroll bar.
    notes->fitWidth(sheetWidth - layout->contentsMargins().left() - layout->contentsMargins().right());
    notes_->setWidgetResizable(true);
    notes_->setFrameShape(QFrame::NoFrame);
    notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    notes_->setWidget(releaseColumn(model, devicePixelRatioF()));
    layout->addWidget(notes_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    continue_ = new QPushButton(tr("Continue"));
    continue_->setDefault(true);
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
    connect(continue_, &QPushButton::clicked, this, [this] {
        accept();
        model_.setReleases({});
    });

    resize(sheetWidth, std::clamp(sizeHint().height(), minimumSheetHeight, maximumSheetHeight));
}

} // namespace corvane
