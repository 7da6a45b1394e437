// Resources of loaded modules: finding them by type and name, loading copies into blocks.
#include "win16/kernel/kernel_state.h"
#include "win16/kernel/loaded_resources.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <cstring>
#include <map>

namespace win16 {

namespace {

using namespace kernel;

// Loaded resources by the handle of their block.
std::map<uint16_t, LoadedResource>& loadedResources() {
    return kernelState().loadedResources;
}

// Folds only A to Z, whatever the locale; other bytes compare as they are.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameName(const ResourceName& a, const ResourceName& b) {
    // With an integer on either side, both names must be null and the ids equal, so a string never
    // matches a number.
    if (a.name == nullptr || b.name == nullptr)
        return a.name == b.name && a.id == b.id;
    const char* x = a.name;
    const char* y = b.name;
    for (; *x != '\0' && *y != '\0'; ++x, ++y)
        if (lowerAscii(*x) != lowerAscii(*y))
            return false;
    // The loop stops at the first terminator, so the names match only if both end there: "ABC"
    // against "ab" leaves 'C' against zero and fails.
    return *x == *y;
}

} // namespace

HRSRC FindResource(HINSTANCE instance, ResourceName name, ResourceName type) {
    const ModuleImage* image = moduleImage(instance);
    if (image == nullptr)
        return HRSRC{};
    for (uint16_t i = 0; i < image->resourceCount; ++i)
        if (sameName(image->resources[i].type, type) && sameName(image->resources[i].name, name))
            return HRSRC{uint16_t(i + 1)};
    return HRSRC{};
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
    const ModuleResource* found = detail::resourceEntry(instance, resource);
    if (found == nullptr)
        return HGLOBAL{};
    // The map is keyed by block handle, so an earlier load is found by walking it for the same
    // instance and resource.
    for (auto& [block, loaded] : loadedResources()) {
        if (loaded.instance == instance && loaded.resource == resource) {
            ++loaded.uses;
            return HGLOBAL{block};
        }
    }
    // An empty resource still gets a block, of one zero byte, so that it can be locked.
    const uint32_t bytes = found->size == 0 ? 1 : found->size;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == HGLOBAL{})
        return HGLOBAL{};
    // An empty resource may have no bytes to copy from. One copy is enough even over 64 KB,
    // because a block's memory is contiguous behind its selectors.
    if (found->size != 0)
        std::memcpy(resolveFar(FarPtr(handleValue(block), 0), found->size), found->bytes,
                    found->size);
    loadedResources()[handleValue(block)] = LoadedResource{instance, resource, 1};
    return block;
}

FarPtr LockResource(HGLOBAL loaded) {
    return GlobalLock(loaded);
}

// Gives the size in the module's table, so an empty resource reports 0 although its block holds 1
// byte.
uint32_t SizeofResource(HINSTANCE instance, HRSRC resource) {
    const ModuleResource* found = detail::resourceEntry(instance, resource);
    return found == nullptr ? 0 : found->size;
}

bool FreeResource(HGLOBAL block) {
    auto found = loadedResources().find(handleValue(block));
    // Blocks that did not come from LoadResource are refused, even when they are valid global
    // handles.
    if (found == loadedResources().end())
        return true;
    // After two loads the first call only lowers the count to 1; the second frees the block and
    // forgets it.
    if (--found->second.uses == 0) {
        GlobalFree(block);
        loadedResources().erase(found);
    }
    return false;
}

namespace detail {

// A resource handle is its index in the module's resource table plus one.
const ModuleResource* resourceEntry(HINSTANCE instance, HRSRC resource) {
    const ModuleImage* image = moduleImage(instance);
    // Handle 3 means entry 2. The index is checked against this module's own count, because the
    // handle may have come from a module with more resources.
    const uint16_t index = uint16_t(handleValue(resource) - 1);
    if (image == nullptr || handleValue(resource) == 0 || index >= image->resourceCount)
        return nullptr;
    return &image->resources[index];
}

// Frees the blocks whatever their use counts, as the module they belong to is going.
void freeLoadedResources(HINSTANCE instance) {
    auto& loaded = loadedResources();
    for (auto it = loaded.begin(); it != loaded.end();) {
        if (it->second.instance == instance) {
            GlobalFree(HGLOBAL{it->first});
            // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
            it = loaded.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace detail

} // namespace win16
