// The module table: loading shared objects as modules, their exports, and unloading them.
#include "win16/kernel/modules.h"

#include "win16/kernel/far_procs.h"
#include "win16/kernel/kernel_state.h"
#include "win16/kernel/loaded_resources.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <unistd.h>

namespace win16 {

namespace {

using namespace kernel;

// Opens shared objects as modules and keeps each in the kernel state's module table under its
// instance handle, with its library, its image and a use count. LoadLibrary enters the module
// before running its start-up and takes it out again if that fails. GetProcAddress searches the
// exports of the image that moduleImage finds. At the last use FreeLibrary calls WEP, frees the
// resources, drops the entry and only then closes the library, because WEP's code lies in it.
ModuleTable& table() {
    return kernelState().modules;
}

LoadedModule* findModule(HINSTANCE instance) {
    auto found = table().modules.find(handleValue(instance));
    return found == table().modules.end() ? nullptr : &found->second;
}

// Instance handles go round before they are reused, and never fall below 32.
uint16_t newInstance(ModuleTable& t) {
    // Values below FIRST_INSTANCE would read as load errors. With 40 and 41 loaded and the counter
    // at 40, the result is 42 and the counter moves on to 43.
    while (t.nextInstance < FIRST_INSTANCE || t.modules.count(t.nextInstance) != 0)
        ++t.nextInstance;
    return t.nextInstance++;
}

// Keeps the reason for describeLoadError, as the returned code cannot carry it. `library` is null
// when dlopen itself failed and there is nothing to close.
HINSTANCE notAModule(ModuleTable& t, void* library, const char* reason) {
    t.lastLoadError = reason;
    if (library != nullptr)
        dlclose(library);
    return HINSTANCE{LOAD_NOT_A_MODULE};
}

} // namespace

HINSTANCE LoadLibrary(const char* path) {
    ModuleTable& t = table();
    if (path == nullptr || *path == '\0')
        return HINSTANCE{LOAD_FILE_NOT_FOUND};
    // dlopen would search the library path for a bare name; the platform looks beside us.
    std::string file = std::strchr(path, '/') != nullptr ? path : std::string("./") + path;
    // dlopen returns null both for a missing file and for one it cannot load; this check lets the
    // caller tell them apart.
    if (access(file.c_str(), F_OK) != 0)
        return HINSTANCE{LOAD_FILE_NOT_FOUND};

    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call.
    // RTLD_LOCAL keeps modules' symbols apart, which matters as each defines the same image
    // function.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return notAModule(t, nullptr, reason != nullptr ? reason : "cannot be opened");
    }
    // dlopen gives the same library handle for an object already open, even through another path,
    // so handles are compared and not file names.
    for (auto& [handle, loaded] : t.modules) {
        if (loaded.library == library) {
            dlclose(library); // the table holds one reference for all uses
            ++loaded.uses;
            return HINSTANCE{handle};
        }
    }
    using ImageFunction = const ModuleImage* (*)();
    auto imageFunction = reinterpret_cast<ImageFunction>(dlsym(library, WIN16_MODULE_IMAGE_SYMBOL));
    if (imageFunction == nullptr)
        return notAModule(t, library, "no " WIN16_MODULE_IMAGE_SYMBOL);
    const ModuleImage* image = imageFunction();
    if (image == nullptr)
        return notAModule(t, library, "empty module image");

    const uint16_t instance = newInstance(t);
    // Entered before the start-up runs, so that the start-up can already look up its own exports
    // and resources by `instance`.
    t.modules[instance] = LoadedModule{library, image, 1};
    // A start-up that fails (or faults) leaves nothing behind; WEP is not called.
    auto forget = [&] {
        // The start-up may have loaded resources. Left behind, they would be taken for those of a
        // later module given the same instance handle.
        detail::freeLoadedResources(HINSTANCE{instance});
        t.modules.erase(instance);
        dlclose(library);
        detail::forgetCallerSignatures();
    };
    // A module without a start-up counts as started.
    int16_t started = 1;
    try {
        if (image->startup != nullptr)
            started = image->startup(HINSTANCE{instance});
    } catch (...) {
        forget();
        throw;
    }
    if (started == 0) {
        forget();
        return HINSTANCE{LOAD_STARTUP_FAILED};
    }
    return HINSTANCE{instance};
}

bool loadFailed(HINSTANCE result) {
    return handleValue(result) < 32;
}

std::string describeLoadError(HINSTANCE result, const char* path) {
    std::string text = std::string(path != nullptr ? path : "(null)") + ": ";
    switch (handleValue(result)) {
    case LOAD_FILE_NOT_FOUND:
        return text + "file not found";
    case LOAD_NOT_A_MODULE:
        // The table holds only the latest reason, so ask before another load fails.
        return text + "not a module (" + table().lastLoadError + ")";
    case LOAD_STARTUP_FAILED:
        return text + "the module's start-up failed";
    default:
        return text + "load error " + std::to_string(handleValue(result));
    }
}

void FreeLibrary(HINSTANCE instance) {
    LoadedModule* loaded = findModule(instance);
    if (loaded == nullptr || --loaded->uses > 0)
        return;
    // WEP runs while the module is still in the table, so its instance handle works inside the
    // call.
    if (FARPROC wep = GetProcAddress(instance, "WEP"))
        reinterpret_cast<int16_t (*)(int16_t)>(wep)(WEP_FREE_DLL);
    detail::freeLoadedResources(instance);
    // Copied out first, since the erase destroys the entry `loaded` points to.
    void* library = loaded->library;
    table().modules.erase(handleValue(instance));
    dlclose(library);
    detail::forgetCallerSignatures();
}

FARPROC GetProcAddress(HINSTANCE instance, const char* name) {
    const ModuleImage* image = moduleImage(instance);
    if (image == nullptr || name == nullptr)
        return nullptr;
    // Exports without a name can be reached only by ordinal. If a name occurs twice, the first
    // entry wins.
    for (uint16_t i = 0; i < image->exportCount; ++i)
        if (image->exports[i].name != nullptr && std::strcmp(image->exports[i].name, name) == 0)
            return image->exports[i].address;
    return nullptr;
}

FARPROC GetProcAddress(HINSTANCE instance, uint16_t ordinal) {
    const ModuleImage* image = moduleImage(instance);
    if (image == nullptr || ordinal == 0)
        return nullptr;
    for (uint16_t i = 0; i < image->exportCount; ++i)
        if (image->exports[i].ordinal == ordinal)
            return image->exports[i].address;
    return nullptr;
}

// The image comes from the module's own library, so the pointer must not be used after the last
// FreeLibrary.
const ModuleImage* moduleImage(HINSTANCE instance) {
    LoadedModule* loaded = findModule(instance);
    return loaded == nullptr ? nullptr : loaded->image;
}

} // namespace win16
