// The command line of `zedova`: commands, their arguments and options.
#pragma once

#include "canvas/display_choice.h"
#include "canvas/host_records.h"
#include "canvas/resample.h"

#include <optional>
#include <string>
#include <vector>

namespace canvas {

enum class Command { help, info, apply, map };

enum class MapFormat { raw, stmap };

struct CommandLine {
    Command command = Command::help;
    std::string modulePath; // --module; "" = ZEDOVA_MODULE or next to the program
    // apply
    std::string input;
    std::string output; // also map's -o
    std::optional<int16_t> amount;
    std::optional<int16_t> ridges;
    std::optional<int16_t> mode;
    std::optional<Rect16> rect;
    std::string maskFile;
    bool maskAlpha = false;
    int32_t option = OPTION_BILINEAR; // the option service's answer
    std::string parameterFile;        // --params
    bool quiet = false;
    bool timing = false;
    bool dialog = false;    // --dialog: the parameters dialog first
    std::string script;     // --script: its input, headless
    std::string screenshot; // --screenshot: the screen as the dialog closes

    DisplayMode display = DisplayMode::automatic; // --live, --headless
    // map
    int32_t width = 0;
    int32_t height = 0;
    MapFormat mapFormat = MapFormat::raw;
};

// Fills `line` from argv[1..]; returns "" or one line saying what is wrong.
std::string parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line);

extern const char* const USAGE;

} // namespace canvas
