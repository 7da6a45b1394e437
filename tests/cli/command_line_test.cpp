// The command line: what each command accepts, the one-line errors for what it does not, and
// help pages that explain every option.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace core {
namespace {

// Feeds lists of words to parseCommandLine and checks both things it yields: the returned text,
// empty on success and otherwise the one-line error, and the CommandLine it fills in. split builds
// the words from a readable string by cutting at whitespace, so quotes mean nothing in it and an
// empty word cannot come out of it. Where fields are checked, the parse stands in an ASSERT first,
// because they tell nothing after an error. A new CommandLine goes into each parse, so no case
// inherits values from another. Help and version pages are read back from the same object, as text
// under Command::help.
std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Gives values in both forms, as the next word (--mode out) and after an equals sign
// (--amount=-100), where the minus cannot be taken for the start of another option. The amount of
// -100 and the 20 ridges are the ends of their ranges, so this also checks that the limits
// themselves are accepted.
TEST(CommandLine, ApplyWithEveryOption) {
    CommandLine line;
    ASSERT_EQ(parseCommandLine(split("apply in.png out.tif --mode out --amount=-100 --ridges 20 "
                                     "--rect 1,2,30,40 --mask alpha --interpolation bicubic "
                                     "--params p --quiet --timing --module m.so"),
                               line),
              "");
    EXPECT_EQ(line.command, Command::apply);
    EXPECT_EQ(line.input, "in.png");
    EXPECT_EQ(line.output, "out.tif");
    // A mode is kept as its place in the list around, out, pond, counted from 0: out is 1 here,
    // around is 0 in the Map test and pond is 2 in AboutAndLaterValuesWin. Reordering the names
    // would change these numbers.
    EXPECT_EQ(line.mode, 1);
    EXPECT_EQ(line.amount, -100);
    EXPECT_EQ(line.ridges, 20);
    // The four numbers keep the order they are typed in: top 1, left 2, bottom 30, right 40. The
    // extra parentheses are needed because the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ(line.rect, (std::array<int64_t, 4>{1, 2, 30, 40}));
    // The word alpha is not treated as a file name: it sets this flag, while another word such as
    // m.png below lands in maskFile.
    EXPECT_TRUE(line.maskAlpha);
    EXPECT_EQ(line.option, OPTION_BICUBIC);
    EXPECT_EQ(line.parameterFile, "p");
    EXPECT_TRUE(line.quiet && line.timing);
    EXPECT_EQ(line.modulePath, "m.so");

    CommandLine plain;
    ASSERT_EQ(parseCommandLine(split("apply a.png b.png --mask m.png"), plain), "");
    // Options left out stay unset instead of being filled with the defaults the help names. Were
    // the parser to put in amount 10, ridges 5 or pond (2), this would fail. Interpolation
    // differs: its default, bilinear, is already in the parsed line.
    EXPECT_FALSE(plain.mode || plain.amount || plain.ridges || plain.rect);
    EXPECT_EQ(plain.maskFile, "m.png");
    EXPECT_EQ(plain.option, OPTION_BILINEAR);
}

// A map has no input picture here, so its size comes from --width and --height, and the output is
// named by an option instead of by position. The short -o fills the same field that apply fills
// from its second file.
TEST(CommandLine, Map) {
    CommandLine line;
    ASSERT_EQ(parseCommandLine(split("map --width 300 --height 100 --mode around -o m.tif "
                                     "--format stmap"),
                               line),
              "");
    EXPECT_EQ(line.command, Command::map);
    EXPECT_EQ(line.width, 300);
    EXPECT_EQ(line.height, 100);
    EXPECT_EQ(line.mode, 0);
    EXPECT_EQ(line.output, "m.tif");
    // This format is tied to the output's extension: m.tif passes, while the Errors test has the
    // same format refused for m.png and for a bare m.
    EXPECT_EQ(line.mapFormat, MapFormat::stmap);
}

TEST(CommandLine, Errors) {
    // Pairs of a command line and its whole error text. Ranges are tried just outside their ends
    // (amount 101, ridges 0, 65 jobs), and lists with too few and too many numbers. Some lines fix
    // which fault is reported when there are two: "--dialog --screenshot shot.jpg" lacks --script
    // as well, yet the wrong extension is what the user is told. In "--mask --quiet" the second
    // word is not swallowed as the mask's file, so the error is a missing value.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command given"},
        {"paint a b", "unknown command 'paint'"},
        {"apply a.png",
         "apply needs an input and an output file (or --output-dir DIR for several)"},
        {"apply a b c",
         "apply needs an input and an output file (or --output-dir DIR for several)"},
        {"apply a b --amount 101", "--amount must be a whole number from -100 to 100, got 101"},
        {"apply a b --amount 1.5", "--amount must be a whole number from -100 to 100, got 1.5"},
        {"apply a b --ridges 0", "--ridges must be a whole number from 1 to 20, got 0"},
        {"apply a b --mode spin", "--mode must be one of around, out, pond, got 'spin'"},
        {"apply a b --interpolation cubic",
         "--interpolation must be one of nearest, bilinear, bicubic, got 'cubic'"},
        {"apply a b --rect 1,2,3",
         "--rect must be four whole numbers top,left,bottom,right from 0 to 32767, got 1,2,3"},
        {"apply a b --rect 1,2,3,4,5",
         "--rect must be four whole numbers top,left,bottom,right from 0 to 32767, got "
         "1,2,3,4,5"},
        {"apply a b --rect 0,0,x,5",
         "--rect must be four whole numbers top,left,bottom,right from 0 to 32767, got 0,0,x,5"},
        {"apply a b --amount", "apply: --amount needs a value"},
        {"apply a b --mask --quiet", "apply: --mask needs a value"},
        {"apply a b --quiet=yes", "apply: --quiet takes no value"},
        {"apply a b --script", "apply: --script needs a file"},
        {"apply a b --dialog --screenshot shot.jpg",
         "--screenshot shot.jpg: a screenshot is a PNG; name it .png"},
        {"apply a b --dialog --screenshot shot.png", "--screenshot goes with --script"},
        {"apply a b --live", "--script, --screenshot, --live and --headless go with --dialog"},
        {"apply a b -j 2", "-j goes with --output-dir or --suffix"},
        {"apply a b --format gif", "--format must be one of png, jpeg, tiff, got 'gif'"},
        {"apply a b --format png",
         "--format goes with - as the output; a file's format follows its extension"},
        {"apply --output-dir out", "apply --output-dir or --suffix needs at least one input"},
        {"apply a b --suffix x/y",
         "--suffix: 'x/y' is not a text to add to a name (no /, not empty)"},
        {"apply a - --output-dir out", "- (stdin) cannot be one of a batch's inputs"},
        {"apply a b --output-dir out -j 65", "--jobs must be a whole number from 1 to 64, got 65"},
        {"--frobnicate", "unknown option '--frobnicate'"},
        // A slip of the fingers is named with what was meant: a letter dropped, added, changed
        // or two swapped; nothing when no name is that close, or two are as close.
        {"apply a b --amont 5", "unknown option '--amont' for 'apply'; did you mean --amount?"},
        {"apply a b --ammount=5", "unknown option '--ammount' for 'apply'; did you mean --amount?"},
        {"apply a b --qiuet", "unknown option '--qiuet' for 'apply'; did you mean --quiet?"},
        {"apply a b --rigdes 3", "unknown option '--rigdes' for 'apply'; did you mean --ridges?"},
        {"map --widht 5", "unknown option '--widht' for 'map'; did you mean --width?"},
        {"apply a b --colour red", "unknown option '--colour' for 'apply'"},
        {"--verison", "unknown option '--verison'; did you mean --version?"},
        {"aply a b", "unknown command 'aply'; did you mean apply?"},
        {"help abuot", "unknown command 'abuot'; did you mean about?"},
        {"paint a b", "unknown command 'paint'"},
        // After --, a name that starts with a dash is a file, not an option.
        {"apply -- -a.png", "apply needs an input and an output file (or --output-dir DIR for "
                            "several)"},
        {"help paint", "unknown command 'paint'"},
        {"help apply map", "unexpected argument 'map'"},
        {"about --script", "about: --script needs a file"},
        {"about --screenshot box.bmp", "--screenshot box.bmp: a screenshot is a PNG; name it .png"},
        {"about --dialog", "unknown option '--dialog' for 'about'"},
        {"apply a b --width 5", "unknown option '--width' for 'apply'"},
        {"info --mode pond", "unknown option '--mode' for 'info'"},
        {"info extra", "unexpected argument 'extra'"},
        {"map --width 5 -o m", "map needs --width and --height, or --image FILE"},
        {"map --width 5 --height 5 --mask alpha -o m",
         "map --mask alpha needs --image FILE, whose alpha plane it is"},
        {"map --width 5 --height 5", "map needs -o FILE"},
        {"map --width 0 --height 5 -o m", "--width must be a whole number from 1 to 32767, got 0"},
        {"map --width 5 --height 5 -o m --format exr",
         "--format must be one of raw, stmap, got 'exr'"},
        {"map --width 5 --height 5 -o m.png --format stmap",
         "-o m.png: an ST map is written as OpenEXR (.exr) or TIFF (.tif, .tiff)"},
        {"map --width 5 --height 5 -o m --format stmap",
         "-o m: an ST map is written as OpenEXR (.exr) or TIFF (.tif, .tiff)"},
    };
    for (const auto& [arguments, message] : cases) {
        CommandLine line;
        // The whole text is compared, so rewording an error means changing it here too. EXPECT
        // lets the rest of the table run after a mismatch, and the arguments are printed because
        // several cases share one message.
        EXPECT_EQ(parseCommandLine(split(arguments), line), message) << arguments;
    }
    // An empty word, as a shell passes '' (it once meant no mask at all).
    const std::pair<std::vector<std::string>, const char*> emptyWords[] = {
        {{"apply", "a", "b", "--mask", ""}, "apply: --mask needs a file or alpha"},
        {{"map", "--width", "5", "--height", "5", "-o", "m", "--mask", ""},
         "map: --mask needs a file or alpha"},
    };
    // These words are passed as a ready list, since split skips whitespace and could never produce
    // the empty one.
    for (const auto& [arguments, message] : emptyWords) {
        CommandLine line;
        EXPECT_EQ(parseCommandLine(arguments, line), message) << arguments.back();
    }
}

