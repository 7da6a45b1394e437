// `zedova info`: the module's listing from its resources and its export table.
#include "cli/commands.h"
#include "core/module_listing.h"

#include <cstdio>

namespace core {

// Opens the module, reads its listing and prints the fields and then the exports on stdout. Each
// of the two steps can end the command early: its error goes through failureOf and reportError,
// and the status comes back before anything is printed on stdout.
int runInfo(const CommandLine& line) {
    std::string path = modulePath(line.modulePath);
    LoadedModule module;
    if (Expected<void> opened = openModule(path, module); !opened) {
        const Failure failure = failureOf(opened.error());
        return reportError(failure.message, failure.status);
    }
    const Expected<ModuleListing> read = readListing(module);
    if (!read) {
        // With the path as subject, an error that names no field reads "path: message".
        const Failure failure = failureOf(read.error(), path);
        return reportError(failure.message, failure.status);
    }
    const ModuleListing& listing = *read;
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
