// The About box through the loaded module: closed by Enter and by a click, not by Escape,
// centred over the host's main window, and its look as a golden picture.
#include "protocol/host_protocol.h"
#include "protocol/host_records.h"

#include "tests/support/golden.h"
#include "win16/display/screen.h"
#include "win16/display/scripted_input.h"
#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zedova {
namespace {

// Calls the module's entry point with the About selector while a script plays the user, then
// checks how the box closed, where it stood and how it looked. The fixture loads the module and
// lays out the parameter block before each test. makeMainWindow has to run before showAbout,
// because it writes the owner's handle into that block. The call does not return while the box is
// up, so WatchedInput notes the open box from inside the wait for input. The last two tests never
// show the box: they check the slider's painters and the module's exports.
constexpr const char* MAIN_CLASS = "AboutTestMain";

// Plays a script and notes where the active dialog stood whenever the application waited.
class WatchedInput final : public win16::InputSource {
  public:
    // The script's clock starts at the time of the source installed so far, so this has to be
    // built before setInputSource switches to it.
    explicit WatchedInput(win16::Script script)
        : inner(std::move(script), win16::inputSource().now()) {}
    uint32_t poll() override { return inner.poll(); }
    uint32_t now() override { return inner.now(); }
    // The rectangle is read before the inner wait, because that wait may play the very step that
    // closes the box. Each wait overwrites the last, so the latest position seen is kept.
    bool waitForInput() override {
        if (win16::activeDialog() != win16::HWND{}) {
            win16::GetWindowRect(win16::activeDialog(), &dialogRect);
            sawDialog = true;
        }
        return inner.waitForInput();
    }
    std::string ended() const override { return inner.ended(); }
    // Open to showAbout, which plays leftover steps on it directly, past the watching.
    win16::ScriptedInput inner;
    win16::RECT dialogRect{};
    bool sawDialog = false;
};

class AboutBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        instance = win16::LoadLibrary(ZEDOVA_BUILD_DIR "/ZIZODAD7.so");
        ASSERT_FALSE(win16::loadFailed(instance));
        entry = reinterpret_cast<EntryPointProc*>(win16::GetProcAddress(instance, uint16_t(1)));
        ASSERT_NE(entry, nullptr);
        win16::WNDCLASS windowClass;
        windowClass.windowProc = &win16::DefWindowProc;
        windowClass.background = win16::HBRUSH(uint16_t(win16::COLOR_WINDOW + 1));
        windowClass.className = MAIN_CLASS;
        win16::RegisterClass(&windowClass); // stays from the first test on
        // One zeroed block of 16 bytes holds all three records: the About block at 0, the window
        // info at 8 and the result at 12. The other far pointers lead into it, so a single
        // GlobalFree releases everything.
        block = win16::GlobalLock(win16::GlobalAlloc(win16::GHND, 16));
        ASSERT_FALSE(block.isNull());
        aboutBlock = block;
        windowInfo = win16::advanceFar(block, 8);
        result = win16::advanceFar(block, 12);
        // Only the pointer to the window info is set here; the info itself stays zero until
        // makeMainWindow fills it.
        win16::writeFar(aboutBlock, AboutBlock{windowInfo});
    }
    // The slider test has already freed the module by the time it gets here and has left instance
    // empty.
    void TearDown() override {
        win16::DestroyWindow(mainWindow);
        win16::GlobalFree(win16::GlobalHandle(block.selector()));
        win16::FreeLibrary(instance);
    }
    // Overwrites mainWindow without destroying the former window, so a test that makes several
    // destroys the old one first.
    void makeMainWindow(int x, int y, int width, int height) {
        mainWindow = win16::CreateWindow(
            MAIN_CLASS, "Canvas", win16::WS_POPUP | win16::WS_CAPTION | win16::WS_VISIBLE,
            int16_t(x), int16_t(y), int16_t(width), int16_t(height), {}, 0, {}, nullptr);
        ASSERT_NE(mainWindow, win16::HWND{});
        win16::writeFar(windowInfo, HostWindowInfo{win16::handleValue(mainWindow)});
    }
    // The About selector with `text` as the input.
    void showAbout(const std::string& text) {
        win16::Script script;
        std::string error;
        ASSERT_TRUE(win16::parseScript(text, &script, &error)) << error;
        // A fresh watcher for each call, so sawDialog starts false. It outlives the call, which
        // lets the tests read the noted rectangle after the box has gone.
        input = std::make_unique<WatchedInput>(script);
        win16::setInputSource(input.get());
        // A failure left from an earlier script would otherwise make this box count as not closed.
        win16::clearInputFailure();
        // Put there first so that a result the module never wrote cannot pass for RESULT_OK.
        win16::writeFar(result, int16_t(-1));
        entry(SELECTOR_ABOUT, aboutBlock, FarPtr{}, result);
        // Read before the leftover steps are played, so it speaks of the box alone.
        closed = win16::inputFailure().empty();
        // The box may close halfway through a step (on a key or button going down): play the
        // rest, so the next case starts with every key and button up, and drop what it queued.
        while (!input->inner.finished() && input->inner.waitForInput()) {
        }
        win16::MSG left;
        while (win16::PeekMessage(&left, {}, 0, 0, win16::PM_REMOVE)) {
            win16::DispatchMessage(&left); // paints too, which stay queued until done
        }
        // Detached while the watcher still exists: the next call destroys it when it assigns a new
        // one.
        win16::setInputSource(nullptr);
        EXPECT_EQ(win16::readFar<int16_t>(result), RESULT_OK);
        EXPECT_TRUE(win16::IsWindowEnabled(mainWindow)) << "the owner is enabled again";
    }

    win16::HINSTANCE instance{};
    EntryPointProc* entry = nullptr;
    FarPtr block, aboutBlock, windowInfo, result;
    win16::HWND mainWindow{};
    std::unique_ptr<WatchedInput> input;
    bool closed = false; // a box still waiting when the script ended gives up with a failure
};

