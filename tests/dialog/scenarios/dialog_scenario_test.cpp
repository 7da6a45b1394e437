// The parameters dialog driven by scripts inside a run's first Continue: typing, clearing,
// pasting, the mode buttons, a slider drag, OK and Cancel, with the beeps, the diagram's
// redraws and the preview renders counted.
#include "engine/point_mapping.h"
#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"
#include "tests/protocol/test_host.h"
#include "tests/support/golden.h"
#include "win16/display/scripted_input.h"
#include "win16/gdi/device_target.h"
#include "win16/kernel/memory.h"
#include "win16/user/dialogs.h"
#include "win16/user/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zedova::testing {
namespace {

constexpr int16_t WIDTH = 120;
constexpr int16_t HEIGHT = 80;
constexpr int PROBE_ROW = 20; // a preview point whose source moves with every parameter
constexpr int PROBE_COLUMN = 30;

// What happened while the dialog ran, in order: 'D' the dialog drawn on (after the first
// paint only the diagram's copy draws on the dialog itself), 'P' a preview shown, 'B' a beep.
std::string events;
int beepsSeen = 0;

void noteBeeps() {
    for (; beepsSeen < win16::beepCount(); ++beepsSeen)
        events += 'B';
}

void onDrawn(win16::HWND window) {
    noteBeeps();
    if (window != win16::HWND{} && window == win16::activeDialog())
        events += 'D';
}

// The source position the filter gives the probe point with these parameters (mode 2 only
// needs the displacement table).
engine::CoordinateEntry expectedProbe(int16_t amount, int16_t ridges) {
    const int32_t extent = 4 * WIDTH;
    const engine::RippleProfile profile{amount, ridges, extent, LONGHYPOT(extent, extent)};
    std::vector<int32_t> table(size_t(engine::profileEntries(profile)));
    engine::fillDisplacementTable(profile, table);
    const engine::MappingGeometry geometry{
        WIDTH, HEIGHT, WIDTH / 2, HEIGHT / 2, FIXRATIO(WIDTH, HEIGHT), FIXRATIO(HEIGHT, WIDTH)};
    const engine::RippleTables tables{engine::MODE_POND, table, {}, {}};
    engine::CoordinateEntry entry;
    engine::mapPoints(geometry, tables, PROBE_ROW, PROBE_COLUMN, 1, 1, nullptr, &entry);
    return entry;
}

// A run of a 120 x 80 RGB selection with the dialog wanted, up to the Continue that shows it.
class DialogScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        host.setImage({0, 0, HEIGHT, WIDTH}, 3);
        ASSERT_EQ(host.call(SELECTOR_PARAMETERS), RESULT_OK);
        ASSERT_EQ(host.call(SELECTOR_PREPARE), RESULT_OK);
        ASSERT_EQ(host.call(SELECTOR_START), RESULT_OK);
        host.deliver();
        host.onResample = [this](const ResampleRequest& request) {
            if (request.source != host.source || request.rows * request.columns < 21 * WIDTH)
                return; // the probe lies in the first strip's plane 0
            probe = reinterpret_cast<const engine::CoordinateEntry*>(
                win16::resolveFar(request.map, uint32_t(request.rows * request.columns) *
                                                   8))[PROBE_ROW * WIDTH + PROBE_COLUMN];
        };
        host.onDisplay = [this](const DisplayRequest&) {
            noteBeeps();
            events += 'P';
            previews.push_back(probe);
        };
        events.clear();
        beepsSeen = win16::beepCount();
        win16::setDrawListener(&onDrawn);
    }
    void TearDown() override {
        win16::setDrawListener(nullptr);
        win16::setInputSource(nullptr);
    }

    // Runs the dialog's Continue with `script` as the input; returns its result.
    int16_t runDialog(const std::string& script) {
        win16::Script parsed;
        std::string error;
        EXPECT_TRUE(win16::parseScript(script, &parsed, &error)) << error;
        win16::ScriptedInput input(parsed, win16::inputSource().now());
        win16::setInputSource(&input);
        win16::clearInputFailure();
        const int16_t result = host.call(SELECTOR_CONTINUE);
        win16::setInputSource(nullptr);
        EXPECT_EQ(input.failure(), "");
        EXPECT_EQ(win16::inputFailure(), "") << "the script ended with the dialog open";
        noteBeeps();
        return result;
    }

    // The events after the first paint's diagram and preview.
    std::string afterFirstPaint() const {
        const size_t first = events.find('P');
        return first == std::string::npos ? "(no first paint)" : events.substr(first + 1);
    }

    // The preview renders shown with these amounts, in order (ridges and mode as stored).
    void expectPreviews(std::vector<int16_t> amounts, int16_t ridges = 5) {
        ASSERT_EQ(previews.size(), amounts.size());
        for (size_t i = 0; i < amounts.size(); ++i) {
            const engine::CoordinateEntry expected = expectedProbe(amounts[i], ridges);
            EXPECT_EQ(previews[i].y, expected.y) << "preview " << i << " amount " << amounts[i];
            EXPECT_EQ(previews[i].x, expected.x) << "preview " << i << " amount " << amounts[i];
        }
    }

    TestHost host;
    engine::CoordinateEntry probe{};
    std::vector<engine::CoordinateEntry> previews;
};

