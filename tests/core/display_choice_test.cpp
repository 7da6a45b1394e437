// The choice of a dialog's display and its screen, as any host meets it: typed errors about
// the setting at fault, in words that name no host's options.
#include "core/display_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace core {
namespace {

// Sets or removes an environment variable for the scope, then puts back what was there.
class Variable {
  public:
    // Keeps the name as a pointer, so the text must outlive the object; here the names are
    // literals. A null value removes the variable.
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) {
            // Copied at once, because setenv and unsetenv may invalidate the text getenv points
            // to.
            before_ = before;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // before_ has no value only when the variable was not set at all, so one that was set to
    // nothing is put back as set, not removed.
    ~Variable() {
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(DisplayChoice, RefusalsAreUsageErrorsAboutTheSettingWithoutOptionNames) {
    // No display to find: the live window cannot open, whatever the machine has.
    Variable display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        const char* name;
        DisplayMode mode;
        bool scripted;
        const char* field;
        const char* message; // its start
    };
    const Case cases[] = {
        {"live with a script", DisplayMode::live, true, "live",
         "does not go with a script: a script runs the dialog headless"},
        {"headless without one", DisplayMode::headless, false, "headless",
         "needs a script: only a script can answer a headless dialog"},
        {"live without a display", DisplayMode::live, false, "live", ""},
        {"no display", DisplayMode::automatic, false, "",
         "the filter's dialog needs a display, but "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected<bool> live = openDialogDisplay(c.mode, c.scripted, "the filter's dialog");
        // Closed before the assertions, since a failed ASSERT leaves the test and would skip it.
        closeDialogDisplay();
        ASSERT_FALSE(live);
        EXPECT_EQ(live.error().kind, ErrorKind::usage);
        // Empty in the automatic case: no setting was chosen, so none is at fault.
        EXPECT_EQ(live.error().field, c.field);
        // An empty expected text matches any message, so the case of live mode without a display
        // checks the kind, the field and the lack of option names alone.
        EXPECT_TRUE(live.error().message.starts_with(c.message)) << live.error().message;
        EXPECT_EQ(live.error().message.find("--"), std::string::npos) << live.error().message;
    }
    // A script alone runs headless.
    const Expected<bool> headless = openDialogDisplay(DisplayMode::automatic, true, "it");
    ASSERT_TRUE(headless);
    // Two separate answers: the Expected tells whether opening succeeded, its value whether the
    // dialog is live. Headless is success with false.
    EXPECT_FALSE(*headless);
}

TEST(DisplayChoice, ScreenAndScaleTakeTheirValuesOrSayWhichIsWrong) {
    struct Case {
        // Both setters share this signature, and comparing the pointer below tells which options
        // to check.
        Expected<void> (*set)(const std::string&, DisplayOptions&);
        const char* value;
        const char* field; // "" when taken
        const char* message;
    };
    const Case cases[] = {
        {setScreenSize, "800x600", "", ""},
        {setScreenSize, "800x601", "screen", "'800x601' is not one of 640x480, 800x600, 1024x768"},
        {setScreenSize, "", "screen", "'' is not one of 640x480, 800x600, 1024x768"},
        {setScale, "8", "", ""},
        {setScale, "0", "scale", "'0' is not a whole number from 1 to 8"},
        {setScale, "12", "scale", "'12' is not a whole number from 1 to 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DisplayOptions options;
        // A copy of the defaults, to show that a refused value leaves the options as they were.
        const DisplayOptions before = options;
        const Expected<void> set = c.set(c.value, options);
        if (c.field[0] == 0) {
            ASSERT_TRUE(set);
            // Fixed numbers suffice, as each setter has one accepted case: 800x600, and 8, the top
            // of the scale's range.
            if (c.set == setScreenSize) {
                EXPECT_EQ(options.screenWidth, 800);
                EXPECT_EQ(options.screenHeight, 600);
            } else {
                EXPECT_EQ(options.scale, 8);
            }
            continue;
        }
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().kind, ErrorKind::value);
        EXPECT_EQ(set.error().field, c.field);
        EXPECT_EQ(set.error().message, c.message);
        EXPECT_EQ(options.screenWidth, before.screenWidth);
        EXPECT_EQ(options.scale, before.scale);
    }
}

} // namespace
} // namespace core
