// The platform clipboard: one text.
#include "win16/user/clipboard.h"
#include "win16/user/window_system.h"

namespace win16 {

namespace {
std::string& clipboard() {
    return windowSystem().clipboard;
}
} // namespace

void setClipboardText(const std::string& text) {
    clipboard() = text;
}
const std::string& clipboardText() {
    return clipboard();
}

} // namespace win16
