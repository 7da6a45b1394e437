// Filtering a GIMP drawable: its pixels read through GEGL, the module run by the host core,
// the result merged from the shadow buffer.
#include "gimp/drawable_filter.h"

#include "canvas/dialog_front_end.h"
#include "canvas/image.h"
#include "canvas/image_filter.h"
#include "canvas/module_loader.h"
#include "gimp/stop_signals.h"

#include <cstdlib>
#include <memory>

namespace zedova_gimp {

namespace {

// The drawable's area to filter, in its own coordinates, and where it lies in the image.
struct Bounds {
    gint x = 0, y = 0, width = 0, height = 0;
    gint offsetX = 0, offsetY = 0;
};

// The format the module's host reads the drawable in: 8-bit perceptual planes for an 8-bit
// perceptual image (its own bytes), 16-bit ones for every other precision.
struct PixelFormat {
    const Babl* babl = nullptr;
    canvas::PixelView view; // geometry and kind, no pixels yet
};

PixelFormat formatOf(gint32 image, gint32 drawable, const Bounds& bounds) {
    const bool alpha = gimp_drawable_has_alpha(drawable);
    const bool rgb = gimp_drawable_is_rgb(drawable);
    const bool deep = gimp_image_get_precision(image) != GIMP_PRECISION_U8_GAMMA;
    std::string name = rgb ? (alpha ? "R'G'B'A" : "R'G'B'") : (alpha ? "Y'A" : "Y'");
    name += deep ? " u16" : " u8";
    PixelFormat format;
    format.babl = babl_format(name.c_str());
    canvas::PixelView& view = format.view;
    view.width = bounds.width;
    view.height = bounds.height;
    view.planes = int16_t((rgb ? 3 : 1) + (alpha ? 1 : 0));
    view.colourMode = rgb ? canvas::COLOUR_MODE_RGB : canvas::COLOUR_MODE_GREY;
    view.hasAlpha = alpha;
    view.bytesPerSample = deep ? 2 : 1;
    view.stride = size_t(bounds.width) * size_t(view.planes) * size_t(view.bytesPerSample);
    return format;
}

GeglRectangle rectangleOf(const Bounds& bounds) {
    return {bounds.x, bounds.y, bounds.width, bounds.height};
}

// The selection's weights over the bounds, one byte a pixel; empty without a selection.
std::vector<uint8_t> selectionMask(gint32 image, const Bounds& bounds) {
    std::vector<uint8_t> mask;
    if (gimp_selection_is_empty(image)) {
        return mask;
    }
    mask.resize(size_t(bounds.width) * size_t(bounds.height));
    GeglBuffer* selection = gimp_drawable_get_buffer(gimp_image_get_selection(image));
    const GeglRectangle area{bounds.x + bounds.offsetX, bounds.y + bounds.offsetY, bounds.width,
                             bounds.height};
    gegl_buffer_get(selection, &area, 1.0, babl_format("Y u8"), mask.data(), bounds.width,
                    GEGL_ABYSS_NONE);
    g_object_unref(selection);
    return mask;
}

// Writes `pixels` over the bounds as one undo step. GIMP weights a shadow merge by the
// selection, but the module has weighted its effect by the same mask already (it tells its
// host not to apply the mask again): so the merge runs under a plain rectangle of the
// bounds, and the selection is put back afterwards, all inside the step.
void storeResult(gint32 image, gint32 drawable, const Bounds& bounds, const Babl* format,
                 const canvas::PixelView& pixels) {
    gimp_image_undo_group_start(image);
    gint32 savedSelection = -1;
    gimp_context_push();
    gimp_context_set_feather(FALSE);
    gimp_context_set_antialias(FALSE);
    if (!gimp_selection_is_empty(image)) {
        savedSelection = gimp_selection_save(image);
        gimp_image_select_rectangle(image, GIMP_CHANNEL_OP_REPLACE, bounds.x + bounds.offsetX,
                                    bounds.y + bounds.offsetY, bounds.width, bounds.height);
    }
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    const GeglRectangle area = rectangleOf(bounds);
    gegl_buffer_set(shadow, &area, 0, format, pixels.pixels, gint(pixels.stride));
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
    gimp_drawable_merge_shadow(drawable, TRUE);
    if (savedSelection != -1) {
        gimp_image_select_item(image, GIMP_CHANNEL_OP_REPLACE, savedSelection);
        gimp_image_remove_channel(image, savedSelection);
    }
    gimp_context_pop();
    gimp_image_undo_group_end(image);
    gimp_drawable_update(drawable, bounds.x, bounds.y, bounds.width, bounds.height);
}

bool displayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value != nullptr && value[0] != 0) {
            return true;
        }
    }
    return false;
}

