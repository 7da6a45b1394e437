// Progress on stderr as a bar that fills from the module's progress reports, then says
// "encoding" while the output is written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace core {

// The clock the bar reads [s].
double progressSeconds();

// A bar on stderr when it is a terminal and `wanted`; otherwise silent. It is first drawn half a
// second after the run `started` (progressSeconds()), so a short run shows none, and redrawn at
// most ten times a second: as reports come, and by a thread of its own that looks every tenth of
// a second, so that a long write after the last report still shows.
class ProgressBar {
  public:
    ProgressBar(bool wanted, double started);
    // For tests: always shown, on `out`, with `seconds` as the clock, the run started at its
    // first reading; no thread of its own (tick() does its work).
    ProgressBar(std::FILE* out, std::function<double()> seconds);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void report(int32_t done, int32_t total);
    void encoding(); // the filter is done; the output is being written
    void tick();     // draws what changed, when it is time
    void finish();   // ends the bar's line, showing its last state

  private:
    void draw(bool last); // with `lock` held

    std::FILE* out_;
    std::function<double()> seconds_;
    bool shown_;
    double start_ = 0;
    std::mutex lock_;
    double lastDraw_ = -1;
    bool drawn_ = false;
    bool active_ = false; // a report came: before it (a dialog may be open) nothing is drawn
    bool encoding_ = false;
    int permille_ = 0;
    int drawnPermille_ = -1;
    bool drawnEncoding_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread ticker_;
};

} // namespace core
