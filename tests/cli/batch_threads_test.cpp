// The threads of a batch's runs: -j J shares the cores this process may use among the J runs
// at once, unless --threads or ZEDOVA_THREADS says how many each takes. Each run tells its
// count in its --timing line.
#include "core/tile_workers.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace core {
namespace {

// The thread counts the --timing lines name, in any order.
std::vector<int> threadsTold(const std::vector<std::string>& lines) {
    std::vector<int> counts;
    for (const std::string& line : lines) {
        const size_t on = line.rfind(" on ");
        if (line.starts_with("zedova: timing:") && on != std::string::npos) {
            counts.push_back(std::stoi(line.substr(on + 4)));
        }
    }
    return counts;
}

TEST(BatchThreads, EachRunAtOnceTakesItsShareOfTheCores) {
    const int cores = coresAvailable();
    struct Case {
        const char* name;
        int jobs;
        std::vector<std::string> extra;
        const char* environment; // ZEDOVA_THREADS=...
        int each;
    } cases[] = {
        {"three at once share the cores", 3, {}, "ZEDOVA_THREADS=", std::max(1, cores / 3)},
        {"more at once than cores: one each", 64, {}, "ZEDOVA_THREADS=", 1},
        {"one at a time takes them all", 1, {}, "ZEDOVA_THREADS=", cores},
        {"--threads is each run's", 3, {"--threads", "2"}, "ZEDOVA_THREADS=", 2},
        {"ZEDOVA_THREADS is each run's", 3, {}, "ZEDOVA_THREADS=5", 5},
    };
    TempFolder folder;
    std::vector<std::string> inputs;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        ASSERT_EQ(writeTestPicture(folder.file(name), ColourKind::rgb, false, 24, 16), "");
        inputs.push_back(name);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> arguments = {"apply"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--output-dir", "out", "--suffix", "-r", "--timing",
                                           "--quiet", "-j", std::to_string(test.jobs)});
        arguments.insert(arguments.end(), test.extra.begin(), test.extra.end());
        const ChildEnd end = runZedova(folder.path, arguments, {{test.environment}});
        ASSERT_EQ(end.status, 0);
        EXPECT_EQ(threadsTold(end.errorLines), std::vector<int>(inputs.size(), test.each));
    }
}

} // namespace
} // namespace core
