// Fuzz target: input scripts through the parser, then played against the bare desktop.
#include "win16/display/scripted_input.h"
#include "win16/user/constants.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Plays every step but screenshots (they would write wherever the input names), taking each
// message off the queue as a program would.
void play(win16::Script script) {
    std::erase_if(script.events, [](const win16::ScriptEvent& event) {
        return event.kind == win16::ScriptEvent::Kind::Screenshot;
    });
    win16::ScriptedInput input(std::move(script), win16::inputSource().now());
    win16::setInputSource(&input);
    win16::MSG message{};
    while (input.waitForInput()) {
        while (win16::PeekMessage(&message, win16::HWND{}, 0, 0, win16::PM_REMOVE)) {
            win16::TranslateMessage(&message);
            win16::DispatchMessage(&message);
        }
    }
    win16::setInputSource(nullptr);
    win16::clearInputFailure();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    win16::Script script;
    std::string error;
    if (!win16::parseScript(text, &script, &error)) {
        if (error.rfind("script line ", 0) != 0)
            std::abort(); // every rejection says where
        return 0;
    }
    for (const win16::ScriptEvent& event : script.events) {
        if (event.steps < 1 || event.at > script.length)
            std::abort();
    }
    play(std::move(script));
    return 0;
}
