// Moving a drawable's pixels. libgimp's tiles (64 x 64, the last of a row or column cut to the
// drawable) each cross the wire to GIMP in one request; GEGL's buffers over them add a cache,
// copies, and a start of GEGL and babl that costs a tenth of a second: only the conversions
// need them.
#define GIMP_DISABLE_DEPRECATION_WARNINGS // the tile calls, deprecated for GEGL's buffers
#include "gimp/drawable_pixels.h"

#include "core/cancel_signals.h"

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
        route.babl = babl_format_with_space(
            name.c_str(), babl_format_get_space(gimp_drawable_get_format(drawable)));
    }
    return route;
}

void readPixels(gint32 drawable, const PixelRoute& route, const Area& area, uint8_t* pixels,
                size_t stride) {
    if (route.babl != nullptr) {
        GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
        const GeglRectangle rectangle{area.x, area.y, area.width, area.height};
        gegl_buffer_get(buffer, &rectangle, 1.0, route.babl, pixels, gint(stride), GEGL_ABYSS_NONE);
        g_object_unref(buffer);
        return;
    }
    GimpDrawable* tiles = gimp_drawable_get(drawable);
    const size_t bytes = size_t(route.bytesPerPixel);
    eachTile(tiles, false, area, [&](GimpTile* tile, const Area& part, size_t at) {
        gimp_tile_ref(tile);
        for (gint row = 0; row < part.height; ++row) {
            std::memcpy(
                pixels + size_t(part.y - area.y + row) * stride + size_t(part.x - area.x) * bytes,
                tile->data + (at + size_t(row) * tile->ewidth) * bytes, size_t(part.width) * bytes);
        }
        gimp_tile_unref(tile, FALSE);
    });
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

void readKeptPixels(gint32 drawable, const PixelRoute& route, const Area& area, KeptPixels& kept) {
    startGegl();
    kept.format = gimp_drawable_get_format(drawable);
    kept.bytesPerPixel = babl_format_get_bytes_per_pixel(kept.format);
    const size_t pixels = size_t(area.width) * size_t(area.height);
    kept.pixels.resize(pixels * size_t(kept.bytesPerPixel));
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    const GeglRectangle rectangle{area.x, area.y, area.width, area.height};
    gegl_buffer_get(buffer, &rectangle, 1.0, kept.format, kept.pixels.data(),
                    area.width * kept.bytesPerPixel, GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    // The samples as the run's 16-bit route sees them, before they are cut to 16 bits: the
    // same encoding and space, in float ("R'G'B'A u16" -> "R'G'B'A float").
    const std::string encoding = route.name.substr(0, route.name.rfind(' ')) + " float";
    const Babl* seen = babl_format_with_space(encoding.c_str(), babl_format_get_space(kept.format));
    const int planes = babl_format_get_n_components(seen);
    const Babl* fish = babl_fish(kept.format, seen);
    constexpr size_t BAND = 4096; // pixels converted at a time
    std::vector<float> samples(BAND * size_t(planes));
    for (size_t first = 0; first < pixels && !kept.beyondRange; first += BAND) {
        const size_t count = std::min(BAND, pixels - first);
        babl_process(fish, kept.pixels.data() + first * size_t(kept.bytesPerPixel), samples.data(),
                     long(count));
        for (size_t i = 0; i < count * size_t(planes); ++i) {
            if (!(samples[i] >= 0.0f && samples[i] <= 1.0f)) { // NaN too
                kept.beyondRange = true;
                break;
            }
        }
    }
}

ShadowWriter::ShadowWriter(gint32 drawable, const PixelRoute& route, const Area& area,
                           const uint8_t* pixels, size_t stride)
    : route_(route), area_(area), pixels_(pixels), stride_(stride) {
    if (route.babl != nullptr) {
        buffer_ = gimp_drawable_get_shadow_buffer(drawable);
    } else {
        tiles_ = gimp_drawable_get(drawable);
    }
}

ShadowWriter::~ShadowWriter() {
    if (thread_.joinable()) {
        rows_->fail();
        thread_.join();
    }
    if (buffer_ != nullptr) {
        g_object_unref(buffer_);
    }
    if (tiles_ != nullptr) {
        gimp_drawable_detach(tiles_);
    }
}

void ShadowWriter::write() {
    writeRows(0, area_.height);
    complete_ = true;
}

void ShadowWriter::start(core::FinishedRows& rows) {
    rows_ = &rows;
    // The stop signals go to the run's threads, as they did before this one: it starts with
    // them blocked.
    const core::HeldCancelSignals held;
    thread_ = std::thread([this] {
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
    if (buffer_ != nullptr && kept_ != nullptr) {
        writeKeeping(rows, first);
        return;
    }
    if (buffer_ != nullptr) {
        const GeglRectangle rectangle{rows.x, rows.y, rows.width, rows.height};
        gegl_buffer_set(buffer_, &rectangle, 0, route_.babl, from, gint(stride_));
        gegl_buffer_flush(buffer_);
        return;
    }
    const size_t bytes = size_t(route_.bytesPerPixel);
    // Tiles are not fetched first: the parts outside the area are never merged.
    eachTile(tiles_, true, rows, [&](GimpTile* tile, const Area& part, size_t at) {
        gimp_tile_ref_zero(tile);
        for (gint row = 0; row < part.height; ++row) {
            std::memcpy(tile->data + (at + size_t(row) * tile->ewidth) * bytes,
                        from + size_t(part.y - rows.y + row) * stride_ +
                            size_t(part.x - rows.x) * bytes,
                        size_t(part.width) * bytes);
        }
        gimp_tile_unref(tile, TRUE);
    });
}

void ShadowWriter::writeKeeping(const Area& rows, int32_t first) {
    const size_t count = size_t(rows.width) * size_t(rows.height);
    const size_t own = size_t(kept_->bytesPerPixel);
    const size_t wide = size_t(route_.bytesPerPixel);
    const uint8_t* result = pixels_ + size_t(first) * stride_;
    const uint8_t* source = kept_->source + size_t(first) * stride_;
    const uint8_t* original = kept_->pixels.data() + size_t(first) * size_t(area_.width) * own;
    converted_.resize(count * own);
    babl_process(babl_fish(route_.babl, kept_->format), result, converted_.data(), long(count));
    for (size_t i = 0; i < count; ++i) {
        if (std::memcmp(result + i * wide, source + i * wide, wide) == 0) {
            std::memcpy(converted_.data() + i * own, original + i * own, own);
        } else {
            ++moved_;
        }
    }
    const GeglRectangle rectangle{rows.x, rows.y, rows.width, rows.height};
    gegl_buffer_set(buffer_, &rectangle, 0, kept_->format, converted_.data(),
                    gint(size_t(rows.width) * own));
    gegl_buffer_flush(buffer_);
}

void ShadowWriter::showProgress() {
    const int wanted = wanted_;
    if (wanted >= 0 && (wanted - shown_ >= 10 || (wanted == 1000 && shown_ != 1000))) {
        gimp_progress_update(wanted / 1000.0);
        shown_ = wanted;
    }
}

} // namespace zedova_gimp
