// The platform clipboard: one text, shared by every edit control (Ctrl+X, Ctrl+C, Ctrl+V).
#pragma once

#include <string>

namespace win16 {

void setClipboardText(const std::string& text);
const std::string& clipboardText(); // empty when nothing was put there

} // namespace win16
