// The list of requests every host refuses (tests/support/bad_requests.tsv), for the hosts'
// error tests to drive their own table from.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct BadRequest {
    std::string name;
    std::set<std::string> hosts;               // "cli", "python", "gimp"
    std::map<std::string, std::string> values; // "amount" -> "200"
    std::string kind;                          // core::kindName's
    std::string field;                         // "amount", or "(module)"
    std::string message;                       // without "..." when `prefix`
    bool prefix = false;                       // `message` is the start of the message

    // `text` is the message this row expects (the start of it, when `prefix`).
    bool matches(const std::string& text) const;
};

// The rows for `host`; throws when the file cannot be read or a row is malformed.
std::vector<BadRequest> badRequestsFor(const std::string& host);

} // namespace testing_support
