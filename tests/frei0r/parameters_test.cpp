// The parameters: which double gives which whole value, clamping, names, and what a host reads
// back and is told through the plugin's entry points.
#include "frei0r_library.h"

#include "frei0r/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace frei0r_test {
namespace {

using namespace zedova_frei0r;

// The quotients are mostly inexact in binary, so the way back has to round and not cut off. For
// amount -42 the double is 58 / 200.0 = 0.29, and 0.29 * 200 comes to just under 58; truncating
// that product would give 57, hence -43. Walking the whole of both ranges catches a slip at any
// single step.
TEST(Frei0rValues, EveryWholeAmountAndRidgeCountHasItsDouble) {
    // The README's table: (A + 100) / 200 gives Amount A, (R - 1) / 19 gives R ridges.
    for (int amount = -100; amount <= 100; ++amount) {
        EXPECT_EQ(amountOf((amount + 100) / 200.0), amount);
    }
    for (int ridges = 1; ridges <= 20; ++ridges) {
        EXPECT_EQ(ridgesOf((ridges - 1) / 19.0), ridges);
    }
}

// Amount is value * 200 - 100 and ridges value * 19 + 1, each rounded to the nearest whole number.
// One double feeds both conversions, so every row checks two independent scales.
TEST(Frei0rValues, DoublesBetweenRoundToTheNearest) {
    struct Case {
        double value;
        int amount;
        int ridges;
    };
    // The values sit close to the rounding borders. 0.5026 gives 0.52, so amount 1, while 0.4974
    // gives -0.52, so -1. For ridges 0.026 gives 1.494, so 1, and 0.027 gives 1.513, so 2. At 0.5
    // the ridges come to exactly 10.5 and must go up to 11.
    const Case cases[] = {
        {0.0, -100, 1},    {1.0, 100, 20},     {0.5, 0, 11},    {0.55, 10, 11},
        {0.2524, -50, 6},  {0.2474, -51, 6},   {0.5026, 1, 11}, {0.4974, -1, 10},
        {0.99749, 99, 20}, {0.00249, -100, 1}, {0.026, -95, 1}, {0.027, -95, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amountOf(c.value), c.amount) << c.value;
        EXPECT_EQ(ridgesOf(c.value), c.ridges) << c.value;
    }
}

// The stored double stays within 0 to 1 whatever a host sends, infinities included. NaN has no
// nearest bound, so the earlier value has to survive it.
TEST(Frei0rValues, DoublesOutsideTheRangeAreClampedAndNaNIsIgnored) {
    struct Case {
        double given;
        double kept;
    };
    const Case cases[] = {{-0.5, 0.0},
                          {1.5, 1.0},
                          {-std::numeric_limits<double>::infinity(), 0.0},
                          {std::numeric_limits<double>::infinity(), 1.0},
                          {std::numeric_limits<double>::quiet_NaN(), 0.3},
                          {0.75, 0.75}};
    for (const Case& c : cases) {
        // Set afresh for each case, and to a number that is neither bound: a NaN turned into 0 or
        // 1 would show, and no case inherits the result of the one before.
        double value = 0.3;
        setDouble(value, c.given);
        EXPECT_EQ(value, c.kept) << c.given;
    }
}

// Names match exactly: a capital, a trailing space, a digit or a name belonging to the other
// parameter is refused. The two lookups signal refusal differently, -1 for a mode and 0 for an
// interpolation, so a caller can't share one check between them.
TEST(Frei0rValues, NamesGiveTheModuleValues) {
    EXPECT_EQ(modeNamed("around"), core::MODE_AROUND);
    EXPECT_EQ(modeNamed("out"), core::MODE_OUT);
    EXPECT_EQ(modeNamed("pond"), core::MODE_POND);
    EXPECT_EQ(optionNamed("nearest"), core::OPTION_NEAREST);
    EXPECT_EQ(optionNamed("bilinear"), core::OPTION_BILINEAR);
    EXPECT_EQ(optionNamed("bicubic"), core::OPTION_BICUBIC);
    for (const char* unknown : {"", "Pond", "pond ", "2", "bilinear"}) {
        EXPECT_EQ(modeNamed(unknown), -1) << unknown;
    }
    for (const char* unknown : {"", "Bicubic", "linear", "pond"}) {
        EXPECT_EQ(optionNamed(unknown), 0) << unknown;
    }
    // Untouched host values have to convert to amount 10, 5 ridges and pond. The interpolation is
    // no part of the parameter record and is fetched separately through optionOf.
    const HostValues defaults;
    EXPECT_EQ(recordOf(defaults), (core::ParameterRecord{10, 5, core::MODE_POND}));
    EXPECT_EQ(optionOf(defaults), core::OPTION_BILINEAR);
}

class Frei0rPlugin : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls entry points of
    // a library that failed to load.
    void SetUp() override { ASSERT_EQ(plugin.error, ""); }
    Frei0rLibrary plugin;
};

