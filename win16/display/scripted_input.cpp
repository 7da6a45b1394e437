// Playing input scripts on the virtual clock.
#include "win16/display/scripted_input.h"

#include "win16/display/screen.h"
#include "win16/user/clipboard.h"
#include "win16/user/dialogs.h"
#include "win16/user/quoted_text.h"
#include "win16/user/window.h"

#include <optional>

namespace win16 {

ScriptedInput::ScriptedInput(Script s, uint32_t startTicks)
    : script(std::move(s)), clock(startTicks) {}

uint32_t ScriptedInput::poll() {
    // Each poll costs one virtual millisecond, so a loop that only polls still reaches the next
    // event. now() delivers what is due without moving the clock.
    ++clock;
    deliverDue();
    return clock;
}

uint32_t ScriptedInput::now() {
    deliverDue();
    return clock;
}

bool ScriptedInput::waitForInput() {
    // Script time begins at the first wait, not at construction. Until then deliverDue does
    // nothing, however often the clock is read.
    if (!started) {
        started = true;
        start = clock;
    }
    if (!failed.empty() || finished()) {
        return false;
    }
    // Times are compared as time since the start, so a wrap of the tick count is harmless.
    uint32_t at = dueAt();
    // The clock jumps straight to the next due time and never moves back. With start 0xFFFFFFF0
    // and clock 0x10 the difference is 0x20, so 32 ms have passed despite the wrap.
    if (at > uint32_t(clock - start)) {
        clock = uint32_t(start + at);
    }
    deliverDue();
    // True even when the step just failed; the next wait then sees `failed` and returns false.
    return true;
}

std::string ScriptedInput::ended() const {
    if (!failed.empty()) {
        return failed;
    }
    std::string where;
    if (HWND dialog = activeDialog(); dialog != HWND{}) {
        char caption[128] = "";
        GetWindowText(dialog, caption, sizeof caption);
        where = std::string(" in the dialog \"") + caption + "\"";
    }
    return "the input script ended while the application waited for input" + where;
}

uint32_t ScriptedInput::dueAt() const {
    // The steps of a move fall 1 ms apart: a move at 100 with 5 steps is due at 100, 101, 102, 103
    // and 104.
    return script.events[next].at + uint32_t(moveStep - 1);
}

void ScriptedInput::deliverDue() {
    // Delivering an event queues a message, which reads the clock, which comes back here: that
    // call returns at once and this loop delivers what else is due, so that events due at one
    // moment, however many, arrive in their order at a constant depth.
    if (delivering) {
        return;
    }
    struct Delivering {
        bool& flag;
        explicit Delivering(bool& f) : flag(f) { flag = true; }
        ~Delivering() { flag = false; }
    } guard(delivering);
    while (started && failed.empty() && !finished() && dueAt() <= uint32_t(clock - start)) {
        const ScriptEvent& event = script.events[next];
        const int step = moveStep;
        if (event.kind == ScriptEvent::Kind::Move && moveStep < event.steps) {
            ++moveStep;
        } else {
            ++next;
            moveStep = 1;
        }
        if (!apply(event, step)) {
            return;
        }
    }
}

namespace {
std::optional<POINT> resolve(const ScriptPosition& p) {
    if (!p.relative) {
        return POINT{int16_t(p.x), int16_t(p.y)};
    }
    // A relative position is an offset from the top left corner of a control in the dialog active
    // at this moment.
    HWND control = GetDlgItem(activeDialog(), int16_t(p.control)); // ids are 16-bit
    if (control == HWND{}) {
        return std::nullopt;
    }
    RECT r;
    GetWindowRect(control, &r);
    return POINT{int16_t(r.left + p.x), int16_t(r.top + p.y)}; // wraps as the platform's do
}

// Step `step` of `steps` from a to b, rounded to the nearest pixel, halves away from a.
int along(int a, int b, int step, int steps) {
    // From 0 to 10 in 4 steps gives 3, 5, 8, 10, and from 0 to -10 the same values negated.
    // Integer division truncates towards zero, so a negative span is negated, rounded and negated
    // back. The last step lands exactly on b.
    const int64_t span = int64_t(b - a) * step;
    const int64_t half = steps / 2;
    return a + int(span >= 0 ? (span + half) / steps : -((-span + half) / steps));
}
} // namespace

bool ScriptedInput::apply(const ScriptEvent& event, int step) {
    std::string where = "script line " + std::to_string(event.line) + ": ";
    switch (event.kind) {
    case ScriptEvent::Kind::Move: {
        // Both ends are resolved again at every step, so a control that moves or disappears during
        // the move affects the remaining steps.
        std::optional<POINT> from = resolve(event.from);
        std::optional<POINT> to = resolve(event.to);
        if (!from || !to) {
            int32_t id = !from ? event.from.control : event.to.control;
            failed = where + "no control with id " + std::to_string(id) + " in the active dialog";
            return false;
        }
        deliverMouseMove(along(from->x, to->x, step, event.steps),
                         along(from->y, to->y, step, event.steps));
        return true;
    }
    case ScriptEvent::Kind::Button:
        deliverButton(event.down);
        return true;
    case ScriptEvent::Kind::Key:
        deliverKey(event.virtualKey, event.down);
        return true;
    case ScriptEvent::Kind::Clipboard:
        setClipboardText(event.text);
        return true;
    case ScriptEvent::Kind::Screenshot: {
        std::string problem = event.wholeScreen ? screenshotScreen(event.text)
                                                : screenshotWindow(event.text, GetActiveWindow());
        if (!problem.empty()) {
            failed = where + "screenshot " + quotedText(event.text) + ": " + problem;
            return false;
        }
        return true;
    }
    }
    // A kind outside the cases counts as carried out.
    return true;
}

} // namespace win16
