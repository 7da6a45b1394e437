// `zedova about`: shows the module's About box over the host's main window, headless when its
// input comes from a script, with a screenshot of the box as it last looked.
#include "canvas/about_command.h"

#include "canvas/commands.h"
#include "canvas/display_choice.h"
#include "canvas/host_records.h"
#include "canvas/module_loader.h"

#include "win16/display/live_window.h"
#include "win16/display/screen.h"
#include "win16/kernel/memory.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/script.h"
#include "win16/user/window.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace canvas {

// Parses the options, reads the script if there is one, loads the module, opens a display and
// calls the module's entry with SELECTOR_ABOUT. The module receives far pointers to records on
// runAbout's stack: the about block, which points to the window record, and the result. While the
// box is up, input passes through a wrapper that photographs the screen before each wait. Failures
// travel as strings, "" meaning none; after the call the first one found is kept, cleanup runs,
// and only then is it reported.
const char* const ABOUT_USAGE = "usage: zedova about [--script FILE] [--screenshot FILE] "
                                "[--module FILE] [--live|--headless]\n";

namespace {

// makeMainWindow registers and creates under this one name; the two must match for the window to
// be made.
constexpr const char* MAIN_CLASS = "ZedovaMain";

// An empty string means the option was not given. parseAbout refuses empty values, so the two
// cases cannot be confused.
struct AboutOptions {
    std::string script;
    std::string screenshot;
    std::string modulePath;
    DisplayMode display = DisplayMode::automatic;
};

// Returns "" or the message to print. A repeated option overwrites the earlier one, so "--live
// --headless" ends headless.
std::string parseAbout(const std::vector<std::string>& arguments, AboutOptions& options) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--live" || name == "--headless") {
            options.display = name == "--live" ? DisplayMode::live : DisplayMode::headless;
            continue;
        }
        std::string* target = name == "--script"       ? &options.script
                              : name == "--screenshot" ? &options.screenshot
                              : name == "--module"     ? &options.modulePath
                                                       : nullptr;
        if (target == nullptr) {
            return "about: unknown argument '" + name + "'";
        }
        // The next argument is taken as the file whatever it looks like: "--script --live" reads a
        // script named "--live" and leaves the display automatic.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            return "about: " + name + " needs a file";
        }
        *target = arguments[++i];
    }
    return "";
}

// Passes time and input on from `inner` and, whenever the application waits with a dialog up,
// takes the screen: the last picture is the box as it looked when it closed.
class ScreenshotOnWait final : public win16::InputSource {
  public:
    // The inner source is held by reference and must outlive this object.
    ScreenshotOnWait(win16::InputSource& inner, std::string path)
        : inner(inner), path(std::move(path)) {}
    uint32_t poll() override { return inner.poll(); }
    uint32_t now() override { return inner.now(); }
    // The picture is taken before the wait is passed on, since the input that arrives may close
    // the box. Each wait writes the same path again.
    bool waitForInput() override {
        if (!path.empty() && win16::activeDialog() != win16::HWND{}) {
            failure = win16::screenshotScreen(path);
            // Both fields describe the latest attempt alone, so a later success clears an earlier
            // failure.
            taken = failure.empty();
        }
        return inner.waitForInput();
    }
    std::string ended() const override { return inner.ended(); }

    win16::InputSource& inner;
    std::string path;
    std::string failure;
    bool taken = false;
};

win16::HWND makeMainWindow() {
    win16::WNDCLASS windowClass;
    windowClass.windowProc = &win16::DefWindowProc;
    // A class background may be a system colour index plus one in place of a brush; the one keeps
    // index 0 apart from a null handle.
    windowClass.background = win16::HBRUSH(uint16_t(win16::COLOR_WINDOW + 1));
    windowClass.className = MAIN_CLASS;
    win16::RegisterClass(&windowClass);
    return win16::CreateWindow(MAIN_CLASS, "zedova",
                               win16::WS_POPUP | win16::WS_CAPTION | win16::WS_VISIBLE, 80, 60, 480,
                               360, win16::HWND{}, 0, win16::HINSTANCE{}, nullptr);
}

