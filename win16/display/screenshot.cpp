// Screenshots: the composed screen, or one top-level window's surface, as PNG files.
#include "win16/display/display_state.h"
#include "win16/display/png_writer.h"
#include "win16/display/screen.h"

namespace win16 {

namespace {

// Gets the layers from the installed source, or from the window manager when none is set, then
// either composes them over the desktop or picks out one window's surface, and hands the pixels to
// the PNG writer.
std::vector<ScreenLayer> shownLayers() {
    const LayerSource source = displayState().layerSource;
    return source != nullptr ? source() : shownWindows();
}

} // namespace

void setLayerSource(LayerSource source) {
    displayState().layerSource = source;
}

Surface composeShownScreen() {
    return composeScreen(shownLayers());
}

std::string screenshotScreen(const std::string& path) {
    return writePng(path, composeShownScreen());
}

std::string screenshotWindow(const std::string& path, HWND topLevel) {
    for (const ScreenLayer& layer : shownLayers()) {
        // A layer without a surface is passed over, so that window ends in the same error as an
        // unknown handle.
        if (layer.window == topLevel && layer.surface != nullptr) {
            return writePng(path, *layer.surface);
        }
    }
    return "cannot write " + path + ": window " + std::to_string(handleValue(topLevel)) +
           " is not a shown top-level window";
}

} // namespace win16
