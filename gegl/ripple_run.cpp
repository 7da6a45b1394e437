// The run of zedova:ripple: the input's pixels read out of GEGL, filtered by the module through
// the host core as every host runs it, and written back.
#include "ripple_run.h"

#include "buffer_bands.h"

#include "core/host_records.h"
#include "core/image.h"
#include "core/image_filter.h"
#include "core/image_limits.h"
#include "core/module_loader.h"
#include "core/run_request.h"
#include "core/tile_workers.h"
#include "win16/platform.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>

namespace {

// The platform's tables and the module's run state are one per process: every run holds this.
std::mutex platformLock;

// The operation's own platform, made and installed at its first run and kept for the process:
// GEGL keeps its operations loaded, and runs come from any of its threads up to the process's
// end. Were another host's module loaded in the process then, the install is refused and that
// host's platform serves, its claim keeping runs one at a time. Under platformLock.
win16::Platform* ownPlatform = nullptr;

void installOwnPlatform() {
    if (ownPlatform == nullptr) {
        ownPlatform = new win16::Platform;
        win16::installPlatform(ownPlatform);
    }
}

// Threads that write the rows left when a run ends.
constexpr int MOST_WRITERS = 8;

// Threads writing the result beside the run. One thread puts about 2 GB/s into a GEGL buffer's
// new tiles (most of it the kernel giving the tiles their pages), where the run finishes rows at
// about 3 GB/s at 8 bits a sample and 4 to 5 at 16: two follow an 8-bit run and three a 16-bit
// one, so that few rows are left when it ends, and never more than a quarter of its threads.
int followersFor(int threads, int bytesPerSample) {
    return std::clamp(threads / 4, 1, bytesPerSample + 1);
}

// The operation's enums hold the module's record values and the interpolation's order.
static_assert(core::MODE_AROUND == 0 && core::MODE_OUT == 1 && core::MODE_POND == 2);

int32_t optionOf(gint interpolation) {
    switch (interpolation) {
    case 0:
        return core::OPTION_NEAREST;
    case 2:
        return core::OPTION_BICUBIC;
    default:
        return core::OPTION_BILINEAR;
    }
}

// $ZEDOVA_MODULE, else ZIZODAD7.so in zedova-ripple/ beside the plug-in folder, with the
// platform libraries: GEGL would try to load any library inside its plug-in folder as an
// operation.
std::string modulePath() {
    if (const char* fromEnvironment = std::getenv("ZEDOVA_MODULE");
        fromEnvironment && fromEnvironment[0]) {
        return fromEnvironment;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&zedova_ripple_process), &info) == 0 ||
        !info.dli_fname) {
        return "ZIZODAD7.so";
    }
    const std::string own = info.dli_fname;
    return own.substr(0, own.find_last_of('/') + 1) + "../zedova-ripple/ZIZODAD7.so";
}

// One colour component (Y, Y', with or without alpha); Y'CbCr and the others are colour.
bool isGrey(const Babl* format) {
    return babl_format_get_n_components(format) - (babl_format_has_alpha(format) ? 1 : 0) == 1;
}

// The module's progress reports as the node's, a hundredth at a time.
class Progress {
  public:
    explicit Progress(GeglOperation* operation) : operation_(operation) {}
    void report(int32_t done, int32_t total) {
        const int hundredths = total > 0 ? int(int64_t(done) * 100 / total) : 0;
        if (hundredths > shown_) {
            shown_ = hundredths;
            gegl_operation_progress(operation_, hundredths / 100.0, message_);
        }
    }

  private:
    GeglOperation* operation_;
    int shown_ = -1;
    gchar message_[1] = {0};
};

