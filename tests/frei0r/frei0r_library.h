// The built filter loaded as a frei0r host loads it: dlopen, then its f0r_* entry points.
#pragma once

extern "C" {
#include <frei0r.h>
}

#include <string>

namespace frei0r_test {

struct Frei0rLibrary {
    void* handle = nullptr;
    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*getPluginInfo)(f0r_plugin_info_t*) = nullptr;
    void (*getParamInfo)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*setParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*getParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
    std::string error; // "" when every entry point was found

    Frei0rLibrary(); // build/frei0r/zedova.so
    ~Frei0rLibrary();
    Frei0rLibrary(const Frei0rLibrary&) = delete;
    Frei0rLibrary& operator=(const Frei0rLibrary&) = delete;

    void setDouble(f0r_instance_t instance, int index, double value) const;
    void setString(f0r_instance_t instance, int index, const char* value) const;
};

// The indices ffmpeg and MLT number the parameters by.
constexpr int AMOUNT = 0, RIDGES = 1, MODE = 2, INTERPOLATION = 3;

// What a stretch of code writes to stderr (fd 2), caught in a file while an object lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    std::string text(); // what was written so far
  private:
    int saved = -1;
    std::string path;
};

} // namespace frei0r_test