// The owner spans 80 to 560 across and 60 to 420 down, so the click goes to 320, 240. In the
// Escape case the script runs out with the box still waiting, which leaves an input failure and
// makes closed false.
TEST_F(AboutBoxTest, EnterAndAClickCloseTheBoxButEscapeDoesNot) {
    makeMainWindow(80, 60, 480, 360);
    // The owner's middle, on the box's middle line (statics let the click through).
    const std::string middle = std::to_string(80 + 240) + " " + std::to_string(60 + 180);
    struct Case {
        const char* name;
        std::string script;
        bool closed; // by the script's last step; otherwise the box still waits at its end
    };
    const Case cases[] = {
        {"Enter", "key Enter\n", true},
        {"a click", "click " + middle + "\n", true},
        {"Escape", "key Escape\n", false},
        {"Escape, then Enter", "key Escape\nkey Enter\n", true},
        {"another key, then a click", "key A\nclick " + middle + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showAbout(c.script);
        EXPECT_TRUE(input->sawDialog);
        EXPECT_EQ(closed, c.closed) << win16::inputFailure();
        // Holds for the Escape case too: giving up must also take the dialog down.
        EXPECT_EQ(win16::activeDialog(), win16::HWND{});
    }
}

TEST_F(AboutBoxTest, TheBoxIsCentredOverTheMainWindowAndStaysOnTheScreen) {
    struct Case {
        const char* name;
        int x, y, width, height;
    };
    // The second owner's middle is at 700, 550, off the 640 x 480 screen. Centring gives a left
    // edge of 700 - width / 2, which is beyond 640 - width for any width, so the pulled back
    // position is the one expected; the same goes for the top.
    const Case cases[] = {
        {"in the middle", 80, 60, 480, 360},
        {"past the right and bottom edges", 500, 400, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing exists yet on the first pass. Later it removes the previous owner, and TearDown
        // takes the last.
        win16::DestroyWindow(mainWindow);
        makeMainWindow(c.x, c.y, c.width, c.height);
        showAbout("key Enter\n");
        ASSERT_TRUE(input->sawDialog);
        // The box has closed by now, so its place comes from the watcher, while the owner can
        // still be asked.
        win16::RECT owner, box = input->dialogRect;
        win16::GetWindowRect(mainWindow, &owner);
        int width = box.right - box.left, height = box.bottom - box.top;
        int x = owner.left + (owner.right - owner.left - width) / 2;
        int y = owner.top + (owner.bottom - owner.top - height) / 2;
        EXPECT_EQ(box.left, std::min(x, 640 - width));
        EXPECT_EQ(box.top, std::min(y, 480 - height));
    }
}

TEST_F(AboutBoxTest, TheBoxLooksAsReviewed) {
    makeMainWindow(80, 60, 480, 360);
    std::string path = ZEDOVA_BUILD_DIR "/tests/about_box.png";
    // A picture left from an earlier run must not stand in for one this run failed to take.
    std::remove(path.c_str());
    // The screenshot step comes before Enter, while the box is still open.
    showAbout("screenshot " + path + " window\nkey Enter\n");
    EXPECT_TRUE(closed) << win16::inputFailure();
    const win16::Surface shot = testing::readPng(path);
    ASSERT_FALSE(shot.pixels.empty()) << "no screenshot at " << path;
    testing::expectGolden({ZEDOVA_SOURCE_DIR "/tests/dialog/golden/digests.txt", "dialog-", 2},
                          "about_box", shot);
}

// Reads the painters' far addresses from a live slider's record, unloads the module, and expects a
// call through either address to fault.
TEST_F(AboutBoxTest, TheSlidersPaintersGoWithTheModule) {
    auto procedure =
        reinterpret_cast<win16::WNDPROC>(win16::GetProcAddress(instance, "SLIDERWNDPROC"));
    ASSERT_NE(procedure, nullptr);
    // The test registers the class itself with the exported procedure, so the slider needs no
    // dialog around it.
    win16::WNDCLASS windowClass;
    windowClass.windowProc = procedure;
    windowClass.instance = instance;
    windowClass.className = "Slider";
    ASSERT_TRUE(win16::RegisterClass(&windowClass));
    makeMainWindow(80, 60, 480, 360);
    win16::HWND slider = win16::CreateWindow("Slider", "", win16::WS_CHILD | win16::WS_VISIBLE, 10,
                                             10, 100, 20, mainWindow, 5, instance, nullptr);
    ASSERT_NE(slider, win16::HWND{});
    // The record's painters, at offsets 26 and 30.
    uint16_t handle = win16::GetProp(slider, "SLDATA");
    FarPtr record = win16::GlobalLock(win16::HGLOBAL{handle});
    // A far pointer takes 4 bytes, so the second painter follows directly at 26 + 4 = 30.
    FarPtr thumb = win16::readFar<FarPtr>(win16::advanceFar(record, 26));
    FarPtr track = win16::readFar<FarPtr>(win16::advanceFar(record, 30));
    win16::GlobalUnlock(win16::HGLOBAL{handle});
    // The window and its class both refer to the module's procedure, so they go before the module
    // does.
    win16::DestroyWindow(slider);
    ASSERT_TRUE(win16::UnregisterClass("Slider", instance));
    // Null pointers would make the faults below say nothing about the module's lifetime.
    EXPECT_FALSE(thumb.isNull());
    EXPECT_FALSE(track.isNull());

    win16::FreeLibrary(instance);
    // Keeps TearDown from releasing the same load a second time.
    instance = {};
    for (FarPtr painter : {thumb, track}) {
        // The arguments are all null because the call should fault on the address itself, before
        // any painter could use them.
        EXPECT_THROW(win16::callFarProc<int16_t>(painter, win16::HWND{}, win16::HDC{}, FarPtr{}),
                     win16::ProtectionFault)
            << "a painter outlived its module";
    }
}

TEST_F(AboutBoxTest, ExportsItsProceduresByNameAndOrdinal) {
    // Checked apart from the comparison, since two failed lookups would also compare equal.
    EXPECT_NE(win16::GetProcAddress(instance, "ABOUTDLGPROC"), nullptr);
    EXPECT_EQ(win16::GetProcAddress(instance, "ABOUTDLGPROC"),
              win16::GetProcAddress(instance, uint16_t(2)));
    EXPECT_NE(win16::GetProcAddress(instance, "SLIDERWNDPROC"), nullptr);
    EXPECT_EQ(win16::GetProcAddress(instance, "SLIDERWNDPROC"),
              win16::GetProcAddress(instance, uint16_t(5)));
    win16::HRSRC found = win16::FindResource(instance, uint16_t(16000), uint16_t(win16::RT_DIALOG));
    EXPECT_NE(found, win16::HRSRC{});
}

} // namespace
} // namespace zedova
