// Finding the filter module and loading it through the platform.
#pragma once

#include "core/expected.h"
#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"
#include "win16/kernel/memory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace core {

// The module's entry point: selector, block, data cell, result cell (ordinal 1).
using EntryPoint = int16_t (*)(int16_t selector, win16::FarPtr block, win16::FarPtr data,
                               win16::FarPtr result);

// The filter module's name, for errors before one is loaded.
constexpr const char* MODULE_NAME = "ZIZODAD7";

// `explicitPath` (--module), else $ZEDOVA_MODULE, else ZIZODAD7.so beside the program, else in
// ../lib/zedova/ beside it (the installed tree).
std::string modulePath(const std::string& explicitPath);

// A loaded module; it is unloaded (WEP called) when the object goes, or by unloadModule.
struct LoadedModule {
    win16::HINSTANCE instance{};
    EntryPoint entry = nullptr;
    std::string name = MODULE_NAME; // from its module image

    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();
};

// Loads the module and finds ordinal 1; on error nothing stays loaded. A missing file is an io
// error (ENOENT), and so is a folder (EISDIR); a file that is no module damaged, a module whose
// start-up failed or that lacks ordinal 1 a fault.
Expected<void> openModule(const std::string& path, LoadedModule& module);
// Unloads it now (the name stays for messages about the run); harmless when not loaded.
void unloadModule(LoadedModule& module);

// Runs `call` into the module; what broke it off is a fault (a protection fault named after
// `moduleName`, a run error) or memory running out, in one line.
Expected<void> runIntoModule(const std::string& moduleName, const std::function<void()>& call);

// "<module> made a protection fault (far pointer SSSS:OOOO, N bytes)".
std::string protectionFaultText(const std::string& moduleName, const win16::ProtectionFault& fault);

} // namespace core
