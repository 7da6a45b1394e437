// The kept parameter record: its six bytes, damaged files, atomic replacement.
#include "core/parameter_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/core/temp_folder.h"
#include "tests/support/failure_text.h"

namespace core {
namespace {

using testing_support::failureText;

namespace fs = std::filesystem;

// Reads in binary mode, so no byte is translated. A file that cannot be opened gives an empty
// string, which then fails the comparison with the expected bytes.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a test loads it. Opening truncates, so one path can serve case after case.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ParameterStore, SavesSixLittleEndianBytesInNewFoldersAndReadsThemBack) {
    TempFolder folder;
    // Neither `a` nor `b` exists yet, so the save has to make both folders.
    fs::path path = folder.path / "a" / "b" / "parameters";
    ASSERT_EQ(failureText(saveParameters(path.string(), {-100, 20, 1})), "");
    // The amount -100 is 0xFF9C in 16 bits, stored low byte first as 9c ff; 20 is 14 00 and 1 is
    // 01 00. The length 6 is given because the text holds zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(bytesOf(path), std::string("\x9c\xff\x14\x00\x01\x00", 6));
    Expected<std::optional<ParameterRecord>> stored = loadParameters(path.string());
    ASSERT_EQ(failureText(stored), "");
    EXPECT_EQ(*stored, (ParameterRecord{-100, 20, 1}));

    // Replacing keeps one file and no temporary beside it.
    ASSERT_EQ(failureText(saveParameters(path.string(), {7, 3, 0})), "");
    EXPECT_EQ(loadParameters(path.string()).value(), (ParameterRecord{7, 3, 0}));
    // A default-made directory iterator is the end, so the distance counts the entries. A
    // temporary left behind would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1);
}

TEST(ParameterStore, MissingAndDamagedFiles) {
    TempFolder folder;
    fs::path path = folder.path / "parameters";
    // A file that is not there is a success holding no record, which a caller can tell apart from
    // a damaged one.
    const Expected<std::optional<ParameterRecord>> missing = loadParameters(path.string());
    ASSERT_EQ(failureText(missing), "");
    EXPECT_FALSE(missing->has_value());

    // The entries vary 0a 00 05 00 02 00, that is amount 10, ridges 5, mode 2. They change the
    // length by one byte or put one field just past a limit, such as 0x65 for 101 or 0x15 for 21.
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"five bytes", std::string("\x0a\x00\x05\x00\x02", 5)},
        {"seven bytes", std::string("\x0a\x00\x05\x00\x02\x00\x00", 7)},
        {"amount 101", std::string("\x65\x00\x05\x00\x02\x00", 6)},
        {"ridges 0", std::string("\x0a\x00\x00\x00\x02\x00", 6)},
        {"ridges 21", std::string("\x0a\x00\x15\x00\x02\x00", 6)},
        {"mode 3", std::string("\x0a\x00\x05\x00\x03\x00", 6)},
        {"mode -1", std::string("\x0a\x00\x05\x00\xff\xff", 6)},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        writeBytes(path, bytes);
        const Expected<std::optional<ParameterRecord>> stored = loadParameters(path.string());
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().kind, ErrorKind::damaged);
        EXPECT_FALSE(stored.error().message.empty());
    }
}

// There but not to be read is not damaged: the message says which.
TEST(ParameterStore, FoldersDevicesAndFifosAreUnreadableNotDamaged) {
    TempFolder folder;
    fs::create_directory(folder.path / "folder");
    mkfifo(folder.file("pipe").c_str(), 0644); // no writer: opening must not wait for one
    struct Case {
        std::string path;
        const char* problem;
        int errnum;
    };
    // The device and the pipe carry 0 as their errnum, so for these two the message alone says
    // what is wrong.
    const Case unreadable[] = {
        {folder.file("folder"), "is a folder", EISDIR},
        {"/dev/null", "is a device, not a regular file", 0},
        {folder.file("pipe"), "is a FIFO, not a regular file", 0},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.path);
        const Expected<std::optional<ParameterRecord>> stored = loadParameters(c.path);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().kind, ErrorKind::io);
        EXPECT_EQ(stored.error().message, c.problem);
        EXPECT_EQ(stored.error().errnum, c.errnum);
    }
    if (geteuid() != 0) { // the superuser reads whatever the mode says
        writeBytes(folder.path / "private", std::string("\x0a\x00\x05\x00\x02\x00", 6));
        // Mode 0 takes reading away from the owner too. The six bytes are well formed, so the
        // failure comes from opening the file and not from its contents.
        chmod(folder.file("private").c_str(), 0);
        const Expected<std::optional<ParameterRecord>> stored =
            loadParameters(folder.file("private"));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().kind, ErrorKind::io);
        EXPECT_EQ(stored.error().errnum, EACCES);
        EXPECT_EQ(stored.error().message, "Permission denied");
    }
}

// The kept values are state ($XDG_STATE_HOME); earlier versions kept them as configuration.
TEST(ParameterStore, PathsFollowTheirXdgVariableThenHome) {
    // The environment belongs to the whole process, so the three values are kept here and put back
    // at the end. The checks between are EXPECT, since a failing ASSERT would return before the
    // restoring loop.
    const char* names[] = {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_STATE_HOME", "/x/state", 1);
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/x/home", 1);
    EXPECT_EQ(defaultParameterPath(), "/x/state/zedova/parameters");
    EXPECT_EQ(formerParameterPath(), "/x/config/zedova/parameters");
    setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(defaultParameterPath(), "/x/home/.local/state/zedova/parameters");
    EXPECT_EQ(formerParameterPath(), "/x/home/.config/zedova/parameters");
    // An unset variable leads to the same fallback under HOME as a relative one.
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(defaultParameterPath(), "/x/home/.local/state/zedova/parameters");
    EXPECT_EQ(formerParameterPath(), "/x/home/.config/zedova/parameters");
    unsetenv("HOME");
    EXPECT_EQ(defaultParameterPath(), "");
    // Goes by the order of `names`. A variable that was unset before is unset again, not set to an
    // empty string.
    for (size_t i = 0; i < saved.size(); ++i) {
        saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
    }
}

} // namespace
} // namespace core
