// Characters from keys: the keyboard layout and TranslateMessage.
#include "win16/user/constants.h"
#include "win16/user/keyboard_layout.h"
#include "win16/user/messages.h"
#include "win16/user/queue.h"

#include <cctype>
#include <cstring>

namespace win16 {

namespace {

// Keys other than letters and digits: the key, its character, its character with Shift.
struct PunctuationKey {
    // Maps characters to key strokes and keys back to characters through the same tables, so both
    // directions agree. TranslateMessage combines the key with the modifiers of the last input
    // message removed and posts the resulting character. It has to run before the next input
    // message is taken, since that replaces the modifiers.
    uint16_t virtualKey;
    char plain;
    char shifted;
};

constexpr PunctuationKey PUNCTUATION[] = {
    {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
    {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
    {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {VK_SPACE, ' ', ' '},
};

// The index is the digit: ')' at 0 is Shift+0, '!' at 1 is Shift+1.
constexpr const char* DIGIT_SHIFTED = ")!@#$%^&*(";

} // namespace

std::optional<KeyStroke> strokeForCharacter(char c) {
    if (c >= 'a' && c <= 'z') {
        // Letter keys carry the code of the capital, so 'c' becomes key 'C' without Shift.
        return KeyStroke{uint16_t(c - 'a' + 'A'), false};
    }
    if (c >= 'A' && c <= 'Z') {
        return KeyStroke{uint16_t(c), true};
    }
    if (c >= '0' && c <= '9') {
        return KeyStroke{uint16_t(c), false};
    }
    // strchr also finds the terminating null, so '\0' is ruled out. '#' is found at index 3 and
    // becomes Shift+3.
    if (const char* at = std::strchr(DIGIT_SHIFTED, c); at != nullptr && c != '\0') {
        return KeyStroke{uint16_t('0' + (at - DIGIT_SHIFTED)), true};
    }
    for (const PunctuationKey& key : PUNCTUATION) {
        // The plain column is tried first, so a space, equal in both, needs no Shift.
        if (key.plain == c) {
            return KeyStroke{key.virtualKey, false};
        }
        if (key.shifted == c) {
            return KeyStroke{key.virtualKey, true};
        }
    }
    return std::nullopt;
}

char characterForKey(uint16_t virtualKey, bool shift) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return char(shift ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return shift ? DIGIT_SHIFTED[virtualKey - '0'] : char(virtualKey);
    }
    for (const PunctuationKey& key : PUNCTUATION) {
        if (key.virtualKey == virtualKey) {
            return shift ? key.shifted : key.plain;
        }
    }
    switch (virtualKey) {
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

bool TranslateMessage(const MSG* message) {
    if (message == nullptr ||
        (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return false;
    }
    const KeySnapshot& keys = messageKeys();
    uint16_t key = message->wParam;
    char c = 0;
    // Ctrl wins over Shift here: Ctrl+Shift+A is still 1.
    if (keys[VK_CONTROL] && key >= 'A' && key <= 'Z') {
        c = char(key - 'A' + 1); // Ctrl+A is 1 ... Ctrl+Z is 26
    } else {
        c = characterForKey(key, keys[VK_SHIFT]);
    }
    if (c == 0) {
        return false;
    }
    uint16_t made = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // At the front, the character is taken before other posted messages and before waiting input,
    // so it follows its key directly.
    postInFront(message->window, made, uint16_t(uint8_t(c)), message->lParam);
    return true;
}

} // namespace win16
