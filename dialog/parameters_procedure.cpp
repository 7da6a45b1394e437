// ZEDOVADLGPROC: the parameters dialog's start, its OK, and the edits, sliders and mode
// buttons that change the live parameters and redraw the diagram and the preview.
#include "dialog/parameters_dialog.h"

#include "dialog/live_preview.h"
#include "dialog/profile_diagram.h"
#include "dialog/window_routines.h"
#include "engine/ripple_profile.h"
#include "protocol/filter_state.h"
#include "protocol/parameter_block.h"
#include "slider/slider.h"
#include "win16/user/controls.h"
#include "win16/user/dialogs.h"
#include "win16/user/message_box.h"
#include "win16/user/window.h"

namespace zedova {

namespace {

using win16::HWND;

// Fills the controls from the stored record, then turns typing, slider movement and mode clicks
// into changes of the live values in filterState, followed by redraws. Text boxes and sliders
// drive each other: a valid typed number moves its slider, and a slider notification rewrites its
// box. Only onOk writes the record; the live values change without it. The live copy must hold the
// record before the dialog starts, because the start-up code here fills the controls alone.
constexpr int16_t AMOUNT_MINIMUM = -100;
constexpr int16_t AMOUNT_MAXIMUM = 100;
constexpr int16_t RIDGES_MINIMUM = 1;
constexpr int16_t RIDGES_MAXIMUM = 20;
constexpr int16_t DIAGRAM_TO_FRAME = 149; // 129-pixel diagram, then 20 pixels of space
constexpr int16_t DIALOG_RIGHT_MARGIN = 18;
constexpr int16_t DIALOG_BOTTOM_MARGIN = 30;

// The pump can re-enter the dialog procedure, so the live values may change before the drawing
// that follows reads them.
void redrawDiagram(HWND dialog) {
    pumpMessages();
    drawProfileDiagram(dialog);
}

// The diagram goes first because renderPreview can be abandoned when input waits; the diagram is
// then current all the same.
void redrawBoth(HWND dialog) {
    pumpMessages();
    drawProfileDiagram(dialog);
    renderPreview(dialog);
}

void initParametersDialog(HWND dialog) {
    const ParameterRecord record = readParameterRecord();
    // The cast keeps the bit pattern and the signed flag restores the sign: -5 travels as 65531
    // and shows as "-5".
    win16::SetDlgItemInt(dialog, ID_AMOUNT_EDIT, uint16_t(record.amount), true);
    win16::SetDlgItemInt(dialog, ID_RIDGES_EDIT, uint16_t(record.ridges), false);

    const HWND amountSlider = win16::GetDlgItem(dialog, ID_AMOUNT_SLIDER);
    sliderSetRange(amountSlider, AMOUNT_MINIMUM, AMOUNT_MAXIMUM);
    sliderSetValue(amountSlider, record.amount, 0);
    const HWND ridgesSlider = win16::GetDlgItem(dialog, ID_RIDGES_SLIDER);
    sliderSetRange(ridgesSlider, RIDGES_MINIMUM, RIDGES_MAXIMUM);
    sliderSetValue(ridgesSlider, record.ridges, 0);
    sliderChangeFlags(ridgesSlider, SliderFlagsOperation::Add, SLF_SNAP);

    focusField(dialog, ID_AMOUNT_EDIT);
    win16::CheckRadioButton(dialog, ID_MODE_AROUND, ID_MODE_POND,
                            int16_t(ID_MODE_AROUND + record.mode));

    // The preview frame moves right of the diagram; the dialog takes the frame's size.
    win16::RECT anchor;
    getControlRect(dialog, ID_DIAGRAM_ANCHOR, &anchor);
    win16::RECT frame;
    getControlRect(dialog, ID_PREVIEW_FRAME, &frame);
    win16::SetWindowPos(win16::GetDlgItem(dialog, ID_PREVIEW_FRAME), HWND{},
                        int16_t(anchor.left + DIAGRAM_TO_FRAME), frame.top, 0, 0,
                        win16::SWP_NOSIZE | win16::SWP_NOZORDER);
    // Read again because the move changed the frame's right edge, from which the dialog's width is
    // derived.
    getControlRect(dialog, ID_PREVIEW_FRAME, &frame);
    // The frame's edges are client coordinates but the size set is that of the whole window, so
    // the margins also have to cover borders and caption. A frame ending at x = 300 gives a width
    // of 318.
    win16::SetWindowPos(dialog, HWND{}, 0, 0, int16_t(frame.right + DIALOG_RIGHT_MARGIN),
                        int16_t(frame.bottom + DIALOG_BOTTOM_MARGIN),
                        win16::SWP_NOMOVE | win16::SWP_NOZORDER);
    // Centring comes last since it depends on the final size.
    centreWindow(dialog, CENTRE_HORIZONTAL | CENTRE_VERTICAL | CENTRE_UPPER_THIRD);
}

// Both numbers are checked before either is written, so a failed OK leaves the record as it
// was whatever follows it.
void onOk(HWND dialog) {
    int32_t amount = 0;
    // An entry of 250 fails here but is rewritten as 100 and selected, so the dialog stays open
    // and a second OK accepts it.
    if (!readNumberField(dialog, ID_AMOUNT_EDIT, AMOUNT_MINIMUM, AMOUNT_MAXIMUM, &amount, true)) {
        rejectField(dialog, ID_AMOUNT_EDIT, true, false);
        return;
    }
    int32_t ridges = 0;
    if (!readNumberField(dialog, ID_RIDGES_EDIT, RIDGES_MINIMUM, RIDGES_MAXIMUM, &ridges, true)) {
        rejectField(dialog, ID_RIDGES_EDIT, false, false);
        return;
    }
    // Read afresh so that whatever else the record holds is written back unchanged.
    ParameterRecord record = readParameterRecord();
    record.amount = int16_t(amount);
    record.ridges = int16_t(ridges);
    record.mode = modeFromButtons(dialog);
    writeParameterRecord(record);
    win16::EndDialog(dialog, win16::IDOK);
}

void onEditChange(HWND dialog, int16_t id, uint16_t code) {
    if (!isUserEdit(dialog, id, code))
        return;
    // Clearing the flag makes the next EN_CHANGE count only if the user has typed again.
    win16::SendDlgItemMessage(dialog, id, win16::EM_SETMODIFY, 0, 0);
    const bool amountBox = id == ID_AMOUNT_EDIT;
    int32_t number = 0;
    // Without rewriting, a half-typed or out-of-range text stays as typed and the live value keeps
    // its last valid number.
    const bool valid =
        amountBox ? readNumberField(dialog, id, AMOUNT_MINIMUM, AMOUNT_MAXIMUM, &number, false)
                  : readNumberField(dialog, id, RIDGES_MINIMUM, RIDGES_MAXIMUM, &number, false);
    if (!valid) {
        rejectField(dialog, id, amountBox, true);
        return;
    }
    int16_t& live = amountBox ? filterState.amount : filterState.ridges;
    // A different spelling of the same number, such as "05" after "5", costs no redraw.
    if (number == live)
        return;
    live = int16_t(number);
    sliderSetValue(win16::GetDlgItem(dialog, amountBox ? ID_AMOUNT_SLIDER : ID_RIDGES_SLIDER), live,
                   1);
    redrawBoth(dialog);
}

void onSliderNotify(HWND dialog, int16_t id, int16_t value, uint16_t code) {
    const bool amountSlider = id == ID_AMOUNT_SLIDER;
    // Setting the text clears the edit's modified flag, so onEditChange does not take the
    // resulting EN_CHANGE for typing.
    win16::SetDlgItemInt(dialog, amountSlider ? ID_AMOUNT_EDIT : ID_RIDGES_EDIT, uint16_t(value),
                         true);
    // Other notifications change the shown number only; the live value waits for a track or
    // release.
    if (code != SLN_TRACK && code != SLN_RELEASE)
        return;
    (amountSlider ? filterState.amount : filterState.ridges) = value;
    redrawDiagram(dialog);
    if (code == SLN_RELEASE) { // the preview follows only when the drag is over
        // Clears what queued up while the diagram was drawn; a key press or mouse button still
        // waiting would make renderPreview give up at a row start.
        pumpMessages();
        renderPreview(dialog);
    }
}

void onModeButton(HWND dialog, int16_t id) {
    win16::CheckRadioButton(dialog, ID_MODE_AROUND, ID_MODE_POND, id);
    const int16_t mode = modeFromButtons(dialog);
    if (mode == filterState.mode)
        return;
    filterState.mode = mode;
    redrawBoth(dialog);
}

} // namespace

int16_t modeFromButtons(HWND dialog) {
    if (win16::IsDlgButtonChecked(dialog, ID_MODE_AROUND))
        return engine::MODE_AROUND;
    if (win16::IsDlgButtonChecked(dialog, ID_MODE_OUT))
        return engine::MODE_OUT;
    // Reached without testing the third button, so a group with no mark also counts as MODE_POND.
    return engine::MODE_POND;
}

} // namespace zedova

