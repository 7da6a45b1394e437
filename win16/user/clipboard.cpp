// The platform clipboard: one text.
#include "win16/user/clipboard.h"

namespace win16 {

namespace {
std::string& clipboard() {
    static std::string text;
    return text;
}
} // namespace

void setClipboardText(const std::string& text) {
    clipboard() = text;
}
const std::string& clipboardText() {
    return clipboard();
}

} // namespace win16