std::string runWhole(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output,
                     const GeglRectangle& whole, const Babl* format,
                     const ZedovaRippleValues& values) {
    if (gegl_rectangle_is_infinite_plane(&whole) || whole.width < 1 || whole.height < 1) {
        return "the input has no bounded extent to filter";
    }
    core::PixelView view;
    view.width = whole.width;
    view.height = whole.height;
    view.planes = int16_t(babl_format_get_n_components(format));
    view.hasAlpha = babl_format_has_alpha(format);
    view.colourMode = isGrey(format) ? core::COLOUR_MODE_GREY : core::COLOUR_MODE_RGB;
    view.bytesPerSample = int16_t(babl_format_get_bytes_per_pixel(format) / view.planes);
    view.stride = size_t(view.width) * size_t(view.planes) * size_t(view.bytesPerSample);
    if (view.width > core::MODULE_LARGEST_SIDE || view.height > core::MODULE_LARGEST_SIDE ||
        view.byteCount() > core::PLATFORM_LARGEST_BUFFER) {
        return "the input is " + std::to_string(view.width) + " x " + std::to_string(view.height) +
               ": too large (at most 32767 pixels a side and 2 GB)";
    }
    const int threads = core::threadCount(0);
    core::RunRequest request;
    request.stored =
        core::ParameterRecord{int16_t(values.amount), int16_t(values.ridges), int16_t(values.mode)};
    request.interpolation = optionOf(values.interpolation);
    request.threads = threads;
    const core::Expected<core::ValidatedRun> run = core::validate(request, view);
    if (!run) {
        return core::describe(run.error());
    }

    core::PixelBuffer sourceBytes = core::allocatePixels(view.byteCount());
    core::PixelBuffer destBytes = core::allocatePixels(view.byteCount());
    core::PixelView source = view, dest = view;
    source.pixels = sourceBytes.get();
    dest.pixels = destBytes.get();
    zedova_gegl::readInBands(input, whole, format, source.pixels, source.stride, threads);

    core::RunHooks hooks;
    Progress progress(operation);
    hooks.progress = [&progress](int32_t done, int32_t total) { progress.report(done, total); };
    // The result goes into the output as the run finishes its rows, from threads beside it.
    core::FinishedRows finishedRows;
    hooks.finishedRows = &finishedRows;
    const int followers = followersFor(threads, view.bytesPerSample);
    hooks.threadsBeside = followers;
    zedova_gegl::BandWriter writer(output, whole, format, dest.pixels, dest.stride);
    writer.start(finishedRows, followers);
    std::string error;
    try {
        std::lock_guard<std::mutex> hold(platformLock);
        installOwnPlatform();
        core::LoadedModule module;
        const core::Expected<void> opened = core::openModule(modulePath(), module);
        error = opened ? "" : core::describe(opened.error());
        if (error.empty()) {
            const core::Expected<core::ImageRunOutcome> outcome =
                core::filterPixels(module, source, dest, *run, hooks);
            error = !outcome ? core::describe(outcome.error())
                    : outcome->filter.result != core::RESULT_OK
                        ? core::resultText(module.name, outcome->filter.result)
                        : "";
        }
    } catch (...) {
        finishedRows.fail(); // the writer stops waiting before it is joined
        throw;
    }
    if (error.empty() && finishedRows.waitFor(0) < view.height) {
        error = "the run left rows of the result unfinished";
    }
    if (!error.empty()) {
        finishedRows.fail(); // the writer waits for no more rows
        writer.finish();
        return error;
    }
    // The rest of the result on the run's threads, now free; more than eight took longer here
    // (gegl_buffer_set's tile allocation does not scale past that).
    if (!writer.finish(std::min(threads, MOST_WRITERS))) {
        return "the result could not be written whole";
    }
    return "";
}

} // namespace

extern "C" const Babl* zedova_ripple_format(const Babl* input) {
    if (!input) {
        return babl_format("R'G'B'A u8");
    }
    const bool alpha = babl_format_has_alpha(input);
    const bool grey = isGrey(input);
    const bool narrow = babl_format_get_type(input, 0) == babl_type("u8");
    std::string name = grey ? (alpha ? "Y'A" : "Y'") : (alpha ? "R'G'B'A" : "R'G'B'");
    name += narrow ? " u8" : " u16";
    return babl_format_with_space(name.c_str(), babl_format_get_space(input));
}

extern "C" gchar* zedova_ripple_process(GeglOperation* operation, GeglBuffer* input,
                                        GeglBuffer* output, const GeglRectangle* whole,
                                        const Babl* format, const ZedovaRippleValues* values) {
    std::string error;
    try {
        error = runWhole(operation, input, output, *whole, format, *values);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the input and the result";
    } catch (const std::exception& failure) { // none may reach GEGL's C
        error = failure.what();
    }
    if (error.empty()) {
        return nullptr;
    }
    gegl_buffer_copy(input, whole, GEGL_ABYSS_NONE, output, whole);
    return g_strdup(error.c_str());
}
