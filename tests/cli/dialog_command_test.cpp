// `zedova apply --dialog` end to end: a scripted dialog's result equals `apply` with the same
// values, Cancel writes nothing, the confirmed values are kept, a script that leaves the
// dialog open fails cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = ZEDOVA_BUILD_DIR "/zedova";
const std::string SAMPLE = ZEDOVA_SOURCE_DIR "/samples/chelsea.png";

// A fresh folder with its own state directory, so the kept parameters are its own.
class DialogCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::path(ZEDOVA_BUILD_DIR) / "tests" / "dialog-command" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    // Runs zedova with `arguments` in the folder; returns its exit status.
    int run(const std::string& arguments) {
        const std::string command =
            "cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME='" +
            (folder / "state").string() + "' XDG_CONFIG_HOME='" + (folder / "config").string() +
            "' '" + PROGRAM + "' apply '" + SAMPLE + "' " + arguments + " --quiet 2> stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream file(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
};

TEST_F(DialogCommand, TheConfirmedValuesFilterLikeApplyAndAreKept) {
    // Amount 33, ridges 8, "Around center", OK; then the same values given as flags.
    write("ok.script", "key Ctrl+A\ntype 33\nkey Tab\nkey Ctrl+A\ntype 8\nclick @200 4 4\n"
                       "screenshot during.png\nkey Enter\n");
    ASSERT_EQ(run("dialog.png --dialog --script ok.script --screenshot closing.png"), 0)
        << read("stderr.txt");
    const std::string kept = read("state/zedova/parameters");
    EXPECT_EQ(kept, std::string("\x21\x00\x08\x00\x00\x00", 6)); // 33, 8, 0 little-endian
    ASSERT_EQ(run("flags.png --amount 33 --ridges 8 --mode around --params other"), 0)
        << read("stderr.txt");
    EXPECT_FALSE(read("dialog.png").empty());
    EXPECT_EQ(read("dialog.png"), read("flags.png"));
    EXPECT_TRUE(fs::exists(folder / "during.png"));
    EXPECT_TRUE(fs::exists(folder / "closing.png"));
}

TEST_F(DialogCommand, CancelWritesNothingAndKeepsNothing) {
    write("cancel.script", "type 50\nkey Escape\n");
    EXPECT_EQ(run("out.png --dialog --script cancel.script"), 1);
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    EXPECT_FALSE(fs::exists(folder / "state/zedova/parameters"));
    EXPECT_NE(read("stderr.txt").find("nothing written"), std::string::npos);
}

TEST_F(DialogCommand, AScriptThatLeavesTheDialogOpenFails) {
    write("short.script", "type 50\n");
    EXPECT_EQ(run("out.png --dialog --script short.script"), 1);
    EXPECT_FALSE(fs::exists(folder / "out.png"));
    EXPECT_NE(read("stderr.txt").find("--script"), std::string::npos) << read("stderr.txt");
}

TEST_F(DialogCommand, ScriptOptionsNeedTheDialog) {
    EXPECT_EQ(run("out.png --script any"), 2);
    EXPECT_EQ(run("out.png --dialog"), 2); // no live display: a script is needed
    EXPECT_FALSE(fs::exists(folder / "out.png"));
}

} // namespace
