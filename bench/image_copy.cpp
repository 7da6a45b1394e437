// Reads an image file and writes it again, as `zedova apply` does around the filter: the floor of a
// run.
#include "core/image.h"
#include "core/tile_workers.h"

#include <cstdio>

// Usage: image_copy IN OUT. The output keeps the input's encoding where the formats match,
// metadata included, through the same readers and writers, temporary file and rename; the
// reader and the writer take as many threads as apply gives them ($ZEDOVA_THREADS, else every
// core).
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    core::Expected<core::ImageLimits> process = core::processImageLimits();
    if (!process) {
        std::fprintf(stderr, "%s\n", process.error().message.c_str());
        return 2;
    }
    core::ImageLimits limits = *process;
    limits.threads = core::threadCount(0);
    core::Image image;
    std::vector<std::string> warnings;
    if (core::Expected<void> read = core::readImage(argv[1], image, warnings, limits); !read) {
        const std::string error = read.error().message;
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    image.encoding = core::encodingFor(core::formatFromExtension(argv[2]), image.encoding);
    if (core::Expected<void> written = core::writeImage(argv[2], image, limits.threads); !written) {
        std::fprintf(stderr, "%s: %s\n", argv[2], written.error().message.c_str());
        return 1;
    }
    return 0;
}
