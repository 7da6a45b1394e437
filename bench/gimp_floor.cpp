// zedova-gimp-floor: GIMP's own floor for a filter plug-in, for bench/gimp_compare.py; built with
// the plug-in, never installed. Its procedures move a drawable's pixels out and the same pixels
// back through the shadow, merged as one undo step, with no filter between:
//   plug-in-zedova-floor       as zedova-gimp moves them (gimp/drawable_pixels.h);
//   plug-in-zedova-floor-gegl  through GEGL buffers, one gegl_buffer_get and one
//                              gegl_buffer_set, as libgimp 2.10 suggests.
#include "core/image.h"
#include "gimp/drawable_pixels.h"

#include <libgimp/gimp.h>

#include <iterator>
#include <string>

namespace {

using namespace zedova_gimp;

constexpr const char* FLOOR = "plug-in-zedova-floor";
constexpr const char* FLOOR_GEGL = "plug-in-zedova-floor-gegl";

const GimpParamDef ARGUMENTS[] = {
    {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"), const_cast<gchar*>("The run mode")},
    {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
    {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"), const_cast<gchar*>("Input drawable")},
};

void query() {
    for (const char* name : {FLOOR, FLOOR_GEGL}) {
        gimp_install_procedure(name, "The pixels out and back, unchanged (a benchmark's floor)",
                               "Reads the drawable and writes the same pixels through its "
                               "shadow, merged as one undo step.",
                               "Zedova", "Zedova", "2026", nullptr, "RGB*, GRAY*", GIMP_PLUGIN,
                               gint(std::size(ARGUMENTS)), 0, ARGUMENTS, nullptr);
    }
}

// One gegl_buffer_get of the drawable and one gegl_buffer_set into its shadow, both in the
// drawable's own format.
void roundTripGegl(gint32 drawable, const Area& area) {
    g_setenv("GEGL_PATH", "/nonexistent/zedova-gimp-needs-no-gegl-operations", TRUE);
    g_setenv("BABL_INHIBIT_CACHE", "1", TRUE);
    gegl_init(nullptr, nullptr);
    const Babl* format = gimp_drawable_get_format(drawable);
    const size_t stride = size_t(area.width) * size_t(babl_format_get_bytes_per_pixel(format));
    std::vector<uint8_t> pixels(stride * size_t(area.height));
    const GeglRectangle rectangle{area.x, area.y, area.width, area.height};
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    gegl_buffer_get(buffer, &rectangle, 1.0, format, pixels.data(), gint(stride), GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    gegl_buffer_set(shadow, &rectangle, 0, format, pixels.data(), gint(stride));
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
}

// As zedova-gimp reads and writes an 8-bit RGB or grey drawable.
bool roundTripTiles(gint32 drawable, const Area& area) {
    const bool alpha = gimp_drawable_has_alpha(drawable);
    const bool rgb = gimp_drawable_is_rgb(drawable);
    const std::string name =
        std::string(rgb ? (alpha ? "R'G'B'A" : "R'G'B'") : (alpha ? "Y'A" : "Y'")) + " u8";
    const int bytes = (rgb ? 3 : 1) + (alpha ? 1 : 0);
    const PixelRoute route = routeFor(drawable, name, bytes);
    if (route.babl != nullptr) {
        return false; // not the drawable's own bytes: the filter's route would convert
    }
    // In memory as the plug-in holds it, not set to zeros first.
    const size_t stride = size_t(area.width) * size_t(bytes);
    const core::PixelBuffer pixels = core::allocatePixels(stride * size_t(area.height));
    readPixels(drawable, route, area, pixels.get(), stride);
    ShadowWriter writer(drawable, route, area, pixels.get(), stride);
    writer.write();
    return true;
}

GimpParam reply[1];

void run(const gchar* name, gint count, const GimpParam* params, gint* replyCount,
         GimpParam** replyValues) {
    reply[0].type = GIMP_PDB_STATUS;
    reply[0].data.d_status = GIMP_PDB_SUCCESS;
    *replyCount = 1;
    *replyValues = reply;
    if (count < 3) {
        reply[0].data.d_status = GIMP_PDB_CALLING_ERROR;
        return;
    }
    const gint32 image = params[1].data.d_image;
    const gint32 drawable = params[2].data.d_drawable;
    Area area;
    if (!gimp_drawable_mask_intersect(drawable, &area.x, &area.y, &area.width, &area.height)) {
        return;
    }
    if (std::string(name) == FLOOR_GEGL) {
        roundTripGegl(drawable, area);
    } else if (!roundTripTiles(drawable, area)) {
        reply[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
        return;
    }
    gimp_image_undo_group_start(image);
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_image_undo_group_end(image);
    gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
}

} // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

MAIN()
