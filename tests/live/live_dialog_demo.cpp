// A small dialog in the live window for the tests to drive: a track dragged by a polling loop
// (as a slider's drag is: it neither yields nor dispatches), an edit box, OK and Cancel.
//
//   live_dialog_demo LAYOUT SNAPSHOT [SCALE] [--alone] [--transient-for WINDOW] [--blink-time MS]
//
// Once the dialog is on the screen (its track painted for the first time, so input from then on
// reaches its controls), LAYOUT gets the screen rectangles of its controls ("track L T R B",
// "edit ...", "ok ...", and the dialog's own, "dialog ..."). OK writes a PNG of the screen to
// SNAPSHOT before the dialog ends. At the end stdout says what happened: "result N", "text T",
// "drag FIRST LAST MOVES HELD" (pixels from the track's left edge, movements seen, milliseconds the
// button was down), "beeps N". SCALE is the live window's factor (0, the default: the one that
// fits); --alone shows the dialog alone, and --transient-for makes the window belong to an X11
// window. --blink-time sets the caret's (the edit box has the focus at the start).
#include "win16/display/live_window.h"
#include "win16/display/screen.h"
#include "win16/gdi/gdi.h"
#include "win16/user/caret.h"
#include "win16/user/constants.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/painting.h"
#include "win16/user/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace win16;

namespace {

constexpr const char* TEMPLATE = R"(DIALOG 1
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
POSITION 40 40
SIZE 200 80
CAPTION "Live test"
CONTROL "" 200 LiveTrack WS_VISIBLE 10 8 180 16
CONTROL "&Text:" -1 Static SS_LEFT | WS_VISIBLE | WS_GROUP 10 34 30 10
CONTROL "" 100 Edit WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL 44 32 80 12
CONTROL "OK" 1 Button BS_DEFPUSHBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP 140 30 50 14
CONTROL "Cancel" 2 Button BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP 140 50 50 14
)";

struct Drag {
    int first = -1;
    int last = -1;
    int moves = 0;
    uint32_t held = 0; // [ms]
};

Drag drag;
std::string layoutFile;
std::string snapshotFile;
std::string typed;
bool layoutWritten = false;

int clampTo(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The pointer's position along the track, in its client pixels.
int pointerOnTrack(HWND track) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(track, &p);
    RECT client;
    GetClientRect(track, &client);
    return clampTo(p.x, 0, client.right - 1);
}

void paintTrack(HWND track) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(track, &paint);
    RECT client;
    GetClientRect(track, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ before = SelectObject(memory, bitmap);
    FillRect(memory, &client, HBRUSH(GetStockObject(WHITE_BRUSH)));
    FrameRect(memory, &client, HBRUSH(GetStockObject(BLACK_BRUSH)));
    if (drag.last >= 0) {
        RECT mark{int16_t(drag.last - 2), 0, int16_t(drag.last + 3), client.bottom};
        FillRect(memory, &mark, HBRUSH(GetStockObject(BLACK_BRUSH)));
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(track, &paint);
}

// The drag: sample, repaint at once through UpdateWindow, until the button is up.
void trackPointer(HWND track) {
    SetCapture(track);
    uint32_t start = GetTickCount();
    do {
        int at = pointerOnTrack(track);
        if (at != drag.last) {
            if (drag.first < 0) {
                drag.first = at;
            }
            drag.last = at;
            ++drag.moves;
            InvalidateRect(track, nullptr, false);
            UpdateWindow(track);
        }
    } while (GetAsyncKeyState(VK_LBUTTON) < 0);
    drag.held = GetTickCount() - start;
    ReleaseCapture();
}

void writeLayout(HWND dialog);

int32_t trackProcedure(HWND window, uint16_t message, uint16_t wParam, int32_t lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        trackPointer(window);
        return 0;
    case WM_PAINT:
        paintTrack(window);
        if (!layoutWritten) {
            writeLayout(GetParent(window));
        }
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void writeLayout(HWND dialog) {
    std::string partial = layoutFile + ".part";
    {
        std::ofstream out(partial);
        const std::pair<const char*, int16_t> controls[] = {
            {"track", 200}, {"edit", 100}, {"ok", IDOK}, {"cancel", IDCANCEL}};
        for (auto [name, id] : controls) {
            RECT r;
            GetWindowRect(GetDlgItem(dialog, id), &r);
            out << name << ' ' << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom
                << '\n';
        }
        RECT r;
        GetWindowRect(dialog, &r);
        out << "dialog " << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << '\n';
    }
    std::rename(partial.c_str(), layoutFile.c_str()); // the tests never see half a file
    layoutWritten = true;
}

int16_t dialogProcedure(HWND dialog, uint16_t message, uint16_t wParam, int32_t /*lParam*/) {
    switch (message) {
    case WM_INITDIALOG:
        return 1;
    case WM_COMMAND:
        if (wParam == IDOK) {
            char text[64] = "";
            GetDlgItemText(dialog, 100, text, sizeof text);
            typed = text;
            if (std::string problem = screenshotScreen(snapshotFile); !problem.empty()) {
                std::fprintf(stderr, "live_dialog_demo: %s\n", problem.c_str());
            }
            EndDialog(dialog, 1);
            return 1;
        }
        if (wParam == IDCANCEL) {
            EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    LiveWindowOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--alone") {
            options.dialogAlone = true;
        } else if (argument == "--transient-for" && i + 1 < argc) {
            options.transientFor = std::strtoul(argv[++i], nullptr, 0);
        } else if (argument == "--blink-time" && i + 1 < argc) {
            SetCaretBlinkTime(uint16_t(std::strtoul(argv[++i], nullptr, 10)));
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2 && positional.size() != 3) {
        std::fprintf(stderr, "usage: live_dialog_demo LAYOUT SNAPSHOT [SCALE] [--alone] "
                             "[--transient-for WINDOW] [--blink-time MS]\n");
        return 2;
    }
    layoutFile = positional[0];
    snapshotFile = positional[1];
    options.scale = positional.size() == 3 ? std::atoi(positional[2].c_str()) : 0;
    if (std::string problem = openLiveWindow("Zedova live test", options); !problem.empty()) {
        std::fprintf(stderr, "live_dialog_demo: %s\n", problem.c_str());
        return 2;
    }
    if (std::string notice = liveWindowNotice(); !notice.empty()) {
        std::fprintf(stderr, "live_dialog_demo: warning: %s\n", notice.c_str());
    }
    WNDCLASS track;
    track.windowProc = trackProcedure;
    track.className = "LiveTrack";
    RegisterClass(&track);
    int16_t result = dialogBoxFromText(TEMPLATE, HWND{}, dialogProcedure);
    std::string failure = inputFailure();
    UnregisterClass("LiveTrack", HINSTANCE{});
    closeLiveWindow();
    std::printf("result %d\ntext %s\ndrag %d %d %d %u\nbeeps %d\n", result, typed.c_str(),
                drag.first, drag.last, drag.moves, unsigned(drag.held), beepCount());
    if (result < 0) {
        std::fprintf(stderr, "live_dialog_demo: %s%s\n", dialogError().c_str(), failure.c_str());
        return 1;
    }
    return 0;
}
