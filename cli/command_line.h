// The command line of `zedova`: commands, their arguments and options.
#pragma once

#include "core/display_choice.h"
#include "core/host_records.h"
#include "core/resample.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

// help: print `text` (a help page or the version) and succeed.
enum class Command { help, info, apply, map, about };

enum class MapFormat { raw, stmap };

struct CommandLine {
    Command command = Command::help;
    std::string text;       // help: what to print
    std::string modulePath; // --module; "" = ZEDOVA_MODULE or next to the program
    // apply
    std::string input;  // also map's --image
    std::string output; // also map's -o
    std::optional<int16_t> amount;
    std::optional<int16_t> ridges;
    std::optional<int16_t> mode;
    std::optional<std::array<int64_t, 4>> rect; // --rect top,left,bottom,right, unchecked
    std::string maskFile;
    bool maskAlpha = false;
    int32_t option = OPTION_BILINEAR; // the option service's answer
    std::string parameterFile;        // --params
    bool last = false;                // --last: start from the kept values
    bool inPlace = false;             // --in-place: an output may be its own input
    bool quiet = false;
    bool timing = false;
    // The output's encoding, over the input's own (image.h Encoding).
    std::optional<int> quality;              // --quality 1..100, JPEG
    std::optional<uint16_t> tiffCompression; // --compression, TIFF (libtiff's numbers)
    std::optional<int> pngLevel;             // --png-level 0..9, PNG
    int threads = 0;                         // --threads N; 0: $ZEDOVA_THREADS, else every core
    bool dialog = false;                     // --dialog: the parameters dialog first
    std::string script;                      // --script: its input, headless (also about's)
    std::string screenshot; // --screenshot: the screen as the dialog closes (also about's)

    DisplayMode display = DisplayMode::automatic; // --live, --headless
    DisplayOptions screen;                        // --screen, --scale, --no-beep, --beeps
    std::string outputFormat; // --format: png, jpeg or tiff, for "-" as the output
    // A batch (--output-dir or --suffix): each input filtered in a process of its own.
    std::vector<std::string> inputs;
    std::string outputDir;
    std::string suffix;
    int jobs = 1;       // -j: processes at once
    int batchItem = -1; // the input a batch's process filters (given by the batch itself)
    // map
    int32_t width = 0;
    int32_t height = 0;
    MapFormat mapFormat = MapFormat::raw;
};

// Fills `line` from argv[1..]; returns "" or one line saying what is wrong. A request for help
// or the version is Command::help with the page in `line.text`.
std::string parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line);

// "zedova X.Y.Z".
std::string versionText();

// Where a usage error of these arguments is explained: "see zedova help COMMAND" for a command's
// (its name given, misspelt or not, as the first word or after help), else "see zedova help".
std::string helpPointer(const std::vector<std::string>& arguments);

// The candidate closest to `word` by edit distance (a letter added, dropped, changed or two
// swapped), when it is close enough to be a slip of the fingers and no other is as close; else "".
std::string closestName(const std::string& word, const std::vector<std::string>& candidates);

} // namespace core
