#include "Corvane/Queue/QueueRowText.h"

#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/PathText.h"

#include <QCoreApplication>
#include <QLocale>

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

} // namespace

QString QueueRow::stateText() const
{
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
        return translated("cancelled");
    }
    return {};
}

bool QueueRow::isAwaitingConfirmation() const
{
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

QString accessibleLabel(const QueueRow &row)
{
    QString label = fileName(row) + QStringLiteral(", ") + row.stateText();
    if (row.isAwaitingConfirmation())
        label += QStringLiteral(", ") + awaitingConfirmation();
    if (row.detail)
        label += QStringLiteral(", ") + QString::fromStdString(*row.detail);
    return label;
}

} // namespace QueueRowText

} // namespace corvane
