/* A benchmark peer: the same kind of ripple as a lazy libvips map through vips_mapim, all threads.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

/* Usage: vips_ripple IN.tif OUT.tif MODE AMOUNT RIDGES
 *   MODE 0 turns each pixel about the centre, 1 moves it along its ray, 2 shifts it along the
 *   diagonal. The profile is e (1 - cos(2 pi ridges e)), e falling linearly from 1 at the centre
 *   to 0 at half the larger side, in a frame where the shorter side is stretched to the longer.
 *   Every step is a libvips operation: nothing is computed until the save pulls the rows through
 *   vips_mapim (bilinear) on libvips' worker threads. */

/* Every image made is released at the end; the pipeline holds references of its own. */
static VipsImage* made[64];
static int madeCount = 0;

/* keep(call(..., &image), &image): the image is read once the call has made it. */
static VipsImage* keep(int failed, VipsImage** image) {
    if (failed || madeCount == 64) {
        vips_error_exit("cannot build the map");
    }
    made[madeCount++] = *image;
    return *image;
}

static VipsImage* linear1(VipsImage* in, double a, double b) {
    VipsImage* out = NULL;
    return keep(vips_linear1(in, &out, a, b, NULL), &out);
}
static VipsImage* multiply(VipsImage* a, VipsImage* b) {
    VipsImage* out = NULL;
    return keep(vips_multiply(a, b, &out, NULL), &out);
}
static VipsImage* divide(VipsImage* a, VipsImage* b) {
    VipsImage* out = NULL;
    return keep(vips_divide(a, b, &out, NULL), &out);
}
static VipsImage* add(VipsImage* a, VipsImage* b) {
    VipsImage* out = NULL;
    return keep(vips_add(a, b, &out, NULL), &out);
}
static VipsImage* subtract(VipsImage* a, VipsImage* b) {
    VipsImage* out = NULL;
    return keep(vips_subtract(a, b, &out, NULL), &out);
}
/* vips_math's sine and cosine take degrees. */
static VipsImage* math(VipsImage* in, VipsOperationMath operation) {
    VipsImage* out = NULL;
    return keep(vips_math(in, &out, operation, NULL), &out);
}

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) {
        vips_error_exit(NULL);
    }
    if (argc != 6) {
        fprintf(stderr, "usage: %s IN.tif OUT.tif MODE AMOUNT RIDGES\n", argv[0]);
        return 2;
    }
    const int mode = atoi(argv[3]);
    const double amount = atof(argv[4]);
    const double ridges = atof(argv[5]);

    VipsImage* in = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_RANDOM, NULL);
    keep(in == NULL, &in);
    const int width = in->Xsize, height = in->Ysize;
    const double centreX = width / 2, centreY = height / 2;
    /* The circular frame's stretch of each axis, and the ripples' extent in it [pixels]. */
    const double stretchX = width < height ? (double)height / width : 1.0;
    const double stretchY = width > height ? (double)width / height : 1.0;
    const double extent = (width > height ? width : height) / 2.0;

    VipsImage *xy = NULL, *x = NULL, *y = NULL, *r = NULL, *magnitude = NULL;
    keep(vips_xyz(&xy, width, height, NULL), &xy);
    keep(vips_extract_band(xy, &x, 0, NULL), &x);
    keep(vips_extract_band(xy, &y, 1, NULL), &y);
    VipsImage* dx = linear1(x, stretchX, -centreX * stretchX);
    VipsImage* dy = linear1(y, stretchY, -centreY * stretchY);
    keep(vips_pow_const1(add(multiply(dx, dx), multiply(dy, dy)), &r, 0.5, NULL), &r);
    VipsImage* e = linear1(r, -1 / extent, 1);
    keep(vips_abs(e, &magnitude, NULL), &magnitude);
    e = linear1(add(e, magnitude), 0.5, 0); /* max(e, 0) */
    VipsImage* wave = linear1(math(linear1(e, 360 * ridges, 0), VIPS_OPERATION_MATH_COS), -1, 1);
    VipsImage* profile = multiply(e, wave);

    VipsImage *nx, *ny;
    if (mode == 0) {
        VipsImage* turn = linear1(profile, -amount / 57 * 180 / M_PI, 0); /* [degrees] */
        VipsImage* sine = math(turn, VIPS_OPERATION_MATH_SIN);
        VipsImage* cosine = math(turn, VIPS_OPERATION_MATH_COS);
        nx = subtract(multiply(dx, cosine), multiply(dy, sine));
        ny = add(multiply(dx, sine), multiply(dy, cosine));
    } else if (mode == 1) {
        /* The source lies 2 amount profile / 8 pixels nearer the centre along the ray. */
        VipsImage* k =
            linear1(divide(linear1(profile, 2 * amount / 8, 0), linear1(r, 1, 1e-9)), -1, 1);
        nx = multiply(dx, k);
        ny = multiply(dy, k);
    } else {
        VipsImage* shift = linear1(profile, amount, 0);
        nx = add(dx, shift);
        ny = add(dy, shift);
    }
    VipsImage *index = NULL, *out = NULL, *narrow = NULL;
    keep(vips_bandjoin2(linear1(nx, 1 / stretchX, centreX), linear1(ny, 1 / stretchY, centreY),
                        &index, NULL),
         &index);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    keep(vips_mapim(in, &out, index, "interpolate", bilinear, NULL), &out);
    keep(vips_cast(out, &narrow, in->BandFmt, NULL), &narrow);
    if (vips_tiffsave(narrow, argv[2], "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, NULL)) {
        vips_error_exit(NULL);
    }
    g_object_unref(bilinear);
    while (madeCount > 0) {
        g_object_unref(made[--madeCount]);
    }
    vips_shutdown();
    return 0;
}
