// zedova-gimp: the GIMP 2.10 plug-in that hosts the module; registration and the runs.
#include "gimp/about_box.h"
#include "gimp/drawable_filter.h"
#include "gimp/filter_values.h"
#include "win16/platform.h"

#include <libgimp/gimp.h>

#include <exception>
#include <iterator>
#include <string>

namespace {

using namespace zedova_gimp;

// Registers two procedures with GIMP and answers the calls made to them. GIMP calls query to learn
// of the procedures and run to carry one out; run tells them apart by name and sends the filter's
// calls to runFilter. There the arguments, the values and the drawable are checked before
// filterDrawable starts, and only a successful outcome is kept as the last values. Results go back
// through answer, which fills one static reply that must outlive the call.
constexpr const char* AUTHOR = "Zedova";
constexpr const char* DATE = "2026";

// The descriptions of the values' arguments, from the core's ranges and names.
const std::string MODE_TEXT = modeArgumentText();
const std::string AMOUNT_TEXT = amountArgumentText();
const std::string RIDGES_TEXT = ridgesArgumentText();
const std::string INTERPOLATION_TEXT = interpolationArgumentText();

// The filter's arguments; the last one may be left off (bilinear).
const GimpParamDef FILTER_ARGUMENTS[] = {
    {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
     const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), "
                        "RUN-WITH-LAST-VALS (2) }")},
    {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
    {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
    {GIMP_PDB_INT32, const_cast<gchar*>("mode"), const_cast<gchar*>(MODE_TEXT.c_str())},
    {GIMP_PDB_INT32, const_cast<gchar*>("amount"), const_cast<gchar*>(AMOUNT_TEXT.c_str())},
    {GIMP_PDB_INT32, const_cast<gchar*>("ridges"), const_cast<gchar*>(RIDGES_TEXT.c_str())},
    {GIMP_PDB_INT32, const_cast<gchar*>("interpolation"),
     const_cast<gchar*>(INTERPOLATION_TEXT.c_str())},
};
// The count without interpolation: a script passes either these six or all seven.
constexpr gint FILTER_REQUIRED_ARGUMENTS = 6;
constexpr gint FILTER_ARGUMENT_COUNT = gint(std::size(FILTER_ARGUMENTS));

// Both lists have static storage, and their sizes are taken with std::size, so an added entry is
// counted at registration without further change.
const GimpParamDef ABOUT_ARGUMENTS[] = {
    {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
     const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
};

void query() {
    const std::string help =
        "Bends the selection with ripples about its centre: around the centre (mode " +
        std::to_string(core::MODE_AROUND) + "), out from it (" + std::to_string(core::MODE_OUT) +
        ") or as pond ripples (" + std::to_string(core::MODE_POND) + "). Amount (" +
        std::to_string(core::AMOUNT_RANGE.low) + ".." + std::to_string(core::AMOUNT_RANGE.high) +
        ") is the strength and sign, ridges (" + std::to_string(core::RIDGES_RANGE.low) + ".." +
        std::to_string(core::RIDGES_RANGE.high) +
        ") the number of ripples; the selection's mask weights the effect. Interactive runs "
        "show the filter's own dialog with a live preview.";
    gimp_install_procedure(FILTER_PROCEDURE, "Concentric ripples about the selection's centre",
                           help.c_str(), AUTHOR, AUTHOR, DATE, "Zedova...", "RGB*, GRAY*",
                           GIMP_PLUGIN, FILTER_ARGUMENT_COUNT, 0, FILTER_ARGUMENTS, nullptr);
    gimp_plugin_menu_register(FILTER_PROCEDURE, "<Image>/Filters/Distorts");
    gimp_install_procedure(ABOUT_PROCEDURE, "About the Zedova filter",
                           "Shows the Zedova filter's About box.", AUTHOR, AUTHOR, DATE,
                           "About Zedova...", "", GIMP_PLUGIN, gint(std::size(ABOUT_ARGUMENTS)), 0,
                           ABOUT_ARGUMENTS, nullptr);
    // Beside the filter, as GIMP's own filters keep their About boxes; it needs no image.
    gimp_plugin_menu_register(ABOUT_PROCEDURE, "<Image>/Filters/Distorts");
}

// The status and, for an error, its message (GIMP shows a second value of type string).
struct Reply {
    // Two slots are the most an answer needs: the status, then the message if there is one.
    GimpParam values[2];
    std::string message;
};
// Static because libgimp reads the values after run has returned; a local would be gone by then.
// Each answer overwrites the one before.
Reply reply;

void answer(gint* count, GimpParam** values, GimpPDBStatusType status,
            const std::string& message = "") {
    // Copied before its address is taken below: callers pass temporaries, which end with the call,
    // while reply.message lasts until the next answer.
    reply.message = message;
    reply.values[0].type = GIMP_PDB_STATUS;
    reply.values[0].data.d_status = status;
    *count = 1;
    // An empty message leaves the count at 1, so the caller gets the status alone; with text the
    // count is 2.
    if (!message.empty()) {
        reply.values[1].type = GIMP_PDB_STRING;
        reply.values[1].data.d_string = const_cast<gchar*>(reply.message.c_str());
        *count = 2;
    }
    *values = reply.values;
}

// The filter's run: arguments, last values, the drawable filtered.
void runFilter(gint count, const GimpParam* params, gint* replyCount, GimpParam** replyValues) {
    if (count < 3) {
        answer(replyCount, replyValues, GIMP_PDB_CALLING_ERROR,
               "plug-in-zedova: too few arguments");
        return;
    }
    const auto runMode = GimpRunMode(params[0].data.d_int32);
    DrawableRun run;
    run.image = params[1].data.d_image;
    run.drawable = params[2].data.d_drawable;
    switch (runMode) {
    case GIMP_RUN_NONINTERACTIVE:
        if (count != FILTER_REQUIRED_ARGUMENTS && count != FILTER_ARGUMENT_COUNT) {
            answer(replyCount, replyValues, GIMP_PDB_CALLING_ERROR,
                   "plug-in-zedova takes 6 or 7 arguments");
            return;
        }
        run.values.mode = params[3].data.d_int32;
        run.values.amount = params[4].data.d_int32;
        run.values.ridges = params[5].data.d_int32;
        if (count == FILTER_ARGUMENT_COUNT) {
            run.values.interpolation = params[6].data.d_int32;
        }
        break; // the values are checked with the drawable's geometry (filterDrawable)
    case GIMP_RUN_INTERACTIVE:
        loadLastValues(run.values);
        run.interactive = true;
        break;
    case GIMP_RUN_WITH_LAST_VALS:
        loadLastValues(run.values);
        break;
    default:
        answer(replyCount, replyValues, GIMP_PDB_CALLING_ERROR, "plug-in-zedova: unknown run mode");
        return;
    }
    if (!gimp_item_is_valid(run.drawable) || gimp_item_get_image(run.drawable) != run.image) {
        answer(replyCount, replyValues, GIMP_PDB_CALLING_ERROR,
               "plug-in-zedova: the drawable is not the image's");
        return;
    }
    // What the menu's "RGB*, GRAY*" keeps out, a script can still pass.
    if (gimp_drawable_is_indexed(run.drawable) || gimp_item_is_group(run.drawable)) {
        answer(replyCount, replyValues, GIMP_PDB_CALLING_ERROR,
               "plug-in-zedova: filters RGB and grey layers and channels, not indexed ones or "
               "layer groups");
        return;
    }

    const DrawableOutcome outcome = filterDrawable(run);
    if (outcome.status == GIMP_PDB_SUCCESS) {
        saveLastValues(outcome.values);
        if (runMode != GIMP_RUN_NONINTERACTIVE) {
            gimp_displays_flush();
        }
    }
    const std::string message = outcome.error.empty() ? "" : "plug-in-zedova: " + outcome.error;
    // A user who ran it from the menu sees the message; a script gets it as the reply.
    if (!message.empty() && runMode != GIMP_RUN_NONINTERACTIVE) {
        gimp_message(message.c_str());
    }
    answer(replyCount, replyValues, outcome.status, message);
}

void run(const gchar* name, gint count, const GimpParam* params, gint* replyCount,
         GimpParam** replyValues) {
    // No C++ exception may unwind into libgimp.
    try {
        // The procedure's own platform for this call: GIMP calls one procedure at a time, from
        // its one thread.
        win16::Platform platform;
        if (const std::string refused = win16::installPlatform(&platform); !refused.empty()) {
            answer(replyCount, replyValues, GIMP_PDB_EXECUTION_ERROR, refused);
            return;
        }
        if (std::string(name) == ABOUT_PROCEDURE) {
            const std::string error = showAboutBox();
            answer(replyCount, replyValues,
                   error.empty() ? GIMP_PDB_SUCCESS : GIMP_PDB_EXECUTION_ERROR, error);
            return;
        }
        runFilter(count, params, replyCount, replyValues);
    } catch (const std::exception& error) {
        answer(replyCount, replyValues, GIMP_PDB_EXECUTION_ERROR,
               std::string(name) + ": " + error.what());
    }
}

} // namespace

// The null entries are the init and quit hooks, which this plug-in does without.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

// libgimp's macro for the program's main function; it refers to PLUG_IN_INFO by that name.
MAIN()
