// The tick count and the choice of input source; the still source when none is set.
#include "win16/user/caret.h"
#include "win16/user/input.h"
#include "win16/user/message_box.h"
#include "win16/user/stock_controls.h"
#include "win16/user/window_system.h"

namespace win16 {

InputSource::~InputSource() = default;

namespace {

// No input at all; time passes only by polls, 1 ms each. Its clock is the window system's.
class StillSource final : public InputSource {
  public:
    uint32_t poll() override { return ++windowSystem().input.stillTicks; }
    uint32_t now() override { return windowSystem().input.stillTicks; }
    bool waitForInput() override { return false; }
    std::string ended() const override {
        return "no input source is set, so nothing can answer the wait for input";
    }
};

StillSource stillSource; // no state of its own

} // namespace

void setInputSource(InputSource* source) {
    windowSystem().input.current = source;
    restartCaretBlink(); // the blink is counted on the new source's clock
    // With a source that can answer it a message box is a real modal window; without one it
    // stays the headless record on stderr.
    setMessageBoxPresenter(source ? showMessageBoxWindow : nullptr);
}
InputSource& inputSource() {
    InputSource* current = windowSystem().input.current;
    return current != nullptr ? *current : stillSource;
}

uint32_t GetTickCount() {
    return inputSource().poll();
}

} // namespace win16
