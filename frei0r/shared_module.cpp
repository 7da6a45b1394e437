// The module shared by the instances, and the lock every run holds.
#include "frei0r/shared_module.h"

#include "win16/platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace zedova_frei0r {

namespace {

std::mutex platformLock;
// Under platformLock. Made at the first frame, unloaded and deleted with the last instance; not
// a static: a host that exits with an instance alive would unload it at exit after the
// platform's own tables, made later and so destroyed first.
core::LoadedModule* loaded = nullptr;
// The filter's own platform, under platformLock: made and installed with the module, deleted
// (and so uninstalled) after it. Were another host's module loaded in the process, the install
// is refused and that host's platform serves, its claim keeping runs one at a time.
win16::Platform* ownPlatform = nullptr;
int instances = 0; // under platformLock

} // namespace

std::unique_lock<std::mutex> holdPlatform() {
    return std::unique_lock<std::mutex>(platformLock);
}

std::string sharedModule(const core::LoadedModule*& module) {
    module = nullptr;
    if (!loaded) {
        ownPlatform = new win16::Platform;
        win16::installPlatform(ownPlatform);
        loaded = new core::LoadedModule;
    }
    if (!loaded->entry) {
        if (core::Expected<void> opened = core::openModule(modulePathBesidePlugin(), *loaded);
            !opened) {
            return opened.error().message;
        }
    }
    module = loaded;
    return "";
}

void instanceMade() {
    const auto hold = holdPlatform();
    ++instances;
}

void instanceGone() {
    const auto hold = holdPlatform();
    if (--instances == 0) {
        delete loaded; // unloads the module
        loaded = nullptr;
        delete ownPlatform;
        ownPlatform = nullptr;
    }
}

std::string modulePathBesidePlugin() {
    if (const char* given = std::getenv("ZEDOVA_MODULE"); given && given[0]) {
        return given;
    }
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&modulePathBesidePlugin), &self) || !self.dli_fname) {
        return "ZIZODAD7.so";
    }
    const std::string path = self.dli_fname;
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    const std::string installed = folder + "../zedova/ZIZODAD7.so";
    if (access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
    return folder + "../ZIZODAD7.so";
}

} // namespace zedova_frei0r
