// The one check of a run's request: values, rectangle, mask and limits.
#include "core/run_request.h"

#include "core/image_filter.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace core {

namespace {

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string rectText(const std::array<int64_t, 4>& rect) {
    return std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[2]) +
           "," + std::to_string(rect[3]);
}

Error valueError(std::string message, std::string field = "") {
    return makeError(ErrorKind::value, std::move(message), std::move(field));
}

// The mask the request names, for an image of `width` x `height` (`image` for its alpha).
Expected<void> chooseMask(const RunRequest& request, int64_t width, int64_t height,
                          const std::string& target, const PixelView* image, const uint8_t*& mask,
                          std::shared_ptr<uint8_t[]>& alphaMask, bool& alphaIsMask) {
    // Outputs are written only on the accepting paths; for no mask they keep the defaults of the
    // ValidatedRun, a null mask and alphaIsMask false.
    switch (request.maskSource) {
    case MaskSource::none:
        return {};
    case MaskSource::pixels:
        if (request.maskPixels == nullptr) {
            return valueError("has no pixels", "mask");
        }
        // The pixels come as a bare pointer without a length, so the stated sides are all that can
        // be compared. They must match the whole image or map, even when a rectangle selects less.
        if (Expected<void> fits =
                checkMaskSize(request.maskWidth, request.maskHeight, width, height, target);
            !fits) {
            return fits.error();
        }
        mask = request.maskPixels;
        return {};
    case MaskSource::alpha:
        if (image == nullptr || !image->hasAlpha) {
            return valueError("alpha needs an image with an alpha plane", "mask");
        }
        // Both callers run checkValues first, so the thread count is already in its range when it
        // is narrowed to int.
        alphaMask = alphaMaskOf(*image, int(request.threads.value_or(0)));
        // The raw pointer looks into the buffer alphaMask owns. Ownership is shared, so a copied
        // ValidatedRun keeps the same buffer alive and its mask pointer stays good.
        mask = alphaMask.get();
        alphaIsMask = true;
        return {};
    }
    return {};
}

} // namespace

// The sides are tested before the product, and || stops at the first failure, so huge sides are
// never multiplied. Negative planes or sample sizes count as 0 rather than turning into huge
// unsigned numbers. For example 20000 x 20000 with 4 planes takes 1.6 billion bytes at one byte a
// sample and passes a 2 GB limit; at two bytes it takes 3.2 billion and is refused.
Expected<void> checkRunGeometry(int64_t width, int64_t height, int64_t planes,
                                int64_t bytesPerSample) {
    if (width < 1 || height < 1) {
        return valueError("the image is " + sizeText(width, height) + ": it has no pixels");
    }
    // Each factor is below 2^31 once the sides are bounded, so the product stays in 64 bits.
    // (Planes and sample sizes of no kind at all are the caller's to refuse.)
    if (width > MODULE_LARGEST_SIDE || height > MODULE_LARGEST_SIDE || planes > INT16_MAX ||
        bytesPerSample > 2 ||
        uint64_t(width) * uint64_t(height) * uint64_t(std::max<int64_t>(planes, 0)) *
                uint64_t(std::max<int64_t>(bytesPerSample, 0)) >
            PLATFORM_LARGEST_BUFFER) {
        return makeError(ErrorKind::tooLarge, runLimitText());
    }
    return {};
}

Expected<void> checkMaskSize(int64_t maskWidth, int64_t maskHeight, int64_t width, int64_t height,
                             const std::string& target) {
    if (maskWidth != width || maskHeight != height) {
        return valueError("is " + sizeText(maskWidth, maskHeight) + ", the " + target + " " +
                              sizeText(width, height),
                          "mask");
    }
    return {};
}

Error rectFormError(std::string_view got) {
    return valueError("must be four whole numbers top,left,bottom,right from " +
                          std::to_string(RECT_SIDE_RANGE.low) + " to " +
                          std::to_string(RECT_SIDE_RANGE.high) + ", got " + std::string(got),
                      RECT_SIDE_RANGE.field);
}

