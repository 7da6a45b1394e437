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
#include <string>

namespace core {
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

// Every other signal that ends a process by default, sent while the output is written: the
// temporary goes, a line names the signal, and the process then ends by that signal (its
// default action), so that whoever started it sees what ended it.
TEST(CancelSignals, EndingSignalsRemoveTheTemporaryAndEndTheProcessByTheSignal) {
    struct Case {
        int signal;
        const char* moment;
        const char* message; // "" for none
    };
    const Case cases[] = {
        {SIGQUIT, "created", "zedova: ended by SIGQUIT; nothing written"},
        {SIGUSR1, "written", "zedova: ended by SIGUSR1; nothing written"},
        {SIGUSR2, "created", "zedova: ended by SIGUSR2; nothing written"},
        {SIGALRM, "written", "zedova: ended by SIGALRM; nothing written"},
        {SIGXCPU, "created", "zedova: ended by SIGXCPU; nothing written"},
        {SIGVTALRM, "written", "zedova: ended by SIGVTALRM; nothing written"},
        {SIGPROF, "created", "zedova: ended by SIGPROF; nothing written"},
        {SIGRTMIN + 2, "written", "zedova: ended by SIGRTMIN+2; nothing written"},
        {SIGPIPE, "created", ""},
        // Sent from outside, not raised by a fault: the handler's own raise ends it.
        {SIGSEGV, "written", "zedova: ended by SIGSEGV; nothing written"},
        {SIGABRT, "created", "zedova: ended by SIGABRT; nothing written"},
    };
    for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        if (c.signal == SIGSEGV) {
            continue; // the sanitizer handles it, and the program leaves it to the sanitizer
        }
#endif
        SCOPED_TRACE(std::to_string(c.signal) + " at " + c.moment);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
        ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 8, 8), "");
        const std::string previous = bytesOf(folder.file("out.png"));
        ZedovaChild child(folder.path, {"apply", "in.png", "out.png"},
                          {{std::string("ZEDOVA_TEST_STOP_AT=") + c.moment}});
        ASSERT_TRUE(child.waitUntilStopped());
        EXPECT_EQ(namesIn(folder.path).size(), 3u) << "the temporary is there";
        child.signal(c.signal);
        ChildEnd end = child.finish();
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(end.errorLines,
                  c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "out.png"}));
        EXPECT_EQ(bytesOf(folder.file("out.png")), previous);
    }
}

// A real fault while the module runs (the processor's SIGSEGV, not one sent): the temporary
// goes, a line says so, and the fault, met again under the default action, ends the process.
TEST(CancelSignals, AFaultInTheModuleRemovesTheTemporaryAndEndsByIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer handles SIGSEGV, and the program leaves it to the sanitizer";
#endif
    const std::string crashing = std::string(ZEDOVA_BUILD_DIR) + "/tests/cli_crashing_module.so";
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
    ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 8, 8), "");
    const std::string previous = bytesOf(folder.file("out.png"));
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png", "--module", crashing});
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_EQ(end.errorLines,
              std::vector<std::string>{"zedova: ended by SIGSEGV; nothing written"});
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "out.png"}));
    EXPECT_EQ(bytesOf(folder.file("out.png")), previous);
}

// SIGKILL cannot be caught: the temporary stays, named with the process's id, and the next run
// that writes into that folder removes it (and only it: a live run's temporary stays).
TEST(CancelSignals, ATemporaryLeftByAKilledRunGoesWithTheNextRunIntoItsFolder) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
    ZedovaChild live(folder.path, {"apply", "in.png", "live.png"},
                     {{"ZEDOVA_TEST_STOP_AT=created"}});
    ASSERT_TRUE(live.waitUntilStopped());
    const std::vector<std::string> withLive = namesIn(folder.path);
    ASSERT_EQ(withLive.size(), 2u);
    {
        ZedovaChild killed(folder.path, {"apply", "in.png", "out.png"},
                           {{"ZEDOVA_TEST_STOP_AT=written"}});
        ASSERT_TRUE(killed.waitUntilStopped());
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.finish().signal, SIGKILL);
    }
    const std::vector<std::string> left = namesIn(folder.path);
    ASSERT_EQ(left.size(), 3u) << "the killed run's temporary is left";
    for (const std::string& name : left) {
        EXPECT_TRUE(name == "in.png" || name.starts_with(".zedova-")) << name;
    }

    ChildEnd next = runZedova(folder.path, {"apply", "in.png", "next.png"});
    EXPECT_EQ(next.status, 0);
    std::vector<std::string> expected = withLive;
    expected.push_back("next.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder.path), expected) << "only the live run's temporary stays";
    EXPECT_EQ(live.finish().status, 0);
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "live.png", "next.png"}));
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
} // namespace core
