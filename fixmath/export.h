// Marks a routine of the module as exported: C linkage and visible outside the shared object.
#pragma once

#define ZEDOVA_EXPORT extern "C" __attribute__((visibility("default")))
