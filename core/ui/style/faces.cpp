// Font files read through FreeType: metrics, coverage and colour emoji.
#include "core/ui/style/faces.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace kestrin::ui::style {
namespace {

// One face of a font file in memory, released with the object.
class FtFace {
public:
    // A failure at either step leaves face_ null, so callers test get() before use. FreeType reads
    // the bytes in place, so they must outlive this object.
    explicit FtFace(std::span<const uint8_t> bytes) {
        if (bytes.empty() || FT_Init_FreeType(&library_) != 0) return;
        // Index 0 takes the first face, which is also how a collection (.ttc) is read.
        if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) face_ = nullptr;
    }
    ~FtFace() {
        // The face goes before its library: closing the library frees its faces too, and releasing
        // one afterwards would touch freed memory.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    // A copy would release the same handles twice.
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
    FT_Face get() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace

std::optional<FaceMetrics> face_metrics(std::span<const uint8_t> font_file) {
    FtFace face(font_file);
    FT_Face f = face.get();
    // The descender is negative below the baseline, so the difference is the line height: 1900 and
    // -500 give 2400. cond_shift divides by it, so a font without one is refused.
    if (!f || !FT_IS_SCALABLE(f) || f->ascender - f->descender <= 0) return std::nullopt;
    float cap = 0;
    // The OS/2 table names the capital height from its version 2 on; older fonts (DejaVu among
    // them) say 0, and the capital H's top tells it instead.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->version >= 2)
        cap = os2->sCapHeight;
    // Unscaled loading needs no size to be set and gives font units, the same as the ascender and
    // descender.
    if (cap <= 0 && FT_Load_Char(f, 'H', FT_LOAD_NO_SCALE) == 0) cap = static_cast<float>(f->glyph->metrics.horiBearingY);
    if (cap <= 0) return std::nullopt;
    return FaceMetrics{static_cast<float>(f->ascender), static_cast<float>(f->descender), cap};
}

namespace faces {

bool covers(std::span<const uint8_t> font_file, char32_t code) {
    FtFace face(font_file);
    // Glyph index 0 is the font's missing-glyph mark, so it means the character is absent.
    return face.get() && FT_Get_Char_Index(face.get(), code) != 0;
}

std::optional<EmojiPicture> emoji_picture(std::span<const uint8_t> font_file, char32_t code) {
    FtFace face(font_file);
    FT_Face f = face.get();
    if (!f || !FT_HAS_COLOR(f)) return std::nullopt;
    // Bitmap emoji fonts carry fixed sizes only: take the first.
    if (!FT_IS_SCALABLE(f) && (f->num_fixed_sizes < 1 || FT_Select_Size(f, 0) != 0)) return std::nullopt;
    const FT_UInt index = FT_Get_Char_Index(f, code);
    if (index == 0 || FT_Load_Glyph(f, index, FT_LOAD_COLOR | FT_LOAD_RENDER) != 0) return std::nullopt;
    const FT_Bitmap& bm = f->glyph->bitmap;
    // A colour font can still give a grey bitmap for some glyphs. The copy below reads four bytes
    // a pixel, so only BGRA may pass.
    if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return std::nullopt;
    EmojiPicture p;
    p.width = static_cast<int>(bm.width);
    p.height = static_cast<int>(bm.rows);
    p.left = f->glyph->bitmap_left;
    p.top = f->glyph->bitmap_top;
    // FreeType counts these in 64ths of a pixel: 8704 is 136 pixels.
    p.advance = static_cast<float>(f->glyph->advance.x) / 64.0f;
    p.line = static_cast<float>(f->size->metrics.ascender - f->size->metrics.descender) / 64.0f;
    // The font baking divides by this line height, so it must not stay zero.
    if (p.line <= 0) p.line = static_cast<float>(p.height);
    // Copied out, because the bitmap belongs to the face, which is released on return.
    p.premultiplied.resize(static_cast<size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        // Rows are pitch bytes apart, which can be more than width * 4.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < p.width; ++x) {
            uint8_t* out = &p.premultiplied[(static_cast<size_t>(y) * p.width + x) * 4];
            out[0] = row[x * 4 + 2];  // FreeType's colour bitmaps are BGRA
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4 + 0];
            out[3] = row[x * 4 + 3];
        }
    }
    return p;
}

std::vector<uint8_t> scale_to(const EmojiPicture& picture, int width, int height) {
    // Starts fully transparent, and is returned that way when either picture has no area; negative
    // sizes count as zero.
    std::vector<uint8_t> out(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return out;
    // Source pixels per target pixel. From 3 wide to 2 this is 1.5, so the first target pixel
    // takes source pixel 0 with weight 1 and pixel 1 with weight 0.5.
    const double sx = static_cast<double>(picture.width) / width;
    const double sy = static_cast<double>(picture.height) / height;
    for (int ty = 0; ty < height; ++ty) {
        const double y0 = ty * sy, y1 = (ty + 1) * sy;
        for (int tx = 0; tx < width; ++tx) {
            const double x0 = tx * sx, x1 = (tx + 1) * sx;
            // Each source pixel counts by the area of it inside the target pixel; averaging the
            // premultiplied values keeps transparent edges from darkening the colour.
            double sum[4] = {0, 0, 0, 0}, area = 0;
            // The upper bound is also held to the picture, since rounding in the product could
            // push the ceiling one row past its end.
            for (int y = static_cast<int>(y0); y < std::min(static_cast<int>(std::ceil(y1)), picture.height); ++y) {
                const double wy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
                for (int x = static_cast<int>(x0); x < std::min(static_cast<int>(std::ceil(x1)), picture.width); ++x) {
                    const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x)));
                    const uint8_t* s = &picture.premultiplied[(static_cast<size_t>(y) * picture.width + x) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += w * s[c];
                    area += w;
                }
            }
            uint8_t* o = &out[(static_cast<size_t>(ty) * width + tx) * 4];
            // Colour is divided by the unrounded alpha to make it straight. Opaque red averaged
            // evenly with a clear pixel gives 127.5 for both red and alpha, so red comes back as
            // 255 and alpha is stored as 128.
            const double a = area > 0 ? sum[3] / area : 0;
            o[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 255.0)));
            for (int c = 0; c < 3; ++c)
                o[c] = a > 0 ? static_cast<uint8_t>(std::lround(std::clamp(sum[c] / area * 255.0 / a, 0.0, 255.0))) : 0;
        }
    }
    return out;
}

}  // namespace faces
}  // namespace kestrin::ui::style
