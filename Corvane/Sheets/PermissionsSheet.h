#pragma once

// The sheet that edits the nine permission bits of one entry (read, write and execute for the owner, the
// group and everyone else) as a grid of check boxes, shows the mode in octal, and hands it to the opener's
// action. Bits outside the nine (set-user-ID, set-group-ID, sticky, file-type bits) pass back exactly as
// they came in. The action runs on the background helper (or, awaited, is started on the GUI thread and
// reports later); its failure shows in red and the sheet stays open. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;

namespace corvane {

class PermissionsSheet : public SheetFrame {
    Q_OBJECT
public:
    // Runs on the background helper with the whole mode; none on success, else the text to show.
    using Apply = std::function<std::optional<QString>(std::uint16_t mode)>;

    // The mode an entry opens with when its listing reported no permissions.
    static constexpr std::uint16_t defaultMode = 0644;

    // Runs on the GUI thread with the whole mode and returns the work's future: none on success, else the
    // text to show.
    using AwaitedApply = std::function<QFuture<std::optional<QString>>(std::uint16_t mode)>;

    PermissionsSheet(const QString &entryName, std::uint16_t mode, Apply onApply, QWidget *parent = nullptr);
    PermissionsSheet(const QString &entryName, std::uint16_t mode, AwaitedApply onApply,
                     QWidget *parent = nullptr);

    std::uint16_t mode() const { return mode_; }
    // The box of one bit, named for its class and access ("Owner Read", ...); row-major, owner read first.
    QCheckBox *checkBox(int index) const { return boxes_[index]; }
    QCheckBox *checkBox(const QString &accessibleName) const;
    QLabel *modeLabel() const { return modeLabel_; }

    static QString modeText(std::uint16_t mode);

private:
    Apply onApply_;
    AwaitedApply awaitedApply_;
    std::uint16_t mode_ = 0;
    std::array<QCheckBox *, 9> boxes_{};
    QLabel *modeLabel_ = nullptr;
};

} // namespace corvane
