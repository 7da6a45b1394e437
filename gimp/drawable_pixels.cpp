// Moving a drawable's pixels. libgimp's tiles (64 x 64, the last of a row or column cut to the
// drawable) each cross the wire to GIMP in one request (a write in two); GEGL's buffers over them
// would add a cache, copies and conversions on one thread. So the tiles carry the drawable's own
// bytes always, and where the run needs another encoding babl converts them here, a band of tile
// rows at a time on several threads (babl, started with GEGL, costs a tenth of a second: only
// the conversions start it).
#define GIMP_DISABLE_DEPRECATION_WARNINGS // the tile calls, deprecated for GEGL's buffers
#include "gimp/drawable_pixels.h"

#include "core/cancel_signals.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cstring>

namespace zedova_gimp {

namespace {

// GEGL for its buffers alone. Its operation modules and babl's replay of its cache of
// conversions would cost about half a second at every start.
void startGegl() {
    static bool started = false;
    if (!started) {
        g_setenv("GEGL_PATH", "/nonexistent/zedova-gimp-needs-no-gegl-operations", TRUE);
        g_setenv("BABL_INHIBIT_CACHE", "1", TRUE);
        gegl_init(nullptr, nullptr);
        started = true;
    }
}

// The encoding GIMP keeps the drawable in ("R'G'B' u8"), without its colour space.
std::string encodingOf(gint32 drawable) {
    gint count = 0;
    GimpParam* values = gimp_run_procedure("gimp-drawable-get-format", &count, GIMP_PDB_DRAWABLE,
                                           drawable, GIMP_PDB_END);
    std::string encoding;
    if (count >= 2 && values[0].data.d_status == GIMP_PDB_SUCCESS &&
        values[1].data.d_string != nullptr) {
        encoding = values[1].data.d_string;
    }
    gimp_destroy_params(values, count);
    return encoding;
}

// The part of `area` in each tile it meets, row by row of tiles: visit(tile, part, at), where
// `at` is the part's first byte in the tile's data.
template <typename Visit>
void eachTile(GimpDrawable* drawable, bool shadow, const Area& area, Visit visit) {
    const gint width = gint(gimp_tile_width()), height = gint(gimp_tile_height());
    for (gint row = area.y / height; row * height < area.y + area.height; ++row) {
        for (gint column = area.x / width; column * width < area.x + area.width; ++column) {
            GimpTile* tile = gimp_drawable_get_tile(drawable, shadow, row, column);
            const gint left = std::max(area.x, column * width);
            const gint top = std::max(area.y, row * height);
            const gint right = std::min(area.x + area.width, column * width + gint(tile->ewidth));
            const gint bottom = std::min(area.y + area.height, row * height + gint(tile->eheight));
            const Area part{left, top, right - left, bottom - top};
            visit(tile, part,
                  size_t(top - row * height) * tile->ewidth + size_t(left - column * width));
        }
    }
}

// The drawable's own bytes over `area` into `to`, rows `stride` bytes apart.
void readTiles(GimpDrawable* tiles, const Area& area, size_t bytes, uint8_t* to, size_t stride) {
    eachTile(tiles, false, area, [&](GimpTile* tile, const Area& part, size_t at) {
        gimp_tile_ref(tile);
        for (gint row = 0; row < part.height; ++row) {
            std::memcpy(
                to + size_t(part.y - area.y + row) * stride + size_t(part.x - area.x) * bytes,
                tile->data + (at + size_t(row) * tile->ewidth) * bytes, size_t(part.width) * bytes);
        }
        gimp_tile_unref(tile, FALSE);
    });
}

// Runs work(first, count) over [0, count) pixels in pieces on up to `threads` threads (this one
// among them); pieces under a tile row of a wide layer are not worth a thread.
template <typename Work>
void inPieces(size_t count, int threads, Work work) {
    constexpr size_t LEAST = 64 * 1024;
    const size_t pieces = std::clamp<size_t>(count / LEAST, 1, size_t(std::max(threads, 1)));
    const size_t each = (count + pieces - 1) / pieces;
    std::vector<std::thread> helpers;
    for (size_t piece = 1; piece < pieces; ++piece) {
        const size_t first = piece * each;
        if (first < count) {
            helpers.emplace_back(work, first, std::min(each, count - first));
        }
    }
    work(size_t(0), std::min(each, count));
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// `count` pixels from `from` (`fromBytes` a pixel) into `to` through `fish`, on `threads`
// threads (babl's fishes may be run from several at once).
void convertPixels(const Babl* fish, const uint8_t* from, size_t fromBytes, uint8_t* to,
                   size_t toBytes, size_t count, int threads) {
    inPieces(count, threads, [&](size_t first, size_t pieceCount) {
        babl_process(fish, from + first * fromBytes, to + first * toBytes, long(pieceCount));
    });
}

// Threads for converting: those of a run, which is not going on meanwhile or leaves them.
int conversionThreads() {
    return std::min(core::threadCount(0), 8);
}

} // namespace

PixelRoute routeFor(gint32 drawable, const std::string& name, int bytesPerPixel) {
    gimp_plugin_enable_precision(); // tiles at the drawable's depth, not cut to 8 bits
    PixelRoute route;
    route.name = name;
    route.bytesPerPixel = bytesPerPixel;
    // The drawable's own colour space is kept (a layer's is its image's profile): only the
    // encoding may change, so a layer already in `name`'s encoding has the bytes asked for.
    if (encodingOf(drawable) != name) {
        startGegl();
        route.own = gimp_drawable_get_format(drawable);
        route.ownBytesPerPixel = babl_format_get_bytes_per_pixel(route.own);
        route.babl = babl_format_with_space(name.c_str(), babl_format_get_space(route.own));
    }
    return route;
}

void readPixels(gint32 drawable, const PixelRoute& route, const Area& area, uint8_t* pixels,
                size_t stride, const std::function<bool(int32_t rows)>& arrived) {
    GimpDrawable* tiles = gimp_drawable_get(drawable);
    // A band of tile rows at a time, in the drawable's own format; where that is not the one
    // wanted, into a band of its own and converted from there on several threads.
    const size_t own = size_t(route.babl != nullptr ? route.ownBytesPerPixel : route.bytesPerPixel);
    const size_t wanted = size_t(route.bytesPerPixel);
    const Babl* fish = route.babl != nullptr ? babl_fish(route.own, route.babl) : nullptr;
    const gint tileHeight = gint(gimp_tile_height());
    std::vector<uint8_t> band;
    if (fish != nullptr) {
        band.resize(size_t(area.width) * size_t(tileHeight) * own);
    }
    const int threads = conversionThreads();
    for (gint top = area.y; top < area.y + area.height;) {
        const gint next = std::min(area.y + area.height, (top / tileHeight + 1) * tileHeight);
        const Area rows{area.x, top, area.width, next - top};
        uint8_t* to = pixels + size_t(top - area.y) * stride;
        if (fish == nullptr) {
            readTiles(tiles, rows, own, to, stride);
        } else {
            readTiles(tiles, rows, own, band.data(), size_t(area.width) * own);
            if (stride == size_t(area.width) * wanted) {
                convertPixels(fish, band.data(), own, to, wanted,
                              size_t(rows.width) * size_t(rows.height), threads);
            } else {
                for (gint row = 0; row < rows.height; ++row) {
                    babl_process(fish, band.data() + size_t(row) * size_t(area.width) * own,
                                 to + size_t(row) * stride, area.width);
                }
            }
        }
        top = next;
        if (arrived && !arrived(int32_t(top - area.y))) {
            break;
        }
    }
    gimp_drawable_detach(tiles);
}

bool isFloatDrawable(gint32 drawable) {
    switch (gimp_image_get_precision(gimp_item_get_image(drawable))) {
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_HALF_GAMMA:
    case GIMP_PRECISION_FLOAT_LINEAR:
    case GIMP_PRECISION_FLOAT_GAMMA:
    case GIMP_PRECISION_DOUBLE_LINEAR:
    case GIMP_PRECISION_DOUBLE_GAMMA:
        return true;
    default:
        return false;
    }
}

void readKeptPixels(gint32 drawable, const PixelRoute& route, const Area& area, KeptPixels& kept,
                    uint8_t* pixels, size_t stride) {
    startGegl();
    kept.format = gimp_drawable_get_format(drawable);
    kept.bytesPerPixel = babl_format_get_bytes_per_pixel(kept.format);
    const size_t count = size_t(area.width) * size_t(area.height);
    const size_t own = size_t(kept.bytesPerPixel);
    kept.pixels.resize(count * own);
    GimpDrawable* tiles = gimp_drawable_get(drawable);
    readTiles(tiles, area, own, kept.pixels.data(), size_t(area.width) * own);
    gimp_drawable_detach(tiles);
    const int threads = conversionThreads();
    const size_t wanted = size_t(route.bytesPerPixel);
    const Babl* toRun = babl_fish(kept.format, route.babl);
    if (stride == size_t(area.width) * wanted) {
        convertPixels(toRun, kept.pixels.data(), own, pixels, wanted, count, threads);
    } else {
        for (gint row = 0; row < area.height; ++row) {
            babl_process(toRun, kept.pixels.data() + size_t(row) * size_t(area.width) * own,
                         pixels + size_t(row) * stride, area.width);
        }
    }
    // The samples as the run's 16-bit route sees them, before they are cut to 16 bits: the
    // same encoding and space, in float ("R'G'B'A u16" -> "R'G'B'A float").
    const std::string encoding = route.name.substr(0, route.name.rfind(' ')) + " float";
    const Babl* seen = babl_format_with_space(encoding.c_str(), babl_format_get_space(kept.format));
    const int planes = babl_format_get_n_components(seen);
    const Babl* fish = babl_fish(kept.format, seen);
    std::atomic<bool> beyond{false};
    inPieces(count, threads, [&](size_t first, size_t pieceCount) {
        constexpr size_t BAND = 4096; // pixels converted at a time
        std::vector<float> samples(BAND * size_t(planes));
        for (size_t at = first; at < first + pieceCount && !beyond; at += BAND) {
            const size_t n = std::min(BAND, first + pieceCount - at);
            babl_process(fish, kept.pixels.data() + at * own, samples.data(), long(n));
            for (size_t i = 0; i < n * size_t(planes); ++i) {
                if (!(samples[i] >= 0.0f && samples[i] <= 1.0f)) { // NaN too
                    beyond = true;
                    break;
                }
            }
        }
    });
    kept.beyondRange = beyond;
}

ShadowWriter::ShadowWriter(gint32 drawable, const PixelRoute& route, const Area& area,
                           const uint8_t* pixels, size_t stride)
    : route_(route), area_(area), pixels_(pixels), stride_(stride) {
    tiles_ = gimp_drawable_get(drawable);
}

ShadowWriter::~ShadowWriter() {
    if (thread_.joinable()) {
        rows_->fail();
        thread_.join();
    }
    if (tiles_ != nullptr) {
        gimp_drawable_detach(tiles_);
    }
}

void ShadowWriter::write() {
    writeRows(0, area_.height);
    complete_ = true;
}

void ShadowWriter::start(core::FinishedRows& rows, std::function<void()> first) {
    rows_ = &rows;
    // The stop signals go to the run's threads, as they did before this one: it starts with
    // them blocked.
    const core::HeldCancelSignals held;
    thread_ = std::thread([this, first = std::move(first)] {
        if (first) {
            first();
        }
        const int32_t tileHeight = int32_t(gimp_tile_height());
        int32_t done = 0;
        while (done < area_.height) {
            // The rows to the end of the tile row `done` is in, or more if they are final.
            const int32_t next =
                std::min(area_.height, ((area_.y + done) / tileHeight + 1) * tileHeight - area_.y);
            const int32_t ready = rows_->waitFor(next);
            if (ready < 0) {
                return;
            }
            const int32_t end = ready >= area_.height
                                    ? area_.height
                                    : (area_.y + ready) / tileHeight * tileHeight - area_.y;
            writeRows(done, end);
            done = end;
            showProgress();
        }
        complete_ = true;
    });
}

void ShadowWriter::progress(double fraction) {
    wanted_ = int(std::clamp(fraction, 0.0, 1.0) * 1000);
}

bool ShadowWriter::finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return complete_;
}

void ShadowWriter::writeRows(int32_t first, int32_t end) {
    const Area rows{area_.x, area_.y + first, area_.width, end - first};
    const uint8_t* from = pixels_ + size_t(first) * stride_;
    size_t fromStride = stride_;
    size_t bytes = size_t(route_.bytesPerPixel);
    if (route_.babl != nullptr) {
        convertRows(rows, first);
        from = converted_.data();
        bytes = size_t(route_.ownBytesPerPixel);
        fromStride = size_t(rows.width) * bytes;
    }
    // Tiles are not fetched first: the parts outside the area are never merged.
    eachTile(tiles_, true, rows, [&](GimpTile* tile, const Area& part, size_t at) {
        gimp_tile_ref_zero(tile);
        for (gint row = 0; row < part.height; ++row) {
            std::memcpy(tile->data + (at + size_t(row) * tile->ewidth) * bytes,
                        from + size_t(part.y - rows.y + row) * fromStride +
                            size_t(part.x - rows.x) * bytes,
                        size_t(part.width) * bytes);
        }
        gimp_tile_unref(tile, TRUE);
    });
}

void ShadowWriter::convertRows(const Area& rows, int32_t first) {
    const size_t count = size_t(rows.width) * size_t(rows.height);
    const size_t own = size_t(route_.ownBytesPerPixel);
    const size_t wide = size_t(route_.bytesPerPixel);
    const uint8_t* result = pixels_ + size_t(first) * stride_;
    converted_.resize(count * own);
    const int threads = conversionThreads();
    convertPixels(babl_fish(route_.babl, route_.own), result, wide, converted_.data(), own, count,
                  threads);
    if (kept_ == nullptr) {
        return;
    }
    const uint8_t* source = kept_->source + size_t(first) * stride_;
    const uint8_t* original = kept_->pixels.data() + size_t(first) * size_t(area_.width) * own;
    for (size_t i = 0; i < count; ++i) {
        if (std::memcmp(result + i * wide, source + i * wide, wide) == 0) {
            std::memcpy(converted_.data() + i * own, original + i * own, own);
        } else {
            ++moved_;
        }
    }
}

void ShadowWriter::showProgress() {
    const int wanted = wanted_;
    if (wanted >= 0 && (wanted - shown_ >= 10 || (wanted == 1000 && shown_ != 1000))) {
        gimp_progress_update(wanted / 1000.0);
        shown_ = wanted;
    }
}

} // namespace zedova_gimp
