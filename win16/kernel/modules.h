// Loading modules, finding their exports, and reading their resources and strings.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"
#include "win16/kernel/module_image.h"

#include <cstdint>
#include <string>

namespace win16 {

using FARPROC = void (*)();

// Opens the shared object at `path` (a bare name is looked for in the current directory),
// checks that it is a module (it has a module image), gives it a new instance handle and runs
// its start-up. Loading a module already loaded returns its instance again and counts a use;
// the start-up runs once. As on the real platform a result below 32 is an error code:
constexpr uint16_t LOAD_FILE_NOT_FOUND = 2;
constexpr uint16_t LOAD_NOT_A_MODULE = 11;
constexpr uint16_t LOAD_STARTUP_FAILED = 20;
HINSTANCE LoadLibrary(const char* path);
bool loadFailed(HINSTANCE result); // true for the error codes above
// "PATH: file not found" and the like, with the loader's own reason where there is one.
std::string describeLoadError(HINSTANCE result, const char* path);

// The argument of a module's WEP, `int16_t WEP(int16_t exitType)`.
constexpr int16_t WEP_FREE_DLL = 0;
constexpr int16_t WEP_SYSTEM_EXIT = 1;

// Counts a use off; at the last one calls the module's export "WEP" (when it has one) with
// WEP_FREE_DLL, frees its loaded resources and closes it. Bad handles are ignored.
void FreeLibrary(HINSTANCE instance);

// From the module image's export table; null when there is no such export.
FARPROC GetProcAddress(HINSTANCE instance, const char* name);
FARPROC GetProcAddress(HINSTANCE instance, uint16_t ordinal);
const ModuleImage* moduleImage(HINSTANCE instance); // null for a bad handle

// Resources. Integer and string names as on the real platform; names match case-insensitively.
// A loaded resource is a global block holding a copy of its bytes; loading it again gives the
// same block and counts a use, FreeResource counts one off and frees the block at the last
// (false then, as on the real platform: true means it failed). FreeLibrary frees what is left.
HRSRC FindResource(HINSTANCE instance, ResourceName name, ResourceName type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
FarPtr LockResource(HGLOBAL loaded);
uint32_t SizeofResource(HINSTANCE instance, HRSRC resource);
bool FreeResource(HGLOBAL loaded);

// String `id` of the module's string table (RT_STRING, module_image.h), copied into `buffer`
// with a terminating zero and cut to `size` - 1 characters. Returns the number of characters
// copied, 0 when there is none (the buffer then holds an empty string when `size` > 0).
int LoadString(HINSTANCE instance, uint16_t id, char* buffer, int size);

} // namespace win16
