// The dialog front end: main window with the image, scripted input, service 19, screenshots.
#include "canvas/dialog_front_end.h"

#include "canvas/display_choice.h"
#include "canvas/pixel_map_display.h"
#include "win16/display/screen.h"
#include "win16/gdi/device_target.h"
#include "win16/kernel/memory.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/painting.h"
#include "win16/user/script.h"
#include "win16/user/window.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace canvas {

namespace {

// Puts a main window with the input image behind a filter's dialog, and lets a script or the live
// window supply the input. open() chooses the display, parses the script, makes and paints the
// window and installs the scripted input; close() undoes this and returns a problem met during the
// run, if there was one. DialogInput stands between the input system and the script so that it can
// take screenshots. The window procedure reaches the picture through the file-wide `current`, so
// only one front end can be open at a time.
constexpr const char* MAIN_CLASS = "ZedovaMain";

// The script's input, taking a screenshot at every wait while a dialog is up: the last one
// is the screen as the dialog closes (before the input that closes it).
class DialogInput final : public win16::InputSource {
  public:
    // The script starts from the clock of the input source in use now, so this object must be
    // constructed before it is installed as the source itself.
    DialogInput(win16::Script script, std::string screenshot)
        : script(std::move(script), win16::inputSource().now()), screenshot(std::move(screenshot)) {
    }
    uint32_t poll() override { return script.poll(); }
    uint32_t now() override { return script.now(); }
    bool waitForInput() override {
        if (!screenshot.empty() && win16::activeDialog() != win16::HWND{}) {
            // A failed screenshot does not stop the dialog; the error is kept for close() to
            // report.
            std::string error = win16::screenshotScreen(screenshot);
            if (!error.empty())
                screenshotError = error;
        }
        return script.waitForInput();
    }
    std::string ended() const override { return script.ended(); }

    win16::ScriptedInput script;
    std::string screenshot;
    std::string screenshotError;
};

// The image scaled (nearest pixel) to fit `width` x `height`, centred on grey.
win16::Surface fitted(const Image& image, int width, int height) {
    win16::Surface surface(width, height, 0x808080);
    if (image.width <= 0 || image.height <= 0)
        return surface;
    // The 1.0 stops small images from being enlarged. A 1600 x 400 image in 800 x 600 gives
    // min(0.5, 1.5, 1.0) = 0.5, so it is drawn 800 x 200 with `top` = 200.
    const double scale =
        std::min({double(width) / image.width, double(height) / image.height, 1.0});
    // Keeps at least one pixel each way: 10000 x 2 in 800 x 600 scales by 0.08, and the height of
    // 0.16 would otherwise become 0 and leave nothing to draw.
    const int w = std::max(1, int(image.width * scale));
    const int h = std::max(1, int(image.height * scale));
    const int left = (width - w) / 2;
    const int top = (height - h) / 2;
    const int colourPlanes = image.planes - (image.hasAlpha ? 1 : 0);
    const int32_t mode = image.colour == ColourKind::cmyk  ? COLOUR_MODE_CMYK
                         : image.colour == ColourKind::rgb ? COLOUR_MODE_RGB
                                                           : COLOUR_MODE_GREY;
    for (int y = 0; y < h; ++y) {
        const size_t row = size_t(int64_t(y) * image.height / h);
        for (int x = 0; x < w; ++x) {
            const size_t column = size_t(int64_t(x) * image.width / w);
            // The step between pixels counts the alpha plane, while screenPixel is told only the
            // number of colour planes. Alpha comes last, so leaving it out does not shift the
            // others.
            const uint8_t* p = image.pixels.get() + row * image.stride() + column * image.planes;
            surface.at(left + x, top + y) = screenPixel(p, colourPlanes, mode);
        }
    }
    return surface;
}

DialogFrontEnd::State* current = nullptr; // the window procedure's way to its picture

} // namespace

struct DialogFrontEnd::State {
    win16::HWND window{};
    win16::Surface picture;
    // Exists only in a scripted run. The input system is given a plain pointer to it, so it must
    // be uninstalled before it is destroyed.
    std::unique_ptr<DialogInput> input;
    bool live = false; // in the live window rather than from a script
    bool registered = false;
};