TEST_F(DialogScenario, OkConfirmsTheTypedValuesAndTheNextContinueFilters) {
    // The Amount box starts focused with its text selected: typing replaces it.
    const int16_t result = runDialog("type 7\nkey Tab\nkey Ctrl+A\ntype 9\nclick @201 4 4\n"
                                     "key Enter\n");
    EXPECT_EQ(result, RESULT_OK);
    EXPECT_EQ(host.parameters(), (ParameterRecord{7, 9, 1}));
    EXPECT_EQ(afterFirstPaint(), "DPDPDP"); // 7, ridges 9, the mode: both views each time
    EXPECT_EQ(host.get(hostField::destRect), (Rect16{0, 0, 64, 120})); // no tile yet
    host.serviceCalls.clear();
    host.deliver();
    EXPECT_EQ(host.call(SELECTOR_CONTINUE), RESULT_OK);
    EXPECT_EQ(host.serviceCalls.size(), 3u); // the first tile, one request per plane
    EXPECT_EQ(host.call(SELECTOR_FINISH), RESULT_OK);
}

TEST_F(DialogScenario, ALoneMinusWaitsQuietlyForItsDigits) {
    // Clearing the box beeps and keeps the views; "-" alone is quiet; "-5" redraws.
    EXPECT_EQ(runDialog("key Backspace\ntype -\ntype 5\nkey Escape\n"), RESULT_CANCELLED);
    EXPECT_EQ(afterFirstPaint(), "BDP");
    expectPreviews({10, -5});
    EXPECT_EQ(host.parameters(), PARAMETER_DEFAULTS); // Escape is Cancel
}

TEST_F(DialogScenario, LeadingBlanksAndPlusAreNumbersATrailingBlankIsNot) {
    EXPECT_EQ(runDialog("paste \"  7\"\nkey Ctrl+A\npaste +8\nkey Ctrl+A\npaste \"9 \"\n"
                        "key Escape\n"),
              RESULT_CANCELLED);
    EXPECT_EQ(afterFirstPaint(), "DPDPB");
    expectPreviews({10, 7, 8});
}

TEST_F(DialogScenario, TwoHundredStopsAtTwentyAndOkClampsToAHundred) {
    // The box holds 2; the first 0 gives 20, the second is refused with the text left at 200.
    // OK replaces it by 100 and beeps, keeping the dialog open; the second OK takes 100.
    EXPECT_EQ(runDialog("type 2\ntype 0\ntype 0\nclick @1 5 5\nclick @1 5 5\n"), RESULT_OK);
    EXPECT_EQ(afterFirstPaint(), "DPDPBB");
    expectPreviews({10, 2, 20});
    EXPECT_EQ(host.parameters(), (ParameterRecord{100, 5, 2}));
}

TEST_F(DialogScenario, ZeroRidgesIsRefusedAndOkMakesItOne) {
    EXPECT_EQ(runDialog("key Tab\nkey Ctrl+A\ntype 0\nkey Enter\nkey Enter\n"), RESULT_OK);
    EXPECT_EQ(afterFirstPaint(), "BB"); // typing, then the first OK
    EXPECT_EQ(host.parameters(), (ParameterRecord{10, 1, 2}));
}

TEST_F(DialogScenario, PastingTheSameValueOrClickingTheMarkedButtonRedrawsNothing) {
    EXPECT_EQ(runDialog("paste 10\nclick @202 4 4\nkey Escape\n"), RESULT_CANCELLED);
    EXPECT_EQ(afterFirstPaint(), "");
}

TEST_F(DialogScenario, ASliderDragRedrawsTheDiagramAtEachMoveAndThePreviewOnRelease) {
    EXPECT_EQ(runDialog("drag @300 7 4 @300 100 4 40\nkey Enter\n"), RESULT_OK);
    const std::string after = afterFirstPaint();
    EXPECT_EQ(after.find('B'), std::string::npos);
    EXPECT_GE(std::count(after.begin(), after.end(), 'D'), 10);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), 'P'); // once, after the release's diagram
    EXPECT_EQ(std::count(after.begin(), after.end(), 'P'), 1);
    const ParameterRecord confirmed = host.parameters();
    EXPECT_GT(confirmed.amount, 10);
    expectPreviews({10, confirmed.amount});
}

