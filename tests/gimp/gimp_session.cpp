// GIMP in batch mode for the tests: scratch profiles, gimp-console runs, pixel comparisons.
#include "gimp_session.h"

#include "core/image.h"
#include "tests/support/failure_text.h"

#include <fstream>

namespace gimp_testing {

namespace {

constexpr const char* SYSTEM_PLUG_INS = "/usr/lib/gimp/2.0/plug-ins";
constexpr const char* SYSTEM_SCRIPTS = "/usr/share/gimp/2.0/scripts";

// Wraps the text in single quotes, inside which a POSIX shell expands nothing. A single quote
// can't be escaped there, so each one closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string quoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Returns an empty string on success, otherwise the failure text with the path in front, so that a
// comparison of two files tells which one could not be read. The warnings are collected only
// because the reader takes them; they are not passed on.
std::string readImageFile(const std::string& path, core::Image& image) {
    std::vector<std::string> warnings;
    std::string error = testing_support::failureText(core::readImage(path, image, warnings));
    return error.empty() ? "" : path + ": " + error;
}

} // namespace

// Builds the session's folder from nothing and returns an empty string, or a message for the first
// step found to have failed. The name picks the folder, and whatever it held is deleted, so two
// sessions in use at the same time need different names.
std::string makeSession(const std::string& name, Session& session, Installation installation) {
    session.folder = fs::path(ZEDOVA_BUILD_DIR "/tests/gimp") / name;
    session.profile = session.folder / "profile";
    std::error_code error;
    // Leftovers of an earlier run have to go first: creating a symlink fails where an entry of
    // that name already exists.
    fs::remove_all(session.folder, error);
    // Only the plug-ins the tests need, so that a fresh profile starts in a second; the
    // folders GIMP writes its data into exist, so it does not complain at the end.
    const fs::path plugIns = session.profile / "plug-ins";
    const fs::path scripts = session.folder / "scripts";
    for (const fs::path& folder :
         {plugIns, scripts, session.profile / "brushes", session.profile / "gradients",
          session.profile / "patterns", session.profile / "palettes"}) {
        // The missing parents are created too, which is how the session folder and the profile
        // themselves come into being.
        fs::create_directories(folder, error);
        if (error) {
            return folder.string() + ": " + error.message();
        }
    }
    for (const char* plugIn : {"script-fu", "file-png", "file-tiff"}) {
        fs::create_directory_symlink(fs::path(SYSTEM_PLUG_INS) / plugIn, plugIns / plugIn, error);
        if (error) {
            return std::string(plugIn) + ": " + error.message();
        }
    }
    // Script-Fu's own start-up files, without the bundled scripts.
    for (const char* init : {"script-fu.init", "script-fu-compat.init", "plug-in-compat.init"}) {
        fs::create_symlink(fs::path(SYSTEM_SCRIPTS) / init, scripts / init, error);
        if (error) {
            return std::string(init) + ": " + error.message();
        }
    }
    // The C++ string leaves ${gimp_dir} as it stands: GIMP replaces it with its user folder, which
    // startBatch and startInterface set to this profile through GIMP2_DIRECTORY. The scripts path
    // lies outside the profile and is written out in full.
    std::ofstream gimprc(session.profile / "gimprc");
    gimprc << "(plug-in-path \"${gimp_dir}/plug-ins\")\n"
           << "(script-fu-path \"" << scripts.string() << "\")\n";
    if (!gimprc.good()) {
        return "the profile's gimprc cannot be written";
    }
    int status = 0;
    // The script learns the profile from GIMP2_DIRECTORY and puts the plug-in in place itself, so
    // this branch returns without the link made further down. Standard error is merged into the
    // output so that the failure message carries it.
    if (installation == Installation::script) {
        const std::string output =
            live_testing::run("GIMP2_DIRECTORY=" + quoteForShell(session.profile.string()) + " " +
                                  quoteForShell(ZEDOVA_SOURCE_DIR "/scripts/install-gimp-plugin") +
                                  " " + quoteForShell(ZEDOVA_BUILD_DIR) + " 2>&1",
                              &status);
        return status == 0 ? "" : "install-gimp-plugin failed: " + output;
    }
    // Any other installation goes to a prefix inside the session folder, which leaves the system
    // untouched and disappears when the session is next made.
    const fs::path prefix = session.folder / "prefix";
    const std::string output =
        live_testing::run("cmake --install " + quoteForShell(ZEDOVA_BUILD_DIR) + " --prefix " +
                              quoteForShell(prefix.string()) + " 2>&1",
                          &status);
    if (status != 0) {
        return "cmake --install failed: " + output;
    }
    // The profile's plug-in path names only its own plug-ins folder, so the installed folder has
    // to be linked into it to be found.
    fs::create_directory_symlink(prefix / "lib/gimp/2.0/plug-ins/zedova-gimp",
                                 plugIns / "zedova-gimp", error);
    return error ? "the installed plug-in's folder: " + error.message() : "";
}

// Each command becomes its own -b argument, and all of them run in order in one GIMP process, so a
// later command sees the images and last values an earlier one left. The closing gimp-quit ends
// the process, without which finishBatch would have nothing to wait for. The caller's environment
// settings follow the two fixed ones.
live_testing::Child startBatch(const Session& session, const std::vector<std::string>& commands,
                               const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = {"/usr/bin/gimp-console-2.10", "-i", "-d", "-f"};
    for (const std::string& command : commands) {
        arguments.push_back("-b");
        arguments.push_back(command);
    }
    arguments.push_back("-b");
    arguments.push_back("(gimp-quit 0)");
    std::vector<std::string> settings = {"GIMP2_DIRECTORY=" + session.profile.string(),
                                         "XDG_CONFIG_HOME=" + session.path("config")};
    settings.insert(settings.end(), environment.begin(), environment.end());
    return live_testing::start(arguments, session.path("gimp"), settings);
}

// Unlike startBatch, this runs GIMP with its interface and adds no gimp-quit, so GIMP stays open
// after the commands unless one of them quits it or the caller ends the process.
live_testing::Child startInterface(const Session& session,
                                   const std::vector<std::string>& commands) {
    std::vector<std::string> arguments = {"/usr/bin/gimp-2.10", "-d", "-f", "-s"};
    for (const std::string& command : commands) {
        arguments.push_back("-b");
        arguments.push_back(command);
    }
    return live_testing::start(arguments, session.path("gimp"),
                               {"GIMP2_DIRECTORY=" + session.profile.string(),
                                "XDG_CONFIG_HOME=" + session.path("config")});
}

// The output files are read only after the process has been finished, so that they hold all it
// wrote. Standard output comes first and standard error after it, not interleaved as they were
// written.
BatchRun finishBatch(live_testing::Child& gimp, double seconds) {
    BatchRun run;
    run.status = live_testing::finish(gimp, seconds);
    run.output = live_testing::readFile(gimp.out) + live_testing::readFile(gimp.err);
    // A plug-in is a process of its own, and undefined behaviour reports do not by default stop a
    // program, so GIMP can exit with 0 despite a report. Finding one in the output therefore
    // overrides the exit status.
    for (const char* report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: "}) {
        if (run.output.find(report) != std::string::npos) {
            run.status = SANITIZER_REPORTED;
        }
    }
    return run;
}

BatchRun runBatch(const Session& session, const std::vector<std::string>& commands, double seconds,
                  const std::vector<std::string>& environment) {
    live_testing::Child gimp = startBatch(session, commands, environment);
    return finishBatch(gimp, seconds);
}

// Makes a Script-Fu string literal. Quotes and backslashes get a backslash in front, so a"b\c
// becomes "a\"b\\c"; other characters pass unchanged.
std::string literal(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The procedure takes the file name twice, as the full name and as the name the user entered.
std::string openImage(const std::string& png) {
    return "(gimp-file-load RUN-NONINTERACTIVE " + literal(png) + " " + literal(png) + ")";
}

// Wraps the body so that it can use the names image and drawable. gimp-image-list returns a count
// and then a vector, hence cadr; element 0 is taken, so the choice is clear only while a single
// image is open, and with none open the command fails.
std::string onImage(const std::string& body) {
    return "(let* ((image (vector-ref (cadr (gimp-image-list)) 0)) "
           "(drawable (car (gimp-image-get-active-drawable image)))) " +
           body + ")";
}

// The result uses image and drawable unbound, so it has to go through onImage. For example,
// RUN-INTERACTIVE with 2, 0, 1, 1 gives (plug-in-zedova RUN-INTERACTIVE image drawable 2 0 1 1).
std::string filterCall(const std::string& runMode, int mode, int amount, int ridges,
                       int interpolation) {
    return "(plug-in-zedova " + runMode + " image drawable " + std::to_string(mode) + " " +
           std::to_string(amount) + " " + std::to_string(ridges) + " " +
           std::to_string(interpolation) + ")";
}

// The drawable is inserted as a Script-Fu expression, the path as a quoted literal; image must be
// bound by onImage.
std::string savePng(const std::string& drawable, const std::string& png) {
    // No interlace, level 9, no chunks but the colour of transparent pixels kept.
    return "(file-png-save2 RUN-NONINTERACTIVE image " + drawable + " " + literal(png) + " " +
           literal(png) + " 0 9 0 0 0 0 0 0 1)";
}

// Produces the reference picture with the command-line program, for comparePixels to hold against
// GIMP's result. Returns an empty string on exit status 0, otherwise the status and what the
// program wrote to standard error.
std::string zedovaApply(const Session& session, const std::string& in, const std::string& out,
                        const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {ZEDOVA, "apply", in, out, "--quiet"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    live_testing::Child zedova = live_testing::start(command, session.path("zedova"),
                                                     {"XDG_CONFIG_HOME=" + session.path("config")});
    const int status = live_testing::finish(zedova, 120);
    return status == 0 ? ""
                       : "zedova apply ended with " + std::to_string(status) + ": " +
                             live_testing::readFile(zedova.err);
}

std::string comparePixels(const std::string& expected, const std::string& actual) {
    core::Image a, b;
    if (std::string error = readImageFile(expected, a); !error.empty()) {
        return error;
    }
    if (std::string error = readImageFile(actual, b); !error.empty()) {
        return error;
    }
    // Must come before the loop, which indexes both pixel arrays with the first image's size.
    if (a.width != b.width || a.height != b.height || a.planes != b.planes) {
        return "the geometry differs: " + std::to_string(a.width) + " x " +
               std::to_string(a.height) + " x " + std::to_string(a.planes) + " planes, against " +
               std::to_string(b.width) + " x " + std::to_string(b.height) + " x " +
               std::to_string(b.planes);
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < a.byteCount(); ++i) {
        // The increment runs only for a sample that differs, and its old value is 0 just once, so
        // first keeps the earliest difference while the count goes on.
        if (a.pixels[i] != b.pixels[i] && differing++ == 0) {
            first = i;
        }
    }
    if (differing == 0) {
        return "";
    }
    // Samples are stored plane by plane within a pixel, row after row. With 3 planes and a width
    // of 120, sample 725 belongs to pixel 241, which is x 1, y 2, and is its plane 2.
    const size_t pixel = first / size_t(a.planes);
    return std::to_string(differing) + " samples differ, the first at x " +
           std::to_string(pixel % size_t(a.width)) + ", y " +
           std::to_string(pixel / size_t(a.width)) + ", plane " +
           std::to_string(first % size_t(a.planes)) + ": " + std::to_string(a.pixels[first]) +
           " expected, " + std::to_string(b.pixels[first]) + " found";
}

// Compares everything but a rectangle whose top and left are inside it and whose bottom and right
// are not: top 10 and bottom 20 leave out rows 10 to 19. An empty rectangle leaves out nothing. It
// stops at the first difference.
std::string compareOutside(const std::string& expected, const std::string& actual, int top,
                           int left, int bottom, int right) {
    core::Image a, b;
    if (std::string error = readImageFile(expected, a); !error.empty()) {
        return error;
    }
    if (std::string error = readImageFile(actual, b); !error.empty()) {
        return error;
    }
    if (a.width != b.width || a.height != b.height || a.planes != b.planes) {
        return "the geometry differs";
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (y >= top && y < bottom && x >= left && x < right) {
                continue;
            }
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * size_t(a.planes);
            for (size_t p = 0; p < size_t(a.planes); ++p) {
                if (a.pixels[at + p] != b.pixels[at + p]) {
                    return "differs at x " + std::to_string(x) + ", y " + std::to_string(y);
                }
            }
        }
    }
    return "";
}

} // namespace gimp_testing
