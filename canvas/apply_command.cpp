// `zedova apply`: filter an image file through the module and write the result.
#include "canvas/commands.h"
#include "canvas/dialog_front_end.h"
#include "canvas/filter_run.h"
#include "canvas/image.h"
#include "canvas/parameter_store.h"
#include "canvas/progress.h"
#include "canvas/run_inputs.h"
#include "canvas/services.h"

#include "win16/kernel/memory.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace canvas {

namespace {

// Runs one image through the module in a fixed order: check the output name, read the image,
// settle selection and mask, load kept parameters and module, run the filter, write the result.
// The checks that need no module come first, so a bad request fails before any filtering.
// FilterBuffers lends the pixels of both images to runFilter, and FilterHooks lets the run call
// back for progress, cancelling, resampling and the dialog. Nothing is written unless the run ends
// with RESULT_OK, and parameters are kept only after the image has been written.
std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The return after the switch serves a value outside the enumeration, which is treated as RGB.
int16_t colourModeOf(const Image& image) {
    switch (image.colour) {
    case ColourKind::grey:
        return COLOUR_MODE_GREY;
    case ColourKind::rgb:
        return COLOUR_MODE_RGB;
    case ColourKind::cmyk:
        return COLOUR_MODE_CMYK;
    }
    return COLOUR_MODE_RGB;
}

// The selection: --rect, checked against the image, or the whole image.
std::string selectionFor(const CommandLine& line, const Image& image, Rect16& selection) {
    if (!line.rect) {
        // The casts keep their values because runApply has already refused sides above 32767.
        selection = {0, 0, int16_t(image.height), int16_t(image.width)};
        return "";
    }
    const Rect16& rect = *line.rect;
    std::string text = std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
                       std::to_string(rect.bottom) + "," + std::to_string(rect.right);
    // Bottom and right are exclusive, so equal edges select nothing.
    if (rect.bottom <= rect.top || rect.right <= rect.left) {
        return "--rect " + text + " is empty";
    }
    // An edge equal to the image's size is allowed: with a height of 80, bottom 80 passes and 81
    // is refused.
    if (rect.bottom > image.height || rect.right > image.width) {
        return "--rect " + text + " lies outside the " + sizeText(image.width, image.height) +
               " image";
    }
    selection = rect;
    return "";
}

// The mask as one byte a pixel: the alpha plane, or the first plane of a grey image file.
std::string maskFor(const CommandLine& line, const Image& image, std::unique_ptr<uint8_t[]>& mask) {
    if (line.maskAlpha) {
        if (!image.hasAlpha) {
            return "--mask alpha: " + line.input + " has no alpha plane";
        }
        size_t count = size_t(image.width) * size_t(image.height);
        mask = std::make_unique_for_overwrite<uint8_t[]>(count);
        // Alpha is the last plane of each interleaved pixel. With 4 planes the loop reads bytes 3,
        // 7, 11 and so on, packing them into mask bytes 0, 1, 2.
        const uint8_t* alpha = image.pixels.get() + image.planes - 1;
        for (size_t i = 0; i < count; ++i) {
            mask[i] = alpha[i * size_t(image.planes)];
        }
        return "";
    }
    // No mask was asked for: the pointer stays null and the run goes on without one.
    if (line.maskFile.empty()) {
        return "";
    }
    return readMaskFile(line, image.width, image.height, "image", mask);
}

} // namespace

