// The platform's 16-bit handles. Each kind is its own type so that a window is never passed
// where a device context is meant; records hold them as plain 16-bit words.
#pragma once

#include <cstdint>

namespace win16 {

enum class HGLOBAL : uint16_t {};   // a global memory block
enum class HINSTANCE : uint16_t {}; // a loaded module (instance and module are one here)
enum class HRSRC : uint16_t {};     // a resource found in a module
enum class HWND : uint16_t {};      // a window
enum class HDC : uint16_t {};       // a device context
enum class HGDIOBJ : uint16_t {};   // a bitmap, brush or pen
enum class HCURSOR : uint16_t {};   // a cursor

using HMODULE = HINSTANCE;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;

constexpr uint16_t handleValue(auto handle) {
    return uint16_t(handle);
}

} // namespace win16
