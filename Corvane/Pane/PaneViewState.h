#pragma once

// What a pane's view shows for the pane and writes back to it: the mask sheet asked for, the name being
// edited in its row, the rows and columns of the brief and thumbnail layouts (for moves by page and row),
// and a failure to open an archive, shown once. GUI thread only; a setter emits changed(field) only when the
// value differs.

#include "Corvane/Pane/PaneTypes.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

class PaneViewState : public QObject {
    Q_OBJECT
public:
    enum class Field { maskRequest, inlineRenameName, briefRows, thumbnailColumns, archiveFailure };
    Q_ENUM(Field)

    explicit PaneViewState(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<PaneMaskRequest> &maskRequest() const { return maskRequest_; }
    void setMaskRequest(std::optional<PaneMaskRequest> request);
    const std::optional<std::string> &inlineRenameName() const { return inlineRenameName_; }
    void setInlineRenameName(std::optional<std::string> name);
    std::int64_t briefRows() const { return briefRows_; }
    void setBriefRows(std::int64_t rows);
    std::int64_t thumbnailColumns() const { return thumbnailColumns_; }
    void setThumbnailColumns(std::int64_t columns);
    const std::optional<std::string> &archiveFailure() const { return archiveFailure_; }
    void setArchiveFailure(std::optional<std::string> failure);

signals:
    void changed(corvane::PaneViewState::Field field);

private:
    std::optional<PaneMaskRequest> maskRequest_;
    std::optional<std::string> inlineRenameName_;
    std::int64_t briefRows_ = 20;
    std::int64_t thumbnailColumns_ = 4;
    std::optional<std::string> archiveFailure_;
};

} // namespace corvane