// Words after the double dash are taken by position, whatever they start with: the first becomes
// the input and the second the output. An option before it, here --quiet, still counts as an
// option.
TEST(CommandLine, OptionsEndAtTheDoubleDash) {
    CommandLine line;
    ASSERT_EQ(parseCommandLine(split("apply --quiet -- -dash.png --out.png"), line), "");
    EXPECT_EQ(line.input, "-dash.png");
    EXPECT_EQ(line.output, "--out.png");
    EXPECT_TRUE(line.quiet);

    CommandLine batch;
    ASSERT_EQ(parseCommandLine(split("apply --output-dir out --in-place -- -a.png -j"), batch), "");
    // With --output-dir the files go into inputs instead of the input and output pair. The -j
    // shows how strict the rule is: before the double dash it would be the option for jobs and
    // want a value, after it, it is a file called -j.
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"-a.png", "-j"}));
    EXPECT_TRUE(batch.inPlace);
}

// Each usage error points to the help that explains it.
TEST(CommandLine, UsageErrorsPointToTheCommandsHelp) {
    // The pointer names a command when the words identify one, and falls back to the general help
    // otherwise. "help apply map" points to apply, the command asked about, and not to help
    // itself. The misspelt aply gets the general page even though the error text can suggest
    // apply.
    const std::pair<const char*, const char*> cases[] = {
        {"apply a b --amont 5", "see zedova help apply"},
        {"map --width 5", "see zedova help map"},
        {"about --script", "see zedova help about"},
        {"info extra", "see zedova help info"},
        {"help apply map", "see zedova help apply"},
        {"aply a b", "see zedova help"},
        {"--frobnicate", "see zedova help"},
        {"", "see zedova help"},
    };
    for (const auto& [arguments, pointer] : cases) {
        // helpPointer works from the words alone. No CommandLine is handed to it, so it has to
        // find the command again by itself.
        EXPECT_EQ(helpPointer(split(arguments)), pointer) << arguments;
    }
}

