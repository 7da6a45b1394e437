// The built filter loaded through dlopen, and stderr caught around its calls.
#include "frei0r_library.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace frei0r_test {

namespace {

template <typename Function>
void find(void* handle, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    // Only the first missing name is kept: with f0r_init and f0r_update both absent, the error is
    // "no f0r_init".
    if (!function && error.empty()) {
        error = std::string("no ") + name;
    }
}

} // namespace

Frei0rLibrary::Frei0rLibrary() {
    const std::string path = std::string(ZEDOVA_FREI0R_DIR) + "/zedova.so";
    // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, not at a later call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = dlerror();
        return;
    }
    find(handle, "f0r_init", init, error);
    find(handle, "f0r_deinit", deinit, error);
    find(handle, "f0r_get_plugin_info", getPluginInfo, error);
    find(handle, "f0r_get_param_info", getParamInfo, error);
    find(handle, "f0r_construct", construct, error);
    find(handle, "f0r_destruct", destruct, error);
    find(handle, "f0r_set_param_value", setParamValue, error);
    find(handle, "f0r_get_param_value", getParamValue, error);
    find(handle, "f0r_update", update, error);
    if (error.empty()) {
        init();
    }
}

Frei0rLibrary::~Frei0rLibrary() {
    if (handle) {
        // The constructor's condition for calling init, so deinit is not run without it.
        if (error.empty()) {
            deinit();
        }
        dlclose(handle);
    }
}

void Frei0rLibrary::setDouble(f0r_instance_t instance, int index, double value) const {
    setParamValue(instance, &value, index);
}

void Frei0rLibrary::setString(f0r_instance_t instance, int index, const char* value) const {
    // A frei0r string parameter is passed as a pointer to the char pointer, hence the address of
    // value.
    setParamValue(instance, &value, index);
}

StderrCapture::StderrCapture() {
    char name[] = "/tmp/zedova-frei0r-stderr-XXXXXX";
    const int file = mkstemp(name);
    path = name;
    // Text buffered before the capture goes to the old stderr, not into the file.
    std::fflush(stderr);
    // dup2 closes the old descriptor 2, so the destructor restores it from this copy.
    saved = dup(2);
    dup2(file, 2);
    close(file);
}

StderrCapture::~StderrCapture() {
    // Text still buffered must reach the file before descriptor 2 is switched back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    unlink(path.c_str());
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    // Opening by path gives reading its own offset, so repeated calls each start from the
    // beginning without moving the write position.
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace frei0r_test
