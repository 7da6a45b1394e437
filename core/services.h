// The host's service procedure: which services exist, the option, and resampling a request.
#pragma once

#include "core/host_records.h"
#include "core/resample.h"

#include <functional>

namespace core {

struct ServiceHandlers {
    int32_t option = OPTION_BILINEAR; // answer of the option service
    // Service 16 with the request read from the module's memory.
    std::function<void(const ResampleRequest&)> resample;
    // Service 19 with the request's far address (its records: pixel_map_display.h).
    std::function<void(FarPtr request)> display;
};

// Answers one call of the service procedure; `block` as the service defines it.
int16_t answerService(const ServiceHandlers& handlers, int16_t service, FarPtr block);

// Service 16 done properly: resolves the map, the source and the destination of the request
// (a bad far pointer raises ProtectionFault before anything is written) and samples the plane.
// With a plan, bilinear requests reuse the decoded map of the plane before. With `whole`, the
// delivered source area of `planes` interleaved planes starting at `first`: a request for one
// of its planes then samples all of them at once, in any interpolation (the source does not
// change during a run).
struct WholePixels {
    FarPtr first;
    int16_t planes;
};
void resampleRequest(const ResampleRequest& request, SamplePlan* plan = nullptr,
                     const WholePixels* whole = nullptr);

} // namespace core
