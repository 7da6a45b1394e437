// `zedova info`: the module's listing from its resources and its export table.
#include "cli/commands.h"
#include "core/module_listing.h"

#include <cstdio>

namespace core {

int runInfo(const CommandLine& line) {
    std::string path = modulePath(line.modulePath);
    LoadedModule module;
    if (std::string error = loadModule(path, module); !error.empty()) {
        return reportError(error);
    }
    ModuleListing listing;
    if (std::string error = readListing(module, listing); !error.empty()) {
        return reportError(path + ": " + error);
    }
    std::printf("Module:      %s\n", listing.module.c_str());
    std::printf("Description: %s\n", listing.description.c_str());
    std::printf("Category:    %s\n", listing.category.c_str());
    std::printf("Name:        %s\n", listing.name.c_str());
    std::printf("Exports:\n");
    for (const ListedExport& entry : listing.exports) {
        std::printf("  %3u  %s\n", unsigned(entry.ordinal), entry.name.c_str());
    }
    return 0;
}

} // namespace core
