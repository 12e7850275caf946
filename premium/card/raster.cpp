// The card's raster: cairo draws the items into a premultiplied ARGB image, which becomes RGB.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <variant>

#include "premium/card/draw.h"
#include "premium/card/fonts.h"

namespace premium::card::draw {
namespace {

// Items carry card units; coordinates, sizes, radii and line widths are multiplied by this one
// factor by hand, as cairo's own matrix is left alone.
constexpr double K = PIXELS_PER_UNIT;

// Must stand beside the range checks, not be replaced by them: NaN < 0 is false, so a NaN width
// would pass a test for negative sizes.
bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// On an index outside the palette the cairo source stays as it was, so a caller has to give up the
// item; going on would paint it in the previous item's colour.
bool set_colour(cairo_t* cr, std::uint8_t index) {
    if (index >= PALETTE.size()) return false;
    const Rgb c = PALETTE[index];
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    return true;
}

// Hands a path to cairo; cairo has no quadratic segment, so each becomes the equal cubic.
void trace(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    // Runs through the points while the loop runs through the verbs. Each verb takes its own
    // number of points, so the two lists must match, as they do when the path comes from
    // PathBuilder.
    std::size_t i = 0;
    // (cx, cy) follows the current point, which a quadratic needs as its unstored first point;
    // (sx, sy) is the start of the contour, where a close returns to.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (Verb verb : path.verbs) {
        switch (verb) {
            case Verb::Move: {
                const Point p = path.points[i++];
                cairo_move_to(cr, p.x, p.y);
                cx = sx = p.x, cy = sy = p.y;
                break;
            }
            case Verb::Line: {
                const Point p = path.points[i++];
                cairo_line_to(cr, p.x, p.y);
                cx = p.x, cy = p.y;
                break;
            }
            case Verb::Quad: {
                const Point c = path.points[i++];
                const Point p = path.points[i++];
                // Each cubic control lies two thirds of the way from an end point to the
                // quadratic's control. On one axis, from 0 with control 3 to 6 gives controls 2
                // and 4.
                cairo_curve_to(cr, cx + 2.0 / 3.0 * (c.x - cx), cy + 2.0 / 3.0 * (c.y - cy),
                               p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
                cx = p.x, cy = p.y;
                break;
            }
            case Verb::Cubic: {
                const Point a = path.points[i++];
                const Point b = path.points[i++];
                const Point p = path.points[i++];
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, p.x, p.y);
                cx = p.x, cy = p.y;
                break;
            }
            case Verb::Close:
                cairo_close_path(cr);
                // Closing moves the current point back to the contour's start, so a quadratic that
                // followed directly would have to bend from there.
                cx = sx, cy = sy;
                break;
        }
    }
}

// Collects the outlines of the whole run in one path and fills it once, so the run is drawn
// completely or not at all.
void draw_text(cairo_t* cr, const Item::Text& t) {
    if (t.font > fonts::CONDENSED_BOLD) return;
    const float px = static_cast<float>(K) * t.size;
    const float spacing = static_cast<float>(K) * t.spacing;
    // The descent counts as negative below the baseline. With ascent 30, descent -10 and a box 60
    // high at y 0, the band is 40, the spare 20, and the baseline lands at 30 + 0 + 10 = 40.
    const fonts::Metrics m = fonts::metrics(t.font, px);
    // The ascent-to-descent band is centred in the box.
    const float baseline = m.ascent + static_cast<float>(K) * t.y +
                           (static_cast<float>(K) * t.h - (m.ascent - m.descent)) / 2;
    const auto run = fonts::layout(t.font, t.text, px, spacing);
    const float width = run.empty() ? 0.0f : run.back().end;
    // Right-aligned runs end where the last glyph's advance ends: the trailing spacing does not count.
    const float x = static_cast<float>(K) * t.x;
    // With the right edge at 500, a run 104 wide and spacing 4, the start is 500 - 104 + 4 = 400,
    // and the last glyph's own advance ends at 500.
    const float start = t.right ? x - width + spacing : x;
    PathBuilder builder;
    Pen pen{builder};
    for (const fonts::Placed& g : run) {
        pen.x0 = start + g.x;
        pen.y0 = baseline;
        fonts::draw_glyphs(t.font, g.glyph, pen, px);
    }
    const Path path = builder.finish();
    // This is where text gets its finite check: a bad size or position reaches the outlines, and
    // bounds() then gives none. A run without outlines, such as an empty one, also stops here.
    if (path.verbs.size() < 2 || !path.bounds()) return;
    if (!set_colour(cr, t.colour)) return;
    trace(cr, path);
    cairo_fill(cr);
}

// Draws one item over those before it, so the order of the card's items decides what covers what.
// An item with unusable values is skipped before anything is painted, and the rest of the card
// still appears.
void draw_item(cairo_t* cr, const Item& item) {
    std::visit(
        [cr](const auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, Item::Rect>) {
                // Negative sizes must be refused here, since cairo would accept them and draw the
                // rectangle to the other side of its corner.
                if (!finite({it.x, it.y, it.w, it.h}) || it.w < 0 || it.h < 0) return;
                if (!set_colour(cr, it.colour)) return;
                // Needs no cairo_new_path, because the fill or stroke that ends each branch clears
                // cairo's path.
                cairo_rectangle(cr, K * it.x, K * it.y, K * it.w, K * it.h);
                cairo_fill(cr);
            } else if constexpr (std::is_same_v<T, Item::Curve>) {
                if (!finite({it.from.x, it.from.y, it.ctrl.x, it.ctrl.y, it.to.x, it.to.y, it.width}) ||
                    it.width < 0)
                    return;
                if (!set_colour(cr, it.colour)) return;
                PathBuilder b;
                // Scaled in double and narrowed only at the end, as Path holds floats.
                b.move_to({static_cast<float>(K * it.from.x), static_cast<float>(K * it.from.y)});
                b.quad_to({static_cast<float>(K * it.ctrl.x), static_cast<float>(K * it.ctrl.y)},
                          {static_cast<float>(K * it.to.x), static_cast<float>(K * it.to.y)});
                trace(cr, b.finish());
                cairo_set_line_width(cr, K * it.width);
                cairo_stroke(cr);
            } else if constexpr (std::is_same_v<T, Item::Circle>) {
                if (!finite({it.cx, it.cy, it.r}) || it.r <= 0) return;
                if (!set_colour(cr, it.colour)) return;
                // An arc is joined by a line to any current point left over, so it has to begin on
                // an empty path.
                cairo_new_path(cr);
                cairo_arc(cr, K * it.cx, K * it.cy, K * it.r, 0, 2 * std::numbers::pi);
                cairo_fill(cr);
            } else if constexpr (std::is_same_v<T, Item::Triangle>) {
                if (!finite({it.x, it.y, it.size})) return;
                if (!set_colour(cr, it.colour)) return;
                cairo_new_path(cr);
                // The tip is centred above a base as wide as the triangle is high: x 10, y 20,
                // size 4 gives (12, 20), (14, 24) and (10, 24) before scaling.
                cairo_move_to(cr, K * (it.x + it.size / 2), K * it.y);
                cairo_line_to(cr, K * (it.x + it.size), K * (it.y + it.size));
                cairo_line_to(cr, K * it.x, K * (it.y + it.size));
                cairo_close_path(cr);
                cairo_fill(cr);
            } else {
                draw_text(cr, it);
            }
        },
        item.v);
}

}  // namespace