std::string readFile(const std::string& path, bool& ok) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that did not open has its fail bit set without end-of-file, which gives false. An
    // empty file leaves this stream good and counts as read.
    ok = file.good() || file.eof();
    return text.str();
}

} // namespace

int runAbout(const std::vector<std::string>& arguments) {
    AboutOptions options;
    if (std::string error = parseAbout(arguments, options); !error.empty()) {
        return reportError(error + " (see zedova --help)", EXIT_USAGE);
    }
    // Stays null without --script; the choice of display, the input source and the wording of
    // errors below all depend on that.
    std::unique_ptr<win16::ScriptedInput> scripted;
    if (!options.script.empty()) {
        bool ok = false;
        std::string text = readFile(options.script, ok);
        if (!ok) {
            return reportError(options.script + ": cannot be read");
        }
        win16::Script script;
        std::string error;
        if (!win16::parseScript(text, &script, &error)) {
            return reportError(options.script + ": " + error, EXIT_USAGE);
        }
        scripted = std::make_unique<win16::ScriptedInput>(script, win16::inputSource().now());
    }

    std::string path = modulePath(options.modulePath);
    LoadedModule module;
    if (std::string error = loadModule(path, module); !error.empty()) {
        return reportError(error);
    }
    bool live = false;
    if (std::string error = openDialogDisplay(options.display, scripted != nullptr, &live, "about");
        !error.empty()) {
        // From here on each return has to unload the module first.
        unloadModule(module);
        return reportError(error);
    }
    DialogDisplayCloser closer;
    win16::HWND mainWindow = makeMainWindow();
    HostWindowInfo window{win16::handleValue(mainWindow)};
    FarPtr windowFar = win16::mapHost(&window, sizeof window);
    // The about block stores the window record's far address, so that record has to be mapped
    // first.
    AboutBlock about{windowFar.raw};
    FarPtr aboutFar = win16::mapHost(&about, sizeof about);
    // Starts at a failing value: a module that returns without writing its result is reported as
    // ending with -1.
    int16_t result = -1;
    FarPtr resultFar = win16::mapHost(&result, sizeof result);
    if (mainWindow == win16::HWND{} || !windowFar || !aboutFar || !resultFar) {
        unloadModule(module);
        return reportError("no room for the host's window and records");
    }

    ScreenshotOnWait input(scripted ? *scripted : win16::inputSource(), options.screenshot);
    win16::setInputSource(&input);
    // Drops any failure left from earlier, so that the check after the call sees only this run's.
    win16::clearInputFailure();
    std::string error;
    try {
        module.entry(SELECTOR_ABOUT, aboutFar, FarPtr{}, resultFar);
    } catch (const win16::ProtectionFault& fault) {
        // The fault becomes text instead of leaving the function, so the cleanup below still runs.
        error = protectionFaultText(module.name, fault);
    }
    // The wrapper is a local object, so it is detached before it goes out of scope.
    win16::setInputSource(nullptr);
    if (error.empty() && !win16::dialogError().empty()) {
        error = module.name + ": the About box could not be made: " + win16::dialogError();
    }
    // Closing the live window dismisses the box as its own close does.
    if (error.empty() && !win16::inputFailure().empty() && !win16::liveWindowClosed()) {
        error = "the About box did not close: " + win16::inputFailure() +
                (scripted ? "" : " (give its input with --script FILE)");
    }
    if (error.empty() && scripted && !scripted->failure().empty()) {
        error = options.script + ": " + scripted->failure();
    }
    if (error.empty() && !input.failure.empty()) {
        error = options.screenshot + ": " + input.failure;
    }
    // No wait came while a dialog was active, so no picture was attempted.
    if (error.empty() && !options.screenshot.empty() && !input.taken) {
        error = options.screenshot + ": the About box was never shown";
    }

    // Taken down in the reverse order of setup; the local result can still be read after its
    // mapping is gone.
    win16::DestroyWindow(mainWindow);
    win16::unmapHost(resultFar);
    win16::unmapHost(aboutFar);
    win16::unmapHost(windowFar);
    unloadModule(module);
    if (!error.empty()) {
        return reportError(error);
    }
    if (result != 0) {
        return reportError(module.name + ": About ended with result " + std::to_string(result));
    }
    return 0;
}

} // namespace canvas
