/* zedova:ripple, the filter module as a GEGL operation: its properties, keys and regions. */
#include "ripple_run.h"
#include "ripple_values.h"

#include <gegl-plugin.h>
#include <gegl.h>
#include <libintl.h>

#ifdef GEGL_PROPERTIES

/* The property list is gegl-op.h's macros, a property a paragraph, kept out of clang-format. */
/* clang-format off */

/* Values in the module's record order: around 0, out 1, pond 2. */
enum_start (zedova_ripple_mode)
  enum_value (ZEDOVA_RIPPLE_MODE_AROUND, "around", "Around")
  enum_value (ZEDOVA_RIPPLE_MODE_OUT, "out", "Out")
  enum_value (ZEDOVA_RIPPLE_MODE_POND, "pond", "Pond")
enum_end (ZedovaRippleMode)

enum_start (zedova_ripple_interpolation)
  enum_value (ZEDOVA_RIPPLE_NEAREST, "nearest", "Nearest")
  enum_value (ZEDOVA_RIPPLE_BILINEAR, "bilinear", "Bilinear")
  enum_value (ZEDOVA_RIPPLE_BICUBIC, "bicubic", "Bicubic")
enum_end (ZedovaRippleInterpolation)

property_enum (mode, "Mode", ZedovaRippleMode, zedova_ripple_mode, ZEDOVA_RIPPLE_MODE_POND)
  description ("Around the centre, out from the centre, or pond ripples")

property_int (amount, "Amount", ZEDOVA_RIPPLE_AMOUNT_DEFAULT)
  description ("Strength; the sign gives the direction")
  value_range (ZEDOVA_RIPPLE_AMOUNT_LOWEST, ZEDOVA_RIPPLE_AMOUNT_HIGHEST)

property_int (ridges, "Ridges", ZEDOVA_RIPPLE_RIDGES_DEFAULT)
  description ("Number of ridges")
  value_range (ZEDOVA_RIPPLE_RIDGES_LOWEST, ZEDOVA_RIPPLE_RIDGES_HIGHEST)

property_enum (interpolation, "Interpolation", ZedovaRippleInterpolation,
               zedova_ripple_interpolation, ZEDOVA_RIPPLE_BILINEAR)
  description ("How pixels between the stored ones are sampled")

/* clang-format on */

#else

#define GEGL_OP_FILTER
#define GEGL_OP_NAME ripple
#define GEGL_OP_C_SOURCE ripple_op.c

#include "gegl-op.h"

/* The ripple's centre and size are the selection's: the input's whole extent. */
static const GeglRectangle* whole_input(GeglOperation* operation) {
    return gegl_operation_source_get_bounding_box(operation, "input");
}

static void prepare(GeglOperation* operation) {
    const Babl* format = zedova_ripple_format(gegl_operation_get_source_format(operation, "input"));
    gegl_operation_set_format(operation, "input", format);
    gegl_operation_set_format(operation, "output", format);
}

static GeglRectangle get_required_for_output(GeglOperation* operation, const gchar* input_pad,
                                             const GeglRectangle* roi) {
    const GeglRectangle* whole = whole_input(operation);
    return whole ? *whole : *roi;
}

/* One run makes the whole extent, which GEGL keeps and hands out in chunks. */
static GeglRectangle get_cached_region(GeglOperation* operation, const GeglRectangle* roi) {
    const GeglRectangle* whole = whole_input(operation);
    return whole ? *whole : *roi;
}

static gboolean process(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output,
                        const GeglRectangle* result, gint level) {
    GeglProperties* o = GEGL_PROPERTIES(operation);
    const GeglRectangle* whole = whole_input(operation);
    ZedovaRippleValues values = {o->mode, o->amount, o->ridges, o->interpolation};
    gchar* error;

    /* GEGL has no error of an operation to pass on: the reason is a warning, the output the
       input as it came. */
    error = zedova_ripple_process(operation, input, output, whole ? whole : result,
                                  gegl_operation_get_format(operation, "output"), &values);
    if (error) {
        g_warning("zedova:ripple: %s", error);
        g_free(error);
        return FALSE;
    }
    return TRUE;
}

static void gegl_op_class_init(GeglOpClass* klass) {
    GeglOperationClass* operation_class = GEGL_OPERATION_CLASS(klass);
    GeglOperationFilterClass* filter_class = GEGL_OPERATION_FILTER_CLASS(klass);

    operation_class->prepare = prepare;
    operation_class->get_required_for_output = get_required_for_output;
    operation_class->get_cached_region = get_cached_region;
    /* The core shares the run among threads itself; GEGL calls once, for the whole extent. */
    operation_class->threaded = FALSE;
    filter_class->process = process;

    gegl_operation_class_set_keys(
        operation_class, "name", "zedova:ripple", "title", "Zedova", "categories", "distort",
        "description",
        "Ripples the image around, out from or like a pond about its centre, by the Zedova "
        "filter module run in process. 8-bit images are filtered at 8 bits, every other "
        "precision through the 16-bit path (float and half are converted to 16 bits and back).",
        "gimp:menu-path", "<Image>/Filters/Distorts", "gimp:menu-label", "Zedova...", NULL);
}

#endif
