// One instance of the filter: a frame size, the values its host sets, and the run of the module
// over each frame, the whole frame as the selection.
#pragma once

#include "frei0r/parameters.h"

#include "core/kept_map_run.h"
#include "core/module_loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zedova_frei0r {

class FrameFilter {
  public:
    FrameFilter(uint32_t width, uint32_t height);
    ~FrameFilter();
    FrameFilter(const FrameFilter&) = delete;
    FrameFilter& operator=(const FrameFilter&) = delete;

    // frei0r's f0r_set_param_value and f0r_get_param_value for parameter `index`.
    void setValue(int index, const void* value);
    void getValue(int index, void* value) const;

    // Filters one RGBA frame of the instance's size (`in` may be `out`). A frame the module
    // cannot take, or a run that fails, leaves `out` a copy of `in`, and says why on stderr
    // once in the instance's life.
    void update(const uint32_t* in, uint32_t* out);

  private:
    void passThrough(const uint32_t* in, uint32_t* out) const;
    void reportOnce(bool& reported, const std::string& message);

    int32_t width = 0, height = 0;
    size_t bytes = 0;
    std::string refusal; // why frames of this size pass through; "" when they are filtered
    HostValues values;
    std::vector<uint8_t> inPlaceCopy; // the source when a host filters a frame in place
    core::KeptMapRun keptRun;         // the module's map while the values and size stay
    const core::LoadedModule* moduleUsed = nullptr; // by the last run of the module
    bool frameReported = false, modeReported = false, interpolationReported = false;
};

} // namespace zedova_frei0r
