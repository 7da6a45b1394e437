// Progress on stderr as a bar that fills from the module's progress reports.
#pragma once

#include <cstdint>

namespace canvas {

// A bar on stderr when it is a terminal and `wanted`; otherwise silent.
class ProgressBar {
  public:
    explicit ProgressBar(bool wanted);
    ~ProgressBar();
    void report(int32_t done, int32_t total);
    void finish(); // ends the bar's line

  private:
    bool shown_;
    bool drawn_ = false;
    int lastPermille_ = -1;
};

} // namespace canvas
