// The dialog font: its glyphs and metrics read once with FreeType, then kept as plain bits.
#include "win16/gdi/font.h"

#include "win16/gdi/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

namespace win16::gdi {

namespace {

// Supplies the dialog font: picks a path, loads 256 glyphs and the metrics through FreeType, and
// copies them into plain data so that no FreeType object outlives loading. dialogFont runs this
// once, on its first call, and hands out the same object afterwards. If load returns an error,
// fallBack replaces whatever was read with blank glyphs, so callers always get usable metrics. An
// environment variable set to an empty string counts as unset.
std::string fontPath() {
    const char* chosen = std::getenv(DIALOG_FONT_VARIABLE);
    return chosen != nullptr && *chosen != '\0' ? chosen : DIALOG_FONT_PATH;
}

void fallBack(DialogFont& font, std::string error) {
    // Clears half-read metrics first; the message is stored after this, or the reset would wipe
    // it.
    font = DialogFont{};
    font.error = std::move(error);
    for (Glyph& glyph : font.glyphs) {
        glyph.advance = 6;
    }
    std::fprintf(stderr, "win16: %s; text is not drawn\n", font.error.c_str());
}

Glyph readGlyph(FT_GlyphSlot slot) {
    Glyph glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.advance = int(slot->advance.x >> 6); // [26.6]
    glyph.bits.resize(size_t(glyph.width) * size_t(glyph.height));
    for (int y = 0; y < glyph.height; ++y) {
        // Rows are pitch bytes apart, which can be more than the pixels need because of padding.
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 is bit
            // 5 of byte 1. Other modes are read as a byte per pixel and cut at half.
            const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                 ? (row[x >> 3] >> (7 - (x & 7)) & 1) != 0
                                 : row[x] >= 128;
            glyph.bits[size_t(y) * size_t(glyph.width) + size_t(x)] = set ? 1 : 0;
        }
    }
    return glyph;
}

std::string load(DialogFont& font, const std::string& path) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return "FreeType did not start";
    }
    FT_Face face = nullptr;
    std::string error;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = "dialog font " + path + " cannot be read (set " + DIALOG_FONT_VARIABLE + ")";
    } else if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) {
        error = "dialog font " + path + " is not a bitmap font";
    } else {
        font.ascent = int(face->size->metrics.ascender >> 6);
        // FreeType's descender is negative below the baseline. The sign is turned before the
        // shift, so -130 gives 130 >> 6 = 2.
        font.descent = int(-face->size->metrics.descender >> 6);
        font.pixelSize = int(face->available_sizes[0].y_ppem >> 6);
        font.maxWidth = 0;
        for (int code = 0; code < 256; ++code) {
            // Unmapped bytes get glyph 0, the font's default character.
            const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
                // FreeType reuses the face's glyph slot for the next load, so the pixels are
                // copied out now. A glyph that fails to load stays blank with an advance of 0.
                font.glyphs[size_t(code)] = readGlyph(face->glyph);
            }
            font.maxWidth = std::max(font.maxWidth, font.glyphs[size_t(code)].advance);
        }
        // The font's own average width is in tenths of a pixel.
        BDF_PropertyRec average;
        if (FT_Get_BDF_Property(face, "AVERAGE_WIDTH", &average) == 0 &&
            average.type == BDF_PROPERTY_TYPE_INTEGER) {
            // Rounds to the nearest pixel: 58 tenths give (58 + 5) / 10 = 6.
            font.averageWidth = int((average.u.integer + 5) / 10);
        } else {
            font.averageWidth = font.glyphs['x'].advance;
        }
    }
    // The face is null when it could not be opened. It has to go before the library that owns it.
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return error;
}

} // namespace

const DialogFont& dialogFont() {
    // A static local is initialised once, so a failed load is not retried and a later change of
    // the variable has no effect.
    static const DialogFont font = [] {
        DialogFont made;
        std::string error = load(made, fontPath());
        if (!error.empty()) {
            fallBack(made, std::move(error));
        }
        return made;
    }();
    return font;
}

} // namespace win16::gdi