// Covers the two shapes of apply that are not file to file. A lone dash stands for stdin or stdout
// and is no option; and --format is accepted because the output is a dash, where the Errors test
// has it refused for an output file.
TEST(CommandLine, PipesAndBatches) {
    CommandLine pipe;
    ASSERT_EQ(parseCommandLine(split("apply - - --format jpeg --last"), pipe), "");
    EXPECT_EQ(pipe.input, "-");
    EXPECT_EQ(pipe.output, "-");
    EXPECT_EQ(pipe.outputFormat, "jpeg");
    EXPECT_TRUE(pipe.last);
    // An empty inputs list tells a single run from a batch. Code that branches on it, such as
    // writtenBy in help_pages_test.cpp, depends on the parser leaving it empty here.
    EXPECT_TRUE(pipe.inputs.empty());

    CommandLine batch;
    // The value may be joined to a short option, as in -j4. The suffix -r is accepted as text
    // although it starts with a dash, unlike the --quiet after --mask in the Errors test.
    ASSERT_EQ(
        parseCommandLine(split("apply a.png b.jpg c.tif --output-dir out -j4 --suffix -r"), batch),
        "");
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a.png", "b.jpg", "c.tif"}));
    EXPECT_EQ(batch.outputDir, "out");
    EXPECT_EQ(batch.suffix, "-r");
    EXPECT_EQ(batch.jobs, 4);
    // The parser leaves this at -1, which is no index into inputs, even when it has just read a
    // batch of three files.
    EXPECT_EQ(batch.batchItem, -1);
}

