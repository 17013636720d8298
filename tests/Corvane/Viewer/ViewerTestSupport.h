#pragma once

// What the viewer tests share: files of given bytes, the standard tools' view of a file (dd, xxd, grep) to
// compare a window and the finds with, pictures of words, and a gate that holds the next openings of readers
// until the test lets them go, so that the order in which background results arrive is the test's.

#include "Corvane/Viewer/ViewerModel.h"
#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/TransferError.h"
#include "tests/TransferCore/FileTools/SearchFixtureTree.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/XxdRows.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// Waits (turning the event loop) until the future has finished; false after `milliseconds`.
inline bool ends(const QFuture<void> &future, int milliseconds = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, milliseconds);
}

inline Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

inline void writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What `dd` reads of `path` from `offset`, at most `count` bytes.
inline Bytes ddBytes(const std::string &path, std::int64_t offset, std::int64_t count)
{
    const CommandOutput dd =
        runCommand({"dd", "if=" + path, "iflag=skip_bytes,count_bytes", "skip=" + std::to_string(offset),
                    "count=" + std::to_string(count), "status=none"});
    EXPECT_EQ(dd.exitCode, 0);
    return bytesOf(dd.standardOutput);
}

// Checks the model's window against dd and its first and last hex lines against xxd, on the same file seen
// from this machine.
inline void expectWindowAsToolsShowIt(const ViewerModel &model, const std::string &path)
{
    EXPECT_EQ(model.window(), ddBytes(path, model.offset(), ViewerModel::windowSize))
        << "the window at " << model.offset();
    const auto &lines = model.hexLines();
    ASSERT_EQ(lines.size(), (model.window().size() + 15) / 16);
    if (lines.empty())
        return;
    for (const HexDump::Line *line : {&lines.front(), &lines.back()}) {
        const std::int64_t length = std::min<std::int64_t>(
            16, model.offset() + static_cast<std::int64_t>(model.window().size()) - line->offset);
        const CommandOutput xxd = runCommand({"xxd", "-s", std::to_string(line->offset), "-l",
                                              std::to_string(length), "-c", "16", "-g", "1", path});
        ASSERT_EQ(xxd.exitCode, 0);
        const std::vector<XxdRow> rows = xxdRows(xxd.standardOutput);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].offset, line->offset);
        EXPECT_EQ(hexGroups(line->hex), rows[0].groups);
        EXPECT_EQ(line->text, rows[0].text);
    }
}

// A PNG of black words on `background`, their letters two fifths of its height: large enough to be read.
inline std::string pictureWithWords(const QString &words, QSize size = {900, 160},
                                    QColor background = Qt::white)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(8, size.height() * 2 / 5));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, words);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A reader that answers what the test set, or fails.
class FixedTextReader final : public ImageTextReader {
public:
    explicit FixedTextReader(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::string recognizeText(std::span<const std::uint8_t> imageData, std::stop_token) const override
    {
        seenBytes = imageData.size();
        if (!answer_)
            throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "no engine");
        return *answer_;
    }
    mutable std::size_t seenBytes = 0;

private:
    std::optional<std::string> answer_;
};

// Holds the next openings of readers (as a HookedFileService's `before` hook) until released.
class ReaderGate {
public:
    ~ReaderGate() { release(); }

    // The hook to install: holds an opening while openings are to be held.
    auto hook()
    {
        return [this](std::string_view call, const std::string &) {
            if (call != "openReader")
                return;
            std::unique_lock lock(mutex_);
            if (toHold_ == 0)
                return;
            --toHold_;
            ++held_;
            const std::uint64_t round = round_;
            released_.wait(lock, [&] { return round_ != round; });
        };
    }

    void holdNext(int count)
    {
        std::lock_guard lock(mutex_);
        toHold_ = count;
    }
    // Waits (turning the event loop) until `count` openings are held in all.
    bool awaitHeld(int count)
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                return held_ >= count;
            },
            10000);
    }
    // Lets every held opening go on.
    void release()
    {
        std::lock_guard lock(mutex_);
        toHold_ = 0;
        ++round_;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int toHold_ = 0;
    int held_ = 0;
    std::uint64_t round_ = 0;
};

} // namespace corvane::test
