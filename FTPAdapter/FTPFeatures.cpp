/*
 * Parses a FEAT reply line by line as libcurl delivers it, and builds the commands that set a
 * file's time. The callback hands each line to the parser, whose state only moves forward, and the
 * lookup then searches the words kept. Nothing resets that state, so one object serves one reply.
 */
#include "FTPAdapter/FTPFeatures.h"

#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace corvane {

std::size_t FeatureReply::receive(char *line, std::size_t size, std::size_t count, void *reply)
{
    const std::size_t n = size * count;
    if (line != nullptr && reply != nullptr) {
        try {
            static_cast<FeatureReply *>(reply)->read(std::string_view(line, n));
        } catch (...) {
            logCurrentFailure("FTPSession", "a line of the server's features could not be read");
            return 0; // no exception may cross libcurl; the short write fails the request
        }
    }
    // Any count other than the full size would make libcurl fail the request.
    return n;
}

void FeatureReply::read(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    switch (state_) {
    // A one-line "211 " reply goes straight to done with no features.
    case State::before:
        if (line.starts_with("211-"))
            state_ = State::inside;
        else if (line.starts_with("211 "))
            state_ = State::done;
        return;
    case State::inside:
        if (line.starts_with("211 ")) {
            state_ = State::done;
        } else if (const std::size_t word = line.find_first_not_of(' '); line.starts_with(' ') &&
                                                                         word != std::string_view::npos &&
                                                                         features_.size() < featureLimit) {
            // The leading spaces go first, else the search for the word's end would stop at 0: "
            // REST STREAM" becomes "REST STREAM" and is kept as "REST".
            line.remove_prefix(word);
            features_.push_back(uppercased(line.substr(0, line.find(' '))));
        }
        return;
    case State::done:
        return;
    }
}

bool FeatureReply::offers(std::string_view feature) const
{
    const std::string wanted = uppercased(feature);
    return std::find(features_.begin(), features_.end(), wanted) != features_.end();
}

namespace {

// "YYYYMMDDHHMMSS" of `date` in UTC, its fraction of a second dropped.
std::string commandTimeStamp(Date date)
{
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day stays non-negative before 1970 too: one
    // second before the epoch gives 19691231235959, where truncation would pick the wrong day.
    const auto day = floor<days>(date);
    const year_month_day ymd{day};
    const hh_mm_ss time{floor<seconds>(date - day)};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return stamp;
}

} // namespace

std::string mfmtCommand(Date date, std::string_view path)
{
    return "MFMT " + commandTimeStamp(date) + " " + std::string(path);
}

std::string mdtmSetCommand(Date date, std::string_view path)
{
    return "MDTM " + commandTimeStamp(date) + " " + std::string(path);
}

} // namespace corvane
