// The library's angle measure: Fixed radians in which pi is exactly 205888.
#pragma once

#include <cstdint>

namespace fixmath {

constexpr uint16_t ANGLE_QUARTER_PI = 51472; // 0xC910, the octant width
constexpr int32_t ANGLE_HALF_PI = 0x00019220;
constexpr int32_t ANGLE_PI = 0x00032440;

} // namespace fixmath
