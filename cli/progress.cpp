// Progress on stderr as a bar that fills from the module's progress reports.
#include "cli/progress.h"

#include "core/cancel_signals.h"

#include <cstdio>
#include <unistd.h>

namespace canvas {

namespace {

constexpr int BAR_WIDTH = 40;

} // namespace

ProgressBar::ProgressBar(bool wanted) : shown_(wanted && isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::report(int32_t done, int32_t total) {
    if (!shown_ || total <= 0) {
        return;
    }
    int permille = int(int64_t(done) * 1000 / total);
    if (permille == lastPermille_) {
        return;
    }
    lastPermille_ = permille;
    int filled = permille * BAR_WIDTH / 1000;
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[BAR_WIDTH] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, permille / 10);
    std::fflush(stderr);
    drawn_ = true;
    noteProgressLine(true);
}

void ProgressBar::finish() {
    if (drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
        noteProgressLine(false);
    }
}

} // namespace canvas
