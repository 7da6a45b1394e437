// The one platform object, the installed one, and the run's claim on it.
#include "win16/platform.h"

#include "win16/display/display_state.h"
#include "win16/display/live_window.h"
#include "win16/gdi/gdi_state.h"
#include "win16/kernel/kernel_state.h"
#include "win16/user/window_system.h"

#include <atomic>
#include <mutex>

namespace win16 {

namespace {

// Guards every Platform's runActive and the installation.
std::mutex claimLock;

// Read on every table access, from a run's threads too; changed only with no run active.
std::atomic<Platform*> installed{nullptr};

// Never destroyed: a static object's destructor that frees a module or a block at exit may run
// after it would have been.
Platform& processPlatform() {
    static Platform* const own = new Platform;
    return *own;
}

} // namespace

namespace kernel {
std::atomic<KernelState*> installedKernel{nullptr};
}

// Called whenever the installed platform or its kernel part changes.
void Platform::publishKernel() {
    kernel::installedKernel.store(platform().kernelPart.get(), std::memory_order_release);
}

// Made in layer order: gdi's stock objects and user's desktop may use the layers below.
Platform::Platform()
    : kernelPart(std::make_unique<kernel::KernelState>()),
      gdiPart(std::make_unique<gdi::GdiState>()),
      userPart(std::make_unique<WindowSystem>(makeWindowSystem())),
      displayPart(std::make_unique<DisplayState>()) {}

Platform::~Platform() {
    if (&platform() == this) {
        closeLiveWindow(); // it shows this platform's screen and feeds its input
    }
    Platform* self = this;
    if (installed.compare_exchange_strong(self, nullptr)) {
        publishKernel();
    }
}

// Why this platform cannot be `what` ("reset", "changed") now, or "".
std::string Platform::heldOff(const char* what) const {
    if (runActive) {
        return std::string("the platform cannot be ") + what + ": a module run is active";
    }
    if (const size_t loaded = kernelPart->modules.modules.size(); loaded != 0) {
        return std::string("the platform cannot be ") + what + ": " + std::to_string(loaded) +
               (loaded == 1 ? " module is" : " modules are") + " still loaded";
    }
    return "";
}

std::string Platform::reset() {
    std::lock_guard<std::mutex> hold(claimLock);
    if (std::string refused = heldOff("reset"); !refused.empty()) {
        return refused;
    }
    if (&platform() == this) {
        closeLiveWindow(); // it shows this platform's screen and feeds its input
    }
    // Gone from the top down, made again from the bottom up, as the constructor does.
    displayPart.reset();
    userPart.reset();
    gdiPart.reset();
    kernelPart.reset();
    kernelPart = std::make_unique<kernel::KernelState>();
    if (&platform() == this) {
        publishKernel(); // before anything made next could reach the kernel
    }
    gdiPart = std::make_unique<gdi::GdiState>();
    userPart = std::make_unique<WindowSystem>(makeWindowSystem());
    displayPart = std::make_unique<DisplayState>();
    return "";
}

Platform& platform() {
    Platform* host = installed.load(std::memory_order_acquire);
    return host != nullptr ? *host : processPlatform();
}

std::string installPlatform(Platform* host) {
    std::lock_guard<std::mutex> hold(claimLock);
    if (std::string refused = platform().heldOff("changed"); !refused.empty()) {
        return refused;
    }
    installed.store(host, std::memory_order_release);
    Platform::publishKernel();
    return "";
}

PlatformRun::PlatformRun() {
    std::lock_guard<std::mutex> hold(claimLock);
    Platform& current = platform();
    if (current.runActive) {
        why = RUN_ALREADY_ACTIVE;
        return;
    }
    current.runActive = true;
    claimed = &current;
}

PlatformRun::~PlatformRun() {
    if (claimed != nullptr) {
        std::lock_guard<std::mutex> hold(claimLock);
        claimed->runActive = false;
    }
}

namespace kernel {
KernelState& firstKernel() {
    Platform::publishKernel();
    return *platform().kernelPart;
}
} // namespace kernel

namespace gdi {
GdiState& gdiState() {
    return *platform().gdiPart;
}
} // namespace gdi

WindowSystem& windowSystem() {
    return *platform().userPart;
}

DisplayState& displayState() {
    return *platform().displayPart;
}

} // namespace win16
