// `zedova about`: shows the module's About box over the host's main window, headless when its
// input comes from a script, with a screenshot of the box as it last looked.
#include "cli/about_command.h"

#include "cli/commands.h"
#include "core/display_choice.h"
#include "core/host_records.h"
#include "core/main_window.h"
#include "core/module_loader.h"
#include "core/screenshot_on_wait.h"
#include "core/script_file.h"

#include "win16/display/live_window.h"
#include "win16/display/screen.h"
#include "win16/display/scripted_input.h"
#include "win16/kernel/memory.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/window.h"

#include <cstdio>
#include <memory>

namespace core {

namespace {

struct AboutOptions {
    std::string script;
    std::string screenshot;
    std::string modulePath;
    DisplayMode display = DisplayMode::automatic;
    DisplayOptions screen;
};

// The script of --script, when given; null otherwise.
Failure loadScript(const AboutOptions& options, std::unique_ptr<win16::ScriptedInput>& scripted) {
    if (options.script.empty()) {
        return {};
    }
    Expected<win16::Script> script = loadScriptFile(options.script);
    if (!script) {
        return failureOf(script.error());
    }
    scripted =
        std::make_unique<win16::ScriptedInput>(std::move(*script), win16::inputSource().now());
    return {};
}

// What broke the About box off, in the order a user needs to know it.
std::string aboutProblem(const std::string& moduleName, const AboutOptions& options,
                         const win16::ScriptedInput* scripted, const ScreenshotOnWait& input) {
    if (!win16::dialogError().empty()) {
        return moduleName + ": the About box could not be made: " + win16::dialogError();
    }
    // Closing the live window dismisses the box as its own close does.
    if (!win16::inputFailure().empty() && !win16::liveWindowClosed()) {
        return "the About box did not close: " + win16::inputFailure() +
               (scripted ? "" : " (give its input with --script FILE)");
    }
    if (scripted && !scripted->failure().empty()) {
        return options.script + ": " + scripted->failure();
    }
    if (!input.failure().empty()) {
        return options.screenshot + ": " + input.failure();
    }
    if (!options.screenshot.empty() && !input.taken()) {
        return options.screenshot + ": the About box was never shown";
    }
    return "";
}

// The About selector over the main window, with the host's records mapped for it.
Failure showAbout(const LoadedModule& module, const AboutOptions& options,
                  win16::ScriptedInput* scripted, int16_t& result) {
    MainWindow mainWindow;
    const Expected<void> opened = mainWindow.open(aboutMainWindowLook("zedova"));
    const std::string windowError = opened ? "" : opened.error().message;
    if (windowError.empty()) {
        mainWindow.show();
    }
    HostWindowInfo window{win16::handleValue(mainWindow.handle())};
    FarPtr windowFar = win16::mapHost(&window, sizeof window);
    AboutBlock about{windowFar};
    FarPtr aboutFar = win16::mapHost(&about, sizeof about);
    FarPtr resultFar = win16::mapHost(&result, sizeof result);
    std::string error;
    if (!windowError.empty() || !windowFar || !aboutFar || !resultFar) {
        error = "no room for the host's window and records";
    } else {
        ScreenshotOnWait input(scripted ? *scripted : win16::inputSource(), options.screenshot);
        win16::setInputSource(&input);
        win16::clearInputFailure();
        const Expected<void> ran = runIntoModule(
            module.name, [&] { module.entry(SELECTOR_ABOUT, aboutFar, FarPtr{}, resultFar); });
        error = ran ? "" : ran.error().message;
        win16::setInputSource(nullptr);
        if (error.empty()) {
            error = aboutProblem(module.name, options, scripted, input);
        }
    }
    mainWindow.close();
    for (FarPtr far : {resultFar, aboutFar, windowFar}) {
        if (far) {
            win16::unmapHost(far);
        }
    }
    return {error};
}

// A usage error points to the command's help, as the command line's own do.
int reportAboutError(const Failure& failure) {
    return reportError(failure.message +
                           (failure.status == EXIT_USAGE ? " (see zedova help about)" : ""),
                       failure.status);
}

} // namespace

int runAbout(const CommandLine& line) {
    const AboutOptions options{line.script, line.screenshot, line.modulePath, line.display,
                               line.screen};
    std::unique_ptr<win16::ScriptedInput> scripted;
    if (Failure failure = loadScript(options, scripted)) {
        return reportAboutError(failure);
    }
    LoadedModule module;
    if (Expected<void> opened = openModule(modulePath(options.modulePath), module); !opened) {
        const Failure failure = failureOf(opened.error());
        return reportError(failure.message, failure.status);
    }
    const Expected<bool> live =
        openDialogDisplay(options.display, scripted != nullptr, "about", options.screen);
    if (!live) {
        // As apply --dialog: no display where one is needed is a usage error.
        return reportAboutError(dialogFailureOf(live.error(), scripted != nullptr));
    }
    if (*live) {
        reportLiveWindowNotice();
    }
    DialogDisplayCloser closer;
    int16_t result = -1;
    Failure failure = showAbout(module, options, scripted.get(), result);
    unloadModule(module);
    if (failure) {
        return reportAboutError(failure);
    }
    if (result != 0) {
        return reportError(module.name + ": About ended with result " + std::to_string(result));
    }
    return 0;
}

} // namespace core
