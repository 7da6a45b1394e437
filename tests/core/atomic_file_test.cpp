// Output and kept parameters through the one writer: symlinks, modes, files that are not regular,
// long names. Through the command line, as a user meets them.
#include "core/atomic_file.h"

#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace core {
namespace {

using testing_support::failureText;

namespace fs = std::filesystem;

// Gives the permission bits together with setuid, setgid and sticky (07777). stat follows links,
// so a link reports its target's mode. A failed stat gives 0, which matches none of the modes the
// tests expect, so a missing file fails the comparison.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

// The output name `output` in a folder holding in.png and what `prepare` made.
struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments; // after "apply in.png"
    // Runs once in.png is written and before the folder's names are listed, so whatever it makes
    // counts as there from the start.
    std::function<void(const TempFolder&)> prepare;
    // A status of 0 also tells the test to expect a new out.png, which it then leaves out of the
    // comparison of names.
    int status;
    std::vector<std::string> errorLines; // {tmp} is the folder
};

// The cases fall in two groups: an output that can't be written ends the run with status 1, while
// parameters that can't be read only give a warning, and the run still succeeds with status 0.
TEST(AtomicFile, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
    const std::vector<RefusedCase> cases = {
        {"output is a folder",
         {"out.png"},
         [](const TempFolder& folder) { fs::create_directory(folder.path / "out.png"); },
         1,
         {"zedova: out.png: is a folder; nothing written"}},
        {"output is a FIFO (no reader: it must not hang)",
         {"out.png"},
         [](const TempFolder& folder) { mkfifo(folder.file("out.png").c_str(), 0644); },
         1,
         {"zedova: out.png: is a FIFO, not a regular file; nothing written"}},
        {"output is a symlink to a device",
         {"out.png"},
         [](const TempFolder& folder) { fs::create_symlink("/dev/null", folder.path / "out.png"); },
         1,
         {"zedova: out.png: is a device, not a regular file; nothing written"}},
        {"output in a missing folder",
         {"no-such-folder/out.png"},
         [](const TempFolder&) {},
         1,
         {"zedova: no-such-folder/out.png: folder no-such-folder does not exist"}},
        {"parameters from the null device are neither read nor kept",
         {"out.png", "--last", "--params", "/dev/null"},
         [](const TempFolder&) {},
         0,
         {"zedova: warning: /dev/null: cannot be read (is a device, not a regular file); the "
          "filter's defaults are used and nothing is kept"}},
        {"parameters from a FIFO with no writer do not hang",
         {"out.png", "--last", "--params", "pipe"},
         [](const TempFolder& folder) { mkfifo(folder.file("pipe").c_str(), 0644); },
         0,
         {"zedova: warning: pipe: cannot be read (is a FIFO, not a regular file); the filter's "
          "defaults are used and nothing is kept"}},
        {"parameters from a folder",
         {"out.png", "--last", "--params", "kept"},
         [](const TempFolder& folder) { fs::create_directory(folder.path / "kept"); },
         0,
         {"zedova: warning: kept: cannot be read (is a folder); the filter's defaults are used "
          "and nothing is kept"}},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case, so nothing one case made is in another's list of names.
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 20, 10), "");
        test.prepare(folder);
        // Taken after prepare, so a folder, FIFO or link standing at out.png is in this list and
        // must still be in the later one.
        std::vector<std::string> before = namesIn(folder.path);
        std::vector<std::string> arguments{"apply", "in.png", "--quiet"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        ChildEnd end = runZedova(folder.path, arguments);
        EXPECT_EQ(end.status, test.status);
        EXPECT_EQ(end.errorLines, test.errorLines);
        std::vector<std::string> after = namesIn(folder.path);
        if (test.status == 0) {
            // A successful run adds out.png and nothing else. In the refused cases the name stays
            // in the list, since there it may be what prepare made.
            std::erase(after, "out.png");
        }
        EXPECT_EQ(after, before); // nothing added, nothing replaced by a plain file
        // A run with enough rights that renamed a plain file over the device would harm the whole
        // system, so /dev/null must still be a character device after each case.
        struct stat info {};
        ASSERT_EQ(stat("/dev/null", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

TEST(AtomicFile, WritesASymlinksTargetAndKeepsTheLink) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 20, 10), "");
    fs::create_directory(folder.path / "real");
    ASSERT_EQ(writeTestPicture(folder.file("real/old.png"), ColourKind::grey, false, 4, 4), "");
    fs::create_symlink("real/old.png", folder.path / "out.png");
    // A link may be made before its target exists. The run has to create real/new.png through it,
    // not put a file in the link's place.
    fs::create_symlink("real/new.png", folder.path / "dangling.png"); // no target yet
    // Two steps to the file: chain.png leads to out.png, which leads to real/old.png. Both links
    // have to survive the write.
    fs::create_symlink("out.png", folder.path / "chain.png");

    for (const char* output : {"out.png", "dangling.png", "chain.png"}) {
        SCOPED_TRACE(output);
        ChildEnd end = runZedova(folder.path, {"apply", "in.png", output, "--quiet"});
        EXPECT_EQ(end.status, 0);
        EXPECT_TRUE(end.errorLines.empty());
        // is_symlink looks at the name itself without following it, so a regular file put in the
        // link's place would show here.
        EXPECT_TRUE(fs::is_symlink(folder.path / output));
    }
    // Exactly these two names: the dangling link's target was created, and no temporary file
    // stayed beside the targets.
    EXPECT_EQ(namesIn(folder.path / "real"), (std::vector<std::string>{"new.png", "old.png"}));
    Image written;
    std::vector<std::string> warnings;
    ASSERT_EQ(
        testing_support::failureText(readImage(folder.file("real/old.png"), written, warnings)),
        "");
    // The old picture was 4 wide and in.png is 20 wide, so the width tells that the target's
    // content was replaced.
    EXPECT_EQ(written.width, 20);
}

