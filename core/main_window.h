// The host's main window, the owner of the module's dialogs: one class, made and taken down here.
#pragma once

#include "core/expected.h"
#include "win16/user/types.h"

#include <string>

namespace core {

struct MainWindowLook {
    std::string caption;
    win16::WNDPROC procedure;   // DefWindowProc for a plain window
    win16::HBRUSH background{}; // none: the procedure paints all of it
    int16_t x = 0, y = 0, width = 0, height = 0;
};

// The plain blank window the About box comes up over (zedova about, the editor plug-in).
MainWindowLook aboutMainWindowLook(std::string caption);

// Registers the class and makes the window, hidden until shown (so that what its procedure
// paints can be made first); destroys the window and unregisters the class when closed or
// when it goes.
class MainWindow {
  public:
    MainWindow() = default;
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // A fault when the window cannot be made.
    Expected<void> open(const MainWindowLook& look);
    void show(); // shown and painted at once
    win16::HWND handle() const { return window_; }
    void close();

  private:
    win16::HWND window_{};
    bool registered_ = false;
};

} // namespace core
