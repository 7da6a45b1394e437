// Inside the window manager: which key makes which character (a US keyboard).
#pragma once

#include <cstdint>
#include <optional>

namespace win16 {

struct KeyStroke {
    uint16_t virtualKey = 0;
    bool shift = false;
};

// The key (and Shift) that types `c`; none for characters the keyboard cannot type.
std::optional<KeyStroke> strokeForCharacter(char c);
// The character a key makes (0 for none), Ctrl not held.
char characterForKey(uint16_t virtualKey, bool shift);

} // namespace win16
