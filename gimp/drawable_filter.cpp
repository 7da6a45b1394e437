// Filtering a GIMP drawable: its pixels read, the module run by the host core, the result
// written into the shadow and merged from it.
#include "gimp/drawable_filter.h"

#include "core/dialog_front_end.h"
#include "core/image.h"
#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/source_rows.h"
#include "gimp/drawable_pixels.h"
#include "gimp/host_window.h"
#include "gimp/stop_signals.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zedova_gimp {

namespace {

// The drawable's area to filter, in its own coordinates, and where it lies in the image.
struct Bounds {
    Area area;
    gint offsetX = 0, offsetY = 0;
};

// The format the module's host reads the drawable in: 8-bit perceptual planes for an 8-bit
// perceptual image (its own bytes), 16-bit ones for every other precision.
struct PixelFormat {
    PixelRoute route;
    core::PixelView view; // geometry and kind, no pixels yet
};

PixelFormat formatOf(gint32 image, gint32 drawable, const Bounds& bounds) {
    const bool alpha = gimp_drawable_has_alpha(drawable);
    const bool rgb = gimp_drawable_is_rgb(drawable);
    const bool deep = gimp_image_get_precision(image) != GIMP_PRECISION_U8_GAMMA;
    std::string name = rgb ? (alpha ? "R'G'B'A" : "R'G'B'") : (alpha ? "Y'A" : "Y'");
    name += deep ? " u16" : " u8";
    PixelFormat format;
    core::PixelView& view = format.view;
    view.width = bounds.area.width;
    view.height = bounds.area.height;
    view.planes = int16_t((rgb ? 3 : 1) + (alpha ? 1 : 0));
    view.colourMode = rgb ? core::COLOUR_MODE_RGB : core::COLOUR_MODE_GREY;
    view.hasAlpha = alpha;
    view.bytesPerSample = deep ? 2 : 1;
    view.stride = size_t(bounds.area.width) * size_t(view.planes) * size_t(view.bytesPerSample);
    format.route = routeFor(drawable, name, view.planes * view.bytesPerSample);
    return format;
}

// The selection's weights over the bounds, one byte a pixel; empty without a selection.
std::vector<uint8_t> selectionMask(gint32 image, const Bounds& bounds) {
    std::vector<uint8_t> mask;
    if (gimp_selection_is_empty(image)) {
        return mask;
    }
    const Area& area = bounds.area;
    mask.resize(size_t(area.width) * size_t(area.height));
    const gint32 selection = gimp_image_get_selection(image);
    readPixels(selection, routeFor(selection, "Y u8", 1),
               {area.x + bounds.offsetX, area.y + bounds.offsetY, area.width, area.height},
               mask.data(), size_t(area.width));
    return mask;
}

// Merges the shadow over the bounds as one undo step. GIMP weights a shadow merge by the
// selection, but the module has weighted its effect by the same mask already (it tells its
// host not to apply the mask again): so the merge runs under a plain rectangle of the
// bounds, and the selection is put back afterwards, all inside the step.
void mergeResult(gint32 image, gint32 drawable, const Bounds& bounds) {
    const Area& area = bounds.area;
    gimp_image_undo_group_start(image);
    gint32 savedSelection = -1;
    gimp_context_push();
    gimp_context_set_feather(FALSE);
    gimp_context_set_antialias(FALSE);
    if (!gimp_selection_is_empty(image)) {
        savedSelection = gimp_selection_save(image);
        gimp_image_select_rectangle(image, GIMP_CHANNEL_OP_REPLACE, area.x + bounds.offsetX,
                                    area.y + bounds.offsetY, area.width, area.height);
    }
    gimp_drawable_merge_shadow(drawable, TRUE);
    if (savedSelection != -1) {
        gimp_image_select_item(image, GIMP_CHANNEL_OP_REPLACE, savedSelection);
        gimp_image_remove_channel(image, savedSelection);
    }
    gimp_context_pop();
    gimp_image_undo_group_end(image);
    gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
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

// An error of the core's: a bad value is the caller's (GIMP_PDB_CALLING_ERROR), a cancel
// GIMP_PDB_CANCEL, the rest GIMP_PDB_EXECUTION_ERROR. The procedure's arguments have the
// names of the request's fields.
DrawableOutcome failed(const core::Error& error) {
    DrawableOutcome outcome = failed(core::describe(error));
    if (error.kind == core::ErrorKind::value || error.kind == core::ErrorKind::usage) {
        outcome.status = GIMP_PDB_CALLING_ERROR;
    } else if (error.kind == core::ErrorKind::cancelled) {
        outcome.status = GIMP_PDB_CANCEL;
        outcome.error.clear();
    }
    return outcome;
}

} // namespace

DrawableOutcome filterDrawable(const DrawableRun& run) {
    DrawableOutcome outcome;
    outcome.values = run.values;
    // Bad values are refused first, even where nothing of the drawable is selected.
    core::Expected<core::RunRequest> request = requestOf(run.values);
    if (!request) {
        return failed(request.error());
    }
    if (core::Expected<void> values = core::checkValues(*request); !values) {
        return failed(values.error());
    }
    if (run.interactive && !displayNamed()) {
        return failed("the parameters dialog needs a display: neither DISPLAY nor "
                      "WAYLAND_DISPLAY is set");
    }
    Bounds bounds;
    Area& area = bounds.area;
    if (!gimp_drawable_mask_intersect(run.drawable, &area.x, &area.y, &area.width, &area.height)) {
        return outcome; // nothing of the drawable is selected: nothing to do
    }
    gimp_drawable_offsets(run.drawable, &bounds.offsetX, &bounds.offsetY);
    PixelFormat format = formatOf(run.image, run.drawable, bounds);
    const std::vector<uint8_t> mask = selectionMask(run.image, bounds);
    if (!mask.empty()) {
        request->maskSource = core::MaskSource::pixels;
        request->maskPixels = mask.data();
        request->maskWidth = area.width;
        request->maskHeight = area.height;
    }
    // The dialog starts from the values; without it they are the run's.
    request->stored = parameterRecordOf(run.values);
    core::Expected<core::ValidatedRun> validated = core::validate(*request, format.view);
    if (!validated) {
        return failed(validated.error());
    }

    core::LoadedModule module;
    if (core::Expected<void> opened = core::openModule(core::modulePath(""), module); !opened) {
        return failed(opened.error());
    }

    core::PixelBuffer sourceBytes = core::allocatePixels(format.view.byteCount());
    core::PixelBuffer destBytes = core::allocatePixels(format.view.byteCount());
    core::PixelView source = format.view;
    source.pixels = sourceBytes.get();
    core::PixelView dest = format.view;
    dest.pixels = destBytes.get();
    // A float layer runs through the module's 16-bit samples; the pixels it leaves as they
    // were keep the layer's own values, read with the run's in one pass.
    KeptPixels kept;
    const bool floating = isFloatDrawable(run.drawable);
    // An 8-bit layer without alpha is read beside the run, on the thread that writes the result
    // back afterwards (libgimp's wire is one): each tile the module maps waits only for the rows
    // it samples. The core samples deeper layers and alpha-weighted ones only once they are
    // whole, and the dialog's preview reads the source: those are read first.
    const bool readBeside =
        !run.interactive && !floating && format.view.bytesPerSample == 1 && !format.view.hasAlpha;
    core::SourceRows arriving(area.height);
    if (floating) {
        readKeptPixels(run.drawable, format.route, area, kept, source.pixels, source.stride);
        kept.source = source.pixels;
    } else if (!readBeside) {
        readPixels(run.drawable, format.route, area, source.pixels, source.stride);
    }

    const StopSignals stopSignals;
    core::RunHooks imageRun;
    imageRun.cancelled = &StopSignals::arrived;
    gimp_progress_init("Zedova");
    // Without the dialog the result goes into the shadow as the run finishes its rows, from a
    // thread that has libgimp's wire to itself meanwhile. With it, rows may be redrawn until
    // OK, and the result is written once the run is over.
    // Declared before the writer, whose thread waits on it until the writer goes.
    core::FinishedRows finishedRows;
    ShadowWriter writer(run.drawable, format.route, area, dest.pixels, dest.stride);
    if (floating) {
        writer.keep(kept);
    }
    double shown = -1;
    if (!run.interactive) {
        imageRun.finishedRows = &finishedRows;
        imageRun.threadsBeside = 1; // the writer
        imageRun.progress = [&writer](int32_t done, int32_t total) {
            writer.progress(total > 0 ? double(done) / double(total) : 0);
        };
        if (readBeside) {
            imageRun.sourceRows = &arriving;
            writer.start(finishedRows, [&] {
                int32_t read = 0;
                readPixels(run.drawable, format.route, area, source.pixels, source.stride,
                           [&](int32_t rows) {
                               arriving.arrived(rows);
                               read = rows;
                               return !core::runEnded(&finishedRows); // no one waits any more
                           });
                if (read < area.height) {
                    arriving.fail(core::makeError(core::ErrorKind::cancelled,
                                                  "the run ended before the layer was read"));
                }
            });
        } else {
            writer.start(finishedRows);
        }
    } else {
        imageRun.progress = [&shown](int32_t done, int32_t total) {
            const double fraction = total > 0 ? double(done) / double(total) : 0;
            if (fraction - shown >= 0.01 || fraction >= 1) {
                gimp_progress_update(fraction);
                shown = fraction;
            }
        };
    }

    core::DialogFrontEnd dialog;
    if (run.interactive) {
        core::DialogOptions options;
        // The dialog alone, as GIMP's own filter dialogs are: above the image's window and
        // centred over it, titled for the image.
        options.caption = dialogTitle(run.image);
        options.screen.title = options.caption;
        options.screen.dialogAlone = true;
        options.screen.transientFor = hostWindowHandle();
        if (core::Expected<void> opened = dialog.open(options, source); !opened) {
            return failed("the parameters dialog cannot be shown: " +
                          core::describe(opened.error()));
        }
        imageRun.showDialog = true;
        imageRun.mainWindow = dialog.mainWindow();
        imageRun.display = [&dialog](win16::FarPtr request) { dialog.display(request); };
    }

    const core::Expected<core::ImageRunOutcome> filtered =
        core::filterPixels(module, source, dest, *validated, imageRun);
    const core::Expected<void> dialogEnded = dialog.close();
    const int16_t result = filtered ? filtered->filter.result : core::RESULT_OK;
    if (!filtered || result != core::RESULT_OK) {
        finishedRows.fail(); // the writer waits for no more rows
    }
    // The wire is this thread's again from here.
    const bool written = writer.finish();
    if (!run.interactive && !written) {
        gimp_drawable_free_shadow(run.drawable); // the bands written so far
    }
    if (!filtered) {
        return failed(filtered.error());
    }
    if (!dialogEnded && result != core::RESULT_CANCELLED) {
        return failed(dialogEnded.error());
    }
    if (core::Expected<void> ended = core::moduleResult(module.name, result); !ended) {
        return failed(ended.error());
    }
    if (filtered->filter.record) {
        outcome.values = withRecord(run.values, *filtered->filter.record);
    }
    if (run.interactive) {
        if (!floating) {
            sourceBytes.reset(); // the kept pixels compare with it
        }
        writer.write();
    } else if (!written) {
        return failed("the run left rows of the result unfinished");
    }
    mergeResult(run.image, run.drawable, bounds);
    gimp_progress_update(1.0);
    if (floating && kept.beyondRange && writer.moved() > 0) {
        gimp_message("Zedova filters float layers through 16-bit samples: this layer has values "
                     "outside 0..1, which are clipped to 0..1 in the pixels the filter moved. "
                     "The pixels it left as they were keep their own values.");
    }
    return outcome;
}

} // namespace zedova_gimp
