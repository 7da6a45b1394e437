// Finding the filter module and loading it through the platform.
#include "canvas/module_loader.h"

#include "win16/kernel/modules.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace canvas {

// Finds the filter module's file, loads it and looks up its entry point. loadModule() fills in a
// LoadedModule that unloadModule() later releases, with `entry` telling whether there is anything
// to release.
std::string modulePath(const std::string& explicitPath) {
    if (!explicitPath.empty()) {
        return explicitPath;
    }
    if (const char* fromEnvironment = std::getenv("ZEDOVA_MODULE");
        fromEnvironment && fromEnvironment[0]) {
        return fromEnvironment;
    }
    char program[PATH_MAX];
    // readlink() adds no terminating zero, so the returned length bounds the text.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return "ZIZODAD7.so";
    }
    std::string path(program, size_t(length));
    // Keeps the slash: /opt/z/zedova gives /opt/z/ZIZODAD7.so.
    return path.substr(0, path.find_last_of('/') + 1) + "ZIZODAD7.so";
}

std::string loadModule(const std::string& path, LoadedModule& module) {
    win16::HINSTANCE instance = win16::LoadLibrary(path.c_str());
    if (win16::loadFailed(instance)) {
        return win16::describeLoadError(instance, path.c_str());
    }
    win16::FARPROC entry = win16::GetProcAddress(instance, uint16_t(1));
    if (!entry) {
        win16::FreeLibrary(instance);
        return path + ": the module exports no ordinal 1 (ENTRYPOINT1)";
    }
    // `module` is touched only after both lookups succeed, so a failure leaves it as it was.
    module.instance = instance;
    module.entry = reinterpret_cast<EntryPoint>(entry);
    if (const win16::ModuleImage* image = win16::moduleImage(instance);
        image && image->moduleName) {
        module.name = image->moduleName;
    }
    return "";
}

void unloadModule(LoadedModule& module) {
    // Clearing `entry` makes a second call do nothing.
    if (module.entry) {
        win16::FreeLibrary(module.instance);
        module.instance = {};
        module.entry = nullptr; // the name stays for messages about the run
    }
}

} // namespace canvas
