// Finding the filter module and loading it through the platform.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"

#include <cstdint>
#include <string>

namespace canvas {

// The module's entry point: selector, block, data cell, result cell (ordinal 1).
using EntryPoint = int16_t (*)(int16_t selector, win16::FarPtr block, win16::FarPtr data,
                               win16::FarPtr result);

// The filter module's name, for errors before one is loaded.
constexpr const char* MODULE_NAME = "ZIZODAD7";

// `explicitPath` (--module), else $ZEDOVA_MODULE, else ZIZODAD7.so beside the program.
std::string modulePath(const std::string& explicitPath);

struct LoadedModule {
    win16::HINSTANCE instance{};
    EntryPoint entry = nullptr;
    std::string name = MODULE_NAME; // from its module image
};

// Loads the module and finds ordinal 1. Returns "" or the error; on error nothing stays loaded.
std::string loadModule(const std::string& path, LoadedModule& module);
void unloadModule(LoadedModule& module);

} // namespace canvas
