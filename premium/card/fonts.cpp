#include "premium/card/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The font files, generated at build time from the npm packages.
extern const unsigned char card_font_regular[];
extern const std::size_t card_font_regular_size;
extern const unsigned char card_font_medium[];
extern const std::size_t card_font_medium_size;
extern const unsigned char card_font_condensed_bold[];
extern const std::size_t card_font_condensed_bold_size;

namespace premium::card::fonts {
namespace {

[[noreturn]] void broken_font() {
    std::fputs("a compiled-in font\n", stderr);
    std::abort();
}

// One FreeType library per thread: FreeType's library object must not be used by two threads at
// once, and each card export runs on a thread of its own.
struct Library {
    FT_Library lib = nullptr;
    Library() {
        if (FT_Init_FreeType(&lib) != 0) broken_font();
    }
    ~Library() { FT_Done_FreeType(lib); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

FT_Library library() {
    thread_local Library lib;
    return lib.lib;
}

// A face parsed from the built-in bytes for the length of one call.
class Face {
public:
    explicit Face(std::uint8_t font) {
        const unsigned char* bytes = nullptr;
        std::size_t size = 0;
        switch (font) {
            case REGULAR: bytes = card_font_regular, size = card_font_regular_size; break;
            case MEDIUM: bytes = card_font_medium, size = card_font_medium_size; break;
            case CONDENSED_BOLD: bytes = card_font_condensed_bold, size = card_font_condensed_bold_size; break;
            default: broken_font();
        }
        if (FT_New_Memory_Face(library(), bytes, static_cast<FT_Long>(size), 0, &face_) != 0) broken_font();
        if (face_->units_per_EM == 0) broken_font();
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face get() const { return face_; }
    // Font units to units at `size`.
    float scale(float size) const { return size / static_cast<float>(face_->units_per_EM); }

    std::uint32_t glyph(char32_t c) const {
        return face_->charmap ? FT_Get_Char_Index(face_, static_cast<FT_ULong>(c)) : 0;
    }
    // Unhinted advance in font units; 0 when the face cannot give it.
    float advance(std::uint32_t glyph) const {
        FT_Fixed adv = 0;
        if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv) != 0) return 0;
        return static_cast<float>(adv);
    }

private:
    FT_Face face_ = nullptr;
};

// The next Unicode scalar value of a UTF-8 text; a broken sequence reads as U+FFFD.
char32_t next_char(std::string_view text, std::size_t& at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(p, i, static_cast<std::int32_t>(text.size()), c);
    at = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::vector<Placed> layout_in(const Face& face, std::string_view text, float size, float spacing) {
    std::vector<Placed> out;
    const float per_unit = static_cast<float>(face.get()->units_per_EM);
    auto advance = [&](std::uint32_t g) { return face.advance(g) * size / per_unit; };
    const float cell = advance(face.glyph(U'0'));
    float pen = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_char(text, at);
        std::uint32_t g = face.glyph(c);
        float adv = advance(g);
        Placed placed{g, pen, 0};
        if (c >= U'0' && c <= U'9') {
            placed.x = pen + (cell - adv) / 2;
            pen += cell;
        } else {
            pen += adv;
        }
        pen += spacing;
        placed.end = pen;
        out.push_back(placed);
    }
    return out;
}

float width_in(const Face& face, std::string_view text, float size, float spacing) {
    auto run = layout_in(face, text, size, spacing);
    return run.empty() ? 0.0f : run.back().end;
}

// Walks a TrueType or CFF outline (font units, y upwards) into the pen, scaled by k: on-curve
// points, quadratic control points with their implied on-curve midpoints, cubic control pairs.
// A malformed contour ends the walk; what was drawn stays.
void walk_outline(const FT_Outline& o, float k, draw::Pen& pen) {
    auto pt = [&](int i) { return draw::Point{static_cast<float>(o.points[i].x) * k, static_cast<float>(o.points[i].y) * k}; };
    auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[i]); };
    auto mid = [](draw::Point a, draw::Point b) { return draw::Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    int first = 0;
    for (int n = 0; n < o.n_contours; ++n) {
        const int last = o.contours[n];
        if (last < first || last >= o.n_points) return;
        int limit = last;
        draw::Point start = pt(first);
        int p = first;
        if (tag(first) == FT_CURVE_TAG_CUBIC) return;
        if (tag(first) == FT_CURVE_TAG_CONIC) {
            // A contour that begins off the curve starts at its last point when that is on the
            // curve, else halfway between the first and the last point.
            if (tag(last) == FT_CURVE_TAG_ON) {
                start = pt(last);
                --limit;
            } else {
                start = mid(start, pt(last));
            }
            --p;
        }
        pen.move_to(start.x, start.y);
        bool closed = false;
        while (p < limit && !closed) {
            ++p;
            switch (tag(p)) {
                case FT_CURVE_TAG_ON: {
                    draw::Point v = pt(p);
                    pen.line_to(v.x, v.y);
                    break;
                }
                case FT_CURVE_TAG_CONIC: {
                    draw::Point ctrl = pt(p);
                    for (;;) {
                        if (p >= limit) {
                            pen.quad_to(ctrl.x, ctrl.y, start.x, start.y);
                            closed = true;
                            break;
                        }
                        ++p;
                        draw::Point v = pt(p);
                        if (tag(p) == FT_CURVE_TAG_ON) {
                            pen.quad_to(ctrl.x, ctrl.y, v.x, v.y);
                            break;
                        }
                        if (tag(p) != FT_CURVE_TAG_CONIC) return;
                        draw::Point m = mid(ctrl, v);
                        pen.quad_to(ctrl.x, ctrl.y, m.x, m.y);
                        ctrl = v;
                    }
                    break;
                }
                default: {  // cubic: two control points, then the end point
                    if (p + 1 > limit || tag(p + 1) != FT_CURVE_TAG_CUBIC) return;
                    draw::Point c1 = pt(p), c2 = pt(p + 1);
                    p += 2;
                    draw::Point v = p <= limit ? pt(p) : start;
                    pen.curve_to(c1.x, c1.y, c2.x, c2.y, v.x, v.y);
                    closed = p > limit;
                    break;
                }
            }
        }
        pen.close();
        first = last + 1;
    }
}

}  // namespace

Metrics metrics(std::uint8_t font, float size) {
    Face face(font);
    FT_Face f = face.get();
    float ascent = f->ascender, descent = f->descender, gap = static_cast<float>(f->height - f->ascender + f->descender);
    // Faces that ask for their typographic metrics (OS/2 USE_TYPO_METRICS) get them.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF &&
                                                                            (os2->fsSelection & (1u << 7))) {
        ascent = os2->sTypoAscender;
        descent = os2->sTypoDescender;
        gap = os2->sTypoLineGap;
    }
    const float per_unit = static_cast<float>(f->units_per_EM);
    return {ascent * size / per_unit, descent * size / per_unit, gap * size / per_unit};
}

