// Finding the filter module and loading it through the platform.
#include "core/module_loader.h"

#include "win16/kernel/modules.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

// Chooses the path of the module, loads it, and turns failures of loading and of running into
// Error values. modulePath only picks a path and does not promise that a file is there; openModule
// loads it and fills a LoadedModule. A non-null `entry` marks that object as loaded, and
// unloadModule, which the destructor also calls, goes by it alone. runIntoModule wraps a call so
// that the exceptions it catches come back as errors.
std::string modulePath(const std::string& explicitPath) {
    if (!explicitPath.empty()) {
        return explicitPath;
    }
    if (const char* fromEnvironment = std::getenv("ZEDOVA_MODULE");
        fromEnvironment && fromEnvironment[0]) {
        return fromEnvironment;
    }
    char program[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    // Without a usable link the bare file name is left to the loader.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return "ZIZODAD7.so";
    }
    std::string path(program, size_t(length));
    // The slash is kept: "/opt/bin/tool" gives "/opt/bin/", and the installed path becomes
    // "/opt/bin/../lib/zedova/ZIZODAD7.so".
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // Beside the program in the build folder; in lib/zedova beside bin/ when installed.
    const std::string beside = folder + "ZIZODAD7.so";
    const std::string installed = folder + "../lib/zedova/ZIZODAD7.so";
    // The installed copy is taken only when it exists and none lies beside the program. When
    // neither exists, the path beside the program is returned, and a later load error names that
    // one.
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
    return beside;
}

Expected<void> openModule(const std::string& path, LoadedModule& module) {
    // Releases a module this object already holds, whose handle would otherwise be overwritten and
    // never freed.
    unloadModule(module);
    win16::HINSTANCE instance = win16::LoadLibrary(path.c_str());
    if (win16::loadFailed(instance)) {
        Error error = makeError(ErrorKind::fault, win16::describeLoadError(instance, path.c_str()));
        struct stat info {};
        // The order matters: a folder is recognised before the test for a file that is no module,
        // so it is reported as EISDIR and not as damaged. Whatever matches no case stays a fault.
        if (win16::handleValue(instance) == win16::LOAD_FILE_NOT_FOUND) {
            error.kind = ErrorKind::io;
            error.errnum = ENOENT;
        } else if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            error.kind = ErrorKind::io; // the system reads no module out of a folder
            error.errnum = EISDIR;
        } else if (win16::handleValue(instance) == win16::LOAD_NOT_A_MODULE) {
            error.kind = ErrorKind::damaged;
        }
        return error;
    }
    win16::FARPROC entry = win16::GetProcAddress(instance, uint16_t(1));
    if (!entry) {
        // `module` has not taken over the handle yet, so unloadModule would not free it.
        win16::FreeLibrary(instance);
        return makeError(ErrorKind::fault,
                         path + ": the module exports no ordinal 1 (ENTRYPOINT1)");
    }
    // Set only after the last check that can fail, and both together, because unloadModule frees
    // `instance` only when `entry` is set.
    module.instance = instance;
    module.entry = reinterpret_cast<EntryPoint>(entry);
    if (const win16::ModuleImage* image = win16::moduleImage(instance);
        image && image->moduleName) {
        module.name = image->moduleName;
    }
    return {};
}

LoadedModule::~LoadedModule() {
    unloadModule(*this);
}

void unloadModule(LoadedModule& module) {
    // Clearing `entry` below makes a second call do nothing, so the destructor may follow an
    // explicit unload.
    if (module.entry) {
        win16::FreeLibrary(module.instance);
        module.instance = {};
        module.entry = nullptr; // the name stays for messages about the run
    }
}

// bad_alloc derives from std::exception, so its handler has to come before the general one, or
// running out of memory would be reported as a fault. An exception of a type not listed here
// passes on to the caller.
Expected<void> runIntoModule(const std::string& moduleName, const std::function<void()>& call) {
    try {
        call();
    } catch (const win16::ProtectionFault& fault) {
        return makeError(ErrorKind::fault, protectionFaultText(moduleName, fault));
    } catch (const std::bad_alloc&) {
        return makeError(ErrorKind::outOfMemory, "out of memory");
    } catch (const std::exception& failure) {
        return makeError(ErrorKind::fault, failure.what());
    }
    return {};
}

std::string protectionFaultText(const std::string& moduleName,
                                const win16::ProtectionFault& fault) {
    char text[160];
    // snprintf cuts the text at 159 characters, so a very long module name costs the end of the
    // message.
    std::snprintf(
        text, sizeof text, "%s made a protection fault (far pointer %04X:%04X, %" PRIu32 " bytes)",
        moduleName.c_str(), fault.pointer.selector(), fault.pointer.offset(), fault.bytes);
    return text;
}

} // namespace core
