// The diagram's own profile tables: a disc of radius 64 with the engine's profile, negated.
#include "dialog/profile_diagram.h"

#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"
#include "protocol/filter_state.h"

namespace zedova {

namespace {

constexpr int32_t DIAGRAM_PI = 205887; // Fixed 3.1415863, the diagram's own
constexpr int32_t DIAGRAM_RADIUS = 64;
constexpr int32_t AMOUNT_SCALE = 8192; // amount x 8192 is the Fixed amount / 8
constexpr int32_t LAST_ENTRY = 100;

} // namespace

void buildDiagramTables() {
    FilterState& s = filterState;
    const int32_t ridgeAngle = FIXMUL(DIAGRAM_PI, int32_t(uint32_t(2 * s.ridges) << 16));
    const int32_t one = FRACCOS(0);
    const int32_t twist = FIXDIV(-int32_t(s.amount), engine::DEGREES_PER_RADIAN); // Fixed radians
    const int32_t scaledAmount = int32_t(s.amount) * AMOUNT_SCALE;                // Fixed pixels
    for (int32_t i = 0; i <= LAST_ENTRY; ++i) {
        int32_t t = FRACDIV(DIAGRAM_RADIUS - i, DIAGRAM_RADIUS); // Fract, 0 from 64 on
        if (t < 0)
            t = 0;
        const int32_t c = FRACCOS(FRACMUL(t, ridgeAngle));
        const int32_t p = int32_t(uint32_t(c) - uint32_t(one)); // Fract -2..0
        switch (s.mode) {
        case engine::MODE_AROUND: {
            const int32_t angle = FRACMUL(FRACMUL(t, p), twist); // Fixed radians
            s.diagramSine[i] = FRACSIN(angle);
            s.diagramCosine[i] = FRACCOS(angle);
            break;
        }
        case engine::MODE_OUT: {
            // The factor 1 - f/i; entry 0 holds FIXDIV's result for a zero divisor.
            const int32_t shift = FRACMUL(FRACMUL(p, scaledAmount), t);
            const int32_t distance = int32_t(uint32_t(i) << 16);
            s.diagramProfile[i] = FIXDIV(int32_t(uint32_t(distance) - uint32_t(shift)), distance);
            break;
        }
        case engine::MODE_POND:
            // Whole pixels, rounded toward minus infinity.
            s.diagramProfile[i] = FRACMUL(FRACMUL(p, scaledAmount), t) >> 16;
            break;
        default:
            return;
        }
    }
}

} // namespace zedova
