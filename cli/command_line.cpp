// The command line of `zedova` on CLI11: each command's options with their meaning, default and
// range, every value checked as it is read, and the help and version pages.
#include "cli/command_line.h"

#include "core/image.h"
#include "core/parameter_ranges.h"
#include "core/run_request.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <utility>

#ifndef ZEDOVA_VERSION
// Stands in when the build passes no version, so the program then calls itself "zedova 0".
// Whatever the build passes must be a quoted string literal, because versionText() joins it to
// "zedova " by literal concatenation.
#define ZEDOVA_VERSION "0"
#endif

namespace core {

std::string versionText() {
    return "zedova " ZEDOVA_VERSION;
}

namespace {

// Thrown from an option's callback: the whole line to report. CLI11 lets it pass.
struct Refusal {
    // The type is no part of CLI11's own exception classes, so it reaches the catch in
    // parseCommandLine with its text unchanged, while CLI11's errors get the command's name put in
    // front there. The message therefore has to name the option itself.
    std::string message;
};

// A whole-string decimal integer within [low, high].
std::optional<long> integerIn(const std::string& text, long low, long high) {
    // strtol takes "" for 0 and leaves `end` on the terminating zero, so without this test an
    // empty value would pass as 0 wherever 0 is in range.
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // `end` must rest on the terminating zero: "12x" stops at the x and "abc" at its first letter,
    // and both are refused. A number too large for long sets errno, and one that merely lies
    // outside the caller's range fails the last two tests. The result is the same nullopt for
    // each, since the message made from it names the range either way.
    if (errno != 0 || *end != 0 || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string lowerExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "maps.v2/out" has no extension, while
    // "maps.v2/out.PNG" gives ".png". The dot stays in the result, so callers compare with ".png"
    // and not "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        // tolower is defined for unsigned char values and EOF alone; a byte above 127 in a UTF-8
        // name could be a negative char without the cast.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// --- option kinds: one call adds an option with its check --------------------------------------

// "-j,--jobs" is "--jobs" in messages.
std::string shownName(const std::string& names) {
    // Without a comma find_last_of gives npos, and npos + 1 wraps round to 0, so "--amount" comes
    // back whole. The long name must stand last in the list for messages to show it.
    return names.substr(names.find_last_of(',') + 1);
}

// Registers the option as text and checks it in the callback, so that a bad number is reported by
// a Refusal in the program's own words. The lambda keeps copies of the name, the bounds and `set`,
// because CLI11 calls it during the parse, after this function has returned. `set` sees values
// within the range alone, which is what lets callers narrow the long to int16_t or int: the range
// they pass must fit that type.
CLI::Option* addNumber(CLI::App* app, const std::string& name, long low, long high,
                       std::function<void(long)> set, const std::string& description) {
    auto check = [name = shownName(name), low, high, set](const std::string& text) {
        auto value = integerIn(text, low, high);
        if (!value) {
            throw Refusal{name + " " + wholeNumberText(low, high, text)};
        }
        set(*value);
    };
    return app->add_option_function<std::string>(name, check, description)->type_name("N");
}

// An option for a value of the run, with the core's range.
CLI::Option* addNumber(CLI::App* app, const std::string& name, const IntegerRange& range,
                       std::function<void(long)> set, const std::string& description) {
    return addNumber(app, name, long(range.low), long(range.high), std::move(set), description);
}

// The names of a value of the run as a choice's list.
template <typename Value>
std::vector<std::pair<std::string, Value>> choicesOf(std::span<const NamedValue> names) {
    // The table's value is converted to the option's own type, such as int16_t for --mode, so each
    // value in the table must fit there.
    std::vector<std::pair<std::string, Value>> choices;
    for (const NamedValue& entry : names) {
        choices.emplace_back(entry.name, Value(entry.value));
    }
    return choices;
}

// "(default pond)".
std::string defaultText(std::span<const NamedValue> names, int32_t value) {
    // The help text is built from the same tables and ranges that check the values, so changing a
    // default or a bound there changes the help along with it.
    return std::string("(default ") + nameOf(names, value) + ")";
}
std::string defaultText(const IntegerRange& range) {
    return "(default " + std::to_string(range.fallback) + ")";
}
std::string rangeText(const IntegerRange& range) {
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// Takes one word out of a fixed list, matched exactly, upper and lower case apart. The list serves
// twice: joined with bars it is the value's name in the help, as in "raw|stmap", and joined with
// commas it goes into the refusal. The words show in the order given.
template <typename Value>
CLI::Option* addChoice(CLI::App* app, const std::string& name,
                       std::vector<std::pair<std::string, Value>> choices,
                       std::function<void(Value)> set, const std::string& description) {
    std::string names;
    for (const auto& choice : choices) {
        names += (names.empty() ? "" : "|") + choice.first;
    }
    auto check = [name = shownName(name), choices, set](const std::string& text) {
        std::string list;
        for (const auto& [word, value] : choices) {
            if (word == text) {
                set(value);
                // Leaves at the first match; reaching the end of the loop means that no word
                // matched, and by then `list` holds all of them for the message.
                return;
            }
            list += (list.empty() ? "" : ", ") + word;
        }
        throw Refusal{name + " " + oneOfText(list, text)};
    };
    return app->add_option_function<std::string>(name, check, description)->type_name(names);
}

// A file's or folder's name (`type` FILE or DIR), not empty.
CLI::Option* addFile(CLI::App* app, const std::string& name, std::string& target,
                     const std::string& description, const std::string& type = "FILE") {
    // An empty name is refused because the rest of the program reads an empty string as "not
    // given": checkTogether, for one, tells a batch by outputDir or suffix not being empty.
    // Without the check `--output-dir ""` would quietly count as no option at all.
    const std::string command = app->get_name();
    const std::string kind = type == "DIR" ? "a folder" : "a file";
    auto check = [name = shownName(name), command, kind, &target](const std::string& text) {
        if (text.empty()) {
            throw Refusal{command + ": " + name + " needs " + kind};
        }
        // `target` is held by reference until the parse, so it must be a member of the CommandLine
        // that parseCommandLine fills, or something that lives as long.
        target = text;
    };
    // The type name is more than help text: checkShapes compares it with "FILE" to choose between
    // "needs a file" and "needs a value".
    return app->add_option_function<std::string>(name, check, description)->type_name(type);
}

CLI::Option* addSwitch(CLI::App* app, const std::string& name, std::function<void()> set,
                       const std::string& description) {
    // With the override disabled CLI11 refuses a value given to a switch, as in `--quiet=false`;
    // checkShapes catches the same case earlier, with a message of our own.
    return app->add_flag_callback(name, std::move(set), description)->disable_flag_override();
}

// --- the commands -----------------------------------------------------------------------------

const char* const MODULE_HELP = "The filter module to load (default: $ZEDOVA_MODULE, else "
                                "ZIZODAD7.so beside the program or in its lib/zedova folder)";

void addModule(CLI::App* app, CommandLine& line) {
    addFile(app, "--module", line.modulePath, MODULE_HELP);
}

// The dialog's screen and beeps; display_choice.h checks the values.
void addScreen(CLI::App* app, CommandLine& line) {
    using Setter = Expected<void> (*)(const std::string&, DisplayOptions&);
    // Wraps a setter from display_choice.h as an option callback. The setter writes into
    // line.screen, and on failure its error's `field` becomes the option's name in the message, so
    // that field has to match the name without its dashes. The inner lambda copies `set` and
    // refers to `line`, since `checked` itself is gone by the time of the parse.
    auto checked = [&line](Setter set) {
        return [&line, set](const std::string& value) {
            if (Expected<void> done = set(value, line.screen); !done) {
                throw Refusal{"--" + done.error().field + ": " + done.error().message};
            }
        };
    };
    app->add_option_function<std::string>("--screen", checked(setScreenSize),
                                          "The virtual screen the dialog runs on: 640x480, "
                                          "800x600 or 1024x768 (default 640x480)")
        ->type_name("WxH");
    app->add_option_function<std::string>("--scale", checked(setScale),
                                          "The live window's whole scale factor, 1 to 8 "
                                          "(default 2 on a display twice the screen's size, "
                                          "else 1)")
        ->type_name("N");
    addSwitch(
        app, "--dialog-alone", [&line] { line.screen.dialogAlone = true; },
        "The live window shows the dialog alone, in a window of its size, instead of the "
        "whole virtual screen with the image behind it");
    addSwitch(
        app, "--no-beep", [&line] { line.screen.beep = false; },
        "The live window does not sound the dialog's beeps");
    addSwitch(
        app, "--beeps", [&line] { line.screen.printBeeps = true; },
        "Print 'beeps: N' on stderr as the dialog's display closes");
}

// Both switches write line.display. Left at DisplayMode::automatic it means that neither was
// given, and checkTogether relies on that to refuse them for an apply without --dialog.
void addDisplay(CLI::App* app, CommandLine& line) {
    addSwitch(
        app, "--live", [&line] { line.display = DisplayMode::live; },
        "Show the dialog in a window on the display (the default when DISPLAY or "
        "WAYLAND_DISPLAY is set and no --script is given)");
    addSwitch(
        app, "--headless", [&line] { line.display = DisplayMode::headless; },
        "Run the dialog off screen; it needs --script (the default with --script)");
    addScreen(app, line);
}

// `dialog`: the command has --dialog, which reads and writes the kept values too.
void addParameters(CLI::App* app, CommandLine& line, bool dialog) {
    // The `dialog` flag only picks the wording of --params' help here; addApply adds --dialog
    // itself. The setters run for options that were given, so the fields of the others keep what
    // the CommandLine started with.
    addChoice<int16_t>(
        app, "--mode", choicesOf<int16_t>(MODE_NAMES), [&line](int16_t mode) { line.mode = mode; },
        "around: ripples around the centre; out: out from the centre; pond: pond ripples " +
            defaultText(MODE_NAMES, int32_t(MODE_RANGE.fallback)));
    addNumber(
        app, "--amount", AMOUNT_RANGE, [&line](long value) { line.amount = int16_t(value); },
        "Strength, " + rangeText(AMOUNT_RANGE) + "; the sign gives the direction " +
            defaultText(AMOUNT_RANGE));
    addNumber(
        app, "--ridges", RIDGES_RANGE, [&line](long value) { line.ridges = int16_t(value); },
        "Number of ridges, " + rangeText(RIDGES_RANGE) + " " + defaultText(RIDGES_RANGE));
    addSwitch(
        app, "--last", [&line] { line.last = true; },
        "Start from the kept values (those the dialog last confirmed) instead of the module's "
        "defaults; the options given go on top");
    const std::string where =
        "(default $XDG_STATE_HOME/zedova/parameters, else ~/.local/state/zedova/parameters)";
    addFile(app, "--params", line.parameterFile,
            dialog ? "The file of kept values, read by --last and --dialog, written by --dialog "
                     "alone " +
                         where
                   : "The file of kept values that --last reads " + where);
}

void addMask(CLI::App* app, CommandLine& line, const std::string& description) {
    auto set = [&line, command = app->get_name()](const std::string& text) {
        if (text.empty()) {
            throw Refusal{command + ": --mask needs a file or alpha"};
        }
        // The word alpha is taken by the input's own plane, so a mask file of that very name has
        // to be given as ./alpha. Both fields are set together, which keeps them from naming two
        // masks at once.
        line.maskAlpha = text == "alpha";
        line.maskFile = line.maskAlpha ? "" : text;
    };
    app->add_option_function<std::string>("--mask", set, description)->type_name("FILE|alpha");
}

// "Amount 10, Ridges 5, Pond": the module's defaults as the help names them.
std::string defaultsText() {
    std::string mode = nameOf(MODE_NAMES, int32_t(MODE_RANGE.fallback));
    // The tables hold the names in lower case, as they are typed on the command line; the help
    // shows the default with a capital, as in "Pond".
    mode[0] = char(std::toupper(static_cast<unsigned char>(mode[0])));
    return "Amount " + std::to_string(AMOUNT_RANGE.fallback) + ", Ridges " +
           std::to_string(RIDGES_RANGE.fallback) + ", " + mode;
}

// The footer is cut in two where the defaults go, and addApply joins the halves round
// defaultsText(). This half's text ends with an opening bracket: of the two closing characters
// before the semicolon, the bracket and the quote end the raw string.
const char* const APPLY_FOOTER_START = R"(
A run uses the options given on top of the module's defaults ()";
// The raw string opens with R"( and so its text begins with the closing bracket that completes
// "(Amount ...)". Text added here must not hold a closing bracket directly followed by a double
// quote, which would end the literal.
const char* const APPLY_FOOTER = R"() and
keeps nothing. --last starts from the kept values instead; --dialog starts from them too and
keeps the values its OK confirms. They are kept in $XDG_STATE_HOME/zedova/parameters (else
~/.local/state/zedova/parameters); when that is missing, the former place,
$XDG_CONFIG_HOME/zedova/parameters (else ~/.config/...), is read once and copied over.

The selection, --rect top,left,bottom,right, is given in the image's stored pixels: top and left
are the first row and column filtered, bottom and right the first ones past the selection (the
ends are exclusive). 0,0,100,200 is the 200 x 100 pixels at the top-left corner.

A mask is a grey image the size of the input: 255 is the full effect, 0 leaves the pixel as it
is, values between weigh the two. --mask alpha takes the input's own alpha plane instead.

The strength of Out and Pond depends on the selection's size: the module scales its tables to
the selection, so the same Amount moves the pixels of a large selection less than those of a
small one. Around is not scaled that way.

A file is refused as too large, from its header and before any pixel is read, above
$ZEDOVA_PIXEL_LIMIT pixels (default 32767 x 32767) or $ZEDOVA_MEMORY_LIMIT bytes of buffers
(default the machine's memory), or when its text and metadata decode to more than
$ZEDOVA_METADATA_LIMIT bytes (default 64M); a value takes K, M, G or T, e.g.
ZEDOVA_MEMORY_LIMIT=2G.

A script file answers the dialog without a display, one step a line (# starts a comment):
  click @200 4 4      click 4,4 into the control with id 200: 100 and 101 are the Amount and
                      Ridges boxes, 300 and 301 their sliders, 200 Around, 201 Out, 202 Pond,
                      1 OK, 2 Cancel
  click X Y           click a screen position; move, down, up and drag P0 P1 [MS] too
  type TEXT           type into the focused control; key NAME presses one key (Tab, Enter,
                      Escape, Ctrl+A, Shift+Tab, ...); paste TEXT goes through the clipboard
  wait MS             let MS milliseconds pass; hold MS does so with the button down
  screenshot FILE [window]
                      a PNG of the screen at that moment, or of the active window alone
Example: dialog.script in /usr/share/zedova/samples/ (share/zedova/samples/ under the prefix
the program was installed to; samples/ in its sources).
)";

// The positional arguments go into `files` and not straight into `line`, because their meaning
// depends on options that may come after them: two files are IN and OUT, unless --output-dir or
// --suffix makes them all inputs. checkTogether sorts that out after the parse, so `files` must
// outlive it.
void addApply(CLI::App& app, CommandLine& line, std::vector<std::string>& files) {
    CLI::App* apply = app.add_subcommand(
        "apply", "Filter an image file through the module: apply IN OUT, or apply IN... "
                 "--output-dir DIR (or --suffix TEXT) for several");
    // CLI11 runs this once the command's arguments have been parsed, replacing the Command::help
    // that parseCommandLine sets at the start.
    apply->callback([&line] { line.command = Command::apply; });
    apply
        ->add_option("files", files,
                     "IN OUT: the input image, then the output (PNG, JPEG or TIFF; the output's "
                     "format follows its extension); - is stdin or stdout. IN...: with "
                     "--output-dir or --suffix, the inputs")
        ->type_name("");
    // The word is kept as text; readInput in apply_command.cpp turns it into a FileFormat with
    // formatNamed, and an unset one leaves the format to follow the input's. The --format of `map`
    // is a separate option with its own words.
    addChoice<std::string>(
        apply, "--format", {{"png", "png"}, {"jpeg", "jpeg"}, {"tiff", "tiff"}},
        [&line](std::string format) { line.outputFormat = format; },
        "The format written to stdout for - as the output (default: the input's, known from "
        "its bytes)");
    // Giving this or --suffix is what makes the run a batch. checkTogether then puts the files
    // into line.inputs and leaves line.input and line.output alone; runBatch works out each
    // output's name.
    addFile(apply, "--output-dir", line.outputDir,
            "Filter every input on its own into this folder, under its own name (made when "
            "missing); a failure is reported and the rest go on",
            "DIR");
    addSwitch(
        apply, "--in-place", [&line] { line.inPlace = true; },
        "Let an output be its own input (the same name, a link to it or the same file): it is "
        "replaced whole once the run succeeds. Without it such an output is refused");
    apply
        ->add_option_function<std::string>(
            "--suffix",
            [&line](const std::string& text) {
                // outputFor in batch_command.cpp puts the text between a file's stem and its
                // extension, so a slash would turn part of the name into a folder. An empty text
                // would be taken for an option not given.
                if (text.empty() || text.find('/') != std::string::npos) {
                    throw Refusal{"--suffix: '" + text +
                                  "' is not a text to add to a name (no /, not empty)"};
                }
                line.suffix = text;
            },
            "Filter every input on its own into NAME-SUFFIX.EXT, beside it or in --output-dir")
        ->type_name("TEXT");
    // The upper bound is also the size of runningProcesses in batch_command.cpp, where startItem
    // looks for a free slot for each process. One started beyond the slots would not be found by
    // passOn, and a cancel signal would not be passed on to it, so raise both together.
    addNumber(
        apply, "-j,--jobs", 1, 64, [&line](long value) { line.jobs = int(value); },
        "With --output-dir or --suffix: files filtered at once, each in a process of its own, "
        "1 to 64 (default 1)");
    // For the program's own use: startItem runs the program again with this option in front of the
    // batch's arguments, and runBatch then filters just the input of that index, counted from 0.
    // The empty group hides it from the help and from the suggestions that optionNames feeds. Its
    // bound, 1048576, is the highest index a batch can pass.
    addNumber(
        apply, "--batch-item", 0, 1 << 20, [&line](long value) { line.batchItem = int(value); }, "")
        ->group("");
    addParameters(apply, line, true);
    apply
        ->add_option_function<std::string>(
            "--rect",
            [&line](const std::string& text) {
                // Only the text can be judged here, as no image has been opened yet. What depends
                // on the image's size waits for validate(), which checkTheRequest calls once the
                // input's header is known.
                Expected<std::array<int64_t, 4>> rect = parsedRect(text);
                if (!rect) {
                    throw Refusal{"--rect " + rect.error().message};
                }
                line.rect = *rect;
            },
            "The selection to filter, top,left,bottom,right in stored pixels with exclusive "
            "ends (default the whole image)")
        ->type_name("T,L,B,R");
    addMask(apply, line,
            "A grey image the input's size, 255 = full effect, 0 = none; alpha: the input's "
            "alpha plane (default no mask)");
    addChoice<int32_t>(
        apply, "--interpolation", choicesOf<int32_t>(INTERPOLATION_NAMES),
        [&line](int32_t option) { line.option = option; },
        "How pixels between the stored ones are sampled " +
            defaultText(INTERPOLATION_NAMES, DEFAULT_INTERPOLATION));
    // Stays unset unless given. encodingOptionsFit asks has_value() to refuse it for an output
    // that is no JPEG, and applyEncodingOptions falls back to the encoding's own quality; a stored
    // default would break both.
    addNumber(
        apply, "--quality", 1, 100, [&line](long value) { line.quality = int(value); },
        "JPEG output's quality, 1 to 100 (default: a JPEG input's own, estimated from its "
        "tables, else 92)");
    // libtiff's numbers for none, LZW, Deflate, PackBits and Zstandard.
    addChoice<uint16_t>(
        apply, "--compression",
        {{"none", 1}, {"lzw", 5}, {"deflate", 8}, {"packbits", 32773}, {"zstd", 50000}},
        [&line](uint16_t kind) { line.tiffCompression = kind; },
        "TIFF output's compression (default: a TIFF input's own, else none)");
    // Level 0 is a value in its own right, so "not given" has to be the unset optional and not a
    // zero.
    addNumber(
        apply, "--png-level", 0, 9, [&line](long value) { line.pngLevel = int(value); },
        "PNG output's zlib level, 0 to 9 (default: zlib's run-length strategy, fast and about "
        "as small)");
    // runBatch takes a line.threads of 0 as "not told" and, when several jobs run at once, adds a
    // --threads of its own to share the cores out among the processes.
    addNumber(
        apply, "--threads", THREADS_RANGE, [&line](long value) { line.threads = int(value); },
        "The run's threads in all, " + rangeText(THREADS_RANGE) +
            " (default $ZEDOVA_THREADS, else the cores it may use; with -j, each file's share "
            "of them)");
    addSwitch(
        apply, "--quiet", [&line] { line.quiet = true; }, "No progress bar");
    addSwitch(
        apply, "--timing", [&line] { line.timing = true; },
        "Print the filter's speed on stderr afterwards");
    addSwitch(
        apply, "--dialog", [&line] { line.dialog = true; },
        "Show the module's parameters dialog first, starting from the kept values; its "
        "confirmed values are kept");
    addFile(apply, "--script", line.script,
            "With --dialog: answer the dialog from this script, headless (see below)");
    addFile(apply, "--screenshot", line.screenshot,
            "With --dialog: a PNG of the screen as the dialog closes (the name must end in .png)");
    addDisplay(apply, line);
    addModule(apply, line);
    // defaultsText() goes between the halves, so the footer's defaults follow the ranges in the
    // core.
    apply->footer(APPLY_FOOTER_START + defaultsText() + APPLY_FOOTER);
}

// Worked numbers for the two formats: a raw position takes 2 x 4 = 8 bytes, so a selection of 200
// x 100 holds 160,000 bytes of them, and a coordinate of 1.5 is 1.5 x 65536 = 98304. In an ST map
// 200 pixels wide, a source x of 0 gives red 0.5 / 200 = 0.0025, the middle of the first pixel.
const char* const MAP_FOOTER = R"(
Like apply, map uses the options given on top of the module's defaults, or with --last on top
of the kept values (see zedova help apply), and keeps nothing.

raw: for each pixel of the selection, row by row, the source position it samples as two
little-endian 32-bit [16.16] fixed-point numbers, y first, then x.
stmap: 32-bit float RGB, red (x + 0.5) / width and green 1 - (y + 0.5) / height of the source
position, blue 0; written as OpenEXR for a name ending in .exr, TIFF for .tif or .tiff.
)";

// The width, height and output are called required in the help but not marked so in CLI11, because
// --image can stand in for the first two; checkTogether enforces them in the program's own words.
// The image's name shares line.input with apply's input, so an empty line.input means here that no
// image was given.
void addMap(CLI::App& app, CommandLine& line) {
    CLI::App* map =
        app.add_subcommand("map", "Write where the filter samples each pixel of a selection");
    map->callback([&line] { line.command = Command::map; });
    addNumber(
        map, "--width", MAP_WIDTH_RANGE, [&line](long value) { line.width = int32_t(value); },
        "The selection's width, " + rangeText(MAP_WIDTH_RANGE) + " (required)");
    addNumber(
        map, "--height", MAP_HEIGHT_RANGE, [&line](long value) { line.height = int32_t(value); },
        "The selection's height, " + rangeText(MAP_HEIGHT_RANGE) + " (required)");
    addParameters(map, line, false);
    addFile(map, "--image", line.input,
            "An image to map the whole of (instead of --width and --height), whose alpha "
            "plane --mask alpha takes");
    addMask(map, line,
            "A grey image the selection's size, 255 = full effect, 0 = none; alpha: "
            "the alpha plane of --image (default no mask)");
    addFile(map, "-o,--output", line.output, "The file to write (required)");
    addChoice<MapFormat>(
        map, "--format", {{"raw", MapFormat::raw}, {"stmap", MapFormat::stmap}},
        [&line](MapFormat format) { line.mapFormat = format; },
        "raw fixed-point positions or an ST map (default raw; see below)");
    addModule(map, line);
    map->footer(MAP_FOOTER);
}

// The same fields and display options as apply's dialog, but with no --dialog to go with: the box
// is the whole command, so checkTogether asks for that pairing under apply alone.
void addAbout(CLI::App& app, CommandLine& line) {
    CLI::App* about = app.add_subcommand("about", "Show the module's About box over a main window");
    about->callback([&line] { line.command = Command::about; });
    addFile(about, "--script", line.script,
            "Answer the box from this script, headless (key Enter closes it; see zedova help "
            "apply)");
    addFile(about, "--screenshot", line.screenshot,
            "A PNG of the screen as the box closes (the name must end in .png)");
    addDisplay(about, line);
    addModule(about, line);
}

void addInfo(CLI::App& app, CommandLine& line) {
    CLI::App* info = app.add_subcommand("info", "Print the module's listing and exports");
    info->callback([&line] { line.command = Command::info; });
    addModule(info, line);
}

// Listed with the commands; parseCommandLine answers it.
void addHelp(CLI::App& app) {
    app.add_subcommand("help", "Print this help, or with a command's name that command's");
}

// An option given last or followed by another option lacks its value; a switch given a value
// is refused. Said here in our words: CLI11 would say it in its own. "--" ends the options.
std::string checkShapes(CLI::App& command, const std::vector<std::string>& arguments) {
    // Starts past the command's own name. The walk must know which words are values, or a value
    // that looks like an option would be judged as one; words it cannot place are left for the
    // parse to report.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            break;
        }
        // A lone "-" is stdin or stdout, and a word without a dash is a file's name.
        if (word.size() < 2 || word[0] != '-') {
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const CLI::Option* option = command.get_option_no_throw(name);
        // No option by this name: it may be a mistake, which unknownOption reports after the
        // parse, or a short option with its value attached, such as -j4, which CLI11 takes apart
        // itself.
        if (option == nullptr) {
            continue;
        }
        const bool takesValue = option->get_items_expected_min() > 0;
        if (!takesValue && equals != std::string::npos) {
            return command.get_name() + ": " + name + " takes no value";
        }
        if (!takesValue || equals != std::string::npos) {
            continue;
        }
        // The next word counts as missing only if it is exactly the name of one of the command's
        // options, so `--amount -5` passes with -5 as its value. A value that is spelled like an
        // option has to be joined on, as in `--suffix=--last`, which the test above lets through.
        if (i + 1 == arguments.size() || command.get_option_no_throw(arguments[i + 1]) != nullptr) {
            const bool file = option->get_type_name() == "FILE";
            return command.get_name() + ": " + name + (file ? " needs a file" : " needs a value");
        }
        // Steps over the value just accepted, so that it is not examined as an option in the next
        // round.
        ++i;
    }
    return "";
}

// Every name a command's options answer to, "--amount", "-j" ..., the hidden ones aside.
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        // An empty group is how CLI11 marks a hidden option; leaving it out keeps --batch-item
        // from being suggested. A positional such as `files` has neither long nor short names and
        // so adds nothing.
        if (option->get_group().empty()) {
            continue;
        }
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

// "unknown option '--amont' for 'apply'; did you mean --amount?"
std::string unknownOption(const std::string& word, const CLI::App& command,
                          const std::string& forCommand) {
    // Cuts a joined value off first: "--amont=5" is compared and reported as "--amont". Left on,
    // the value's letters would count as slips and spoil the suggestion.
    const std::string name = word.substr(0, word.find('='));
    std::string text = "unknown option '" + name + "'" + forCommand;
    if (std::string close = closestName(name, optionNames(command)); !close.empty()) {
        text += "; did you mean " + close + "?";
    }
    return text;
}

// Kept by hand beside the add functions: closestName draws its suggestions for a mistyped command
// from it and helpPointer its page names. A command added in parseCommandLine needs its name here
// as well.
const char* const COMMAND_NAMES[] = {"info", "apply", "map", "about", "help"};

// Whether `word` is given only after "--", where it is a name and never an option.
bool afterOptionsEnd(const std::vector<std::string>& arguments, const std::string& word) {
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    // A word that also stands before the "--" counts as an option there. In `apply -- -x out.png`
    // the -x is found only after the mark, so it is reported as an unexpected argument at most,
    // not as an unknown option.
    return end != arguments.end() && std::find(arguments.begin(), end, word) == end;
}

// Descriptions wrapped to the width of a terminal, continued under the first line.
class WrappingFormatter final : public CLI::Formatter {
  public:
    std::string make_option_desc(const CLI::Option* option) const override {
        // Text of up to 68 characters beside the name column of 30 set in parseCommandLine makes
        // lines of up to 98.
        return wrapped(option->get_description(), 68);
    }
    std::string make_subcommand(const CLI::App* command) const override {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 wrapped(command->get_description(), 68), column_width_);
        return out.str();
    }
    static std::string wrapped(const std::string& text, size_t width) {
        std::string out, line;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            // The 1 is the space that would join the word on. A single word longer than the width
            // gets a line to itself, and the test for an empty line keeps a blank one from being
            // put before it. Splitting on white space folds line breaks and runs of spaces into
            // one space, so text laid out in columns must not go through here.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return out + line;
    }
};

// What the values together must satisfy.
std::string checkTogether(CommandLine& line, const std::vector<std::string>& files) {
    // Runs after the parse, when the order of the options no longer matters, and returns the first
    // conflict found or "". It also does the last of the filling: line.inputs for a batch,
    // line.input and line.output for a single apply. The tests on files come before the lines that
    // index them.
    const bool batch = !line.outputDir.empty() || !line.suffix.empty();
    if (line.command == Command::apply && batch) {
        if (files.empty()) {
            return "apply --output-dir or --suffix needs at least one input";
        }
        if (std::find(files.begin(), files.end(), "-") != files.end()) {
            return "- (stdin) cannot be one of a batch's inputs";
        }
        if (line.dialog) {
            return "--dialog takes one input at a time (not with --output-dir or --suffix)";
        }
        if (!line.outputFormat.empty()) {
            return "--format goes with - as the output; a batch's outputs keep their inputs' "
                   "extensions";
        }
        // runBatch uses the number as an index into line.inputs without a further test, so this
        // bound has to hold before it gets there. A negative one means that the option was not
        // given.
        if (line.batchItem >= int(files.size())) {
            return "--batch-item: no input " + std::to_string(line.batchItem);
        }
        line.inputs = files;
    } else if (line.command == Command::apply) {
        if (files.size() != 2) {
            return "apply needs an input and an output file (or --output-dir DIR for several)";
        }
        // The size test above makes both indexes valid.
        line.input = files[0];
        line.output = files[1];
        if (line.jobs != 1 || line.batchItem >= 0) {
            return "-j goes with --output-dir or --suffix";
        }
        if (!line.outputFormat.empty() && line.output != "-") {
            return "--format goes with - as the output; a file's format follows its extension";
        }
        if (!line.dialog && (!line.script.empty() || !line.screenshot.empty() ||
                             line.display != DisplayMode::automatic)) {
            return "--script, --screenshot, --live and --headless go with --dialog";
        }
    }
    // Holds for apply and about alike. The extension is compared in lower case, so "shot.PNG"
    // passes.
    if (!line.screenshot.empty() && lowerExtension(line.screenshot) != ".png") {
        return "--screenshot " + line.screenshot + ": a screenshot is a PNG; name it .png";
    }
    // Without a script the dialog is live, where the user's own screenshots serve; refused here,
    // before the window opens.
    if (line.command == Command::apply && line.dialog && !line.screenshot.empty() &&
        line.script.empty()) {
        return "--screenshot goes with --script";
    }
    if (line.command == Command::map) {
        // A size still at 0 counts as not given, so `--width 200` alone is refused too, unless
        // --image supplies both sizes.
        if ((line.width == 0 || line.height == 0) && line.input.empty()) {
            return "map needs --width and --height, or --image FILE";
        }
        if (line.maskAlpha && line.input.empty()) {
            return "map --mask alpha needs --image FILE, whose alpha plane it is";
        }
        if (line.output.empty()) {
            return "map needs -o FILE";
        }
        // The name and the format must agree both ways: an ST map needs an image's extension out
        // of the three it can be written as, and a raw map must not have one. `--format raw -o
        // map.tif` is refused, and so is `--format stmap -o map.raw`.
        const std::string extension = lowerExtension(line.output);
        if (line.mapFormat == MapFormat::stmap && extension != ".exr" && extension != ".tif" &&
            extension != ".tiff") {
            return "-o " + line.output +
                   ": an ST map is written as OpenEXR (.exr) or TIFF (.tif, .tiff)";
        }
        // A raw map is no image: a viewer given it by its name would call it damaged.
        if (line.mapFormat == MapFormat::raw &&
            (formatFromExtension(line.output) != FileFormat::unknown || extension == ".exr")) {
            return "-o " + line.output +
                   ": a raw map is not an image; name it .raw, or write --format stmap";
        }
    }
    return "";
}

// The optimal string alignment distance: letters added, dropped or changed, and two
// neighbours swapped, one each.
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`, hence one
    // row and column more than the letters. The first row and column are the cost of starting from
    // nothing: j letters added or i dropped.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
            // Two neighbours swapped cost one step from the state before both. For "aplpy" and
            // "apply" this applies at i = j = 4: d[2][2] is 0, so d[4][4] becomes 1 where two
            // changed letters would make 2, and the final y adds nothing.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::string closestName(const std::string& word, const std::vector<std::string>& candidates) {
    // Past dashes, one slip in a short name, two in a longer one.
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    // "aply" has four letters and is allowed one slip, "--amont" has five past its dashes and is
    // allowed two. A word of dashes alone has none, since the min() above turns npos into the
    // word's size.
    const size_t allowed = letters <= 4 ? 1 : 2;
    // Starting one past the limit lets the plain `<` below also enforce it: a candidate further
    // off than `allowed` cannot become `found`.
    size_t best = allowed + 1;
    std::string found;
    bool tied = false;
    for (const std::string& candidate : candidates) {
        const size_t distance = editDistance(word, candidate);
        if (distance < best) {
            best = distance;
            found = candidate;
            tied = false;
        } else if (distance == best && candidate != found) {
            // Two different names equally near give no suggestion rather than a guess: for apply,
            // "-x" is one change from both -j and -h. A nearer candidate later on clears the tie.
            // Names exactly one past the limit may set it while `found` is still empty, which
            // changes nothing, as "" is returned either way.
            tied = true;
        }
    }
    return tied ? "" : found;
}

std::string helpPointer(const std::vector<std::string>& arguments) {
    // Looks past a leading "help", so both `apply --amont 5` and `help apply extra` point to "see
    // zedova help apply". A missing or unknown command, and `help help`, end at the general page.
    const bool helpFirst = !arguments.empty() && arguments[0] == "help";
    const size_t at = helpFirst ? 1 : 0;
    if (at < arguments.size()) {
        for (const char* name : COMMAND_NAMES) {
            if (arguments[at] == name && arguments[at] != "help") {
                return std::string("see zedova help ") + name;
            }
        }
    }
    return "see zedova help";
}

// Fills `line` and returns "", or returns the message to report, in which case `line` may be
// partly filled. The program's own options and help pages are answered first, as Command::help
// with the page in line.text. Otherwise the first word picks a command, checkShapes looks over its
// words, CLI11 parses them through the callbacks set up by the add functions, leftovers are
// reported, and checkTogether judges the values as a whole. Each stage relies on the one before
// it.
std::string parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
    if (arguments.empty()) {
        return "no command given";
    }
    CLI::App app("Zedova: the ZIZODAD7 ripple filter (Distort > Zedova...) on image files.",
                 "zedova");
    // The formatter and the option defaults are set before the add functions run, because CLI11
    // copies them into a subcommand when it is created. Set later they would miss every command.
    auto formatter = std::make_shared<WrappingFormatter>();
    formatter->column_width(30);
    app.formatter(formatter);
    // An option given twice takes its last value instead of being an error.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.footer("Run 'zedova help COMMAND' or 'zedova COMMAND --help' for a command's options.");
    // Registered for the help page and for suggestions such as --version for "--verson". Its
    // callback is empty because `app` itself is not parsed; the flag is answered by hand further
    // down.
    app.add_flag_callback(
        "-V,--version", [] {}, "Print the version and exit");

    std::vector<std::string> files;
    addInfo(app, line);
    addApply(app, line, files);
    addMap(app, line);
    addAbout(app, line);
    addHelp(app);

    // The program's own options and `help` are answered here; a command parses the rest alone,
    // so a file named like a command is just a file.
    const std::string& first = arguments[0];
    // Stands for all the early returns below; a command's own callback replaces it once its
    // arguments are parsed.
    line.command = Command::help;
    if (first == "-h" || first == "--help" || (first == "help" && arguments.size() == 1)) {
        line.text = app.help("", CLI::AppFormatMode::Normal);
        return "";
    }
    if (first == "-V" || first == "--version") {
        line.text = versionText() + "\n";
        return "";
    }
    // An option in the command's place is none the program knows, as the known ones have returned
    // by now. A lone "-" is let through and looked up as a command.
    if (first.size() > 1 && first[0] == '-') {
        return unknownOption(first, app, "");
    }
    const bool helpOnly = first == "help";
    // arguments[1] exists here, because `help` by itself has returned above.
    const std::string& name = helpOnly ? arguments[1] : first;
    if (helpOnly && arguments.size() > 2) {
        return "unexpected argument '" + arguments[2] + "'";
    }
    CLI::App* command = nullptr;
    try {
        command = app.get_subcommand(name);
    } catch (const CLI::OptionNotFound&) {
        std::string text = "unknown command '" + name + "'";
        if (std::string close =
                closestName(name, {std::begin(COMMAND_NAMES), std::end(COMMAND_NAMES)});
            !close.empty()) {
            text += "; did you mean " + close + "?";
        }
        return text;
    }
    if (helpOnly) {
        line.text = command->help("zedova");
        return "";
    }
    if (std::string error = checkShapes(*command, arguments); !error.empty()) {
        return error;
    }
    // Makes CLI11 keep the words it cannot place in remaining() instead of throwing its own error,
    // so that they can be reported below with a suggestion.
    command->allow_extras();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - 1);
    // The copy above stops one short of rend(), which leaves out the command's name: "apply",
    // "a.png", "b.png" is parsed from "b.png", "a.png".
    try {
        command->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler must stay ahead of that one, or
        // --help would be reported as an error.
        line.command = Command::help;
        line.text = command->help("zedova");
        return "";
    } catch (const Refusal& refusal) {
        return refusal.message;
    } catch (const CLI::ParseError& error) {
        return name + ": " + error.what();
    }
    // CLI11 keeps the "--" that ended the options among what it did not take.
    std::vector<std::string> extra = command->remaining();
    std::erase(extra, "--");
    if (!extra.empty()) {
        const std::string& word = extra[0];
        // Only the first leftover is reported. It is called an unknown option if it starts with a
        // dash and stands before any "--"; a lone "-" or a word given after the mark is an
        // unexpected argument.
        if (word.size() > 1 && word[0] == '-' && !afterOptionsEnd(arguments, word)) {
            return unknownOption(word, *command, " for '" + name + "'");
        }
        return "unexpected argument '" + word + "'";
    }
    return checkTogether(line, files);
}

} // namespace core
