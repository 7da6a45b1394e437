// Dialog templates at the edges: numbers at the ends of their ranges, keywords only as bare
// words, and hostile text quoted in the messages.
#include "win16/user/dialog_template.h"

#include <gtest/gtest.h>

#include <string>

namespace win16 {
namespace {

constexpr const char* CONTROL_LINE = "DIALOG 1\nCONTROL \"x\" ";

TEST(DialogTemplate, NumbersAtTheEndsOfTheirRanges) {
    struct Case {
        const char* style; // a control's style, then its id
        const char* id;
        uint32_t bits;
        int16_t idValue;
    };
    // A style may run from -2147483648 to 4294967295 and is kept as its 32 bits, so -1 becomes
    // 0xFFFFFFFF. An id may run from -32768 to 65535 and is kept as int16_t, so 65535 becomes -1.
    const Case cases[] = {
        {"0xFFFFFFFF", "0", 0xFFFFFFFFu, 0},       {"-2147483648", "-32768", 0x80000000u, -32768},
        {"-0x80000000", "65535", 0x80000000u, -1}, {"-1", "32767", 0xFFFFFFFFu, 32767},
        {"4294967295", "-0", 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const std::string text =
            std::string(CONTROL_LINE) + c.id + " Button " + c.style + " 1 2 3 4";
        DialogTemplate dialog;
        std::string error;
        // Has to end the test on failure, as controls[0] is read below.
        ASSERT_TRUE(parseDialogTemplate(text, &dialog, &error)) << error;
        ASSERT_EQ(dialog.controls.size(), 1u);
        EXPECT_EQ(dialog.controls[0].style, c.bits);
        EXPECT_EQ(dialog.controls[0].id, c.idValue);
    }
}

TEST(DialogTemplate, RefusedTextIsNamedAndQuoted) {
    // A std::string, so that a text can be given with an explicit length: the 14 below is nine
    // bytes up to the line break and five after it.
    struct Case {
        std::string text;
        const char* error;
    };
    // The id 0xFFFFFFFF is refused although 65535 is taken as -1: the range is checked before
    // narrowing. Control bytes such as 0x1B and 0x7F must come back as a visible \x and two hex
    // digits, never raw.
    const Case cases[] = {
        // Numbers one past the ends: no wrap, no sign flip.
        {std::string(CONTROL_LINE) + "1 Button -2147483649 1 2 3 4",
         "dialog template line 2: unknown style \"-2147483649\""},
        {std::string(CONTROL_LINE) + "1 Button 4294967296 1 2 3 4",
         "dialog template line 2: unknown style \"4294967296\""},
        {std::string(CONTROL_LINE) + "0xFFFFFFFF Button 0 1 2 3 4",
         "dialog template line 2: \"0xFFFFFFFF\" is not a control id"},
        {std::string(CONTROL_LINE) + "-32769 Button 0 1 2 3 4",
         "dialog template line 2: \"-32769\" is not a control id"},
        {"DIALOG 1\nSIZE 65536 1", "dialog template line 2: \"65536\" is not a number"},
        // Keywords are bare words.
        {"\"DIALOG\" 1", "dialog template line 1: a template starts with DIALOG"},
        {"DIALOG 1\n\"STYLE\" WS_POPUP",
         "dialog template line 2: an item starts with a keyword, not the quoted text \"STYLE\""},
        {"DIALOG 1\n\"DIALOG\" 2", "dialog template line 2: an item starts with a keyword, not "
                                   "the quoted text \"DIALOG\""},
        {"DIALOG 1\nSTYLE \"WS_POPUP\"", "dialog template line 2: unknown style \"WS_POPUP\""},
        // Raw bytes in what is echoed.
        {std::string("DIALOG 1\n\x1B[2J\x01", 14),
         "dialog template line 2: unknown item \"\\x1B[2J\\x01\""},
        {"DIALOG 1\nSTYLE WS_POPUP WS\x7F", "dialog template line 2: expected '|' before "
                                            "\"WS\\x7F\" in the style"},
    };
    for (const Case& c : cases) {
        DialogTemplate dialog;
        std::string error;
        EXPECT_FALSE(parseDialogTemplate(c.text, &dialog, &error)) << c.error;
        // Compares the whole message, so any change to its wording, line number or quoting has to
        // be made here as well.
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
} // namespace win16
