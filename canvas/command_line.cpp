// The command line of `zedova`: commands, their arguments and options.
#include "canvas/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace canvas {

// Turns the program's arguments into a CommandLine, or into one line of text that says what is
// wrong. parseCommandLine picks the command, then builds a table whose entries say whether an
// option takes a value, whether this command allows it, and how to check and store it. One loop
// looks up dashed arguments in that table and collects the rest as positional. Rules that span
// several options wait until after the loop, so option order does not matter to them. Values are
// stored as they are read, so an error can leave the CommandLine partly filled.
const char* const USAGE =
    "usage: zedova info [--module FILE]\n"
    "       zedova apply IN OUT [--mode around|out|pond] [--amount N] [--ridges N]\n"
    "                    [--rect top,left,bottom,right] [--mask FILE|alpha]\n"
    "                    [--interpolation nearest|bilinear|bicubic] [--params FILE]\n"
    "                    [--quiet] [--timing] [--module FILE]\n"
    "                    [--dialog [--script FILE] [--screenshot FILE] [--live|--headless]]\n"
    "       zedova map --width W --height H [--mode ...] [--amount N] [--ridges N]\n"
    "                  [--mask FILE] [--params FILE] [--format raw|stmap] -o FILE\n";

namespace {

// A whole-string decimal integer within [low, high].
std::optional<long> integerIn(const std::string& text, long low, long high) {
    // strtol turns an empty string into 0 and leaves `end` at the terminator, so without this
    // check an empty value would pass wherever 0 is in range, as in --rect.
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtol reports overflow through errno and never resets it, so an old error left there would
    // reject a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // `*end` is non-zero when text is left over: '12x' stops at 'x', and 'abc' converts nothing
    // and stops at 'a'. Both limits are themselves accepted.
    if (errno != 0 || *end != 0 || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string rangeError(const std::string& option, const std::string& value, long low, long high) {
    return option + ": '" + value + "' is not a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
}

std::optional<Rect16> parseRect(const std::string& text) {
    Rect16 rect;
    int16_t* fields[4] = {&rect.top, &rect.left, &rect.bottom, &rect.right};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = text.find(',', start);
        // A comma must follow each of the first three fields and must not follow the fourth.
        // '1,2,3' fails at i = 2, where no comma is found, and '1,2,3,4,5' fails at i = 3, where
        // one is.
        if ((i < 3) != (comma != std::string::npos)) {
            return std::nullopt;
        }
        // For the last field `comma` is npos, so the length is huge and substr cuts it at the end
        // of the text. In '1,2,3,' that field is empty and integerIn refuses it.
        auto value = integerIn(text.substr(start, comma - start), 0, 32767);
        if (!value) {
            return std::nullopt;
        }
        *fields[i] = int16_t(*value);
        start = comma + 1;
    }
    return rect;
}

} // namespace

std::string parseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
    if (arguments.empty()) {
        return "no command given";
    }
    const std::string& name = arguments[0];
    // Help is recognised only as the first argument, and whatever follows it is ignored.
    if (name == "--help" || name == "-h" || name == "help") {
        line.command = Command::help;
        return "";
    }
    if (name == "info") {
        line.command = Command::info;
    } else if (name == "apply") {
        line.command = Command::apply;
    } else if (name == "map") {
        line.command = Command::map;
    } else {
        return "unknown command '" + name + "'";
    }
    const Command command = line.command;
    bool isApply = command == Command::apply;
    bool isMap = command == Command::map;

