// LoadString: a module's string table entry copied out with a terminating zero.
#include "win16/kernel/loaded_resources.h"
#include "win16/kernel/modules.h"

#include <algorithm>
#include <cstring>

namespace win16 {

int LoadString(HINSTANCE instance, uint16_t id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    // Read straight from the image: a string needs no block of its own.
    const ModuleResource* entry =
        detail::resourceEntry(instance, FindResource(instance, id, RT_STRING));
    if (entry == nullptr)
        return 0;
    const size_t length = std::min<size_t>(entry->size, size_t(size - 1));
    std::memcpy(buffer, entry->bytes, length);
    buffer[length] = '\0';
    return int(length);
}

} // namespace win16