TEST_F(DialogScenario, AnOkThatFailsOnRidgesWritesNothingBeforeCancel) {
    // A valid new amount and an invalid ridge count: OK refuses, Cancel leaves the record.
    EXPECT_EQ(runDialog("type 50\nkey Tab\nkey Ctrl+A\ntype x\nkey Enter\nkey Escape\n"),
              RESULT_CANCELLED);
    EXPECT_EQ(host.parameters(), PARAMETER_DEFAULTS);
    EXPECT_EQ(host.call(SELECTOR_FINISH), RESULT_OK);
}

// Tab order: Amount, Ridges, Pond (the mode group's tab stop), OK, Cancel. The arrow keys move
// within a group, wrapping; a mode button reached so while unmarked is clicked, so each of
// those moves redraws both views; a push button reached so is not pressed.
struct KeyboardCase {
    const char* name;
    const char* script;
    int16_t result;
    ParameterRecord kept;
    const char* events; // after the first paint
};

const KeyboardCase KEYBOARD_CASES[] = {
    {"DownThroughTheModesWrapsUpWrapsBack",
     "key Tab\nkey Tab\nkey Down\nkey Down\nkey Down\nkey Up\nkey Enter\n",
     RESULT_OK,
     {10, 5, 0},
     "DPDPDPDP"},
    {"LeftAndRightAreUpAndDown",
     "key Tab\nkey Tab\nkey Left\nkey Right\nkey Enter\n",
     RESULT_OK,
     {10, 5, 2},
     "DPDP"},
    {"TabOntoAnUnmarkedTabStopClicksNothing",
     "click @200 4 4\nkey Tab\nkey Shift+Tab\nkey Enter\n",
     RESULT_OK,
     {10, 5, 0},
     "DP"},
    {"BetweenOkAndCancelNothingIsPressed",
     "key Shift+Tab\nkey Shift+Tab\nkey Down\nkey Down\nkey Enter\n",
     RESULT_OK,
     {10, 5, 2},
     ""},
    {"AnArrowMovesTheFocusFromOkToCancel",
     "key Shift+Tab\nkey Shift+Tab\nkey Up\nkey Enter\n",
     RESULT_CANCELLED,
     {10, 5, 2},
     ""},
    {"AnEditBoxKeepsTheArrowKeys",
     "type 7\nkey Left\ntype 5\nkey Enter\n",
     RESULT_OK,
     {57, 5, 2},
     "DPDP"},
    {"TabGoesRoundToTheAmountBoxItsTextSelected",
     "key Tab\nkey Tab\nkey Tab\nkey Tab\nkey Tab\ntype 3\nkey Enter\n",
     RESULT_OK,
     {3, 5, 2},
     "DP"},
    {"ShiftTabGoesRoundTheOtherWayToTheRidgesBox",
     "key Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\ntype 4\nkey Enter\n",
     RESULT_OK,
     {10, 4, 2},
     "DP"},
};

void PrintTo(const KeyboardCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogKeyboard : public DialogScenario, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(DialogKeyboard, MovesTheFocusAndClicksAsTheDialogManagerShould) {
    const KeyboardCase& c = GetParam();
    EXPECT_EQ(runDialog(c.script), c.result);
    EXPECT_EQ(host.parameters(), c.kept);
    EXPECT_EQ(afterFirstPaint(), c.events);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogKeyboard, ::testing::ValuesIn(KEYBOARD_CASES),
                         [](const ::testing::TestParamInfo<KeyboardCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DialogScenario, TheDialogLooksAsReviewed) {
    // In the platform's colours: white dialog, labels, radio buttons and sliders, grey push
    // buttons. The test host draws no preview pixels, so its frame is empty.
    const std::string shot = ZEDOVA_BUILD_DIR "/tests/parameters_dialog.png";
    std::remove(shot.c_str());
    EXPECT_EQ(runDialog("screenshot " + shot + " window\nkey Escape\n"), RESULT_CANCELLED);
    const win16::Surface picture = testing::readPng(shot);
    ASSERT_GT(picture.width, 0) << "no screenshot at " << shot;
    // expectGolden also checks the reviewed picture beside the list.
    testing::expectGolden({ZEDOVA_SOURCE_DIR "/tests/dialog/scenarios/golden/digests.txt", "", 2},
                          "parameters_dialog", picture);
}

TEST_F(DialogScenario, ADialogThatCannotOpenCountsAsCancel) {
    // No input at all: the platform gives up on the modal loop at once (-1).
    win16::setInputSource(nullptr);
    EXPECT_EQ(host.call(SELECTOR_CONTINUE), RESULT_CANCELLED);
    EXPECT_EQ(host.parameters(), PARAMETER_DEFAULTS);
    win16::clearInputFailure();
}

} // namespace
} // namespace zedova::testing
