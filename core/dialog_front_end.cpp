// The dialog front end: main window with the image, scripted input, service 19, screenshots.
#include "core/dialog_front_end.h"

#include "core/display_choice.h"
#include "core/main_window.h"
#include "core/pixel_map_display.h"
#include "core/screenshot_on_wait.h"
#include "core/script_file.h"
#include "win16/display/screen.h"
#include "win16/display/scripted_input.h"
#include "win16/gdi/device_target.h"
#include "win16/kernel/memory.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

// The picture scaled (nearest pixel) to fit `width` x `height`, centred on grey. Of 16-bit
// planes the high bytes are shown.
win16::Surface fitted(const PixelView& image, int width, int height) {
    // The surface starts all grey, so the margins around a centred picture need no drawing, and a
    // picture without pixels comes back as plain grey.
    win16::Surface surface(width, height, 0x808080);
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr)
        return surface;
    // The 1.0 keeps a small picture at its own size instead of enlarging it. A 1280 x 480 picture
    // in a 640 x 480 area gets min(0.5, 1.0, 1.0) = 0.5, so it is drawn 640 x 240 with `top` at
    // 120.
    const double scale =
        std::min({double(width) / image.width, double(height) / image.height, 1.0});
    // A very long, thin picture would round to nothing: 10000 x 1 in 640 x 480 has the scale 0.064
    // and a height of 0. At least one pixel stays visible, and the divisions by `w` and `h` below
    // never meet a zero.
    const int w = std::max(1, int(image.width * scale));
    const int h = std::max(1, int(image.height * scale));
    const int left = (width - w) / 2;
    const int top = (height - h) / 2;
    // The alpha plane is left out of the count given to screenPixel, though its sample is still
    // copied into `pixel` below.
    const int colourPlanes = image.planes - (image.hasAlpha ? 1 : 0);
    const size_t sample = size_t(image.bytesPerSample);
    const size_t step = size_t(image.planes) * sample;
    for (int y = 0; y < h; ++y) {
        // The product is taken in 64 bits so that it cannot overflow an int. As y stays below h,
        // the row stays below image.height: with 480 rows shown in 240, y = 239 reads row 478.
        const size_t row = size_t(int64_t(y) * image.height / h);
        for (int x = 0; x < w; ++x) {
            const size_t column = size_t(int64_t(x) * image.width / w);
            const uint8_t* p = image.pixels + row * image.stride + column * step;
            // Room for eight planes, which the loop below enforces; further planes are not shown.
            uint8_t pixel[8];
            for (int16_t plane = 0; plane < image.planes && plane < 8; ++plane) {
                uint16_t wide = p[size_t(plane) * sample];
                // A 16-bit sample is copied rather than read through a uint16_t pointer, because
                // the address need not be aligned for one.
                if (sample == 2)
                    std::memcpy(&wide, p + size_t(plane) * 2, 2);
                pixel[plane] = sample == 2 ? uint8_t(wide >> 8) : uint8_t(wide);
            }
            surface.at(left + x, top + y) = screenPixel(pixel, colourPlanes, image.colourMode);
        }
    }
    return surface;
}

// Set by open() before the window is shown and cleared by close() after it is gone. There is one
// for the whole process, so the picture painted is that of the front end opened last.
DialogFrontEnd::State* current = nullptr; // the window procedure's way to its picture

} // namespace

struct DialogFrontEnd::State {
    MainWindow window;
    win16::Surface picture;
    std::unique_ptr<win16::ScriptedInput> script;
    // Built over `*script`, so it is declared after it and destroyed before it; close() resets the
    // two in the same order.
    std::unique_ptr<ScreenshotOnWait> input; // the script's, with the screenshots
    bool live = false;                       // in the live window rather than from a script
};