// A writer opens the temporary file from its start: what an earlier write left in it goes.
TEST(AtomicFile, EachWriteStartsTheTemporaryFileAfresh) {
    TempFolder folder;
    TemporaryFile file;
    ASSERT_EQ(failureText(file.create(folder.file("out.bin"))), "");
    // Makes a writer for one text. The inner function holds its own copy of the text, because it
    // runs inside file.write(), after the outer function and its parameter are gone.
    auto writing = [](std::string text) {
        return [text](const std::string& temporary) -> Expected<void> {
            const int descriptor = openTemporaryForWriting(temporary);
            if (descriptor < 0) {
                return ioError(errno);
            }
            // A failed write returns -1 and a partial one a smaller count, so the one comparison
            // catches both. For the empty text, 0 equals 0 and counts as whole.
            const bool whole = write(descriptor, text.data(), text.size()) == ssize_t(text.size());
            // Closed before the result is looked at, so the descriptor is released on the failing
            // path too.
            close(descriptor);
            if (!whole) {
                return makeError(ErrorKind::io, "short write");
            }
            return {};
        };
    };
    // The order of lengths matters: 0, 24, then 6 bytes. If the file weren't emptied between
    // writes, the last 18 bytes of the longer text would remain and the result would read "secondt
    // text, the longer".
    for (const char* text : {"", "a first text, the longer", "second"}) {
        ASSERT_EQ(failureText(file.write(writing(text))), "");
    }
    ASSERT_EQ(failureText(file.commit()), "");
    std::ifstream in(folder.file("out.bin"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
}

TEST(AtomicFile, KeepsAnExistingFilesModeAndGivesANewOneTheUsualOne) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 20, 10), "");
    // The dialog's files get a folder of their own, apart from the pictures and the kept
    // parameters.
    TempFolder scripts;
    std::vector<std::string> keeping{"apply", "in.png", "out.png", "--params", "kept"};
    std::ranges::copy(confirmedDialog(scripts.path), std::back_inserter(keeping));
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 4, 4), "");
        // chmod isn't subject to the umask, so the file has exactly this mode before the run,
        // whatever the user's settings.
        chmod(folder.file("out.png").c_str(), mode);
        // In the first round this run creates the kept file, which the chmod below needs. The
        // second run then replaces it with the mode already set.
        ChildEnd end = runZedova(folder.path, keeping);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(modeOf(folder.file("out.png")), mode);
        // The kept parameters, replaced in turn, keep theirs as well.
        chmod(folder.file("kept").c_str(), mode);
        end = runZedova(folder.path, keeping);
        EXPECT_EQ(modeOf(folder.file("kept")), mode);
    }
    // The umask can only be read by setting it, so it is set to 022 for a moment and put back at
    // once. The child inherits the restored value: a mask of 022 gives new.png 0644, and 077 gives
    // 0600.
    mode_t mask = umask(022);
    umask(mask);
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "new.png"});
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(modeOf(folder.file("new.png")), 0666u & ~unsigned(mask));
}

