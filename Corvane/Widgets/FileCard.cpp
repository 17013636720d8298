/*
 * Stacks an icon, a name and a detail line, centred vertically by equal stretches above and below.
 * The card starts empty; setFile fills it and clears the detail, so setDetail has to come after
 * it.
 */
#include "Corvane/Widgets/FileCard.h"

#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

FileCard::FileCard(QWidget *parent) : QWidget(parent)
{
    auto *card = new QVBoxLayout(this);
    card->addStretch(1);
    icon_ = new FileIcon(RemoteEntry::Kind::file, QString(), std::nullopt);
    // The icon's own size hint is only 16 by 16, so the larger side is fixed here.
    icon_->setFixedSize(iconSide, iconSide);
    card->addWidget(icon_, 0, Qt::AlignHCenter);
    name_ = PromptParts::label(QString(), PromptParts::TextStyle::headline);
    name_->setAlignment(Qt::AlignHCenter);
    card->addWidget(name_);
    detail_ = PromptParts::label(QString(), PromptParts::TextStyle::body, PromptParts::Tone::secondary);
    detail_->setAlignment(Qt::AlignHCenter);
    card->addWidget(detail_);
    card->addStretch(1);
}

void FileCard::setFile(const QString &name, std::optional<QString> localPath)
{
    icon_->setEntry(RemoteEntry::Kind::file, name, std::move(localPath));
    name_->setText(name);
    // The previous file's detail must not stay under the new name.
    detail_->clear();
}

void FileCard::setDetail(const QString &detail)
{
    detail_->setText(detail);
}

} // namespace corvane