int runApply(const CommandLine& line) {
    catchInterrupt();
    FileFormat outputFormat = formatFromExtension(line.output);
    if (outputFormat == FileFormat::unknown) {
        return reportError(line.output +
                           ": unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)");
    }
    Image input;
    std::vector<std::string> warnings;
    if (std::string error = readImage(line.input, input, warnings); !error.empty()) {
        return reportError(line.input + ": " + error);
    }
    for (const std::string& warning : warnings) {
        reportWarning(line.input + ": " + warning);
    }
    // Selections hold their edges as 16-bit signed numbers, hence the limit on a side. The byte
    // limit is separate: 30000 x 30000 RGB passes the first test but needs 2.7 billion bytes.
    if (input.width > 32767 || input.height > 32767 || input.byteCount() >= (size_t(1) << 31)) {
        return reportError(line.input + ": the image is too large (at most 32767 pixels a side "
                                        "and 2 GB)");
    }
    // Asked of the input because the output is allocated with the same colour kind and alpha; a
    // mismatch is thus found before the filter runs.
    if (std::string problem = formatCanHold(outputFormat, input); !problem.empty()) {
        return reportError(line.output + ": " + problem);
    }
    Rect16 selection;
    if (std::string error = selectionFor(line, input, selection); !error.empty()) {
        return reportError(error, EXIT_USAGE);
    }
    std::unique_ptr<uint8_t[]> mask;
    if (std::string error = maskFor(line, input, mask); !error.empty()) {
        return reportError(error);
    }

    const KeptParameters kept = loadKeptParameters(line);

    LoadedModule module;
    if (std::string error = loadModule(modulePath(line.modulePath), module); !error.empty()) {
        return reportError(error);
    }

    Image output;
    allocateImage(output, input.width, input.height, input.colour, input.hasAlpha);
    output.iccProfile = input.iccProfile;
    bool whole = selection == Rect16{0, 0, int16_t(input.height), int16_t(input.width)};
    // With a partial selection the pixels outside it must come from the input, so the output
    // starts as a full copy.
    if (!whole) {
        std::memcpy(output.pixels.get(), input.pixels.get(), input.byteCount());
    }

    // These are borrowed pointers: both images and the mask must stay allocated until runFilter
    // returns. One stride serves source and destination because the two images have the same
    // layout.
    FilterBuffers buffers;
    buffers.planes = input.planes;
    buffers.colourMode = colourModeOf(input);
    buffers.source = input.pixels.get();
    buffers.dest = output.pixels.get();
    buffers.stride = input.stride();
    buffers.bytes = input.byteCount();
    buffers.mask = mask.get();
    buffers.maskStride = size_t(input.width);
    buffers.maskBytes = size_t(input.width) * size_t(input.height);
    buffers.selection = selection;

    ProgressBar bar(!line.quiet);
    FilterHooks hooks;
    hooks.option = line.option;
    hooks.cancelled = interrupted;
    hooks.progress = [&bar](int32_t done, int32_t total) { bar.report(done, total); };
    double resampleSeconds = 0;
    // Kept outside the hook so that one plan is passed to each request of the run. The hook
    // captures it by reference, as it does the time total.
    SamplePlan plan;
    hooks.resample = [&](const ResampleRequest& request, const Delivery& delivery) {
        auto started = std::chrono::steady_clock::now();
        WholePixels whole{delivery.sourcePixels, delivery.planes};
        resampleRequest(request, &plan, &whole);
        resampleSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // Options on the command line are applied over the record the run works with, which may have
    // begun as the kept one.
    hooks.adjust = [&line](ParameterRecord& record) { overrideParameters(line, record); };

    DialogFrontEnd dialog;
    if (line.dialog) {
        if (std::string error = dialog.open(line, input); !error.empty()) {
            return reportError(error, EXIT_USAGE);
        }
        hooks.showDialog = true;
        hooks.mainWindow = dialog.mainWindow();
        hooks.display = [&dialog](FarPtr request) { dialog.display(request); };
    }

    FilterOutcome outcome;
    try {
        outcome = runFilter(module.entry, buffers, kept.record, hooks);
    } catch (const win16::ProtectionFault& fault) {
        // The bar is finished before the message is printed, here and in the other endings of the
        // run.
        bar.finish();
        return reportError(protectionFaultText(module.name, fault));
    } catch (const std::runtime_error& failure) {
        bar.finish();
        return reportError(failure.what());
    }
    bar.finish();
    unloadModule(module);
    // Read before the dialog is closed; it decides whether a problem is labelled as coming from
    // --script.
    const bool live = dialog.live();
    if (std::string problem = dialog.close(); !problem.empty()) {
        return reportError((live ? "" : "--script: ") + problem + "; nothing written");
    }

    // An interrupt also shows up as a cancelled result, so it is tested first to get its own exit
    // status; the next test takes the remaining cancellations.
    if (outcome.result == RESULT_CANCELLED && interrupted()) {
        return reportError("cancelled; nothing written", EXIT_INTERRUPTED);
    }
    if (outcome.result == RESULT_CANCELLED) {
        return reportError(module.name + " cancelled the run; nothing written");
    }
    if (outcome.result == RESULT_NO_MEMORY) {
        return reportError(module.name + " ran out of memory; nothing written");
    }
    if (outcome.result != RESULT_OK) {
        return reportError(module.name + " ended with result " + std::to_string(outcome.result) +
                           "; nothing written");
    }
    // Megapixels count the selection, not the image. The module's share is what remains after the
    // time in the resample hook: 0.5 s in all with 0.3 s of resampling gives 0.2 s.
    if (line.timing) {
        double megapixels = double(selection.bottom - selection.top) *
                            double(selection.right - selection.left) / 1e6;
        std::fprintf(stderr,
                     "zedova: timing: filter core %.1f MP/s (%.2f MP in %.3f s: module %.3f s, "
                     "host resampling %.3f s)\n",
                     megapixels / outcome.continueSeconds, megapixels, outcome.continueSeconds,
                     outcome.continueSeconds - resampleSeconds, resampleSeconds);
    }
    if (line.maskAlpha) {
        // The alpha plane was the mask: it leaves the run as it came.
        size_t count = size_t(input.width) * size_t(input.height);
        size_t step = size_t(input.planes);
        const uint8_t* from = input.pixels.get() + step - 1;
        uint8_t* to = output.pixels.get() + step - 1;
        // This must come before the input is released below, since the original alpha is read from
        // there.
        for (size_t i = 0; i < count; ++i) {
            to[i * step] = from[i * step];
        }
    }
    // Frees the source pixels before encoding. buffers.source points to nothing valid afterwards,
    // so no filter work may follow.
    input = Image{}; // the output alone is needed from here on
    if (std::string error = writeImage(line.output, output); !error.empty()) {
        return reportError(line.output + ": " + error);
    }
    // The image is already in place, so failing to keep the parameters is only a warning and the
    // exit status stays 0.
    if (!kept.path.empty() && outcome.record) {
        if (std::string error = saveParameters(kept.path, *outcome.record); !error.empty()) {
            reportWarning(kept.path + ": cannot keep the parameters: " + error);
        }
    }
    return 0;
}

} // namespace canvas
