// Message boxes: the record kept for tests, the headless form on stderr, the presenter hook.
#include "win16/user/message_box.h"
#include "win16/user/window_system.h"

#include <cstdio>

namespace win16 {

namespace {

std::vector<RecordedMessageBox>& recorded() {
    return windowSystem().messageBoxes.recorded;
}

MessageBoxPresenter& presenter() {
    return windowSystem().messageBoxes.presenter;
}

} // namespace

int16_t MessageBox(HWND owner, const char* text, const char* caption, uint16_t style) {
    const char* shownText = text != nullptr ? text : "";
    const char* shownCaption = caption != nullptr ? caption : "Error";
    recorded().push_back(RecordedMessageBox{owner, shownText, shownCaption, style});
    if (presenter() != nullptr)
        return presenter()(owner, shownText, shownCaption, style);
    // A carriage return breaks the line in a box; on a terminal it would overwrite it.
    std::string lines = shownText;
    for (char& c : lines)
        if (c == '\r')
            c = '\n';
    std::fprintf(stderr, "[%s] %s\n", shownCaption, lines.c_str());
    return IDOK;
}

const std::vector<RecordedMessageBox>& recordedMessageBoxes() {
    return recorded();
}

void clearRecordedMessageBoxes() {
    recorded().clear();
}

void setMessageBoxPresenter(MessageBoxPresenter installed) {
    presenter() = installed;
}

} // namespace win16