TEST(CommandLine, AboutAndLaterValuesWin) {
    CommandLine about;
    ASSERT_EQ(parseCommandLine(split("about --script s.txt --screenshot Box.PNG --headless "
                                     "--module m.so"),
                               about),
              "");
    EXPECT_EQ(about.command, Command::about);
    EXPECT_EQ(about.script, "s.txt");
    EXPECT_EQ(about.screenshot, "Box.PNG");
    EXPECT_EQ(about.display, DisplayMode::headless);
    EXPECT_EQ(about.modulePath, "m.so");

    // A repeated option takes its last value; a file may be named like a command.
    CommandLine apply;
    // The first word alone is read as a command, so map and info are plain file names here. The
    // repeated amount mixes both forms of giving a value, 5 and then =-7, and the order on the
    // line decides, not the form.
    ASSERT_EQ(parseCommandLine(
                  split("apply map info --amount 5 --amount=-7 --mode out --mode pond"), apply),
              "");
    EXPECT_EQ(apply.input, "map");
    EXPECT_EQ(apply.output, "info");
    EXPECT_EQ(apply.amount, -7);
    EXPECT_EQ(apply.mode, 2);
}

// What the help of each command must name: its options, and the facts a user cannot guess.
struct HelpCase {
    const char* arguments;
    // Looked for as plain substrings, in no set order. A phrase must therefore stand unbroken on
    // the page: one that is wrapped over two lines is not found.
    std::vector<std::string> mentions;
};