float line_height(std::uint8_t font, float size) {
    Metrics m = metrics(font, size);
    return m.ascent - m.descent + m.line_gap;
}

std::vector<Placed> layout(std::uint8_t font, std::string_view text, float size, float spacing) {
    return layout_in(Face(font), text, size, spacing);
}

float width(std::uint8_t font, std::string_view text, float size, float spacing) {
    return width_in(Face(font), text, size, spacing);
}

std::vector<std::string> wrap(std::uint8_t font, std::string_view text, float size, float max_width) {
    Face face(font);
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // Skip white space, then take the word up to the next white space.
        std::size_t begin = at;
        char32_t c = next_char(text, at);
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) continue;
        std::size_t end = at;
        while (at < text.size()) {
            std::size_t here = at;
            if (u_isUWhiteSpace(static_cast<UChar32>(next_char(text, at)))) {
                at = here;
                break;
            }
            end = at;
        }
        std::string_view word = text.substr(begin, end - begin);
        if (line.empty()) {
            line = word;
            continue;
        }
        std::string candidate = line + ' ' + std::string(word);
        if (width_in(face, candidate, size, 0) <= max_width) {
            line = std::move(candidate);
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void draw_glyphs(std::uint8_t font, std::uint32_t glyph, draw::Pen& pen, float size) {
    Face face(font);
    FT_Face f = face.get();
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    walk_outline(f->glyph->outline, face.scale(size), pen);
}

}  // namespace premium::card::fonts
