// The progress bar: none for a short run, at most ten draws a second for a long one, and an
// "encoding" phase after the filter's 100% that shows even when no report comes during it.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace core {
namespace {

// A bar on a memory stream with a clock the test moves.
struct BarOnMemory {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    double now = 100.0;
    ProgressBar bar{out, [this] { return now; }};

    ~BarOnMemory() {
        std::fclose(out);
        std::free(buffer);
    }
    // The text so far, and each drawing of the bar (they begin with a carriage return).
    std::string text() {
        std::fflush(out);
        return std::string(buffer, size);
    }
    std::vector<std::string> draws() {
        std::vector<std::string> parts;
        const std::string all = text();
        for (size_t at = all.find('\r'); at != std::string::npos;) {
            const size_t next = all.find('\r', at + 1);
            parts.push_back(all.substr(at + 1, next == std::string::npos ? next : next - at - 1));
            at = next;
        }
        return parts;
    }
};

// Reports `total` rows evenly over `seconds`, a report each `step` seconds.
void run(BarOnMemory& memory, double seconds, double step) {
    const int reports = int(seconds / step);
    for (int i = 1; i <= reports; ++i) {
        memory.now += step;
        memory.bar.report(i, reports);
    }
}

TEST(ProgressBar, AShortRunDrawsNothing) {
    BarOnMemory memory;
    run(memory, 0.017, 0.000017); // a thousand reports in 17 ms
    memory.bar.encoding();
    memory.now += 0.2;
    memory.bar.tick();
    memory.bar.finish();
    EXPECT_EQ(memory.text(), "");
}

TEST(ProgressBar, ALongRunDrawsAtMostTenTimesASecond) {
    BarOnMemory memory;
    run(memory, 3.0, 0.001);
    memory.bar.encoding();
    memory.bar.finish();
    const std::vector<std::string> draws = memory.draws();
    // 2.5 s of drawing at most every 0.1 s, and the last state as the bar ends.
    EXPECT_GE(draws.size(), 20u);
    EXPECT_LE(draws.size(), 27u);
    EXPECT_EQ(draws.back(), "[########################################] 100% encoding\n");
    EXPECT_NE(draws.front().find("] "), std::string::npos);
    EXPECT_LT(draws.front().find('#'), draws.front().find('.'));
}

TEST(ProgressBar, EncodingShowsWithoutAReportDuringIt) {
    BarOnMemory memory;
    run(memory, 0.3, 0.01); // the filter is done before the bar may show
    memory.bar.encoding();
    EXPECT_EQ(memory.text(), "");
    memory.now += 0.4; // the write goes on past half a second
    memory.bar.tick();
    ASSERT_EQ(memory.draws().size(), 1u);
    EXPECT_EQ(memory.draws()[0], "[########################################] 100% encoding");
    memory.bar.finish();
    EXPECT_EQ(memory.text().back(), '\n');
}

// Before the first report (a dialog may be open, the module not started) the bar stays away.
TEST(ProgressBar, NothingBeforeTheFirstReport) {
    BarOnMemory memory;
    memory.now += 5.0;
    memory.bar.tick();
    EXPECT_EQ(memory.text(), "");
    memory.bar.report(1, 4);
    ASSERT_EQ(memory.draws().size(), 1u);
    EXPECT_EQ(memory.draws()[0], "[##########..............................]  25%");
}

} // namespace
} // namespace core
