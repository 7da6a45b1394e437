// GIMP in batch mode for the tests: a scratch profile with the plug-in installed, gimp-console
// runs of Script-Fu in it, and the pixels of two image files compared.
#pragma once

#include "../live/live_driver.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gimp_testing {

namespace fs = std::filesystem;

const std::string ZEDOVA = ZEDOVA_BUILD_DIR "/zedova";

// A folder of its own under build/tests/gimp/, with a GIMP profile in it.
struct Session {
    fs::path folder;
    fs::path profile;
    std::string path(const std::string& name) const { return (folder / name).string(); }
};

// How zedova-gimp reaches the profile: copied by scripts/install-gimp-plugin, or installed by
// `cmake --install` under a prefix in the session's folder and linked from there.
enum class Installation { script, cmakeInstall };

// Makes `name`'s folder afresh with a profile (GIMP2_DIRECTORY) whose plug-ins are Script-Fu,
// the PNG plug-in and zedova-gimp. "" or what failed.
std::string makeSession(const std::string& name, Session& session,
                        Installation installation = Installation::script);

struct BatchRun {
    // gimp-console's exit status; -1 when it had to be stopped; SANITIZER_REPORTED when a
    // sanitizer build of the plug-in reported a fault or a leak (which GIMP itself ignores,
    // the plug-in having answered before it ends).
    int status = -1;
    std::string output; // its stdout, then its stderr
};
constexpr int SANITIZER_REPORTED = 99;

// gimp-console-2.10 -i -d -f with each command as a -b, then a quit, in the background;
// its output goes to the session's gimp.out and gimp.err. `environment` entries "NAME=VALUE"
// are set for it.
live_testing::Child startBatch(const Session& session, const std::vector<std::string>& commands,
                               const std::vector<std::string>& environment = {});
// GIMP with its user interface (gimp-2.10) on the X display, running `commands` as -b at its
// start and then staying up for the test to drive it; stopped by `live_testing::finish`.
live_testing::Child startInterface(const Session& session, const std::vector<std::string>& commands);

// Waits for it, up to `seconds`.
BatchRun finishBatch(live_testing::Child& gimp, double seconds = 240);
// Both: the batch run to its end.
BatchRun runBatch(const Session& session, const std::vector<std::string>& commands,
                  double seconds = 240, const std::vector<std::string>& environment = {});

// Script-Fu. Each -b command runs on its own, so the commands find the image they work on as
// GIMP's first: `openImage` loads it, `onImage` runs `body` with `image` and its active
// `drawable` bound, `savePng` saves a drawable.
std::string literal(const std::string& text);
std::string openImage(const std::string& png);
std::string onImage(const std::string& body);
std::string savePng(const std::string& drawable, const std::string& png);
// A call of plug-in-zedova on the image's active drawable.
std::string filterCall(const std::string& runMode, int mode, int amount, int ridges,
                       int interpolation);

// `zedova apply` with `arguments` after the two files (and --quiet); "" or its stderr.
std::string zedovaApply(const Session& session, const std::string& in, const std::string& out,
                        const std::vector<std::string>& arguments);

// "" when the two files hold the same pixels (size, planes and every sample), else how
// they differ.
std::string comparePixels(const std::string& expected, const std::string& actual);

// "" when the two files agree outside the rectangle [top, bottom) x [left, right), else where
// they differ first.
std::string compareOutside(const std::string& expected, const std::string& actual, int top,
                           int left, int bottom, int right);

} // namespace gimp_testing