Expected<std::array<int64_t, 4>> parsedRect(std::string_view text) {
    std::array<int64_t, 4> rect{};
    const std::string copy(text);
    size_t start = 0;
    for (size_t i = 0; i < rect.size(); ++i) {
        const size_t comma = copy.find(',', start);
        // The first three parts must be followed by a comma and the fourth must not: "1,2,3" fails
        // at the third part, "1,2,3,4,5" at the fourth.
        if ((i + 1 < rect.size()) != (comma != std::string::npos)) {
            return rectFormError(copy);
        }
        // For the last part comma is npos, and the oversized length makes substr take the rest of
        // the text.
        const std::string part = copy.substr(start, comma - start);
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old error would otherwise
        // refuse a good number.
        errno = 0;
        const long long value = std::strtoll(part.c_str(), &end, 10);
        // An empty part, as in "1,,3,4", needs its own test: strtoll gives 0 for it and leaves end
        // at the terminator, just as for a number read whole. In "12px" end stops at the p.
        if (part.empty() || errno != 0 || *end != 0) {
            return rectFormError(copy);
        }
        rect[i] = value;
        start = comma + 1;
    }
    return rect;
}

Expected<void> checkValues(const RunRequest& request) {
    struct Value {
        const std::optional<int64_t>& given;
        const IntegerRange& range;
    };
    // The entries hold references into the request, so nothing is copied. The order of the table
    // decides which error is reported when several values are out of range.
    const Value values[] = {{request.mode, MODE_RANGE},
                            {request.amount, AMOUNT_RANGE},
                            {request.ridges, RIDGES_RANGE},
                            {request.threads, THREADS_RANGE}};
    for (const Value& value : values) {
        // A value not given is no error; adjust() then leaves the record's own value in place.
        if (value.given) {
            if (Expected<int64_t> checked = checkedNumber(value.range, *value.given); !checked) {
                return checked.error();
            }
        }
    }
    // A kept record is the module's start: one outside the ranges is the host's fault (a
    // loaded file that is so counts as damaged), never handed on.
    if (const std::optional<ParameterRecord>& kept = request.stored; kept) {
        for (const auto& [range, value] : {std::pair{AMOUNT_RANGE, kept->amount},
                                           {RIDGES_RANGE, kept->ridges},
                                           {MODE_RANGE, kept->mode}}) {
            // Each field of the record is checked even when the request gives a value that would
            // replace it.
            if (value < range.low || value > range.high) {
                return valueError(std::string("the kept record's ") + range.field + " " +
                                  wholeNumberText(range.low, range.high, std::to_string(value)));
            }
        }
    }
    // The round trip through int32_t comes first, because the name lookup sees only the low 32
    // bits: 4294967297 would otherwise pass as 1. A number without a name in the table is refused.
    if (request.interpolation != int32_t(request.interpolation) ||
        *nameOf(INTERPOLATION_NAMES, int32_t(request.interpolation)) == 0) {
        return valueError("must be one of " + namesText(INTERPOLATION_NAMES) + " (" +
                              std::to_string(OPTION_NEAREST) + " to " +
                              std::to_string(OPTION_BICUBIC) + "), got " +
                              std::to_string(request.interpolation),
                          "interpolation");
    }
    return {};
}

void ValidatedRun::takeValues(const RunRequest& request) {
    // An absent value stays absent instead of becoming 0, so that adjust() can tell a given 0 from
    // nothing given.
    auto narrow = [](const std::optional<int64_t>& value) -> std::optional<int16_t> {
        return value ? std::optional<int16_t>(int16_t(*value)) : std::nullopt;
    };
    mode_ = narrow(request.mode);
    amount_ = narrow(request.amount);
    ridges_ = narrow(request.ridges);
    option_ = int32_t(request.interpolation);
    threads_ = int(request.threads.value_or(0));
    stored_ = request.stored;
}

