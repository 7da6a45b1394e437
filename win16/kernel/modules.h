// Loading modules, finding their exports, and reading their resources and strings.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"
#include "win16/kernel/module_image.h"

#include <cstdint>
#include <string>

namespace win16 {

using FARPROC = void (*)();

// Opens the shared object at `path`, checks that it is a module (it has a module image),
// gives it a new instance handle and runs its start-up. As on the real platform a result
// below 32 is an error code, not a handle:
constexpr uint16_t LOAD_FILE_NOT_FOUND = 2;
constexpr uint16_t LOAD_NOT_A_MODULE = 11;
constexpr uint16_t LOAD_STARTUP_FAILED = 20;
HINSTANCE LoadLibrary(const char* path);
bool loadFailed(HINSTANCE result); // true for the error codes above
std::string describeLoadError(HINSTANCE result, const char* path);

// Calls the module's WEP, then closes it.
void FreeLibrary(HINSTANCE instance);

FARPROC GetProcAddress(HINSTANCE instance, const char* name);
FARPROC GetProcAddress(HINSTANCE instance, uint16_t ordinal);
const ModuleImage* moduleImage(HINSTANCE instance); // null for a bad handle

// Resources. Integer and string names as on the real platform; names match case-insensitively.
HRSRC FindResource(HINSTANCE instance, ResourceName name, ResourceName type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
FarPtr LockResource(HGLOBAL loaded);
uint32_t SizeofResource(HINSTANCE instance, HRSRC resource);
bool FreeResource(HGLOBAL loaded);

// String `id` of the module's string table, copied into `buffer` with a terminating zero and
// cut to `size` - 1 characters. Returns the number of characters copied, 0 when there is none.
int LoadString(HINSTANCE instance, uint16_t id, char* buffer, int size);

} // namespace win16
