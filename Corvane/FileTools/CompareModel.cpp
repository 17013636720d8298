/*
 * Compares two files in a background task and publishes what it finds in stages. A start clears
 * the earlier results; the task then posts the byte verdict early and finally returns a stage that
 * may hold rows, a note or neither. The task works on copies of both sides and leaves the object's
 * members alone. Its two callbacks apply the results through the setters, after checking that
 * their run is still the current one.
 */
#include "Corvane/FileTools/CompareModel.h"

#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

std::optional<std::int64_t> sizeOf(const CompareModel::Side &side, const std::stop_token &stop)
{
    try {
        return side.service->stat(side.path, stop).size;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// What reading a whole file for the line view came to.
enum class TextRead { text, notText, tooLarge, stopped };

// The file as UTF-8 text in `text`. A read that fails part-way keeps what was read; a file that has grown
// past the line view's limit since its size was asked is too large.
TextRead readText(const CompareModel::Side &side, const std::stop_token &stop, std::string &text)
{
    // Declared outside the try block so that the opened reader outlives it and can be handed to
    // the scope below.
    std::unique_ptr<ByteReader> opened;
    try {
        opened = side.service->openReader(side.path, 0, stop);
    } catch (const std::exception &) {
        // A failure after a stop request counts as stopped, so a cancelled run does not produce a
        // note about the file's contents.
        return stop.stop_requested() ? TextRead::stopped : TextRead::notText;
    }
    const ReaderScope reader(std::move(opened));
    while (!stop.stop_requested()) {
        Bytes chunk;
        try {
            chunk = reader->read(CompareModel::chunkSize, stop);
        } catch (const std::exception &) {
            break;
        }
        // An empty chunk marks the end of the file.
        if (chunk.empty())
            break;
        text.append(reinterpret_cast<const char *>(chunk.data()), chunk.size());
        // Tested after every chunk, so a file that keeps growing cannot fill memory. A text of
        // exactly the limit still passes.
        if (static_cast<std::int64_t>(text.size()) > FileComparison::lineViewByteLimit)
            return TextRead::tooLarge;
    }
    if (stop.stop_requested())
        return TextRead::stopped;
    // Validated as a whole because a chunk boundary can split a character: the two bytes of "é"
    // may arrive in different chunks, and neither would be valid alone.
    return isValidUtf8(text) ? TextRead::text : TextRead::notText;
}

QString tooLargeNote()
{
    return CompareModel::tr(
        "These are too large to show line by line. The byte comparison above is the whole "
        "answer.");
}

QString notTextNote()
{
    return CompareModel::tr("At least one of these is not text, so only the byte comparison applies.");
}

} // namespace

CompareModel::CompareModel(Side left, Side right, QObject *parent)
    : QObject(parent), id_(Uuid::random()), left_(std::move(left)), right_(std::move(right))
{}

CompareModel::~CompareModel()
{
    // The task holds its own copies of the sides, including the shared service pointers, so a read
    // still under way does not depend on this object.
    work_.requestStop();
}

int CompareModel::differingLineCount() const
{
    return static_cast<int>(std::ranges::count_if(rows_, [](const FileComparison::Row &row) {
        return row.change != FileComparison::Row::Change::same;
    }));
}

void CompareModel::start()
{
    // Cancelling first means that a restart during a run signals isWorking twice, false and then
    // true.
    cancel();
    setWorking(true);
    setRows({});
    setVerdict(std::nullopt);
    setNote(std::nullopt);
    // Both callbacks capture this number by value. A result left over from an earlier start
    // carries the earlier number and is dropped.
    const std::int64_t generation = run_.advance();
    work_ = runInBackgroundWithParts<FileComparison::Verdict>(
        this,
        [left = left_, right = right_](std::stop_token stop,
                                       const std::function<void(FileComparison::Verdict)> &post) {
            LineStage stage;
            const FileComparison::Verdict verdict = FileComparison::compareBytes(
                left.path, *left.service, right.path, *right.service, chunkSize, {}, stop);
            // A stopped comparison has not seen all the bytes, so its verdict is not posted.
            if (stop.stop_requested())
                return stage;
            // Posted before the line work, so the verdict can show while the texts are still being
            // read.
            post(verdict);
            // Identical bytes leave nothing to show line by line; the empty stage means no rows
            // and no note.
            if (verdict == FileComparison::Verdict::identical(FileComparison::Method::bytes))
                return stage;
            const auto leftSize = sizeOf(left, stop);
            const auto rightSize = sizeOf(right, stop);
            if (stop.stop_requested())
                return stage;
            if (!leftSize || !rightSize || *leftSize > FileComparison::lineViewByteLimit ||
                *rightSize > FileComparison::lineViewByteLimit) {
                stage.note = tooLargeNote();
                return stage;
            }
            std::string texts[2];
            // Here continue goes on to the next side, not the next case. The first side that gives
            // no text ends the stage, so the right file is not read when the left one already
            // fails.
            for (const auto &[side, text] : {std::pair{&left, &texts[0]}, std::pair{&right, &texts[1]}}) {
                switch (readText(*side, stop, *text)) {
                case TextRead::text:
                    continue;
                case TextRead::notText:
                    stage.note = notTextNote();
                    return stage;
                case TextRead::tooLarge:
                    stage.note = tooLargeNote();
                    return stage;
                case TextRead::stopped:
                    return stage;
                }
            }
            // Kept apart from the rows, so this finding still reaches the verdict when too many
            // lines differ for a line view.
            stage.onlyLineEndings = FileComparison::onlyLineEndingsDiffer(texts[0], texts[1]);
            stage.rows = FileComparison::lineRows(texts[0], texts[1], differingLineLimit);
            if (!stage.rows)
                stage.note =
                    tr("Too many lines differ to show them side by side. The byte comparison above is "
                       "the whole answer.");
            return stage;
        },
        [this, generation](FileComparison::Verdict verdict) {
            if (run_.isCurrent(generation))
                setVerdict(std::move(verdict));
        },
        [this, generation](Outcome<LineStage> outcome) {
            if (!run_.isCurrent(generation))
                return;
            if (outcome.succeeded()) {
                LineStage &stage = outcome.value();
                // Replaces the byte verdict posted earlier with the more exact one.
                if (stage.onlyLineEndings)
                    setVerdict(FileComparison::Verdict::differsOnlyInLineEndings());
                // Without rows the list stays empty, since start() has already cleared it.
                if (stage.rows)
                    setRows(std::move(*stage.rows));
                setNote(std::move(stage.note));
            }
            // Comes last, so an observer that sees the work end finds the rows and note in place.
            // It also runs when the task failed, and a verdict already posted then stays.
            setWorking(false);
        });
}

void CompareModel::cancel()
{
    work_.requestStop();
    work_ = {};
    setWorking(false);
}

void CompareModel::setVerdict(std::optional<FileComparison::Verdict> verdict)
{
    if (verdict == verdict_)
        return;
    // Stored before the signal, so a slot that reads the model back gets the new value. The other
    // setters keep the same order.
    verdict_ = std::move(verdict);
    emit changed(Field::verdict);
}

void CompareModel::setRows(std::vector<FileComparison::Row> rows)
{
    if (rows == rows_)
        return;
    rows_ = std::move(rows);
    emit changed(Field::rows);
}

void CompareModel::setWorking(bool working)
{
    if (working == isWorking_)
        return;
    isWorking_ = working;
    emit changed(Field::isWorking);
}

void CompareModel::setNote(std::optional<QString> note)
{
    if (note == note_)
        return;
    note_ = std::move(note);
    emit changed(Field::note);
}

} // namespace corvane