    using Handler = std::function<std::string(const std::string&)>;
    // `allowed` depends on the command, so an option that belongs to another command is reported
    // as unknown. `handle` returns an empty string or the error text.
    struct Option {
        bool takesValue;
        bool allowed;
        Handler handle;
    };
    auto mode = [&line](const std::string& value) -> std::string {
        static const std::map<std::string, int16_t> modes = {
            {"around", 0}, {"out", 1}, {"pond", 2}};
        auto found = modes.find(value);
        if (found == modes.end()) {
            return "--mode: '" + value + "' is not one of around, out, pond";
        }
        line.mode = found->second;
        return "";
    };
    // The handlers hold references to `line` and to locals of this call, so the table must not
    // outlive it. An option given twice runs its handler twice, and for a plain value the last one
    // wins.
    std::map<std::string, Option> options = {
        {"--module",
         {true, true,
          [&](const std::string& v) {
              line.modulePath = v;
              return std::string();
          }}},
        {"--mode", {true, isApply || isMap, mode}},
        {"--amount",
         {true, isApply || isMap,
          [&](const std::string& v) {
              auto value = integerIn(v, -100, 100);
              if (!value) {
                  return rangeError("--amount", v, -100, 100);
              }
              line.amount = int16_t(*value);
              return std::string();
          }}},
        {"--ridges",
         {true, isApply || isMap,
          [&](const std::string& v) {
              auto value = integerIn(v, 1, 20);
              if (!value) {
                  return rangeError("--ridges", v, 1, 20);
              }
              line.ridges = int16_t(*value);
              return std::string();
          }}},
        {"--rect",
         {true, isApply,
          [&](const std::string& v) {
              line.rect = parseRect(v);
              return line.rect ? std::string()
                               : "--rect: '" + v + "' is not top,left,bottom,right (0 to 32767)";
          }}},
        {"--mask",
         {true, isApply || isMap,
          [&](const std::string& v) {
              // For apply the word 'alpha' sets a flag instead of naming a file, so a mask file of
              // that name has to be written './alpha'. For map it is an ordinary file name.
              if (v == "alpha" && isApply) {
                  line.maskAlpha = true;
              } else {
                  line.maskFile = v;
              }
              return std::string();
          }}},
        {"--interpolation",
         {true, isApply,
          [&](const std::string& v) {
              static const std::map<std::string, int32_t> kinds = {{"nearest", OPTION_NEAREST},
                                                                   {"bilinear", OPTION_BILINEAR},
                                                                   {"bicubic", OPTION_BICUBIC}};
              auto found = kinds.find(v);
              if (found == kinds.end()) {
                  return "--interpolation: '" + v + "' is not one of nearest, bilinear, bicubic";
              }
              line.option = found->second;
              return std::string();
          }}},
        {"--params",
         {true, isApply || isMap,
          [&](const std::string& v) {
              line.parameterFile = v;
              return std::string();
          }}},
        {"--quiet",
         {false, isApply,
          [&](const std::string&) {
              line.quiet = true;
              return std::string();
          }}},
        {"--timing",
         {false, isApply,
          [&](const std::string&) {
              line.timing = true;
              return std::string();
          }}},
        {"--dialog",
         {false, isApply,
          [&](const std::string&) {
              line.dialog = true;
              return std::string();
          }}},
        {"--script",
         {true, isApply,
          [&](const std::string& v) {
              line.script = v;
              return std::string();
          }}},
        {"--screenshot",
         {true, isApply,
          [&](const std::string& v) {
              line.screenshot = v;
              return std::string();
          }}},
        {"--live",
         {false, isApply,
          [&](const std::string&) {
              line.display = DisplayMode::live;
              return std::string();
          }}},
        {"--headless",
         {false, isApply,
          [&](const std::string&) {
              line.display = DisplayMode::headless;
              return std::string();
          }}},
        {"--width",
         {true, isMap,
          [&](const std::string& v) {
              // The lower limit of 1 keeps 0 free to mean that --width was not given, which the
              // check after the loop relies on. The same holds for --height.
              auto value = integerIn(v, 1, 32767);
              if (!value) {
                  return rangeError("--width", v, 1, 32767);
              }
              line.width = int32_t(*value);
              return std::string();
          }}},
        {"--height",
         {true, isMap,
          [&](const std::string& v) {
              auto value = integerIn(v, 1, 32767);
              if (!value) {
                  return rangeError("--height", v, 1, 32767);
              }
              line.height = int32_t(*value);
              return std::string();
          }}},
        {"-o",
         {true, isMap,
          [&](const std::string& v) {
              line.output = v;
              return std::string();
          }}},
        {"--format",
         {true, isMap,
          [&](const std::string& v) {
              if (v == "raw") {
                  line.mapFormat = MapFormat::raw;
              } else if (v == "stmap") {
                  line.mapFormat = MapFormat::stmap;
              } else {
                  return "--format: '" + v + "' is not one of raw, stmap";
              }
              return std::string();
          }}},
    };

    std::vector<std::string> positional;
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // A lone '-' or an empty string counts as positional. Anything longer that starts with a
        // dash is looked up as an option, so a file called '-a.png' has to be written './-a.png'.
        if (argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        std::optional<std::string> attached;
        // Splits at the first '=' only, so '--params=a=b.txt' gives the option '--params' and the
        // value 'a=b.txt'.
        if (size_t equals = argument.find('='); equals != std::string::npos) {
            attached = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        auto found = options.find(argument);
        if (found == options.end() || !found->second.allowed) {
            return "unknown option '" + argument + "' for '" + name + "'";
        }
        std::string value;
        if (found->second.takesValue) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as it stands, even with a leading dash, which is what
                // lets '--amount -50' work. Advancing `i` keeps the loop from reading the value
                // again as an argument.
                value = arguments[++i];
            } else {
                return argument + " needs a value";
            }
        } else if (attached) {
            return argument + " takes no value";
        }
        if (std::string error = found->second.handle(value); !error.empty()) {
            return error;
        }
    }

    size_t wanted = isApply ? 2 : 0;
    if (positional.size() != wanted) {
        // info and map want no positional arguments, so a mismatch for them means that at least
        // one was given and positional[0] exists.
        return isApply ? "apply needs an input and an output file"
                       : "unexpected argument '" + positional[0] + "'";
    }
    if (isApply) {
        line.input = positional[0];
        line.output = positional[1];
    }
    // Checked here rather than in the handlers, because --dialog may come after the options that
    // depend on it.
    if (!line.dialog && (!line.script.empty() || !line.screenshot.empty() ||
                         line.display != DisplayMode::automatic)) {
        return "--script, --screenshot, --live and --headless go with --dialog";
    }
    if (isMap) {
        if (line.width == 0 || line.height == 0) {
            return "map needs --width and --height";
        }
        if (line.output.empty()) {
            return "map needs -o FILE";
        }
    }
    return "";
}

} // namespace canvas