TEST_F(Frei0rPlugin, DescribesOneRgbaFilterWithFourParameters) {
    // Zeroed first, so a field the plugin leaves unwritten can't pass by holding leftover stack
    // contents. The same goes for each parameter's info below, where explanation starts out null.
    f0r_plugin_info_t info{};
    plugin.getPluginInfo(&info);
    EXPECT_STREQ(info.name, "zedova");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    // Fatal, unlike the checks before it, because the loop below asks for indices 0 to 3 and
    // relies on all four existing.
    ASSERT_EQ(info.num_params, 4);
    struct Expected {
        const char* name;
        int type;
    };
    // The order matters as much as the names: a parameter's position here is the index a host
    // passes to read or set it.
    const Expected expected[] = {{"amount", F0R_PARAM_DOUBLE},
                                 {"ridges", F0R_PARAM_DOUBLE},
                                 {"mode", F0R_PARAM_STRING},
                                 {"interpolation", F0R_PARAM_STRING}};
    for (int i = 0; i < 4; ++i) {
        f0r_param_info_t parameter{};
        plugin.getParamInfo(&parameter, i);
        EXPECT_STREQ(parameter.name, expected[i].name);
        EXPECT_EQ(parameter.type, expected[i].type);
        EXPECT_NE(parameter.explanation, nullptr);
    }
}

TEST_F(Frei0rPlugin, AnInstanceStartsAtTheModuleDefaultsAndReadsBackWhatWasSet) {
    f0r_instance_t instance = plugin.construct(16, 8);
    ASSERT_NE(instance, nullptr);
    // Outside the 0 to 1 range of a stored value, so a getter that writes nothing is noticed.
    double number = -1;
    const char* text = nullptr;
    plugin.getParamValue(instance, &number, AMOUNT);
    // Defaults are compared after conversion, since the host side holds doubles: amount 10
    // corresponds to 0.55 and 5 ridges to 4 / 19, which has no exact binary form.
    EXPECT_EQ(amountOf(number), 10);
    plugin.getParamValue(instance, &number, RIDGES);
    EXPECT_EQ(ridgesOf(number), 5);
    plugin.getParamValue(instance, &text, MODE);
    EXPECT_STREQ(text, "pond");
    plugin.getParamValue(instance, &text, INTERPOLATION);
    EXPECT_STREQ(text, "bilinear");

    // Both numbers are out of range on purpose. What is read back below is the clamped value, 1.0
    // for 1.75 and 0.0 for -2, and not what was sent; the bounds are exact, so plain equality will
    // do.
    plugin.setDouble(instance, AMOUNT, 1.75);
    plugin.setDouble(instance, RIDGES, -2);
    plugin.setString(instance, MODE, "around");
    plugin.setString(instance, INTERPOLATION, "bicubic");
    plugin.getParamValue(instance, &number, AMOUNT);
    EXPECT_EQ(number, 1.0);
    plugin.getParamValue(instance, &number, RIDGES);
    EXPECT_EQ(number, 0.0);
    plugin.getParamValue(instance, &text, MODE);
    EXPECT_STREQ(text, "around");
    plugin.getParamValue(instance, &text, INTERPOLATION);
    EXPECT_STREQ(text, "bicubic");
    plugin.destruct(instance);
}

