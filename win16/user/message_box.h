// Message boxes: recorded for tests and printed to stderr, or shown by a presenter when the
// window system installs one.
#pragma once

#include "win16/kernel/handles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win16 {

// A box's style: its buttons in the low four bits, its icon in the next four.
constexpr uint16_t MB_TYPEMASK = 0x000F;
constexpr uint16_t MB_OK = 0x0000;
constexpr uint16_t MB_OKCANCEL = 0x0001;
constexpr uint16_t MB_ICONMASK = 0x00F0;
constexpr uint16_t MB_ICONSTOP = 0x0010;

// Dialog results; also the ids of the OK and Cancel buttons.
constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;

struct RecordedMessageBox {
    HWND owner;
    std::string text;    // as given, carriage returns and all
    std::string caption; // "Error" when none was given
    uint16_t style;
};

// Records the box, then shows it through the presenter and returns its answer; without one
// prints it to stderr and returns IDOK. A null text counts as empty.
int16_t MessageBox(HWND owner, const char* text, const char* caption, uint16_t style);

const std::vector<RecordedMessageBox>& recordedMessageBoxes();
void clearRecordedMessageBoxes();

// The window system's modal form of the box; null (the default) is the headless form.
using MessageBoxPresenter = int16_t (*)(HWND owner, const char* text, const char* caption,
                                        uint16_t style);
void setMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace win16
