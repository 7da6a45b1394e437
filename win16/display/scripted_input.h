// The scripted input source: a virtual clock that plays a parsed script's events.
#pragma once

#include "win16/user/input.h"
#include "win16/user/script.h"

#include <string>

namespace win16 {

// Plays `script` (user/script.h says when its events fall due) through user's input calls; its
// screenshot steps write the screen as display composes it.
class ScriptedInput final : public InputSource {
  public:
    explicit ScriptedInput(Script script, uint32_t startTicks = 0); // the clock's first value
    uint32_t poll() override;
    uint32_t now() override;
    bool waitForInput() override;
    std::string ended() const override;

    bool finished() const { return next >= script.events.size(); }
    // A step that could not be carried out (no such control, a screenshot not written);
    // the script stops there.
    const std::string& failure() const { return failed; }

  private:
    uint32_t dueAt() const; // [ms] after the start: the next move step or event
    void deliverDue();
    bool apply(const ScriptEvent& event, int step);
    Script script;
    bool started = false;
    uint32_t start = 0;
    uint32_t clock;
    size_t next = 0;
    int moveStep = 1;        // of the event `next`, when it is a move of several steps
    bool delivering = false; // deliverDue is under way, further up the stack
    std::string failed;
};

} // namespace win16
