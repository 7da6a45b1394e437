// The host's service procedure: which services exist, the option, and resampling a request.
#include "core/services.h"

#include "core/resample.h"
#include "win16/kernel/memory.h"

#include <algorithm>

namespace core {

namespace {

// Kept in step with the switch in answerService: a service answered there but left out here would
// be reported as absent by the query.
bool offered(uint32_t service) {
    return service == uint32_t(SERVICE_QUERY) || service == uint32_t(SERVICE_OPTION) ||
           service == uint32_t(SERVICE_RESAMPLE) || service == uint32_t(SERVICE_DISPLAY);
}

// Native address of the bytes at `base` + i * rowStride + j * columnStep for i in [i0, i1]
// and j in [j0, j1], checked as one range; returns the address of offset 0.
const uint8_t* resolveGrid(FarPtr base, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                           int64_t rowStride, int64_t columnStep, int64_t extraBytes = 0) {
    // An offset is linear in i and j, so its extremes lie at the corners whatever the signs of the
    // steps. Rows 0 to 2 at stride -100 and columns 0 to 9 at step 3 give 0, 27, -200 and -173:
    // low is -200, high 27.
    int64_t corners[4] = {i0 * rowStride + j0 * columnStep, i0 * rowStride + j1 * columnStep,
                          i1 * rowStride + j0 * columnStep, i1 * rowStride + j1 * columnStep};
    int64_t low = *std::min_element(corners, corners + 4);
    int64_t high = *std::max_element(corners, corners + 4) + extraBytes;
    // `low` has to fit the int32_t that advanceFar is given, and the length high - low + 1 a
    // uint32_t: a difference of UINT32_MAX would wrap the length to 0.
    if (low < INT32_MIN || high - low >= int64_t(UINT32_MAX)) {
        throw win16::ProtectionFault(base, uint32_t(-1));
    }
    FarPtr first = win16::advanceFar(base, int32_t(low));
    const std::byte* bytes = win16::resolveFar(first, uint32_t(high - low + 1));
    // Back to offset 0, which may itself lie outside the checked range when the bounds start past
    // it: only offsets within the grid may be used.
    return reinterpret_cast<const uint8_t*>(bytes) - low;
}

} // namespace

// Results go back through `block`; the return value tells only whether the service is known, so a
// request whose handler is unset still gets 0.
int16_t answerService(const ServiceHandlers& handlers, int16_t service, FarPtr block) {
    switch (service) {
    case SERVICE_QUERY: {
        // The answer overwrites the number asked about, so that has to be read first.
        uint32_t asked = win16::readFar<uint32_t>(block);
        win16::writeFar<uint32_t>(block, offered(asked) ? 1 : 0);
        return 0;
    }
    case SERVICE_OPTION:
        win16::writeFar<int32_t>(block, handlers.option);
        return 0;
    case SERVICE_RESAMPLE: {
        FarPtr request = win16::readFar<FarPtr>(block);
        if (handlers.resample) {
            handlers.resample(win16::readFar<ResampleRequest>(request));
        }
        return 0;
    }
    case SERVICE_DISPLAY:
        if (handlers.display) {
            handlers.display(win16::readFar<FarPtr>(block));
        }
        return 0;
    default:
        return -1;
    }
}

void resampleRequest(const ResampleRequest& request, SamplePlan* plan, const WholePixels* whole) {
    // An empty request ends here, before the `- 1` and the unsigned products below, which need
    // positive counts.
    if (request.rows <= 0 || request.columns <= 0 || request.boundsBottom <= request.boundsTop ||
        request.boundsRight <= request.boundsLeft) {
        return;
    }
    uint32_t entries = uint32_t(request.rows) * uint32_t(request.columns);
    auto* map = reinterpret_cast<const MapEntry*>(
        win16::resolveFar(FarPtr(request.map), entries * uint32_t(sizeof(MapEntry))));
    // Bottom and right bounds are exclusive, the grid's limits inclusive.
    const uint8_t* source = resolveGrid(
        FarPtr(request.source), request.boundsTop, request.boundsBottom - 1, request.boundsLeft,
        request.boundsRight - 1, request.sourceRowStride, request.sourceColumnStep);
    uint8_t* dest = const_cast<uint8_t*>(resolveGrid(FarPtr(request.dest), 0, request.rows - 1, 0,
                                                     request.columns - 1, request.destRowStride,
                                                     request.destColumnStep));
    PlaneResample job{map,
                      source,
                      dest,
                      geometryOf(request),
                      request.sourceRowStride,
                      request.sourceColumnStep,
                      request.destRowStride,
                      request.destColumnStep,
                      interpolationForOption(request.option)};
    if (plan && whole && whole->planes > 1 && request.sourceColumnStep == whole->planes) {
        // Which plane of the delivered pixels this is, from the native addresses.
        const uint8_t* first = reinterpret_cast<const uint8_t*>(win16::resolveFar(whole->first, 1));
        // With three planes, a source two bytes past `first` is plane 2. A difference outside 0 to
        // 2 belongs to other pixels, and the request is sampled alone below.
        ptrdiff_t plane = (source + 0) - first;
        if (plane >= 0 && plane < whole->planes) {
            // `base` is plane 0 of the pixels, so the range grows by the planes after it: a last
            // offset of 27 with three planes is checked up to 29.
            const uint8_t* base =
                resolveGrid(whole->first, request.boundsTop, request.boundsBottom - 1,
                            request.boundsLeft, request.boundsRight - 1, request.sourceRowStride,
                            request.sourceColumnStep, whole->planes - 1);
            PixelSource pixels{base, whole->planes, int32_t(plane)};
            resamplePlanned(job, *plan, &pixels);
            return;
        }
    }
    if (plan) {
        resamplePlanned(job, *plan);
    } else {
        resamplePlane(job);
    }
}

} // namespace core
