// Window properties: 16-bit values kept under a name on a window.
#include "win16/user/window.h"
#include "win16/user/window_table.h"

namespace win16 {

// Stores, reads and removes 16-bit values in a window's own name map; setting an existing name
// replaces its value.
bool SetProp(HWND handle, const char* name, uint16_t value) {
    Window* window = findWindow(handle);
    if (window == nullptr || name == nullptr) {
        return false;
    }
    window->properties[name] = value;
    return true;
}

uint16_t GetProp(HWND handle, const char* name) {
    const Window* window = findWindow(handle);
    if (window == nullptr || name == nullptr) {
        return 0;
    }
    auto found = window->properties.find(name);
    // A stored 0 and a missing name give the same answer, so callers cannot tell them apart.
    return found == window->properties.end() ? 0 : found->second;
}

// Returns the value it removed, or 0 when there was none to remove.
uint16_t RemoveProp(HWND handle, const char* name) {
    Window* window = findWindow(handle);
    if (window == nullptr || name == nullptr) {
        return 0;
    }
    auto found = window->properties.find(name);
    if (found == window->properties.end()) {
        return 0;
    }
    uint16_t value = found->second;
    window->properties.erase(found);
    return value;
}

} // namespace win16
