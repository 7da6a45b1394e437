// The ripple profile: per-distance lookup tables of the three modes, filled into native spans.
#pragma once

#include <cstdint>
#include <span>

namespace engine {

constexpr int16_t MODE_AROUND = 0; // turn about the centre
constexpr int16_t MODE_OUT = 1;    // move along the ray through the centre
constexpr int16_t MODE_POND = 2;   // shift both axes alike

// The twist's whole degrees per radian: an amount of a degrees turns by a / 57 radians, in the
// filter's tables and the dialog's diagram alike.
constexpr int32_t DEGREES_PER_RADIAN = 57;

// Entries of the mode-0 sine and cosine tables: indices 0 to 4096.
constexpr int32_t ROTATION_ENTRIES = 4097;

// What the profile depends on. Distance indices count eighths of a pixel; the ripples end at
// profileExtent and no index beyond profileRadius occurs. Both are 32-bit so that selections of
// any size a rectangle holds keep their own entries.
struct RippleProfile {
    int16_t amount;
    int16_t ridges;
    int32_t profileExtent;
    int32_t profileRadius;
};

// Entries a distance-indexed table needs (profileRadius + 1), 0 when the radius is negative.
constexpr int32_t profileEntries(const RippleProfile& profile) {
    return profile.profileRadius < 0 ? 0 : profile.profileRadius + 1;
}

int32_t ridgeFrequency(int16_t ridges);              // Fixed radians: 2 x ridges x 3.1415405
int32_t edgeFraction(int32_t index, int32_t extent); // Fract: 1.0 at the centre, 0 from extent on
int32_t waveHeight(int32_t edge, int32_t frequency); // Fract 0 to 2: ripple height at that edge
int32_t twistScale(int16_t amount);                  // Fixed: -amount / DEGREES_PER_RADIAN
int32_t angleStep(int32_t twist);                    // Fixed: floor(twist / 2048)

// Mode 0: the sine/cosine index of each distance index, 0 to 4096 (profileEntries entries).
void fillAngleIndexTable(const RippleProfile& profile, std::span<int16_t> table);
// Mode 0: sine and cosine (Fract) of j x angleStep for j = 0 to 4096.
void fillRotationTables(int32_t step, std::span<int32_t> sine, std::span<int32_t> cosine);
// Mode 1: the Fixed scale of a pixel's offset at each distance index.
void fillScaleTable(const RippleProfile& profile, std::span<int32_t> table);
// Mode 2: the Fixed displacement in pixels at each distance index.
void fillDisplacementTable(const RippleProfile& profile, std::span<int32_t> table);

} // namespace engine
