// The values the environment gives a run: ZEDOVA_THREADS, ZEDOVA_PIXEL_LIMIT,
// ZEDOVA_MEMORY_LIMIT and ZEDOVA_METADATA_LIMIT, each taken whole or refused with its range.
#include "core/image_limits.h"
#include "core/tile_workers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace core {
namespace {

// Sets (or, for nullptr, unsets) a variable for the life of the object.
class Variable {
  public:
    // The old text is copied into a std::string before the variable changes, because the pointer
    // from getenv may no longer be valid after setenv or unsetenv.
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
            had_ = true;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Runs at the end of each loop pass, and also when a failed ASSERT returns from the test
    // early, so a value under test does not leak into later cases.
    ~Variable() { had_ ? setenv(name_, previous_.c_str(), 1) : unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::string previous_;
    // Kept apart from previous_ so that a variable that was set but empty is put back as empty,
    // not unset.
    bool had_ = false;
};

TEST(EnvironmentValues, ThreadsAreAWholeNumberFrom1To1024) {
    struct Case {
        const char* value;
        int threads; // -1: refused
    };
    // Unset and empty both give 0, while a written "0" is refused. The rows 1024 and 1025 sit on
    // either side of the upper bound, and "007" reads as decimal 7.
    const Case cases[] = {
        {nullptr, 0}, {"", 0},    {"1", 1},    {"1024", 1024}, {"007", 7},
        {"0", -1},    {"-3", -1}, {"abc", -1}, {"1025", -1},   {" 4", -1},
        {"4 ", -1},   {"+4", -1}, {"4x", -1},  {"0x10", -1},   {"99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        Variable set("ZEDOVA_THREADS", c.value);
        const Expected<int> threads = threadsFromEnvironment();
        if (c.threads < 0) {
            // ASSERT rather than EXPECT, since the next lines read the error, which exists only on
            // refusal.
            ASSERT_FALSE(threads);
            EXPECT_EQ(threads.error().kind, ErrorKind::value);
            // Appending c.value needs a non-null pointer; the one nullptr row expects 0 and so
            // takes the other branch.
            EXPECT_EQ(threads.error().message, std::string("ZEDOVA_THREADS: '") + c.value +
                                                   "' is not a whole number from 1 to 1024");
            // Checked while the refused value is still set: threadCount(0) must give a positive
            // count even then.
            EXPECT_GT(threadCount(0), 0) << "a run outside the command line goes by the cores";
        } else {
            ASSERT_TRUE(threads) << threads.error().message;
            EXPECT_EQ(*threads, c.threads);
        }
    }
}

TEST(EnvironmentValues, LimitsAreSizesFrom1Up) {
    struct Case {
        const char* value;
        // Zero can stand for refusal because no accepted row has size 0.
        uint64_t size;   // 0: refused
        const char* why; // after "NAME: 'VALUE' "
    };
    // 16777215T is (2^24 - 1) * 2^40 = 2^64 - 2^40, which fits in 64 bits; 16777216T is exactly
    // 2^64, one too many. 16383P is refused for its letter, as 16383 * 2^50 would still fit. Zero
    // is well formed but out of range, so its message differs.
    const Case cases[] = {
        {"1", 1, ""},
        {"2G", uint64_t(2) << 30, ""},
        {"16383P", 0, "is not a size (a whole number, optionally with K, M, G or T)"},
        {"16777215T", uint64_t(16777215) << 40, ""},
        {"16777216T", 0, "is not a size (a whole number, optionally with K, M, G or T)"},
        {"18446744073709551615", UINT64_MAX, ""},
        {"18446744073709551616", 0, "is not a size (a whole number, optionally with K, M, G or T)"},
        {"0", 0, "is not a size from 1 up (a whole number, optionally with K, M, G or T)"},
        {"0K", 0, "is not a size from 1 up (a whole number, optionally with K, M, G or T)"},
        {"-1", 0, "is not a size (a whole number, optionally with K, M, G or T)"},
        {"1.5G", 0, "is not a size (a whole number, optionally with K, M, G or T)"},
    };
    for (const char* name :
         {"ZEDOVA_PIXEL_LIMIT", "ZEDOVA_MEMORY_LIMIT", "ZEDOVA_METADATA_LIMIT"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + "=" + c.value);
            Variable set(name, c.value);
            const Expected<ImageLimits> read = processImageLimits();
            if (c.size == 0) {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().kind, ErrorKind::value);
                EXPECT_EQ(read.error().message, std::string(name) + ": '" + c.value + "' " + c.why);
            } else {
                ASSERT_TRUE(read) << read.error().message;
                const ImageLimits& limits = *read;
                // As a std::string, the name is compared by its text; == on the raw pointers would
                // compare addresses.
                const std::string kind = name;
                EXPECT_EQ(kind == "ZEDOVA_PIXEL_LIMIT"    ? limits.pixels
                          : kind == "ZEDOVA_MEMORY_LIMIT" ? limits.memory
                                                          : limits.metadata,
                          c.size);
            }
        }
    }
}

} // namespace
} // namespace core
