// zedova:ripple inside a GEGL graph in this process: its keys and properties against the core's
// ranges and the module's defaults, and its output against the core's own run of the same pixels
// (chunks of the whole, another extent's origin, float input, runs from two threads).
#include "gegl_fixtures.h"

#include "core/host_records.h"
#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/parameter_store.h"
#include "core/run_request.h"
#include "tests/support/failure_text.h"

#include <gegl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the operation in this process and holds it against the core. A global environment starts
// GEGL on the build's plug-in path before the tests and closes it after them. The pixel tests
// mostly share one path: a pattern fills both a core image and a GEGL buffer, coreRun filters the
// image, a Graph with the same values filters the buffer, and compareImages must find no
// difference. The remaining tests look at the operation's keys, property ranges and defaults, its
// progress signal, and the warning for an input that is too large.
constexpr const char* OPERATION = "zedova:ripple";

class GeglEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The path has to be set before gegl_init, which loads the plug-ins; TRUE replaces a
        // GEGL_PATH the user already has.
        g_setenv("GEGL_PATH", gegl_testing::pluginPath().c_str(), TRUE);
        gegl_init(nullptr, nullptr);
    }
    void TearDown() override { gegl_exit(); }
};

// Initialising this constant registers the environment before the tests run. GoogleTest takes
// ownership of the object, so it is made with new and not deleted here.
const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GeglEnvironment);

GParamSpec* propertyOf(const char* name) {
    // A missing property is recorded as a failure, but the null pointer is still returned, since
    // this check does not stop the test.
    GParamSpec* param = gegl_operation_find_property(OPERATION, name);
    EXPECT_NE(param, nullptr) << name;
    return param;
}

// Nicks and numbers come out in the order of the enum class, so the same index in both belongs to
// one entry. `values` is appended to, not cleared, so callers pass an empty vector.
std::vector<std::string> nicksOf(GParamSpec* param, std::vector<int>& values) {
    std::vector<std::string> nicks;
    GEnumClass* enumClass = G_PARAM_SPEC_ENUM(param)->enum_class;
    for (guint i = 0; i < enumClass->n_values; ++i) {
        nicks.push_back(enumClass->values[i].value_nick);
        values.push_back(enumClass->values[i].value);
    }
    return nicks;
}

const char* defaultNick(GParamSpec* param) {
    GParamSpecEnum* enumParam = G_PARAM_SPEC_ENUM(param);
    // The default is stored as an enum value, not as a position in the list, so it is looked up by
    // value.
    return g_enum_get_value(enumParam->enum_class, enumParam->default_value)->value_nick;
}

// An image of `format`'s planes and precision over `extent`, filled with the pattern.
struct Picture {
    core::Image image; // the pixels as 8 or 16 bits, the core's view of them
    GeglBuffer* buffer = nullptr;
    // g_clear_object accepts a null buffer, so a picture that was never filled can be destroyed
    // too.
    ~Picture() { g_clear_object(&buffer); }
};

// The image always starts at 0, 0, while the buffer holds the same pixels at the extent's origin.
// That difference lets the tests move the origin without changing what the core sees.
void makePicture(Picture& picture, const GeglRectangle& extent, bool alpha, int16_t bytes,
                 uint32_t seed) {
    core::allocateImage(picture.image, extent.width, extent.height, core::ColourKind::rgb, alpha,
                        bytes);
    gegl_testing::fillPattern(picture.image, seed);
    // Builds the babl name from the two choices, for example "R'G'B'A u16" for alpha at 2 bytes.
    // The buffer and the copy into it use the same format, so the samples are not converted.
    std::string name = alpha ? "R'G'B'A" : "R'G'B'";
    name += bytes == 2 ? " u16" : " u8";
    picture.buffer = gegl_buffer_new(&extent, babl_format(name.c_str()));
    gegl_buffer_set(picture.buffer, &extent, 0, babl_format(name.c_str()),
                    picture.image.pixels.get(), gint(picture.image.stride()));
}

