// The module's string table: one RT_STRING resource per string, named by its number, holding
// the text without a terminator.
#include "resources/module_resources.h"

namespace zedova {

namespace {

constexpr char caption[] = "Zedova";
// The carriage return splits the message box text into two lines.
constexpr char needsServices[] = "Sorry, this filter requires\rCanvasora 2.5 specific features.";

constexpr win16::ModuleResource strings[] = {
    {win16::RT_STRING, 100, caption, sizeof caption - 1},
    {win16::RT_STRING, 16008, needsServices, sizeof needsServices - 1},
};

} // namespace

std::span<const win16::ModuleResource> stringResources() {
    return strings;
}

} // namespace zedova
