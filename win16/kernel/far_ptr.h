// Far pointers: a 16-bit selector and a 16-bit offset packed into 32 bits, as records store them.
#pragma once

#include <cstdint>

namespace win16 {

// A 16:16 far pointer. The selector is the high word, the offset the low word; 0 is null.
// It is never dereferenced directly: resolveFar() (memory.h) checks it against its block.
struct FarPtr {
    uint32_t raw = 0;

    constexpr FarPtr() = default;
    constexpr explicit FarPtr(uint32_t value) : raw(value) {}
    constexpr FarPtr(uint16_t selector, uint16_t offset) : raw(uint32_t(selector) << 16 | offset) {}

    constexpr uint16_t selector() const { return uint16_t(raw >> 16); }
    constexpr uint16_t offset() const { return uint16_t(raw); }
    constexpr bool isNull() const { return raw == 0; }
    constexpr explicit operator bool() const { return raw != 0; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};
static_assert(sizeof(FarPtr) == 4);

} // namespace win16
