// The module as every instance in the process shares it. The platform's tables and the module's
// run state are one per process, so one run goes at a time: each run holds the lock.
#pragma once

#include "core/module_loader.h"

#include <mutex>
#include <string>

namespace zedova_frei0r {

// Held for a whole run (and for loading and unloading the module).
std::unique_lock<std::mutex> holdPlatform();

// The module, loaded at the first call and kept while instances live; "" or why it cannot be
// loaded (asked again at the next call). Call with the lock held.
std::string sharedModule(const core::LoadedModule*& module);

// Instances counted, so that the module is unloaded when the last goes.
void instanceMade();
void instanceGone();

// $ZEDOVA_MODULE, else ZIZODAD7.so in ../zedova/ beside this library (the installed tree and a
// user's ~/.frei0r-1/), else in its parent folder (the build folder).
std::string modulePathBesidePlugin();

} // namespace zedova_frei0r
