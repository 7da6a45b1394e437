// Reading the list of requests every host refuses.
#include "tests/support/bad_requests.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef ZEDOVA_SOURCE_DIR
#error "the tests are built with ZEDOVA_SOURCE_DIR"
#endif

namespace testing_support {

namespace {

// A tab-separated list is read line by line, each line cut into cells and some cells cut again at
// commas or spaces, and the rows naming the wanted host are returned for its tests to match
// messages against. The splitting yields nothing for empty text and drops an empty last part, so
// "a,b," gives two parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

// rfind from position 0 can only match at the very start, which makes it a prefix test.
bool BadRequest::matches(const std::string& text) const {
    return prefix ? text.rfind(message, 0) == 0 : text == message;
}

std::vector<BadRequest> badRequestsFor(const std::string& host) {
    const std::string path = ZEDOVA_SOURCE_DIR "/tests/support/bad_requests.tsv";
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error(path + ": cannot be read");
    }
    std::vector<BadRequest> rows;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> cells = split(line, '\t');
        // Empty cells in the middle count, but an empty seventh cell is dropped by split, so such
        // a row is refused.
        if (cells.size() != 7) {
            throw std::runtime_error(path + ": not seven cells: " + line);
        }
        BadRequest row;
        row.name = cells[0];
        for (const std::string& name : split(cells[1], ',')) {
            row.hosts.insert(name);
        }
        for (const std::string& pair : split(cells[2], ' ')) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                throw std::runtime_error(path + ": not key=value: " + pair);
            }
            // Cut at the first '=', so a value may contain more of them; a repeated key keeps its
            // last value.
            row.values[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
        row.kind = cells[3];
        row.field = cells[4];
        row.message = cells[5];
        // A message of just "..." stays literal, as its empty prefix would match any text.
        if (row.message.size() > 3 && row.message.ends_with("...")) {
            row.message.resize(row.message.size() - 3);
            row.prefix = true;
        }
        // Filtered only after parsing, so a malformed row throws whichever host is asked for.
        if (row.hosts.count(host)) {
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace testing_support