DrawableOutcome failed(const std::string& error) {
    DrawableOutcome outcome;
    outcome.status = GIMP_PDB_EXECUTION_ERROR;
    outcome.error = error;
    return outcome;
}

std::string captionFor(gint32 image) {
    std::string caption = "Zedova";
    if (gchar* name = gimp_image_get_name(image)) {
        caption += std::string(" - ") + name;
        g_free(name);
    }
    return caption;
}

} // namespace

DrawableOutcome filterDrawable(const DrawableRun& run) {
    DrawableOutcome outcome;
    outcome.values = run.values;
    if (run.interactive && !displayNamed()) {
        return failed("the parameters dialog needs a display: neither DISPLAY nor "
                      "WAYLAND_DISPLAY is set");
    }
    Bounds bounds;
    if (!gimp_drawable_mask_intersect(run.drawable, &bounds.x, &bounds.y, &bounds.width,
                                      &bounds.height)) {
        return outcome; // nothing of the drawable is selected: nothing to do
    }
    gimp_drawable_offsets(run.drawable, &bounds.offsetX, &bounds.offsetY);
    // The module's rectangles are 16-bit and its selectors address 2 GB at most.
    PixelFormat format = formatOf(run.image, run.drawable, bounds);
    if (bounds.width > 32767 || bounds.height > 32767 ||
        format.view.byteCount() >= (size_t(1) << 31)) {
        return failed("the area to filter is too large (at most 32767 pixels a side and 2 GB)");
    }

    canvas::LoadedModule module;
    if (std::string error = canvas::loadModule(canvas::modulePath(""), module); !error.empty()) {
        return failed(error);
    }

    canvas::PixelBuffer sourceBytes = canvas::allocatePixels(format.view.byteCount());
    canvas::PixelBuffer destBytes = canvas::allocatePixels(format.view.byteCount());
    canvas::PixelView source = format.view;
    source.pixels = sourceBytes.get();
    canvas::PixelView dest = format.view;
    dest.pixels = destBytes.get();
    {
        GeglBuffer* buffer = gimp_drawable_get_buffer(run.drawable);
        const GeglRectangle area = rectangleOf(bounds);
        gegl_buffer_get(buffer, &area, 1.0, format.babl, source.pixels, gint(source.stride),
                        GEGL_ABYSS_NONE);
        g_object_unref(buffer);
    }
    const std::vector<uint8_t> mask = selectionMask(run.image, bounds);

    const StopSignals stopSignals;
    canvas::ImageRun imageRun;
    imageRun.selection = {0, 0, int16_t(bounds.height), int16_t(bounds.width)};
    imageRun.mask = mask.empty() ? nullptr : mask.data();
    imageRun.stored = parameterRecordOf(run.values);
    imageRun.option = optionOf(run.values);
    imageRun.cancelled = &StopSignals::arrived;
    gimp_progress_init("Zedova");
    double shown = -1;
    imageRun.progress = [&shown](int32_t done, int32_t total) {
        const double fraction = total > 0 ? double(done) / double(total) : 0;
        if (fraction - shown >= 0.01 || fraction >= 1) {
            gimp_progress_update(fraction);
            shown = fraction;
        }
    };

    canvas::DialogFrontEnd dialog;
    if (run.interactive) {
        canvas::DialogOptions options;
        options.caption = captionFor(run.image);
        if (std::string error = dialog.open(options, source); !error.empty()) {
            return failed("the parameters dialog cannot be shown: " + error);
        }
        imageRun.showDialog = true;
        imageRun.mainWindow = dialog.mainWindow();
        imageRun.display = [&dialog](win16::FarPtr request) { dialog.display(request); };
    }

    const canvas::ImageRunOutcome filtered = canvas::filterPixels(module, source, dest, imageRun);
    const std::string dialogProblem = dialog.close();
    if (!filtered.error.empty()) {
        return failed(filtered.error);
    }
    if (!dialogProblem.empty() && filtered.filter.result != canvas::RESULT_CANCELLED) {
        return failed(dialogProblem);
    }
    const int16_t result = filtered.filter.result;
    if (result == canvas::RESULT_CANCELLED) {
        outcome.status = GIMP_PDB_CANCEL;
        return outcome;
    }
    if (result != canvas::RESULT_OK) {
        return failed(canvas::resultText(module.name, result));
    }
    if (filtered.filter.record) {
        outcome.values = withRecord(run.values, *filtered.filter.record);
    }
    sourceBytes.reset();
    storeResult(run.image, run.drawable, bounds, format.babl, dest);
    gimp_progress_update(1.0);
    return outcome;
}

} // namespace zedova_gimp
