#pragma once

// Two files, one from each pane, compared by content: the bytes first, then, when they are not identical
// and both files are UTF-8 text of at most 8 MiB, whether only the line endings differ and the rows of a
// line view.
//
// The whole comparison (the byte comparison, the sizes, the texts, the line-ending test and the rows) runs
// as one task on the background helper, and only its results are applied on the GUI thread: the verdict as
// soon as the bytes are compared, then the rows or the note that says why there are none. cancel() drops
// whatever the task would still deliver, and each start() takes a new generation, so a late result is never
// applied. GUI thread only. Observation: each setter emits changed(field) once, only when the value changed.

#include "Corvane/Threads/Background.h"
#include "TransferCore/FileTools/FileComparison.h"
#include "TransferCore/Uuid.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class CompareModel : public QObject {
    Q_OBJECT
public:
    enum class Field { verdict, rows, isWorking, note };
    Q_ENUM(Field)

    // One of the two files: its name as its pane lists it, its full path and its pane's service.
    struct Side {
        std::string name;
        std::string path;
        std::shared_ptr<FileService> service;
    };

    // Reads of both the byte comparison and the texts.
    static constexpr std::size_t chunkSize = 262'144;
    // The most differing lines a side may have for the line view.
    static constexpr std::size_t differingLineLimit = 4000;

    CompareModel(Side left, Side right, QObject *parent = nullptr);
    ~CompareModel() override;

    const Uuid &id() const { return id_; }
    const Side &left() const { return left_; }
    const Side &right() const { return right_; }

    const std::optional<FileComparison::Verdict> &verdict() const { return verdict_; }
    const std::vector<FileComparison::Row> &rows() const { return rows_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<QString> &note() const { return note_; }
    // The rows that are not the same on both sides.
    int differingLineCount() const;

    // Cancels any comparison and starts a new one.
    void start();
    // Cancels the comparison; isWorking() is false at once and nothing more of it is applied.
    void cancel();

signals:
    void changed(corvane::CompareModel::Field field);

private:
    struct LineStage {
        bool onlyLineEndings = false;
        std::optional<std::vector<FileComparison::Row>> rows;
        std::optional<QString> note;
    };

    void setVerdict(std::optional<FileComparison::Verdict> verdict);
    void setRows(std::vector<FileComparison::Row> rows);
    void setWorking(bool working);
    void setNote(std::optional<QString> note);

    Uuid id_;
    Side left_;
    Side right_;
    std::optional<FileComparison::Verdict> verdict_;
    std::vector<FileComparison::Row> rows_;
    bool isWorking_ = false;
    std::optional<QString> note_;
    Generation run_;
    BackgroundTask work_;
};

} // namespace corvane