// The temporary name must not add to the output's: the longest name the folder takes works.
TEST(AtomicFile, WritesTheLongestNameTheFolderHolds) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 20, 10), "");
    const long longest = pathconf(folder.path.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 on an error or where there is no limit. This stops the test before such
    // a value is turned into a huge size_t below.
    ASSERT_GT(longest, 8);
    // The four characters of ".png" count towards the limit: with a limit of 255 this is 251 times
    // 'n' plus the extension. The kept name has no extension and uses the full length.
    const std::string name = std::string(size_t(longest) - 4, 'n') + ".png";
    const std::string kept = std::string(size_t(longest), 'k');
    TempFolder scripts;
    std::vector<std::string> arguments{"apply", "in.png", name, "--params", kept};
    std::ranges::copy(confirmedDialog(scripts.path), std::back_inserter(arguments));
    ChildEnd end = runZedova(folder.path, arguments);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{});
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", kept, name}));
}

TEST(AtomicFile, WriteTargetFollowsLinksAndRefusesLoops) {
    TempFolder folder;
    // Each link names the other, so following them never reaches a file. The search has to end
    // with ELOOP, not run on.
    fs::create_symlink("b", folder.path / "a");
    fs::create_symlink("a", folder.path / "b");
    const Expected<WriteTarget> loop = findWriteTarget(folder.file("a"));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, ErrorKind::io);
    EXPECT_EQ(loop.error().errnum, ELOOP);
    EXPECT_EQ(loop.error().message, "Too many levels of symbolic links");
    fs::create_directory(folder.path / "sub");
    EXPECT_EQ(findWriteTarget(folder.file("sub")).error().errnum, EISDIR);
    // A link to a file that doesn't exist yet is no error: the target is resolved from the link's
    // own folder and reported with exists false.
    fs::create_symlink("sub/file", folder.path / "link");
    const Expected<WriteTarget> target = findWriteTarget(folder.file("link"));
    ASSERT_EQ(failureText(target), "");
    EXPECT_EQ(target->path, folder.path.string() + "/sub/file");
    EXPECT_FALSE(target->exists);
}

