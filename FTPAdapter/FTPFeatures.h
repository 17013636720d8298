#pragma once

// What a server's answer to FEAT (RFC 2389) offers this client: so far how it sets a file's modification
// time. MFMT does ("MFMT YYYYMMDDHHMMSS path", the time in UTC). A server without it that lists MDTM may take
// MDTM's two-argument form ("MDTM YYYYMMDDHHMMSS path", which vsftpd takes while its mdtm_write is on, the
// default); nothing in FEAT tells, so the session learns it from its first try. The session asks once, with
// the quote command "*FEAT" (the "*" makes libcurl go on when a server refuses it) on one of its command
// requests, and reads the answer among the reply lines that libcurl hands to the header callback:
//
//   211-Features:
//    MFMT
//    SIZE
//   211 End
//
// A request that ends without a 211 reply among its lines had FEAT refused or unanswered: nothing offered.
// Plain values and functions without state of their own; any thread.

#include "TransferCore/StoredDate.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class FeatureReply {
public:
    // libcurl's header callback (CURLOPT_HEADERFUNCTION) with a FeatureReply as its data: one reply line
    // per call. Keeps the feature lines of a 211 reply; every other line is passed over.
    static std::size_t receive(char *line, std::size_t size, std::size_t count, void *reply);

    // Reads one reply line, with or without its line end.
    void read(std::string_view line);

    // Whether a whole 211 reply was read.
    bool isComplete() const { return state_ == State::done; }

    // Whether the reply lists `feature` (a command word, such as "MFMT"), in any case.
    bool offers(std::string_view feature) const;

private:
    enum class State { before, inside, done };

    static constexpr std::size_t featureLimit = 256;

    State state_ = State::before;
    std::vector<std::string> features_; // the first word of each feature line, upper-cased
};

// The MFMT command that sets the modification time of `path` to `date` (to the second, in UTC).
std::string mfmtCommand(Date date, std::string_view path);

// The two-argument MDTM command that sets the modification time of `path` to `date` (to the second, in UTC).
std::string mdtmSetCommand(Date date, std::string_view path);

} // namespace corvane