TEST(CommandLine, HelpAndVersion) {
    // The filter's own options, with their ranges and defaults, which the pages of apply and map
    // must both give. A changed default has to be changed here as well as in the help.
    const std::vector<std::string> parameters = {
        "--mode",  "around|out|pond", "--amount",       "-100 to 100", "(default 10)", "--ridges",
        "1 to 20", "(default 5)",     "(default pond)", "--params",    "--last",       "--module"};
    // Appends the shared list to a command's own words. The argument is a copy, so parameters
    // stays as it is for the next call.
    auto with = [&parameters](std::vector<std::string> more) {
        more.insert(more.end(), parameters.begin(), parameters.end());
        return more;
    };
    const HelpCase cases[] = {
        {"--help", {"info", "apply", "map", "about", "help", "--version"}},
        {"help", {"info", "apply", "map", "about", "help", "--version"}},
        {"apply --help", with({"zedova apply",
                               "--rect",
                               "top,left,bottom,right",
                               "exclusive",
                               "--mask",
                               "FILE|alpha",
                               "255",
                               "--interpolation",
                               "nearest|bilinear|bicubic",
                               "(default bilinear)",
                               "--quiet",
                               "--timing",
                               "--dialog",
                               "--script",
                               "--screenshot",
                               "--live",
                               "--headless",
                               "selection's size",
                               "script file",
                               "click @200",
                               "share/zedova/samples/",
                               "--screen",
                               "1024x768",
                               "--scale",
                               "--no-beep",
                               "--beeps",
                               "--threads",
                               "--quality",
                               "--compression",
                               "none|lzw|deflate|packbits|zstd",
                               "--png-level",
                               "--format",
                               "png|jpeg|tiff",
                               "stdin",
                               "--output-dir",
                               "--suffix",
                               "-j,--jobs",
                               "keeps nothing",
                               "XDG_STATE_HOME",
                               ".local/state",
                               "XDG_CONFIG_HOME",
                               "ZEDOVA_PIXEL_LIMIT",
                               "ZEDOVA_MEMORY_LIMIT",
                               "ZEDOVA_METADATA_LIMIT"})},
        {"help apply",
         {"zedova apply", "--rect", "--dialog", "--output-dir DIR", "--in-place",
          "screenshot FILE [window]"}},
        {"map -h", with({"zedova map", "--image", "FILE|alpha", "--width", "--height", "1 to 32767",
                         "--mask", "-o,--output", "--format", "raw|stmap", ".exr", ".tif"})},
        {"about --help",
         {"zedova about", "--script", "--screenshot", "--live", "--headless", "--screen", "--scale",
          "--no-beep", "--beeps", "--module"}},
        {"help info", {"zedova info", "--module"}},
    };
    for (const HelpCase& help : cases) {
        CommandLine line;
        // Asking for help is a success, even where the command would otherwise lack something:
        // "apply --help" names no files and still gives no error. The page is left in text instead
        // of being printed, which lets the test search it.
        ASSERT_EQ(parseCommandLine(split(help.arguments), line), "") << help.arguments;
        EXPECT_EQ(line.command, Command::help);
        for (const std::string& word : help.mentions) {
            EXPECT_NE(line.text.find(word), std::string::npos)
                << help.arguments << " does not mention " << word << ":\n"
                << line.text;
        }
    }

    // The map's help offers no --dialog: map has none.
    CommandLine map;
    ASSERT_EQ(parseCommandLine(split("help map"), map), "");
    EXPECT_EQ(map.text.find("--dialog"), std::string::npos) << map.text;

    for (const char* arguments : {"--version", "-V"}) {
        CommandLine line;
        ASSERT_EQ(parseCommandLine(split(arguments), line), "");
        // The version is delivered the same way as a help page, as text ready to print, so there
        // is no separate command for it.
        EXPECT_EQ(line.command, Command::help);
        EXPECT_EQ(line.text, versionText() + "\n");
        // Starting the backward search at position 0 leaves that as the one place it can match, so
        // this asks whether the text begins with the program's name.
        EXPECT_EQ(line.text.rfind("zedova ", 0), 0u) << line.text;
    }
}

} // namespace
} // namespace core
