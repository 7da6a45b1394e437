// The frei0r entry points: one filter, `zedova`, with the parameters of parameters.h.
#include "frei0r/frame_filter.h"
#include "frei0r/parameters.h"

#include <new>

// The header declares the entry points without C linkage of their own.
extern "C" {
#include <frei0r.h>
}

using zedova_frei0r::FrameFilter;

extern "C" {

// Adapts frei0r's C calls to FrameFilter. The handle a host holds is a FrameFilter pointer, made
// in f0r_construct, cast back in each later call on the instance and deleted in f0r_destruct.
// Parameter values pass by index through setValue and getValue, frames through update. Nothing is
// set up per process here, so this returns 1 for success and f0r_deinit is empty.
int f0r_init() {
    return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "zedova";
    info->author = "Zedova";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    // PARAM_COUNT ends the enum, so it equals the parameters before it: 4, asked for as indices 0
    // to 3.
    info->num_params = zedova_frei0r::PARAM_COUNT;
    info->explanation = "Ripples around the centre, out from it, or as on a pond (the ZIZODAD7 "
                        "filter module)";
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
    const zedova_frei0r::ParameterInfo& parameter = zedova_frei0r::parameterInfo(index);
    info->name = parameter.name;
    info->type = parameter.type;
    info->explanation = parameter.explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    // A failed allocation gives a null handle, not std::bad_alloc.
    return new (std::nothrow) FrameFilter(width, height);
}

void f0r_destruct(f0r_instance_t instance) {
    // Deleting null does nothing, so no check is needed.
    delete static_cast<FrameFilter*>(instance);
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
    if (instance && value) {
        static_cast<FrameFilter*>(instance)->setValue(index, value);
    }
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
    if (instance && value) {
        static_cast<FrameFilter*>(instance)->getValue(index, value);
    }
}

// The time is left unnamed: it never reaches the filter.
void f0r_update(f0r_instance_t instance, double, const uint32_t* in, uint32_t* out) {
    if (instance && in && out) {
        static_cast<FrameFilter*>(instance)->update(in, out);
    }
}

} // extern "C"
