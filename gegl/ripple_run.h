/* The run of zedova:ripple: the operation's whole input through the module, in the core. */
#pragma once

#include <gegl-plugin.h>
#include <gegl.h>

G_BEGIN_DECLS

typedef struct {
    gint mode;   /* ZEDOVA_RIPPLE_AROUND, _OUT or _POND */
    gint amount; /* within the record's range: GEGL's property checks keep it there */
    gint ridges;
    gint interpolation; /* ZEDOVA_RIPPLE_NEAREST, _BILINEAR or _BICUBIC */
} ZedovaRippleValues;

/* The format the run takes an input of `input`'s format in: R'G'B'(A) or Y'(A), keeping the
   input's colour space; u8 for u8 inputs, u16 for every other precision (float and half go
   through the core's 16-bit path). */
const Babl* zedova_ripple_format(const Babl* input);

/* Filters `whole` (the input's extent, the run's selection) of `input` into `output` in
   `format`, one run a process at a time, telling `operation`'s node how far it got (its
   "progress" signal, as GEGL's own operations do). NULL when done, else the reason (g_free it);
   on failure the output holds the input unchanged. */
gchar* zedova_ripple_process(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output,
                             const GeglRectangle* whole, const Babl* format,
                             const ZedovaRippleValues* values);

G_END_DECLS
