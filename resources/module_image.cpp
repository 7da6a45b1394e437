// The module image the platform's loader reads: names, start-up, exports and resources.
#include "resources/module_resources.h"

#include "dialog/about_box.h"
#include "dialog/parameters_dialog.h"
#include "fixmath/export.h"
#include "protocol/library.h"
#include "protocol/module_dialogs.h"
#include "resources/about_template.h"

#include <vector>

namespace {

// The parts meet here: the dialogs are handed to the dispatcher, which cannot see dialog/.
int16_t startModule(win16::HINSTANCE instance) {
    zedova::handInModuleDialogs({&zedova::showAboutBox, &zedova::runParametersDialog});
    return zedova::initLibrary(instance);
}

} // namespace

ZEDOVA_EXPORT const win16::ModuleImage* WIN16_MODULE_IMAGE() {
    static const std::vector<win16::ModuleResource> resources = [] {
        std::vector<win16::ModuleResource> all;
        for (auto part : {zedova::stringResources(), zedova::listingResources(),
                          zedova::aboutTemplateResources(), zedova::parametersDialogResources()})
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    static const win16::ModuleImage image{
        "ZIZODAD7",
        "Zedova Canvasora filter",
        &startModule,
        zedova::moduleExports().data(),
        uint16_t(zedova::moduleExports().size()),
        resources.data(),
        uint16_t(resources.size()),
    };
    return &image;
}