// The core's run of `source` with the values, as `zedova apply` makes it.
std::string coreRun(const core::Image& source, const core::ParameterRecord& record, int32_t option,
                    core::Image& dest) {
    // The result takes the source's size, planes and precision, so the two can be compared
    // directly.
    core::allocateImage(dest, source.width, source.height, source.colour, source.hasAlpha,
                        source.bytesPerSample);
    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module);
        !opened) {
        return opened.error().message;
    }
    core::RunRequest request;
    request.stored = record;
    request.interpolation = option;
    // filterPixels is given the validated run, not the request, so values that validation refuses
    // end here with their description.
    const core::Expected<core::ValidatedRun> run = core::validate(request, core::viewOf(source));
    if (!run) {
        return core::describe(run.error());
    }
    const core::Expected<core::ImageRunOutcome> outcome =
        core::filterPixels(module, core::viewOf(source), core::viewOf(dest), *run);
    if (!outcome) {
        return core::describe(outcome.error());
    }
    // A run can come back with an outcome and still carry a module result other than OK, so both
    // are checked.
    return outcome->filter.result == core::RESULT_OK ? "" : "the module's result is not OK";
}

// A graph of the buffer through the operation.
struct Graph {
    // The root owns the child nodes made under it, so releasing the root in the destructor
    // releases the whole graph.
    GeglNode* root = gegl_node_new();
    GeglNode* output = nullptr;
    Graph(GeglBuffer* buffer, const char* mode, int amount, int ridges, const char* interpolation) {
        GeglNode* source =
            gegl_node_new_child(root, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
        output = gegl_node_new_child(root, "operation", OPERATION, nullptr);
        // The properties are passed as a variable argument list, which needs the null pointer at
        // its end.
        gegl_node_set(output, "amount", amount, "ridges", ridges, nullptr);
        setEnum("mode", mode);
        setEnum("interpolation", interpolation);
        gegl_node_link(source, output);
    }
    ~Graph() { g_object_unref(root); }
    // Finds the number through the nick, so the tests name a mode as a user would. The fatal check
    // needs a function returning void, which a constructor is not; on failure it leaves this
    // method only, and the constructor goes on.
    void setEnum(const char* property, const char* nick) {
        GParamSpec* param = gegl_node_find_property(output, property);
        GEnumValue* value = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(param)->enum_class, nick);
        ASSERT_NE(value, nullptr) << nick;
        gegl_node_set(output, property, value->value, nullptr);
    }
    // `rect` of the output, in the image's planes and precision.
    void read(const GeglRectangle& rect, const char* format, core::Image& into) {
        const Babl* babl = babl_format(format);
        const int planes = babl_format_get_n_components(babl);
        // Bytes of one sample: "R'G'B'A u16" has 8 bytes a pixel and 4 components, which gives 2.
        // Four components are taken to mean colour with alpha.
        const int bytes = babl_format_get_bytes_per_pixel(babl) / planes;
        core::allocateImage(into, rect.width, rect.height, core::ColourKind::rgb, planes == 4,
                            int16_t(bytes));
        // Asks the node to compute just this rectangle at full scale, writing rows at the image's
        // own stride.
        gegl_node_blit(output, 1.0, &rect, babl, into.pixels.get(), gint(into.stride()),
                       GEGL_BLIT_DEFAULT);
    }
};

// The part of `whole` at (x, y), as large as `part`.
core::Image cropOf(const core::Image& whole, int32_t x, int32_t y, int32_t width, int32_t height) {
    core::Image part;
    core::allocateImage(part, width, height, whole.colour, whole.hasAlpha, whole.bytesPerSample);
    const size_t pixel = size_t(whole.planes) * size_t(whole.bytesPerSample);
    for (int32_t row = 0; row < height; ++row) {
        // Each row is copied in one piece from y + row rows down and x pixels in: at 8 bits with
        // alpha, x = 10 starts 40 bytes into the row. Nothing checks the bounds, so the rectangle
        // must lie inside `whole`.
        std::memcpy(part.pixels.get() + size_t(row) * part.stride(),
                    whole.pixels.get() + size_t(y + row) * whole.stride() + size_t(x) * pixel,
                    part.stride());
    }
    return part;
}

