// What a module carries for the loader: its names, exports and resources. Every module
// defines WIN16_MODULE_IMAGE with C linkage; LoadLibrary looks it up by that name.
#pragma once

#include "win16/kernel/handles.h"

#include <cstdint>

namespace win16 {

// A resource type or name: an integer id, or a string when `name` is not null.
struct ResourceName {
    uint16_t id = 0;
    const char* name = nullptr;

    constexpr ResourceName(uint16_t number) : id(number) {}
    constexpr ResourceName(const char* text) : name(text) {}
};

constexpr uint16_t RT_DIALOG = 5;
constexpr uint16_t RT_STRING = 6;

struct ModuleExport {
    uint16_t ordinal;
    const char* name;
    void (*address)(); // cast back to its own signature by whoever calls it
};

struct ModuleResource {
    ResourceName type;
    ResourceName name;
    const void* bytes;
    uint32_t size;
};

struct ModuleImage {
    const char* moduleName;  // "ZIZODAD7"
    const char* description; // the module description string
    // Run once by LoadLibrary with the new instance handle; 0 makes the load fail.
    int16_t (*startup)(HINSTANCE instance);
    const ModuleExport* exports;
    uint16_t exportCount;
    const ModuleResource* resources;
    uint16_t resourceCount;
};

} // namespace win16

#define WIN16_MODULE_IMAGE_SYMBOL "WIN16_MODULE_IMAGE"