// The superuser replacing another user's file leaves it theirs.
TEST(AtomicFile, KeepsAnExistingFilesOwnerWhereThatCanBeGiven) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file away";
    }
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 20, 10), "");
    ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 4, 4), "");
    // An owner and group other than the superuser's 0: a replacement file left with its creator's
    // ids would show 0 in the checks below.
    ASSERT_EQ(chown(folder.file("out.png").c_str(), 65534, 65534), 0);
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png", "--quiet"});
    EXPECT_EQ(end.status, 0);
    struct stat info {};
    ASSERT_EQ(stat(folder.file("out.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

// Of what a folder holds, only our own temporaries of processes that are gone are removed: the
// exact pattern (prefix, 7 digits, '-', 6 letters or digits, a known suffix), a regular file
// (not a link, not a folder), owned by this user. A process id past the kernel's largest
// (4194304) is never alive; this process's own is.
TEST(AtomicFile, RemovesOnlyTheStaleTemporariesOfProcessesThatAreGone) {
    enum class Kind { file, link, folder, otherOwner };
    struct Case {
        std::string name;
        Kind kind;
        bool removed;
    };
    char self[16];
    // Padded with zeros to the pattern's seven digits: process 1234 becomes 0001234. The largest
    // id, 4194304, has seven digits itself, so none is too long.
    std::snprintf(self, sizeof self, "%07d", int(getpid()));
    // The names that must stay mostly break one rule each. The one with eight digits has only five
    // characters after the dash, so it is as long as a valid name and a check of length alone
    // would not tell them apart.
    const std::vector<Case> cases = {
        {".zedova-9999999-a1B2c3", Kind::file, true},
        {".zedova-9999999-a1B2c3.png", Kind::file, false}, // no suffix is taken beside targets
        {std::string(".zedova-") + self + "-a1B2c3", Kind::file, false}, // alive: this process
        {".zedova-9999999-b1B2c3", Kind::link, false},
        {".zedova-9999999-c1B2c3", Kind::folder, false},
        {".zedova-9999999-d1B2c3", Kind::otherOwner, false},
        {".zedova-999999-a1B2c3", Kind::file, false},   // six digits
        {".zedova-99999999-a1B2c", Kind::file, false},  // eight digits
        {".zedova-9999999-a1B2c", Kind::file, false},   // five characters
        {".zedova-9999999-a1B2c34", Kind::file, false}, // seven characters
        {".zedova-9999999-a1B_c3", Kind::file, false},  // not a letter or digit
        {".zedova-9999999_a1B2c3", Kind::file, false},  // no dash
        {".zedova-99a9999-a1B2c3", Kind::file, false},  // not a number
        {"zedova-9999999-a1B2c3", Kind::file, false},   // another prefix
        {".zedova-a1B2c3", Kind::file, false},          // an old name: whose, is unknown
        {"out.png", Kind::file, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        switch (c.kind) {
        case Kind::file:
            writeBytes(path, "x");
            break;
        case Kind::link:
            // out.png is the last case, so this link dangles when made but leads to a regular file
            // by the time of the cleaning. Only a check of the link itself, without following it,
            // keeps it.
            fs::create_symlink("out.png", path);
            break;
        case Kind::folder:
            fs::create_directory(path);
            break;
        case Kind::otherOwner:
            writeBytes(path, "x");
            if (geteuid() != 0 || chown(path.c_str(), 65534, 65534) != 0) {
                fs::remove(path); // only the superuser can make one
            }
            break;
        }
    }
    // The folder is passed with its closing slash and without a list of suffixes, so the same name
    // with ".png" added has to stay.
    removeStaleTemporaries(folder.path.string() + "/", TEMPORARY_PREFIX);
    for (const Case& c : cases) {
        std::error_code ignored;
        // symlink_status doesn't follow links, so the link case is judged by the link's own
        // presence.
        const bool there =
            fs::symlink_status(folder.path / c.name, ignored).type() != fs::file_type::not_found;
        // Without the superuser's rights the loop above took this file away again, so there is
        // nothing to judge.
        if (c.kind == Kind::otherOwner && geteuid() != 0) {
            continue;
        }
        EXPECT_EQ(there, !c.removed) << c.name;
    }

    // The names of the stdout copy, with its suffixes.
    writeBytes(folder.file("zedova-stdout-9999999-a1B2c3.tif"), "x");
    // Differs from the name above only in its suffix. As .gif is not in the list given below, it
    // has to stay.
    writeBytes(folder.file("zedova-stdout-9999999-a1B2c3.gif"), "x");
    removeStaleTemporaries(folder.path.string() + "/", "zedova-stdout-", {".png", ".tif"});
    EXPECT_FALSE(fs::exists(folder.file("zedova-stdout-9999999-a1B2c3.tif")));
    EXPECT_TRUE(fs::exists(folder.file("zedova-stdout-9999999-a1B2c3.gif")));
}

// The name made is the one the cleaning knows: this process's id, then mkstemp's six.
TEST(AtomicFile, TemporaryNamesCarryTheProcessId) {
    char self[16];
    std::snprintf(self, sizeof self, "%07d", int(getpid()));
    // Only the text of the name is checked. The six X's stand directly before the suffix, where
    // mkstemps, given the suffix's length, replaces them. For process 1234 the template is
    // out/.zedova-0001234-XXXXXX.png.
    EXPECT_EQ(temporaryTemplate("out/", TEMPORARY_PREFIX, ".png"),
              std::string("out/.zedova-") + self + "-XXXXXX.png");
}

} // namespace
} // namespace core