int16_t ZEDOVADLGPROC(win16::HWND dialog, uint16_t message, uint16_t wParam, int32_t lParam) {
    using namespace zedova;
    switch (message) {
    case win16::WM_PAINT:
        // Must precede the redraw: it validates the update region, without which the pump would
        // meet the same WM_PAINT again, and it sets the geometry renderPreview uses.
        paintPreviewFrame(dialog);
        redrawBoth(dialog);
        return 0;
    case win16::WM_INITDIALOG:
        initParametersDialog(dialog); // sets the focus itself
        return 0;
    case win16::WM_COMMAND:
        break;
    default:
        return 0;
    }
    const int16_t id = int16_t(wParam);
    const uint16_t low = win16::LOWORD(lParam);
    const uint16_t high = win16::HIWORD(lParam);
    switch (id) {
    case win16::IDOK:
        onOk(dialog);
        break;
    case win16::IDCANCEL:
        // The live values are not put back; the record simply stays unwritten.
        win16::EndDialog(dialog, win16::IDCANCEL);
        break;
    case ID_AMOUNT_EDIT:
    case ID_RIDGES_EDIT:
        onEditChange(dialog, id, high); // the low word is the edit's window
        break;
    case ID_MODE_AROUND:
    case ID_MODE_OUT:
    case ID_MODE_POND:
        onModeButton(dialog, id);
        break;
    case ID_AMOUNT_SLIDER:
    case ID_RIDGES_SLIDER:
        onSliderNotify(dialog, id, int16_t(low), high); // the low word is the value
        break;
    default:
        break;
    }
    return 1;
}
