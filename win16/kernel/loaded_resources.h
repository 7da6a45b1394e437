// Inside the kernel: resource entries by handle, and unloading a module's loaded resources.
#pragma once

#include "win16/kernel/handles.h"
#include "win16/kernel/module_image.h"

namespace win16::detail {

// The image's entry for `resource` of `instance`, or null.
const ModuleResource* resourceEntry(HINSTANCE instance, HRSRC resource);

// Frees every resource block of `instance` still loaded; called by FreeLibrary.
void freeLoadedResources(HINSTANCE instance);

} // namespace win16::detail
