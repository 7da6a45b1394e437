// The module's listing, read from its resources and its export table: what `zedova info` prints
// and what the other hosts show of the module.
#pragma once

#include "core/module_loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct ListedExport {
    uint16_t ordinal = 0;
    std::string name;
};

struct ModuleListing {
    std::string module;                // the module image's name, e.g. "ZIZODAD7"
    std::string description;           // its description line
    std::string category;              // the menu it goes in ("PIMI" resource 1)
    std::string name;                  // its menu entry ("_Q7FM" resource 1)
    std::vector<ListedExport> exports; // by ordinal
};

// Reads the listing of a loaded module; a damaged error says what is missing from it.
Expected<ModuleListing> readListing(const LoadedModule& module);

} // namespace core
