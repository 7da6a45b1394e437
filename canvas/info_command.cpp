// `zedova info`: the module's listing from its resources and its export table.
#include "canvas/commands.h"
#include "canvas/module_loader.h"

#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace canvas {

namespace {

// The zero-terminated text at `offset` of resource "type" 1, at most `length` bytes.
std::string resourceText(win16::HINSTANCE instance, const char* type, uint32_t offset,
                         uint32_t length, std::string& error) {
    // Both the resource's id and its type must match; the id is the number 1 and the type is a
    // string.
    win16::HRSRC found = win16::FindResource(instance, uint16_t(1), type);
    if (found == win16::HRSRC{}) {
        error = std::string("the module has no \"") + type + "\" resource 1";
        return "";
    }
    uint32_t size = win16::SizeofResource(instance, found);
    win16::HGLOBAL loaded = win16::LoadResource(instance, found);
    // The whole field must lie inside the resource: 8 bytes at offset 2 need a size of at least
    // 10.
    if (loaded == win16::HGLOBAL{} || size < offset + length) {
        error = std::string("the module's \"") + type + "\" resource 1 is too short";
        return "";
    }
    const std::byte* bytes = win16::resolveFar(win16::LockResource(loaded), size);
    std::string text(reinterpret_cast<const char*>(bytes) + offset, length);
    win16::FreeResource(loaded);
    // Without a zero byte find() gives npos, and substr() then keeps the full `length` bytes.
    return text.substr(0, text.find('\0'));
}

} // namespace

// Loads the module without running its filter, collects two resource texts and the export table,
// and prints them once everything has been found, so a failure leaves no partial listing on
// stdout.
int runInfo(const CommandLine& line) {
    std::string path = modulePath(line.modulePath);
    LoadedModule module;
    if (std::string error = loadModule(path, module); !error.empty()) {
        return reportError(error);
    }
    std::string error;
    std::string category = resourceText(module.instance, "PIMI", 2, 8, error);
    // Looked up only if the category was found, so that the first error is the one reported.
    std::string name = error.empty() ? resourceText(module.instance, "_Q7FM", 2, 10, error) : "";
    const win16::ModuleImage* image = win16::moduleImage(module.instance);
    if (!error.empty() || !image) {
        unloadModule(module);
        return reportError(path + ": " + (error.empty() ? "no module image" : error));
    }
    // A copy is sorted, which leaves the module's own table in its order.
    std::vector<win16::ModuleExport> exports(image->exports, image->exports + image->exportCount);
    std::sort(exports.begin(), exports.end(),
              [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });

    std::printf("Module:      %s\n", image->moduleName);
    std::printf("Description: %s\n", image->description);
    std::printf("Category:    %s\n", category.c_str());
    std::printf("Name:        %s\n", name.c_str());
    std::printf("Exports:\n");
    for (const auto& entry : exports) {
        std::printf("  %3u  %s\n", unsigned(entry.ordinal), entry.name);
    }
    // The printed names and description are pointers into the module's image, so the module has to
    // stay loaded until the last line is out.
    unloadModule(module);
    return 0;
}

} // namespace canvas
