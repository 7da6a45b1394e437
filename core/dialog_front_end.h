// The host's side of the parameters dialog: a main window showing the image, the scripted
// input that drives the dialog headless, service 19 and the closing screenshot.
#pragma once

#include "core/display_choice.h"
#include "core/image.h"
#include "core/image_filter.h"
#include "win16/kernel/far_ptr.h"

#include <memory>
#include <string>

namespace core {

// Where and how the dialog runs, and what the main window is called.
struct DialogOptions {
    DisplayMode display = DisplayMode::automatic;
    DisplayOptions screen;  // of the live window
    std::string script;     // its input, headless; empty: the live window
    std::string screenshot; // the screen as the dialog closes (with a script)
    std::string caption;    // of the main window
    // What needs the display, in the host's words, for the error when there is none.
    std::string asker = "the parameters dialog";
};

class DialogFrontEnd {
  public:
    DialogFrontEnd();
    ~DialogFrontEnd();
    DialogFrontEnd(const DialogFrontEnd&) = delete;
    DialogFrontEnd& operator=(const DialogFrontEnd&) = delete;

    // Shows the main window with `picture` scaled to fit and installs the script, or opens
    // the live window. The pixels are read here only. Fails as openDialogDisplay and
    // loadScriptFile do, with a usage error about "screenshot" for a screenshot asked of the
    // live window, or a fault when the main window cannot be made.
    Expected<void> open(const DialogOptions& options, const PixelView& picture);
    bool live() const; // in the live window (display_choice.h) rather than from a script
    uint16_t mainWindow() const;
    // Service 19 with the far address of the module's DisplayRequest.
    void display(win16::FarPtr request);
    // Ends the input and takes the main window down. A fault says what went wrong with the
    // script (a step that failed, or the dialog still waiting when the script ended) or the
    // live window's input.
    Expected<void> close();

    struct State;

  private:
    std::unique_ptr<State> state;
};

} // namespace core
