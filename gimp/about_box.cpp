// The module's About box over a main window of the plug-in's own, in the live window.
#include "gimp/about_box.h"

#include "core/display_choice.h"
#include "core/host_records.h"
#include "core/main_window.h"
#include "core/module_loader.h"
#include "gimp/host_window.h"

#include "win16/display/live_window.h"
#include "win16/kernel/memory.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/window.h"

namespace zedova_gimp {

// Shows the module's About box and returns "" on success, else the reason as text. The module is
// loaded, the live window opened and a main window shown; then the records are mapped to far
// pointers and the module's entry is called with SELECTOR_ABOUT. Failures before the mapping
// return at once; later ones collect in one string, so the unmapping at the end still runs.
std::string showAboutBox() {
    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(core::modulePath(""), module); !opened) {
        return opened.error().message;
    }
    // The box alone, above the window it was asked from.
    win16::LiveWindowOptions options;
    options.dialogAlone = true;
    options.transientFor = hostWindowHandle();
    if (std::string error = win16::openLiveWindow("About Zedova", options); !error.empty()) {
        return "the About box needs a display: " + error;
    }
    // Locals are destroyed in reverse: the main window goes first, then this closer, the module
    // last.
    core::DialogDisplayCloser closer;
    core::MainWindow mainWindow;
    if (core::Expected<void> opened = mainWindow.open(core::aboutMainWindowLook("Zedova"));
        !opened) {
        return opened.error().message;
    }
    mainWindow.show();

    core::HostWindowInfo window{win16::handleValue(mainWindow.handle())};
    const core::FarPtr windowFar = win16::mapHost(&window, sizeof window);
    // Holds the window record's far pointer, so that record is mapped first.
    core::AboutBlock about{windowFar};
    const core::FarPtr aboutFar = win16::mapHost(&about, sizeof about);
    // Starts nonzero: if the module never writes it, the check below reports -1.
    int16_t result = -1;
    const core::FarPtr resultFar = win16::mapHost(&result, sizeof result);
    std::string error;
    if (!windowFar || !aboutFar || !resultFar) {
        error = "no room for the host's window and records";
    } else {
        win16::clearInputFailure();
        const core::Expected<void> ran = core::runIntoModule(module.name, [&] {
            module.entry(core::SELECTOR_ABOUT, aboutFar, core::FarPtr{}, resultFar);
        });
        error = ran ? "" : ran.error().message;
        // Each check runs only while the error is empty, so the earliest cause is reported.
        if (error.empty() && !win16::dialogError().empty()) {
            error = module.name + ": the About box could not be made: " + win16::dialogError();
        }
        // Closing the live window dismisses the box as its own close does.
        if (error.empty() && result != 0 && !win16::liveWindowClosed()) {
            error = module.name + ": About ended with result " + std::to_string(result);
        }
    }
    // Also reached when a mapping failed, in reverse order of mapping.
    win16::unmapHost(resultFar);
    win16::unmapHost(aboutFar);
    win16::unmapHost(windowFar);
    return error;
}

} // namespace zedova_gimp