TEST(GeglOperation, HasItsKeys) {
    ASSERT_TRUE(gegl_has_operation(OPERATION));
    // The keys are compared in full, but the description below only has to mention 16-bit, so its
    // wording can change.
    EXPECT_STREQ(gegl_operation_get_key(OPERATION, "title"), "Zedova");
    EXPECT_STREQ(gegl_operation_get_key(OPERATION, "categories"), "distort");
    EXPECT_STREQ(gegl_operation_get_key(OPERATION, "gimp:menu-path"), "<Image>/Filters/Distorts");
    const char* description = gegl_operation_get_key(OPERATION, "description");
    // Must stop the test when null, because the next line builds a std::string from the pointer.
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::string(description).find("16-bit"), std::string::npos) << description;
}

TEST(GeglOperation, RangesAreTheCoresAndDefaultsTheModules) {
    ASSERT_TRUE(gegl_has_operation(OPERATION));
    // A record within the ranges; each check below changes one field and keeps the others, so a
    // refusal can only come from that field.
    const core::ParameterRecord fine{10, 5, core::MODE_POND};
    auto* amount = G_PARAM_SPEC_INT(propertyOf("amount"));
    auto* ridges = G_PARAM_SPEC_INT(propertyOf("ridges"));
    ASSERT_TRUE(amount && ridges);
    // The ends are inside the core's range, one past them outside.
    for (int end : {amount->minimum, amount->maximum}) {
        EXPECT_TRUE(core::parametersInRange({int16_t(end), fine.ridges, fine.mode})) << end;
    }
    // Together with the ends accepted above, this makes the two ranges equal at both ends: a
    // property range narrower than the core's fails here, a wider one fails above.
    EXPECT_FALSE(core::parametersInRange({int16_t(amount->minimum - 1), fine.ridges, fine.mode}));
    EXPECT_FALSE(core::parametersInRange({int16_t(amount->maximum + 1), fine.ridges, fine.mode}));
    for (int end : {ridges->minimum, ridges->maximum}) {
        EXPECT_TRUE(core::parametersInRange({fine.amount, int16_t(end), fine.mode})) << end;
    }
    EXPECT_FALSE(core::parametersInRange({fine.amount, int16_t(ridges->minimum - 1), fine.mode}));
    EXPECT_FALSE(core::parametersInRange({fine.amount, int16_t(ridges->maximum + 1), fine.mode}));

    std::vector<int> modeValues, interpolationValues;
    EXPECT_EQ(nicksOf(propertyOf("mode"), modeValues),
              (std::vector<std::string>{"around", "out", "pond"}));
    // The numbers are checked as well as the nicks, so a nick bound to another mode's number fails
    // even when the list of names is right.
    EXPECT_EQ(modeValues, (std::vector<int>{core::MODE_AROUND, core::MODE_OUT, core::MODE_POND}));
    EXPECT_EQ(nicksOf(propertyOf("interpolation"), interpolationValues),
              (std::vector<std::string>{"nearest", "bilinear", "bicubic"}));
    EXPECT_STREQ(defaultNick(propertyOf("interpolation")), "bilinear");

    // The record the module makes itself when the host keeps none.
    core::LoadedModule module;
    ASSERT_EQ(
        testing_support::failureText(core::openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
        "");
    std::vector<core::MapEntry> map;
    const core::Expected<core::ValidatedRun> run = core::validateMap({}, 8, 8);
    // The run is dereferenced on the next line, so a failed validation has to stop the test here.
    ASSERT_TRUE(run.ok());
    const core::Expected<core::ImageRunOutcome> mapped = core::mapSelection(module, *run, {}, map);
    ASSERT_TRUE(mapped.ok()) << core::describe(mapped.error());
    const core::ImageRunOutcome& outcome = *mapped;
    ASSERT_TRUE(outcome.filter.record.has_value());
    EXPECT_EQ(amount->default_value, outcome.filter.record->amount);
    EXPECT_EQ(ridges->default_value, outcome.filter.record->ridges);
    // nicksOf needs somewhere to append the numbers, which were already checked above.
    std::vector<int> ignored;
    const std::vector<std::string> nicks = nicksOf(propertyOf("mode"), ignored);
    // The record's mode is used as an index into the nicks, which relies on the modes counting up
    // from 0 in that order; at() throws for a number outside the list.
    EXPECT_STREQ(defaultNick(propertyOf("mode")),
                 nicks.at(size_t(outcome.filter.record->mode)).c_str());
}

// The ripple's centre is the extent's: a chunk asked for first is the chunk of the whole run,
// whatever the extent's origin, at 8 and 16 bits.
TEST(GeglOperation, ChunksAreThoseOfTheWholeRun) {
    struct Case {
        GeglRectangle extent;
        bool alpha;
        int16_t bytes;
        const char* format;
    };
    // The origins are positive, zero and negative, and the sides are unequal, so mixing up the
    // axes or measuring from 0, 0 instead of the extent's corner shows in the pixels.
    const Case cases[] = {
        {{7, -3, 61, 47}, true, 1, "R'G'B'A u8"},
        {{0, 0, 130, 70}, false, 2, "R'G'B' u16"},
        {{-40, 25, 90, 133}, true, 2, "R'G'B'A u16"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.format);
        Picture picture;
        makePicture(picture, test.extent, test.alpha, test.bytes, 11);
        core::Image expected;
        ASSERT_EQ(
            coreRun(picture.image, {35, 6, core::MODE_AROUND}, core::OPTION_BILINEAR, expected),
            "");
        // The values must repeat those given to coreRun above, or the comparison means nothing.
        Graph graph(picture.buffer, "around", 35, 6, "bilinear");
        // Graph coordinates include the origin, the core's image does not: in the first case the
        // chunk starts at 17, 2 here and at 10, 5 in `expected`, which is what cropOf is given.
        const GeglRectangle chunk = {test.extent.x + 10, test.extent.y + 5, 20, 15};
        core::Image part, whole;
        // Read before the whole extent, so the chunk cannot be taken from a result already
        // computed for it.
        graph.read(chunk, test.format, part);
        graph.read(test.extent, test.format, whole);
        EXPECT_EQ(gegl_testing::compareImages(cropOf(expected, 10, 5, 20, 15), part), "");
        EXPECT_EQ(gegl_testing::compareImages(expected, whole), "");
    }
}

// Float input goes through the core's 16-bit path: the output is the core's run of the input
// as babl makes it 16-bit.
TEST(GeglOperation, FloatInputRunsAtSixteenBits) {
    const GeglRectangle extent = {0, 0, 57, 43};
    Picture picture;
    makePicture(picture, extent, true, 2, 3);
    GeglBuffer* floats = gegl_buffer_new(&extent, babl_format("R'G'B'A float"));
    gegl_buffer_copy(picture.buffer, &extent, GEGL_ABYSS_NONE, floats, &extent);
    // Overwrites the picture's pixels with the float buffer read back as 16 bits. The core then
    // starts from the same converted samples, and any rounding on the way to float and back is in
    // both runs.
    gegl_buffer_get(floats, &extent, 1.0, babl_format("R'G'B'A u16"), picture.image.pixels.get(),
                    gint(picture.image.stride()), GEGL_ABYSS_NONE);
    core::Image expected, actual;
    ASSERT_EQ(coreRun(picture.image, {-60, 9, core::MODE_POND}, core::OPTION_NEAREST, expected),
              "");
    {
        // The inner block ends the graph before the float buffer is released below.
        Graph graph(floats, "pond", -60, 9, "nearest");
        graph.read(extent, "R'G'B'A u16", actual);
    }
    g_object_unref(floats);
    EXPECT_EQ(gegl_testing::compareImages(expected, actual), "");
}

// Two graphs processed at once from two threads: each gives what it gives alone.
TEST(GeglOperation, RunsFromTwoThreadsKeepApart) {
    const GeglRectangle extent = {0, 0, 300, 200};
    Picture first, second;
    makePicture(first, extent, false, 1, 21);
    makePicture(second, extent, true, 2, 22);
    core::Image firstExpected, secondExpected;
    // Both expected images are made one after the other before any second thread exists. The two
    // runs differ in every value, in alpha and in precision, so settings leaking from one to the
    // other would change the pixels.
    ASSERT_EQ(coreRun(first.image, {80, 4, core::MODE_OUT}, core::OPTION_BILINEAR, firstExpected),
              "");
    ASSERT_EQ(
        coreRun(second.image, {-30, 15, core::MODE_POND}, core::OPTION_BICUBIC, secondExpected),
        "");
    // Whether the two runs really overlap depends on scheduling; repeating them gives more chances
    // for it.
    for (int round = 0; round < 3; ++round) {
        core::Image firstActual, secondActual;
        // The threads share no graph or result: this one writes only secondActual, the main thread
        // only firstActual.
        std::thread other([&] {
            Graph graph(second.buffer, "pond", -30, 15, "bicubic");
            graph.read(extent, "R'G'B'A u16", secondActual);
        });
        {
            Graph graph(first.buffer, "out", 80, 4, "bilinear");
            graph.read(extent, "R'G'B' u8", firstActual);
        }
        // The second image may be read only after the join, and the thread must be joined before
        // the locals it refers to go out of scope.
        other.join();
        EXPECT_EQ(gegl_testing::compareImages(firstExpected, firstActual), "") << round;
        EXPECT_EQ(gegl_testing::compareImages(secondExpected, secondActual), "") << round;
    }
}

// The module's progress reaches the node's "progress" signal, rising to the end, so an editor
// can show how far a long run is.
TEST(GeglOperation, ReportsProgressOnItsNode) {
    const GeglRectangle extent = {0, 0, 400, 300};
    Picture picture;
    makePicture(picture, extent, false, 1, 8);
    // Declared outside the graph's block because the signal handler holds its address for as long
    // as the graph lives.
    std::vector<double> reports;
    core::Image actual;
    {
        Graph graph(picture.buffer, "around", 40, 8, "bilinear");
        // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
        // That works only without captures, so the vector travels as the handler's data pointer.
        g_signal_connect(graph.output, "progress",
                         G_CALLBACK(+[](GeglNode*, gdouble progress, gpointer data) {
                             static_cast<std::vector<double>*>(data)->push_back(progress);
                         }),
                         &reports);
        graph.read(extent, "R'G'B' u8", actual);
    }
    // A single report of 1.0 would pass the checks that follow, so at least two are required.
    ASSERT_GE(reports.size(), 2u);
    // Equal neighbours are allowed: 0.2, 0.5, 0.5, 1.0 passes, but a step back fails.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.front(), 0.0);
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

// An extent the module cannot take (sides of at most 32767) is no run: a warning says why, and
// the output is the input as it came.
TEST(GeglOperation, TooWideAnInputPassesThroughWithAWarning) {
    // One more than the widest side allowed; the height of 2 keeps the picture small, at 196608
    // bytes.
    const GeglRectangle extent = {0, 0, 32768, 2};
    Picture picture;
    makePicture(picture, extent, false, 1, 4);
    std::string warnings;
    // The null domain receives messages logged without a domain of their own. The fatal flag is in
    // the mask so that warnings GLib has been told to treat as fatal reach this handler as well.
    const guint handler = g_log_set_handler(
        nullptr, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
            *static_cast<std::string*>(data) += std::string(message) + "\n";
        },
        &warnings);
    core::Image actual;
    {
        Graph graph(picture.buffer, "pond", 10, 5, "bilinear");
        graph.read(extent, "R'G'B' u8", actual);
    }
    // Removed as soon as the graph is gone, because the handler writes to a local string that ends
    // with this test.
    g_log_remove_handler(nullptr, handler);
    EXPECT_NE(warnings.find("zedova:ripple: the input is 32768 x 2: too large"), std::string::npos)
        << warnings;
    // The input itself is the expected image here, so an empty, partly written or filtered output
    // fails.
    EXPECT_EQ(gegl_testing::compareImages(picture.image, actual), "");
}

} // namespace
