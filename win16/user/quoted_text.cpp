// Quoting text for error messages.
#include "win16/user/quoted_text.h"

#include <cstdio>

namespace win16 {

// Builds the quoted copy byte by byte, testing unsigned values so that bytes from 0x80 up are not
// taken for control bytes.
std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Holds backslash, x, two digits and the terminator.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    }
    return out + "\"";
}

} // namespace win16
