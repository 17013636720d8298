/*
 * Checks the text reader on fixture pictures: its text against a fixed expectation and the
 * tesseract command's output, its failure on undecodable bytes, its use by three threads at once,
 * and a stop before and during recognition. The reader gets a picture as bytes in memory, while
 * the command gets the path of the same file, and the command's output is then brought into the
 * reader's form. The comparison needs a tesseract command with the pol and eng languages on the
 * machine.
 */
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "OnDeviceAssistant/TesseractTextReader.h"
#include "TransferCore/TransferError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TiledPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace corvane {
namespace {

std::vector<std::uint8_t> fixtureBytes(std::string_view name)
{
    const std::string bytes = test::readFixture("ocr/" + std::string(name));
    return {bytes.begin(), bytes.end()};
}

// What the tesseract command prints for a picture, without its blank lines and its final line feed and form
// feed.
std::string commandText(std::string_view name)
{
    // The dash makes the command print to standard output instead of writing a text file.
    const auto output = test::runCommand(
        {"tesseract", test::fixturePath("ocr/" + std::string(name)).string(), "-", "-l", "pol+eng"});
    EXPECT_EQ(output.exitCode, 0);
    std::istringstream lines(output.standardOutput);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        // Removed before the emptiness check, so that a line holding nothing but a form feed is
        // dropped as blank.
        std::erase(line, '\f');
        if (line.empty())
            continue;
        // The separator goes in front of every kept line but the first, so the text never ends in
        // a line feed and a picture without words gives an empty string.
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

struct Picture {
    std::string name;
    std::string file;
    std::string text;
};

void PrintTo(const Picture &picture, std::ostream *out)
{
    *out << picture.file;
}

class TesseractTextReaderPictures : public testing::TestWithParam<Picture> {};

TEST_P(TesseractTextReaderPictures, ReadsWhatTheCommandReads)
{
    const TesseractTextReader reader;
    const std::string text = reader.recognizeText(fixtureBytes(GetParam().file), {});
    EXPECT_EQ(text, GetParam().text);
    // The fixed text above catches a wrong result that reader and command share; this one catches
    // a reader that departs from the command.
    EXPECT_EQ(text, commandText(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(
    TesseractTextReader, TesseractTextReaderPictures,
    testing::Values(Picture{"TwoLines", "two-lines.png", "Invoice 2024-117\nTotal due 42.50 EUR"},
                    Picture{"Polish", "polish.png", "Zażółć gęślą jaźń"},
                    Picture{"Rotated", "rotated.png", "Invoice 2024-117\nTotal due 42.50 EUR"},
                    Picture{"NoText", "no-text.png", ""}),
    [](const testing::TestParamInfo<Picture> &info) { return info.param.name; });

TEST(TesseractTextReader, FailsOnBytesThatAreNoPicture)
{
    const TesseractTextReader reader;
    // The second input has no bytes at all and must fail with the same message as a file of the
    // wrong kind.
    for (const auto &bytes : {fixtureBytes("not-a-picture.png"), std::vector<std::uint8_t>{}}) {
        try {
            reader.recognizeText(bytes, {});
            ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
        } catch (const TransferError &error) {
            // This handler stands before the general one, so that a TransferError is reported by
            // its type and not judged by its message.
            ADD_FAILURE() << "a transfer error: " << error.what();
        } catch (const std::exception &error) {
            EXPECT_STREQ(error.what(), "the picture could not be decoded");
        }
    }
}

TEST(TesseractTextReader, ServesSeveralThreadsAtOnce)
{
    const auto reader = OnDeviceAssistant::makeImageTextReader();
    ASSERT_NE(reader, nullptr);
    const auto bytes = fixtureBytes("two-lines.png");
    std::vector<std::future<std::string>> calls;
    // The tasks share one reader and one byte buffer by reference. Both are declared before the
    // futures, whose destructors wait for their tasks, so they outlive every call.
    for (int i = 0; i < 3; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return reader->recognizeText(bytes, {}); }));
    for (auto &call : calls)
        EXPECT_EQ(call.get(), "Invoice 2024-117\nTotal due 42.50 EUR");
}

TEST(TesseractTextReader, AStopEndsTheRecognition)
{
    const TesseractTextReader reader;
    // Tiling the small fixture makes a picture large enough for the stop below to arrive while
    // recognition still runs.
    const auto bytes = test::tiledPicture(test::fixturePath("ocr/two-lines.png").string(), 3, 10);

    std::stop_source stoppedBefore;
    stoppedBefore.request_stop();
    EXPECT_THROW(reader.recognizeText(bytes, stoppedBefore.get_token()), TransferError);

    // A stop while the engine reads the words: without it this picture takes seconds.
    std::stop_source stop;
    const auto started = std::chrono::steady_clock::now();
    auto running =
        std::async(std::launch::async, [&] { return reader.recognizeText(bytes, stop.get_token()); });
    std::this_thread::sleep_for(300ms); // the scenario: the stop comes while the engine reads
    stop.request_stop();
    try {
        // The future rethrows here what the task threw, so the handler below sees the reader's own
        // exception.
        const std::string text = running.get();
        ADD_FAILURE() << "recognition finished despite the stop: " << text.size() << " bytes of text";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
    }
    // The printed time counts from before the task's start and so includes the 300 ms sleep; it is
    // information, not a checked limit.
    std::cout << "stopped after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms\n";
}

} // namespace
} // namespace corvane
