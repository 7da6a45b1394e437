// zedova-gegl-time: times zedova:ripple in a GEGL graph on the pixels of an image file, for
// gegl_compare.py. The file is read and put in a GeglBuffer first (not timed); each round is
// one render of the whole graph into a new buffer of the input's format, as an editor renders a
// filter into its layer's buffer: the operation's read of its input, the run and its write of
// the result, and GEGL's copy out of the operation's cache.
// usage: zedova-gegl-time IMAGE MODE AMOUNT [ROUNDS]   (GEGL_PATH must reach the operation)
#include "core/image.h"

#include <gegl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* formatOf(const core::Image& image) {
    if (image.colour != core::ColourKind::rgb) {
        return nullptr;
    }
    if (image.bytesPerSample == 2) {
        return image.hasAlpha ? "R'G'B'A u16" : "R'G'B' u16";
    }
    return image.hasAlpha ? "R'G'B'A u8" : "R'G'B' u8";
}

// One render of `buffer` through the operation; its seconds, or a negative number on failure.
double render(GeglBuffer* buffer, const Babl* format, const char* mode, int amount) {
    const GeglRectangle* extent = gegl_buffer_get_extent(buffer);
    GeglNode* graph = gegl_node_new();
    GeglNode* source =
        gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
    GeglNode* ripple = gegl_node_new_child(graph, "operation", "zedova:ripple", nullptr);
    GParamSpec* param = gegl_node_find_property(ripple, "mode");
    GEnumValue* value =
        param ? g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(param)->enum_class, mode) : nullptr;
    if (!value) {
        g_object_unref(graph);
        return -1;
    }
    gegl_node_set(ripple, "mode", value->value, "amount", amount, nullptr);
    gegl_node_link(source, ripple);
    GeglBuffer* result = gegl_buffer_new(extent, format);
    const auto started = std::chrono::steady_clock::now();
    gegl_node_blit_buffer(ripple, result, extent, 0, GEGL_ABYSS_NONE);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    g_object_unref(result);
    g_object_unref(graph);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: zedova-gegl-time IMAGE MODE AMOUNT [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
    core::Image image;
    std::vector<std::string> warnings;
    if (core::Expected<void> read = core::readImage(argv[1], image, warnings); !read) {
        const std::string error = read.error().message;
        std::fprintf(stderr, "zedova-gegl-time: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const char* name = formatOf(image);
    if (!name) {
        std::fprintf(stderr, "zedova-gegl-time: %s is not an RGB image\n", argv[1]);
        return 1;
    }
    gegl_init(&argc, &argv);
    if (!gegl_has_operation("zedova:ripple")) {
        std::fprintf(stderr, "zedova-gegl-time: GEGL finds no zedova:ripple (GEGL_PATH?)\n");
        return 1;
    }
    const Babl* format = babl_format(name);
    const GeglRectangle extent = {0, 0, image.width, image.height};
    GeglBuffer* buffer = gegl_buffer_new(&extent, format);
    gegl_buffer_set(buffer, &extent, 0, format, image.pixels.get(), gint(image.stride()));
    image = core::Image{};
    // A first render of a small buffer, untimed: the module's and GEGL's own first-use costs.
    const GeglRectangle small = {0, 0, 64, 64};
    GeglBuffer* warm = gegl_buffer_new(&small, format);
    render(warm, format, argv[2], std::atoi(argv[3]));
    g_object_unref(warm);
    int status = 0;
    for (int round = 0; round < rounds; ++round) {
        const double seconds = render(buffer, format, argv[2], std::atoi(argv[3]));
        if (seconds < 0) {
            std::fprintf(stderr, "zedova-gegl-time: no mode %s\n", argv[2]);
            status = 1;
            break;
        }
        std::printf("render %.4f s\n", seconds);
    }
    g_object_unref(buffer);
    gegl_exit();
    return status;
}
