// The tests' one digest: FNV-1a 64 over bytes, as 16 hex digits; header-only, so that every test
// program (those without the platform too) shares it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zedova::testing {

class FnvDigest {
  public:
    void byte(uint8_t value) { hash = (hash ^ value) * PRIME; }
    // A 32-bit word, low byte first, so that the digest does not depend on the machine.
    void word(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            byte(uint8_t(value >> shift));
    }
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return text;
    }

  private:
    static constexpr uint64_t OFFSET_BASIS = 0xcbf29ce484222325ull;
    static constexpr uint64_t PRIME = 0x100000001b3ull;
    uint64_t hash = OFFSET_BASIS;
};

} // namespace zedova::testing
