// Test helpers: a scripted input source installed for one test, and a check that every
// window of the test is gone at its end.
#pragma once

#include "win16/display/scripted_input.h"
#include "win16/user/input.h"
#include "win16/user/window.h"
#include "win16/user/window_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace win16::testing {

// Plays `text` as the input for as long as it lives.
class ScriptScope {
  public:
    explicit ScriptScope(const std::string& text) {
        Script script;
        std::string error;
        EXPECT_TRUE(parseScript(text, &script, &error)) << error;
        input = std::make_unique<ScriptedInput>(script, inputSource().now());
        setInputSource(input.get());
        clearInputFailure();
    }
    ~ScriptScope() { setInputSource(nullptr); }
    ScriptedInput& source() { return *input; }

  private:
    std::unique_ptr<ScriptedInput> input;
};

// Every test leaves only the desktop behind.
class UserTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(liveWindows().size(), 1u) << "windows left behind";
        std::vector<HWND> left;
        for (Window* window : liveWindows()) {
            left.push_back(window->handle);
        }
        for (HWND handle : left) {
            DestroyWindow(handle); // the desktop refuses; children may already be gone
        }
    }
};

} // namespace win16::testing
