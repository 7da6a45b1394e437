// Text from a script or template quoted for an error message, control bytes escaped.
#pragma once

#include <string>
#include <string_view>

namespace win16 {

// `text` in double quotes; a control byte (below 0x20, or 0x7F) becomes \xNN, and a quote or a
// backslash gets a backslash, so a binary line cannot reach a terminal raw. Bytes from 0x80 up
// stay as they are: a UTF-8 script's text reads as it was written.
std::string quotedText(std::string_view text);

} // namespace win16
