// Opening the module: what is wrong with the path is told by its kind, and nothing stays loaded.
#include "core/module_loader.h"

#include "tests/core/temp_folder.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace core {
namespace {

// Runs three bad paths through one table, then opens the built module, so a loader that refused
// everything would fail here too.
TEST(ModuleLoader, EachPathThatHoldsNoModuleFailsWithItsKind) {
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader reads it.
    std::ofstream(folder.file("text.so")) << "not a module";
    std::filesystem::create_directory(folder.path / "folder.so");
    struct Case {
        const char* name;
        ErrorKind kind;
        int errnum;
    };
    // An errnum of 0 means no system error is expected: text.so can be read, and only its content
    // is wrong.
    const Case cases[] = {
        {"absent.so", ErrorKind::io, ENOENT},
        {"folder.so", ErrorKind::io, EISDIR},
        {"text.so", ErrorKind::damaged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so the null entry checked below cannot depend on an earlier one.
        LoadedModule module;
        const Expected<void> opened = openModule(folder.file(c.name), module);
        // Stops the test here, since the lines below read an error that a success would not hold.
        ASSERT_FALSE(opened);
        EXPECT_EQ(kindName(opened.error().kind), std::string(kindName(c.kind)));
        EXPECT_EQ(opened.error().errnum, c.errnum);
        EXPECT_TRUE(opened.error().message.starts_with(folder.file(c.name) + ": "))
            << opened.error().message;
        EXPECT_EQ(module.entry, nullptr);
    }
    LoadedModule module;
    ASSERT_EQ(testing_support::failureText(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
              "");
    EXPECT_NE(module.entry, nullptr);
}

} // namespace
} // namespace core
