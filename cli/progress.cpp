// Progress on stderr as a bar that fills from the module's progress reports.
#include "cli/progress.h"

#include "core/cancel_signals.h"

#include <chrono>
#include <unistd.h>

namespace core {

namespace {

// Draws a one-line bar and rewrites it in place after a carriage return. report() and encoding()
// store the new state under lock_ and try to draw it at once; the ticker thread tries again every
// tenth of a second, so a change that came too soon to be drawn still appears. draw() decides
// whether a draw is due, and finish() stops the thread before it ends the line.
constexpr int BAR_WIDTH = 40;
constexpr double FIRST_DRAW = 0.5; // [s] after the run's start
constexpr double REDRAW = 0.1;     // [s] between two draws at least

} // namespace

double progressSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProgressBar::ProgressBar(bool wanted, double started)
    : out_(stderr), seconds_(progressSeconds), shown_(wanted && isatty(STDERR_FILENO)),
      start_(started) {
    if (shown_) {
        // Signals stay with the threads that take them (cancel_signals.h).
        HeldCancelSignals held;
        ticker_ = std::thread([this] {
            std::unique_lock<std::mutex> guard(lock_);
            while (!stopping_) {
                // The wait gives up lock_, so reports can come in meanwhile; an early wake does no
                // harm, since draw() checks the time itself.
                wake_.wait_for(guard, std::chrono::duration<double>(REDRAW));
                if (!stopping_) {
                    draw(false);
                }
            }
        });
    }
}

ProgressBar::ProgressBar(std::FILE* out, std::function<double()> seconds)
    : out_(out), seconds_(std::move(seconds)), shown_(true) {
    start_ = seconds_();
}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::report(int32_t done, int32_t total) {
    if (!shown_ || total <= 0) {
        return;
    }
    std::lock_guard<std::mutex> held(lock_);
    // Widened before the multiplication, as done * 1000 overflows 32 bits from 2147484 on; 50 of
    // 200 gives 250.
    permille_ = int(int64_t(done) * 1000 / total);
    active_ = true;
    draw(false);
}

void ProgressBar::encoding() {
    if (!shown_) {
        return;
    }
    std::lock_guard<std::mutex> held(lock_);
    permille_ = 1000;
    encoding_ = true;
    active_ = true;
    draw(false);
}

void ProgressBar::tick() {
    if (!shown_) {
        return;
    }
    std::lock_guard<std::mutex> held(lock_);
    draw(false);
}

void ProgressBar::finish() {
    if (ticker_.joinable()) {
        {
            // Held only to set the flag: the ticker must take lock_ again to leave its loop, so
            // joining with it held would deadlock.
            std::lock_guard<std::mutex> held(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        ticker_.join();
    }
    std::lock_guard<std::mutex> held(lock_);
    // Cleared below, so a second call, such as the destructor's after an explicit finish(), adds
    // no second newline.
    if (drawn_) {
        draw(true);
        std::fputc('\n', out_);
        std::fflush(out_);
        drawn_ = false;
        noteProgressLine(false);
    }
    shown_ = false;
}

// `last`: the bar's final state, drawn whatever the time, where one was drawn before.
void ProgressBar::draw(bool last) {
    if (!active_ || (permille_ == drawnPermille_ && encoding_ == drawnEncoding_)) {
        return;
    }
    const double now = seconds_();
    // A negative lastDraw_ means nothing was drawn yet. For a run started at 10.0 the first draw
    // comes at 10.5 or later, the next at least 0.1 after it.
    if (!last && (now - start_ < FIRST_DRAW || (lastDraw_ >= 0 && now - lastDraw_ < REDRAW))) {
        return;
    }
    lastDraw_ = now;
    drawnPermille_ = permille_;
    drawnEncoding_ = encoding_;
    // Rounded down: 250 permille fills 10 of the 40 places and is printed as 25%.
    const int filled = permille_ * BAR_WIDTH / 1000;
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[BAR_WIDTH] = 0;
    std::fprintf(out_, "\r[%s] %3d%%%s", bar, permille_ / 10, encoding_ ? " encoding" : "");
    std::fflush(out_);
    drawn_ = true;
    noteProgressLine(true);
}

} // namespace core