namespace {

int32_t mainWindowProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == win16::WM_PAINT && current != nullptr) {
        win16::PAINTSTRUCT paint;
        const win16::HDC context = win16::BeginPaint(window, &paint);
        win16::drawSurface(context, 0, 0, current->picture);
        win16::EndPaint(window, &paint);
        return 0;
    }
    if (message == win16::WM_ERASEBKGND)
        return 1; // the picture covers the whole client area
    return win16::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

DialogFrontEnd::DialogFrontEnd() : state(std::make_unique<State>()) {}

DialogFrontEnd::~DialogFrontEnd() {
    close();
}

// A failure returns at once and leaves in place what was made so far, such as an open live window;
// close() or the destructor releases it.
std::string DialogFrontEnd::open(const CommandLine& line, const Image& image) {
    if (std::string problem =
            openDialogDisplay(line.display, !line.script.empty(), &state->live, "--dialog");
        !problem.empty())
        return problem;
    if (state->live && !line.screenshot.empty())
        return "--screenshot goes with --script";
    win16::Script script;
    // Without a live window there is a script here, since openDialogDisplay refuses a headless run
    // that has none. It is parsed before the window is made, so a bad script makes no window.
    if (!state->live) {
        std::ifstream file(line.script);
        if (!file)
            return line.script + ": cannot be read";
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        if (!win16::parseScript(text.str(), &script, &error))
            return line.script + ": " + error;
    }

    win16::WNDCLASS windowClass;
    windowClass.windowProc = &mainWindowProcedure;
    windowClass.className = MAIN_CLASS;
    state->registered = win16::RegisterClass(&windowClass);
    const int16_t width = win16::GetSystemMetrics(win16::SM_CXSCREEN);
    const int16_t height = win16::GetSystemMetrics(win16::SM_CYSCREEN);
    const std::string caption = "Zedova - " + line.input;
    state->window =
        win16::CreateWindow(MAIN_CLASS, caption.c_str(), win16::WS_POPUP | win16::WS_CAPTION, 0, 0,
                            width, height, win16::HWND{}, 0, win16::HINSTANCE{}, nullptr);
    if (state->window == win16::HWND{})
        return "the main window cannot be made";
    win16::RECT client;
    win16::GetClientRect(state->window, &client);
    state->picture = fitted(image, client.right, client.bottom);
    // Must be set before UpdateWindow, which sends WM_PAINT straight away; without it the window
    // procedure would not draw the picture.
    current = state.get();
    win16::ShowWindow(state->window, win16::SW_SHOW);
    win16::UpdateWindow(state->window);

    if (!state->live) {
        state->input = std::make_unique<DialogInput>(std::move(script), line.screenshot);
        win16::setInputSource(state->input.get());
    }
    // Drops failures from before this dialog, so that close() does not report them as its own.
    win16::clearInputFailure();
    return "";
}

bool DialogFrontEnd::live() const {
    return state->live;
}

uint16_t DialogFrontEnd::mainWindow() const {
    return win16::handleValue(state->window);
}

void DialogFrontEnd::display(win16::FarPtr request) {
    displayRequest(win16::readFar<DisplayRequest>(request));
}

// Can be called again, or after a failed open(), because each part is released only if it is
// there. The destructor calls it too but drops the message, so call it directly to learn of a
// failure.
std::string DialogFrontEnd::close() {
    std::string problem;
    if (state->input) {
        win16::setInputSource(nullptr);
        if (!state->input->script.failure().empty())
            problem = state->input->script.failure();
        else if (!win16::inputFailure().empty())
            problem = win16::inputFailure();
        else if (!state->input->screenshotError.empty())
            problem = state->input->screenshotError;
        state->input.reset();
    }
    if (state->live) {
        problem = win16::inputFailure();
        closeDialogDisplay();
        state->live = false;
    }
    if (state->window != win16::HWND{})
        win16::DestroyWindow(state->window);
    state->window = {};
    // The window is destroyed first, since a class cannot be unregistered while a window of it
    // exists.
    if (state->registered)
        win16::UnregisterClass(MAIN_CLASS, win16::HINSTANCE{});
    state->registered = false;
    current = nullptr;
    return problem;
}

} // namespace canvas
