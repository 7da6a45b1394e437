// The module's listing from its resources and its export table.
#include "core/module_listing.h"

#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <algorithm>

namespace core {

namespace {

// The zero-terminated text at `offset` of resource "type" 1, at most `length` bytes.
std::string resourceText(win16::HINSTANCE instance, const char* type, uint32_t offset,
                         uint32_t length, std::string& error) {
    win16::HRSRC found = win16::FindResource(instance, uint16_t(1), type);
    if (found == win16::HRSRC{}) {
        error = std::string("the module has no \"") + type + "\" resource 1";
        return "";
    }
    uint32_t size = win16::SizeofResource(instance, found);
    win16::HGLOBAL loaded = win16::LoadResource(instance, found);
    // The whole range has to lie inside the resource, even when the text ends sooner: a name read
    // at offset 2 with length 10 needs at least 12 bytes.
    if (loaded == win16::HGLOBAL{} || size < offset + length) {
        error = std::string("the module's \"") + type + "\" resource 1 is too short";
        return "";
    }
    const std::byte* bytes = win16::resolveFar(win16::LockResource(loaded), size);
    // Copied before the resource is released, since `bytes` points into it. A text that fills all
    // `length` bytes needs no zero: find then gives npos and substr keeps everything.
    std::string text(reinterpret_cast<const char*>(bytes) + offset, length);
    win16::FreeResource(loaded);
    return text.substr(0, text.find('\0'));
}

} // namespace

// resourceText reports failure through `error` alone, because an empty text is also a valid
// result. `error` therefore has to start out empty and be tested after each read.
Expected<ModuleListing> readListing(const LoadedModule& module) {
    ModuleListing listing;
    std::string error;
    listing.category = resourceText(module.instance, "PIMI", 2, 8, error);
    // Skipped after a failed first read, so the message names the first resource that is missing.
    if (error.empty()) {
        listing.name = resourceText(module.instance, "_Q7FM", 2, 10, error);
    }
    const win16::ModuleImage* image = win16::moduleImage(module.instance);
    if (!error.empty()) {
        return makeError(ErrorKind::damaged, error);
    }
    if (!image) {
        return makeError(ErrorKind::damaged, "no module image");
    }
    // A std::string must not be built from a null pointer, so an absent name or description
    // becomes "".
    listing.module = image->moduleName ? image->moduleName : "";
    listing.description = image->description ? image->description : "";
    listing.exports.clear();
    for (uint16_t i = 0; i < image->exportCount; ++i) {
        const win16::ModuleExport& entry = image->exports[i];
        listing.exports.push_back({entry.ordinal, entry.name ? entry.name : ""});
    }
    // The table may come in any order. Entries with equal ordinals end up in no particular order,
    // as std::sort is not stable.
    std::sort(listing.exports.begin(), listing.exports.end(),
              [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
    return listing;
}

} // namespace core
