// The pieces of the module image, each kept by its own file: the export table, the string
// table, the two listing resources and the dialog templates.
#pragma once

#include "win16/kernel/module_image.h"

#include <span>

namespace zedova {

std::span<const win16::ModuleExport> moduleExports();
std::span<const win16::ModuleResource> stringResources();
std::span<const win16::ModuleResource> listingResources();
std::span<const win16::ModuleResource> parametersDialogResources(); // template 16001

} // namespace zedova
