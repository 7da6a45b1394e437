// The command line: what each command accepts and the one-line errors for what it does not.
#include "canvas/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace canvas {
namespace {

// Hands whole command lines, cut into words at white space, to parseCommandLine and checks both
// the text it returns, empty on success, and the fields it fills. Good lines are followed by
// checks on the filled CommandLine, and a table pairs bad lines with their exact error text. Each
// parse gets a fresh CommandLine, so no value carries over from an earlier one. The splitting
// knows no quotes: an argument in these tests cannot hold a blank, and an empty text gives no
// words.
std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST(CommandLine, ApplyWithEveryOption) {
    CommandLine line;
    // Both spellings of a value are covered, --amount=-100 joined and --ridges 20 as two words.
    // The joined one also shows that a value may start with a dash. -100 and 20 are the last
    // values inside the ranges that the error texts give.
    ASSERT_EQ(parseCommandLine(split("apply in.png out.tif --mode out --amount=-100 --ridges 20 "
                                     "--rect 1,2,30,40 --mask alpha --interpolation bicubic "
                                     "--params p --quiet --timing --module m.so"),
                               line),
              "");
    EXPECT_EQ(line.command, Command::apply);
    EXPECT_EQ(line.input, "in.png");
    EXPECT_EQ(line.output, "out.tif");
    // The mode is stored as its place in the list around, out, pond, counted from 0, so out gives
    // 1, and around gives 0 in the Map test.
    EXPECT_EQ(line.mode, 1);
    EXPECT_EQ(line.amount, -100);
    EXPECT_EQ(line.ridges, 20);
    EXPECT_EQ(line.rect, (Rect16{1, 2, 30, 40}));
    // The word alpha after --mask sets this flag instead of naming a file; m.png further down ends
    // up in maskFile.
    EXPECT_TRUE(line.maskAlpha);
    EXPECT_EQ(line.option, OPTION_BICUBIC);
    EXPECT_EQ(line.parameterFile, "p");
    EXPECT_TRUE(line.quiet && line.timing);
    EXPECT_EQ(line.modulePath, "m.so");

    CommandLine plain;
    ASSERT_EQ(parseCommandLine(split("apply a.png b.png --mask m.png"), plain), "");
    // Options left out must test as false here, while the interpolation falls back to bilinear.
    EXPECT_FALSE(plain.mode || plain.amount || plain.ridges || plain.rect);
    EXPECT_EQ(plain.maskFile, "m.png");
    EXPECT_EQ(plain.option, OPTION_BILINEAR);
}

TEST(CommandLine, Map) {
    CommandLine line;
    // map takes no input file, and its output comes through -o instead of by position.
    ASSERT_EQ(parseCommandLine(split("map --width 300 --height 100 --mode around -o m.tif "
                                     "--format stmap"),
                               line),
              "");
    EXPECT_EQ(line.command, Command::map);
    EXPECT_EQ(line.width, 300);
    EXPECT_EQ(line.height, 100);
    EXPECT_EQ(line.mode, 0);
    EXPECT_EQ(line.output, "m.tif");
    EXPECT_EQ(line.mapFormat, MapFormat::stmap);
}

TEST(CommandLine, Errors) {
    // The number rows sit just outside a limit where they can: 101 against a top of 100, 0 against
    // a bottom of 1. An option that one command knows is still refused by another, as --mode is by
    // info.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command given"},
        {"paint a b", "unknown command 'paint'"},
        {"apply a.png", "apply needs an input and an output file"},
        {"apply a b c", "apply needs an input and an output file"},
        {"apply a b --amount 101", "--amount: '101' is not a whole number from -100 to 100"},
        {"apply a b --amount 1.5", "--amount: '1.5' is not a whole number from -100 to 100"},
        {"apply a b --ridges 0", "--ridges: '0' is not a whole number from 1 to 20"},
        {"apply a b --mode spin", "--mode: 'spin' is not one of around, out, pond"},
        {"apply a b --interpolation cubic",
         "--interpolation: 'cubic' is not one of nearest, bilinear, bicubic"},
        {"apply a b --rect 1,2,3", "--rect: '1,2,3' is not top,left,bottom,right (0 to 32767)"},
        {"apply a b --rect 1,2,3,4,5",
         "--rect: '1,2,3,4,5' is not top,left,bottom,right (0 to 32767)"},
        {"apply a b --rect 0,0,-1,5",
         "--rect: '0,0,-1,5' is not top,left,bottom,right (0 to 32767)"},
        {"apply a b --amount", "--amount needs a value"},
        {"apply a b --quiet=yes", "--quiet takes no value"},
        {"apply a b --width 5", "unknown option '--width' for 'apply'"},
        {"info --mode pond", "unknown option '--mode' for 'info'"},
        {"info extra", "unexpected argument 'extra'"},
        {"map --width 5 -o m", "map needs --width and --height"},
        {"map --width 5 --height 5", "map needs -o FILE"},
        {"map --width 0 --height 5 -o m", "--width: '0' is not a whole number from 1 to 32767"},
        {"map --width 5 --height 5 -o m --format exr", "--format: 'exr' is not one of raw, stmap"},
    };
    for (const auto& [arguments, message] : cases) {
        CommandLine line;
        // EXPECT lets the remaining rows run after a mismatch, and the printed arguments tell
        // which row failed.
        EXPECT_EQ(parseCommandLine(split(arguments), line), message) << arguments;
    }
}

} // namespace
} // namespace canvas