namespace {

int32_t mainWindowProcedure(win16::HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    // Without a current picture the message falls through to DefWindowProc, so a paint that comes
    // before open() has set the picture or after close() is still answered.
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
    // Expected is nodiscard and a destructor has nobody to report to, so the outcome is dropped
    // explicitly. After an earlier close() this second one finds no input left to end.
    static_cast<void>(close()); // a host that wants the script's outcome closes it first
}

// The steps depend on each other: the display fixes the screen size, the main window takes that
// size, the picture is fitted to the window's client area, and the input is installed last. A
// failure returns at once and leaves what is already open to close() or the destructor.
Expected<void> DialogFrontEnd::open(const DialogOptions& options, const PixelView& image) {
    Expected<bool> live =
        openDialogDisplay(options.display, !options.script.empty(), options.asker, options.screen);
    // This tests for an error, not for the answer: a headless run is a success that carries false,
    // read by `*live` below.
    if (!live)
        return live.error();
    state->live = *live;
    // Can be checked only now, since in automatic mode openDialogDisplay decides whether the run
    // is live.
    if (state->live && !options.screenshot.empty())
        return makeError(ErrorKind::usage, "goes with a script", "screenshot");
    win16::Script script;
    // The script is loaded before the main window is made, so an unreadable script fails without a
    // window having appeared.
    if (!state->live) {
        Expected<win16::Script> loaded = loadScriptFile(options.script);
        if (!loaded)
            return loaded.error();
        script = std::move(*loaded);
    }

    // The window covers the whole virtual screen, whose size openDialogDisplay has just set.
    const MainWindowLook look{options.caption,
                              &mainWindowProcedure,
                              win16::HBRUSH{},
                              0,
                              0,
                              win16::GetSystemMetrics(win16::SM_CXSCREEN),
                              win16::GetSystemMetrics(win16::SM_CYSCREEN)};
    if (Expected<void> opened = state->window.open(look); !opened)
        return opened;
    // The picture is sized by the client area, not by the screen, because painting starts at the
    // client area's corner.
    win16::RECT client;
    win16::GetClientRect(state->window.handle(), &client);
    state->picture = fitted(image, client.right, client.bottom);
    // Must come before show(), which can bring the first WM_PAINT; the window procedure finds the
    // picture only through this pointer.
    current = state.get();
    state->window.show();

    if (!state->live) {
        // The script starts at the present time of the input source in use, which is read before
        // that source is replaced below.
        state->script =
            std::make_unique<win16::ScriptedInput>(std::move(script), win16::inputSource().now());
        state->input = std::make_unique<ScreenshotOnWait>(*state->script, options.screenshot);
        win16::setInputSource(state->input.get());
    }
    // Drops any failure left from earlier input, so that close() reports only what happens from
    // here on.
    win16::clearInputFailure();
    return {};
}

bool DialogFrontEnd::live() const {
    return state->live;
}

uint16_t DialogFrontEnd::mainWindow() const {
    return win16::handleValue(state->window.handle());
}

void DialogFrontEnd::display(win16::FarPtr request) {
    displayRequest(win16::readFar<DisplayRequest>(request));
}

Expected<void> DialogFrontEnd::close() {
    std::string problem;
    // The first failure found is the one reported: the script's own, then the input's, then the
    // screenshot's. The texts are copied into `problem` before their owners are reset.
    if (state->input) {
        // The input source is uninstalled before the object behind it is destroyed, so that
        // nothing can ask a dead source for input.
        win16::setInputSource(nullptr);
        if (!state->script->failure().empty())
            problem = state->script->failure();
        else if (!win16::inputFailure().empty())
            problem = win16::inputFailure();
        else if (!state->input->failure().empty())
            problem = state->input->failure();
        state->input.reset();
        state->script.reset();
    }
    if (state->live) {
        // Read before the live window is closed below, so the report is about the dialog's input
        // and not about the closing.
        problem = win16::inputFailure();
        state->live = false;
    }
    closeDialogDisplay(); // the live window if open, and the beep count if asked
    state->window.close();
    // Cleared only after the window is closed, so that a paint during the closing still has its
    // picture.
    current = nullptr;
    if (!problem.empty())
        return makeError(ErrorKind::fault, problem);
    return {};
}

} // namespace core