// Returns tightly packed rows of R, G, B bytes, three a pixel without padding, which is the size
// that encode() insists on for the PNG.
Image image(const Card& card) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(IMAGE_WIDTH), static_cast<int>(IMAGE_HEIGHT));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Only an allocation failure gets here; there is no card without its 16 MB raster.
        std::fputs("out of memory for the card's raster\n", stderr);
        std::abort();
    }
    cairo_t* cr = cairo_create(surface);
    // These settings hold for the whole card: draw_item changes only the source colour, the line
    // width and the path.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4);
    for (const Item& item : card.items) draw_item(cr, item);
    cairo_destroy(cr);
    // Cairo may still hold back drawing; it must be flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);

    // ARGB32 is one native-endian 32-bit word a pixel, premultiplied. The card's first item paints
    // the whole sheet opaque, so the colour channels are the plain colour; they are copied as they are.
    Image out;
    out.width = IMAGE_WIDTH;
    out.height = IMAGE_HEIGHT;
    out.pixels.resize(std::size_t{IMAGE_WIDTH} * IMAGE_HEIGHT * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // In bytes, and possibly more than four times the width, so each row is found through it and
    // not by counting pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* dst = out.pixels.data();
    for (std::uint32_t y = 0; y < IMAGE_HEIGHT; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::uint32_t x = 0; x < IMAGE_WIDTH; ++x) {
            std::uint32_t p;
            // Reading the pixel as a whole word makes the shifts right on either byte order:
            // 0xFF336699 gives 0x33, 0x66, 0x99.
            std::memcpy(&p, row + 4 * x, 4);
            *dst++ = static_cast<std::uint8_t>(p >> 16);
            *dst++ = static_cast<std::uint8_t>(p >> 8);
            *dst++ = static_cast<std::uint8_t>(p);
        }
    }
    // The pixel memory belongs to the surface, so it may go only after the last row is copied.
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace premium::card::draw
