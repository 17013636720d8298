#pragma once

// The question put before a server file is copied to this computer to be previewed: a window-modal message
// box titled "Download this file to preview it?" with "Download and preview" and "Cancel". GUI thread only.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace corvane {

// The question's message: the name and size of the file (none when the server did not report the size).
QString previewPromptMessage(const QString &name, std::optional<std::int64_t> size);

// Opens the question on `parent` and returns at once. `answer` runs exactly once: true for "Download and
// preview", false for "Cancel", Escape or any other way the box closes (also when `parent` goes first). The
// box deletes itself once closed.
QMessageBox *askToDownloadForPreview(QWidget *parent, const QString &name, std::optional<std::int64_t> size,
                                     std::function<void(bool download)> answer);

} // namespace corvane
