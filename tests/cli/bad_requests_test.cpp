// The requests every host refuses (tests/support/bad_requests.tsv), given to `zedova apply`:
// each ends with its kind's exit status and one line naming the option or the file, and writes
// nothing.
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/bad_requests.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace core {
namespace {

using testing_support::BadRequest;

// usage and value 2, cancelled 130, the rest 1.
int statusOf(const std::string& kind) {
    if (kind == "usage" || kind == "value") {
        return 2;
    }
    return kind == "cancelled" ? 130 : 1;
}

// Turns the row's module word into a path. Without one the built module is used, so the row's
// other values must cause the refusal. For "damaged" it also creates the file, inside the folder
// of that row.
std::string modulePathFor(const BadRequest& row, const TempFolder& folder) {
    const auto given = row.values.find("module");
    if (given == row.values.end()) {
        return ZEDOVA_BUILD_DIR "/ZIZODAD7.so";
    }
    if (given->second == "faulting") {
        return ZEDOVA_BUILD_DIR "/tests/e2e_faulting_module.so";
    }
    if (given->second == "damaged") {
        // The unnamed stream closes here, so the text is on disk before the child opens it.
        std::ofstream(folder.file("text.so")) << "not a module";
        return folder.file("text.so");
    }
    // Other words get a name that nothing creates in the fresh folder.
    return folder.file("nowhere.so");
}

TEST(BadRequests, EndWithTheKindsStatusAndOneLineNamingTheOption) {
    const std::vector<BadRequest> rows = testing_support::badRequestsFor("cli");
    // With no rows the loop would pass without having tested anything.
    ASSERT_FALSE(rows.empty());
    for (const BadRequest& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        int width = 50, height = 40;
        // An image value such as 300x200 replaces the default 50 by 40, and both numbers must be
        // read.
        if (const auto size = row.values.find("image"); size != row.values.end()) {
            ASSERT_EQ(std::sscanf(size->second.c_str(), "%dx%d", &width, &height), 2);
        }
        // A key the row lacks gives an empty text, so the comparisons below simply do not match.
        const auto given = [&row](const char* key) {
            const auto value = row.values.find(key);
            return value == row.values.end() ? std::string() : value->second;
        };
        // For "missing" the picture is not written, yet in.png is still named on the command line.
        if (given("input") != "missing") {
            ASSERT_EQ(
                writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, width, height), "");
        }
        if (given("input") == "damaged") {
            std::filesystem::resize_file(folder.file("in.png"), 60); // the header and no more
        }
        // A folder under the output's name stands where the file would have to go.
        if (given("output") == "folder") {
            std::filesystem::create_directory(folder.file("out.png"));
        }
        const std::string module = modulePathFor(row, folder);
        std::vector<std::string> arguments = {"apply", "in.png", "out.png", "--quiet"};
        ChildOptions options;
        // A key starting with a capital becomes an environment variable, KEY=value. The four keys
        // already dealt with are left out, and the rest become options: amount with 101 gives
        // --amount 101.
        for (const auto& [key, value] : row.values) {
            // The cast is needed because isupper is undefined for negative char values.
            if (std::isupper(static_cast<unsigned char>(key[0]))) {
                options.environment.push_back(key + "=" + value);
            } else if (key != "module" && key != "image" && key != "input" && key != "output") {
                arguments.insert(arguments.end(), {"--" + key, value});
            }
        }
        arguments.insert(arguments.end(), {"--module", module});
        const ChildEnd end = runZedova(folder.path, arguments, options);

        EXPECT_EQ(end.status, statusOf(row.kind));
        // ASSERT, because the first line is read right after.
        ASSERT_EQ(end.errorLines.size(), 1u);
        std::string line = end.errorLines[0];
        // A usage or value error comes with the pointer to the command's help.
        const std::string hint = statusOf(row.kind) == 2 ? " (see zedova help apply)" : "";
        // For the other kinds the hint is empty, which matches the end of every line and cuts
        // nothing off below.
        EXPECT_TRUE(line.ends_with(hint)) << line;
        if (line.ends_with(hint)) {
            line.resize(line.size() - hint.size());
        }
        std::string expected = "zedova: ";
        // The bracketed fields are not options: the image and the output are named by file, and
        // the module gets no prefix here. A field amount gives "zedova: --amount ".
        expected += row.field == "(module)"   ? ""
                    : row.field == "(image)"  ? "in.png: "
                    : row.field == "(output)" ? "out.png: "
                                              : "--" + row.field + " ";
        BadRequest named = row;
        // Puts the real path in for each {module}, which is 8 characters long. The search restarts
        // from the front, so it ends only because the path does not contain {module} itself.
        for (size_t at; (at = named.message.find("{module}")) != std::string::npos;) {
            named.message.replace(at, 8, module);
        }
        named.message = expected + named.message;
        // The row's own matches does the comparing, on a copy whose message is now the full
        // expected line.
        EXPECT_TRUE(named.matches(line))
            << line << "\nexpected " << named.message << (named.prefix ? "..." : "");
        // The folder put in the output's place must still be there and empty; otherwise no out.png
        // may exist, as none did before the run.
        if (given("output") == "folder") {
            EXPECT_TRUE(std::filesystem::is_empty(folder.file("out.png")));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
        }
    }
}

} // namespace
} // namespace core
