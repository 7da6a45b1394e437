// What a module carries for the loader: its names, exports and resources. Every module
// defines WIN16_MODULE_IMAGE with C linkage; LoadLibrary looks it up by that name:
//     WIN16_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE();
#pragma once

#include "win16/kernel/handles.h"

#include <cstdint>

// Marks a module's exported C routine: modules build with hidden visibility.
#define WIN16_EXPORT extern "C" __attribute__((visibility("default")))

namespace win16 {

// A resource type or name: an integer id, or a string when `name` is not null. Strings match
// without regard to case; an integer never matches a string.
struct ResourceName {
    uint16_t id = 0;
    const char* name = nullptr;

    constexpr ResourceName(uint16_t number) : id(number) {}
    constexpr ResourceName(const char* text) : name(text) {}
};

constexpr uint16_t RT_DIALOG = 5;
// The string table: one resource per string, of type RT_STRING, named by the string's id, whose
// bytes are the text without a terminating zero (LoadString adds it).
constexpr uint16_t RT_STRING = 6;

// An export. Names match exactly (case counts); ordinals are 1 or more.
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
    // Run once by LoadLibrary with the new instance handle; 0 makes the load fail. May be null.
    int16_t (*startup)(HINSTANCE instance);
    const ModuleExport* exports;
    uint16_t exportCount;
    const ModuleResource* resources;
    uint16_t resourceCount;
};

} // namespace win16

#define WIN16_MODULE_IMAGE_SYMBOL "WIN16_MODULE_IMAGE"
