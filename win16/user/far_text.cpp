// Text in messages: reading and writing zero-terminated strings through far pointers.
#include "win16/user/far_text.h"

#include <algorithm>

namespace win16 {

// Moves zero-terminated strings between far memory and std::string for message handlers. Reading
// goes byte by byte to the terminator; writing resolves one range that includes it.
std::string readFarString(int32_t lParam) {
    FarPtr at{uint32_t(lParam)};
    std::string text;
    for (;;) {
        char c = readFar<char>(at);
        if (c == '\0') {
            return text;
        }
        text.push_back(c);
        at = advanceFar(at, 1);
    }
}

int32_t writeFarString(int32_t lParam, uint16_t size, const std::string& text) {
    if (size == 0) {
        return 0;
    }
    // One byte is kept for the terminator: size 4 and "Hello" store "Hel" and return 3.
    size_t count = std::min<size_t>(text.size(), size - 1u);
    std::byte* bytes = resolveFar(FarPtr(uint32_t(lParam)), uint32_t(count + 1));
    std::copy_n(reinterpret_cast<const std::byte*>(text.data()), count, bytes);
    bytes[count] = std::byte{0};
    return int32_t(count);
}

} // namespace win16
