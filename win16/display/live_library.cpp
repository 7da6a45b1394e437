// The live window's calls, from its own library loaded beside this one on the first window
// opened: a run that opens none loads neither SDL2 nor the many libraries it needs (about 13 ms
// of every start).
#include "win16/display/live_entries.h"

#include <dlfcn.h>

#include <atomic>

namespace win16 {

namespace {

struct LiveLibrary {
    const LiveEntries* entries = nullptr;
    std::string error; // why there are none
};

std::atomic<const LiveEntries*> loadedEntries{nullptr};

// The folder this library was loaded from, with its slash; "" when unknown (the loader's search
// path then finds the live library, if it can).
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&loadedEntries), &info) == 0 ||
        info.dli_fname == nullptr) {
        return "";
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

LiveLibrary load() {
    LiveLibrary library;
    // Never closed: SDL stays up until the process ends, as it did when linked.
    void* handle = dlopen((ownFolder() + LIVE_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        library.error =
            std::string("the live window's library could not be loaded (") + dlerror() + ")";
        return library;
    }
    using Find = const LiveEntries* (*)();
    auto find = reinterpret_cast<Find>(dlsym(handle, "win16LiveEntries"));
    if (find == nullptr || (library.entries = find()) == nullptr) {
        library.error =
            std::string("the live window's library has no entries (") + LIVE_LIBRARY + ")";
        return library;
    }
    loadedEntries = library.entries;
    return library;
}

} // namespace

std::string openLiveWindow(const std::string& title, const LiveWindowOptions& options) {
    static const LiveLibrary library = load();
    return library.entries ? library.entries->open(title, options) : library.error;
}

void closeLiveWindow() {
    if (const LiveEntries* entries = loadedEntries) {
        entries->close();
    }
}

std::string liveWindowNotice() {
    const LiveEntries* entries = loadedEntries;
    return entries != nullptr ? entries->notice() : "";
}

bool liveWindowClosed() {
    const LiveEntries* entries = loadedEntries;
    return entries != nullptr && entries->closed();
}

} // namespace win16
