#pragma once

// The find-files search of one pane's folder: the query being edited with its two size texts, the files
// found so far, whether a search runs, its status line and the count of files not searched inside. The
// search sheet shows it and hands the results to the pane.
//
// A run walks the pane's folder with TreeWalk (16 levels, 20,000 matching entries), keeps what the query
// matches and, when the query has text to look for, searches those files one after the other with
// ContentSearch, all through the pane's own file service and on one task of the background helper. What
// the run finds reaches the GUI thread in batches: the run gathers results, skips and progress in a mailbox
// and posts only when no post is pending, so the GUI takes one batch per turn of its event loop however fast
// files are found.
//
// Runs are numbered: start() stops the run in progress and takes a new number, and every batch and ending
// is applied only while its number is the latest, so a run that winds down after a new start never shows
// its results or its status. stop() ends the run at once for the observers (isSearching becomes false);
// batches still on their way are dropped, and the run's ending writes "Stopped after <n> result(s)…" unless
// a newer run has begun. The stop is the run's own (RunStop), so that the stopped ending still arrives.
//
// GUI thread only. Observation: each setter emits changed(field) once, only when the value changed.

#include "Corvane/Threads/Background.h"
#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/Assistant/SearchDraft.h"
#include "TransferCore/FileTools/SearchQuery.h"
#include "TransferCore/TreeWalk.h"
#include "TransferCore/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane {

class PaneModel;

class SearchModel : public QObject {
    Q_OBJECT
public:
    enum class Field { query, minimumSizeText, maximumSizeText, results, isSearching, status, skipped };
    Q_ENUM(Field)

    static constexpr TreeWalk::Limits limits{16, 20'000};
    // The reads of the content search, in bytes.
    static constexpr std::size_t chunkSize = 65'536;

    // A size text read as a bound: `valid` false for anything but an optional sign and decimal digits within
    // 64 bits (spaces and tabs around it aside); an empty text is valid and sets no bound.
    struct SizeText {
        bool valid = true;
        std::optional<std::int64_t> bound;
        friend bool operator==(const SizeText &, const SizeText &) = default;
    };

    // Pictures are searched through `imageText` when the query asks for it; the default is the system's
    // reader of text in pictures.
    explicit SearchModel(PaneModel &pane,
                         std::shared_ptr<const ImageTextReader> imageText = defaultImageText(),
                         QObject *parent = nullptr);
    ~SearchModel() override;

    static std::shared_ptr<const ImageTextReader> defaultImageText();

    const Uuid &id() const { return id_; }
    // The pane searched; null once it has closed.
    PaneModel *pane() const { return pane_; }

    const SearchQuery &query() const { return query_; }
    // The search as edited; a run takes a copy whose size bounds come from the two size texts.
    void setQuery(SearchQuery query);
    const QString &minimumSizeText() const { return minimumSizeText_; }
    void setMinimumSizeText(QString text);
    const QString &maximumSizeText() const { return maximumSizeText_; }
    void setMaximumSizeText(QString text);

    // The files found, in the order the walk met them; they stay until the next start.
    const std::vector<TreeWalk::Found> &results() const { return results_; }
    bool isSearching() const { return isSearching_; }
    const std::optional<QString> &status() const { return status_; }
    // The files of this run whose contents could not be searched.
    std::int64_t skipped() const { return skipped_; }
    // The number of the latest run.
    std::int64_t generation() const { return generation_.value(); }

    // Stops any run, then starts one with the query and the size texts, in the pane's current folder; a
    // size text that is no whole number only puts the refusal into the status (and retires the stopped run,
    // whose "Stopped after…" would replace it).
    void start();
    // Ends the run in progress for the observers at once; the status stays.
    void stop();

    // The query an assistant's draft makes, given the query it replaces (whose content options it keeps)
    // and the time of the request. Throws TextAssistantError::nothingFound() when the draft fills nothing.
    // Pure; any thread.
    static SearchQuery draftQuery(const SearchDraft &draft, const SearchQuery &base, Date now);
    // Puts the draft into the form (stopping any run, emptying the status) without starting a search.
    // Throws as draftQuery does, leaving the model as it was.
    void applyDraft(const SearchDraft &draft, Date now);
    // Puts a query that draftQuery made into the form, keeping the current content options.
    void applyFilledQuery(SearchQuery filled);

    // The warning that searching inside files on a server downloads them; none without text to look for or
    // on this computer.
    std::optional<QString> remoteWarning() const;
    // The status of a finished walk, with the current counts.
    QString summary(const TreeWalk::Report &report) const;

    static SizeText sizeText(const QString &text);

signals:
    void changed(corvane::SearchModel::Field field);

private:
    struct Mailbox;
    struct RunEnd {
        std::optional<TreeWalk::Report> report; // none when the run was stopped before the walk finished
        bool stopped = false;
    };

    void takeBatch(std::int64_t generation, Mailbox &mailbox);
    void finishRun(std::int64_t generation, const RunEnd &end);
    void setSearching(bool searching);
    void setStatus(std::optional<QString> status);
    void setSkipped(std::int64_t skipped);
    void setResults(std::vector<TreeWalk::Found> results);
    QString stoppedText() const;

    Uuid id_;
    QPointer<PaneModel> pane_;
    // The pane's service and folder when the model was made, for a pane that has closed since.
    std::shared_ptr<FileService> service_;
    std::string location_;
    std::shared_ptr<const ImageTextReader> imageText_;
    SearchQuery query_;
    QString minimumSizeText_;
    QString maximumSizeText_;
    std::vector<TreeWalk::Found> results_;
    bool isSearching_ = false;
    std::optional<QString> status_;
    std::int64_t skipped_ = 0;
    Generation generation_;
    BackgroundTask work_;
    std::shared_ptr<std::stop_source> runStop_;
};

} // namespace corvane