// Each parameter gets two bad values, but the expected text has one line for each: after the first
// complaint the second is dropped silently. For the mode that second value is a null string, which
// must neither be reported nor change anything.
TEST_F(Frei0rPlugin, AnUnknownNameKeepsTheValueAndIsReportedOnceAParameter) {
    f0r_instance_t instance = plugin.construct(16, 8);
    ASSERT_NE(instance, nullptr);
    StderrCapture errors;
    plugin.setString(instance, MODE, "ripple");
    plugin.setString(instance, MODE, nullptr);
    plugin.setString(instance, INTERPOLATION, "cubic");
    plugin.setString(instance, INTERPOLATION, "linear");
    const std::string text = errors.text();
    // Compared whole, so an extra line, a missing one or a changed order fails. Each message names
    // the refused value and the one that stays in force.
    EXPECT_EQ(text,
              "zedova (frei0r): the mode 'ripple' is not around, out or pond; pond is kept\n"
              "zedova (frei0r): the interpolation 'cubic' is not nearest, bilinear or bicubic; "
              "bilinear is kept\n");
    const char* value = nullptr;
    plugin.getParamValue(instance, &value, MODE);
    EXPECT_STREQ(value, "pond");
    plugin.getParamValue(instance, &value, INTERPOLATION);
    EXPECT_STREQ(value, "bilinear");
    plugin.destruct(instance);
}

// GStreamer hands a string set while its element plays as the characters themselves, not
// frei0r's pointer to them: every name of both parameters is taken that way too, each in memory
// of its own size (so that reading past it would show under the sanitizers). A null value is
// no value.
TEST_F(Frei0rPlugin, ANameAsItsCharactersIsTakenAndANullValueIgnored) {
    f0r_instance_t instance = plugin.construct(16, 8);
    ASSERT_NE(instance, nullptr);
    const std::pair<int, const char*> names[] = {{MODE, "around"},
                                                 {MODE, "out"},
                                                 {MODE, "pond"},
                                                 {INTERPOLATION, "nearest"},
                                                 {INTERPOLATION, "bicubic"},
                                                 {INTERPOLATION, "bilinear"}};
    StderrCapture errors;
    for (const auto& [index, name] : names) {
        // The terminating zero is counted and copied, as it alone marks the end of the name.
        const size_t size = std::strlen(name) + 1;
        std::unique_ptr<char[]> characters(new char[size]);
        std::memcpy(characters.get(), name, size);
        // Passes the address of the characters, where setString takes the frei0r route. "out" with
        // its terminator fills 4 bytes, fewer than a 64-bit pointer, so the plugin can't simply
        // load a pointer from here.
        plugin.setParamValue(instance, characters.get(), index);
        const char* value = nullptr;
        plugin.getParamValue(instance, &value, index);
        EXPECT_STREQ(value, name);
        // Returns to the default between names, so "out" is set over "pond" and not over the
        // preceding "around", and shows that both ways of passing a string work in turn on one
        // instance.
        plugin.setString(instance, index, index == MODE ? "pond" : "bilinear"); // as frei0r
        plugin.getParamValue(instance, &value, index);
        EXPECT_STREQ(value, index == MODE ? "pond" : "bilinear");
    }
    // A name misread on either route could be refused with a message, so silence is part of the
    // result.
    EXPECT_EQ(errors.text(), "");
    // No value at all leaves each parameter as it was.
    for (int index = 0; index < PARAM_COUNT; ++index) {
        plugin.setParamValue(instance, nullptr, index);
    }
    double amount = -1;
    plugin.getParamValue(instance, &amount, PARAM_AMOUNT);
    // Nothing in this test sets the amount, so it must still equal the default exactly, with no
    // rounding in between.
    EXPECT_EQ(amount, HostValues{}.amount);
    const char* mode = nullptr;
    plugin.getParamValue(instance, &mode, MODE);
    EXPECT_STREQ(mode, "pond");
    plugin.destruct(instance);
}

} // namespace
} // namespace frei0r_test
