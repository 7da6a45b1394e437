// An input source that passes another's input on and takes the screen at every wait with a
// dialog up: the last picture is the dialog as it looked when it closed (before the input that
// closed it). Each picture is written through the atomic writer.
#pragma once

#include "win16/user/input.h"

#include <string>

namespace core {

class ScreenshotOnWait final : public win16::InputSource {
  public:
    // No screenshots when `path` is "".
    ScreenshotOnWait(win16::InputSource& inner, std::string path);
    uint32_t poll() override;
    uint32_t now() override;
    bool waitForInput() override;
    std::string ended() const override;

    bool taken() const { return taken_; }
    const std::string& failure() const { return failure_; } // of the first that failed

  private:
    win16::InputSource& inner_;
    std::string path_;
    std::string failure_;
    bool taken_ = false;
};

} // namespace core
