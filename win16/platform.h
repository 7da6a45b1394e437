// The platform's whole state (kernel, gdi, user, display) in one object that a host owns and
// can reset, and the claim a module run holds on it.
//
// One module run a process at a time: the tables of selectors, far procedures, modules,
// windows and device contexts are the process's one machine, as they were on the original
// platform, so two runs at once would hand each other's handles about. A run claims the
// platform (PlatformRun) for as long as the module is called; a second claim while one is held
// is refused, and so are a reset and a change of platform. Threads of a run (tile workers,
// mapping ahead) use the platform under their run's claim and are ended before it ends.
#pragma once

#include <memory>
#include <string>

namespace win16 {

namespace kernel {
struct KernelState;
[[gnu::visibility("hidden")]] KernelState& firstKernel();
} // namespace kernel
namespace gdi {
struct GdiState;
[[gnu::visibility("hidden")]] GdiState& gdiState();
} // namespace gdi
struct WindowSystem;
[[gnu::visibility("hidden")]] WindowSystem& windowSystem();
struct DisplayState;
[[gnu::visibility("hidden")]] DisplayState& displayState();

class Platform {
  public:
    Platform(); // as a fresh process has it: no blocks, modules or windows but the desktop
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Back to the state of a fresh process (the live window closed first). "" when done; the
    // reason, with nothing changed, while a run holds the platform or a module is loaded (its
    // holder keeps an instance handle that a fresh table would give to another module).
    std::string reset();

    bool running() const { return runActive; }

  private:
    friend class PlatformRun;
    friend kernel::KernelState& kernel::firstKernel();
    friend std::string installPlatform(Platform* host);
    friend gdi::GdiState& gdi::gdiState();
    friend WindowSystem& windowSystem();
    friend DisplayState& displayState();

    // Why a reset or a change of platform must wait ("" when neither must), under the claim's
    // lock: a run holds it, or a module whose holder keeps an instance handle of these tables.
    std::string heldOff(const char* what) const;

    // Keeps the kernel's shortcut to the installed platform's part (kernelState()) true.
    static void publishKernel();

    std::unique_ptr<kernel::KernelState> kernelPart;
    std::unique_ptr<gdi::GdiState> gdiPart;
    std::unique_ptr<WindowSystem> userPart;
    std::unique_ptr<DisplayState> displayPart;
    bool runActive = false; // under the claim's lock (platform.cpp)
};

// The installed platform: the host's, else the process's own (made at its first use).
Platform& platform();

// Makes `host` the platform every call uses from now on (null: the process's own again). ""
// when done; the reason, with nothing changed, while a run holds the current one or a module is
// loaded on it (its holder would call it on tables that do not know it). `host` must outlive its
// installation; a Platform that goes uninstalls itself.
std::string installPlatform(Platform* host);

// A module run's claim on the installed platform, from construction to destruction.
class PlatformRun {
  public:
    PlatformRun();
    ~PlatformRun();
    PlatformRun(const PlatformRun&) = delete;
    PlatformRun& operator=(const PlatformRun&) = delete;

    bool held() const { return claimed != nullptr; }
    // Why the claim was refused ("" when it is held).
    const std::string& refusal() const { return why; }

  private:
    Platform* claimed = nullptr;
    std::string why;
};

// The text of a refused claim.
inline constexpr const char* RUN_ALREADY_ACTIVE =
    "another module run is active in this process (the platform runs one at a time)";

} // namespace win16