void ValidatedRun::adjust(ParameterRecord& record) const {
    record.amount = amount_.value_or(record.amount);
    record.ridges = ridges_.value_or(record.ridges);
    record.mode = mode_.value_or(record.mode);
}

// A run made by validateMap leaves planes_ and bytesPerSample_ at 0, so it fits no view that has
// planes.
bool ValidatedRun::fits(const PixelView& view) const {
    return view.width == width_ && view.height == height_ && view.planes == planes_ &&
           view.bytesPerSample == bytesPerSample_;
}

std::string runLimitText() {
    // One is added before the shift because a limit of 2^31 - 1 bytes would otherwise round down
    // to 1 GB instead of 2.
    return "the image is too large (at most " + std::to_string(MODULE_LARGEST_SIDE) +
           " pixels a side and " + std::to_string((PLATFORM_LARGEST_BUFFER + 1) >> 30) + " GB)";
}

// Side, image bytes and message are overwritten whatever they held; the other limits pass through
// as the caller set them.
ImageLimits withRunLimits(ImageLimits limits) {
    limits.side = MODULE_LARGEST_SIDE;
    limits.imageBytes = PLATFORM_LARGEST_BUFFER;
    limits.userText = runLimitText();
    return limits;
}

std::unique_ptr<uint8_t[]> alphaMaskOf(const PixelView& view, int threads) {
    const size_t count = size_t(view.width) * size_t(view.height);
    // The buffer starts uninitialized, which is sound only because the rows handed out below cover
    // the whole height and each row writes its full width.
    auto mask = std::make_unique_for_overwrite<uint8_t[]>(count);
    const size_t sample = size_t(view.bytesPerSample), step = size_t(view.planes) * sample;
    const auto rows = [&](int32_t first, int32_t end) {
        for (int32_t row = first; row < end; ++row) {
            // Alpha is taken from the last plane without looking at hasAlpha; chooseMask tests
            // that before it calls. Source rows advance by the stride, mask rows are packed.
            const uint8_t* alpha =
                view.pixels + size_t(row) * view.stride + size_t(view.planes - 1) * sample;
            uint8_t* out = mask.get() + size_t(row) * size_t(view.width);
            if (sample == 2) {
                for (int32_t column = 0; column < view.width; ++column) {
                    uint16_t wide; // native order
                    std::memcpy(&wide, alpha + size_t(column) * step, 2);
                    // The sample is loaded as a number, so the shift finds the high byte on either
                    // byte order: 0x80FF gives 0x80.
                    out[column] = uint8_t(wide >> 8);
                }
            } else {
                for (int32_t column = 0; column < view.width; ++column) {
                    out[column] = alpha[size_t(column) * step];
                }
            }
        }
    };
    // A band of rows a thread: the mask is made before the run, with nothing else to do.
    constexpr size_t PIXELS_A_BAND = size_t(1) << 20;
    // Whole mebipixels set the number of bands: 4000 x 3000 pixels give 11, anything under 2 x
    // 2^20 pixels gives one and is done on the calling thread, and 64 is the most.
    const int bands = int(std::clamp<size_t>(count / PIXELS_A_BAND, 1, 64));
    const int workers = std::min(threadCount(threads), bands);
    if (workers <= 1) {
        rows(0, view.height);
        return mask;
    }
    TileWorkers band(workers);
    for (int k = 0; k < bands; ++k) {
        // Each band ends where the next begins, so no row is missed or done twice even when the
        // height does not divide evenly: 3000 rows in 11 bands start 0 to 272, then 272 to 545.
        const int32_t first = int32_t(int64_t(view.height) * k / bands);
        const int32_t end = int32_t(int64_t(view.height) * (k + 1) / bands);
        // first and end are captured by value, since they change with each turn of the loop while
        // a queued band may still need them.
        band.run([&, first, end](int) { rows(first, end); });
    }
    // The bands write through references to this function's locals, so they must be finished
    // before it returns.
    band.drain();
    return mask;
}

