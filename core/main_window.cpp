// The host's main window, the owner of the module's dialogs: one class, made and taken down here.
#include "core/main_window.h"

#include "win16/user/constants.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <utility>

namespace core {

namespace {

// Makes, shows and takes down one top-level window and the class it needs. Opening first closes
// what an earlier opening left, and the destructor closes too; the handle and the registered flag
// tell what is still to be released.
constexpr const char* MAIN_CLASS = "ZedovaMain";

} // namespace

MainWindow::~MainWindow() {
    close();
}

Expected<void> MainWindow::open(const MainWindowLook& look) {
    close();
    win16::WNDCLASS windowClass;
    windowClass.windowProc = look.procedure;
    windowClass.background = look.background;
    windowClass.className = MAIN_CLASS;
    registered_ = win16::RegisterClass(&windowClass);
    window_ = win16::CreateWindow(MAIN_CLASS, look.caption.c_str(),
                                  win16::WS_POPUP | win16::WS_CAPTION, look.x, look.y, look.width,
                                  look.height, win16::HWND{}, 0, win16::HINSTANCE{}, nullptr);
    // The class may stay registered after this failure; the next close() removes it.
    if (window_ == win16::HWND{}) {
        return makeError(ErrorKind::fault, "the main window cannot be made");
    }
    return {};
}

void MainWindow::show() {
    win16::ShowWindow(window_, win16::SW_SHOW);
    win16::UpdateWindow(window_);
}

void MainWindow::close() {
    // The window goes before its class: Windows does not unregister a class that still has
    // windows.
    if (window_ != win16::HWND{}) {
        win16::DestroyWindow(window_);
    }
    window_ = {};
    if (registered_) {
        win16::UnregisterClass(MAIN_CLASS, win16::HINSTANCE{});
    }
    registered_ = false;
}

MainWindowLook aboutMainWindowLook(std::string caption) {
    // The brush is a system colour's index plus one, which keeps colour 0 apart from no brush.
    return {std::move(caption),
            &win16::DefWindowProc,
            win16::HBRUSH(uint16_t(win16::COLOR_WINDOW + 1)),
            80,
            60,
            480,
            360};
}

} // namespace core
