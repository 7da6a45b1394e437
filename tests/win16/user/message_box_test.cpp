// The headless message box: what it records, prints and answers, and the presenter hook.
#include "win16/user/message_box.h"

#include <gtest/gtest.h>

using namespace win16;

// Calls MessageBox without showing a window and checks the answer, the text on stderr and the list
// of recorded boxes. The list and the presenter outlive a single call, so both tests clear the
// list before and after, and the second takes its presenter out again.
TEST(MessageBox, HeadlessBoxIsRecordedPrintedAndAnsweredOk) {
    clearRecordedMessageBoxes();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(HWND{0x21}, "Two\rlines", "Caption", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_EQ(MessageBox(HWND{}, nullptr, nullptr, MB_OK), IDOK);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The carriage return becomes a line break in print only; a null caption turns into Error and
    // a null text into an empty one.
    EXPECT_EQ(printed, "[Caption] Two\nlines\n[Error] \n");

    const auto& boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, HWND{0x21});
    EXPECT_EQ(boxes[0].text, "Two\rlines"); // unchanged
    EXPECT_EQ(boxes[0].caption, "Caption");
    EXPECT_EQ(boxes[0].style, 0x10);
    EXPECT_EQ(boxes[1].text, "");
    EXPECT_EQ(boxes[1].caption, "Error");
    clearRecordedMessageBoxes();
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST(MessageBox, PresenterAnswersInsteadOfStderr) {
    clearRecordedMessageBoxes();
    // Answers by the first letter of the text, so IDCANCEL can only come from here.
    setMessageBoxPresenter([](HWND, const char* text, const char*, uint16_t) -> int16_t {
        return text[0] == 'c' ? IDCANCEL : IDOK;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(HWND{1}, "cancel me", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setMessageBoxPresenter(nullptr);
    EXPECT_EQ(recordedMessageBoxes().size(), 1u);
    clearRecordedMessageBoxes();
}
