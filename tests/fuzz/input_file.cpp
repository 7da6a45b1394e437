// The fuzz input as a memory file, so the readers open it by path as they open any other.
#include "tests/fuzz/input_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zedova::fuzz {

std::string inputAsFile(const uint8_t* data, size_t size) {
    static const int descriptor = memfd_create("zedova-fuzz-input", MFD_CLOEXEC);
    if (descriptor < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    if (ftruncate(descriptor, 0) != 0) {
        std::perror("ftruncate");
        std::abort();
    }
    for (size_t done = 0; done < size;) {
        const ssize_t written = pwrite(descriptor, data + done, size - done, off_t(done));
        if (written <= 0) {
            std::perror("pwrite");
            std::abort();
        }
        done += size_t(written);
    }
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace zedova::fuzz
