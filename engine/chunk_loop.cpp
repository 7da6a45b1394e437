// The chunked loop for the baseline instruction set: the products as plain loops the compiler
// vectorises.
#include "engine/chunk_steps.h"

namespace engine::mapping {

namespace {

// The mapped positions of the whole chunk into out, the formula of mapRun.
struct BaselineProducts {
    // The kind, mask and frame are template parameters, so each instance's loop holds no branch on
    // them and stays easy to vectorise. It writes all CHUNK entries of out.
    template <Kind K, bool Masked, Frame F>
    [[gnu::always_inline]] static void apply(const RowSetup& setup, const Chunk& chunk,
                                             CoordinateEntry* out) {
        const int32_t dy = setup.dy;
        const int32_t centreY = int32_t(setup.centreYFixed);
        const int32_t centreX = int32_t(setup.centreXFixed);
        for (int32_t k = 0; k < CHUNK; ++k) {
            const int32_t dx = chunk.dx[k];
            // A mask byte of 255 gives 65280 / 65536, just under 1.0, and 0 gives no weight.
            // Unmasked instances leave the value unused.
            const int32_t weight = int32_t(chunk.mask[k]) << 8; // m as the Fixed m / 256
            int32_t nx = 0;
            int32_t ny = 0;
            if constexpr (K == Kind::Around) {
                // A rotation of (dx, dy) with s as sine and c as cosine; s = 0 with c = 1.0 leaves
                // the offsets as they are. The mask weight is not applied in this branch.
                const int32_t s = chunk.first[k];
                const int32_t c = chunk.second[k];
                nx = wrapSub(fracMul(dx, c), fracMul(dy, s));
                ny = wrapAdd(fracMul(dx, s), fracMul(dy, c));
            } else if constexpr (K == Kind::Out) {
                // With a scale of 1.5 and a mask byte of 128, the weight is 0.5 and the scale
                // becomes 0.5 * 0.5 + 1.0 = 1.25. A mask byte of 0 gives exactly 1.0, which leaves
                // the point in place.
                int32_t scale = chunk.first[k];
                if constexpr (Masked) // the weight pulls the scale towards 1.0
                    scale = wrapAdd(fixMul(wrapSub(scale, FIXED_ONE), weight), FIXED_ONE);
                nx = fixMul(dx, scale);
                ny = fixMul(dy, scale);
            } else {
                // One shift moves both axes equally, and a mask byte of 0 reduces it to nothing.
                int32_t shift = chunk.first[k];
                if constexpr (Masked)
                    shift = fixMul(weight, shift);
                nx = wrapAdd(dx, shift);
                ny = wrapAdd(dy, shift);
            }
            // Undoes the normalisation on the one axis it affected. It must come before the centre
            // is added, because the ratio applies to offsets from the centre.
            if constexpr (F == Frame::Wide)
                ny = fixMul(ny, setup.restoreY);
            if constexpr (F == Frame::Tall)
                nx = fixMul(nx, setup.restoreX);
            out[k].y = wrapAdd(centreY, ny);
            out[k].x = wrapAdd(centreX, nx);
        }
    }
};

// A class template rather than a function template, because instanceFor takes it as a template
// argument and only class templates can be passed that way.
template <Kind K, bool Masked, Frame F>
struct ChunkLoop {
    static void run(const RowSetup& setup, const RippleTables& tables, int32_t firstColumn,
                    int32_t columnStep, int32_t count, const uint8_t* maskRow,
                    CoordinateEntry* out) {
        mapChunks<BaselineProducts, K, Masked, F>(setup, tables, firstColumn, columnStep, count,
                                                  maskRow, out);
    }
};

} // namespace

// Turns the run-time choices into a pointer to one compiled instance. It does no processor test,
// whereas chunkLoopAvx2 can return null.
RunFunction chunkLoop(Kind kind, bool masked, Frame frame) {
    return instanceFor<ChunkLoop, Frame::Square, Frame::Wide, Frame::Tall>(kind, masked, frame);
}

} // namespace engine::mapping
