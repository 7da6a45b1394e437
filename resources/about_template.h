// The About box's dialog template as a module resource.
#pragma once

#include "win16/kernel/module_image.h"

#include <span>

namespace zedova {

std::span<const win16::ModuleResource> aboutTemplateResources(); // RT_DIALOG 16000

} // namespace zedova
