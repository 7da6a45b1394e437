// The kept parameter record: its six bytes, damaged files, atomic replacement.
#include "canvas/parameter_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/canvas/temp_folder.h"

namespace canvas {
namespace {

namespace fs = std::filesystem;

// Saves, loads and deliberately damages parameter files in temporary folders, and checks the state
// and record that come back. The two helpers read and write raw bytes without going through the
// store, so the layout on disk is tested apart from the code that produces it. The last test
// changes environment variables of the test process itself and puts them back at its end.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the next load. Opening it also empties the file, so a shorter case keeps nothing of a longer
    // one.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ParameterStore, SavesSixLittleEndianBytesInNewFoldersAndReadsThemBack) {
    TempFolder folder;
    fs::path path = folder.path / "a" / "b" / "parameters";
    ASSERT_EQ(saveParameters(path.string(), {-100, 20, 1}), "");
    // Each value takes two bytes, low byte first: -100 is 0xff9c and so 9c ff, 20 is 14 00, 1 is
    // 01 00. The length is given because the text holds zero bytes.
    EXPECT_EQ(bytesOf(path), std::string("\x9c\xff\x14\x00\x01\x00", 6));
    StoredParameters stored = loadParameters(path.string());
    EXPECT_EQ(stored.state, StoredState::loaded);
    EXPECT_EQ(stored.record, (ParameterRecord{-100, 20, 1}));

    // Replacing keeps one file and no temporary beside it.
    ASSERT_EQ(saveParameters(path.string(), {7, 3, 0}), "");
    EXPECT_EQ(loadParameters(path.string()).record, (ParameterRecord{7, 3, 0}));
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1);
}

TEST(ParameterStore, MissingAndDamagedFiles) {
    TempFolder folder;
    fs::path path = folder.path / "parameters";
    EXPECT_EQ(loadParameters(path.string()).state, StoredState::missing);

    // The six-byte rows change one value of the record 10, 5, 2: 0x65 is amount 101, 0x15 is
    // ridges 21, and ff ff is mode -1.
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
        writeBytes(path, bytes);
        StoredParameters stored = loadParameters(path.string());
        EXPECT_EQ(stored.state, StoredState::damaged) << name;
        EXPECT_FALSE(stored.problem.empty()) << name;
    }
    fs::create_directory(folder.path / "folder");
    // A folder at the path counts as damaged, not missing, since something is there.
    EXPECT_EQ(loadParameters((folder.path / "folder").string()).state, StoredState::damaged);
}

TEST(ParameterStore, DefaultPathFollowsXdgConfigHomeThenHome) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. After this the old
    // pointers serve only to tell unset from empty.
    std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/x/home", 1);
    EXPECT_EQ(defaultParameterPath(), "/x/config/zedova/parameters");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(defaultParameterPath(), "/x/home/.config/zedova/parameters");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(defaultParameterPath(), "/x/home/.config/zedova/parameters");
    // A variable that was unset is removed again instead of being left empty. The checks above are
    // EXPECTs, so a failed one still reaches this.
    oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

} // namespace
} // namespace canvas
