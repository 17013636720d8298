#include "Corvane/Profiles/ImportFile.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "TransferCore/Profiles/ProfileImporter.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace corvane::ImportFile {

namespace {

QString tooLargeText(std::int64_t bytes)
{
    return QString::fromStdString(ProfileImportError(ProfileImportError::TooLarge{bytes}).userMessage());
}

} // namespace

QString unreadableText()
{
    return QCoreApplication::translate("ImportFile", "That file could not be read.");
}

std::variant<QByteArray, QString> read(const std::filesystem::path &path)
{
    constexpr std::int64_t limit = ProfileImporter::maxFileBytes;
    // The path is looked at first: opening a FIFO for reading would wait for a writer.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return unreadableText();
    if (named.st_size > limit)
        return tooLargeText(named.st_size);

    FileDescriptor file(
        retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    // What was opened is judged again: the path may name something else by now.
    struct stat opened {};
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return unreadableText();
    if (opened.st_size > limit)
        return tooLargeText(opened.st_size);

    // One byte more than the limit tells a file that grew meanwhile from one that fits.
    QByteArray data(static_cast<qsizetype>(std::max<std::int64_t>(opened.st_size, 0) + 1), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > limit) {
                struct stat grown {};
                ::fstat(file.get(), &grown);
                return tooLargeText(std::max<std::int64_t>(filled, grown.st_size));
            }
            data.resize(std::min<qsizetype>(data.size() * 2, limit + 1));
        }
        const ssize_t count = retryInterrupted([&] {
            return ::read(file.get(), data.data() + filled, static_cast<size_t>(data.size() - filled));
        });
        if (count < 0)
            return unreadableText();
        if (count == 0)
            break;
        filled += count;
    }
    data.truncate(filled);
    return data;
}

} // namespace corvane::ImportFile
