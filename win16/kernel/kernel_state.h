// Inside the kernel: the tables of memory, modules, far procedures and loaded resources, and
// the processor's thread count, in one record that the platform (win16/platform.h) owns.
#pragma once

#include "win16/kernel/handles.h"
#include "win16/kernel/module_image.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace win16::kernel {

// Selectors step by 1, so huge-pointer arithmetic is plain 32-bit addition. The low ones stay
// unused so that a null pointer advanced by less than 16 MB never lands in a block; 0xFFFF is
// the far procedures' code selector (far_procs.cpp).
constexpr uint32_t FIRST_DATA_SELECTOR = 0x0100;
constexpr uint32_t LAST_DATA_SELECTOR = 0xFFFE;
constexpr uint32_t SEGMENT_BYTES = 0x10000;

// What a selector is used for. Every block is followed by a guard selector that belongs to no
// block, so a pointer run past one block's end never reaches the next block.
enum class SelectorUse : uint8_t { free, block, guard };

struct Block {
    std::byte* base = nullptr;
    uint32_t size = 0;
    uint16_t firstSelector = 0;
    uint16_t selectorCount = 0;
    uint16_t lockCount = 0;
    bool mapped = false; // host memory: no handle, not freed here
    std::unique_ptr<std::byte[]> owned;
};

struct SelectorTable {
    std::array<SelectorUse, 0x10000> use{};
    std::array<Block*, 0x10000> blockAt{};      // for every selector in use by a block
    std::unordered_map<uint16_t, Block> blocks; // by first selector; nodes never move
    uint32_t nextSearch = FIRST_DATA_SELECTOR;
    uint32_t failCountdown = 0;
    uint32_t lockFailCountdown = 0;
    uint32_t liveAllocated = 0;
};

constexpr uint16_t FIRST_INSTANCE = 0x0040;

struct LoadedModule {
    void* library;
    const ModuleImage* image;
    uint16_t uses;
};

struct ModuleTable {
    std::map<uint16_t, LoadedModule> modules; // by instance handle
    uint16_t nextInstance = FIRST_INSTANCE;
    std::string lastLoadError; // the loader's reason for the last LOAD_NOT_A_MODULE
};

// Never handed out as a data selector (memory.cpp stops at 0xFFFE).
constexpr uint16_t CODE_SELECTOR = 0xFFFF;

struct FarProc {
    std::shared_ptr<const void> callable; // null: a free offset
    const std::type_info* signature = nullptr;
    // The caller's type_info last found equal: each library has its own, and comparing them
    // compares their names, which a module calling the host per row would pay every time.
    mutable const std::type_info* matched = nullptr;
};

struct FarProcTable {
    std::vector<FarProc> procs; // by offset
    size_t live = 0;
    uint16_t nextOffset = 1;

    bool used(uint16_t offset) const { return offset < procs.size() && procs[offset].callable; }
};

struct LoadedResource {
    HINSTANCE instance;
    HRSRC resource;
    uint16_t uses;
};

struct KernelState {
    SelectorTable memory;                               // memory.cpp
    ModuleTable modules;                                // modules.cpp
    FarProcTable farProcs;                              // far_procs.cpp
    std::map<uint16_t, LoadedResource> loadedResources; // resources.cpp, by their block's handle
    std::atomic<int> moduleThreads{1};                  // processor.cpp
};

// The installed platform's kernel part, which the platform (win16/platform.cpp) keeps here
// whenever it changes (never during a run); null before the first platform is made.
[[gnu::visibility("hidden")]] extern std::atomic<KernelState*> installedKernel;
// Makes the process's platform and gives its kernel part.
[[gnu::visibility("hidden")]] KernelState& firstKernel();

// The installed platform's kernel part: read on every table access, so one load here rather
// than a call.
inline KernelState& kernelState() {
    KernelState* installed = installedKernel.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : firstKernel();
}

} // namespace win16::kernel
