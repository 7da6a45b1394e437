// SIGINT, SIGTERM and SIGHUP while the module runs and while `zedova` writes its output, and a
// file-size limit: the run ends with its status and one line, the previous output intact and no
// temporary file left.
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <csignal>

namespace canvas {
namespace {

struct SignalCase {
    const char* name;
    int signal;
    const char* moment; // where the writer stops itself: "created" or "written"
    const char* output;
    int status;
    const char* message;
};

const SignalCase SIGNAL_CASES[] = {
    {"interrupt as the temporary appears", SIGINT, "created", "out.png", 130,
     "zedova: cancelled; nothing written"},
    {"interrupt with the temporary complete", SIGINT, "written", "out.png", 130,
     "zedova: cancelled; nothing written"},
    {"terminate as the temporary appears", SIGTERM, "created", "out.tif", 143,
     "zedova: terminated; nothing written"},
    {"terminate with the temporary complete", SIGTERM, "written", "out.jpg", 143,
     "zedova: terminated; nothing written"},
    {"hang-up as the temporary appears", SIGHUP, "created", "out.jpg", 129,
     "zedova: hung up; nothing written"},
    {"hang-up with the temporary complete", SIGHUP, "written", "out.tif", 129,
     "zedova: hung up; nothing written"},
};

TEST(CancelSignals, EndTheRunWhileTheOutputIsWrittenLeavingThePreviousOne) {
    for (const SignalCase& test : SIGNAL_CASES) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
        ASSERT_EQ(writeTestPicture(folder.file(test.output), ColourKind::grey, false, 8, 8), "");
        const std::string input = bytesOf(folder.file("in.png"));
        const std::string previous = bytesOf(folder.file(test.output));

        ZedovaChild child(folder.path, {"apply", "in.png", test.output, "--params", "kept"},
                          {{std::string("ZEDOVA_TEST_STOP_AT=") + test.moment}});
        ASSERT_TRUE(child.waitUntilStopped());
        // Stopped inside the write: the temporary is there beside the two files.
        EXPECT_EQ(namesIn(folder.path).size(), 3u);
        child.signal(test.signal);
        ChildEnd end = child.finish();

        EXPECT_EQ(end.status, test.status);
        EXPECT_EQ(end.errorLines, std::vector<std::string>{test.message});
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", test.output}));
        EXPECT_EQ(bytesOf(folder.file(test.output)), previous);
        EXPECT_EQ(bytesOf(folder.file("in.png")), input);
    }
}

// Stopped outside the write: while the module runs (a stand-in module stops the process at its
// first call), the previous output stays; just after the output replaced it, the run still ends
// with the signal's status but says that what is written stays.
TEST(CancelSignals, EndTheRunWhileTheModuleRunsOrOnceTheOutputIsInPlace) {
    const std::string pausing = std::string(ZEDOVA_BUILD_DIR) + "/tests/cli_pausing_module.so";
    struct Case {
        int signal;
        bool inModule; // else stopped once the output is renamed into place
        const char* message;
    };
    const Case cases[] = {
        {SIGINT, true, "zedova: cancelled; nothing written"},
        {SIGTERM, true, "zedova: terminated; nothing written"},
        {SIGHUP, true, "zedova: hung up; nothing written"},
        {SIGINT, false, "zedova: cancelled; the files already written are kept"},
        {SIGTERM, false, "zedova: terminated; the files already written are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
        ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 8, 8), "");
        const std::string previous = bytesOf(folder.file("out.png"));
        std::vector<std::string> arguments{"apply", "in.png", "out.png"};
        ChildOptions options;
        if (c.inModule) {
            arguments.insert(arguments.end(), {"--module", pausing});
        } else {
            options.environment = {"ZEDOVA_TEST_STOP_AT=renamed"};
        }
        ZedovaChild child(folder.path, arguments, options);
        ASSERT_TRUE(child.waitUntilStopped());
        child.signal(c.signal);
        ChildEnd end = child.finish();
        EXPECT_EQ(end.status, 128 + c.signal);
        EXPECT_EQ(end.errorLines, std::vector<std::string>{c.message});
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "out.png"}));
        EXPECT_EQ(bytesOf(folder.file("out.png")) == previous, c.inModule);
    }
}

TEST(CancelSignals, UnstoppedRunWritesTheOutputAndKeepsTheParameters) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
    TempFolder scripts;
    std::vector<std::string> arguments{"apply", "in.png", "out.png", "--params", "kept"};
    std::ranges::copy(confirmedDialog(scripts.path), std::back_inserter(arguments));
    ChildEnd end = runZedova(folder.path, arguments);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{});
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "kept", "out.png"}));
}

// A file-size limit makes the write fail (EFBIG) instead of killing the run.
TEST(CancelSignals, FileSizeLimitIsACleanErrorWithNothingLeft) {
    for (const char* output : {"out.png", "out.tif", "out.jpg"}) {
        SCOPED_TRACE(output);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.tif"), ColourKind::rgb, false, 300, 200), "");
        ASSERT_EQ(writeTestPicture(folder.file(output), ColourKind::grey, false, 8, 8), "");
        const std::string previous = bytesOf(folder.file(output));
        ChildOptions options;
        options.fileSizeLimit = 4096;
        ChildEnd end = runZedova(folder.path, {"apply", "in.tif", output, "--quiet"}, options);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.errorLines,
                  std::vector<std::string>{std::string("zedova: ") + output + ": File too large"});
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.tif", output}));
        EXPECT_EQ(bytesOf(folder.file(output)), previous);
    }
}

} // namespace
} // namespace canvas
