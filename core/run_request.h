// What a host asks of a filter run, checked once by validate(): the selection, the mask, the
// parameters over the kept record, the sampling, the threads and the limits of the module and
// the platform. A run takes only the ValidatedRun that validate() makes.
#pragma once

#include "core/expected.h"
#include "core/host_records.h"
#include "core/image_limits.h"
#include "core/parameter_ranges.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core {

struct PixelView;

enum class MaskSource {
    none,
    alpha,  // the image's alpha plane, which then leaves the run as it came
    pixels, // `maskPixels`: one byte a pixel, maskWidth x maskHeight, rows packed
};

struct RunRequest {
    // top, left, bottom, right in the image's pixels, the ends exclusive; none: the whole image.
    std::optional<std::array<int64_t, 4>> rect;
    MaskSource maskSource = MaskSource::none;
    const uint8_t* maskPixels = nullptr; // the caller's, alive for the run
    int64_t maskWidth = 0;
    int64_t maskHeight = 0;
    std::optional<ParameterRecord> stored; // the host's kept record; none: the module's defaults
    // The values given for this run, over the record (MODE_RANGE, AMOUNT_RANGE, RIDGES_RANGE).
    std::optional<int64_t> mode;
    std::optional<int64_t> amount;
    std::optional<int64_t> ridges;
    int64_t interpolation = DEFAULT_INTERPOLATION; // OPTION_NEAREST, _BILINEAR or _BICUBIC
    std::optional<int64_t> threads;                // THREADS_RANGE; none: tile_workers' default
};

// A request that validate() accepted for one image's geometry (or one map's size).
class ValidatedRun {
  public:
    const Rect16& selection() const { return selection_; }
    const uint8_t* mask() const { return mask_; }
    bool alphaIsMask() const { return alphaIsMask_; }
    const std::optional<ParameterRecord>& stored() const { return stored_; }
    // The values given for this run, over `record`.
    void adjust(ParameterRecord& record) const;
    int32_t option() const { return option_; }
    int threads() const { return threads_; } // 0: tile_workers' default
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // True for the geometry this run was validated for.
    bool fits(const PixelView& view) const;

  private:
    ValidatedRun() = default;
    void takeValues(const RunRequest& request); // once checkValues accepted them
    friend Expected<ValidatedRun> validate(const RunRequest& request, const PixelView& source);
    friend Expected<ValidatedRun> validateMap(const RunRequest& request, int64_t width,
                                              int64_t height, const PixelView* image);

    Rect16 selection_{};
    const uint8_t* mask_ = nullptr;
    std::shared_ptr<uint8_t[]> alphaMask_; // the alpha plane's high bytes, when it is the mask
    bool alphaIsMask_ = false;
    std::optional<ParameterRecord> stored_;
    std::optional<int16_t> mode_, amount_, ridges_;
    int32_t option_ = DEFAULT_INTERPOLATION;
    int threads_ = 0;
    int32_t width_ = 0, height_ = 0;
    int16_t planes_ = 0, bytesPerSample_ = 0;
};

// The values alone, which need no image: mode, amount, ridges, interpolation, threads and the
// kept record's values in their ranges. validate() checks them first; a host may ask before it has
// the image.
Expected<void> checkValues(const RunRequest& request);

// The image's size alone, before any buffer of it is made: at least a pixel, at most the
// module's 32767 pixels a side and the platform's 2 GB (a too-large error; the sides of any
// shape, up to 2^63, are taken).
Expected<void> checkRunGeometry(int64_t width, int64_t height, int64_t planes,
                                int64_t bytesPerSample);
// A mask of `maskWidth` x `maskHeight` for the `target` ("image" or "map") of `width` x
// `height`: it must be that size (a value error on "mask").
Expected<void> checkMaskSize(int64_t maskWidth, int64_t maskHeight, int64_t width, int64_t height,
                             const std::string& target);

// Checks `request` for a run over `source`: the values in their ranges, the rectangle inside
// the image and not empty, the mask the image's size (or its alpha plane there), the image
// within the module's 32767 pixels a side and the platform's 2 GB a buffer.
Expected<ValidatedRun> validate(const RunRequest& request, const PixelView& source);

// The same for the module's map of a `width` x `height` selection with no pixels; `image`,
// when given, is the image whose alpha plane the mask may be. `rect` and `interpolation` are
// not used.
Expected<ValidatedRun> validateMap(const RunRequest& request, int64_t width, int64_t height,
                                   const PixelView* image = nullptr);

// A rectangle given as text, "top,left,bottom,right": four whole numbers (their ranges are
// validate()'s), else the error rectFormError gives.
Expected<std::array<int64_t, 4>> parsedRect(std::string_view text);
// "must be four whole numbers top,left,bottom,right from 0 to 32767, got <got>", on "rect".
Error rectFormError(std::string_view got);

// "the image is too large (at most 32767 pixels a side and 2 GB)".
std::string runLimitText();
// `limits` with the module's and the platform's limits added, so that a reader refuses an
// image no run could take from its header.
ImageLimits withRunLimits(ImageLimits limits);

// The high byte of each sample of `view`'s last plane, one byte a pixel, made on `threads`
// (0: tile_workers' default).
std::unique_ptr<uint8_t[]> alphaMaskOf(const PixelView& view, int threads);

} // namespace core