// The order of the checks matters: values before takeValues narrows them, the image's size before
// its sides are cast to int16_t, and everything cheap before an alpha mask is built. The first
// failure is returned and no partly filled run gets out.
Expected<ValidatedRun> validate(const RunRequest& request, const PixelView& source) {
    ValidatedRun run;
    if (Expected<void> values = checkValues(request); !values) {
        return values.error();
    }
    run.takeValues(request);
    if (Expected<void> size =
            checkRunGeometry(source.width, source.height, source.planes, source.bytesPerSample);
        !size) {
        return size.error();
    }
    // The rows' padding counts too: the platform maps the whole buffer.
    if (source.byteCount() > PLATFORM_LARGEST_BUFFER) {
        return makeError(ErrorKind::tooLarge, runLimitText());
    }
    // Without a rectangle the whole image is selected; the fields run top, left, bottom, right, so
    // height comes before width.
    run.selection_ = {0, 0, int16_t(source.height), int16_t(source.width)};
    if (request.rect) {
        const std::array<int64_t, 4>& rect = *request.rect;
        for (int64_t side : rect) {
            if (side < RECT_SIDE_RANGE.low || side > RECT_SIDE_RANGE.high) {
                return rectFormError(rectText(rect));
            }
        }
        // The ends are exclusive, so a bottom equal to the top selects nothing: 5,0,5,10 is
        // refused as empty.
        if (rect[2] <= rect[0] || rect[3] <= rect[1]) {
            return valueError(rectText(rect) + " is empty", RECT_SIDE_RANGE.field);
        }
        // Only the ends need comparing with the image: the starts are at least the range's low end
        // and, after the test above, below their ends.
        if (rect[2] > source.height || rect[3] > source.width) {
            return valueError(rectText(rect) + " lies outside the " +
                                  sizeText(source.width, source.height) + " image",
                              RECT_SIDE_RANGE.field);
        }
        run.selection_ = {int16_t(rect[0]), int16_t(rect[1]), int16_t(rect[2]), int16_t(rect[3])};
    }
    if (Expected<void> mask = chooseMask(request, source.width, source.height, "image", &source,
                                         run.mask_, run.alphaMask_, run.alphaIsMask_);
        !mask) {
        return mask.error();
    }
    // The geometry is recorded so that fits() can later tell whether a view is the shape these
    // checks were made for.
    run.width_ = source.width;
    run.height_ = source.height;
    run.planes_ = source.planes;
    run.bytesPerSample_ = source.bytesPerSample;
    return run;
}

Expected<ValidatedRun> validateMap(const RunRequest& request, int64_t width, int64_t height,
                                   const PixelView* image) {
    ValidatedRun run;
    if (Expected<void> values = checkValues(request); !values) {
        return values.error();
    }
    run.takeValues(request);
    // These ranges take the place of checkRunGeometry here, as a map has no planes or samples to
    // multiply; the casts to int16_t below rely on them.
    for (auto [range, value] : {std::pair{MAP_WIDTH_RANGE, width}, {MAP_HEIGHT_RANGE, height}}) {
        if (Expected<int64_t> checked = checkedNumber(range, value); !checked) {
            return checked.error();
        }
    }
    // An image is optional, but a given one must match the map even when the mask does not come
    // from its alpha. That lets an alpha mask, one byte for each image pixel, be used for the map
    // as it is.
    if (image && (image->width != width || image->height != height)) {
        return valueError("the map is " + sizeText(width, height) + ", its image " +
                          sizeText(image->width, image->height));
    }
    if (Expected<void> mask = chooseMask(request, width, height, "map", image, run.mask_,
                                         run.alphaMask_, run.alphaIsMask_);
        !mask) {
        return mask.error();
    }
    run.alphaIsMask_ = false; // a map has no pixels to keep the alpha of
    run.selection_ = {0, 0, int16_t(height), int16_t(width)};
    run.width_ = int32_t(width);
    run.height_ = int32_t(height);
    return run;
}

} // namespace core
