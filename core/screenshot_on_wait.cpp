// An input source that passes another's input on and takes the screen at every wait with a
// dialog up.
#include "core/screenshot_on_wait.h"

#include "core/atomic_file.h"

#include "win16/display/screen.h"
#include "win16/user/dialogs.h"

namespace core {

ScreenshotOnWait::ScreenshotOnWait(win16::InputSource& inner, std::string path)
    : inner_(inner), path_(std::move(path)) {}

uint32_t ScreenshotOnWait::poll() {
    return inner_.poll();
}

uint32_t ScreenshotOnWait::now() {
    return inner_.now();
}

bool ScreenshotOnWait::waitForInput() {
    if (!path_.empty() && win16::activeDialog() != win16::HWND{}) {
        // Through the one writer, like every output: a cancel or a full disk leaves the last
        // complete picture, and the platform's message names the file asked for.
        Expected<void> written =
            writeThroughTemporary(path_, [this](const std::string& temporary) -> Expected<void> {
                std::string problem = win16::screenshotScreen(temporary);
                for (size_t at = problem.find(temporary); at != std::string::npos;
                     at = problem.find(temporary, at + path_.size())) {
                    problem.replace(at, temporary.size(), path_);
                }
                if (!problem.empty()) {
                    return makeError(ErrorKind::io, problem);
                }
                return {};
            });
        taken_ = taken_ || written.ok();
        if (!written && failure_.empty()) {
            failure_ = written.error().message;
        }
    }
    return inner_.waitForInput();
}

std::string ScreenshotOnWait::ended() const {
    return inner_.ended();
}

} // namespace core
