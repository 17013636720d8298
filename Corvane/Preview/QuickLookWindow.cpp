/*
 * Shows one local file at a time in a window that switches between three pages: picture, text and
 * card. showFile puts up the card at once and starts load on the background helper; the outcome
 * comes back to present, which picks the page by the content's kind. Each showFile and each close
 * advances the generation, so a read overtaken by either is dropped when it arrives.
 */
#include "Corvane/Preview/QuickLookWindow.h"

#include "Corvane/Widgets/FileCard.h"
#include "Corvane/Widgets/FittedPicture.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/UnicodeText.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// `bytes` cut to the end of its last whole UTF-8 sequence (at most three bytes go).
std::string_view withoutBrokenTail(std::string_view bytes)
{
    // Walks back over continuation bytes to the last lead byte and compares the length it
    // announces with the bytes present. A tail of E2 82 stops at back = 2 with length 3, so two
    // bytes go; E2 82 AC stops at back = 3 and stays whole.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
        }
    }
    // Three continuation bytes in a row end either a whole four-byte sequence or invalid text,
    // which the UTF-8 check in load sorts out.
    return bytes;
}

} // namespace

QuickLookWindow::Content QuickLookWindow::load(const QString &path)
{
    Content content;
    const QFileInfo info(path);
    if (!info.isFile())
        return content;
    content.size = info.size();

    // The picture is tried first; a null image means the file is not shown as one and goes on to
    // the text test.
    if (QImage picture = readPictureWithin(path, pictureLimit); !picture.isNull()) {
        content.kind = Content::Kind::picture;
        content.picture = std::move(picture);
        return content;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    // One byte beyond the limit tells a file of exactly 1,048,576 bytes, kept whole, from a longer
    // one, which is cut.
    const QByteArray head = file.read(textLimit + 1);
    if (head.isEmpty())
        return content;
    std::string_view bytes(head.constData(), static_cast<std::size_t>(head.size()));
    if (head.size() > textLimit)
        bytes = withoutBrokenTail(bytes.substr(0, textLimit));
    // A zero byte is valid UTF-8, so it needs its own test to keep binary data off the text page.
    if (bytes.find('\0') != std::string_view::npos || !isValidUtf8(bytes))
        return content;
    content.kind = Content::Kind::text;
    content.text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return content;
}

QuickLookWindow::QuickLookWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    resize(720, 540);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    picture_ = new FittedPicture;
    pages_->addWidget(picture_);

    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setFont(PromptParts::monospacedFont(PromptParts::TextStyle::body));
    pages_->addWidget(text_);

    card_ = new FileCard;
    pages_->addWidget(card_);
}

void QuickLookWindow::showFile(const QUrl &url)
{
    url_ = url;
    content_.reset();
    const QString path = url.toLocalFile();
    const QString name = url.hasFragment() ? url.fragment(QUrl::FullyDecoded)
                                           : QFileInfo(path.isEmpty() ? url.path() : path).fileName();
    setWindowTitle(name);
    // Until the file is read, the card with the name alone.
    card_->setFile(name, std::nullopt);
    pages_->setCurrentWidget(card_);
    // Taken before the new read starts, so the ticket of any earlier read is out of date from here
    // on. The stop request alone would not do: load takes no stop token and runs to its end.
    const std::int64_t ticket = generation_.advance();
    reading_.requestStop();
    // A URL that is no local file starts no read: the card with the name stays and contentShown is
    // not emitted.
    if (!path.isEmpty())
        reading_ = runInBackground(
            this, [path](std::stop_token) { return load(path); },
            [this, ticket, path](Outcome<Content> outcome) {
                if (!generation_.isCurrent(ticket))
                    return;
                // A failed read becomes an empty Content, which present shows as a card without a
                // size.
                present(outcome.succeeded() ? std::move(outcome.value()) : Content{});
            });
    show();
    raise();
}

void QuickLookWindow::present(Content content)
{
    content_ = std::move(content);
    switch (content_->kind) {
    case Content::Kind::picture:
        picture_->setPicture(content_->picture);
        pages_->setCurrentWidget(picture_);
        break;
    case Content::Kind::text:
        text_->setPlainText(content_->text);
        pages_->setCurrentWidget(text_);
        break;
    case Content::Kind::other:
        // The name is read back from the card, where showFile put it, because it may come from the
        // URL's fragment and not from the path.
        card_->setFile(card_->nameLabel()->text(), url_.toLocalFile());
        if (content_->size)
            card_->setDetail(QString::fromStdString(
                byteCountText(*content_->size, QLocale().decimalPoint().toStdString())));
        pages_->setCurrentWidget(card_);
        break;
    }
    emit contentShown();
}

void QuickLookWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A read still under way must not fill the closed window or emit contentShown.
    generation_.advance();
    reading_.requestStop();
    emit closed();
}

} // namespace corvane
