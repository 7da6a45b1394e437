// Where an output may go: one file however it is named, and the line that says why not.
#include "cli/output_checks.h"

#include "tests/core/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace core {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file is on disk with its one
// byte when this returns; an existing file is cut to that byte.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

TEST(OutputChecks, TheSameFileByNameLinkOrInode) {
    TempFolder folder;
    touch(folder.file("a.png"));
    touch(folder.file("b.png"));
    // A relative link target is resolved from the link's own folder, so this reaches the a.png
    // beside it.
    fs::create_symlink("a.png", folder.path / "link.png");
    // A hard link has a path of its own with nothing to resolve; only the shared inode tells that
    // it is a.png.
    fs::create_hard_link(folder.path / "a.png", folder.path / "hard.png");
    fs::create_directory(folder.path / "sub");
    const struct {
        const char* other;
        bool same;
    } cases[] = {
        {"a.png", true},    {"./a.png", true}, {"sub/../a.png", true}, {"link.png", true},
        {"hard.png", true}, {"b.png", false},  {"missing.png", false}, {"sub", false},
    };
    // Both orders are checked, so a missing file or a folder gets the same answer on either side.
    for (const auto& c : cases) {
        EXPECT_EQ(sameFile(folder.file("a.png"), folder.file(c.other)), c.same) << c.other;
        EXPECT_EQ(sameFile(folder.file(c.other), folder.file("a.png")), c.same) << c.other;
    }
}

TEST(OutputChecks, SaysWhyNothingCanBeWritten) {
    TempFolder folder;
    touch(folder.file("plain"));
    touch(folder.file("old.png"));
    fs::create_directory(folder.path / "dir.png");
    // The link exists but its target's folder doesn't, so the expected line names gone, not the
    // folder holding the link.
    fs::create_symlink("gone/x.png", folder.path / "dangling.png");
    const std::string at = folder.path.string() + "/";
    const struct {
        const char* output;
        std::string problem;
    } cases[] = {
        {"new.png", ""},
        {"old.png", ""},
        {"dir.png", "dir.png: is a folder; nothing written"},
        {"missing/out.png", "missing/out.png: folder " + at + "missing does not exist"},
        {"plain/out.png", "plain/out.png: " + at + "plain is not a folder"},
        {"dangling.png", "dangling.png: folder " + at + "gone does not exist"},
    };
    // An empty problem means the output is allowed; otherwise the full path leads, as "dir.png: is
    // a folder" becomes at + "dir.png: is a folder".
    for (const auto& c : cases) {
        const std::string problem = outputProblem(folder.file(c.output));
        EXPECT_EQ(problem, c.problem.empty() ? "" : at + c.problem) << c.output;
    }
}

TEST(OutputChecks, SaysWhatIsNotWritable) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes where permissions say no";
    }
    TempFolder folder;
    touch(folder.file("locked.png"));
    chmod(folder.file("locked.png").c_str(), 0444);
    fs::create_directory(folder.path / "shut");
    // Mode 0555 still lets the folder be searched, but no entry can be created in it.
    chmod(folder.file("shut").c_str(), 0555);
    EXPECT_EQ(outputProblem(folder.file("locked.png")),
              folder.file("locked.png") + " is not writable");
    EXPECT_EQ(outputProblem(folder.file("shut/new.png")),
              folder.file("shut/new.png") + ": folder " + folder.file("shut") + " is not writable");
    // The checks above are EXPECTs, so this runs even when they fail and the folder's entries can
    // be changed again before cleanup.
    chmod(folder.file("shut").c_str(), 0755);
}

} // namespace
} // namespace core
