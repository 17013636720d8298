/*
 * Shows one local file as a picture, as text or as a card with its details. setFile clears the old
 * preview and puts up a bare card, load probes the file in the background, and present chooses the
 * page from the probe's kind. Text takes one more step: a ViewerModel reads it, and the page
 * appears when loading ends. A generation ticket ties each probe to the path it was started for.
 */
#include "Corvane/Viewer/QuickPreview.h"

#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Widgets/FileCard.h"
#include "Corvane/Widgets/FittedPicture.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

bool isImageType(const QMimeType &type)
{
    const auto image = [](const QString &name) { return name.startsWith(u"image/"); };
    const QStringList ancestors = type.allAncestors();
    return image(type.name()) || std::any_of(ancestors.begin(), ancestors.end(), image);
}

} // namespace

QuickPreview::Probe QuickPreview::load(const QString &path)
{
    Probe probe;
    const QFileInfo info(path);
    // A folder or a missing file returns the empty probe, with neither size nor type.
    if (!info.isFile())
        return probe;
    probe.size = info.size();
    // By the name and the first bytes together.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    probe.typeName = type.comment();
    // Images are tested before text because a type can be both: SVG is an image format written in
    // XML, which can itself descend from text/plain.
    if (isImageType(type)) {
        if (QImage picture = readPictureWithin(path, pictureLimit); !picture.isNull()) {
            probe.kind = Probe::Kind::picture;
            probe.picture = std::move(picture);
        }
        // A picture that could not be read keeps the kind other, so it shows as a card with its
        // size and type.
        return probe;
    }
    if (type.inherits(QStringLiteral("text/plain")))
        probe.kind = Probe::Kind::text;
    return probe;
}

QuickPreview::QuickPreview(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget;
    layout->addWidget(pages_);

    // Added first, the card is the stack's current page from the start.
    card_ = new FileCard;
    pages_->addWidget(card_);

    picture_ = new FittedPicture;
    pages_->addWidget(picture_);

    textView_ = new QPlainTextEdit;
    textView_->setReadOnly(true);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setFont(PromptParts::monospacedFont(PromptParts::TextStyle::callout));
    textView_->document()->setDocumentMargin(8);
    pages_->addWidget(textView_);
}

QuickPreview::~QuickPreview() = default;

void QuickPreview::setFile(const QString &path, std::shared_ptr<FileService> service)
{
    if (path == path_)
        return;
    path_ = path;
    // load ignores its stop token, so a probe under way may run on; the new ticket makes its
    // answer stale.
    const std::int64_t ticket = generation_.advance();
    probing_.requestStop();
    // Destroying the model also ends its connection, so the old file's text cannot reach the
    // cleared view.
    text_.reset();
    textView_->clear();
    picture_->setPicture(QImage());
    shownKind_.reset();
    // Until the file has been looked at, the card with the name alone.
    card_->setFile(QFileInfo(path).fileName(), path.isEmpty() ? std::nullopt : std::optional(path));
    pages_->setCurrentWidget(card_);
    if (path.isEmpty())
        return;
    ++loadCount_;
    probing_ = runInBackground(
        this, [path](std::stop_token) { return load(path); },
        [this, ticket, service = std::move(service)](Outcome<Probe> outcome) {
            // A failed probe becomes an empty one, which leaves the card without details.
            if (generation_.isCurrent(ticket))
                present(outcome.succeeded() ? std::move(outcome.value()) : Probe{}, service);
        });
}

void QuickPreview::present(Probe probe, const std::shared_ptr<FileService> &service)
{
    switch (probe.kind) {
    case Probe::Kind::picture:
        picture_->setPicture(std::move(probe.picture));
        shownKind_ = Probe::Kind::picture;
        pages_->setCurrentWidget(picture_);
        emit previewShown();
        return;
    case Probe::Kind::text:
        // The viewer's first window, decoded as the viewer decodes it.
        text_ = std::make_unique<ViewerModel>(QFileInfo(path_).fileName(), path_.toStdString(), service);
        connect(text_.get(), &ViewerModel::changed, this, [this](ViewerModel::Field field) {
            // The field changes when loading starts as well; only its end brings up the text.
            if (field == ViewerModel::Field::isLoading && !text_->isLoading())
                showText();
        });
        // Started after the connection is made, so a load that ends at once is not missed.
        // shownKind_ stays empty until then.
        text_->start();
        return;
    case Probe::Kind::other:
        break;
    }
    QStringList details;
    if (probe.size)
        details << QString::fromStdString(byteCountText(*probe.size, QLocale().decimalPoint().toStdString()));
    if (!probe.typeName.isEmpty())
        details << probe.typeName;
    // A missing size or type adds no empty line. The card is already the current page, since
    // setFile put it there.
    card_->setDetail(details.join(QStringLiteral("\n")));
    shownKind_ = Probe::Kind::other;
    emit previewShown();
}

void QuickPreview::showText()
{
    // Filled before the page is switched, so the view does not appear empty first.
    textView_->setPlainText(text_->text());
    pages_->setCurrentWidget(textView_);
    shownKind_ = Probe::Kind::text;
    emit previewShown();
}

} // namespace corvane
